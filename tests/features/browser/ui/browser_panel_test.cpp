/*
 * Drives BrowserPanel without a real engine: a scripted fake view records what the panel asks of
 * it and lets a test fire the engine's events by hand. Input enters along two roads, open() on the
 * controller and keys typed into the address field, and both end in the script's list of loads.
 * Results are read back from child widgets found by object name. The engine starts asynchronously,
 * so a test waits for initialization to begin, lets it succeed or fail, and then checks what
 * follows, mostly without further waiting.
 */
#include "features/browser/ui/browser_panel.h"

#include "core/ui/icon_button.h"
#include "features/browser/browser_controller.h"
#include "core/ui/progress_line.h"
#include "l10n/app_localizations.h"

#include "support/fake_web_view.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace Tavrin::Browser {
namespace {

using Testing::FakeWebView;

using Testing::waitUntil;

// A panel on screen with a fake view; initialization ends when the test says so.
struct PanelScreen
{
    // The panel is built on this controller. Members are destroyed in reverse order, so declaring
    // it first keeps it alive until the panel is gone.
    BrowserController requests;
    // Shared with the fake view through the factory, so the test keeps a handle on the loads and
    // events of a view that lives inside the panel.
    std::shared_ptr<FakeWebView::Script> view = std::make_shared<FakeWebView::Script>();
    std::unique_ptr<BrowserPanel> panel;

    // An empty factory selects the fake view; passing one replaces it, as the test without any
    // view does.
    explicit PanelScreen(BrowserPanel::WebViewFactory factory = {})
    {
        panel = std::make_unique<BrowserPanel>(requests, nullptr,
                                               factory ? factory : FakeWebView::factory(view));
        panel->resize(480, 600);
        panel->show();
        // Keyboard focus takes effect in the active window, and several tests check hasFocus() or
        // focusWidget().
        QApplication::setActiveWindow(panel.get());
    }

    void start()
    {
        // Initialization begins some time after construction, so succeed() has to wait until the
        // view is really being initialized. The ready status is then checked at once, with no
        // second wait.
        EXPECT_TRUE(waitUntil([this] { return view->initializing; }));
        view->succeed();
        EXPECT_EQ(panel->status(), BrowserPanel::Status::ready);
    }

