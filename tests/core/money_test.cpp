/*
 * Compares the whole text that formatMoney returns with a table of codes and amounts. In these
 * rows the exact code BRL gives R$, while EUR and lowercase brl come out as US$.
 */
#include "core/money.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

TEST(FormatMoney, WritesTheBrazilianCurrencyForm)
{
    // Symbol and number are joined by U+00A0, so an ordinary space would not match.
    const QChar nbsp(0x00A0);
    struct Case
    {
        const char* currency;
        double amount;
        QString text;
    };
    // An amount too small for one cent is not shown as zero: 0.004 reads as less than 0,01.
    const Case cases[] = {
        {"BRL", 1234.5, QStringLiteral("R$") + nbsp + "1.234,50"},
        {"USD", 0.25, QStringLiteral("US$") + nbsp + "0,25"},
        {"EUR", 1234567.891, QStringLiteral("US$") + nbsp + "1.234.567,89"},
        {"brl", 0, QStringLiteral("US$") + nbsp + "0,00"},
        {"BRL", 0.004, QStringLiteral("< R$") + nbsp + "0,01"},
        {"USD", 0.01, QStringLiteral("US$") + nbsp + "0,01"},
        {"BRL", -12.3, QStringLiteral("-R$") + nbsp + "12,30"},
        {"USD", 999.999, QStringLiteral("US$") + nbsp + "1.000,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatMoney(c.currency, c.amount), c.text) << c.currency << " " << c.amount;
}

} // namespace
} // namespace Tavrin
