/*
 * Paints the bar's buttons and turns mouse events on the bar into window actions. A left press
 * stores its position, and a move that travels far enough from it hands the drag to the window
 * system. The release, or the start of the move, clears the position, so one press starts at most
 * one move. Closing is left to the callback given at construction, while minimising and maximising
 * act on the top-level window directly.
 */
#include "features/window/ui/window_bar.h"

#include "core/ui/app_dialog.h"
#include "core/ui/brand.h"
#include "core/ui/icons.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace Tavrin::Window {

BarButton::BarButton(const QString& label, QString iconName, bool destructive, QWidget* parent)
    : HoverButton(parent), _iconName(std::move(iconName)), _destructive(destructive)
{
    setToolTip(label);
    setAccessibleName(label);
    // Clicking a bar button leaves the keyboard focus where the user was typing.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(46, WindowBar::barHeight);
}

void BarButton::paintEvent(QPaintEvent*)
{
    const TavrinColors& colors = Theme::tavrin();
    QPainter painter(this);
    if (hovered())
        painter.fillRect(rect(), _destructive ? colors.danger : colors.hover);
    // The icon changes colour only over the danger fill; under the plain hover fill it stays
    // muted.
    const QColor iconColor = hovered() && _destructive ? colors.background : colors.textMuted;
    constexpr int size = 16;
    // Centres the icon: at 46 by 32 pixels, a 16 pixel icon starts at x = 15, y = 8.
    painter.drawPixmap((width() - size) / 2, (height() - size) / 2,
                       tintedIcon(_iconName, iconColor, size, devicePixelRatioF()));
}

WindowBar::WindowBar(std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("windowBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("background"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    // No right margin, so the close button reaches the very edge of the window.
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new TavrinMark(16, this));
    auto* title = new QLabel(texts.appTitle(), this);
    title->setObjectName(QStringLiteral("windowTitle"));
    setStyleRole(title, "role", QStringLiteral("windowTitle"));
    row->addWidget(title);
    row->addStretch(1);
    auto* minimize = new BarButton(texts.minimize(), QStringLiteral("minimize"), false, this);
    minimize->setObjectName(QStringLiteral("windowMinimizeButton"));
    connect(minimize, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    auto* close = new BarButton(texts.close(), QStringLiteral("close"), true, this);
    close->setObjectName(QStringLiteral("windowCloseButton"));
    connect(close, &QAbstractButton::clicked, this, [this] { _onClose(); });
    row->addWidget(minimize);
    row->addWidget(close);
}

void WindowBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _pressedAt = event->position();
    QWidget::mousePressEvent(event);
}

void WindowBar::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes, so 2 pixels across and 2 down already make the 4 that
    // start a move.
    if (_pressedAt && (event->buttons() & Qt::LeftButton) &&
        (event->position() - *_pressedAt).manhattanLength() >= moveThreshold) {
        // Cleared before the hand-over, because the window system may keep the release to itself
        // and a stale press would start a second move.
        _pressedAt.reset();
        // The native handle is null until the window has been created.
        if (window()->windowHandle()) {
            window()->windowHandle()->startSystemMove();
            emit moveStarted();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void WindowBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

void WindowBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressedAt.reset();
        QWidget* top = window();
        top->isMaximized() ? top->showNormal() : top->showMaximized();
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace Tavrin::Window
