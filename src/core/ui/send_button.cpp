#include "core/ui/send_button.h"

#include "core/ui/icons.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/focus_ring.h"

#include <QPainter>

namespace Tavrin {

SendButton::SendButton(const QString& tooltip, int iconSize, QWidget* parent)
    : QAbstractButton(parent), _iconSize(iconSize)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty(Theme::FocusRing::radiusProperty, -1);
    setFixedSize(sizeHint());
}

QSize SendButton::sizeHint() const
{
    return {_iconSize + 18, _iconSize + 18};
}

void SendButton::paintEvent(QPaintEvent*)
{
    const TavrinColors& colors = Theme::tavrin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? colors.accent : colors.hover);
    painter.drawEllipse(rect());
    const QPixmap icon =
        tintedIcon(QStringLiteral("send"), isEnabled() ? colors.onAccent : colors.textFaint,
                   _iconSize, devicePixelRatioF());
    painter.drawPixmap((width() - _iconSize) / 2, (height() - _iconSize) / 2, icon);
}

} // namespace Tavrin
