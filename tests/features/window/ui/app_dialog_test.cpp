/*
 * Drives the confirm, about and settings dialogs with key events in a live window, and checks
 * where focus lands and which answers throw changes away. Each test builds an UnsavedScreen,
 * brings up a dialog through the window's own controls and then looks it up by object name. Focus
 * links the steps: press sends a key to whatever widget holds it, so one key landing wrongly
 * misdirects those after it. Table cases get a fresh screen each, because an answer may close the
 * folder or the window.
 */
#include "core/ui/app_dialog.h"

#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/workspace_controller.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Tavrin::Window {
namespace {

using namespace Testing;

// A workspace with one unsaved tab, so closing the folder and closing the window both ask.
struct UnsavedScreen
{
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window is built on this harness's container.
    ShellHarness harness;
    QTemporaryDir folder;
    std::unique_ptr<AppWindow> window;

    // The hook and the folder are in place before the window exists, so its first page is already
    // the workspace. hasUnsaved answers true without any edited file behind it.
    UnsavedScreen()
    {
        harness.container->editorHooks().hasUnsaved = [] {
            return true;
        };
        harness.container->workspaceProvider().open(folder.path());
        window = std::make_unique<AppWindow>(*harness.container);
        window->resize(1280, 800);
        window->show();
        // focusWidget() reports a widget only inside the active window, so without this press
        // would have no target.
        QApplication::setActiveWindow(window.get());
        settle();
    }
    bool folderOpen() const
    {
        return harness.container->workspaceProvider().state().folder.has_value();
    }
    // An open popup menu comes first because it takes the keyboard without becoming the focus
    // widget. QTest delivers to exactly the widget it is given, so that routing has to be repeated
    // here. With no popup open, some widget must hold the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : QApplication::focusWidget(), key, modifiers);
        settle();
    }
};

// Collects every match instead of stopping at the first, so a second dialog stacked on the open
// one shows up in the size. Hidden dialogs are left out.
QList<QWidget*> visibleDialogs()
{
    QList<QWidget*> dialogs;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QLatin1String("confirmDialog") && widget->isVisible())
            dialogs.append(widget);
    }
    return dialogs;
}

struct Question
{
    const char* title;
    std::function<void(UnsavedScreen&)> ask;
    // Whether the changes were thrown away (the folder or the window closed).
    std::function<bool(UnsavedScreen&)> discarded;
};

// Each ask ends with settle, so callers can look for the dialog straight away. The lambdas capture
// nothing and work on the screen passed in, which lets one constant table serve several tests.
const Question questions[] = {
    {"Fechar a pasta?",
     [](UnsavedScreen& s) {
         findIn<QPushButton>(s.window.get(), "closeFolderButton")->click();
         settle();
     },
     [](UnsavedScreen& s) {
         return !s.folderOpen();
     }},
    {"Sair do Tavrin Code?",
     [](UnsavedScreen& s) {
         s.window->close();
         settle();
     },
     [](UnsavedScreen& s) {
         return !s.window->isVisible();
     }},
};

TEST(ConfirmDialog, TabGoesRoundCancelarFirstAndNeverLeavesTheDialog)
{
    for (const Question& question : questions) {
        SCOPED_TRACE(question.title);
        UnsavedScreen screen;
        question.ask(screen);
        QWidget* dialog = openWindow("confirmDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(findIn<QLabel>(dialog, "dialogTitle")->text(), QString::fromUtf8(question.title));
        auto* cancel = findIn<QPushButton>(dialog, "cancelButton");
        auto* confirm = findIn<QPushButton>(dialog, "confirmButton");
        EXPECT_EQ(QApplication::focusWidget(), cancel);
        // Traced from cancelButton: Tab goes to confirm, Tab wraps to cancel, Shift+Tab wraps back
        // to confirm, Shift+Tab returns to cancel. A third stop, inside or outside the dialog,
        // would break the sequence.
        const struct
        {
            Qt::KeyboardModifiers modifiers;
            QPushButton* lands;
        } steps[] = {{Qt::NoModifier, confirm},
                     {Qt::NoModifier, cancel},
                     {Qt::ShiftModifier, confirm},
                     {Qt::ShiftModifier, cancel}};
        for (const auto& step : steps) {
            screen.press(Qt::Key_Tab, step.modifiers);
            EXPECT_EQ(QApplication::focusWidget(), step.lands);
        }
        screen.press(Qt::Key_Escape);
    }
}

TEST(ConfirmDialog, EnterDiscardsOnlyOnTheFocusedDestructiveButton)
{
    struct Case
    {
        const char* name;
        int tabs; // from "Cancelar"
        Qt::Key key;
        bool discards;
    } const cases[] = {
        {"Enter on Cancelar", 0, Qt::Key_Return, false},
        {"keypad Enter on Cancelar", 0, Qt::Key_Enter, false},
        {"Space on Cancelar", 0, Qt::Key_Space, false},
        {"Enter on the destructive button", 1, Qt::Key_Return, true},
        {"Enter after going round", 2, Qt::Key_Return, false},
    };
    for (const Question& question : questions) {
        // With tabs at 1 the key lands on the destructive button and discards; with 2 the focus is
        // back on "Cancelar", so the same Enter keeps everything.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(question.title) + ": " + c.name);
            UnsavedScreen screen;
            question.ask(screen);
            ASSERT_NE(openWindow("confirmDialog"), nullptr);
            for (int i = 0; i < c.tabs; ++i)
                screen.press(Qt::Key_Tab);
            screen.press(c.key);
            // The dialog must be gone whichever button was pressed; only what happened to the
            // folder or window tells the answers apart.
            EXPECT_EQ(openWindow("confirmDialog"), nullptr);
            EXPECT_EQ(question.discarded(screen), c.discards);
        }
    }
}

