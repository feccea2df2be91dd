#pragma once

// Keeps one saved conversation per project folder (the transcript and the model conversation)
// in "conversations/<name>.json" under the application-support folder, so reopening a folder
// shows the same chat and the agent keeps its context. A save never leaves a half-written file
// in place: the text goes to "<name>.json.tmp" first and is then renamed over the old file.
// Calls take effect one after another in the order they were made, so a save that is still
// retrying its rename can neither undo a later save nor bring back a cleared conversation.

#include "core/completer.h"
#include "core/path_rules.h"
#include "features/agent/chat_entry.h"
#include "features/ai/chat_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Tavrin::Agent {

struct SavedConversation
{
    QList<ChatEntry> entries;
    QList<Ai::ChatMessage> messages;

    bool operator==(const SavedConversation&) const = default;
};

class ConversationStore
{
public:
    using DirectoryFunction = std::function<QString()>;
    // Moves `from` onto `to`, replacing `to`; false when the file system refused.
    using RenameFunction = std::function<bool(const QString& from, const QString& to)>;

    explicit ConversationStore(DirectoryFunction directory,
                               RenameFunction rename = &ConversationStore::renameReplacing);

    // Completes when the file is in place, or at once when a newer save of the same folder was
    // asked for meanwhile (that one writes). The text is built and written off the UI thread
    // from the given values. Throws Tavrin::FileSystemException when neither the temporary
    // file nor, after the renames failed, the file itself could be written.
    QCoro::Task<> save(QString root, SavedConversation conversation);
    // The empty conversation when there is no file or any part of it cannot be read; the file
    // is then left as it is.
    QCoro::Task<SavedConversation> load(QString root);
    // Throws Tavrin::FileSystemException when the file exists and cannot be deleted.
    QCoro::Task<> clear(QString root);

    // The 40 hex digits of the SHA-1 of the normalised folder path, lower-cased under the
    // Windows rules only: spellings of one folder share a file, and two folders that the
    // platform tells apart by letter case do not.
    static QString fileName(const QString& root, const PathRules& rules = PathRules());
    // Where the conversation of `root` is saved; empty when the application-support folder is
    // unknown.
    QString filePath(const QString& root) const;

    static bool renameReplacing(const QString& from, const QString& to);

private:
    struct Turn
    {
        Completer<> previous; // the call before this one is done
        Completer<> done;     // this call is done
    };
    Turn nextTurn();

    DirectoryFunction _directory;
    RenameFunction _rename;
    Completer<> _tail;
    // The newest save asked for each file, so a save overtaken while it waited is skipped.
    std::shared_ptr<QHash<QString, quint64>> _newestSave =
        std::make_shared<QHash<QString, quint64>>();
    quint64 _saves = 0;
};

} // namespace Tavrin::Agent
