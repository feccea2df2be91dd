/*
 * Fills the window with its bar and, below it, one page at a time, chosen by rootScreenFor.
 * Controller signals drive it: workspace and account changes lead to _rebuild, which swaps the
 * page only when the screen or its folder differs, and update changes lead to _showUpdates, which
 * adds a banner or covers the body. The page, the update page and the message host lie in the same
 * body, so their stacking is restored with raise calls after each swap. Many controllers are
 * handed to the pages as functions and are first fetched when a page calls them.
 */
#include "features/window/ui/tavrin_app.h"

#include "container.h"
#include "core/money.h"
#include "core/ui/app_dialog.h"
#include "core/ui/app_messenger.h"
#include "features/about/ui/about_button.h"
#include "features/ai/account_display.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/model_config.h"
#include "features/ai/ui/account_menu_entries.h"
#include "features/ai/ui/login_page.h"
#include "features/cloud/ui/cloud_menu_entries.h"
#include "features/settings/theme_mode_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/settings/ui/theme_toggle_button.h"
#include "features/update/ui/update_banner.h"
#include "features/update/ui/update_page.h"
#include "features/update/update_controller.h"
#include "features/welcome/ui/welcome_page.h"
#include "features/window/ui/window_bar.h"
#include "features/workspace/ui/workspace_page.h"
#include "features/workspace/workspace_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QVBoxLayout>

#include <cstdio>

namespace Tavrin::Window {

namespace {

// A provider that reads the container's entry when first asked, so its controller is built
// then and not when the page is.
template<typename T>
std::function<T&()> whenAsked(Container& container, T& (Container::*entry)())
{
    // The container is held by reference and must outlive the returned function. Each call goes
    // through the entry again; nothing is cached here.
    return [&container, entry]() -> T& { return (container.*entry)(); };
}

} // namespace

TavrinApp::TavrinApp(Container& container, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("tavrinApp"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("background"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _windowBar = new WindowBar(std::move(onClose), this);
    _column->addWidget(_windowBar);
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("rootBody"));
    auto* pageLayout = new QVBoxLayout(_body);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the body all the height that the bar and the banner leave.
    _column->addWidget(_body, 1);
    // The update page is not in the body's layout, so eventFilter has to pass on each new size.
    _body->installEventFilter(this);
    _messenger = new SnackBarHost(_body);
    // Done before the first page is built. From now on appNavigator() gives the body, over which
    // confirmExit shows its question.
    setAppHosts(_body, _messenger);

    // The account menus of this window's pages open the other features' screens through these.
    auto* menuEntries = new Ai::AccountMenuEntries(this);
    menuEntries->set(Ai::AccountMenuItem::addCredits, [&container](QWidget*) {
        container.openExternalUrl(container.openRouterPage(QStringLiteral("/settings/credits")));
    });
    menuEntries->set(Ai::AccountMenuItem::settings, [&container](QWidget* window) {
        Settings::showSettings(window, container.appSettingsProvider());
    });
    Cloud::addCloudMenuEntries(
        *menuEntries, container.aiAccountProvider(), container.supabaseClientProvider(),
        [&container](const QUrl& page) { return container.openExternalUrl(page); });

    Settings::ThemeModeController& themeMode = container.themeModeProvider();
    // The starting theme is in place before _rebuild creates the first page.
    Theme::AppTheme::instance().apply(themeMode.state());
    connect(&themeMode, &Settings::ThemeModeController::changed, this,
            [this, &themeMode] { Theme::AppTheme::instance().apply(themeMode.state(), window()); });
    connect(&container.workspaceProvider(), &Workspace::WorkspaceController::changed, this,
            [this] { _rebuild(); });
    connect(&container.aiAccountProvider(), &Ai::AiAccountController::changed, this, [this] {
        _rebuild();
        _watchBonus();
        _report();
    });
    connect(&container.updateProvider(), &Update::UpdateController::changed, this,
            [this] { _showUpdates(); });
    // A bonus already present at start is taken as known, so only a later change is announced.
    _lastBonus = container.aiAccountProvider().state().welcomeBonusCents;
    // Any value that is not empty turns the report on, even "0".
    _reporting = !qEnvironmentVariableIsEmpty("TAVRIN_REPORT_SCREEN");
    // The page comes first, since _showUpdates may have to disable it.
    _rebuild();
    _showUpdates();
}

// Prints only what differs from the last report, so callers may call it after any change. Both
// lines are gathered and written together.
void TavrinApp::_report()
{
    if (!_reporting)
        return;
    const Ai::AiAccountState& account = _container.aiAccountProvider().state();
    const bool covered = _container.updateProvider().state().coversWindow();
    const char* screen =
        reportedScreen(_screen, account.status == Ai::AccountStatus::loading, covered);
    QByteArray lines;
    // A null screen prints nothing and keeps the last name: during loading the login page stays
    // unreported, and "tela: login" follows once loading ends.
    if (screen && _reportedScreen != screen) {
        _reportedScreen = screen;
        lines += "tela: " + _reportedScreen + '\n';
    }
    // The login page has no top bar; the others show the balance in theirs.
    const std::optional<Ai::BalanceLabel> balance =
        _screen == RootScreen::login ? std::nullopt
                                     : Ai::balanceLabel(account, _container.modelConfigProvider().lowBalanceUsd);
    const QString shown = balance ? balance->text : QString();
    if (shown != _reportedBalance) {
        // An empty text is remembered though not printed, so a balance that disappears behind the
        // login page and comes back is printed again.
        _reportedBalance = shown;
        if (!shown.isEmpty())
            lines += "saldo: " + shown.toUtf8() + '\n';
    }
    if (lines.isEmpty())
        return;
    std::fputs(lines.constData(), stdout);
    // Output to a pipe is buffered in blocks; without the flush a reader might see the line only
    // at exit.
    std::fflush(stdout);
}

bool TavrinApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _body && event->type() == QEvent::Resize && _updatePage)
        _updatePage->setGeometry(_body->rect());
    // The resize is only observed, not consumed, so the body still lays out its page.
    return QWidget::eventFilter(watched, event);
}

