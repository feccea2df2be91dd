/*
 * Checks the Portuguese texts with their values filled in, and the lookup that picks the texts for
 * a locale. The texts come from one shared object, which the lookup must return for Portuguese
 * with or without a region. Other locales end in an exception whose message names the locale.
 */
#include "l10n/app_localizations.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

TEST(AppLocalizations, MessagesFillTheirPlaceholders)
{
    const AppLocalizations& t = AppLocalizations::of();
    struct Case
    {
        // The expected side is raw UTF-8 bytes, so it has to be decoded before comparing or the
        // accents and curly quotes would not match.
        QString actual;
        const char* expected;
    } const cases[] = {
        {t.aboutVersion("1.3.0+7"), "Versão 1.3.0+7"},
        {t.activitySearched("main"), "Buscou “main”"},
        {t.statusSearching("a b"), "Buscando “a b”…"},
        {t.activityFailed(t.activityRead("a.txt")), "Leu a.txt (falhou)"},
        {t.statusEditingMany(3), "Editando 3 arquivos…"},
        {t.balanceFreeToday(4, 50), "Grátis hoje: 4 de 50"},
        {t.bonusWelcome("R$\u00a05,00"),
         "Presente de boas-vindas: R$\u00a05,00 de crédito para você testar o Tavrin Code."},
        {t.buyPack(25), "R$ 25"},
        {t.updateDownloadingPercent(40), "Baixando… 40%"},
        // A value that looks like a placeholder stays as it is.
        {t.activityEdit("%1 @ {path}.txt"), "Editar %1 @ {path}.txt"},
        {t.activityFailed(t.statusReadingOne("a%1b%2.txt")), "Lendo a%1b%2.txt… (falhou)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(AppLocalizations, OnlyPortugueseIsSupported)
{
    // Comparing addresses proves that the same shared object comes back, not just equal texts.
    EXPECT_EQ(&lookupAppLocalizations(QLocale(QStringLiteral("pt"))), &AppLocalizations::of());
    EXPECT_EQ(&lookupAppLocalizations(QLocale(QStringLiteral("pt_BR"))), &AppLocalizations::of());
    try {
        lookupAppLocalizations(QLocale(QStringLiteral("de_AT")));
        // Reached only if nothing was thrown; FAIL also returns, so the English case below would
        // then not run.
        FAIL() << "no error";
    } catch (const UnsupportedLocaleException& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("locale \"de_AT\"."));
    }
    try {
        lookupAppLocalizations(QLocale(QStringLiteral("en")));
        FAIL() << "no error";
    } catch (const UnsupportedLocaleException& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith("AppLocalizations.delegate failed to load unsupported locale "
                                    "\"en\"."));
    }
}

} // namespace
} // namespace Tavrin
