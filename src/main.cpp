/*
 * Starts the program in one of three ways, chosen from the command line: a report mode or a
 * headless prompt on a QCoreApplication, or the window on a QApplication. Each path creates its
 * application object first, then the stores and whatever uses them, and its result becomes the
 * process exit code. The headless and window paths fill a ContainerOverrides, move it into a
 * Container and work through that. Several locals point to ones declared above them, so the order
 * of declaration is also the order of lifetime.
 */
#include "container.h"
#include "core/assets.h"
#include "core/build_settings.h"
#include "core/platform/command_line.h"
#include "core/platform/console.h"
#include "core/platform/keep_awake.h"
#include "core/secure_store.h"
#include "core/ui/first_frame.h"
#include "core/wait_for.h"
#include "features/about/license_registry.h"
#include "cli/headless_prompt.h"
#include "cli/command_line_modes.h"
#include "features/cloud/cloud_config.h"
#include "features/settings/app_settings_controller.h"
#include "features/window/single_instance.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QStandardPaths>

#include <qcoro/qcorotask.h>

namespace {

// Blocks until the task of the chosen mode is done and returns its result as the exit code. A
// QCoreApplication is enough here, so no display is needed.
int runReportMode(int argc, char** argv, const Tavrin::Ai::CommandLineMode& mode)
{
    QCoreApplication application(argc, argv);
    Tavrin::KeychainStore keychain;
    Tavrin::TimeLimitedStore store(keychain);
    // The environment holds a pointer to store, which in turn wraps keychain. All three locals
    // must outlive the task, and they do because waitForTask returns before they are destroyed.
    Tavrin::Ai::CommandLineEnvironment environment{
        &store,
        Tavrin::openRouterHost(),
        [](const QString& path) { return Tavrin::readAsset(path); },
        [] { return QDateTime::currentDateTime(); },
        [](const QString& line) { Tavrin::writeStandardError(line + u'\n'); },
    };
    return Tavrin::waitForTask(Tavrin::Ai::runCommandLineMode(mode, std::move(environment)));
}

// Call this right after creating the application object and before asking for a data folder: Qt
// builds AppDataLocation from the organization and application names, so a changed name also moves
// the folder.
void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin Code"));
    QCoreApplication::setApplicationVersion(Tavrin::appVersion());
}

// Runs one prompt without a window, on the same kind of Container the window uses. Edits are
// accepted without a question when options.acceptEdits is set.
int runHeadless(int argc, char** argv, const Tavrin::Agent::HeadlessOptions& options)
{
    QCoreApplication application(argc, argv);
    setApplicationNames();
    // Declared before the container because the TimeLimitedStore handed over below refers to it;
    // locals are destroyed in reverse order, so the container goes first.
    Tavrin::KeychainStore keychain;
    Tavrin::ContainerOverrides overrides;
    overrides.preferences = std::make_unique<Tavrin::SettingsPreferences>();
    overrides.secureStore = std::make_unique<Tavrin::TimeLimitedStore>(keychain);
    overrides.appDataDirectory = [] {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    };
    overrides.appVersion = Tavrin::appVersion();
    overrides.openRouterHost = Tavrin::openRouterHost();
    overrides.autoAcceptEdits = options.acceptEdits;
    Tavrin::Container container(std::move(overrides));

    Tavrin::Agent::HeadlessIo io;
    // Standard output carries just the text given to out. Messages and questions go to standard
    // error, so redirected output stays free of them. The newline is added for err but not for
    // out, whose text is written as it comes.
    io.out = [](const QString& text) { Tavrin::writeStandardOutput(text); };
    io.err = [](const QString& line) { Tavrin::writeStandardError(line + u'\n'); };
    // With piped or redirected input nobody can answer, so ask stays an empty function. At a
    // terminal an answer starting with s or S means yes: "sim" accepts, while "y", an empty line
    // or no line at all refuses.
    if (Tavrin::standardInputIsTerminal()) {
        io.ask = [](const QString& question) {
            Tavrin::writeStandardError(question);
            const std::optional<QString> answer = Tavrin::readTerminalLine();
            return answer && answer->startsWith('s', Qt::CaseInsensitive);
        };
    }
    // An exception that leaves the task is rethrown here by the wait, so it ends as one line on
    // standard error and the headlessFailed exit code instead of terminating the process.
    try {
        return Tavrin::waitForTask(Tavrin::Agent::runHeadlessPrompt(
            options, Tavrin::Agent::headlessAppOf(container), io));
    } catch (const std::exception& error) {
        io.err(QStringLiteral("tavrin-code: ") + QString::fromUtf8(error.what()));
        return Tavrin::Agent::headlessFailed;
    }
}

