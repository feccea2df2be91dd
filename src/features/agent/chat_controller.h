#pragma once

// The agent for the open project folder. It owns the model conversation and the transcript,
// and runs one prompt at a time: pick a model (free models, a forced tier or the triage),
// stream a model turn, carry out its tool calls with the user's approval, feed the results
// back, and repeat until the model answers without tools, the step limit is reached, the user
// stops, or a failure ends the prompt. Then it saves the conversation and asks for a fresh
// balance. The loop is this class; it composes the parts beside it: which model serves a turn
// (model_choice), the cards waiting for answers (Approvals), the undo of accepted edits
// (AcceptedEdits), the conversation on disk (ConversationKeeper) and how a prompt's ending
// shows (prompt_outcome).

#include "core/completer.h"
#include "features/agent/accepted_edits.h"
#include "features/agent/agent_config.h"
#include "features/agent/approvals.h"
#include "features/agent/chat_entry.h"
#include "features/agent/chat_state.h"
#include "features/agent/conversation_keeper.h"
#include "features/agent/conversation_store.h"
#include "features/agent/tools/agent_toolbox.h"
#include "features/ai/ai_provider.h"
#include "features/ai/model_config.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Tavrin::Agent {

class ErrorLog;

// What the controller reads from the rest of the application. The container fills it from
// the account, settings and browser controllers; tests fill it with their own.
struct ChatEnvironment
{
    std::function<std::shared_ptr<const Ai::AiProvider>()> provider;
    std::function<bool()> isCloudAccount = [] {
        return false;
    };
    std::function<std::optional<Ai::AiBalance>()> balance = [] {
        return std::nullopt;
    };
    std::function<void()> refreshBalance = [] {
    };
    std::function<bool()> autoAcceptEdits = [] {
        return false;
    };
    std::function<void(const QString& url)> openInBrowser = [](const QString&) {
    };
    // Whether an editor tab holds unsaved changes to that file (absolute path).
    std::function<bool(const QString& path)> hasUnsavedEdits = [](const QString&) {
        return false;
    };
    std::function<const AgentConfig&()> agentConfig = &Agent::agentConfig;
    std::function<const Ai::ModelConfig&()> modelConfig = &Ai::modelConfig;
    std::function<const QString&()> systemPrompt = &Agent::systemPrompt;
    ConversationStore* conversations = nullptr;
    ErrorLog* errorLog = nullptr;
    std::chrono::milliseconds retryDelay{1500};
    // How long a killed command's last output is waited for.
    std::chrono::milliseconds commandDrain{3000};
};

class ChatController : public QObject
{
    Q_OBJECT
public:
    explicit ChatController(ChatEnvironment environment, QObject* parent = nullptr);
    ~ChatController() override;

    const ChatState& state() const { return _state; }
    const std::optional<QString>& folder() const { return _folder; }
    // The model conversation, without the system prompt.
    const QList<Ai::ChatMessage>& messages() const { return _messages; }

    // Runs one prompt; completes when it has ended. Throws only when the agent's assets
    // cannot be loaded, before anything changes.
    QCoro::Task<> send(QString text, std::optional<Ai::ModelTier> forceTier = std::nullopt);
    QCoro::Task<> retry();
    void stop();
    QCoro::Task<> newConversation();
    // Completes once the open folder's saved conversation has been restored (at once when
    // nothing is being restored).
    QCoro::Task<> whenRestored() { return _keeper.whenRestored(); }
    void resolve(const QString& id, bool accepted) { _approvals.resolve(id, accepted); }
    void acceptAllEdits(const QString& id) { _approvals.acceptAllEdits(id); }
    // An accepted edit of the open folder whose file still holds what it wrote, in this run.
    bool canUndo(const QString& id) const;
    // Puts the file back as it was before the edit; the card becomes undone and the model hears
    // of it with its next request. False when the file changed since (the undo is then gone).
    bool undo(const QString& id);

public slots:
    // The open folder changed: whatever runs ends at once, and the new folder's saved
    // conversation is restored.
    void setFolder(std::optional<QString> folder);

signals:
    // After every change of the state. The transcript's own changes are told first, so a view
    // of a long transcript touches only what changed: rows appended at the end, one row
    // replaced (or only redrawn: its undo came or went), or the whole list replaced.
    void changed();
    void entriesAppended(qsizetype first);
    void entryReplaced(qsizetype index);
    void entriesReset();
    // The agent wrote a file: the file tree and a clean editor tab follow it.
    void fileWritten(const QString& absolutePath);

private:
    struct Turn
    {
        QList<Ai::ToolCall> calls;
        double cost = 0;
        QString text;
    };

    bool isCurrent(quint64 generation) const { return generation == _generation; }
    void _set(ChatState state);
    // A copy of the state with the shown error cleared, as every change but a few does.
    ChatState _next() const;
    void _addEntry(ChatEntry entry);
    // Appends to the streaming reply in place; starts one at the end when none is given.
    void _appendText(std::optional<qsizetype>& at, const QString& text);
    void _setEntryStatus(const QString& id, ApprovalStatus status);
    qsizetype _indexOf(const QString& id) const;
    void _onFileWritten(const FileWrite& write);

    QCoro::Task<> _run(QString prompt, std::optional<Ai::ModelTier> forceTier, QString root,
                       quint64 generation);
    QCoro::Task<Turn> _streamTurn(Ai::ChatRequest request, quint64 generation, bool showText);
    QCoro::Task<bool> _runTools(QList<Ai::ToolCall> calls, quint64 generation);
    QCoro::Task<bool> _askEdit(EditProposal proposal);
    void _showWaiting(bool waiting);
    QCoro::Task<bool> _pause(std::chrono::milliseconds delay);
    // A tool that failed in a way it does not answer for gets that failure as its answer; the
    // calls after it were never run.
    void _closeOpenToolCalls(const std::optional<QPair<QString, QString>>& failedCall = {});
    void _endForFolderChange();
    void _restored(const SavedConversation& saved, quint64 generation);
    // Shows how the last save went; false when that was shown already.
    bool _showSaveResult(const std::optional<QString>& failure);
    void _abortAll();
    void _wakeEverything();
    std::optional<QString> _lastUserPromptInHistory() const;

    ChatEnvironment _env;
    ChatState _state;
    std::optional<QString> _folder;
    quint64 _generation = 0;

    QList<Ai::ChatMessage> _messages;
    QPointer<Ai::ChatStreamReader> _subscription;
    QPointer<AgentToolbox> _toolbox; // of the running prompt, which owns it
    bool _cancelled = false;
    Approvals _approvals;
    std::optional<Completer<>> _pauseWake;
    AcceptedEdits _edits;
    std::optional<QString> _lastPrompt;
    std::optional<Ai::ModelTier> _currentTier;
    qint64 _freeIndex = 0;
    // The tool call whose tool failed unexpectedly in the running prompt, and how.
    std::optional<QPair<QString, QString>> _failedCall;
    // Declared last, so it is made after and destroyed before what its callbacks read.
    ConversationKeeper _keeper;
};

} // namespace Tavrin::Agent
