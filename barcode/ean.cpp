// EAN-13 and EAN-8, with the human-readable digits under the bars.
#include "barcode/drawing.h"

#include <cstring>

namespace velmora::barcode {

namespace {

// Set L (odd parity, set A) of the digits 0-9; R is its complement and G the
// reverse of R (the standard EAN tables).
const char *const kSetL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
const char *const kSetG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                               "0111001", "0000101", "0010001", "0001001", "0010111"};
const char *const kSetR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                               "1001110", "1010000", "1000100", "1001000", "1110100"};
// L/G choice for the six left-half digits of EAN-13, by the first digit.
const char *const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                 "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text of one human-readable character; the digits without allocating.
QString characterText(char c)
{
    static const QString digits[10] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                       QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                       QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                       QStringLiteral("9")};
    return isDigit(c) ? digits[c - '0'] : QString(QLatin1Char(c));
}

const char *modules(char c, char set)
{
    if (!isDigit(c))
        return "0000000";
    const int d = c - '0';
    return set == 'L' ? kSetL[d] : set == 'G' ? kSetG[d] : kSetR[d];
}

} // namespace

int gs1CheckDigit(const QByteArray &digits)
{
    // Weights 3, 1, 3, ... from the right: 1, 3, ... from the left for 12
    // characters, 3, 1, ... for 7.
    int s = 0;
    const int n = digits.size();
    for (int i = 0; i < n; ++i)
        s += ((n - i) % 2 ? 3 : 1) * (static_cast<unsigned char>(digits[i]) - 48);
    const int check = 10 - detail::mod10(s);
    return check == 10 ? 0 : check;
}

void DrawEAN(const BarcodeRequest &r, const QByteArray &input)
{
    detail::Pen pen(r);
    const int len = input.size();
    const bool ean13 = len == 12 || len == 13;
    const bool ean8 = len == 7 || len == 8;
    if (!ean13 && !ean8) {
        pen.invalidMarker();
        return;
    }
    // The first digit chooses the left-half sets: without one there is no valid symbol.
    if (ean13 && !isDigit(input[0])) {
        pen.invalidMarker();
        return;
    }
    const int modulesWide = ean13 ? 113 : 81;
    const int x = r.width / modulesWide;
    if (x <= 0) {
        pen.invalidMarker();
        return;
    }
    const int hb = r.height - 12 * x;
    if (hb <= 0) {
        // Too low for bars and digits.
        pen.invalidMarker();
        return;
    }
    BarcodeSurface &s = *r.surface;
    s.setFontName(QStringLiteral("Ariel"));
    s.setFontHeight(14 * x);
    s.setFontBold(true);

    s.setOutlineColor(r.background);
    s.rectangle(r.x0, r.y0, r.x0 + modulesWide * x, r.y0 + hb + 11 * x);
    s.setFillColor(r.background);
    if (r.ownSurface) {
        s.setOutlineColor(r.background);
        s.rectangle(0, 0, r.width, r.height);
    }

    if (ean13)
        s.textOut(r.x0 + 5 * x, r.y0 + hb, characterText(input[0]));
    pen.left = r.x0 + (ean13 ? 11 : 7) * x;
    const int top = r.y0 + x;
    const int longBottom = top + hb + 5 * x;
    const int normalBottom = top + hb;

    char text[13];
    std::memcpy(text, input.constData(), size_t(len));
    if (len == 12 || len == 7)
        text[len] = char('0' + gs1CheckDigit(input));

    auto longBar = [&] { pen.element(true, x, top, longBottom); };
    auto longSpace = [&] { pen.element(false, x, top, longBottom); };
    auto digit = [&](int p, char set) { // p is 1-based
        const char c = text[p - 1];
        s.setFillColor(r.background);
        s.textOut(pen.left + pen.cursor, r.y0 + hb, characterText(c));
        const char *m = modules(c, set);
        for (int i = 0; i < 7; ++i)
            pen.element(m[i] == '1', x, top, normalBottom);
    };

    longBar();
    longSpace();
    longBar();
    if (ean13) {
        const char *parity = kParity[text[0] - '0'];
        for (int p = 2; p <= 7; ++p)
            digit(p, parity[p - 2]);
    } else {
        for (int p = 1; p <= 4; ++p)
            digit(p, 'L');
    }
    longSpace();
    longBar();
    longSpace();
    longBar();
    longSpace();
    for (int p = ean13 ? 8 : 5; p <= (ean13 ? 13 : 8); ++p)
        digit(p, 'R');
    longBar();
    longSpace();
    longBar();
}

} // namespace velmora::barcode
