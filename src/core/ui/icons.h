#pragma once

// One-colour SVG assets drawn in a theme colour: only the asset's alpha is kept and the
// colour fills it. Rendered pictures are cached per asset, colour, size and scale.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace Tavrin {

// asset: a project path such as "assets/icons/close.svg"; size in logical pixels.
QPixmap tintedSvg(const QString& asset, const QColor& color, QSize size, qreal devicePixelRatio);
// Shorthand for "assets/icons/{name}.svg".
QPixmap tintedIcon(const QString& name, const QColor& color, int size, qreal devicePixelRatio);
// An SVG as drawn, in its own colours, at the given height (the width keeps the aspect).
QPixmap svgAtHeight(const QString& asset, int height, qreal devicePixelRatio);
// The logical size svgAtHeight draws at, without drawing.
QSize svgSizeAtHeight(const QString& asset, int height);

} // namespace Tavrin
