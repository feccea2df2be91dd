// The browser panel on the real Qt WebEngine, against pages served on 127.0.0.1. Skipped when
// this build has no Qt WebEngine module.

#include "features/browser/browser_controller.h"
#include "features/browser/ui/browser_panel.h"
#include "features/browser/ui/web_view_factory.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/ui/side_panel.h"
#include "features/workspace/ui/workspace_page.h"
#include "features/workspace/workspace_controller.h"
#include "l10n/app_localizations.h"

#include "support/shell_harness.h"
#include "support/tiny_web_server.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace Tavrin::Browser {
namespace {

using Testing::findIn;

// Chromium's processes start slowly on a loaded machine.
bool waitUntil(const std::function<bool()>& condition, int limit = 60000)
{
    // The shared helper is not imported by name here, so plain waitUntil calls in this namespace
    // get this longer default limit.
    return Testing::waitUntil(condition, limit, 10);
}

QByteArray html(const char* title, const char* body = "")
{
    // The tests wait for pages by title, so each title has to tell its page apart. The charset tag
    // tells the engine how to read the accented letters, which are compared exactly.
    return QByteArray("<!doctype html><html><head><meta charset=utf-8><title>") + title +
           "</title></head><body>" + body + "</body></html>";
}

// Some of these pages act by themselves as soon as they load: /blank clicks its own link, /popups
// opens windows, and /moves and /leaves navigate away. Asking for /blank therefore ends on the
// title of /three, and asking for /moves on that of /two.
void servePages(Testing::TinyWebServer& server)
{
    server.page("/", html("Página um"));
    server.page("/two", html("Página dois"));
    server.page("/three", html("Página três"));
    server.page("/blank", html("Link", "<a id=b target=_blank href='/three'>três</a>"
                                       "<script>document.getElementById('b').click()</script>"));
    // The hundred windows ask for /two?n=0 up to /two?n=99, each a different address, so the test
    // compares the path and not the whole address.
    server.page("/popups",
                html("Pop-ups", "<script>for (let i = 0; i < 100; ++i) window.open('/two?n=' + i)"
                                "</script>"));
    // replace() leaves no history entry for /moves itself. Going back from /two therefore reaches
    // the page before it and does not bounce forward again.
    server.page("/moves", html("Vai", "<script>location.replace('/two')</script>"));
    server.page("/leaves", html("Sai", "<script>location.href = 'file:///etc/hostname'</script>"));
}

// Finds the view by class name, so this file needs no WebEngine header. Gives null while the panel
// has no such view, for example before the engine is up.
QWidget* engineView(QWidget* panel)
{
    for (QWidget* child : panel->findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()) == "QWebEngineView")
            return child;
    return nullptr;
}

// Looks through the whole application, top-level windows included, so a pop-up that opened outside
// the panel would raise the count above one.
int engineViewCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        if (QByteArray(widget->metaObject()->className()) == "QWebEngineView")
            ++count;
    return count;
}

class WebEnginePanel : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the helpers below are not
        // called with a null panel.
        if (webViewModulePath().isEmpty())
            GTEST_SKIP() << "built without Qt WebEngine";
        servePages(server);
        // No view factory is passed, so the panel uses its own default, which is how the real
        // engine comes in.
        panel = std::make_unique<BrowserPanel>(requests);
        panel->resize(600, 500);
        panel->show();
        QApplication::setActiveWindow(panel.get());
    }

    QString title() const
    {
        QWidget* view = engineView(panel.get());
        // Read by property name through the meta-object. Without a view the title is empty, so
        // waiting for a title also covers the time before the view exists.
        return view ? view->property("title").toString() : QString();
    }
    QUrl url() const
    {
        QWidget* view = engineView(panel.get());
        return view ? view->property("url").toUrl() : QUrl();
    }
    bool showsTitle(const QString& expected) { return waitUntil([&] { return title() == expected; }); }
    QWidget* find(const char* name) const { return findIn(panel.get(), name); }
    QLineEdit* address() const { return findIn<QLineEdit>(panel.get(), "browserAddress"); }
    QString trouble() const
    {
        auto* line = findIn<QLabel>(panel.get(), "browserTrouble");
        // The label must exist even when there is no trouble, as it is used without a null check.
        // Hidden reads as empty.
        return line->isVisibleTo(panel.get()) ? line->text() : QString();
    }
    void type(const QString& text)
    {
        address()->setFocus();
        address()->selectAll();
        QTest::keyClicks(address(), text);
        QTest::keyClick(address(), Qt::Key_Return);
    }

    // Destroyed in reverse order: the panel goes first, then the controller it was built on, then
    // the server its pages came from.
    Testing::TinyWebServer server;
    BrowserController requests;
    std::unique_ptr<BrowserPanel> panel;
};

