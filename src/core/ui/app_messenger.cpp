/*
 * Holds the two widgets that code elsewhere reaches through global getters, and runs the snack
 * bar. setAppHosts stores the pair; each getter gives null before that and again once its widget
 * is destroyed. A message sets the text, places the bar at the bottom centre of its parent and
 * starts a one-shot timer that clears and hides it.
 */
#include "core/ui/app_messenger.h"

#include "theme/ui/style_role.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace Tavrin {

namespace {
QPointer<QWidget> navigator;
QPointer<SnackBarHost> messenger;
} // namespace

QWidget* appNavigator()
{
    return navigator;
}

SnackBarHost* appMessenger()
{
    return messenger;
}

void setAppHosts(QWidget* newNavigator, SnackBarHost* newMessenger)
{
    navigator = newNavigator;
    messenger = newMessenger;
}

SnackBarHost::SnackBarHost(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("snackBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("snackBarText"));
    _label->setWordWrap(true);
    layout->addWidget(_label);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _label->clear();
        hide();
    });
    parent->installEventFilter(this);
    hide();
}

void SnackBarHost::showMessage(const QString& text, int milliseconds)
{
    _label->setText(text);
    _place();
    show();
    raise();
    // Starting a running timer restarts it, so a message that replaces another gets its full time.
    _timer.start(milliseconds);
}

QString SnackBarHost::currentText() const
{
    return isVisible() ? _label->text() : QString();
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        _place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::_place()
{
    const QWidget* area = parentWidget();
    // A parent 1000 wide gives a bar of 560 and a text of 528, the difference being the layout's
    // side margins of 16 each.
    const int width = std::min(area->width() - 32, 560);
    _label->setFixedWidth(width - 32);
    adjustSize();
    setFixedWidth(width);
    move((area->width() - width) / 2, area->height() - height() - 16);
}

} // namespace Tavrin
