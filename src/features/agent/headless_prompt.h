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

namespace Tavrin {
class Container;
}

namespace Tavrin::Agent {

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

// `container` must have been built with autoAcceptEdits set from the options.
QCoro::Task<int> runHeadlessPrompt(HeadlessOptions options, Container& container, HeadlessIo io);

} // namespace Tavrin::Agent