// The banner sits under the window bar; the page lies over the body, and while it shows the
// page under it takes no input, so the keyboard cannot wander there.
void TavrinApp::_showUpdates()
{
    const Update::UpdateState& state = _container.updateProvider().state();
    // Built at the first available update and then kept; later calls leave this banner as it is.
    if (!_updateBanner && state.status == Update::UpdateStatus::available) {
        _updateBanner = new Update::UpdateBanner(
            _container.updateProvider(),
            whenAsked(_container, &Container::chatProvider), this);
        // Index 1 lies between the bar at 0 and the body.
        _column->insertWidget(1, _updateBanner);
        _updateBanner->placeInTabOrderAfter(_windowBar);
    }
    const bool covered = state.coversWindow();
    if (_page)
        _page->setEnabled(!covered);
    // Built only when it first has to cover the window, and hidden so that the comparison below
    // sees a change.
    if (!_updatePage) {
        if (!covered)
            return;
        _updatePage = new Update::UpdatePage(_container.updateProvider(), _body);
        _updatePage->hide();
    }
    // Once the window is on screen, an update change that leaves the cover as it was ends here,
    // without taking the focus again.
    if (covered == _updatePage->isVisible())
        return;
    if (covered) {
        _updatePage->setGeometry(_body->rect());
        _updatePage->show();
        _updatePage->raise();
        // Raised after the update page, so messages stay readable above it.
        _messenger->raise();
        _updatePage->setFocus(Qt::OtherFocusReason);
    } else {
        _updatePage->hide();
    }
    // Covering or uncovering changes the reported screen without any page being rebuilt.
    _report();
}

TavrinApp::~TavrinApp()
{
    // Cleared only while the hosts are still this object's own; another instance may have
    // registered its body since. _body is still alive here, as children are deleted later by the
    // base destructor.
    if (appNavigator() == _body)
        setAppHosts(nullptr, nullptr);
}

