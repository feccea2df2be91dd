#pragma once

// The three report modes that run without a window: the model probe, the account dump and
// the short-answer rules benchmark. Each writes one report file and returns the exit code.

#include "core/secure_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Tavrin::Ai {

struct CommandLineMode
{
    enum class Kind { measureRules, accountInfo, probeModels };
    Kind kind = Kind::probeModels;
    QString reportPath;
    QStringList extraModels; // probe only
};

// Exit codes of failures the modes do not handle themselves: the process prints one line to
// standard error and ends with one of these.
enum ExitCode {
    exitDone = 0,
    exitProviderFailure = 1,
    exitNoKey = 2,
    exitBadAsset = 3,
    exitReportNotWritten = 4,
    exitBadAnswer = 5,
    exitInternal = 6,
    exitSecureStoreSilent = 7,
};

// The first option found in the fixed order wins; none means the windowed application.
std::optional<CommandLineMode> findCommandLineMode(const QStringList& arguments);

struct CommandLineEnvironment
{
    SecureStore* secureStore = nullptr;
    QString openRouterHost;
    std::function<QByteArray(const QString& path)> readAsset;
    std::function<QDateTime()> now;
    std::function<void(const QString& line)> printError;
};

QCoro::Task<int> runCommandLineMode(CommandLineMode mode, CommandLineEnvironment environment);

} // namespace Tavrin::Ai
