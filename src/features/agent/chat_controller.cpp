#include "features/agent/chat_controller.h"

#include "features/agent/conversation_store.h"
#include "features/agent/error_log.h"
#include "features/ai/ai_exception.h"
#include "features/ai/chat_stream.h"
#include "features/ai/triage.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace Tavrin::Agent {

namespace {

Q_LOGGING_CATEGORY(lcChat, "tavrin.agent.chat")

using namespace Ai;

// Internal endings of a prompt, thrown from inside the loop.
struct Cancelled
{};
struct TooManySteps
{};
struct FreeUnavailable
{
    std::exception_ptr failure;
};
// The folder was closed or replaced, or the conversation started afresh: the prompt ends
// without touching what now belongs to another conversation.
struct Superseded
{};

bool isRetryable(const AiException& failure)
{
    if (dynamic_cast<const AiNetworkException*>(&failure)
        || dynamic_cast<const AiRateLimitException*>(&failure))
        return true;
    if (const auto* http = dynamic_cast<const AiHttpException*>(&failure)) {
        const int status = http->statusCode();
        return status == 0 || status == 408 || status >= 500;
    }
    return false;
}

qsizetype positiveModulo(qint64 value, qsizetype length)
{
    const qint64 rest = value % length;
    return qsizetype(rest < 0 ? rest + length : rest);
}

} // namespace