void TavrinApp::_rebuild()
{
    const std::optional<QString>& folder = _container.workspaceProvider().state().folder;
    const bool cloudAccount = _container.aiAccountProvider().state().mode == Ai::AccountMode::cloud;
    const RootScreen screen = rootScreenFor(_container.supabaseClientProvider() != nullptr,
                                            cloudAccount, folder.has_value());
    // The folder counts only for the workspace. A folder that changes behind the login page
    // therefore does not rebuild that page, while going from /a to /b in the workspace does.
    const std::optional<QString> pageFolder =
        screen == RootScreen::workspace ? folder : std::nullopt;
    // Without _built, a first result equal to the starting values of the fields would leave the
    // body empty.
    if (_built && screen == _screen && pageFolder == _pageFolder)
        return;
    _built = true;
    _screen = screen;
    _pageFolder = pageFolder;

    auto* pageLayout = static_cast<QVBoxLayout*>(_body->layout());
    if (_page) {
        // The change may have been started by a widget of the old page that is still running its
        // handler, so deletion is deferred. Hiding keeps the old page from showing beside the new
        // one until then.
        pageLayout->removeWidget(_page);
        _page->hide();
        _page->deleteLater();
    }
    switch (screen) {
    case RootScreen::login:
        _page = new Ai::LoginPage(_container.aiAccountProvider(),
                                  {new About::AboutButton(_container.appVersionProvider()),
                                   new Settings::ThemeToggleButton(_container.themeModeProvider())},
                                  _body);
        break;
    case RootScreen::welcome:
        _page = new Welcome::WelcomePage(_welcomeSources(), _body);
        break;
    case RootScreen::workspace:
        // The folder has a value here, because rootScreenFor gives workspace only when one is
        // open.
        _page = new Workspace::WorkspacePage(_workspaceSources(), *pageFolder, _body);
        break;
    }
    pageLayout->addWidget(_page);
    // A page created while the update page covers the body must start disabled, as _showUpdates
    // disabled only the page before it.
    _page->setEnabled(!_container.updateProvider().state().coversWindow());
    _page->show();
    if (_updatePage)
        _updatePage->raise();
    // A new child lies above its siblings. The update page is raised first and the messages last,
    // which keeps them on top.
    _messenger->raise();
    _report();
}

Welcome::WelcomeSources TavrinApp::_welcomeSources()
{
    Container& container = _container;
    // Filled by position, so the order must follow the fields of WelcomeSources. The account,
    // theme, recent folders and workspace controllers are fetched now, the ones wrapped in
    // whenAsked later.
    return {container.aiAccountProvider(),
            whenAsked(container, &Container::modelConfigProvider),
            container.appVersionProvider(),
            container.themeModeProvider(),
            container.recentFoldersProvider(),
            container.workspaceProvider(),
            whenAsked(container, &Container::chatProjectsProvider),
            whenAsked(container, &Container::pendingPromptProvider)};
}

// Every provider here is read only when the workspace first needs it, so opening a folder
// builds the controllers in the order the page asks for them.
Workspace::WorkspaceSources TavrinApp::_workspaceSources()
{
    Container& container = _container;
    // Given to both the chat services and the side panel, so both reach the same container entry.
    const auto browser = whenAsked(container, &Container::browserRequestProvider);
    // Moved into the side panel below, which is itself moved into the result; neither may be used
    // after its move.
    Agent::ChatServices chatServices{
        {[&container] { return container.supabaseClientProvider(); },
         [&container](const QUrl& page) { return container.openExternalUrl(page); },
         container.openRouterPage(QStringLiteral("/settings/credits"))},
        browser,
        whenAsked(container, &Container::pendingPromptProvider)};
    Workspace::SidePanelSources sidePanel{
        container.aiAccountProvider(),
        whenAsked(container, &Container::chatProvider), browser,
        std::move(chatServices)};
    return {container.aiAccountProvider(),
            whenAsked(container, &Container::modelConfigProvider),
            container.appVersionProvider(),
            container.themeModeProvider(),
            container.workspaceProvider(),
            container.editorHooks(),
            whenAsked(container, &Container::fileTreeProvider),
            whenAsked(container, &Container::editorProvider),
            whenAsked(container, &Container::workspaceLayoutProvider),
            std::move(sidePanel)};
}

void TavrinApp::_watchBonus()
{
    const std::optional<int> bonus = _container.aiAccountProvider().state().welcomeBonusCents;
    // The account signal also fires for other changes; an equal value ends here and shows no
    // second message.
    if (bonus == _lastBonus)
        return;
    // Stored before the test below, so an absent or zero bonus is remembered too: 500, none and
    // 500 again is announced again.
    _lastBonus = bonus;
    if (bonus && *bonus > 0 && _messenger) {
        // The bonus is in cents and the divisor is a floating one: 1250 gives 12.5, where an
        // integer division would give 12.
        const QString amount = formatMoney(QStringLiteral("BRL"), *bonus / 100.0);
        _messenger->showMessage(AppLocalizations::of().bonusWelcome(amount), 6000);
    }
}

} // namespace Tavrin::Window
