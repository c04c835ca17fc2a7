// Interleaved 2 of 5 and ITF-14.
#include "barcode/drawing.h"

namespace velmora::barcode {

namespace {

// Widths of the digits 0-9, '1' wide, '0' narrow (the standard 2 of 5 table).
const char *const kDigits[10] = {"00110", "10001", "01001", "11000", "00101",
                                 "10100", "01100", "00011", "10010", "01010"};

// A character outside 0-9 gives five narrow elements, which keeps the table index within 0-9.
const char *pattern(char c)
{
    return c >= '0' && c <= '9' ? kDigits[c - '0'] : "00000";
}

} // namespace

void DrawInterleaved2Of5(const BarcodeRequest &r, const QByteArray &input)
{
    detail::Pen pen(r);
    if (input.isEmpty())
        return;
    // Digits are taken in pairs, so an odd count gets a leading zero: "123" is drawn as "0123".
    const QByteArray text = input.size() % 2 ? QByteArray(1, '0') + input : input;
    const int n = text.size();
    // With the smallest widths, 2 and 1, the symbol is reckoned at 7n + 8 pixels, so this leaves 8
    // more for the margins.
    if (7LL * n + 16 > r.width) {
        pen.invalidMarker();
        return;
    }
    const WideNarrow wn = FindWideNarrow(WideNarrowSymbology::Interleaved2Of5, n, r.width, r.clearZone);
    const int a = wn.wide, b = wn.narrow;
    // Margin on the left in narrow units; adding b before dividing by 2b rounds to the nearest
    // unit. For 14 digits in 200 pixels the widths are 3 and 1, so q = (200 - 126 - 8 + 1) / 2 =
    // 33.
    const int q = (r.width - (2 * a + 3 * b) * n - 8 * b + b) / (2 * b);
    pen.spaces(q, b);
    pen.bar(b);
    pen.space(b);
    pen.bar(b);
    pen.space(b);
    // The first digit of a pair sets the bars and the second the spaces between them.
    for (int i = 0; i + 1 < n; i += 2) {
        const char *first = pattern(text[i]);
        const char *second = pattern(text[i + 1]);
        for (int k = 0; k < 5; ++k) {
            pen.bar(first[k] == '1' ? a : b);
            pen.space(second[k] == '1' ? a : b);
        }
    }
    pen.bar(a);
    pen.space(b);
    pen.bar(b);
    pen.spaces(q - 1, b);

    // Bearer bars over the top and bottom of the bars.
    const int x1 = r.x0 + q * b;
    const int x2 = x1 + (2 * a + 3 * b) * n + 8 * b;
    const int bearer = 2 * b;
    if (x2 > x1 && r.height > 0) {
        r.surface->setOutlineColor(r.barColor);
        r.surface->setFillColor(r.barColor);
        r.surface->rectangle(x1, r.y0, x2, r.y0 + bearer);
        r.surface->rectangle(x1, r.y0 + r.height - bearer, x2, r.y0 + r.height);
    }
}

void DrawITF14(const BarcodeRequest &r, const QByteArray &input)
{
    if (input.size() < 12) {
        detail::Pen(r).invalidMarker();
        return;
    }
    QByteArray text = input;
    // The order matters: 12 digits gain a check digit here and then, being 13, the leading zero
    // below.
    if (text.size() == 12)
        text.append(char('0' + gs1CheckDigit(text)));
    if (text.size() == 13)
        text.prepend('0');
    DrawInterleaved2Of5(r, text);
}

} // namespace velmora::barcode
