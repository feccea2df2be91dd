// Draws the update's screens in both themes and saves PNG files for a look by eye:
// update_screenshots <output folder>. The page while downloading (with release notes), while
// installing and after a failure (at start-up: retry only; later: with "Agora não"), and the
// banner, also while the agent works. Run under Xvfb with scripts/screenshots.sh.

#include "look/look.h"

#include "features/update/ui/update_screen.h"

#include <QPushButton>

using namespace Tavrin;
using Testing::FakeReply;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "update_screenshots"))
        return 2;
    Theme::loadFonts();

    const QByteArray installer(90'000, 'n');
    {
        // Start-up: the download holds at two thirds, then the installer is refused.
        Update::UpdateScreen screen;
        screen.publish(installer,
                       QStringLiteral("Novidades: o navegador abre páginas locais mais rápido e o "
                                      "editor guarda a posição do cursor em cada aba."),
                       FakeReply::status(200, installer.left(60'000), "application/octet-stream")
                           .pause(4000)
                           .send(installer.mid(60'000)));
        screen.launches->fails = true;
        screen.open();
        Look::waitFor([&] { return screen.text("updateProgressText") == "Baixando… 67%"; });
        Look::bothThemes(screen.window.get(), *screen.container, "update_downloading");
        Look::waitFor([&] { return screen.shows("updateFailed"); });
        // From the keyboard: Tab stays on the page's one control and its ring shows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Look::bothThemes(screen.window.get(), *screen.container, "update_failed_at_startup");
    }
    {
        // Later: the banner, then "Atualizar agora" fails and the page offers "Agora não".
        Update::UpdateScreen screen;
        screen.openUpToDate();
        screen.publish(installer, {}, FakeReply::status(503, "{}"));
        screen.updates().checkInBackground();
        Look::waitFor([&] { return screen.shows("updateBanner"); });
        Look::bothThemes(screen.window.get(), *screen.container, "update_banner");
        screen.in<QPushButton>("updateNowButton")->click();
        Look::waitFor([&] { return screen.shows("updateLaterButton"); });
        Look::bothThemes(screen.window.get(), *screen.container, "update_failed_later");
        screen.in<QPushButton>("updateLaterButton")->click();

        screen.keepAgentBusy();
        Look::waitFor([&] { return !screen.shows("updateNowButton"); });
        Look::bothThemes(screen.window.get(), *screen.container, "update_banner_agent_busy");
        screen.container->chatProvider().stop();
    }
    {
        // Installing: the installer is started and the window would close.
        Update::UpdateScreen screen;
        screen.publish(installer);
        screen.open();
        screen.updates().setCloseApp([]() -> QCoro::Task<> { co_return; });
        Look::waitFor([&] { return screen.launches->calls.size() == 1; });
        Look::bothThemes(screen.window.get(), *screen.container, "update_installing");
    }
    return 0;
}
