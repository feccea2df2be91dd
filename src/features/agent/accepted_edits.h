#pragma once

// The user's undo of the agent's accepted edits: the accepted card whose file write comes next,
// the writes that can still be taken back (kept by EditUndo), and the notes about undone edits
// that the model hears with its next request.

#include "features/agent/edit_undo.h"
#include "features/agent/tools/agent_toolbox.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace Tavrin::Agent {

class AcceptedEdits : public QObject
{
    Q_OBJECT
public:
    explicit AcceptedEdits(QObject* parent = nullptr);

    // The edit card `id` was accepted: the next write is its.
    void accept(const QString& id) { _unwritten = id; }
    // The accepted edit whose write has not come, and now will not.
    std::optional<QString> takeUnwritten() { return std::exchange(_unwritten, std::nullopt); }
    // The agent wrote a file of the open folder (none: nothing is kept). The card whose edit
    // can now be undone, if the write was an accepted edit's.
    std::optional<QString> written(const std::optional<QString>& folder, const FileWrite& write);

    bool canUndo(const QString& folder, const QString& id) const;
    // Puts the file back as it was before the edit (deletes it when the edit `created` it) and
    // keeps a note for the model. The file's project-relative path; nothing when the undo is
    // gone because the file changed since.
    std::optional<QString> undo(const QString& folder, const QString& id, bool created);
    // The notes not yet sent to the model, as one text (empty when none); they are sent now.
    QString takeNotes();
    void clearNotes() { _notes.clear(); }

signals:
    // The edit's undo is no longer offered.
    void dropped(const QString& folder, const QString& id);

private:
    EditUndo _undo;
    std::optional<QString> _unwritten;
    QStringList _notes;
};

} // namespace Tavrin::Agent
