/*
 * Keeps the open folder's tree in a FileTreeState and flattens it into rows for display.
 * setFolder, toggle and refresh start loads: each builds a ListRequest, hands it to the lister,
 * and merges the DirListing into the state once it arrives. A load takes a ticket from a rising
 * counter, and _stored remembers which ticket last wrote each folder's listing and rules, which
 * settles overlaps. _generation and _refreshRun let a coroutine that resumes late see that its
 * folder or refresh has been replaced.
 */
#include "features/files/file_tree_controller.h"

#include "core/background.h"
#include "core/path_rules.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>

namespace Tavrin::Files {

namespace {

Q_LOGGING_CATEGORY(lcFileTree, "tavrin.files.tree")

const QString gitIgnoreName = QStringLiteral(".gitignore");

// Works only inside a catch block: the bare throw rethrows the exception being handled to learn
// its type, and with none active it would end the program through std::terminate.
void logFailure(const char* what, const QString& dir)
{
    try {
        throw;
    } catch (const std::exception& error) {
        qCWarning(lcFileTree) << what << dir << error.what();
    } catch (...) {
        qCWarning(lcFileTree) << what << dir;
    }
}

// QRegularExpression compiles lazily and without a lock, so a listing on another thread gets
// expressions of its own rather than ones the state shares.
QList<GitIgnoreRule> detached(const QList<GitIgnoreRule>& rules)
{
    QList<GitIgnoreRule> copies = rules;
    for (GitIgnoreRule& rule : copies)
        rule.regex = QRegularExpression(rule.regex.pattern(), rule.regex.patternOptions());
    return copies;
}

int depthOf(const QString& path)
{
    const PathRules paths;
    int depth = 0;
    for (QChar c : path)
        depth += paths.isSeparator(c) ? 1 : 0;
    return depth;
}

} // namespace

// The pointer leads into this state's own list, so it is good only until the state is replaced. An
// empty list means a .gitignore that gave no rules; nullptr means none is stored for the folder.
const QList<GitIgnoreRule>* FileTreeState::rulesOf(const QString& dir) const
{
    for (const DirRules& entry : rules) {
        if (entry.dir == dir)
            return &entry.rules;
    }
    return nullptr;
}

// std::nullopt keeps the current value, while an empty container replaces it with nothing.
FileTreeState FileTreeState::copyWith(std::optional<QHash<QString, QList<FsEntry>>> children,
                                      std::optional<QStringList> expanded,
                                      std::optional<QList<DirRules>> rules) const
{
    FileTreeState next;
    next.children = children ? std::move(*children) : this->children;
    next.expanded = expanded ? std::move(*expanded) : this->expanded;
    next.rules = rules ? std::move(*rules) : this->rules;
    return next;
}

DirListing listDirectory(const ListRequest& request)
{
    const PathRules paths;
    DirListing listing;
    if (request.onlyIfDirectory && !QFileInfo(request.dir).isDir()) {
        listing.missing = true;
        return listing;
    }

    // Order carries precedence: GitIgnore::decide searches from the end, so appending shallower
    // folders first lets a deeper one win.
    QList<GitIgnoreRule> inherited;
    for (const ListRequest::Ancestor& ancestor : request.ancestors) {
        if (ancestor.rules) {
            inherited += *ancestor.rules;
            continue;
        }
        const QString file = paths.join(ancestor.dir, gitIgnoreName);
        if (QFileInfo(file).isFile())
            inherited +=
                GitIgnore::readFile(file, FileTreeController::_rel(request.root, ancestor.dir));
    }

    // The walker applies the skipped names and the folder's own .gitignore and sorts; it knows
    // nothing of the folders above, whose rules come after.
    ProjectWalker walker(request.root);
    const QList<FileEntry> listed = walker.children(request.dir);
    // When the .gitignore is gone, ownRules stays unset, which makes _load leave the stored rules
    // alone. The stored ones go last in inherited, so they outrank those of the ancestors.
    if (QFileInfo(paths.join(request.dir, gitIgnoreName)).isFile() && !walker.rulesByDir().empty())
        listing.ownRules = walker.rulesByDir().front().rules;
    else if (request.storedOwn)
        inherited += *request.storedOwn;

    const GitIgnore above{inherited};
    const GitIgnore own{listing.ownRules.value_or(QList<GitIgnoreRule>())};
    const QString relDir = FileTreeController::_rel(request.root, request.dir);
    listing.entries.reserve(listed.size());
    for (const FileEntry& entry : listed) {
        const QString name = entry.path.sliced(entry.path.lastIndexOf(paths.separator()) + 1);
        const bool isDir = entry.kind == FileKind::directory;
        if (!inherited.isEmpty()) {
            const QString rel = relDir.isEmpty() ? name : relDir + u'/' + name;
            // A deeper .gitignore overrides a shallower one: the folder's own rules, when they
            // decide, have already kept the entry.
            const bool ownDecides = listing.ownRules && own.decide(rel, isDir).has_value();
            // With *.log in the root and !keep.log in sub, own.decide returns false for
            // sub/keep.log. That is a decision too, so the root's rules are not asked and the file
            // stays. For sub/a.log the own rules have no answer, and the root's rule drops it.
            if (!ownDecides && above.decide(rel, isDir).value_or(false))
                continue;
        }
        listing.entries.append(FsEntry{entry.path, name, isDir});
    }
    return listing;
}

FileTreeController::Lister FileTreeController::backgroundLister()
{
    return [](ListRequest request) {
        return startInBackground([request = std::move(request)] { return listDirectory(request); });
    };
}

FileTreeController::FileTreeController(Lister lister, QObject* parent)
    : QObject(parent), _lister(std::move(lister))
{}

QString FileTreeController::_rel(const QString& root, const QString& path)
{
    return PathRules().relative(path, root);
}

// Null and empty both close the tree. The path is made absolute and normalized before the
// comparison, so a spelling that normalizes to the open folder changes nothing.
void FileTreeController::setFolder(const std::optional<QString>& folder)
{
    const PathRules paths;
    std::optional<QString> root;
    if (folder && !folder->isEmpty())
        root = paths.normalize(QFileInfo(*folder).absoluteFilePath());
    if (root == _root)
        return;
    _root = root;
    // Loads and refreshes still suspended compare these counters on resuming and stop, so nothing
    // of the previous folder lands in the new state. The ticket counter is not reset, which keeps
    // tickets unique across folders.
    ++_generation;
    ++_refreshRun;
    _stored.clear();
    _freshFrom = _nextTicket;
    _set(FileTreeState());
    // No one awaits this task, so the variant that catches and logs is used.
    if (_root)
        _loadQuietly(*_root);
}

void FileTreeController::_set(FileTreeState state)
{
    _state = std::move(state);
    emit changed();
}

bool FileTreeController::_known(const QString& dir) const
{
    const auto stored = _stored.constFind(dir);
    return stored != _stored.cend() && stored->listing >= _freshFrom &&
           _state.children.contains(dir);
}

ListRequest FileTreeController::_requestFor(const QString& dir) const
{
    const PathRules paths;
    ListRequest request;
    request.root = *_root;
    request.dir = dir;
    // A listing can be fresh while its rules are not: a reload that finds no .gitignore advances
    // only the listing's ticket. Such rules count as gone.
    const auto freshRules = [this](const QString& folder) -> const QList<GitIgnoreRule>* {
        const auto stored = _stored.constFind(folder);
        if (stored == _stored.cend() || stored->rules < _freshFrom)
            return nullptr;
        return _state.rulesOf(folder);
    };
    if (paths.isWithin(request.root, dir)) {
        QStringList above;
        // For root /p and dir /p/a/b this visits /p/a and then /p, prepending each, so the list
        // reads /p, /p/a. The second stop condition ends the walk where parent returns the path
        // itself, which would otherwise loop for ever.
        for (QString at = paths.parent(dir);; at = paths.parent(at)) {
            above.prepend(at);
            if (at.size() <= request.root.size() || paths.parent(at) == at)
                break;
        }
        for (const QString& folder : std::as_const(above)) {
            // An unknown folder goes in without rules, which makes the listing look for its
            // .gitignore on disk. A known folder without fresh, non-empty rules is left out, which
            // spares that read.
            if (!_known(folder)) {
                request.ancestors.append({folder, std::nullopt});
            } else if (const QList<GitIgnoreRule>* rules = freshRules(folder);
                       rules && !rules->isEmpty()) {
                request.ancestors.append({folder, detached(*rules)});
            }
        }
    }
    if (const QList<GitIgnoreRule>* own = freshRules(dir))
        request.storedOwn = detached(*own);
    return request;
}

QCoro::Task<> FileTreeController::_load(QString dir, bool onlyIfDirectory)
{
    if (!_root)
        co_return;
    // The controller may be destroyed, or the folder changed, during the await. What is needed to
    // notice this is taken beforehand, and self is tested before any member is touched.
    QPointer self(this);
    const quint64 generation = _generation;
    const quint64 ticket = _nextTicket++;
    ListRequest request = _requestFor(dir);
    request.onlyIfDirectory = onlyIfDirectory;

    ++_pending;
    const auto done = qScopeGuard([self] {
        if (self)
            --self->_pending;
    });
    const DirListing listing = co_await _lister(std::move(request));
    if (!self || generation != _generation || listing.missing)
        co_return;
    // A folder seen for the first time gets a zeroed entry, which any ticket beats. If loads 4 and
    // 5 of one folder overlap and 5 ends first, 4 finds listing at 5 and stops.
    Stored& stored = _stored[dir];
    // A newer load of the same folder stored first; this older listing must not replace it.
    if (stored.listing > ticket)
        co_return;
    stored.listing = ticket;
    QHash<QString, QList<FsEntry>> children = _state.children;
    children.insert(dir, listing.entries);
    std::optional<QList<DirRules>> rules;
    if (listing.ownRules && stored.rules < ticket) {
        stored.rules = ticket;
        rules = _state.rules;
        const auto existing = std::find_if(rules->begin(), rules->end(),
                                           [&dir](const DirRules& r) { return r.dir == dir; });
        if (existing != rules->end())
            existing->rules = *listing.ownRules;
        else
            rules->append(DirRules{dir, *listing.ownRules});
    }
    _set(_state.copyWith(std::move(children), std::nullopt, std::move(rules)));
}

QCoro::Task<> FileTreeController::_loadQuietly(QString dir, bool onlyIfDirectory)
{
    try {
        co_await _load(dir, onlyIfDirectory);
    } catch (...) {
        // The folder keeps its earlier listing.
        logFailure("cannot list", dir);
    }
}

QCoro::Task<> FileTreeController::toggle(FsEntry entry)
{
    if (!entry.isDir || !_root)
        co_return;
    QStringList expanded = _state.expanded;
    // removeOne tells the two cases apart: true means the folder was open and is now closed. Its
    // children stay in the state, so reopening it needs no load unless a refresh has dropped them.
    if (expanded.removeOne(entry.path)) {
        _set(_state.copyWith(std::nullopt, std::move(expanded)));
        co_return;
    }
    expanded.append(entry.path);
    _set(_state.copyWith(std::nullopt, std::move(expanded)));
    if (!_state.children.contains(entry.path))
        co_await _loadQuietly(entry.path);
}

QCoro::Task<> FileTreeController::refresh()
{
    if (!_root)
        co_return;
    QPointer self(this);
    const quint64 generation = _generation;
    const quint64 run = ++_refreshRun;
    // Tickets from start on mark loads begun since this refresh. Raising _freshFrom also bars
    // earlier rules from new requests, so they are read from disk again.
    const quint64 start = _nextTicket;
    _freshFrom = start;

    QSet<QString> reloaded;
    QString next = *_root;
    bool onlyIfDirectory = false;
    while (true) {
        co_await _loadQuietly(next, onlyIfDirectory);
        // A newer refresh or another folder took over.
        if (!self || generation != _generation || run != _refreshRun)
            co_return;
        // Noted even when the load failed or the folder was missing: neither raises the stored
        // ticket, so without this set the loop would choose the same folder for ever.
        reloaded.insert(next);
        // Read again each round, so a folder expanded meanwhile is reloaded too; parents go
        // before their children, whose listings need their rules.
        next.clear();
        int depth = 0;
        for (const QString& path : std::as_const(_state.expanded)) {
            if (reloaded.contains(path) || _stored.value(path).listing >= start)
                continue;
            const int pathDepth = depthOf(path);
            // With /p/a/b expanded before /p/a, depths 3 and 2 make /p/a this round's choice and
            // /p/a/b the next. Equal depths keep the order of expansion.
            if (next.isEmpty() || pathDepth < depth) {
                next = path;
                depth = pathDepth;
            }
        }
        if (next.isEmpty())
            break;
        onlyIfDirectory = true;
    }
    _dropStale(start);
}

// A ticket below refreshStart marks what was not stored since the refresh began, such as a
// collapsed folder's listing. Removing its key makes toggle load the folder afresh at the next
// expansion.
void FileTreeController::_dropStale(quint64 refreshStart)
{
    QHash<QString, QList<FsEntry>> children = _state.children;
    bool changedAny = false;
    for (auto it = children.begin(); it != children.end();) {
        Stored& stored = _stored[it.key()];
        if (stored.listing < refreshStart) {
            stored.listing = 0;
            it = children.erase(it);
            changedAny = true;
        } else {
            ++it;
        }
    }
    QList<DirRules> rules;
    for (const DirRules& entry : _state.rules) {
        Stored& stored = _stored[entry.dir];
        if (stored.rules >= refreshStart) {
            rules.append(entry);
        } else {
            stored.rules = 0;
            changedAny = true;
        }
    }
    if (changedAny)
        _set(_state.copyWith(std::move(children), std::nullopt, std::move(rules)));
}

// Goes depth first, so an open folder's contents follow its own row. A folder expanded but not
// loaded yet shows as open without children.
QList<FileTreeRow> FileTreeController::visibleRows() const
{
    QList<FileTreeRow> rows;
    if (!_root)
        return rows;
    const QSet<QString> expanded(_state.expanded.cbegin(), _state.expanded.cend());
    // An upper bound for reserve: a folder expanded under a collapsed parent is counted though its
    // rows are not shown.
    qsizetype total = 0;
    for (const QString& dir : _state.expanded)
        total += _state.children.value(dir).size();
    rows.reserve(total + _state.children.value(*_root).size());
    const auto walk = [this, &rows, &expanded](const auto& self, const QString& dir,
                                               int depth) -> void {
        const auto listed = _state.children.constFind(dir);
        if (listed == _state.children.cend())
            return;
        for (const FsEntry& entry : *listed) {
            const bool open = entry.isDir && expanded.contains(entry.path);
            rows.append(FileTreeRow{entry, depth, open});
            if (open)
                self(self, entry.path, depth + 1);
        }
    };
    walk(walk, *_root, 0);
    return rows;
}

} // namespace Tavrin::Files
