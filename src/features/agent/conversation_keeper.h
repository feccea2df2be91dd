#pragma once

// Keeps the open folder's conversation on disk for the chat controller: restores it when the
// folder opens, saves it when a prompt ends or an edit is undone, and tries a failed save again
// with the next change of the chat, at most once a second, until one works. The file format
// and the order of the writes are the conversation store's.

#include "core/completer.h"
#include "features/agent/conversation_store.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTimer;

namespace Tavrin::Agent {

class ErrorLog;

class ConversationKeeper : public QObject
{
    Q_OBJECT
public:
    // What the keeper reads from the chat it keeps, and what it tells it.
    struct Chat
    {
        std::function<std::optional<QString>()> folder; // the open one
        std::function<SavedConversation()> conversation; // as it is now
        // Shows how the last save went (its failure, or none); false when that was shown
        // already.
        std::function<bool(const std::optional<QString>& failure)> showSaveResult;
    };
    using Apply = std::function<void(SavedConversation saved)>;

    // Without a store nothing is restored or saved. The log gets the failed saves.
    ConversationKeeper(ConversationStore* store, ErrorLog* log, Chat chat,
                       QObject* parent = nullptr);

    // Reads the folder's saved conversation on the next turn of the event loop and hands it to
    // `apply` while that folder is still open. A conversation that cannot be read is left out.
    void restore(QString folder, Apply apply);
    // Completes once the restore under way has ended (at once when none is).
    QCoro::Task<> whenRestored();

    // Writes the conversation as it is now, while `folder` is still the open one.
    QCoro::Task<> save(QString folder);
    // Writes `conversation` for `folder`; what went wrong is shown only while it is still open.
    QCoro::Task<> store(QString folder, SavedConversation conversation);
    // Throws Tavrin::FileSystemException when the saved file cannot be deleted.
    QCoro::Task<> clear(QString folder);

    // The chat changed: a failed save is tried again soon.
    void retryLater();
    // What failed to be saved is no longer the conversation: no more tries.
    void forgetFailedSave();

private:
    QCoro::Task<> _read(QString folder, Apply apply);

    ConversationStore* _store = nullptr;
    ErrorLog* _log = nullptr;
    Chat _chat;
    Completer<> _restoring;
    bool _saveFailed = false;
    QTimer* _retry = nullptr;
};

} // namespace Tavrin::Agent
