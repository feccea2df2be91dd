#pragma once

#include <QString>

namespace Tavrin {

// "R$ 1.234,50" for "BRL", "US$ 0,25" for every other currency (a no-break space after the
// symbol); amounts above zero but below 0.01 read "< " and the formatted 0.01.
QString formatMoney(const QString& currency, double amount);

} // namespace Tavrin
