/*
 * Checks the functions that turn an account state into what the user reads: the balance label with
 * its low flag and tooltip, the menu entries, and the sentence for a connect error. Two small
 * builders make the states, and the tests hand them straight to the function under test, with no
 * provider, network or event loop involved. The expected texts are the Portuguese ones, compared
 * exactly, so a change of wording or of the non-breaking space after the currency sign has to be
 * made here too.
 */
#include "features/ai/account_display.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

// The provider is null, so the display functions given this state have to work from the mode,
// balance and email alone.
AiAccountState connected(AccountMode mode, std::optional<AiBalance> balance = std::nullopt,
                         std::optional<QString> email = std::nullopt)
{
    AiAccountState state = AiAccountState::connected(nullptr, mode);
    state.balance = std::move(balance);
    state.email = std::move(email);
    return state;
}

// A missing remaining amount means it is not known, which is not the same as 0: the tooltip test
// gets its line about having no credits from a 0.
AiBalance balance(std::optional<double> remaining, const QString& currency = "USD",
                  BalanceSource source = BalanceSource::account)
{
    AiBalance result;
    result.remaining = remaining;
    result.currency = currency;
    result.source = source;
    return result;
}

TEST(BalanceLabel, TextAndLowColourFollowTheThresholds)
{
    struct Case
    {
        const char* label;
        AiBalance balance;
        QString text;
        bool low;
    };
    AiBalance spentOnly = balance(std::nullopt, "USD", BalanceSource::unknown);
    spentOnly.spent = 1.25;
    // The limit itself does not count as low, and it depends on the currency. 1.5 reais is low and
    // 2 is not, although the call below passes 0.5; that argument decides for dollars, where 0.40
    // is low and 0.60 is not. An amount under one cent, such as 0.004, is shown as less than 0,01
    // and not rounded to 0,00.
    const Case cases[] = {
        {"reais below 2", balance(1.5, "BRL"), "Saldo R$\u00a01,50", true},
        {"reais at 2", balance(2, "BRL"), "Saldo R$\u00a02,00", false},
        {"dollars below the catalogue's", balance(0.40), "Saldo US$\u00a00,40", true},
        {"dollars above it", balance(0.60), "Saldo US$\u00a00,60", false},
        {"a fraction of a cent", balance(0.004), "Saldo < US$\u00a00,01", true},
        {"no remaining amount", balance(std::nullopt), "Saldo US$\u00a00,00", false},
        {"only the spending is known", spentOnly, "Gasto US$\u00a01,25", false},
    };
    for (const Case& c : cases) {
        const auto label = balanceLabel(connected(AccountMode::byok, c.balance), 0.5);
        // Stops here on an empty label, because the next lines dereference it.
        ASSERT_TRUE(label) << c.label;
        EXPECT_EQ(label->text, c.text) << c.label;
        EXPECT_EQ(label->low, c.low) << c.label;
    }
    // The catalogue's threshold, not a fixed one, decides for dollars.
    EXPECT_FALSE(balanceLabel(connected(AccountMode::byok, balance(0.40)), 0.3)->low);
}

TEST(BalanceLabel, ShownOnlyWhenConnectedWithAKnownBalance)
{
    EXPECT_FALSE(balanceLabel(connected(AccountMode::byok), 0.5));
    AiAccountState gone = AiAccountState::disconnected();
    // The balance is put in by hand, so the status alone has to hide the label.
    gone.balance = balance(3);
    EXPECT_FALSE(balanceLabel(gone, 0.5));
}

TEST(BalanceLabel, TooltipListsWhatHoldsInOrder)
{
    // A remaining amount of exactly 0 brings the line about free models, and the free count shows
    // because both the used and the limit figures are set.
    AiBalance free = balance(0, "USD", BalanceSource::keyLimit);
    free.freeRequestsUsed = 12;
    free.freeRequestsLimit = 50;
    EXPECT_EQ(
        balanceLabel(connected(AccountMode::byok, free, QStringLiteral("ana@exemplo.com")), 0.5)
            ->tooltip,
        "ana@exemplo.com\n"
        "Saldo desta conexão\n"
        "Sem créditos: o agente usa modelos grátis, mais lentos e limitados.\n"
        "Grátis hoje: 12 de 50\n"
        "Atualizar saldo");

    AiBalance unknown = balance(std::nullopt, "USD", BalanceSource::unknown);
    unknown.freeRequestsUsed = 3; // the limit is not known
    EXPECT_EQ(balanceLabel(connected(AccountMode::byok, unknown), 0.5)->tooltip,
              "O OpenRouter não informa o saldo para esta conexão. Veja no site.\n"
              "Atualizar saldo");
    EXPECT_EQ(balanceLabel(connected(AccountMode::byok, balance(4)), 0.5)->tooltip,
              "Atualizar saldo");
}

TEST(AccountMenu, ItemsFollowTheAccountState)
{
    using Item = AccountMenuItem;
    struct Case
    {
        const char* label;
        AiAccountState state;
        QList<Item> items;
    };
    // Outside the connected status, settings is the sole entry. When connected, the mode decides
    // how credits are bought and how the user leaves.
    const Case cases[] = {
        {"loading", AiAccountState::loading(), {Item::settings}},
        {"disconnected", AiAccountState::disconnected(), {Item::settings}},
        {"connecting", AiAccountState::connecting(), {Item::settings}},
        {"own key",
         connected(AccountMode::byok),
         {Item::addCredits, Item::refreshBalance, Item::divider, Item::settings, Item::disconnect}},
        {"cloud",
         connected(AccountMode::cloud, std::nullopt, QStringLiteral("ana@exemplo.com")),
         {Item::email, Item::buyCredits, Item::refreshBalance, Item::divider, Item::settings,
          Item::signOut, Item::divider, Item::deleteAccount}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountMenuItems(c.state), c.items) << c.label;
}

TEST(ConnectErrorText, EachErrorHasItsSentence)
{
    // No error gives empty text.
    EXPECT_EQ(connectErrorText(std::nullopt), "");
    EXPECT_EQ(connectErrorText(ConnectError::cancelled), "Conexão cancelada.");
    EXPECT_EQ(connectErrorText(ConnectError::network),
              "Sem internet ou o OpenRouter não respondeu. Tente de novo.");
    EXPECT_EQ(connectErrorText(ConnectError::invalidKey),
              "Essa chave não funcionou. Confira e tente de novo.");
    EXPECT_EQ(connectErrorText(ConnectError::unknown),
              "Algo deu errado ao conectar. Tente de novo.");
}

} // namespace
} // namespace Tavrin::Ai
