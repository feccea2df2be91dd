#pragma once

#include "theme/tavrin_colors.h"

#include <QString>

class QLabel;
class QWidget;

namespace Tavrin {

// A wrapped, unselectable label in a style-sheet role, named for tests and screen readers.
// With a line height (percent of the font size) the text is set as rich text, the only way a
// label spaces its lines.
QLabel* textLabel(const QString& text, const QString& name, const QString& role, QWidget* parent,
                  int lineHeightPercent = 0);

// Replaces the label's text (and accessible name) the way textLabel sets it; line breaks in the
// text are kept.
void setLabelText(QLabel* label, const QString& text, int lineHeightPercent = 0);

} // namespace Tavrin
