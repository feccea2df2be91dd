#include "features/editor/editor_controller.h"

#include "core/background.h"
#include "core/completer.h"
#include "core/file_error.h"
#include "core/text_file.h"
#include "features/workspace/workspace_controller.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEditor, "tavrin.editor")

namespace Tavrin::Editor {

namespace {

struct Loaded
{
    std::optional<OpenFailure> failure;
    TextBytes file;
};

// Runs off the application thread, decoding included: a 4 GB file is refused by its size,
// never read.
Loaded load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {OpenFailure::unreadable, {}};
    if (info.size() > maxOpenBytes)
        return {OpenFailure::tooLarge, {}};
    try {
        QByteArray bytes = readFileBytes(path);
        // It may have grown between the two looks.
        if (bytes.size() > maxOpenBytes)
            return {OpenFailure::tooLarge, {}};
        if (looksBinary(bytes))
            return {OpenFailure::binary, {}};
        return {std::nullopt, decodeTextBytes(std::move(bytes))};
    } catch (const FileSystemException&) {
        return {OpenFailure::unreadable, {}};
    }
}

} // namespace

EditorTab::EditorTab(QString path, QByteArray text, bool bom, bool crlf, bool readOnly,
                     QObject* parent)
    : QObject(parent)
    , _path(std::move(path))
    , _text(std::move(text))
    , _bom(bom)
    , _crlf(crlf)
    , _readOnly(readOnly)
{
    _autosave.setSingleShot(true);
    _autosave.setInterval(autosaveDelayMs);
}

QString EditorTab::name() const
{
    return PathRules(hostPathStyle()).baseName(_path);
}

void EditorTab::edit(qsizetype position, qsizetype removed, QByteArrayView inserted)
{
    position = std::clamp<qsizetype>(position, 0, _text.size());
    removed = std::clamp<qsizetype>(removed, 0, _text.size() - position);
    if (removed == 0 && inserted.isEmpty())
        return;
    _text.replace(position, removed, inserted.data(), inserted.size());
    ++_revision;
    _setDirty(true);
    emit edited();
}

void EditorTab::noteEditing()
{
    ++_revision;
    _setDirty(true);
    emit edited();
}

void EditorTab::markSaved()
{
    _setDirty(false);
}

void EditorTab::_setDirty(bool dirty)
{
    if (_dirty == dirty)
        return;
    _dirty = dirty;
    emit dirtyChanged(dirty);
}

void EditorTab::_setChangedOnDisk(bool changed)
{
    if (_changedOnDisk == changed)
        return;
    _changedOnDisk = changed;
    emit changedOnDiskChanged();
}

EditorTab* EditorState::current() const
{
    return active >= 0 && active < tabs.size() ? tabs[active] : nullptr;
}

bool EditorState::hasUnsaved() const
{
    return std::any_of(tabs.cbegin(), tabs.cend(),
                       [](const EditorTab* tab) { return tab->dirty(); });
}

EditorController::EditorController(Workspace::WorkspaceController& workspace, PathStyle style,
                                   QObject* parent)
    : QObject(parent), _workspace(workspace), _rules(style)
{
    _folder = workspace.state().folder;
    connect(&workspace, &Workspace::WorkspaceController::changed, this,
            [this] { _onFolderChanged(); });
}

EditorController::~EditorController() = default;

EditorTab* EditorController::tabFor(const QString& path) const
{
    for (EditorTab* tab : _state.tabs) {
        if (_rules.equals(tab->path(), path))
            return tab;
    }
    return nullptr;
}

bool EditorController::hasUnsavedChanges(const QString& path) const
{
    const EditorTab* tab = tabFor(path);
    return tab && tab->dirty();
}

QCoro::Task<std::optional<OpenFailure>> EditorController::open(QString path)
{
    if (EditorTab* existing = tabFor(path)) {
        activate(int(_state.tabs.indexOf(existing)));
        co_return std::nullopt;
    }
    QPointer<EditorController> self(this);
    const quint64 generation = _generation;
    // Named, not a temporary: GCC 12 destroys temporaries inside co_await twice.
    auto reading = inBackground([path] { return load(path); });
    Loaded loaded = co_await std::move(reading);
    if (!self || _generation != generation)
        co_return std::nullopt;
    if (loaded.failure)
        co_return loaded.failure;
    // A second click may have opened it while this one read.
    if (EditorTab* existing = tabFor(path)) {
        activate(int(_state.tabs.indexOf(existing)));
        co_return std::nullopt;
    }
    TextBytes& file = loaded.file;
    auto* tab =
        new EditorTab(path, std::move(file.text), file.bom, file.crlf, !file.validUtf8, this);
    tab->_modifiedAt = _modified(path);
    connect(tab, &EditorTab::edited, this, [this, tab] { _scheduleAutosave(tab); });
    connect(&tab->_autosave, &QTimer::timeout, this, [this, tab] { autosave(tab); });
    _live.insert(tab);
    EditorState next = _state;
    next.tabs.append(tab);
    next.active = int(next.tabs.size()) - 1;
    _publish(std::move(next));
    co_return std::nullopt;
}

void EditorController::activate(int index)
{
    if (index < 0 || index >= _state.tabs.size() || index == _state.active)
        return;
    EditorState next = _state;
    next.active = index;
    _publish(std::move(next));
}

