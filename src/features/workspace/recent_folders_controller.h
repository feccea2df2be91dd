#pragma once

// The project folders opened lately, newest first, kept in the preferences store so that the
// welcome page can offer them again after a restart.

#include "core/preferences.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace Tavrin::Workspace {

struct RecentFoldersState
{
    QStringList folders; // newest first, no two the same folder
};

class RecentFoldersController : public QObject
{
    Q_OBJECT
public:
    static constexpr auto preferenceKey = "recent_folders";
    static constexpr int maxFolders = 8;

    // Reads the stored list once; the preferences must outlive the controller.
    explicit RecentFoldersController(Preferences& preferences, QObject* parent = nullptr);

    const RecentFoldersState& state() const { return _state; }

    // Puts path first, dropping any entry that is the same folder, and keeps the newest 8.
    void add(const QString& path);
    // Drops every entry that is the same folder as path.
    void remove(const QString& path);

signals:
    void changed();

private:
    // Only letter case is ignored; separators and relative segments compare as written.
    static bool _same(const QString& first, const QString& second);
    void _save(QStringList folders);
    void _set(RecentFoldersState state);

    Preferences& _preferences;
    RecentFoldersState _state;
};

} // namespace Tavrin::Workspace
