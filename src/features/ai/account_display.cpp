/*
 * Turns an account state snapshot into what the top bar and connect view show: balance text with
 * tooltip, error sentence, menu entries. The functions keep no state of their own and read the
 * texts anew on each call, so a caller must call again after the controller's changed() to stay
 * current.
 */
#include "features/ai/account_display.h"

#include "core/money.h"
#include "features/ai/triage.h"
#include "l10n/app_localizations.h"

namespace Tavrin::Ai {

std::optional<BalanceLabel> balanceLabel(const AiAccountState& state, double lowBalanceUsd)
{
    if (state.status != AccountStatus::connected || !state.balance)
        return std::nullopt;
    const AppLocalizations& texts = AppLocalizations::of();
    const AiBalance& balance = *state.balance;
    const QString currency = balance.currency.isEmpty() ? QStringLiteral("USD") : balance.currency;
    const double threshold = currency == QLatin1String("BRL") ? 2.0 : lowBalanceUsd;

    BalanceLabel label;
    // Without a remaining amount the label is never low. The comparison is strict: in BRL 1.99 is
    // low, 2.00 is not.
    label.low = balance.remaining && *balance.remaining < threshold;
    // An unknown source has no remaining amount to rely on, so the label shows what was spent
    // instead.
    label.text = balance.source == BalanceSource::unknown
                     ? texts.balanceUnknown(formatMoney(currency, balance.spent))
                     : texts.balanceLabel(formatMoney(currency, balance.remaining.value_or(0)));

    QStringList lines;
    if (state.email)
        lines << *state.email;
    if (balance.source == BalanceSource::unknown)
        lines << texts.balanceSourceUnknown();
    if (balance.source == BalanceSource::keyLimit)
        lines << texts.balanceSourceKeyLimit();
    if (shouldUseFreeMode(balance))
        lines << texts.balanceFreeMode();
    if (balance.freeRequestsUsed && balance.freeRequestsLimit)
        lines << texts.balanceFreeToday(*balance.freeRequestsUsed, *balance.freeRequestsLimit);
    // Added unconditionally, so the tooltip is never empty.
    lines << texts.refreshBalance();
    label.tooltip = lines.join(QLatin1Char('\n'));
    return label;
}

QString connectErrorText(std::optional<ConnectError> error)
{
    const AppLocalizations& texts = AppLocalizations::of();
    if (!error)
        return {};
    switch (*error) {
    case ConnectError::cancelled:
        return texts.connectCancelled();
    case ConnectError::network:
        return texts.connectNetwork();
    case ConnectError::invalidKey:
        return texts.connectInvalidKey();
    case ConnectError::unknown:
        return texts.connectUnknown();
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when a new one is not handled.
    return {};
}

QList<AccountMenuItem> accountMenuItems(const AiAccountState& state)
{
    using Item = AccountMenuItem;
    // Loading and connecting also end here, so account actions wait for a connection.
    if (state.status != AccountStatus::connected)
        return {Item::settings};
    const bool cloud = state.mode == AccountMode::cloud;
    QList<Item> items;
    if (state.email)
        items << Item::email;
    // The mode picks the way out: in cloud mode the controller's disconnect() ends the session and
    // keeps the stored key, otherwise it removes that key.
    items << (cloud ? Item::buyCredits : Item::addCredits) << Item::refreshBalance << Item::divider
          << Item::settings << (cloud ? Item::signOut : Item::disconnect);
    if (cloud)
        items << Item::divider << Item::deleteAccount;
    return items;
}

} // namespace Tavrin::Ai
