#pragma once

// The dialog in which a cloud account buys a credit pack: the three packs, then the wait for
// the payment made in the browser, then how it ended. The purchase's course is CreditPurchase's;
// the dialog only shows its phase.

#include "core/ui/app_dialog.h"
#include "features/ai/oauth/openrouter_oauth.h"
#include "features/cloud/credit_purchase.h"

#include <chrono>

class QLabel;

namespace Tavrin::Ai {
class AiAccountController;
}

namespace Tavrin::Cloud {

class BuyCreditsDialog : public AppDialog
{
    Q_OBJECT
public:
    // How often the payment is checked; tests shorten it.
    static inline std::chrono::milliseconds pollInterval = CreditPurchase::pollInterval;

    // The account's balance shows in the title and is read again once paid. Without a client
    // the packs show and buy nothing. openBrowser opens the payment page.
    BuyCreditsDialog(QWidget* host, Ai::AiAccountController& account, CloudClient* client,
                     Ai::BrowserOpener openBrowser);
    ~BuyCreditsDialog() override;

    CreditPurchase& purchase() { return *_purchase; }
    // As tall as the wrapped texts need at the dialog's width.
    QSize sizeHint() const override;

private:
    void _render();
    QWidget* _packCard(const CreditPack& pack);

    Ai::AiAccountController& _account;
    CreditPurchase* _purchase = nullptr;
    QLabel* _balance = nullptr;
    QWidget* _choose = nullptr;
    QWidget* _opening = nullptr;
    QWidget* _waiting = nullptr;
    QLabel* _paid = nullptr;
    QLabel* _failed = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _close = nullptr;
};

// Opens the purchase dialog over from's window; it deletes itself when closed.
BuyCreditsDialog* showBuyCredits(QWidget* from, Ai::AiAccountController& account,
                                 CloudClient* client, Ai::BrowserOpener openBrowser);

} // namespace Tavrin::Cloud
