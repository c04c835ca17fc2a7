// The wide and narrow widths of Code 39 and Interleaved 2 of 5.
#include "barcode/barcode.h"

namespace velmora::barcode {

namespace {

const WideNarrow kCandidates[] = {{24, 9}, {20, 8}, {16, 6}, {13, 5}, {10, 4}, {8, 3}, {6, 2}, {5, 2}, {3, 1}};

int quiet(WideNarrowSymbology s, int a, bool clearZone)
{
    if (!clearZone)
        return 0;
    if (s == WideNarrowSymbology::Code39)
        return a >= 4 ? 20 : 16;
    return a >= 4 ? 21 : 20;
}

long long requiredWidth(WideNarrowSymbology s, WideNarrow c, int n, bool clearZone)
{
    const long long a = c.wide, b = c.narrow;
    const long long q = quiet(s, c.wide, clearZone);
    if (s == WideNarrowSymbology::Code39)
        return q * b + (3 * a + 7 * b) * (n + 2);
    return q * b + (2 * a + 3 * b) * n + 8 * b;
}

long long divisor(WideNarrowSymbology s, int n, bool clearZone)
{
    if (s == WideNarrowSymbology::Code39)
        return 145LL * (n + 2) + (clearZone ? 0 : 171);
    return 75LL * (n + 2) + (clearZone ? 72 : 261);
}

} // namespace

WideNarrow FindWideNarrow(WideNarrowSymbology s, int n, int width, bool clearZone)
{
    const auto fits = [&](WideNarrow c) { return requiredWidth(s, c, n, clearZone) <= width; };
    size_t from = 0;
    if (fits(kCandidates[0])) {
        const long long u = width / divisor(s, n, clearZone);
        if (u > 0)
            return WideNarrow{int(8 * u), int(3 * u)};
        // The unit comes out 0 (a long text, or no clear zone): the widths
        // would be 0, so take the next candidate that fits instead.
        from = 1;
    } else {
        from = 1;
    }
    for (size_t i = from; i < sizeof kCandidates / sizeof kCandidates[0]; ++i)
        if (fits(kCandidates[i]))
            return kCandidates[i];
    return WideNarrow{2, 1};
}

} // namespace velmora::barcode