    template<typename T = QWidget>
    T* find(const char* name) const
    {
        // Gives null when no child has both this object name and this type. Most callers use the
        // result directly, so a renamed widget ends the run with a crash instead of a failed
        // check.
        return panel->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* address() const { return find<QLineEdit>("browserAddress"); }
    bool shows(const char* name) const
    {
        QWidget* widget = find(name);
        // Visibility is judged relative to the panel, so the answer depends on what the panel
        // shows or hides and not on the window itself being on screen.
        return widget && widget->isVisibleTo(panel.get());
    }
    QString trouble() const
    {
        // A hidden line reads as an empty string, so comparing with QString() means that no
        // trouble is on display, whatever text the label still holds.
        return shows("browserTrouble") ? find<QLabel>("browserTrouble")->text() : QString();
    }
    void type(const QString& text)
    {
        address()->setFocus();
        // Selecting first makes the typed keys replace the current address instead of being added
        // to it.
        address()->selectAll();
        QTest::keyClicks(address(), text);
        QTest::keyClick(address(), Qt::Key_Return);
    }
};

TEST(BrowserPanel, WithoutAWebViewSaysSoAndDropsRequests)
{
    struct Case
    {
        const char* name;
        bool noView; // the build or the machine has none
    } const cases[] = {{"no engine", true}, {"engine fails to start", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto none = [] { return std::unique_ptr<WebView>(); };
        // Both arms are spelled out as factories because the conditional needs one common type.
        // The second arm is empty, which makes PanelScreen fall back to the fake view, so that
        // initialization can start and then fail.
        PanelScreen screen(c.noView ? BrowserPanel::WebViewFactory(none)
                                    : BrowserPanel::WebViewFactory());
        if (!c.noView) {
            ASSERT_TRUE(waitUntil([&] { return screen.view->initializing; }));
            screen.view->fail();
        }
        ASSERT_TRUE(waitUntil(
            [&] { return screen.panel->status() == BrowserPanel::Status::unavailable; }));
        EXPECT_TRUE(screen.shows("browserUnavailable"));
        EXPECT_TRUE(screen.find<QLabel>("browserUnavailable")->text().contains("Qt WebEngine"));
        for (const char* control : {"browserBack", "browserForward", "browserReload"})
            EXPECT_FALSE(screen.find(control)->isEnabled()) << control;
        EXPECT_FALSE(screen.address()->isEnabled());
        // With no working view the request is dropped quietly: nothing is loaded, and no trouble
        // line joins the message already shown.
        screen.requests.open("http://localhost:3000");
        EXPECT_TRUE(screen.view->loads.isEmpty());
        EXPECT_EQ(screen.trouble(), QString());
    }
}

TEST(BrowserPanel, LoadsOnlyTheLatestRequestMadeBeforeItWasReady)
{
    PanelScreen screen;
    EXPECT_TRUE(screen.shows("browserBody"));
    // Both requests come before the engine is ready. The second takes the place of the first, so
    // the list of loads later holds port 5173 alone.
    screen.requests.open("http://localhost:3000/");
    screen.requests.open("http://localhost:5173/");
    ASSERT_TRUE(waitUntil([&] { return screen.view->initializing; }));
    EXPECT_TRUE(screen.view->loads.isEmpty());
    screen.start();
    EXPECT_TRUE(screen.view->popupsInView);
    EXPECT_EQ(screen.view->loads, QList<QUrl>{QUrl("http://localhost:5173/")});
    EXPECT_EQ(screen.address()->text(), "http://localhost:5173/");
    EXPECT_TRUE(screen.shows("fakePage"));

    // Once ready every request loads, the same address twice included.
    screen.requests.open("http://localhost:5173/");
    EXPECT_EQ(screen.view->loads.size(), 2);
}

TEST(BrowserPanel, RequestMadeBeforeThePanelExistedIsShown)
{
    BrowserController requests;
    // Opened before any panel exists, so the controller has to keep the request for the panel that
    // is built on it afterwards.
    requests.open("http://127.0.0.1:8080/app");
    auto view = std::make_shared<FakeWebView::Script>();
    BrowserPanel panel(requests, nullptr, FakeWebView::factory(view));
    ASSERT_TRUE(waitUntil([&] { return view->initializing; }));
    view->succeed();
    EXPECT_EQ(view->loads, QList<QUrl>{QUrl("http://127.0.0.1:8080/app")});
}

TEST(BrowserPanel, TypedAddressIsNormalizedAndLoaded)
{
    PanelScreen screen;
    screen.start();
    EXPECT_TRUE(screen.shows("browserEmpty"));
    EXPECT_FALSE(screen.find("browserReload")->isEnabled());

    // Blank input is ignored: three spaces followed by Return load nothing.
    screen.type("   ");
    EXPECT_TRUE(screen.view->loads.isEmpty());

    screen.type("3000");
    EXPECT_EQ(screen.view->loads, QList<QUrl>{QUrl("http://localhost:3000")});
    EXPECT_EQ(screen.address()->text(), "http://localhost:3000");
    // Submitting gives up the focus. While the field has it, page addresses are not written there,
    // so keeping it would leave the field behind the page.
    EXPECT_FALSE(screen.address()->hasFocus());
    EXPECT_TRUE(screen.find("browserReload")->isEnabled());
    EXPECT_TRUE(screen.shows("fakePage"));
}

// Only web pages load, whether typed or asked for by the agent; the panel stays usable.
TEST(BrowserPanel, RefusesAddressesThatAreNotWebPages)
{
    const char* const refused[] = {
        "javascript:alert(1)", "file:///etc/passwd", "data:text/html,<h1>oi</h1>",
        "ftp://example.com/", "chrome://settings", "view-source:http://localhost:3000",
        "http://", "about:blank",
    };
    for (const bool typed : {true, false}) {
        for (const char* address : refused) {
            SCOPED_TRACE(std::string(address) + (typed ? " typed" : " requested"));
            // A fresh panel for each of the 16 combinations, eight addresses by two roads, so that
            // no load or message carries over.
            PanelScreen screen;
            screen.start();
            if (typed)
                screen.type(address);
            else
                screen.requests.open(address);
            EXPECT_TRUE(screen.view->loads.isEmpty());
            EXPECT_EQ(screen.trouble(), AppLocalizations::of().browserRefused());
            EXPECT_TRUE(screen.address()->isEnabled());
            EXPECT_FALSE(screen.panel->opened());

            // An accepted address afterwards loads and also clears the refusal line.
            screen.requests.open("http://localhost:3000");
            EXPECT_EQ(screen.view->loads.size(), 1);
            EXPECT_EQ(screen.trouble(), QString());
        }
    }
}

TEST(BrowserPanel, NeverOverwritesTheAddressWhileTheUserTypes)
{
    PanelScreen screen;
    screen.start();
    screen.requests.open("http://localhost:3000/");
    screen.address()->setFocus();
    ASSERT_TRUE(screen.address()->hasFocus());
    // Text is set without Return, so it stands for a half-typed address that was not submitted.
    screen.address()->setText("localhost:80");
    screen.view->events.urlChanged(QUrl("http://localhost:3000/next"));
    EXPECT_EQ(screen.address()->text(), "localhost:80");

    // Focus moves to the reload button, which is enabled because a page was opened. From here page
    // addresses may be written, yet about:blank is skipped and the typed text stays until a real
    // address arrives.
    screen.find("browserReload")->setFocus();
    screen.view->events.urlChanged(QUrl("about:blank"));
    EXPECT_EQ(screen.address()->text(), "localhost:80");
    screen.view->events.urlChanged(QUrl("http://localhost:3000/last"));
    EXPECT_EQ(screen.address()->text(), "http://localhost:3000/last");
}

TEST(BrowserPanel, ToolbarAndStatesFollowThePage)
{
    PanelScreen screen;
    screen.start();
    auto* back = screen.find<IconButton>("browserBack");
    auto* forward = screen.find<IconButton>("browserForward");
    auto* reload = screen.find<IconButton>("browserReload");
    auto* strip = screen.find<ProgressLine>("browserLoadingStrip");
    screen.requests.open("http://localhost:3000/");

    // These callbacks are called directly, in the order an engine might send them, so each result
    // can be checked on the next line.
    WebView::Events& page = screen.view->events;
    page.loadingChanged(true);
    EXPECT_TRUE(strip->running());
    page.historyChanged(true, false);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    // Reverses the two history flags before forward is clicked, since the first history event left
    // that button disabled.
    page.historyChanged(false, true);
    EXPECT_FALSE(back->isEnabled());
    forward->click();
    EXPECT_EQ(screen.view->backs, 1);
    EXPECT_EQ(screen.view->forwards, 1);

    // A failed load shows its line until the next load starts.
    page.loadingChanged(false);
    page.loadFailed();
    EXPECT_FALSE(strip->running());
    EXPECT_EQ(screen.trouble(), AppLocalizations::of().browserLoadFailed());
    EXPECT_TRUE(reload->isEnabled());
    page.loadingChanged(true);
    EXPECT_EQ(screen.trouble(), QString());

    // A crashed page says so; reload asks for a new one.
    page.crashed();
    // The strip was running from the load just started. The crash has to stop it alone, as no
    // loadingChanged(false) follows.
    EXPECT_FALSE(strip->running());
    EXPECT_EQ(screen.trouble(), AppLocalizations::of().browserCrashed());
    reload->click();
    EXPECT_EQ(screen.view->reloads, 1);
    // The crash line goes away on the click itself, before the page reports anything.
    EXPECT_EQ(screen.trouble(), QString());
}

TEST(BrowserPanel, EveryControlHasANameAndTabFollowsTheToolbar)
{
    PanelScreen screen;
    screen.start();
    screen.requests.open("http://localhost:3000/");
    // Back and forward must both be enabled, because Tab skips disabled widgets and the expected
    // order would break.
    screen.view->events.historyChanged(true, true);
    QWidget* order[] = {screen.find("browserBack"), screen.find("browserForward"),
                        screen.find("browserReload"), screen.address(), screen.find("fakePage")};
    const QStringList names = {"Voltar", "Avançar", "Recarregar", "Endereço", "Página"};
    order[0]->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(order[i]->accessibleName(), names[i]);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
        // The key goes to whichever widget has the focus, so each round tests the step made by the
        // round before. The Tab sent from the page in the last round is not checked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(screen.address()->placeholderText(), "Endereço ou porta (ex.: 3000)");
}

} // namespace
} // namespace Tavrin::Browser