// Sets up everything the window needs, shows it and stays in the event loop until the application
// quits.
int runWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    setApplicationNames();
    // Read after Qt has taken its own options (-style, -platform ...) out of the list.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Only the first argument is looked at; anything but an existing folder is ignored.
    const QString folderArgument =
        Tavrin::Window::existingFolder(arguments.isEmpty() ? QString() : arguments.first());

    // Done before the container, fonts and window are built, so a second start that hands its
    // folder over leaves at once with exit code 0.
    if (Tavrin::Window::handOverToRunningInstance(folderArgument))
        return 0;
    Tavrin::Window::SingleInstanceServer instanceServer;
    instanceServer.listen();

    Tavrin::About::registerExtraLicenses();
    Tavrin::ContainerOverrides overrides;
    overrides.preferences = std::make_unique<Tavrin::SettingsPreferences>();
    overrides.secureStore = std::make_unique<Tavrin::KeychainStore>();
    overrides.windowHost = std::make_unique<Tavrin::KeepAwake>();
    overrides.appDataDirectory = [] {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    };
    overrides.documentsDirectory = [] {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    };
    overrides.appVersion = Tavrin::appVersion();
    overrides.openRouterHost = Tavrin::openRouterHost();
    const Tavrin::Cloud::CloudConfig cloud = Tavrin::Cloud::cloudConfigFromSettings();
    overrides.cloudUrl = cloud.projectUrl;
    overrides.cloudKey = cloud.publishableKey;
    overrides.afterFirstFrame = [](std::function<void()> work) {
        Tavrin::afterFirstFrame(std::move(work));
    };
    Tavrin::Container container(std::move(overrides));

    // Opened ahead of the window, which is then built on the same container.
    if (!folderArgument.isEmpty())
        container.workspaceProvider().open(folderArgument);
    // Read before the first frame, so keep-awake is in force from the start.
    container.appSettingsProvider();

    // The server itself is the context object, since the window does not exist yet. This
    // connection must stay ahead of the window's own one to the same signal: Qt calls slots in the
    // order they were connected, so the folder is dealt with before the window is activated.
    QObject::connect(&instanceServer, &Tavrin::Window::SingleInstanceServer::openFolderRequested,
                     &instanceServer, [&container](const QString& folder) {
                         // Unsaved editor tabs would be lost: the request is dropped then.
                         Tavrin::Window::openFolderFromOtherInstance(
                             folder, container.editorHooks().hasUnsaved(),
                             container.workspaceProvider());
                     });

    // The toolkit's own texts (standard controls, the folder picker) in Portuguese.
    QTranslator qtTexts;
    // installTranslator does not take ownership, so qtTexts has to live until the event loop ends.
    // If no matching file is found, the toolkit keeps its built-in texts.
    if (qtTexts.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    // Set whether or not the translation loaded, and before the window is built, so that QLocale
    // objects made by default from here on use Brazilian formats.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The welcome page draws with three faces; a project's page shows code from the start.
    if (folderArgument.isEmpty()) {
        Tavrin::Theme::loadInterfaceFonts();
        Tavrin::afterFirstFrame([] { Tavrin::Theme::loadOtherFonts(); });
    } else {
        Tavrin::Theme::loadFonts();
    }

    // Declared after the container it uses, so it is destroyed before it.
    Tavrin::Window::AppWindow window(container);
    QObject::connect(&instanceServer, &Tavrin::Window::SingleInstanceServer::activateRequested,
                     &window, [&window] { window.activate(); });
    // Activates the window on a folder request too, even when the request was dropped because of
    // unsaved tabs.
    QObject::connect(&instanceServer, &Tavrin::Window::SingleInstanceServer::openFolderRequested,
                     &window, [&window] { window.activate(); });
    window.show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Read from argc and argv directly because no application object exists yet, and its type
    // depends on the answer. A report mode is looked for first and wins over a headless prompt;
    // with neither, the window opens.
    const QStringList arguments = Tavrin::commandLineArguments(argc, argv);
    if (const auto mode = Tavrin::Ai::findCommandLineMode(arguments))
        return runReportMode(argc, argv, *mode);
    if (const auto prompt = Tavrin::Agent::findHeadlessPrompt(arguments))
        return runHeadless(argc, argv, *prompt);

    return runWindow(argc, argv);
}
