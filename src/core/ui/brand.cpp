/*
 * Paints the brand pictures from SVG files at the screen's pixel ratio. The mark is a fixed square
 * that reads the accent colour on each paint, while the logo takes its file, and with it its
 * width, from the theme mode.
 */
#include "core/ui/brand.h"

#include "core/ui/icons.h"
#include "theme/ui/app_theme.h"

#include <QPainter>

namespace Tavrin {

TavrinMark::TavrinMark(int size, QWidget* parent) : QWidget(parent), _size(size)
{
    setFixedSize(size, size);
}

void TavrinMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0,
                       tintedSvg(QStringLiteral("assets/brand/tavrin_icon_mono.svg"),
                                 Theme::tavrin().accent, QSize(_size, _size), devicePixelRatioF()));
}

TavrinLogo::TavrinLogo(int height, QWidget* parent) : QWidget(parent), _height(height)
{
    setFixedSize(sizeHint());
    // The size comes from the file of the current mode, whose proportions may differ, so it is
    // fixed again before the repaint.
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, this, [this] {
        setFixedSize(sizeHint());
        update();
    });
}

QString TavrinLogo::_asset() const
{
    // A mode other than light gets the dark file.
    return Theme::AppTheme::instance().mode() == Theme::ThemeMode::light
               ? QStringLiteral("assets/brand/tavrin_logo_light.svg")
               : QStringLiteral("assets/brand/tavrin_logo_dark.svg");
}

QSize TavrinLogo::sizeHint() const
{
    return svgSizeAtHeight(_asset(), _height);
}

void TavrinLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, svgAtHeight(_asset(), _height, devicePixelRatioF()));
}

} // namespace Tavrin