TEST(ConfirmDialog, ASecondCloseRequestBringsBackTheOpenQuestion)
{
    UnsavedScreen screen;
    screen.window->close();
    settle();
    ASSERT_EQ(visibleDialogs().size(), 1);
    QWidget* dialog = visibleDialogs().first();
    screen.press(Qt::Key_Tab); // onto "Sair mesmo assim"

    // Focus starts on the destructive button in the first turn only, so that turn is the one that
    // proves a repeated request moves it back.
    for (const char* how : {"system", "bar button", "system"}) {
        SCOPED_TRACE(how);
        // Wrapping one side in std::string compares the characters; two plain char pointers would
        // compare addresses.
        if (how == std::string("bar button"))
            findIn<QAbstractButton>(screen.window.get(), "windowCloseButton")->click();
        else
            screen.window->close();
        settle();
        // Comparing with a one-element list checks two things: no second dialog was added, and the
        // one showing is the same object as before.
        EXPECT_EQ(visibleDialogs(), QList<QWidget*>{dialog});
        EXPECT_TRUE(screen.window->isVisible());
        // Back on the safe answer.
        EXPECT_EQ(QApplication::focusWidget(), findIn<QPushButton>(dialog, "cancelButton"));
    }

    // The last turn left the focus on "Cancelar", so Return answers no and the window stays.
    screen.press(Qt::Key_Return);
    EXPECT_TRUE(visibleDialogs().isEmpty());
    EXPECT_TRUE(screen.window->isVisible());
    // Answered: the next request asks again.
    screen.window->close();
    settle();
    EXPECT_EQ(visibleDialogs().size(), 1);
}

TEST(AppDialog, TheKeyboardGoesBackToTheControlThatOpenedIt)
{
    struct Case
    {
        const char* name;
        const char* opener;
        const char* dialog;
        Qt::Key answer;
        QList<Qt::Key> through = {}; // keys on the way, after Space on the opener
    } const cases[] = {
        {"folder question dismissed", "closeFolderButton", "confirmDialog", Qt::Key_Escape},
        {"folder question answered Cancelar", "closeFolderButton", "confirmDialog", Qt::Key_Return},
        {"about dismissed", "aboutButton", "aboutDialog", Qt::Key_Escape},
        {"settings, through the account menu",
         "accountButton",
         "settingsDialog",
         Qt::Key_Escape,
         {Qt::Key_Down, Qt::Key_Return}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnsavedScreen screen;
        auto* opener = findIn<QAbstractButton>(screen.window.get(), c.opener);
        // Space activates the focused button, and this is also the focus expected back at the end,
        // so it must be set before the dialog opens.
        opener->setFocus(Qt::TabFocusReason);
        screen.press(Qt::Key_Space);
        for (const Qt::Key key : c.through)
            screen.press(key);
        QWidget* dialog = openWindow(c.dialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
        screen.press(c.answer);
        EXPECT_EQ(openWindow(c.dialog), nullptr);
        // Escape and Return on "Cancelar" both decline, so the folder stays open in each case and
        // the opener still exists to receive the focus.
        EXPECT_TRUE(screen.folderOpen());
        EXPECT_EQ(QApplication::focusWidget(), opener);
    }
}

} // namespace
} // namespace Tavrin::Window
