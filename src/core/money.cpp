/*
 * Writes an amount as text with a currency symbol, dots between thousands and a decimal comma.
 */
#include "core/money.h"

#include <cmath>

namespace Tavrin {

QString formatMoney(const QString& currency, double amount)
{
    const QString symbol = currency == QLatin1String("BRL") ? QStringLiteral("R$") : QStringLiteral("US$");
    if (amount > 0 && amount < 0.01)
        return QStringLiteral("< ") + formatMoney(currency, 0.01);
    const qint64 cents = qint64(std::llround(std::abs(amount) * 100));
    QString whole = QString::number(cents / 100);
    // Works from the right: "1234567" gets a dot at 4, then at 1.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char('.'));
    // Tests the rounded cents, so -0.004 gives no "-0,00".
    const QString sign = amount < 0 && cents > 0 ? QStringLiteral("-") : QString();
    return sign + symbol + QChar(0x00A0) + whole + QLatin1Char(',')
           + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace Tavrin
