#include "features/agent/chat_controller.h"

#include "features/agent/error_log.h"
#include "features/agent/model_choice.h"
#include "features/agent/model_conversation.h"
#include "features/agent/prompt_outcome.h"
#include "features/agent/turn_limits.h"
#include "features/ai/chat_stream.h"
#include "features/ai/triage.h"

#include <QDir>
#include <QTimer>

#include <algorithm>

namespace Tavrin::Agent {

using namespace Ai;

ChatController::ChatController(ChatEnvironment environment, QObject* parent)
    : QObject(parent)
    , _env(std::move(environment))
    , _approvals({[this](ChatEntry card) { _addEntry(std::move(card)); },
                  [this](const QString& id, ApprovalStatus status) { _setEntryStatus(id, status); },
                  [this](bool waiting) { _showWaiting(waiting); },
                  [this] { return _env.autoAcceptEdits(); }})
    , _keeper(_env.conversations, _env.errorLog,
              {[this] { return _folder; },
               [this] { return SavedConversation{_state.entries, _messages}; },
               [this](const std::optional<QString>& failure) {
                   return _showSaveResult(failure);
               }})
{
    // A failed save is tried again with the next change, at most once a second.
    connect(this, &ChatController::changed, &_keeper, [this] { _keeper.retryLater(); });
    connect(&_edits, &AcceptedEdits::dropped, this,
            [this](const QString& folder, const QString& id) {
                if (folder != _folder)
                    return;
                if (const qsizetype at = _indexOf(id); at >= 0)
                    emit entryReplaced(at);
            });
}

ChatController::~ChatController()
{
    _abortAll();
}

void ChatController::_set(ChatState state)
{
    // Scalar changes carry the same list along; anything else replaced the whole transcript.
    const bool replaced = state.entries.size() != _state.entries.size()
                          || state.entries.constData() != _state.entries.constData();
    _state = std::move(state);
    if (replaced)
        emit entriesReset();
    emit changed();
}

ChatState ChatController::_next() const
{
    ChatState next = _state;
    next.error.reset();
    next.errorDetail.reset();
    return next;
}

// The transcript changes in place: a snapshot taken earlier keeps its own values (the list
// and its texts are shared until written), and the controller's own unshared list grows
// without being copied, so a change costs the same at 10 entries and at 5,000.
void ChatController::_addEntry(ChatEntry entry)
{
    _state.entries.append(std::move(entry));
    emit entriesAppended(_state.entries.size() - 1);
    emit changed();
}

void ChatController::_appendText(std::optional<qsizetype>& at, const QString& text)
{
    if (at && *at < _state.entries.size()) {
        if (auto* reply = std::get_if<AssistantEntry>(&_state.entries[*at])) {
            reply->text.append(text);
            emit entryReplaced(*at);
            return;
        }
    }
    _state.entries.append(AssistantEntry{text});
    at = _state.entries.size() - 1;
    emit entriesAppended(*at);
}

qsizetype ChatController::_indexOf(const QString& id) const
{
    return indexOfCard(_state.entries, id);
}

void ChatController::_setEntryStatus(const QString& id, ApprovalStatus status)
{
    // Ids are unique: restored ones stay taken.
    const qsizetype at = _indexOf(id);
    if (at < 0)
        return;
    ChatEntry& entry = _state.entries[at];
    if (auto* edit = std::get_if<EditEntry>(&entry))
        edit->status = status;
    else if (auto* command = std::get_if<CommandEntry>(&entry))
        command->status = status;
    emit entryReplaced(at);
    emit changed();
}

QCoro::Task<> ChatController::send(QString text, std::optional<ModelTier> forceTier)
{
    const QString prompt = text.trimmed();
    if (prompt.isEmpty() || _state.isBusy() || !_folder || !_env.provider())
        co_return;
    // Loaded before anything changes, so a broken asset leaves the chat as it was.
    _env.agentConfig();
    _env.modelConfig();
    _env.systemPrompt();
    _cancelled = false;
    _approvals.startPrompt();
    co_await _run(prompt, forceTier, *_folder, _generation);
}

QCoro::Task<> ChatController::_run(QString prompt, std::optional<ModelTier> forceTier,
                                   QString root, quint64 generation)
{
    QPointer<ChatController> self(this);
    const AgentConfig& config = _env.agentConfig();
    const ModelConfig& catalogue = _env.modelConfig();
    const QString systemPrompt = _env.systemPrompt();

    const bool continuation = !_messages.isEmpty();
    compactOldToolOutputs(_messages, config.oldToolOutputChars);
    const QString notes = _edits.takeNotes();
    _messages.append(ChatMessage::user(notes.isEmpty() ? prompt : notes + "\n\n" + prompt));
    _lastPrompt = prompt;
    _failedCall.reset();

    const QList<ModelInfo> freeList = freeModels(catalogue, _env.isCloudAccount());
    ModelChoice choice = firstChoice(forceTier, _env.balance(), freeList.size(), _freeIndex);

    const qsizetype firstNew = _state.entries.size();
    if (forceTier) {
        NoticeEntry notice{choice.freeMode ? NoticeKind::retryFree : NoticeKind::retry};
        _state.entries.append(notice);
    }
    _state.entries.append(UserEntry{prompt});
    emit entriesAppended(firstNew);
    ChatState started;
    started.entries = _state.entries;
    started.saveError = _state.saveError;
    started.status = ChatStatus::thinking;
    started.freeMode = choice.freeMode;
    _set(std::move(started));

    auto toolbox = std::make_unique<AgentToolbox>(
        [this](QString command) { return _approvals.askCommand(std::move(command)); },
        [this](EditProposal proposal) { return _askEdit(std::move(proposal)); },
        [this](const FileWrite& write) { _onFileWritten(write); },
        [this](QString url) { _env.openInBrowser(url); }, root, config.toolSettings);
    toolbox->setOutputDrain(_env.commandDrain);
    toolbox->setUnsavedCheck(_env.hasUnsavedEdits);
    _toolbox = toolbox.get();

    double cost = 0;
    bool answered = false;
    std::exception_ptr ending;
    // The move to the free models shows at once.
    const auto follow = [this, &choice](const ModelChoice& next) {
        if (next.freeMode && !choice.freeMode) {
            ChatState shown = _state;
            shown.freeMode = true;
            _set(std::move(shown));
        }
        choice = next;
    };
    try {
        if (needsTriage(forceTier, choice)) {
            std::exception_ptr triageFailure;
            std::optional<ModelChoice> afterFailure;
            try {
                const Turn triage = co_await _streamTurn(
                    triageRequest(catalogue, prompt, continuation), generation, false);
                cost += triage.cost;
                choice = afterTriage(choice, triage.text);
            } catch (const AiException& error) {
                triageFailure = std::current_exception();
                afterFailure = afterFailedTriage(choice, error, freeList.size());
            }
            if (triageFailure) {
                if (!afterFailure)
                    std::rethrow_exception(triageFailure);
                follow(*afterFailure);
            }
        }
        _currentTier = choice.tier;

        qint64 step = 0;
        while (step < config.maxSteps && !answered) {
            const QString model = modelOf(choice, catalogue, freeList);
            // Edits the user took back while the prompt ran.
            if (const QString undone = _edits.takeNotes(); !undone.isEmpty())
                _messages.append(ChatMessage::user(undone));
            ChatRequest request =
                turnRequest(model, systemPrompt, _messages, config.maxTokensPerReply);

            Turn turn;
            std::exception_ptr failure;
            AfterFailure after;
            try {
                turn = co_await _streamTurn(std::move(request), generation, true);
            } catch (const AiException& error) {
                failure = std::current_exception();
                if (_env.errorLog)
                    _env.errorLog->write(model + ' ' + error.kindName() + QStringLiteral(": ")
                                         + error.message());
                after = afterFailedTurn(choice, error, freeList.size());
            }
            if (failure) {
                switch (after.recovery) {
                case Recovery::end: std::rethrow_exception(failure);
                case Recovery::freeUnavailable: throw FreeUnavailable{failure};
                case Recovery::again: follow(after.choice); continue;
                case Recovery::againAfterPause: break;
                }
                const bool waited = co_await _pause(_env.retryDelay);
                if (!self || !isCurrent(generation))
                    throw Superseded{};
                if (!waited || _cancelled)
                    throw Cancelled{};
                choice = after.choice;
                continue;
            }

            if (!freeList.isEmpty())
                _freeIndex = freeSlot(choice.freePosition, freeList.size());
            cost += turn.cost;
            _messages.append(ChatMessage::assistant(turn.text, turn.calls));
            if (turn.calls.isEmpty()) {
                answered = true;
            } else {
                const bool allFailed = co_await _runTools(turn.calls, generation);
                choice = afterToolTurn(choice, allFailed, catalogue.escalateAfterToolErrors);
                _currentTier = choice.tier;
            }
            ++step;
        }
        if (!answered)
            throw TooManySteps{};
    } catch (...) {
        ending = std::current_exception();
    }

    if (!self)
        co_return;
    if (_toolbox == toolbox.get())
        _toolbox = nullptr;
    toolbox.reset();
    if (!isCurrent(generation))
        co_return;

    const PromptOutcome outcome = promptOutcome(ending);
    if (outcome.superseded)
        co_return;
    ChatState final = _state;
    outcome.showIn(final, cost);
    if (outcome.closeCalls)
        _closeOpenToolCalls(_failedCall);
    _set(std::move(final));

    co_await _keeper.save(root);
    if (self && isCurrent(generation))
        _env.refreshBalance();
}

QCoro::Task<ChatController::Turn> ChatController::_streamTurn(ChatRequest request,
                                                              quint64 generation, bool showText)
{
    QPointer<ChatController> self(this);
    if (showText && _cancelled)
        throw Cancelled{};
    if (showText) {
        ChatState next = _next();
        next.status = ChatStatus::thinking;
        _set(std::move(next));
    }
    const auto provider = _env.provider();
    if (!provider)
        throw AiAuthException(QStringLiteral("nenhuma conta de IA conectada"));

    Turn turn;
    std::optional<qsizetype> assistantAt;
    std::exception_ptr failure;
    ChatStreamReader reader(provider->chat(std::move(request)));
    _subscription = &reader;

    const AgentConfig& config = _env.agentConfig();
    TurnLimits limits(reader, config.turnSilenceLimit, config.turnTimeLimit);
    try {
        while (const auto event = co_await reader.next()) {
            limits.heard();
            if (!self || !isCurrent(generation))
                break;
            if (const auto* delta = std::get_if<TextDelta>(&*event)) {
                turn.text += delta->text;
                if (!showText)
                    continue;
                _appendText(assistantAt, delta->text);
                if (_state.status != ChatStatus::writing || _state.error) {
                    ChatState next = _next();
                    next.status = ChatStatus::writing;
                    _set(std::move(next));
                } else {
                    emit changed();
                }
            } else if (const auto* ready = std::get_if<ToolCallsReady>(&*event)) {
                if (showText)
                    turn.calls = ready->calls;
            } else if (const auto* usage = std::get_if<UsageReport>(&*event)) {
                if (showText && usage->usage.cost > 0
                    && usage->usage.currency != _state.costCurrency) {
                    ChatState next = _state;
                    next.costCurrency = usage->usage.currency;
                    _set(std::move(next));
                }
                turn.cost += usage->usage.cost;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        throw Superseded{};
    if (_subscription == &reader)
        _subscription = nullptr;
    if (_cancelled)
        throw Cancelled{};
    limits.check();
    if (failure)
        rethrowAsAiFailure(failure);
    co_return turn;
}

QCoro::Task<bool> ChatController::_runTools(QList<ToolCall> calls, quint64 generation)
{
    QPointer<ChatController> self(this);
    QPointer<AgentToolbox> toolbox = _toolbox;
    QList<ToolActivity> activities;
    for (const ToolCall& call : calls)
        activities.append(AgentToolbox::activityOf(call));
    bool allFailed = true;
    for (qsizetype index = 0; index < calls.size(); ++index) {
        const ToolCall& call = calls[index];
        if (_cancelled)
            throw Cancelled{};
        const ToolActivity& activity = activities[index];
        const int count = int(std::count_if(activities.cbegin(), activities.cend(),
                                            [&activity](const ToolActivity& other) {
                                                return other.kind == activity.kind;
                                            }));
        ChatState next = _next();
        next.status = ChatStatus::working;
        next.activity = activity;
        next.activityCount = count;
        _set(std::move(next));

        if (!toolbox)
            throw Superseded{};
        ToolResult result;
        try {
            result = co_await toolbox->run(call);
        } catch (const std::exception& error) {
            if (self && isCurrent(generation)) {
                _failedCall = {call.id, QString::fromUtf8(error.what())};
                if (const std::optional<QString> card = _edits.takeUnwritten())
                    _setEntryStatus(*card, ApprovalStatus::failed);
            }
            throw;
        }
        if (!self || !isCurrent(generation))
            throw Superseded{};
        if (_cancelled)
            throw Cancelled{};
        _messages.append(ChatMessage::toolResult(call.id, result.text));
        // Accepted, yet nothing was written: the card says so, and the answer tells the model.
        bool cardFailed = false;
        if (result.isError) {
            if (const std::optional<QString> card = _edits.takeUnwritten()) {
                _setEntryStatus(*card, ApprovalStatus::failed);
                cardFailed = true;
            }
        }
        const bool hasCard = activity.kind == ToolKind::edit || activity.kind == ToolKind::create
                             || activity.kind == ToolKind::command;
        if ((result.isError && !cardFailed) || !hasCard) {
            ActivityEntry line{activity.kind, activity.target, result.isError};
            _addEntry(line);
        }
        allFailed = allFailed && result.isError;
    }
    co_return allFailed;
}

QCoro::Task<bool> ChatController::_askEdit(EditProposal proposal)
{
    const std::optional<QString> accepted = co_await _approvals.askEdit(std::move(proposal));
    if (accepted)
        _edits.accept(*accepted);
    co_return accepted.has_value();
}

void ChatController::_onFileWritten(const FileWrite& write)
{
    if (const std::optional<QString> card = _edits.written(_folder, write)) {
        if (const qsizetype at = _indexOf(*card); at >= 0)
            emit entryReplaced(at);
    }
    emit fileWritten(write.absolutePath);
}

bool ChatController::canUndo(const QString& id) const
{
    return _folder && _edits.canUndo(*_folder, id);
}

bool ChatController::undo(const QString& id)
{
    const qsizetype at = _indexOf(id);
    if (!_folder || at < 0)
        return false;
    const QString folder = *_folder;
    const auto* edit = std::get_if<EditEntry>(&_state.entries[at]);
    const std::optional<QString> path = _edits.undo(folder, id, edit && edit->isNew);
    if (!path)
        return false;
    _setEntryStatus(id, ApprovalStatus::undone);
    emit fileWritten(QDir(folder).filePath(*path));
    // A running prompt saves when it ends.
    if (!_state.isBusy())
        _keeper.save(folder);
    return true;
}

// Waiting for an answer shows; once it came, the prompt works on unless it has ended.
void ChatController::_showWaiting(bool waiting)
{
    if (!waiting && !_state.isBusy())
        return;
    ChatState next = _next();
    next.status = waiting ? ChatStatus::waiting : ChatStatus::working;
    _set(std::move(next));
}

QCoro::Task<bool> ChatController::_pause(std::chrono::milliseconds delay)
{
    QPointer<ChatController> self(this);
    Completer<> wake;
    _pauseWake = wake;
    QTimer::singleShot(delay, this, [wake]() mutable { wake.complete(); });
    co_await wake;
    co_return self && !_cancelled;
}

void ChatController::stop()
{
    if (!_state.isBusy())
        return;
    _cancelled = true;
    if (_toolbox)
        _toolbox->cancel();
    _approvals.refuseWaiting();
    _wakeEverything();
}

void ChatController::_wakeEverything()
{
    if (_subscription)
        _subscription->cancel();
    if (_pauseWake)
        _pauseWake->complete();
}

void ChatController::_abortAll()
{
    _cancelled = true;
    if (_toolbox)
        _toolbox->cancel();
    _approvals.abandonAll();
    _edits.takeUnwritten();
    _wakeEverything();
}

void ChatController::_closeOpenToolCalls(const std::optional<QPair<QString, QString>>& failedCall)
{
    _messages.append(closingAnswers(_messages, failedCall));
}

QCoro::Task<> ChatController::retry()
{
    const std::optional<QString> prompt = _lastPrompt ? _lastPrompt : _lastUserPromptInHistory();
    if (!prompt || _state.isBusy())
        co_return;
    co_await send(*prompt, retryTier(_currentTier));
}

std::optional<QString> ChatController::_lastUserPromptInHistory() const
{
    for (auto entry = _state.entries.crbegin(); entry != _state.entries.crend(); ++entry) {
        if (const auto* user = std::get_if<UserEntry>(&*entry))
            return user->text;
    }
    return std::nullopt;
}

QCoro::Task<> ChatController::newConversation()
{
    stop();
    // Whatever still runs belongs to the old conversation and must not write into the new one.
    _abortAll();
    ++_generation;
    _messages.clear();
    _edits.clearNotes();
    // The cleared conversation replaces whatever could not be saved.
    _keeper.forgetFailedSave();
    _set(ChatState{});
    if (_folder) {
        const QString folder = *_folder;
        co_await _keeper.clear(folder);
    }
}

void ChatController::setFolder(std::optional<QString> folder)
{
    if (folder == _folder)
        return;
    if (_folder && _state.isBusy())
        _endForFolderChange();
    _abortAll();
    ++_generation;
    _keeper.forgetFailedSave();
    _folder = std::move(folder);
    _messages.clear();
    _edits.clearNotes();
    _set(ChatState{});
    if (!_folder)
        return;
    const quint64 generation = _generation;
    _keeper.restore(*_folder, [this, generation](const SavedConversation& saved) {
        _restored(saved, generation);
    });
}

void ChatController::_restored(const SavedConversation& saved, quint64 generation)
{
    if (!isCurrent(generation) || !_state.entries.isEmpty())
        return;
    _messages = saved.messages;
    // Ids of restored cards stay taken, so a new card never shares one with an old card.
    _approvals.reserveIdsOf(saved.entries);
    ChatState restored;
    restored.entries = saved.entries;
    _set(std::move(restored));
}

// The prompt that runs keeps its record: what the user asked, what streamed and its cards
// (pending ones refused) go to the old folder's file before the next folder's is read.
void ChatController::_endForFolderChange()
{
    for (const QString& id : _approvals.waiting())
        _setEntryStatus(id, ApprovalStatus::rejected);
    _closeOpenToolCalls();
    _keeper.store(*_folder, SavedConversation{_state.entries, _messages});
}

bool ChatController::_showSaveResult(const std::optional<QString>& failure)
{
    if (_state.saveError == failure)
        return false;
    ChatState next = _state;
    next.saveError = failure;
    _set(std::move(next));
    return true;
}

} // namespace Tavrin::Agent