// The request arrives while the engine is still starting: it is the one shown.
TEST_F(WebEnginePanel, ShowsARequestMadeWhileStartingAndWalksTheHistory)
{
    requests.open(server.url("/").toString());
    // Checked right after the request, before the event loop has had a chance to finish starting
    // the engine. Otherwise this would only test a request to a ready panel.
    EXPECT_EQ(panel->status(), BrowserPanel::Status::starting);
    ASSERT_TRUE(showsTitle("Página um"));
    EXPECT_EQ(panel->status(), BrowserPanel::Status::ready);
    EXPECT_EQ(address()->text(), server.url("/").toString());
    EXPECT_FALSE(find("browserBack")->isEnabled());

    type(server.url("/two").toString());
    ASSERT_TRUE(showsTitle("Página dois"));
    // The title and the history state are separate reports, so a new title does not yet prove that
    // the buttons have caught up.
    ASSERT_TRUE(waitUntil([&] { return find("browserBack")->isEnabled(); }));
    EXPECT_FALSE(find("browserForward")->isEnabled());

    QTest::mouseClick(find("browserBack"), Qt::LeftButton);
    ASSERT_TRUE(showsTitle("Página um"));
    ASSERT_TRUE(waitUntil([&] { return find("browserForward")->isEnabled(); }));
    EXPECT_EQ(address()->text(), server.url("/").toString());
    QTest::mouseClick(find("browserForward"), Qt::LeftButton);
    ASSERT_TRUE(showsTitle("Página dois"));

    // Taken just before the click, because /two has been fetched at least once by now. One more
    // hit shows that reload really went to the server.
    const int before = server.hits("/two");
    QTest::mouseClick(find("browserReload"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return server.hits("/two") == before + 1; }));
    EXPECT_TRUE(showsTitle("Página dois"));
}

TEST_F(WebEnginePanel, PopUpsAndBlankTargetsStayInThePanel)
{
    requests.open(server.url("/blank").toString());
    // The title of /three proves that the link with target=_blank was opened, and the count of one
    // that it took over the existing view.
    ASSERT_TRUE(showsTitle("Página três"));
    EXPECT_EQ(engineViewCount(), 1);

    requests.open(server.url("/popups").toString());
    ASSERT_TRUE(showsTitle("Página dois"));
    // The load has to be over before views are counted and the address is read, since a later
    // pop-up could still be replacing the page.
    ASSERT_TRUE(waitUntil([&] { return !panel->loading(); }));
    EXPECT_EQ(engineViewCount(), 1);
    EXPECT_EQ(url().path(), "/two");
    // Still usable afterwards.
    requests.open(server.url("/").toString());
    EXPECT_TRUE(showsTitle("Página um"));
}

TEST_F(WebEnginePanel, KeepsWhatTheUserTypesWhileThePageMoves)
{
    // This first page is what Back returns to at the end of the test.
    requests.open(server.url("/").toString());
    ASSERT_TRUE(showsTitle("Página um"));
    requests.open(server.url("/moves").toString());
    // The engine's own windows may have taken the activation, and with it the focus.
    QApplication::setActiveWindow(panel.get());
    address()->setFocus();
    ASSERT_TRUE(address()->hasFocus());
    // No Return follows, so "local" is unfinished input while /moves goes on to /two beneath it.
    address()->setText("local");
    ASSERT_TRUE(showsTitle("Página dois"));
    EXPECT_EQ(address()->text(), "local");

    // Once the field has lost the focus, the next page shows its address. The engine may
    // move the window's focus by itself, so the field lets go of it here explicitly.
    ASSERT_TRUE(waitUntil([&] { return find("browserBack")->isEnabled(); }));
    address()->clearFocus();
    ASSERT_FALSE(address()->hasFocus());
    // Goes back to "/" because /moves replaced itself in the history.
    QTest::mouseClick(find("browserBack"), Qt::LeftButton);
    ASSERT_TRUE(showsTitle("Página um"));
    // Waited for separately, as the address may reach the field later than the title.
    EXPECT_TRUE(waitUntil([&] { return address()->text() == server.url("/").toString(); }))
        << address()->text().toStdString();
}

TEST_F(WebEnginePanel, LoadsOnlyWebPages)
{
    requests.open(server.url("/").toString());
    ASSERT_TRUE(showsTitle("Página um"));
    // The first load must be over, or the loading() checks below could see its tail and blame a
    // refused address for it.
    ASSERT_TRUE(waitUntil([&] { return !panel->loading(); }));
    for (const char* address : {"file:///etc/hostname", "javascript:document.title='x'",
                                "data:text/html,<title>x</title>"}) {
        SCOPED_TRACE(address);
        requests.open(address);
        // Read without waiting: the refusal happens inside open(). The page already on show stays,
        // as its unchanged address proves.
        EXPECT_EQ(trouble(), AppLocalizations::of().browserRefused());
        EXPECT_FALSE(panel->loading());
        EXPECT_EQ(url(), server.url("/"));
    }
    // The page itself may not leave for a local file either.
    requests.open(server.url("/leaves").toString());
    ASSERT_TRUE(showsTitle("Sai"));
    ASSERT_TRUE(waitUntil([&] { return !panel->loading(); }));
    // Had the script's move to the file address gone through, the scheme here would be "file".
    EXPECT_EQ(url().scheme(), "http");
}

