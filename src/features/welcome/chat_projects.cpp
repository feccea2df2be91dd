#include "features/welcome/chat_projects.h"

#include "core/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace Tavrin::Welcome {

ChatProjects::ChatProjects(std::function<QString()> documentsDir)
    : _documentsDir(std::move(documentsDir))
{}

namespace {
QString baseIn(const QString& documents)
{
    return QDir(documents).filePath(QStringLiteral("Projetos Tavrin Code"));
}
} // namespace

QString ChatProjects::baseDir() const
{
    return QDir::toNativeSeparators(baseIn(_documentsDir()));
}

QString ChatProjects::slug(const QString& request)
{
    static const QString accented = QStringLiteral("áàâãäéèêëíìîïóòôõöúùûüçñ");
    static const QString plain = QStringLiteral("aaaaaeeeeiiiiooooouuuucn");
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));

    QString text = request.toLower();
    for (QChar& character : text) {
        const qsizetype at = accented.indexOf(character);
        if (at >= 0)
            character = plain.at(at);
    }
    QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    QString name = pieces.mid(0, 6).join(QLatin1Char('-'));
    if (name.size() > 40) {
        name.truncate(40);
        while (name.endsWith(QLatin1Char('-')))
            name.chop(1);
    }
    return name.isEmpty() ? QStringLiteral("projeto") : name;
}

QString ChatProjects::createFor(const QString& request) const
{
    const QString documents = _documentsDir();
    if (documents.isEmpty())
        throw FileSystemException(QStringLiteral("pasta Documentos desconhecida"), QString());
    const QDir base(baseIn(documents));
    const QString name = slug(request);
    QString candidate = base.filePath(name);
    for (int n = 2; QFileInfo(candidate).isDir(); ++n)
        candidate = base.filePath(name + QLatin1Char('-') + QString::number(n));
    if (!QDir().mkpath(candidate) || !QFileInfo(candidate).isDir())
        throw FileSystemException(QStringLiteral("não foi possível criar a pasta"), candidate);
    return QDir::toNativeSeparators(QFileInfo(candidate).absoluteFilePath());
}

} // namespace Tavrin::Welcome
