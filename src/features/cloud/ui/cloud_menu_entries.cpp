#include "features/cloud/ui/cloud_menu_entries.h"

#include "features/ai/ui/account_menu_entries.h"
#include "features/cloud/ui/buy_credits_dialog.h"
#include "features/cloud/ui/delete_account_dialog.h"

namespace Tavrin::Cloud {

void addCloudMenuEntries(Ai::AccountMenuEntries& entries, Ai::AiAccountController& account,
                         CloudClient* client, Ai::BrowserOpener openBrowser)
{
    entries.set(Ai::AccountMenuItem::buyCredits,
                [&account, client, openBrowser = std::move(openBrowser)](QWidget* window) {
                    showBuyCredits(window, account, client, openBrowser);
                });
    entries.set(Ai::AccountMenuItem::deleteAccount,
                [&account](QWidget* window) { showDeleteAccount(window, account); });
}

} // namespace Tavrin::Cloud
