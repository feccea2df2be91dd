#include "core/wait_for.h"
#include "features/editor/editor_controller.h"
#include "support/qt_printers.h"

#include "features/update/ui/update_screen.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Tavrin::Update {
namespace {

using Testing::FakeReply;

TEST(UpdateScreens, ANewerVersionAtStartUpCoversTheWindowUntilItCloses)
{
    UpdateScreen screen;
    const QByteArray installer(90'000, 'n');
    screen.publish(installer, QStringLiteral("  Correções no editor.  "),
                   FakeReply::status(200, installer.left(30'000), "application/octet-stream")
                       .pause(400)
                       .send(installer.mid(30'000, 30'000))
                       .pause(400)
                       .send(installer.mid(60'000)));
    screen.open();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updatePage"); }));
    EXPECT_EQ(screen.text("updateTitle"), "Nova versão 2.0.0");
    EXPECT_EQ(screen.text("updateNotes"), "Correções no editor.");
    EXPECT_TRUE(screen.shows("updateNotes"));
    EXPECT_FALSE(screen.shows("updateBanner"));
    EXPECT_FALSE(screen.window->root()->page()->isEnabled())
        << "nothing under the page is reachable";
    ASSERT_TRUE(
        screen.waitUntil([&] { return screen.text("updateProgressText") == "Baixando… 33%"; }));
    ASSERT_TRUE(
        screen.waitUntil([&] { return screen.text("updateProgressText") == "Baixando… 67%"; }));
    ASSERT_TRUE(screen.waitUntil([&] { return !screen.window->isVisible(); }));
    ASSERT_EQ(screen.launches->calls.size(), 1);
    EXPECT_EQ(screen.launches->calls[0].second,
              QStringList({"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-"}));
    EXPECT_EQ(screen.text("updateProgressText"),
              "Instalando. O app vai fechar e abrir de novo em instantes.");
}

TEST(UpdateScreens, AFailedStartUpInstallOffersOnlyTheRetry)
{
    UpdateScreen screen;
    const QByteArray installer(20'000, 'r');
    screen.publish(installer, {}, FakeReply::status(404, "{}"));
    screen.open();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updateFailed"); }));
    EXPECT_EQ(screen.text("updateFailed"),
              "Não deu para baixar a atualização. Confira a internet e tente de novo.");
    EXPECT_FALSE(screen.shows("updateNotes")) << "a release without notes has no notes paragraph";
    EXPECT_FALSE(screen.shows("updateProgress"));
    auto* retry = screen.in<QPushButton>("updateRetryButton");
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->accessibleName(), "Tentar de novo");
    EXPECT_TRUE(retry->hasFocus());
    EXPECT_FALSE(screen.shows("updateLaterButton"));

    screen.cloud.server().enqueue("GET", installerPath, FakeReply::status(200, installer));
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(screen.waitUntil([&] { return !screen.window->isVisible(); }));
    EXPECT_EQ(screen.launches->calls.size(), 1);
}

TEST(UpdateScreens, AVersionFoundLaterWaitsInTheBanner)
{
    UpdateScreen screen;
    screen.openUpToDate();
    EXPECT_FALSE(screen.shows("updateBanner"));

    const QByteArray installer(20'000, 'b');
    screen.publish(installer, {}, FakeReply::status(503, "{}"));
    screen.updates().checkInBackground();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updateBanner"); }));
    EXPECT_EQ(screen.text("updateBannerText"),
              "Nova versão 2.0.0 disponível. O app fecha, atualiza e abre de novo em segundos.");
    EXPECT_TRUE(screen.shows("updateNowButton"));
    EXPECT_EQ(screen.in("updateBannerClose")->accessibleName(), "Fechar aviso");
    EXPECT_TRUE(screen.window->root()->page()->isEnabled());
    // Reading order: the banner's controls, then the page's.
    screen.in("updateNowButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "updateBannerClose");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(screen.window->root()->page()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "updateNowButton");

    // "Atualizar agora", a failure, "Agora não": the banner is back.
    screen.in<QPushButton>("updateNowButton")->click();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updateLaterButton"); }));
    EXPECT_FALSE(screen.shows("updateBanner"));
    screen.in<QPushButton>("updateLaterButton")->click();
    EXPECT_TRUE(screen.shows("updateBanner"));
    EXPECT_FALSE(screen.shows("updatePage"));

    // Closing it hides it until a later check finds the release again.
    screen.in<QAbstractButton>("updateBannerClose")->click();
    EXPECT_FALSE(screen.shows("updateBanner"));
    screen.updates().checkInBackground();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updateBanner"); }));
}

TEST(UpdateScreens, TheBannerWaitsForTheAgentToFinish)
{
    UpdateScreen screen;
    screen.openUpToDate();
    screen.keepAgentBusy();
    ASSERT_TRUE(screen.waitUntil([&] {
        return screen.container->chatProvider().state().status == Agent::ChatStatus::thinking;
    }));
    screen.publish(QByteArray(100, 'a'));
    screen.updates().checkInBackground();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updateBanner"); }));
    EXPECT_EQ(screen.text("updateBannerText"),
              "Nova versão 2.0.0 disponível. O app fecha, atualiza e abre de novo em segundos. "
              "Você pode atualizar quando o agente terminar.");
    EXPECT_FALSE(screen.shows("updateNowButton"));
    screen.container->chatProvider().stop();
    ASSERT_TRUE(screen.waitUntil([&] { return screen.shows("updateNowButton"); }));
}

// The open tabs are written before the installer starts.
TEST(UpdateScreens, UnsavedTabsAreSavedBeforeTheInstallerStarts)
{
    UpdateScreen screen;
    screen.openUpToDate();
    const QString file = screen.project + "/index.html";
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("<p>velho</p>\n");
    original.close();
    screen.container->workspaceProvider().open(screen.project);
    Editor::EditorController& editor = screen.container->editorProvider();
    ASSERT_FALSE(waitForTask(editor.open(file)));
    editor.state().current()->edit(3, 5, "novo!");
    ASSERT_TRUE(editor.state().hasUnsaved());

    screen.publish(QByteArray(100, 's'));
    waitForTask(screen.updates().check());
    waitForTask(screen.updates().install());
    EXPECT_EQ(screen.launches->calls.size(), 1);
    EXPECT_FALSE(screen.window->isVisible());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "<p>novo!</p>\n");
}

} // namespace
} // namespace Tavrin::Update
