#include "features/agent/tools/sandbox.h"

#include "core/file_error.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <type_traits>

namespace Tavrin::Agent {

namespace {

namespace fs = std::filesystem;

// Links followed one after another before giving up, as the kernels do.
constexpr int maxLinkDepth = 40;

constexpr bool wideFsPaths = std::is_same_v<fs::path::value_type, wchar_t>;

fs::path toFsPath(const QString& path)
{
    if constexpr (wideFsPaths)
        return fs::path(path.toStdWString());
    else
        return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const fs::path& path)
{
    if constexpr (wideFsPaths)
        return QString::fromStdWString(path.wstring());
    else
        return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString reasonOf(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// What is at `path` without following a final link: nothing (not_found), or its type.
fs::file_type entryType(const QString& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(toFsPath(path), error);
    if (status.type() == fs::file_type::not_found)
        return fs::file_type::not_found;
    if (error || status.type() == fs::file_type::none)
        throw FileSystemException(QStringLiteral("Cannot check existence of file"), path);
    return status.type();
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QString codeOf(QChar c)
{
    return QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

InvalidPathException::InvalidPathException(QString path) : RefusedPathException(std::move(path))
{
    describe();
}

QString InvalidPathException::text() const
{
    QString shown;
    for (const QChar c : path())
        shown += isControl(c) ? QStringLiteral("\\u") + codeOf(c) : QString(c);
    // Surrounding white space is trimmed before the check, so it is not the reason.
    const QString used = path().trimmed();
    const QString first = codeOf(*std::find_if(used.cbegin(), used.cend(), isControl));
    return QStringLiteral("o caminho \"") + shown +
           QStringLiteral("\" tem um caractere de controle (U+") + first +
           QStringLiteral("), que não pode fazer parte de um nome de arquivo.");
}

OutsideProjectException::OutsideProjectException(QString path)
    : RefusedPathException(std::move(path))
{
    describe();
}

QString OutsideProjectException::text() const
{
    return QStringLiteral("Caminho fora da pasta do projeto: ") + path();
}

Sandbox::Sandbox(const QString& root, PathStyle style) : _rules(style)
{
    _root =
        _rules.normalize(_rules.isAbsolute(root) ? root : _rules.join(QDir::currentPath(), root));
}

bool Sandbox::_inside(const QString& path) const
{
    return _rules.isWithinOrEqual(_root, path);
}

QString Sandbox::relative(const QString& absolutePath) const
{
    return _rules.relative(absolutePath, _root);
}

namespace {

// The nearest path, going up from `path`, at which something exists. A link that points at
// nothing counts as existing: the write it leads to lands where it points, not beside it.
QString nearestExisting(const PathRules& rules, QString path)
{
    while (entryType(path) == fs::file_type::not_found) {
        QString up = rules.parent(path);
        if (up == path || up.isEmpty())
            break;
        path = std::move(up);
    }
    return path;
}

QString stripWin32Prefix(QString path)
{
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
        return QStringLiteral("\\\\") + path.mid(8);
    if (path.startsWith(QLatin1String("\\\\?\\")))
        return path.mid(4);
    return path;
}

QString canonicalPath(const PathRules& rules, const QString& path)
{
    std::error_code error;
    const fs::path real = fs::canonical(toFsPath(path), error);
    if (error)
        throw FileSystemException(reasonOf(error), path);
    QString text = fromFsPath(real);
    if (rules.style() == PathStyle::windows)
        text = stripWin32Prefix(std::move(text));
    return rules.normalize(text);
}

} // namespace

QString Sandbox::_realLocation(const QString& path, int depth) const
{
    const fs::file_type type = entryType(path);
    if (type == fs::file_type::not_found)
        return _rules.normalize(path);
    std::error_code error;
    const fs::file_status followed = fs::status(toFsPath(path), error);
    if (followed.type() != fs::file_type::not_found) {
        if (error)
            throw FileSystemException(reasonOf(error), path);
        return canonicalPath(_rules, path);
    }
    // A link to something that does not exist yet.
    if (depth >= maxLinkDepth)
        throw FileSystemException(QStringLiteral("Too many levels of symbolic links"), path);
    const fs::path link = fs::read_symlink(toFsPath(path), error);
    if (error)
        throw FileSystemException(reasonOf(error), path);
    QString target = fromFsPath(link);
    if (!_rules.isAbsolute(target))
        target = _rules.join(_rules.parent(path), target);
    // Win32 applies ".." by text before the file system sees a path; POSIX applies it to
    // whatever the segment before it really is, which the walk up below respects.
    if (_rules.style() == PathStyle::windows)
        target = _rules.normalize(target);
    return _realLocation(nearestExisting(_rules, target), depth + 1);
}

QString Sandbox::resolve(const QString& path) const
{
    QString text = path.trimmed();
    if (_rules.style() == PathStyle::windows)
        text.replace(u'/', u'\\');
    if (std::any_of(text.cbegin(), text.cend(), isControl))
        throw InvalidPathException(path);
    if (text.isEmpty() || text == u".")
        return _root;
    const QString candidate =
        _rules.normalize(_rules.isAbsolute(text) ? text : _rules.join(_root, text));
    if (!_inside(candidate))
        throw OutsideProjectException(path);

    const QString ancestor = nearestExisting(_rules, candidate);
    // Only when the project folder itself is gone: there is nothing to be led out of.
    if (!_inside(ancestor))
        return candidate;
    const QString realAncestor = _realLocation(ancestor, 0);
    const QString realRoot = canonicalPath(_rules, _root);
    if (_rules.isWithinOrEqual(realRoot, realAncestor))
        return candidate;
    throw OutsideProjectException(path);
}

} // namespace Tavrin::Agent
