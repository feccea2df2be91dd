#pragma once

// The open project as an expandable tree, loaded one folder at a time. It shows what the
// agent's tools see: the always-skipped folders and whatever the project's .gitignore files
// exclude stay hidden. Folders are listed off the UI thread; several loads may overlap (two
// quick expansions, a click during a refresh), and each stores only its own folder, merged
// into the state current when it ends, so none loses what another stored meanwhile.
//
// A refresh keeps showing the earlier listings until their reloads arrive and then drops what
// it did not reload, so the tree neither flickers nor loses its scroll position while the
// agent writes files; once it ends, the state is the one an emptied and reloaded tree has.

#include "features/files/git_ignore.h"
#include "features/files/project_walker.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Tavrin::Files {

struct FsEntry
{
    QString path; // absolute
    QString name;
    // Links and junctions are not directories here: they show as files and are never entered.
    bool isDir = false;

    bool operator==(const FsEntry&) const = default;
};

using DirRules = ProjectWalker::DirRules;

struct FileTreeState
{
    // Folder -> its sorted entries; a folder never loaded has no key.
    QHash<QString, QList<FsEntry>> children;
    // Expanded folders, in the order they were expanded.
    QStringList expanded;
    // The rules of each loaded folder that has a .gitignore, in the order they were stored.
    QList<DirRules> rules;

    bool isExpanded(const QString& path) const { return expanded.contains(path); }
    const QList<GitIgnoreRule>* rulesOf(const QString& dir) const;

    FileTreeState copyWith(std::optional<QHash<QString, QList<FsEntry>>> children = {},
                           std::optional<QStringList> expanded = {},
                           std::optional<QList<DirRules>> rules = {}) const;
};

struct FileTreeRow
{
    FsEntry entry;
    int depth = 0; // 0 for entries directly in the project folder
    bool expanded = false;
};

// What one listing needs, taken on the UI thread when the load starts.
struct ListRequest
{
    struct Ancestor
    {
        QString dir;
        // Nothing when the tree does not know this folder's rules: its .gitignore is then
        // read from disk.
        std::optional<QList<GitIgnoreRule>> rules;
    };

    QString root;
    QString dir;
    // The folders above `dir` whose rules apply inside it, shallower first.
    QList<Ancestor> ancestors;
    // The folder's own stored rules, which still apply when its .gitignore has gone.
    std::optional<QList<GitIgnoreRule>> storedOwn;
    // A folder that is no longer there is then left unloaded instead of listed as empty.
    bool onlyIfDirectory = false;
};

struct DirListing
{
    bool missing = false; // onlyIfDirectory was set and the folder is gone
    QList<FsEntry> entries;
    // The rules of the folder's .gitignore, when it has one.
    std::optional<QList<GitIgnoreRule>> ownRules;
};

// Lists one folder through the project walker, with the inherited rules applied on top.
// Throws what ProjectWalker::children throws for an unreadable or malformed .gitignore.
DirListing listDirectory(const ListRequest& request);

class FileTreeController : public QObject
{
    Q_OBJECT
public:
    // Starts a listing and hands back its result; the default runs listDirectory on the
    // global thread pool. Tests pass their own to decide when each listing ends.
    using Lister = std::function<QFuture<DirListing>(ListRequest)>;
    static Lister backgroundLister();

    explicit FileTreeController(Lister lister = backgroundLister(), QObject* parent = nullptr);

    const FileTreeState& state() const { return _state; }
    // The open folder, normalized; nothing while none is open.
    const std::optional<QString>& root() const { return _root; }
    // Loads still running.
    int pendingLoads() const { return _pending; }

    // Reloads the root and every expanded folder. Never throws.
    QCoro::Task<> refresh();
    // Expands or collapses a folder; a folder expanded for the first time is loaded. Never
    // throws.
    QCoro::Task<> toggle(FsEntry entry);
    QList<FileTreeRow> visibleRows() const;

    // Lists one folder into the state. Throws for an unreadable or malformed .gitignore.
    QCoro::Task<> _load(QString dir, bool onlyIfDirectory = false);
    static QString _rel(const QString& root, const QString& path);

public slots:
    // The open folder changed: the state empties and, with a folder, the root is loaded.
    void setFolder(const std::optional<QString>& folder);

signals:
    void changed();

private:
    // Which load stored a folder's listing and its rules, so an older load finishing late
    // never replaces what a newer one stored.
    struct Stored
    {
        quint64 listing = 0;
        quint64 rules = 0;
    };

    void _set(FileTreeState state);
    ListRequest _requestFor(const QString& dir) const;
    // Knows a folder's rules when it was loaded since the last refresh began.
    bool _known(const QString& dir) const;
    QCoro::Task<> _loadQuietly(QString dir, bool onlyIfDirectory = false);
    void _dropStale(quint64 refreshStart);

    Lister _lister;
    FileTreeState _state;
    std::optional<QString> _root;
    quint64 _generation = 0;
    quint64 _nextTicket = 1;
    quint64 _freshFrom = 0; // tickets from here on were taken since the last refresh began
    quint64 _refreshRun = 0;
    QHash<QString, Stored> _stored;
    int _pending = 0;
};

} // namespace Tavrin::Files
