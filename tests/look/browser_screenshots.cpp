// Draws the built-in browser in both themes and saves PNG files for a look by eye:
// browser_screenshots <output folder>. A local page served on 127.0.0.1 inside the real window's
// side panel (with the keyboard on the back button), then the panel alone with nothing opened,
// without an engine, after a failed load and after a refused address.
// Run under Xvfb with scripts/screenshots.sh; Chromium's sandbox is off there (run as root).

#include "container.h"
#include "features/browser/browser_controller.h"
#include "features/browser/ui/browser_panel.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "look/look.h"
#include "support/fake_web_view.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "support/tiny_web_server.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Tavrin;

namespace {

const char* const lojaPage = R"(<!doctype html>
<html lang="pt-BR"><head><meta charset="utf-8"><title>Loja da Ana</title>
<style>
body { font-family: sans-serif; margin: 0; color: #1d2430; background: #fbf7f2; }
header { background: #e8603c; color: white; padding: 28px 32px; }
h1 { margin: 0 0 6px; font-size: 28px; }
main { padding: 24px 32px; display: grid; grid-template-columns: repeat(2, 1fr); gap: 16px; }
.item { background: white; border-radius: 12px; padding: 16px; box-shadow: 0 1px 3px #0002; }
.preco { color: #e8603c; font-weight: bold; }
a.botao { display: inline-block; margin-top: 8px; padding: 8px 14px; border-radius: 8px;
  background: #1d2430; color: white; text-decoration: none; }
</style></head>
<body><header><h1>Loja da Ana</h1>Canecas e camisetas feitas à mão</header>
<main>
<div class="item"><h3>Caneca</h3><p class="preco">R$ 29,90</p><a class="botao" href="#">Comprar</a></div>
<div class="item"><h3>Camiseta</h3><p class="preco">R$ 59,00</p><a class="botao" href="#">Comprar</a></div>
<div class="item"><h3>Adesivos</h3><p class="preco">R$ 9,90</p><a class="botao" href="#">Comprar</a></div>
<div class="item"><h3>Ecobag</h3><p class="preco">R$ 39,00</p><a class="botao" href="#">Comprar</a></div>
</main></body></html>)";

QWidget* find(QWidget* root, const char* name)
{
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

QString pageTitle(QWidget* root)
{
    for (QWidget* child : root->findChildren<QWidget*>())
        if (QByteArray(child->metaObject()->className()) == "QWebEngineView")
            return child->property("title").toString();
    return {};
}

// A browser panel on a fake view, ready, for the states that need no page.
struct FakePanel
{
    Browser::BrowserController requests;
    std::shared_ptr<Testing::FakeWebView::Script> view =
        std::make_shared<Testing::FakeWebView::Script>();
    std::unique_ptr<Browser::BrowserPanel> panel;

    explicit FakePanel(bool engine)
    {
        Browser::BrowserPanel::WebViewFactory factory = Testing::FakeWebView::factory(view);
        if (!engine)
            factory = [] { return std::unique_ptr<Browser::WebView>(); };
        panel = std::make_unique<Browser::BrowserPanel>(requests, nullptr, factory);
        panel->resize(520, 420);
        panel->show();
        Look::settle();
        if (engine)
            view->succeed();
        Look::settle();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "browser_screenshots"))
        return 2;
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("loja-da-ana"));
    Theme::loadFonts();
    Container container(Look::overridesFor(home.path()));

    Testing::TinyWebServer server;
    server.page("/", lojaPage);

    Window::AppWindow window(container);
    window.resize(1280, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    container.workspaceProvider().open(home.filePath(QStringLiteral("loja-da-ana")));
    Look::settle(20);
    // What the agent's open_in_browser posts.
    container.browserRequestProvider().open(server.url("/").toString());
    for (int waited = 0; waited < 60000 && pageTitle(&window) != "Loja da Ana"; waited += 50)
        QTest::qWait(50);
    Look::settle(50);
    // The engine's own windows may have taken the activation.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_Shift);
    find(&window, "browserReload")->setFocus(Qt::TabFocusReason);
    Look::bothThemes(&window, container, QStringLiteral("browser_page"));

    FakePanel empty(true);
    Look::bothThemes(empty.panel.get(), container, QStringLiteral("browser_empty"));
    FakePanel unavailable(false);
    Look::bothThemes(unavailable.panel.get(), container, QStringLiteral("browser_unavailable"));
    FakePanel failed(true);
    failed.requests.open("http://localhost:3000/");
    failed.view->events.loadFailed();
    Look::bothThemes(failed.panel.get(), container, QStringLiteral("browser_load_failed"));
    FakePanel refused(true);
    refused.requests.open("file:///etc/passwd");
    Look::bothThemes(refused.panel.get(), container, QStringLiteral("browser_refused"));
    return 0;
}
