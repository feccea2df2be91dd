/*
 * Filters key events for the whole application so that Enter clicks the focused button, and tells
 * whether a widget is a place for typing. The filter claims only plain Enter on a button that can
 * be pressed and lets other events through.
 */
#include "core/ui/enter_presses_buttons.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace Tavrin {

namespace {

class EnterPressesButtons : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter or
        // Shift+Enter passes on untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // A held key presses once, as with Space.
        if (!key->isAutoRepeat())
            button->click();
        // Repeats are swallowed too, or they would travel on to the button and its parents.
        return true;
    }
};

} // namespace

void installEnterPressesButtons()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    // Set only once an application exists, so a call made too early does not block a later one.
    installed = true;
    QCoreApplication::instance()->installEventFilter(
        new EnterPressesButtons(QCoreApplication::instance()));
}

bool isTypingText(const QWidget* widget)
{
    // Climbs from the widget because the focus may sit on an inner child. The nearest match
    // decides, so a read-only field gives false whatever surrounds it.
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (const auto* line = qobject_cast<const QLineEdit*>(at))
            return !line->isReadOnly();
        if (const auto* text = qobject_cast<const QPlainTextEdit*>(at))
            return !text->isReadOnly();
        if (const auto* rich = qobject_cast<const QTextEdit*>(at))
            return !rich->isReadOnly();
        if (qobject_cast<const QAbstractSpinBox*>(at))
            return true;
        if (at->inherits("QsciScintillaBase"))
            return true;
        if (at->isWindow())
            break;
    }
    return false;
}

} // namespace Tavrin
