#include "features/ai/ui/account_menu_button.h"

#include "container.h"
#include "features/ai/ai_account_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "l10n/app_localizations.h"

#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace Tavrin::Ai {

AccountMenuButton::AccountMenuButton(Container& container, QWidget* parent)
    : IconButton(QStringLiteral("account"), AppLocalizations::of().account(), parent)
    , _container(container)
{
    setObjectName(QStringLiteral("accountMenuButton"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = buildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(width() - menu->sizeHint().width(), height() + 4)));
    });
}

QMenu* AccountMenuButton::buildMenu()
{
    const AppLocalizations& texts = AppLocalizations::of();
    AiAccountController& account = _container.aiAccountProvider();
    const AiAccountState& state = account.state();
    const bool connected = state.status == AccountStatus::connected;
    const bool byok = connected && state.mode.value_or(AccountMode::byok) == AccountMode::byok;

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    if (connected && state.email) {
        QAction* email = menu->addAction(*state.email);
        email->setEnabled(false);
    }
    if (byok) {
        const QString host = _container.openRouterHostProvider();
        menu->addAction(texts.addCredits(), menu, [host] {
            QUrl url(host);
            url.setScheme(QStringLiteral("https"));
            url.setPath(QStringLiteral("/settings/credits"));
            QDesktopServices::openUrl(url);
        });
    }
    if (connected) {
        menu->addAction(texts.refreshBalance(), menu, [&account] { account.refreshBalance(); });
        menu->addSeparator();
    }
    // Dialogs open after the menu has gone, so they do not open under it.
    QPointer<QWidget> anchor(window());
    Container& container = _container;
    menu->addAction(texts.settings(), menu, [anchor, &container] {
        QTimer::singleShot(0, anchor, [anchor, &container] {
            if (anchor)
                Settings::showSettings(anchor, container);
        });
    });
    if (byok)
        menu->addAction(texts.disconnect(), menu, [&account] { account.disconnect(); });
    return menu;
}

} // namespace Tavrin::Ai
