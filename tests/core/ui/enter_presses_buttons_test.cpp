/*
 * Checks that plain Enter presses a focused button, that text fields keep Enter for themselves,
 * and that isTypingText tells the two situations apart. The key tests build a real window with
 * both kinds of button and a text box, give one widget the focus, send keys to it and count the
 * clicked signals. The last test needs no shown window, since it asks about widgets directly.
 */
#include "core/ui/enter_presses_buttons.h"
#include "core/ui/icon_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

// The child widgets belong to window, which deletes them, so the raw pointers are valid as long as
// the Bench is.
struct Bench
{
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Fechar pasta"), &window);
    IconButton* icon = new IconButton(QStringLiteral("info"), QStringLiteral("Sobre"), &window);
    QPlainTextEdit* text = new QPlainTextEdit(&window);

    Bench()
    {
        // Runs for each Bench in the same process, so repeated installs must not add up: the rows
        // that expect one click would otherwise see several.
        installEnterPressesButtons();
        auto* column = new QVBoxLayout(&window);
        column->addWidget(button);
        column->addWidget(icon);
        column->addWidget(text);
        window.show();
        // Focus inside a window takes effect only while the window is active.
        QApplication::setActiveWindow(&window);
        static_cast<void>(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(EnterPressesButtons, EnterAndTheKeypadsEnterPressTheFocusedButtonOnly)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int clicks;
    } const cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, true, 0},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, true, 0},
        {"a letter", Qt::Key_A, Qt::NoModifier, true, 0},
        {"disabled button", Qt::Key_Return, Qt::NoModifier, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(bench.button),
                                        static_cast<QAbstractButton*>(bench.icon)}) {
            // A disabled widget does not accept focus, so the button is enabled to receive it and
            // then set to the state of the row.
            button->setEnabled(true);
            button->setFocus(Qt::TabFocusReason);
            button->setEnabled(c.enabled);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(button, c.key, c.modifiers);
            EXPECT_EQ(clicked.count(), c.clicks) << button->metaObject()->className();
        }
    }
}

TEST(EnterPressesButtons, TextKeepsItsOwnEnter)
{
    Bench bench;
    bench.text->setFocus(Qt::TabFocusReason);
    // Watches the button beside the text box: Return must end up as a line break there and as no
    // click here.
    QSignalSpy clicked(bench.button, &QAbstractButton::clicked);
    QTest::keyClicks(bench.text, QStringLiteral("a"));
    QTest::keyClick(bench.text, Qt::Key_Return);
    QTest::keyClicks(bench.text, QStringLiteral("b"));
    EXPECT_EQ(bench.text->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(clicked.count(), 0);
}

TEST(EnterPressesButtons, TypingTextIsTellingWhereTheKeyboardIs)
{
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto* text = new QPlainTextEdit(&window);
    auto* shown = new QPlainTextEdit(&window);
    shown->setReadOnly(true);
    auto* spin = new QSpinBox(&window);
    auto* button = new QPushButton(&window);
    // What counts is whether typed characters would go in, so read-only fields answer false. The
    // viewport is a child of the text box and answers like it, and a null widget, when nothing has
    // focus, is accepted.
    const struct
    {
        const char* name;
        QWidget* widget;
        bool typing;
    } cases[] = {
        {"line", line, true},          {"read-only line", readOnly, false},
        {"text box", text, true},      {"read-only text", shown, false},
        {"its viewport", text->viewport(), true},
        {"spin box", spin, true},      {"button", button, false},
        {"nothing", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isTypingText(c.widget), c.typing) << c.name;
}

} // namespace
} // namespace Tavrin
