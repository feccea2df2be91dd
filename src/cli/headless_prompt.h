#pragma once

// One prompt without a window, for scripts and CI:
//   tavrin-code --pedido="<texto>" [--pasta=<pasta>] [--aceitar-edicoes] [--aceitar-comandos]
// It opens the folder as the window would (restoring and saving its conversation), runs the
// prompt with the stored OpenRouter key, writes the answer to standard output as it streams
// and the tool activity and the final status to standard error.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Tavrin::Ai {
class AiAccountController;
class KeyStore;
} // namespace Tavrin::Ai
namespace Tavrin::Workspace {
class WorkspaceController;
}

namespace Tavrin::Agent {

class ChatController;

struct HeadlessOptions
{
    QString prompt;
    std::optional<QString> folder; // the current directory when absent
    bool acceptEdits = false;
    bool acceptCommands = false;
};

enum HeadlessExit { headlessDone = 0, headlessFailed = 1, headlessNoKey = 2, headlessInterrupted = 130 };

std::optional<HeadlessOptions> findHeadlessPrompt(const QStringList& arguments);

struct HeadlessIo
{
    std::function<void(const QString& text)> out;  // the answer as it streams
    std::function<void(const QString& line)> err;  // activity lines and the final status
    // Asks a yes/no question; absent when nobody can answer (standard input is no terminal).
    std::function<bool(const QString& question)> ask;
};

// What the prompt uses of the application, each created the first time it is asked for, in the
// order a prompt needs them (the account only once a key is known to be stored, the chat only
// once the folder is open). The chat must have been built with autoAcceptEdits set from the
// options.
struct HeadlessApp
{
    std::function<Ai::KeyStore&()> keys;
    std::function<Ai::AiAccountController&()> account;
    std::function<Workspace::WorkspaceController&()> workspace;
    std::function<ChatController&()> chat;
};

// The parts of the application's container. A template, so the command line never includes the
// container, which stands above it.
template<typename Application>
HeadlessApp headlessAppOf(Application& application)
{
    return {
        [&application]() -> Ai::KeyStore& { return application.keyStoreProvider(); },
        [&application]() -> Ai::AiAccountController& { return application.aiAccountProvider(); },
        [&application]() -> Workspace::WorkspaceController& {
            return application.workspaceProvider();
        },
        [&application]() -> ChatController& { return application.chatProvider(); },
    };
}

QCoro::Task<int> runHeadlessPrompt(HeadlessOptions options, HeadlessApp app, HeadlessIo io);

} // namespace Tavrin::Agent
