#include "core/ui/switch_button.h"

#include "theme/ui/app_theme.h"
#include "theme/ui/focus_ring.h"

#include <QPainter>

namespace Tavrin {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setProperty(Theme::FocusRing::radiusProperty, -1);
    setFixedSize(sizeHint());
}

QSize SwitchButton::sizeHint() const
{
    return {44, 24};
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    const TavrinColors& colors = Theme::tavrin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(colors.border, 1));
    painter.setBrush(isChecked() ? colors.accent : colors.hover);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = isChecked() ? track.height() - 6 : track.height() - 10;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors.onAccent : colors.textMuted);
    painter.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
}

} // namespace Tavrin