void EditorController::close(int index)
{
    if (index < 0 || index >= _state.tabs.size())
        return;
    EditorState next = _state;
    EditorTab* const closed = next.tabs.takeAt(index);
    if (index < next.active || next.active >= next.tabs.size())
        --next.active;
    next.active = next.tabs.isEmpty() ? -1 : std::clamp(next.active, 0, int(next.tabs.size()) - 1);
    _live.remove(closed);
    closed->_autosave.stop();
    _publish(std::move(next));
    _disposeAfterFrame({closed});
}

QCoro::Task<> EditorController::saveAll()
{
    QList<QPointer<EditorTab>> tabs;
    for (EditorTab* tab : std::as_const(_state.tabs))
        tabs.append(tab);
    for (const QPointer<EditorTab>& tab : std::as_const(tabs)) {
        try {
            co_await save(tab);
        } catch (const std::exception& e) {
            qCWarning(lcEditor) << "could not save a tab before closing:" << e.what();
        }
    }
}

QCoro::Task<> EditorController::save(QPointer<EditorTab> tab)
{
    // One write at a time per file: two overlapping writes could land in either order.
    while (tab && tab->_saving) {
        Completer<> finished;
        const auto resume = [finished]() mutable {
            finished.complete();
        };
        const auto saved = connect(tab.data(), &EditorTab::saveFinished, tab.data(), resume);
        const auto gone = connect(tab.data(), &QObject::destroyed, tab.data(), resume);
        co_await finished;
        disconnect(saved);
        disconnect(gone);
    }
    if (!tab || !tab->dirty() || tab->readOnly())
        co_return;
    tab->settle();
    const quint64 revision = tab->_revision;
    const QString path = tab->path();
    const QByteArray text = tab->text();
    const bool bom = tab->bom();
    const bool crlf = tab->crlf();
    tab->_saving = true;
    std::exception_ptr failure;
    try {
        auto writing = inBackground(
            [path, text, bom, crlf] { writeFileBytes(path, encodeTextBytes(text, bom, crlf)); });
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!tab)
        co_return;
    tab->_saving = false;
    if (!failure) {
        tab->_modifiedAt = _modified(path);
        tab->_setChangedOnDisk(false);
        // Typing that went on during the write is not in the file yet: the tab stays modified.
        if (tab->_revision == revision) {
            tab->_autosave.stop();
            tab->markSaved();
        }
    }
    emit tab->saveFinished();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> EditorController::autosave(QPointer<EditorTab> tab)
{
    if (!tab || !_live.contains(tab.data()) || !tab->dirty() || tab->readOnly())
        co_return;
    const std::optional<QDateTime> onDisk = _modified(tab->path());
    if (onDisk && tab->modifiedAt() && *onDisk != *tab->modifiedAt()) {
        qCInfo(lcEditor) << "not autosaving a file changed on disk:" << tab->path();
        tab->_setChangedOnDisk(true);
        co_return;
    }
    try {
        co_await save(tab);
    } catch (const std::exception& error) {
        qCWarning(lcEditor) << "autosave failed:" << error.what();
    } catch (...) {
        qCWarning(lcEditor) << "autosave failed";
    }
}

QCoro::Task<> EditorController::reloadIfClean(QString path)
{
    QPointer<EditorTab> tab = tabFor(path);
    if (!tab || tab->dirty() || tab->readOnly())
        co_return;
    auto reading = inBackground([path] { return load(path); });
    Loaded loaded = co_await std::move(reading);
    // Typing that started while the file was read wins over the file.
    if (!tab || !_live.contains(tab.data()) || tab->dirty() || loaded.failure)
        co_return;
    TextBytes& file = loaded.file;
    tab->_text = std::move(file.text);
    ++tab->_revision;
    tab->_modifiedAt = _modified(path);
    tab->_setChangedOnDisk(false);
    tab->markSaved();
    if (!file.validUtf8 && !tab->_readOnly) {
        // Saving replacement characters would destroy what they replaced.
        tab->_readOnly = true;
        tab->_autosave.stop();
    }
    emit tab->reloaded();
    emit changed();
}

void EditorController::_publish(EditorState state)
{
    _state = std::move(state);
    emit changed();
}

void EditorController::_scheduleAutosave(EditorTab* tab)
{
    tab->_autosave.stop();
    if (!tab->readOnly())
        tab->_autosave.start();
}

void EditorController::_disposeAfterFrame(const QList<EditorTab*>& tabs)
{
    for (EditorTab* tab : tabs) {
        tab->_autosave.stop();
        disconnect(tab, nullptr, this, nullptr);
        disconnect(&tab->_autosave, nullptr, this, nullptr);
        // Deleted from the event loop, after the screen being drawn has let go of it.
        tab->deleteLater();
    }
}

void EditorController::_onFolderChanged()
{
    const std::optional<QString> folder = _workspace.state().folder;
    if (folder == _folder)
        return;
    _folder = folder;
    ++_generation;
    const QList<EditorTab*> tabs = _state.tabs;
    _live.clear();
    _publish(EditorState{});
    _disposeAfterFrame(tabs);
}

std::optional<QDateTime> EditorController::_modified(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime time = info.lastModified();
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

} // namespace Tavrin::Editor
