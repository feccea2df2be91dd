#pragma once

// Accepted edits that the user can still take back while the program runs: what each file held
// before (nothing for a file the agent created) and a digest of what the edit wrote. Only the
// previous bytes stay in memory, at most 20 MB per folder, the oldest dropping out first. A
// record goes as soon as its file no longer holds exactly what the edit wrote.

#include "features/agent/tools/agent_toolbox.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace Tavrin::Agent {

class EditUndo : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxBytesPerFolder = 20 * 1024 * 1024;

    enum class Outcome { undone, changed, unknown };

    explicit EditUndo(QObject* parent = nullptr);

    // The edit `id` of `folder` wrote `write`. Earlier records of the same file go, since the
    // file has changed since they were written.
    void record(const QString& folder, const QString& id, const FileWrite& write);
    bool canUndo(const QString& folder, const QString& id) const;
    // The project-relative path of a record, for the note to the model.
    std::optional<QString> pathOf(const QString& folder, const QString& id) const;
    // Puts the previous bytes back (a created file is deleted) when the file still holds what
    // the edit wrote and its path still leads inside the folder; the record goes either way.
    Outcome undo(const QString& folder, const QString& id);
    qint64 bytesHeld(const QString& folder) const;

signals:
    // The record is gone: its undo is no longer offered.
    void dropped(const QString& folder, const QString& id);

private:
    struct Record
    {
        QString folder;
        QString id;
        QString path;
        QString absolutePath;
        std::optional<QByteArray> previous;
        QByteArray digest; // of the bytes written
    };

    qsizetype _find(const QString& folder, const QString& id) const;
    bool _holdsWritten(const Record& record) const;
    void _drop(qsizetype index);
    void _recheck(const QString& absolutePath);
    void _watch(const QString& absolutePath);

    QList<Record> _records; // oldest first
    QFileSystemWatcher _watcher;
};

} // namespace Tavrin::Agent
