/*
 * Shows the account's balance next to a button that opens the account menu, and paints the menu's
 * destructive item a second time. The controller's changed signal runs _render(), which turns the
 * account state and the low-balance threshold into the label; a click on the balance only asks for
 * a refresh and leaves the label to that signal. The menu is built anew at each click from the
 * state of that moment, so an open menu does not follow later changes. Actions for other features'
 * screens come from the nearest AccountMenuEntries and run over the top-level window.
 */
#include "features/ai/ui/account_menu_button.h"

#include "core/ui/icon_button.h"
#include "features/ai/account_display.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/model_config.h"
#include "features/ai/ui/account_menu_entries.h"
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
    // The timer's context object drops the call when the anchor is destroyed first, and the guard
    // is null in that same case, so the action is never handed a dead window.
    QPointer<QWidget> guard(anchor);
    QTimer::singleShot(0, anchor, [guard, action = std::move(action)] {
        if (guard)
            action(guard);
    });
}

} // namespace

void AccountMenu::paintEvent(QPaintEvent* event)
{
    // The base class paints first because the danger item is drawn over its result; the other way
    // round the style would cover it again.
    QMenu::paintEvent(event);
    // The style sheet colours every item alike; the destructive one is written again in the
    // danger colour over its own background.
    if (!_danger || !_danger->isVisible())
        return;
    const TavrinColors& colors = Theme::tavrin();
    const QRect item = actionGeometry(_danger);
    // A hover change may repaint only a few items; when the danger item is not among them there is
    // nothing to redo.
    if (!event->rect().intersects(item))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The fill also covers the style's highlight, so the hovered or keyboard-selected state has to
    // be chosen again here.
    painter.setBrush(activeAction() == _danger ? colors.hover : colors.surfaceRaised);
    painter.drawRoundedRect(QRectF(item), 6, 6);
    painter.setPen(colors.danger);
    painter.setFont(font());
    // The text keeps 18 pixels free on both sides: an item 200 wide leaves 164 for it.
    painter.drawText(item.adjusted(18, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     _danger->text());
}

AccountMenuButton::AccountMenuButton(AiAccountController& account,
                                     std::function<const ModelConfig&()> modelConfig,
                                     QWidget* parent)
    : QWidget(parent), _account(account), _modelConfig(std::move(modelConfig))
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

    connect(_balance, &QPushButton::clicked, this, [&account] { account.refreshBalance(); });
    connect(_menuButton, &QAbstractButton::clicked, this, [this] {
        // buildMenu() leaves ownership to its caller. Without WA_DeleteOnClose each click would
        // add one more menu that lives as long as this widget.
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const QSize size = menu->sizeHint();
        // Aligns the right edges: with a button 32 wide and a menu 200 wide, x is 32 - 200 = -168
        // from the button's left edge. The size hint is used because the menu has not been shown
        // yet.
        menu->popup(_menuButton->mapToGlobal(
            QPoint(_menuButton->width() - size.width(), _menuButton->height() + 4)));
    });
    connect(&account, &AiAccountController::changed, this, [this] { _render(); });
    // The signal reports only later changes, so the first state is drawn by hand.
    _render();
}

// An exception from the getter must not stop the balance from showing, so 0.5 stands in for the
// threshold. Nothing is remembered: the next render asks again, and logs again if it still fails.
double AccountMenuButton::_lowBalanceUsd()
{
    try {
        return _modelConfig().lowBalanceUsd;
    } catch (const std::exception& error) {
        qCWarning(lcAccountMenu) << "model catalogue not loaded:" << error.what();
        return 0.5;
    }
}

void AccountMenuButton::_render()
{
    const std::optional<BalanceLabel> label = balanceLabel(_account.state(), _lowBalanceUsd());
    // Without a label the button is hidden and keeps its old text, which the next render with a
    // label overwrites before it matters.
    _balance->setVisible(label.has_value());
    if (!label)
        return;
    _balance->setText(label->text);
    _balance->setToolTip(label->tooltip);
    _balance->setAccessibleName(label->text);
    _balance->setAccessibleDescription(label->tooltip);
    // Written in both cases, so a balance that has recovered loses its low look.
    setStyleRole(_balance, "low",
                         label->low ? QStringLiteral("true") : QStringLiteral("false"));
}

QMenu* AccountMenuButton::buildMenu()
{
    const AppLocalizations& texts = AppLocalizations::of();
    AiAccountController& account = _account;
    const AiAccountState& state = account.state();
    QWidget* anchor = window();
    const AccountMenuEntries* entries = AccountMenuEntries::around(this);

    auto* menu = new AccountMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    // The style sheet rounds the menu's corners; without a see-through popup the square window
    // behind them shows.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint |
                         Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    // An item that opens a dialog does so once the menu has gone.
    const auto addDialogItem = [menu, anchor](const QString& text,
                                              const AccountMenuEntries::Action& open) {
        // The menu is the connection's context, but the deferred call hangs on the anchor, so it
        // still runs when the menu has been deleted on close.
        return menu->addAction(text, menu, [anchor, open] { afterMenu(anchor, open); });
    };
    // accountMenuItems() decides which items appear and in what order; the switch only gives each
    // one its text and effect.
    for (const AccountMenuItem item : accountMenuItems(state)) {
        // A missing AccountMenuEntries and a missing entry both give an empty function, which
        // tests false below and leaves the item out.
        const AccountMenuEntries::Action action =
            entries ? entries->action(item) : AccountMenuEntries::Action();
        switch (item) {
        case AccountMenuItem::email:
            menu->addAction(state.email.value_or(QString()))->setEnabled(false);
            break;
        // Runs during the click itself, not deferred like the items added through addDialogItem.
        case AccountMenuItem::addCredits:
            if (action)
                menu->addAction(texts.addCredits(), menu, [anchor, action] { action(anchor); });
            break;
        case AccountMenuItem::refreshBalance:
            menu->addAction(texts.refreshBalance(), menu, [&account] { account.refreshBalance(); });
            break;
        case AccountMenuItem::divider:
            menu->addSeparator();
            break;
        case AccountMenuItem::settings:
            if (action)
                addDialogItem(texts.settings(), action);
            break;
        case AccountMenuItem::disconnect:
            menu->addAction(texts.disconnect(), menu, [&account] { account.disconnect(); });
            break;
        // Does the same as disconnect; only the wording differs.
        case AccountMenuItem::signOut:
            menu->addAction(texts.signOut(), menu, [&account] { account.disconnect(); });
            break;
        case AccountMenuItem::buyCredits:
            if (action)
                addDialogItem(texts.buyCredits(), action);
            break;
        case AccountMenuItem::deleteAccount:
            if (action) {
                QAction* remove = addDialogItem(texts.deleteAccount(), action);
                remove->setObjectName(QStringLiteral("deleteAccountAction"));
                menu->setDangerAction(remove);
            }
            break;
        }
    }
    return menu;
}

} // namespace Tavrin::Ai
