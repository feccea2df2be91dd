#include "core/ui/tinted_icon.h"

#include "core/ui/icons.h"
#include "theme/ui/app_theme.h"

#include <QPainter>

namespace Tavrin {

TintedIcon::TintedIcon(const QString& name, QColor TavrinColors::*tint, int size, QWidget* parent)
    : QWidget(parent), _name(name), _tint(tint)
{
    setFixedSize(size, size);
}

void TintedIcon::setIconName(const QString& name)
{
    _name = name;
    update();
}

void TintedIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, tintedIcon(_name, Theme::tavrin().*_tint, width(), devicePixelRatioF()));
}

} // namespace Tavrin
