/*
 * Runs the main window, its bar and the about and licence dialogs, and checks which page shows,
 * what the texts say and when closing asks first. The window tests act through the container's
 * providers or through buttons found by object name, and call settle between an action and the
 * checks on its effect. Closing consults the hasUnsaved hook, which the tests set to steer between
 * an immediate close and a question. The about test needs no harness, but it shares the static
 * LicenseRegistry and therefore resets it at both ends.
 */
#include "core/ui/app_dialog.h"
#include "features/about/license_registry.h"
#include "features/about/ui/about_button.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/ui/workspace_page.h"
#include "features/workspace/workspace_controller.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace Tavrin::Window {
namespace {

using namespace Testing;

// One window goes through welcome, first folder, second folder and welcome again, so each step
// also checks that the state before it was left properly.
TEST(TavrinApp, ShowsWelcomeUntilAFolderOpensAndAFreshWorkspacePerFolder)
{
    ShellHarness harness;
    QTemporaryDir first, second;
    AppWindow window(*harness.container);
    window.show();
    TavrinApp* root = window.root();
    EXPECT_EQ(root->screen(), RootScreen::welcome);
    EXPECT_EQ(root->page()->objectName(), "welcomePage");

    harness.container->workspaceProvider().open(first.path());
    settle();
    auto* page = qobject_cast<Workspace::WorkspacePage*>(root->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->folder(), first.path());
    // A QPointer turns null when its widget is destroyed. That lets the check after the second
    // open prove that the old page was deleted, not reused or merely hidden.
    QPointer<QWidget> firstPage(page);

    harness.container->workspaceProvider().open(second.path());
    settle();
    EXPECT_TRUE(firstPage.isNull());
    EXPECT_EQ(qobject_cast<Workspace::WorkspacePage*>(root->page())->folder(), second.path());

    harness.container->workspaceProvider().close();
    settle();
    EXPECT_EQ(root->screen(), RootScreen::welcome);
    EXPECT_EQ(root->page()->objectName(), "welcomePage");
}

TEST(TavrinApp, ClosingAsksOnlyWhenATabHasUnsavedChanges)
{
    ShellHarness harness;
    bool unsaved = false;
    // The flag is captured by reference, so changing it later changes the answer for windows built
    // on the same harness.
    harness.container->editorHooks().hasUnsaved = [&unsaved] {
        return unsaved;
    };

    // Each way of closing gets its own window, because a successful close leaves it hidden. The
    // harness is shared, as nothing unsaved is reported in either turn.
    for (const bool fromTheSystem : {false, true}) {
        SCOPED_TRACE(fromTheSystem ? "system close" : "bar button");
        AppWindow window(*harness.container);
        window.show();
        if (fromTheSystem)
            window.close();
        else
            findIn<QAbstractButton>(&window, "windowCloseButton")->click();
        settle();
        EXPECT_EQ(openWindow("confirmDialog"), nullptr);
        EXPECT_FALSE(window.isVisible());
    }

    unsaved = true;
    AppWindow window(*harness.container);
    window.show();
    window.close(); // as the system asks
    settle();
    QWidget* dialog = openWindow("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(findIn<QLabel>(dialog, "dialogTitle")->text(), "Sair do Tavrin Code?");
    EXPECT_EQ(findIn<QLabel>(dialog, "confirmBody")->text(),
              "Alguns arquivos têm alterações não salvas. Elas serão perdidas.");
    EXPECT_EQ(findIn<QPushButton>(dialog, "cancelButton")->text(), "Cancelar");
    findIn<QPushButton>(dialog, "cancelButton")->click();
    settle();
    EXPECT_TRUE(window.isVisible());

    // The first request came through close() and this one comes through the bar, so both routes
    // are shown to lead to the same question. The dialog is looked up again because cancelling
    // ended the earlier one.
    findIn<QAbstractButton>(&window, "windowCloseButton")->click();
    settle();
    dialog = openWindow("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(findIn<QPushButton>(dialog, "confirmButton")->text(), "Sair mesmo assim");
    findIn<QPushButton>(dialog, "confirmButton")->click();
    settle();
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowBar, StaysUsableWhileADialogIsOpen)
{
    ShellHarness harness;
    AppWindow window(*harness.container);
    window.show();
    About::showAbout(&window, "1.3.0");
    settle();
    QWidget* about = openWindow("aboutDialog");
    ASSERT_NE(about, nullptr);
    // The dialog lies under the bar, inside the window.
    EXPECT_EQ(about->window(), &window);
    EXPECT_GE(about->mapTo(&window, QPoint(0, 0)).y(), findIn(&window, "windowBar")->height());
    // The page under it cannot take the keyboard.
    QApplication::setActiveWindow(&window);
    // Asks for the focus directly, as a click on the page would. Either the dialog itself or one
    // of its children must hold it afterwards.
    findIn(&window, "startInput")->setFocus();
    settle();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == about || about->isAncestorOf(focused));
    // No hasUnsaved hook is set in this test, so the window closes at once even with the about
    // dialog still open.
    findIn<QAbstractButton>(&window, "windowCloseButton")->click();
    settle();
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowBar, NamesItsButtonsAndMinimises)
{
    ShellHarness harness;
    AppWindow window(*harness.container);
    window.show();
    EXPECT_EQ(findIn<QLabel>(&window, "windowTitle")->text(), "Tavrin Code");
    // The bar's buttons are checked by accessible name, the text a screen reader announces, while
    // the title is checked by its visible label.
    auto* minimize = findIn<QAbstractButton>(&window, "windowMinimizeButton");
    EXPECT_EQ(minimize->accessibleName(), "Minimizar");
    EXPECT_EQ(findIn<QAbstractButton>(&window, "windowCloseButton")->accessibleName(), "Fechar");
    minimize->click();
    settle();
    EXPECT_TRUE(window.isMinimized());
}

TEST(TavrinApp, DismissingTheExitDialogKeepsTheWindow)
{
    ShellHarness harness;
    harness.container->editorHooks().hasUnsaved = [] {
        return true;
    };
    AppWindow window(*harness.container);
    window.show();
    window.close();
    settle();
    QWidget* dialog = openWindow("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    // Sent straight to the dialog instead of the focus widget, so the test does not depend on the
    // window being active.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(window.isVisible());
}

TEST(AboutDialog, ShowsTheVersionAndLeadsToTheLicences)
{
    struct Case
    {
        const char* build;
        // An empty build number leaves the version bare; "7" is joined with a plus sign, giving
        // 1.3.0+7.
        const char* expected;
    } const cases[] = {{"", "Versão 1.3.0"}, {"7", "Versão 1.3.0+7"}};
    // Starting from a reset registry makes the package list below independent of tests that ran
    // earlier in the same process.
    About::LicenseRegistry::reset();
    About::registerExtraLicenses();
    // One parent serves both cases, so each turn has to close its last dialog before the next one
    // opens.
    QWidget parent;
    parent.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        AppDialog* about =
            About::showAbout(&parent, About::aboutVersionText("1.3.0", QString::fromUtf8(c.build)));
        EXPECT_EQ(findIn<QLabel>(about, "aboutVersion")->text(), QString::fromUtf8(c.expected));
        EXPECT_EQ(findIn<QLabel>(about, "aboutDescription")->text(),
                  "Tavrin Code programa com IA dentro da sua pasta. Toda mudança passa pela sua "
                  "aprovação.");
        EXPECT_EQ(findIn<QLabel>(about, "aboutCredit")->text(),
                  "As regras de respostas curtas do agente foram adaptadas de um projeto de "
                  "código aberto (Apache 2.0). Veja em Licenças.");
        EXPECT_EQ(findIn<QPushButton>(about, "licensesButton")->text(), "Licenças");
        findIn<QPushButton>(about, "licensesButton")->click();
        settle();

        // The about dialog makes way for the licence page: one backdrop dims the window.
        QWidget* licenses = openWindow("licensePage");
        ASSERT_NE(licenses, nullptr);
        EXPECT_EQ(openWindow("aboutDialog"), nullptr);
        int shownDialogs = 0;
        // Each term is a bool that adds 0 or 1. The licence page is an AppDialog too, so the
        // expected total of 1 is that page alone.
        for (QWidget* widget : QApplication::allWidgets())
            shownDialogs += qobject_cast<AppDialog*>(widget) && widget->isVisible();
        EXPECT_EQ(shownDialogs, 1);
        auto* packages = findIn<QListWidget>(licenses, "licensePackages");
        QStringList names;
        for (int i = 0; i < packages->count(); ++i)
            names.append(packages->item(i)->text());
        // The lists are compared as wholes, so order counts as well as content, and a missing or
        // extra package fails.
        EXPECT_EQ(names, (QStringList{"Qt", "QCoro", "QScintilla", "QtKeychain", "nlohmann::json",
                                      "Inter (fonte)", "JetBrains Mono (fonte)",
                                      "Caveman (regras do agente)"}));
        auto* text = findIn<QTextEdit>(licenses, "licenseText");
        // The first and last entries are tried, rows 0 and 7 of the list just checked. indexOf
        // would give -1 for a name that is not there.
        for (const char* name : {"Qt", "Caveman (regras do agente)"}) {
            SCOPED_TRACE(name);
            packages->setCurrentRow(names.indexOf(name));
            QTextDocument* document = text->document();
            EXPECT_TRUE(document->toPlainText().contains("License"));
            // Each of the text's own lines stays one line, however narrow the view.
            int wrapped = 0;
            // A block is one line of the source text, and its layout has more than one line only
            // when it was wrapped. Each such block adds 1, so the sum must stay 0.
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
                wrapped += block.layout()->lineCount() > 1;
            EXPECT_EQ(wrapped, 0);
            // The text being wider than the view, together with a scroll range above zero, shows
            // that long lines run off sideways and can be reached. Without this, zero wrapped
            // lines could simply mean that the text was narrow.
            EXPECT_GT(document->idealWidth(), text->viewport()->width());
            EXPECT_GT(text->horizontalScrollBar()->maximum(), 0);
            // Code line height: 1.5 times the 12-pixel font.
            const QTextBlock first = document->begin();
            // The distance between the tops of two neighbouring blocks is one line height, here 12
            // * 1.5 = 18. The half pixel allows for fractional layout.
            EXPECT_NEAR(document->documentLayout()->blockBoundingRect(first.next()).top() -
                            document->documentLayout()->blockBoundingRect(first).top(),
                        18, 0.5);
        }
        findIn<QPushButton>(licenses, "closeButton")->click();
        settle();
        EXPECT_EQ(openWindow("licensePage"), nullptr);
    }
    About::LicenseRegistry::reset();
}

} // namespace
} // namespace Tavrin::Window
