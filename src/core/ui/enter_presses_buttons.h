#pragma once

// Keyboard habits the whole application shares, as on Windows: Enter (or the keypad's Enter)
// on a focused button presses it, as Space does. Text fields keep their own Enter: the focus is
// not on a button there.

class QWidget;

namespace Tavrin {

// Installs the behaviour once for the application; later calls do nothing.
void installEnterPressesButtons();

// Whether the keyboard in `widget` is typing text (a line, a text box, the code editor), where a
// control that would take the focus must leave it.
bool isTypingText(const QWidget* widget);

} // namespace Tavrin
