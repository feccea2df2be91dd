#pragma once

// A page that scrolls when it is too short for its content, which stands in one column centred
// across it and, while there is room, down it.

#include <QMargins>

class QWidget;

namespace Tavrin {

// Fills `page` with the scrolling area and gives the column's widget, at most `maxWidth` wide;
// its layout is the caller's.
QWidget* addCentredColumn(QWidget* page, int maxWidth, const QMargins& margins);

// The same, but the column's top is worked out from the page's height alone, so content that
// grows or goes away inside the column never moves what lies above it. `margins` are the least
// room left around the column.
QWidget* addSteadyCentredColumn(QWidget* page, int maxWidth, const QMargins& margins);

} // namespace Tavrin
