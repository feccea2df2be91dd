#include "features/ai/ui/account_menu_button.h"

#include "container.h"
#include "core/ui/app_dialog.h"
#include "core/ui/icon_button.h"
#include "features/ai/account_display.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/model_config.h"
#include "features/cloud/ui/buy_credits_dialog.h"
#include "features/cloud/ui/delete_account_dialog.h"
#include "features/settings/ui/settings_dialog.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace Tavrin::Ai {

namespace {

Q_LOGGING_CATEGORY(lcAccountMenu, "tavrin.ai.menu")

// Dialogs open on the next turn of the event loop, once the menu has gone, so they do not
// open under it.
void afterMenu(QWidget* anchor, std::function<void(QWidget*)> action)
{
    QPointer<QWidget> guard(anchor);
    QTimer::singleShot(0, anchor, [guard, action = std::move(action)] {
        if (guard)
            action(guard);
    });
}

} // namespace

void AccountMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    // The style sheet colours every item alike; the destructive one is written again in the
    // danger colour over its own background.
    if (!_danger || !_danger->isVisible())
        return;
    const TavrinColors& colors = Theme::tavrin();
    const QRect item = actionGeometry(_danger);
    if (!event->rect().intersects(item))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(activeAction() == _danger ? colors.hover : colors.surfaceRaised);
    painter.drawRoundedRect(QRectF(item), 6, 6);
    painter.setPen(colors.danger);
    painter.setFont(font());
    painter.drawText(item.adjusted(18, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     _danger->text());
}

AccountMenuButton::AccountMenuButton(Container& container, QWidget* parent)
    : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("accountMenuButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    _balance = new QPushButton(this);
    _balance->setObjectName(QStringLiteral("balanceLabel"));
    _balance->setCursor(Qt::PointingHandCursor);
    setStyleRole(_balance, "kind", QStringLiteral("balance"));
    row->addWidget(_balance);

    _menuButton = new IconButton(QStringLiteral("account"), AppLocalizations::of().account(), this);
    _menuButton->setObjectName(QStringLiteral("accountButton"));
    row->addWidget(_menuButton);

    AiAccountController& account = container.aiAccountProvider();
    connect(_balance, &QPushButton::clicked, this, [&account] { account.refreshBalance(); });
    connect(_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QSize size = menu->sizeHint();
        menu->popup(_menuButton->mapToGlobal(
            QPoint(_menuButton->width() - size.width(), _menuButton->height() + 4)));
    });
    connect(&account, &AiAccountController::changed, this, [this] { _render(); });
    _render();
}

double AccountMenuButton::_lowBalanceUsd()
{
    try {
        return _container.modelConfigProvider().lowBalanceUsd;
    } catch (const std::exception& error) {
        qCWarning(lcAccountMenu) << "model catalogue not loaded:" << error.what();
        return 0.5;
    }
}

void AccountMenuButton::_render()
{
    const std::optional<BalanceLabel> label =
        balanceLabel(_container.aiAccountProvider().state(), _lowBalanceUsd());
    _balance->setVisible(label.has_value());
    if (!label)
        return;
    _balance->setText(label->text);
    _balance->setToolTip(label->tooltip);
    _balance->setAccessibleName(label->text);
    _balance->setAccessibleDescription(label->tooltip);
    setStyleRole(_balance, "low",
                         label->low ? QStringLiteral("true") : QStringLiteral("false"));
}

QMenu* AccountMenuButton::buildMenu()
{
    const AppLocalizations& texts = AppLocalizations::of();
    AiAccountController& account = _container.aiAccountProvider();
    const AiAccountState& state = account.state();
    Container& container = _container;
    QWidget* anchor = window();

    auto* menu = new AccountMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    // The style sheet rounds the menu's corners; without a see-through popup the square window
    // behind them shows.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint |
                         Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    for (const AccountMenuItem item : accountMenuItems(state)) {
        switch (item) {
        case AccountMenuItem::email:
            menu->addAction(state.email.value_or(QString()))->setEnabled(false);
            break;
        case AccountMenuItem::addCredits:
            menu->addAction(texts.addCredits(), menu, [&container] {
                container.openExternalUrl(
                    container.openRouterPage(QStringLiteral("/settings/credits")));
            });
            break;
        case AccountMenuItem::refreshBalance:
            menu->addAction(texts.refreshBalance(), menu, [&account] { account.refreshBalance(); });
            break;
        case AccountMenuItem::divider:
            menu->addSeparator();
            break;
        case AccountMenuItem::settings:
            menu->addAction(texts.settings(), menu, [anchor, &container] {
                afterMenu(anchor, [&container](QWidget* window) {
                    Settings::showSettings(window, container);
                });
            });
            break;
        case AccountMenuItem::disconnect:
            menu->addAction(texts.disconnect(), menu, [&account] { account.disconnect(); });
            break;
        case AccountMenuItem::signOut:
            menu->addAction(texts.signOut(), menu, [&account] { account.disconnect(); });
            break;
        case AccountMenuItem::buyCredits:
            menu->addAction(texts.buyCredits(), menu, [anchor, &container] {
                afterMenu(anchor, [&container](QWidget* window) {
                    Cloud::showBuyCredits(window, container);
                });
            });
            break;
        case AccountMenuItem::deleteAccount: {
            QAction* remove = menu->addAction(texts.deleteAccount(), menu, [anchor, &container] {
                afterMenu(anchor, [&container](QWidget* window) {
                    Cloud::showDeleteAccount(window, container);
                });
            });
            remove->setObjectName(QStringLiteral("deleteAccountAction"));
            menu->setDangerAction(remove);
            break;
        }
        }
    }
    return menu;
}

} // namespace Tavrin::Ai
