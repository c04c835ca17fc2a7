/*
 * Sums the weighted positions in one pass, accepting a text of any length.
 */
#include "core/ean.h"

namespace velmora {

int paddedEan13CheckDigit(QStringView text)
{
    int total = 0;
    for (int pos = 1; pos <= 12; ++pos) {
        int digit = 0;
        if (pos <= text.size()) {
            const QChar c = text[pos - 1];
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digit = c.unicode() - '0';
        }
        total += (pos % 2 == 0) ? 3 * digit : digit;
    }
    // The outer mod turns 10 into 0; "12" totals 7 and gives 3.
    return (10 - total % 10) % 10;
}

} // namespace velmora
