#pragma once

// What the top bars show of the account: the balance label and the account menu's items.
// Kept apart from the widgets so every state can be checked without a window.

#include "features/ai/ai_account_controller.h"

#include <QList>
#include <QString>

#include <optional>

namespace Tavrin::Ai {

struct BalanceLabel
{
    QString text;
    bool low = false;
    QString tooltip; // lines joined with line feeds
};

// Nothing unless connected with a known balance. lowBalanceUsd: the catalogue's threshold;
// a balance in reais is low below 2 instead.
std::optional<BalanceLabel> balanceLabel(const AiAccountState& state, double lowBalanceUsd);

enum class AccountMenuItem {
    email,
    buyCredits,
    addCredits,
    refreshBalance,
    divider,
    settings,
    disconnect,
    signOut,
    deleteAccount,
};

// The connect view's sentence for a failed attempt; empty when there is none.
QString connectErrorText(std::optional<ConnectError> error);

// In menu order; a divider stands before "Excluir minha conta" too.
QList<AccountMenuItem> accountMenuItems(const AiAccountState& state);

} // namespace Tavrin::Ai
