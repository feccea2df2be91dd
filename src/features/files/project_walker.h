#pragma once

// Lists a project the way a developer sees it: without version-control internals, dependency
// folders, build output, or what the project's .gitignore files exclude. One walker serves one
// call; it reads each folder's .gitignore at most once and only for folders it has listed, so
// a walk that starts below the root does not apply the .gitignore files above its start.
// Links (symbolic links, junctions) are listed as links and never followed or entered.

#include "core/path_rules.h"
#include "features/files/git_ignore.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace Tavrin::Files {

enum class FileKind { file, directory, link };

struct FileEntry
{
    QString path; // absolute
    FileKind kind = FileKind::file;

    bool operator==(const FileEntry&) const = default;
};

class ProjectWalker
{
public:
    // A walk ends after this many files.
    static constexpr int maxFiles = 5000;

    // Directory names never listed, compared exactly.
    static const QStringList& alwaysSkipped();

    // The lazy sequence of `files`. It refers to its walker, which must outlive it.
    class FileSequence
    {
    public:
        // The next file, or nothing at the end. Throws what `children` throws.
        std::optional<FileEntry> next();

    private:
        friend class ProjectWalker;
        FileSequence(ProjectWalker* walker, QString start);

        ProjectWalker* _walker = nullptr;
        QStringList _pending;
        QList<FileEntry> _listed;
        qsizetype _position = 0;
        int _yielded = 0;
    };

    struct DirRules
    {
        QString dir;
        QList<GitIgnoreRule> rules;
    };

    // `root` is made absolute against the current directory and normalized.
    explicit ProjectWalker(const QString& root);

    const QString& root() const { return _root; }
    // Each folder listed so far with the rules of its .gitignore (none when it has none), in
    // the order the folders were first listed.
    const std::vector<DirRules>& rulesByDir() const { return _rulesByDir; }

    // The direct entries of `dir` that survive the skipped names and the rules: directories
    // first, then by lower-cased path. Empty when `dir` cannot be listed, is a file or does
    // not exist. Throws Tavrin::FileSystemException when a .gitignore cannot be read and
    // GitIgnoreFormatException when one is malformed.
    QList<FileEntry> children(const QString& dir);

    // Every file under `start`, depth first in listing order, a folder's own files before
    // those of its subfolders; at most maxFiles.
    FileSequence files(const QString& start);

    // `path` relative to the root, as Sandbox::relative computes it.
    QString _rel(const QString& path) const;

private:
    // The rules that apply inside `dir`, shallower folders' first.
    std::vector<const GitIgnoreRule*> _rulesFor(const QString& dir, const QString& gitIgnore);

    PathRules _paths;
    QString _root;
    std::vector<DirRules> _rulesByDir;
    QHash<QString, qsizetype> _rulesIndex; // comparison key of a folder -> its _rulesByDir row
};

} // namespace Tavrin::Files
