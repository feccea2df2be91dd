#include "core/assets.h"

#include <QFile>

namespace Tavrin {

QByteArray readAsset(const QString& path)
{
    QFile file(QStringLiteral(":/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw AssetException(QStringLiteral("não foi possível ler %1: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
    return file.readAll();
}

} // namespace Tavrin