TEST_F(WebEnginePanel, SaysWhenAPageFailsAndRecoversFromACrash)
{
    // Nothing listens on port 1.
    requests.open("http://127.0.0.1:1/");
    // The refused connection comes back through the engine as a failed load, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return trouble() == AppLocalizations::of().browserLoadFailed(); }));
    EXPECT_TRUE(find("browserReload")->isEnabled());
    EXPECT_TRUE(address()->isEnabled());

    requests.open(server.url("/").toString());
    ASSERT_TRUE(showsTitle("Página um"));
    ASSERT_TRUE(waitUntil([&] { return trouble().isEmpty(); }));

    // The renderer's process id is a property of one of the view's child objects. Objects without
    // that property return an invalid value and are passed over, so the page's class need not be
    // named.
    qint64 pid = 0;
    for (QObject* child : engineView(panel.get())->findChildren<QObject*>())
        if (const QVariant value = child->property("renderProcessPid"); value.isValid())
            pid = value.toLongLong();
    // Must hold before kill() is called: a pid of 0 signals the caller's whole process group, the
    // test itself included, and negative values address groups or all processes.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return trouble() == AppLocalizations::of().browserCrashed(); }));
    QTest::mouseClick(find("browserReload"), Qt::LeftButton);
    // Both conditions are needed, because the title may still be the one from before the crash
    // while the crash line is showing.
    EXPECT_TRUE(waitUntil([&] { return trouble().isEmpty() && title() == "Página um"; }));
}

TEST_F(WebEnginePanel, APageThatNeverFinishesLeavesThePanelUsable)
{
    server.stall("/lenta");
    requests.open(server.url("/lenta").toString());
    // The hit proves that the request reached the server, so the panel is loading because of the
    // missing answer and not because it has yet to ask.
    ASSERT_TRUE(waitUntil([&] { return server.hits("/lenta") == 1 && panel->loading(); }));
    // Leaves time for the load to end by itself, which would make the next check fail.
    QTest::qWait(300);
    EXPECT_TRUE(panel->loading());
    EXPECT_TRUE(address()->isEnabled());
    // Typing another address takes over from the stalled load, and the loading state then has to
    // end.
    type(server.url("/").toString());
    ASSERT_TRUE(showsTitle("Página um"));
    EXPECT_TRUE(waitUntil([&] { return !panel->loading(); }));
}

// The whole road: the agent's request (what open_in_browser posts) in the real window switches
// the side panel to the browser, which did not exist yet, and shows the page; a typed address
// then loads too.
TEST(WebEngineWindow, AgentRequestAndTypedAddressShowLocalPages)
{
    if (webViewModulePath().isEmpty())
        GTEST_SKIP() << "built without Qt WebEngine";
    Testing::TinyWebServer server;
    servePages(server);
    Testing::ShellHarness harness;
    QTemporaryDir folder;
    // A workspace is opened before the window is built, since the test expects the window's page
    // to be a workspace page. The folder is declared before the window and so is removed after it.
    harness.container->workspaceProvider().open(folder.path());
    Window::AppWindow window(*harness.container);
    window.resize(1280, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    Testing::settle();

    harness.container->browserRequestProvider().open(server.url("/").toString());
    auto* page = qobject_cast<Workspace::WorkspacePage*>(window.root()->page());
    // The cast gives null if the window shows some other page, so this stops the test before the
    // pointer is used.
    ASSERT_NE(page, nullptr);
    // No wait here: the tab has to change within the call to open().
    EXPECT_EQ(page->sidePanel()->selectedTab(), Workspace::SidePanel::browserTab);
    auto* panel = findIn<BrowserPanel>(&window, "browserPanel");
    ASSERT_NE(panel, nullptr);
    // Looks the view up again on each call, because the engine creates it some time after the
    // panel appears.
    auto title = [&] {
        QWidget* view = engineView(panel);
        return view ? view->property("title").toString() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return title() == "Página um"; }));

    auto* address = findIn<QLineEdit>(panel, "browserAddress");
    address->setFocus();
    address->selectAll();
    // Typed the short way: no scheme, normalized to plain HTTP on the loopback address.
    QTest::keyClicks(address, QStringLiteral("127.0.0.1:%1/three").arg(server.url("/").port()));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return title() == "Página três"; }));
    EXPECT_EQ(address->text(), server.url("/three").toString());
}

} // namespace
} // namespace Tavrin::Browser
