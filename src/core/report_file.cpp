/*
 * Writes through a QSaveFile, whose temporary file replaces the target only on commit, and reports
 * failures as ReportWriteException.
 */
#include "core/report_file.h"

#include <QSaveFile>

namespace Tavrin {

void writeReport(const QString& path, const QString& text)
{
    if (path.isEmpty())
        throw ReportWriteException("não foi possível gravar o relatório: caminho vazio");
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // A short write counts as failure; without a commit the old report stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ReportWriteException(
            QStringLiteral("não foi possível gravar o relatório em %1: %2")
                .arg(path, file.errorString())
                .toStdString());
    }
}

} // namespace Tavrin
