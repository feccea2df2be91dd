/*
 * Runs a single prompt from the command line through the same chat controller as the window and
 * turns the outcome into an exit code. The argument parser decides whether this mode applies; the
 * runner then checks the key, waits for the account, opens the folder, restores the conversation
 * and sends the prompt, in that order. While the send is awaited, an observer listens to the
 * chat's change signal, writes new text and activity, and answers approval requests. The observer
 * keeps only positions in the entry list, so each signal prints just what was added since the last
 * one.
 */
#include "cli/headless_prompt.h"

#include "core/completer.h"
#include "core/platform/console.h"
#include "core/secure_store.h"
#include "features/agent/chat_controller.h"
#include "features/agent/chat_texts.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/key_store.h"
#include "features/workspace/workspace_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

namespace Tavrin::Agent {

namespace {

// Mirrors the transcript on the terminal as it changes.
class TranscriptEcho : public QObject
{
public:
    // Entries already present count as seen, so the echo must be built after the conversation is
    // restored or the old transcript would be printed again.
    TranscriptEcho(ChatController& chat, HeadlessIo& io, const HeadlessOptions& options)
        : _chat(chat), _io(io), _options(options), _seen(chat.state().entries.size())
    {
        connect(&chat, &ChatController::changed, this, [this] { onChanged(); });
    }

    // Looks only at the last chunk sent to standard output; nothing written yet counts as being at
    // the start of a line.
    bool endsWithNewline() const { return _lastOut.endsWith('\n') || _lastOut.isEmpty(); }

private:
    void onChanged()
    {
        const QList<ChatEntry>& entries = _chat.state().entries;
        for (qsizetype i = std::min(_seen, entries.size()); i < entries.size(); ++i)
            show(entries[i], i);
        _seen = entries.size();
        // The streaming assistant entry grows in place.
        if (_assistantAt >= 0 && _assistantAt < entries.size()) {
            if (const auto* text = std::get_if<AssistantEntry>(&entries[_assistantAt]))
                printAnswer(text->text);
        }
        const ChatStatus status = _chat.state().status;
        // Acts only on the step into waiting, so repeated change signals do not ask twice. The
        // zero timer moves the answer to the event loop, because it resolves the request and must
        // not re-enter the chat while it is still emitting this signal.
        if (status == ChatStatus::waiting && _previous != ChatStatus::waiting)
            QTimer::singleShot(0, this, [this] { answerApproval(); });
        _previous = status;
    }

    // Edits are shown here only when they arrive already accepted; pending edits and commands get
    // their line from decide, once the answer is known.
    void show(const ChatEntry& entry, qsizetype index)
    {
        if (std::holds_alternative<AssistantEntry>(entry)) {
            if (!endsWithNewline())
                out(QStringLiteral("\n"));
            _assistantAt = index;
            _printed = 0;
        } else if (const auto* activity = std::get_if<ActivityEntry>(&entry)) {
            line(activityText(*activity));
        } else if (const auto* edit = std::get_if<EditEntry>(&entry);
                   edit && edit->status == ApprovalStatus::accepted) {
            line((edit->isNew ? QStringLiteral("Criar ") : QStringLiteral("Editar ")) + edit->path);
        }
    }

    void printAnswer(const QString& text)
    {
        // With 5 units printed and a text of 9, only the last 4 go out. A text that has not grown
        // writes nothing.
        if (text.size() > _printed) {
            out(text.mid(_printed));
            _printed = text.size();
        }
    }

    void answerApproval()
    {
        // The timer fires later, and by then the request may have been resolved or the chat
        // stopped.
        if (_chat.state().status != ChatStatus::waiting)
            return;
        const QList<ChatEntry>& entries = _chat.state().entries;
        // Searches from the newest entry back and settles one pending request per call.
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
            if (const auto* edit = std::get_if<EditEntry>(&*entry);
                edit && edit->status == ApprovalStatus::pending) {
                const QString what = (edit->isNew ? QStringLiteral("Criar ") : QStringLiteral("Editar "))
                                     + edit->path;
                decide(edit->id, what, _options.acceptEdits);
                return;
            }
            if (const auto* command = std::get_if<CommandEntry>(&*entry);
                command && command->status == ApprovalStatus::pending) {
                decide(command->id, QStringLiteral("Rodar comando: ") + command->command,
                       _options.acceptCommands);
                return;
            }
        }
    }

    void decide(const QString& id, const QString& what, bool acceptedInAdvance)
    {
        bool accepted = acceptedInAdvance;
        // Without advance consent and without anyone to ask, the request is refused, so an
        // unattended run never waits for an answer.
        if (!accepted && _io.ask) {
            if (!endsWithNewline())
                out(QStringLiteral("\n"));
            accepted = _io.ask(what + QStringLiteral("? (s/n) "));
        }
        line(accepted ? what : what + QStringLiteral(" (recusado)"));
        _chat.resolve(id, accepted);
    }

    void out(const QString& text)
    {
        _lastOut = text;
        _io.out(text);
    }

    void line(const QString& text)
    {
        // Both streams may share a terminal, so a half-written answer line is closed on standard
        // output before the activity line goes to standard error.
        if (!endsWithNewline())
            out(QStringLiteral("\n"));
        _io.err(text);
    }

