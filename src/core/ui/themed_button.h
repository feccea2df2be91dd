#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace Tavrin {

// A labelled button drawn by the theme's style sheet: `kind` is "filled", "outlined", "text" or
// another kind the style sheet knows. Its accessible name is its label.
QPushButton* themedButton(const QString& label, const QString& kind, const QString& objectName,
                          QWidget* parent);

} // namespace Tavrin
