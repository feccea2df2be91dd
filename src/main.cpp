#include "core/wait_for.h"
#include "core/assets.h"
#include "core/build_settings.h"
#include "core/platform/command_line.h"
#include "core/secure_store.h"
#include "features/ai/command_line_modes.h"
#include "features/window/ui/main_window.h"

#include <QApplication>
#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

int runReportMode(int argc, char** argv, const Tavrin::Ai::CommandLineMode& mode)
{
    QCoreApplication application(argc, argv);
    Tavrin::KeychainStore store;
    Tavrin::Ai::CommandLineEnvironment environment{
        &store,
        Tavrin::openRouterHost(),
        [](const QString& path) { return Tavrin::readAsset(path); },
        [] { return QDateTime::currentDateTime(); },
        [](const QString& line) {
            std::fputs(line.toLocal8Bit().constData(), stderr);
            std::fputc('\n', stderr);
        },
    };
    return Tavrin::waitForTask(Tavrin::Ai::runCommandLineMode(mode, std::move(environment)));
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList arguments = Tavrin::commandLineArguments(argc, argv);
    if (const auto mode = Tavrin::Ai::findCommandLineMode(arguments))
        return runReportMode(argc, argv, *mode);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Code"));
    QApplication::setApplicationVersion(Tavrin::appVersion());
    Tavrin::Window::MainWindow window;
    window.show();
    return application.exec();
}
