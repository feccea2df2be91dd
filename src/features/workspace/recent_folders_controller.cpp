/*
 * Holds a short list of folder paths in memory and mirrors it to the preferences. The constructor
 * rebuilds the list from the store without writing or signalling. After that, add and remove
 * derive a new list from the current one and hand it to _save, which replaces the state, emits
 * changed and then writes the store.
 */
#include "features/workspace/recent_folders_controller.h"

#include <QVariant>

#include <algorithm>

namespace Tavrin::Workspace {

RecentFoldersController::RecentFoldersController(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , _preferences(preferences)
{
    // An edited or older store may hold repeats or more than 8 entries; the list shown
    // keeps its promises either way. It is written back only on the next change.
    QStringList folders;
    const QStringList stored =
        _preferences.value(QString::fromLatin1(preferenceKey)).toStringList();
    for (const QString& folder : stored) {
        // Counts the entries kept, not those read, so a repeat does not use up a place.
        if (folders.size() == maxFolders)
            break;
        const bool listed =
            std::any_of(folders.cbegin(), folders.cend(),
                        [&folder](const QString& kept) { return _same(kept, folder); });
        if (!listed)
            folders.append(folder);
    }
    _state = RecentFoldersState{std::move(folders)};
}

void RecentFoldersController::add(const QString& path)
{
    // With 8 other folders listed, the oldest falls off the end; if path was already listed, it
    // just moves to the front.
    QStringList folders{path};
    for (const QString& folder : _state.folders) {
        if (folders.size() == maxFolders)
            break;
        if (!_same(folder, path))
            folders.append(folder);
    }
    _save(std::move(folders));
}

void RecentFoldersController::remove(const QString& path)
{
    QStringList folders = _state.folders;
    folders.removeIf([&path](const QString& folder) { return _same(folder, path); });
    _save(std::move(folders));
}

bool RecentFoldersController::_same(const QString& first, const QString& second)
{
    return first.toLower() == second.toLower();
}

void RecentFoldersController::_save(QStringList folders)
{
    // Listeners connected directly run before the store is written, so they should read state().
    _set(RecentFoldersState{folders});
    _preferences.setValue(QString::fromLatin1(preferenceKey), folders);
}

void RecentFoldersController::_set(RecentFoldersState state)
{
    _state = std::move(state);
    emit changed();
}

} // namespace Tavrin::Workspace
