#include "features/files/project_walker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>

namespace Tavrin::Files {

namespace {

const QString gitIgnoreName = QStringLiteral(".gitignore");

bool isAlwaysSkipped(const QString& name)
{
    const QStringList& skipped = ProjectWalker::alwaysSkipped();
    return std::find(skipped.cbegin(), skipped.cend(), name) != skipped.cend();
}

FileKind kindOf(const QFileInfo& info)
{
    // The iterator already knows the type from the directory listing, so none of these asks
    // the file system again; a link is recognised before anything would follow it.
    if (info.isSymbolicLink() || info.isJunction())
        return FileKind::link;
    if (info.isDir())
        return FileKind::directory;
    if (info.isFile())
        return FileKind::file;
    // Pipes, sockets and devices: never read, never entered.
    return FileKind::link;
}

struct Listed
{
    QString name;
    FileKind kind;
};

struct Survivor
{
    QString key;
    QString name;
    FileKind kind;
};

// The path of the folder's .gitignore file, or "" when it has none. The listing already tells;
// only a folder that listed nothing, perhaps because it cannot be listed, is asked directly.
QString gitIgnoreIn(const QString& prefix, const std::vector<Listed>& listed)
{
    const PathRules paths;
    const auto found = std::find_if(listed.cbegin(), listed.cend(), [&paths](const Listed& e) {
        return e.name.size() == gitIgnoreName.size() && paths.equals(e.name, gitIgnoreName);
    });
    if (found == listed.cend()) {
        const QString path = prefix + gitIgnoreName;
        return listed.empty() && QFileInfo(path).isFile() ? path : QString();
    }
    const QString path = prefix + found->name;
    // A link counts when it leads to a file.
    return found->kind == FileKind::file || QFileInfo(path).isFile() ? path : QString();
}

} // namespace

const QStringList& ProjectWalker::alwaysSkipped()
{
    static const QStringList names = {QStringLiteral(".git"), QStringLiteral("node_modules"),
                                      QStringLiteral("build"), QStringLiteral(".dart_tool")};
    return names;
}

ProjectWalker::ProjectWalker(const QString& root)
    : _root(
          _paths.normalize(_paths.isAbsolute(root) ? root : _paths.join(QDir::currentPath(), root)))
{}

QString ProjectWalker::_rel(const QString& path) const
{
    return _paths.relative(path, _root);
}

std::vector<const GitIgnoreRule*> ProjectWalker::_rulesFor(const QString& dir,
                                                           const QString& gitIgnore)
{
    QString key = _paths.comparisonKey(dir);
    if (!_rulesIndex.contains(key)) {
        QList<GitIgnoreRule> rules;
        if (!gitIgnore.isEmpty())
            rules = GitIgnore::readFile(gitIgnore, _rel(dir));
        _rulesIndex.insert(key, qsizetype(_rulesByDir.size()));
        _rulesByDir.push_back(DirRules{dir, std::move(rules)});
    }
    // Ancestors are found by walking up, not by scanning every folder listed so far; their
    // rules still apply in the order the folders were first listed.
    QVarLengthArray<qsizetype, 16> rows;
    while (true) {
        const auto found = _rulesIndex.constFind(key);
        if (found != _rulesIndex.cend() && !_rulesByDir[*found].rules.isEmpty())
            rows.append(*found);
        QString up = _paths.parent(key);
        if (up == key || up.isEmpty())
            break;
        key = std::move(up);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<const GitIgnoreRule*> rules;
    for (qsizetype row : rows) {
        for (const GitIgnoreRule& rule : _rulesByDir[row].rules)
            rules.push_back(&rule);
    }
    return rules;
}

QList<FileEntry> ProjectWalker::children(const QString& dir)
{
    const QString path =
        _paths.normalize(_paths.isAbsolute(dir) ? dir : _paths.join(QDir::currentPath(), dir));
    const QString prefix = path.endsWith(_paths.separator()) ? path : path + _paths.separator();

    // A folder that cannot be listed yields nothing, like an empty one.
    std::vector<Listed> listed;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        listed.push_back(Listed{info.fileName(), kindOf(info)});
    }

    const QString gitIgnore =
        _rulesIndex.contains(_paths.comparisonKey(path)) ? QString() : gitIgnoreIn(prefix, listed);
    const std::vector<const GitIgnoreRule*> rules = _rulesFor(path, gitIgnore);
    const QString relDir = _rel(path);

    std::vector<Survivor> survivors;
    survivors.reserve(listed.size());
    for (Listed& entry : listed) {
        const bool isDir = entry.kind == FileKind::directory;
        if (isDir && isAlwaysSkipped(entry.name))
            continue;
        if (!rules.empty()) {
            const QString rel = relDir.isEmpty() ? entry.name : relDir + u'/' + entry.name;
            bool ignored = false;
            for (auto rule = rules.crbegin(); rule != rules.crend(); ++rule) {
                if (const std::optional<bool> decision = (*rule)->decide(rel, isDir)) {
                    ignored = *decision;
                    break;
                }
            }
            if (ignored)
                continue;
        }
        // All entries share the folder's path, so the lower-cased names order them as the
        // lower-cased full paths would.
        survivors.push_back(Survivor{entry.name.toLower(), std::move(entry.name), entry.kind});
    }
    std::sort(survivors.begin(), survivors.end(), [](const Survivor& a, const Survivor& b) {
        const bool aDir = a.kind == FileKind::directory;
        const bool bDir = b.kind == FileKind::directory;
        if (aDir != bDir)
            return aDir;
        if (a.key != b.key)
            return a.key < b.key;
        return a.name < b.name;
    });

    QList<FileEntry> entries;
    entries.reserve(qsizetype(survivors.size()));
    for (const Survivor& survivor : survivors)
        entries.append(FileEntry{prefix + survivor.name, survivor.kind});
    return entries;
}

ProjectWalker::FileSequence ProjectWalker::files(const QString& start)
{
    return FileSequence(this, start);
}

ProjectWalker::FileSequence::FileSequence(ProjectWalker* walker, QString start)
    : _walker(walker), _pending{std::move(start)}
{}

std::optional<FileEntry> ProjectWalker::FileSequence::next()
{
    // Ends at the limit without listing further folders.
    while (_yielded < maxFiles) {
        while (_position < _listed.size()) {
            const FileEntry& entry = _listed[_position++];
            if (entry.kind == FileKind::file) {
                ++_yielded;
                return entry;
            }
        }
        if (_pending.isEmpty())
            return std::nullopt;
        _listed = _walker->children(_pending.takeLast());
        _position = 0;
        for (auto entry = _listed.crbegin(); entry != _listed.crend(); ++entry) {
            if (entry->kind == FileKind::directory)
                _pending.append(entry->path);
        }
    }
    return std::nullopt;
}

} // namespace Tavrin::Files
