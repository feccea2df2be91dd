#include "core/ui/icon_button.h"

#include "core/ui/icons.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/focus_ring.h"

#include <QPainter>

namespace Tavrin {

void HoverButton::enterEvent(QEnterEvent*)
{
    _hovered = true;
    update();
}

void HoverButton::leaveEvent(QEvent*)
{
    _hovered = false;
    update();
}

// A button hidden under the pointer (a page replaced, a dialog opened over it) gets no leave
// event; it must not come back looking hovered.
void HoverButton::hideEvent(QHideEvent* event)
{
    _hovered = false;
    QAbstractButton::hideEvent(event);
}

void setThemedIcon(QAbstractButton* button, const QString& iconName, int size,
                   QColor TavrinColors::*tint)
{
    const auto paint = [button, iconName, size, tint] {
        button->setIcon(QIcon(
            tintedIcon(iconName, Theme::tavrin().*tint, size, button->devicePixelRatioF())));
    };
    paint();
    QObject::connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, button, paint);
}

IconButton::IconButton(QString iconName, const QString& label, QWidget* parent)
    : HoverButton(parent), _iconName(std::move(iconName))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    setFixedSize(sizeHint());
}

void IconButton::setIconName(QString name)
{
    _iconName = std::move(name);
    update();
}

void IconButton::setLabel(const QString& label)
{
    setToolTip(label);
    setAccessibleName(label);
}

void IconButton::setIconSize(int size)
{
    _iconSize = size;
    update();
}

void IconButton::setBoxSize(int size)
{
    _boxSize = size;
    setFixedSize(sizeHint());
}

void IconButton::setTint(QColor TavrinColors::*tint)
{
    _tint = tint;
    update();
}

void IconButton::setOutlined(bool outlined)
{
    _outlined = outlined;
    update();
}

void IconButton::setRound(bool round)
{
    _round = round;
    setProperty(Theme::FocusRing::radiusProperty, round ? -1 : 8);
    update();
}

QSize IconButton::sizeHint() const
{
    return {_boxSize, _boxSize};
}

void IconButton::paintEvent(QPaintEvent*)
{
    const TavrinColors& colors = Theme::tavrin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus is the focus ring's; a focused button looks hovered only under the pointer.
    const bool lit = hovered() && isEnabled();
    if (lit || _outlined || _round) {
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(_outlined ? QPen(colors.border, 1) : QPen(Qt::NoPen));
        painter.setBrush(lit ? colors.hover : (_round ? colors.surfaceRaised : Qt::transparent));
        if (_round)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, 8, 8);
    }
    const QColor color = isEnabled() ? colors.*_tint : colors.textFaint;
    const QPixmap icon = tintedIcon(_iconName, color, _iconSize, devicePixelRatioF());
    painter.drawPixmap((width() - _iconSize) / 2, (height() - _iconSize) / 2, icon);
}

} // namespace Tavrin