QString toString(ChatStatus status)
{
    switch (status) {
    case ChatStatus::idle: return QStringLiteral("idle");
    case ChatStatus::thinking: return QStringLiteral("thinking");
    case ChatStatus::writing: return QStringLiteral("writing");
    case ChatStatus::working: return QStringLiteral("working");
    case ChatStatus::waiting: return QStringLiteral("waiting");
    case ChatStatus::done: return QStringLiteral("done");
    case ChatStatus::stopped: return QStringLiteral("stopped");
    case ChatStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

QString toString(ChatError error)
{
    switch (error) {
    case ChatError::noCredits: return QStringLiteral("noCredits");
    case ChatError::auth: return QStringLiteral("auth");
    case ChatError::rateLimit: return QStringLiteral("rateLimit");
    case ChatError::network: return QStringLiteral("network");
    case ChatError::tooManySteps: return QStringLiteral("tooManySteps");
    case ChatError::freeUnavailable: return QStringLiteral("freeUnavailable");
    case ChatError::other: return QStringLiteral("other");
    }
    return {};
}

bool ChatState::isBusy() const
{
    return status == ChatStatus::thinking || status == ChatStatus::writing
           || status == ChatStatus::working || status == ChatStatus::waiting;
}

QString _detail(const AiException& failure)
{
    QString text = failure.message();
    if (const auto* http = dynamic_cast<const AiHttpException*>(&failure);
        http && http->statusCode() >= 1)
        text = QStringLiteral("HTTP %1: ").arg(http->statusCode()) + text;
    static const QRegularExpression modelId(QStringLiteral("[\\w.-]+/[\\w.:-]+"));
    return text.replace(modelId, QStringLiteral("modelo"));
}

ChatController::ChatController(ChatEnvironment environment, QObject* parent)
    : QObject(parent), _env(std::move(environment))
{
    _restoring.complete();
    _saveRetry = new QTimer(this);
    _saveRetry->setSingleShot(true);
    _saveRetry->setInterval(1000);
    connect(_saveRetry, &QTimer::timeout, this, [this] {
        if (_saveFailed && _folder)
            _save(*_folder);
    });
    // A failed save is tried again with the next change, at most once a second.
    connect(this, &ChatController::changed, this, [this] { _retrySaveLater(); });
    connect(&_undo, &EditUndo::dropped, this, [this](const QString& folder, const QString& id) {
        if (folder != _folder)
            return;
        if (const qsizetype at = _indexOf(id); at >= 0)
            emit entryReplaced(at);
    });
}

QCoro::Task<> ChatController::whenRestored()
{
    const Completer<> restoring = _restoring;
    co_await restoring;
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
    for (qsizetype i = _state.entries.size() - 1; i >= 0; --i) {
        const ChatEntry& entry = _state.entries[i];
        if (const auto* edit = std::get_if<EditEntry>(&entry); edit && edit->id == id)
            return i;
        if (const auto* command = std::get_if<CommandEntry>(&entry); command && command->id == id)
            return i;
    }
    return -1;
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
    _acceptAll = false;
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
    _compactOldToolOutputs(config.oldToolOutputChars);
    const QString notes = _takeUndoNotes();
    _messages.append(ChatMessage::user(notes.isEmpty() ? prompt : notes + "\n\n" + prompt));
    _lastPrompt = prompt;
    _failedCall.reset();

    const QList<ModelInfo> freeList = _env.isCloudAccount() ? QList<ModelInfo>() : catalogue.free;
    bool freeMode = shouldUseFreeMode(_env.balance()) && !freeList.isEmpty();

    const qsizetype firstNew = _state.entries.size();
    if (forceTier) {
        NoticeEntry notice{freeMode ? NoticeKind::retryFree : NoticeKind::retry};
        _state.entries.append(notice);
    }
    _state.entries.append(UserEntry{prompt});
    emit entriesAppended(firstNew);
    ChatState started;
    started.entries = _state.entries;
    started.saveError = _state.saveError;
    started.status = ChatStatus::thinking;
    started.freeMode = freeMode;
    _set(std::move(started));

    auto toolbox = std::make_unique<AgentToolbox>(
        [this](QString command) { return _askCommand(std::move(command)); },
        [this](EditProposal proposal) { return _askEdit(std::move(proposal)); },
        [this](const FileWrite& write) { _onFileWritten(write); },
        [this](QString url) { _env.openInBrowser(url); }, root, config.toolSettings);
    toolbox->setOutputDrain(_env.commandDrain);
    toolbox->setUnsavedCheck(_env.hasUnsavedEdits);
    _toolbox = toolbox.get();

    double cost = 0;
    bool answered = false;
    std::exception_ptr ending;
    const auto setFreeMode = [this] {
        ChatState next = _state;
        next.freeMode = true;
        _set(std::move(next));
    };
    try {
        ModelTier tier = forceTier.value_or(ModelTier::medio);
        if (!forceTier && !freeMode) {
            std::exception_ptr triageFailure;
            try {
                const Turn triage = co_await _streamTurn(
                    triageRequest(catalogue, prompt, continuation), generation, false);
                cost += triage.cost;
                tier = tierFromTriage(triage.text);
            } catch (const AiException&) {
                triageFailure = std::current_exception();
            }
            if (triageFailure) {
                try {
                    std::rethrow_exception(triageFailure);
                } catch (const AiNoCreditsException&) {
                    if (freeList.isEmpty())
                        throw;
                    freeMode = true;
                    setFreeMode();
                } catch (const AiAuthException&) {
                    throw;
                } catch (const AiException&) {
                    tier = ModelTier::medio;
                }
            }
        }
        _currentTier = tier;
        qint64 freePosition = _freeIndex + (forceTier ? 1 : 0);

        qint64 step = 0;
        qint64 allFailedTurns = 0;
        qsizetype freeFailures = 0;
        bool retried = false;
        while (step < config.maxSteps && !answered) {
            const QString model = freeMode
                                      ? freeList[positiveModulo(freePosition, freeList.size())].id
                                      : catalogue[tier].id;
            // Edits the user took back while the prompt ran.
            if (const QString undone = _takeUndoNotes(); !undone.isEmpty())
                _messages.append(ChatMessage::user(undone));
            ChatRequest request;
            request.model = model;
            request.messages.reserve(_messages.size() + 1);
            request.messages.append(ChatMessage::system(systemPrompt));
            request.messages.append(_messages);
            request.tools = AgentToolbox::definitions();
            request.maxTokens = int(std::clamp<qint64>(config.maxTokensPerReply, 1, INT_MAX));
            request.cachePrompt = true;

            Turn turn;
            std::exception_ptr failure;
            try {
                turn = co_await _streamTurn(std::move(request), generation, true);
            } catch (const AiException&) {
                failure = std::current_exception();
            }
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const AiException& error) {
                    if (_env.errorLog)
                        _env.errorLog->write(model + ' ' + error.kindName() + QStringLiteral(": ")
                                             + error.message());
                    if (dynamic_cast<const AiAuthException*>(&error))
                        throw;
                    if (!freeMode) {
                        if (dynamic_cast<const AiNoCreditsException*>(&error)) {
                            if (freeList.isEmpty())
                                throw;
                            freeMode = true;
                            setFreeMode();
                            continue;
                        }
                        if (!isRetryable(error) || retried)
                            throw;
                    } else {
                        if (freeFailures + 1 >= freeList.size())
                            throw FreeUnavailable{failure};
                        ++freeFailures;
                        ++freePosition;
                        continue;
                    }
                }
                // A retryable failure of a paid model: once per step, after a pause.
                const bool waited = co_await _pause(_env.retryDelay);
                if (!self || !isCurrent(generation))
                    throw Superseded{};
                if (!waited || _cancelled)
                    throw Cancelled{};
                retried = true;
                continue;
            }

            if (!freeList.isEmpty())
                _freeIndex = positiveModulo(freePosition, freeList.size());
            cost += turn.cost;
            _messages.append(ChatMessage::assistant(turn.text, turn.calls));
            if (turn.calls.isEmpty()) {
                answered = true;
            } else {
                const bool allFailed = co_await _runTools(turn.calls, generation);
                allFailedTurns = allFailed ? allFailedTurns + 1 : 0;
                if (allFailedTurns >= catalogue.escalateAfterToolErrors && !freeMode
                    && tier != ModelTier::forte) {
                    tier = up(tier);
                    _currentTier = tier;
                    allFailedTurns = 0;
                }
            }
            freeFailures = 0;
            retried = false;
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

    ChatState final = _state;
    final.cost = cost;
    final.activity.reset();
    final.error.reset();
    final.errorDetail.reset();
    bool closeCalls = true;
    if (!ending) {
        final.status = ChatStatus::done;
        final.canRetry = true;
        closeCalls = false;
    } else {
        final.status = ChatStatus::failed;
        final.canRetry = true;
        const auto fail = [&final](ChatError error, const AiException& failure, bool canRetry) {
            final.error = error;
            final.errorDetail = _detail(failure);
            final.canRetry = canRetry;
        };
        try {
            std::rethrow_exception(ending);
        } catch (const Cancelled&) {
            final.status = ChatStatus::stopped;
        } catch (const Superseded&) {
            co_return;
        } catch (const TooManySteps&) {
            final.error = ChatError::tooManySteps;
            closeCalls = false;
        } catch (const FreeUnavailable& free) {
            try {
                std::rethrow_exception(free.failure);
            } catch (const AiNoCreditsException& failure) {
                fail(ChatError::noCredits, failure, false);
            } catch (const AiException& failure) {
                fail(ChatError::freeUnavailable, failure, true);
            }
        } catch (const AiNoCreditsException& failure) {
            fail(ChatError::noCredits, failure, false);
        } catch (const AiAuthException& failure) {
            fail(ChatError::auth, failure, false);
        } catch (const AiRateLimitException& failure) {
            fail(ChatError::rateLimit, failure, true);
        } catch (const AiNetworkException& failure) {
            fail(ChatError::network, failure, true);
        } catch (const AiException& failure) {
            fail(ChatError::other, failure, true);
        } catch (const std::exception& failure) {
            // A tool failing in a way it does not answer for: the prompt still ends.
            final.error = ChatError::other;
            final.errorDetail = QString::fromUtf8(failure.what());
        } catch (...) {
            final.error = ChatError::other;
        }
    }
    if (closeCalls)
        _closeOpenToolCalls(_failedCall);
    _set(std::move(final));

    co_await _save(root);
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
    std::optional<QString> limitHit;
    QTimer silence;
    QTimer overall;
    silence.setSingleShot(true);
    overall.setSingleShot(true);
    QObject::connect(&silence, &QTimer::timeout, &reader, [&reader, &limitHit] {
        limitHit = QStringLiteral("o modelo parou de responder");
        reader.cancel();
    });
    QObject::connect(&overall, &QTimer::timeout, &reader, [&reader, &limitHit] {
        limitHit = QStringLiteral("a resposta passou do tempo limite");
        reader.cancel();
    });
    silence.start(config.turnSilenceLimit);
    overall.start(config.turnTimeLimit);
    try {
        while (const auto event = co_await reader.next()) {
            silence.start(config.turnSilenceLimit);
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
    if (limitHit)
        throw AiNetworkException(*limitHit);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AiException&) {
            throw;
        } catch (const std::exception& error) {
            throw AiHttpException(0, QString::fromUtf8(error.what()));
        } catch (...) {
            throw AiHttpException(0, QStringLiteral("falha desconhecida"));
        }
    }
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
                if (_approvedEdit)
                    _setEntryStatus(*std::exchange(_approvedEdit, std::nullopt),
                                    ApprovalStatus::failed);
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
        if (_approvedEdit && result.isError) {
            _setEntryStatus(*std::exchange(_approvedEdit, std::nullopt), ApprovalStatus::failed);
            cardFailed = true;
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
    const QString id = QStringLiteral("e%1").arg(_nextApprovalId++);
    const bool inAdvance = _acceptAll || _env.autoAcceptEdits();
    EditEntry entry{id, proposal.path, proposal.isNew, proposal.diff,
                    inAdvance ? ApprovalStatus::accepted : ApprovalStatus::pending};
    _addEntry(entry);
    bool accepted = inAdvance;
    if (!accepted)
        accepted = co_await _waitApproval(id);
    if (accepted)
        _approvedEdit = id;
    co_return accepted;
}

void ChatController::_onFileWritten(const FileWrite& write)
{
    if (_approvedEdit && _folder) {
        _undo.record(*_folder, *_approvedEdit, write);
        if (const qsizetype at = _indexOf(*_approvedEdit); at >= 0)
            emit entryReplaced(at);
    }
    _approvedEdit.reset();
    emit fileWritten(write.absolutePath);
}

bool ChatController::canUndo(const QString& id) const
{
    return _folder && _undo.canUndo(*_folder, id);
}

bool ChatController::undo(const QString& id)
{
    if (!_folder)
        return false;
    const QString folder = *_folder;
    const std::optional<QString> path = _undo.pathOf(folder, id);
    const qsizetype at = _indexOf(id);
    if (!path || at < 0)
        return false;
    const auto* edit = std::get_if<EditEntry>(&_state.entries[at]);
    const bool created = edit && edit->isNew;
    if (_undo.undo(folder, id) != EditUndo::Outcome::undone)
        return false;
    _undoNotes.append(created ? QStringLiteral("Obs.: o usuário desfez a criação de %1; o "
                                               "arquivo foi apagado.")
                                    .arg(*path)
                              : QStringLiteral("Obs.: o usuário desfez a sua mudança em %1; o "
                                               "arquivo voltou a ser como era antes dela.")
                                    .arg(*path));
    _setEntryStatus(id, ApprovalStatus::undone);
    emit fileWritten(QDir(folder).filePath(*path));
    // A running prompt saves when it ends.
    if (!_state.isBusy())
        _save(folder);
    return true;
}

QString ChatController::_takeUndoNotes()
{
    const QString notes = _undoNotes.join(QLatin1Char('\n'));
    _undoNotes.clear();
    return notes;
}

QCoro::Task<bool> ChatController::_askCommand(QString command)
{
    const QString id = QStringLiteral("c%1").arg(_nextApprovalId++);
    CommandEntry entry{id, command, ApprovalStatus::pending};
    _addEntry(entry);
    co_return co_await _waitApproval(id);
}

QCoro::Task<bool> ChatController::_waitApproval(QString id)
{
    QPointer<ChatController> self(this);
    const quint64 generation = _generation;
    Completer<bool> answer;
    _approvals.insert(id, answer);
    ChatState next = _next();
    next.status = ChatStatus::waiting;
    _set(std::move(next));
    const bool accepted = co_await answer;
    if (!self || !isCurrent(generation))
        co_return false;
    _approvals.remove(id);
    if (_state.isBusy()) {
        ChatState working = _next();
        working.status = ChatStatus::working;
        _set(std::move(working));
    }
    co_return accepted;
}

void ChatController::resolve(const QString& id, bool accepted)
{
    const auto wait = _approvals.find(id);
    if (wait == _approvals.end() || wait->isCompleted())
        return;
    Completer<bool> answer = *wait;
    _setEntryStatus(id, accepted ? ApprovalStatus::accepted : ApprovalStatus::rejected);
    answer.complete(accepted);
}

void ChatController::acceptAllEdits(const QString& id)
{
    _acceptAll = true;
    resolve(id, true);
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
    for (const QString& id : _approvals.keys()) {
        Completer<bool> answer = _approvals.value(id);
        if (answer.isCompleted())
            continue;
        _setEntryStatus(id, ApprovalStatus::rejected);
        answer.complete(false);
    }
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
    for (Completer<bool> answer : std::as_const(_approvals))
        answer.complete(false);
    _approvals.clear();
    _approvedEdit.reset();
    _wakeEverything();
}

void ChatController::_closeOpenToolCalls(const std::optional<QPair<QString, QString>>& failedCall)
{
    QSet<QString> answered;
    for (const ChatMessage& message : std::as_const(_messages)) {
        if (message.role == ChatRole::tool && message.toolCallId)
            answered.insert(*message.toolCallId);
    }
    QList<ChatMessage> closing;
    for (const ChatMessage& message : std::as_const(_messages)) {
        for (const ToolCall& call : message.toolCalls) {
            if (answered.contains(call.id))
                continue;
            QString answer = QStringLiteral("Interrompido pelo usuário.");
            if (failedCall && call.id == failedCall->first)
                answer = QStringLiteral("Falhou: ") + failedCall->second;
            else if (failedCall)
                answer = QStringLiteral("Não executado: a ferramenta anterior falhou.");
            closing.append(ChatMessage::toolResult(call.id, answer));
        }
    }
    _messages.append(closing);
}

void ChatController::_compactOldToolOutputs(qint64 limit)
{
    for (ChatMessage& message : _messages) {
        if (message.role == ChatRole::tool && message.content.size() > limit)
            message.content = message.content.left(limit) + QStringLiteral("… [cortado]");
    }
}

QCoro::Task<> ChatController::retry()
{
    const std::optional<QString> prompt = _lastPrompt ? _lastPrompt : _lastUserPromptInHistory();
    if (!prompt || _state.isBusy())
        co_return;
    co_await send(*prompt, up(_currentTier.value_or(ModelTier::barato)));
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
    QPointer<ChatController> self(this);
    stop();
    // Whatever still runs belongs to the old conversation and must not write into the new one.
    _abortAll();
    ++_generation;
    _messages.clear();
    _undoNotes.clear();
    // The cleared conversation replaces whatever could not be saved.
    _saveFailed = false;
    _saveRetry->stop();
    _set(ChatState{});
    if (_folder && _env.conversations) {
        const QString folder = *_folder;
        co_await _env.conversations->clear(folder);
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
    _saveFailed = false;
    _saveRetry->stop();
    _folder = std::move(folder);
    _messages.clear();
    _undoNotes.clear();
    _set(ChatState{});
    if (!_folder)
        return;
    const QString opened = *_folder;
    const quint64 generation = _generation;
    _restoring.complete();
    _restoring = Completer<>();
    QTimer::singleShot(0, this, [this, opened, generation] { _restore(opened, generation); });
}

QCoro::Task<> ChatController::_restore(QString folder, quint64 generation)
{
    QPointer<ChatController> self(this);
    Completer<> finished = _restoring;
    const auto done = qScopeGuard([finished]() mutable { finished.complete(); });
    if (!_env.conversations)
        co_return;
    try {
        SavedConversation saved = co_await _env.conversations->load(folder);
        if (!self || !isCurrent(generation) || _folder != folder || !_state.entries.isEmpty())
            co_return;
        _messages = saved.messages;
        // Ids of restored cards stay taken, so a new card never shares one with an old card.
        for (const ChatEntry& entry : std::as_const(saved.entries)) {
            QString id;
            if (const auto* edit = std::get_if<EditEntry>(&entry))
                id = edit->id;
            else if (const auto* command = std::get_if<CommandEntry>(&entry))
                id = command->id;
            bool isNumber = false;
            const int number = id.mid(1).toInt(&isNumber);
            if (isNumber && number >= _nextApprovalId)
                _nextApprovalId = number + 1;
        }
        ChatState restored;
        restored.entries = saved.entries;
        _set(std::move(restored));
    } catch (const std::exception& error) {
        qCWarning(lcChat) << "conversation not restored:" << error.what();
    }
}

// The prompt that runs keeps its record: what the user asked, what streamed and its cards
// (pending ones refused) go to the old folder's file before the next folder's is read.
void ChatController::_endForFolderChange()
{
    for (auto it = _approvals.cbegin(); it != _approvals.cend(); ++it) {
        if (!it.value().isCompleted())
            _setEntryStatus(it.key(), ApprovalStatus::rejected);
    }
    _closeOpenToolCalls();
    if (_env.conversations)
        _store(*_folder, SavedConversation{_state.entries, _messages});
}

QCoro::Task<> ChatController::_save(QString folder)
{
    if (!_env.conversations || _folder != folder)
        co_return;
    // Named, not a braced temporary: GCC 12 destroys such a temporary twice inside co_await.
    SavedConversation conversation{_state.entries, _messages};
    co_await _store(folder, std::move(conversation));
}

QCoro::Task<> ChatController::_store(QString folder, SavedConversation conversation)
{
    QPointer<ChatController> self(this);
    std::optional<QString> failure;
    try {
        co_await _env.conversations->save(folder, std::move(conversation));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure)
        qCWarning(lcChat) << "conversation not saved:" << *failure;
    // The log belongs to whoever owns this controller and may be gone with it.
    if (!self)
        co_return;
    if (failure && _env.errorLog)
        _env.errorLog->write(QStringLiteral("conversa não salva: ") + *failure);
    if (_folder != folder)
        co_return;
    _saveFailed = failure.has_value();
    if (_state.saveError == failure)
        co_return;
    ChatState next = _state;
    next.saveError = failure;
    _set(std::move(next));
    // Reporting the failure is no change worth another try.
    _saveRetry->stop();
}

void ChatController::_retrySaveLater()
{
    if (_saveFailed && _folder && !_saveRetry->isActive())
        _saveRetry->start();
}

} // namespace Tavrin::Agent
