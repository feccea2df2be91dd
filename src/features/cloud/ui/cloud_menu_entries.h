#pragma once

// The cloud account's items of the account menu: buying credits and deleting the account, each
// in its dialog.

#include "features/ai/oauth/openrouter_oauth.h"

namespace Tavrin::Ai {
class AccountMenuEntries;
class AiAccountController;
} // namespace Tavrin::Ai

namespace Tavrin::Cloud {

class CloudClient;

// The account and the client must outlive the entries; openBrowser opens the payment page.
void addCloudMenuEntries(Ai::AccountMenuEntries& entries, Ai::AiAccountController& account,
                         CloudClient* client, Ai::BrowserOpener openBrowser);

} // namespace Tavrin::Cloud
