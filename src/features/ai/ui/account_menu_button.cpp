#include "features/ai/ui/account_menu_button.h"

#include "container.h"
#include "core/ui/icon_button.h"
#include "features/ai/account_display.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/model_config.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/window/ui/app_dialog.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMenu>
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
    Window::setStyleRole(_balance, "kind", QStringLiteral("balance"));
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
    Window::setStyleRole(_balance, "low",
                         label->low ? QStringLiteral("true") : QStringLiteral("false"));
}

QMenu* AccountMenuButton::buildMenu()
{
    const AppLocalizations& texts = AppLocalizations::of();
    AiAccountController& account = _container.aiAccountProvider();
    const AiAccountState& state = account.state();
    Container& container = _container;
    QWidget* anchor = window();

    auto* menu = new QMenu(this);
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
        case AccountMenuItem::deleteAccount:
            // Only a cloud account has them, and their dialogs come with the cloud client.
            break;
        }
    }
    return menu;
}

} // namespace Tavrin::Ai