    ChatController& _chat;
    HeadlessIo& _io;
    const HeadlessOptions& _options;
    qsizetype _seen = 0;
    qsizetype _assistantAt = -1;
    // Length of the current assistant entry already written, in UTF-16 units; reset when a new
    // assistant entry appears.
    qsizetype _printed = 0;
    QString _lastOut;
    ChatStatus _previous = ChatStatus::idle;
};

// Free mode is chosen from the balance when the prompt starts, so the prompt waits for the
// account's first balance read; a balance that is slow to come is not worth more than this.
constexpr std::chrono::seconds firstBalanceLimit{10};

// Returns when the account is settled, whatever its status, or when the balance limit runs out;
// the caller must still check that it is connected.
QCoro::Task<> accountSettled(Ai::AiAccountController& account)
{
    QTimer limit;
    limit.setSingleShot(true);
    limit.setInterval(firstBalanceLimit);
    bool expired = false;
    while (!expired) {
        const Ai::AiAccountState& state = account.state();
        const bool readingBalance =
            state.status == Ai::AccountStatus::connected && state.balanceLoading && !state.balance;
        if (state.status != Ai::AccountStatus::loading && !readingBalance)
            co_return;
        // Started only once the balance is being read, so time spent loading the account does not
        // count. Later change signals find it active and do not extend the ten seconds.
        if (readingBalance && !limit.isActive())
            limit.start();
        // Lives for one round of the loop; its destruction drops the timeout connection, so rounds
        // do not pile up handlers.
        QObject context;
        Completer<> next = completeOnSignal(&account, &Ai::AiAccountController::changed, &context);
        QObject::connect(&limit, &QTimer::timeout, &context, [next, &expired]() mutable {
            expired = true;
            next.complete();
        });
        co_await next;
    }
}

} // namespace

// The first pass looks for the prompt alone, so the other options work on either side of it. The
// first prompt and the first folder win; "--pedido=" with no text still selects this mode and is
// refused when run.
std::optional<HeadlessOptions> findHeadlessPrompt(const QStringList& arguments)
{
    const QLatin1String promptOption("--pedido=");
    const QLatin1String folderOption("--pasta=");
    std::optional<HeadlessOptions> options;
    for (const QString& argument : arguments) {
        if (argument.startsWith(promptOption) && !options) {
            options = HeadlessOptions{argument.mid(promptOption.size())};
        }
    }
    if (!options)
        return std::nullopt;
    for (const QString& argument : arguments) {
        if (argument.startsWith(folderOption) && !options->folder)
            options->folder = argument.mid(folderOption.size());
        else if (argument == QLatin1String("--aceitar-edicoes"))
            options->acceptEdits = true;
        else if (argument == QLatin1String("--aceitar-comandos"))
            options->acceptCommands = true;
    }
    return options;
}

QCoro::Task<int> runHeadlessPrompt(HeadlessOptions options, HeadlessApp app, HeadlessIo io)
{
    if (options.prompt.trimmed().isEmpty()) {
        io.err(QStringLiteral("O pedido está vazio."));
        co_return headlessFailed;
    }
    const QString noAccount = QStringLiteral("Nenhuma conta de IA conectada.");
    // The account counts a store that does not answer as no key; asking first tells the user
    // which of the two it was.
    try {
        if (!co_await app.keys().read()) {
            io.err(noAccount);
            co_return headlessNoKey;
        }
    } catch (const SecureStoreTimeoutException& error) {
        io.err(QString::fromUtf8(error.what()));
        co_return headlessFailed;
    }
    Ai::AiAccountController& account = app.account();
    co_await accountSettled(account);
    if (account.state().status != Ai::AccountStatus::connected) {
        io.err(noAccount);
        co_return headlessNoKey;
    }

    // A relative folder is resolved against the current directory: "../app" from "/home/src"
    // becomes "/home/app".
    const QString folder = QDir::cleanPath(QFileInfo(options.folder.value_or(QDir::currentPath()))
                                               .absoluteFilePath());
    if (!QFileInfo(folder).isDir()) {
        io.err(QStringLiteral("Pasta não encontrada: ") + folder);
        co_return headlessFailed;
    }
    // Must precede the first app.chat() call, so that the chat is created with this folder already
    // open.
    app.workspace().open(folder);
    ChatController& chat = app.chat();
    co_await chat.whenRestored();

    bool interrupted = false;
    QObject guard;
    onInterrupt(&guard, [&chat, &interrupted] {
        // Recorded separately because a stopped status alone does not tell an interrupt from
        // another stop.
        interrupted = true;
        chat.stop();
    });
    TranscriptEcho echo(chat, io, options);
    co_await chat.send(options.prompt);
    if (!echo.endsWithNewline())
        io.out(QStringLiteral("\n"));

    const ChatState& state = chat.state();
    const QString status =
        statusText(state, account.state().mode == Ai::AccountMode::cloud);
    if (!status.isEmpty())
        io.err(status);
    // An interrupt that arrives after the answer has finished leaves the status at done and still
    // exits with 0; a stop without an interrupt exits with 1.
    if (state.status == ChatStatus::stopped && interrupted)
        co_return headlessInterrupted;
    co_return state.status == ChatStatus::done ? headlessDone : headlessFailed;
}

} // namespace Tavrin::Agent
