// Code 39: 43 characters and the start/stop "*", 9 elements each, 3 wide.
#include "barcode/drawing.h"

#include <array>

namespace velmora::barcode {

namespace {

// Elements bar first, '1' wide, '0' narrow (the standard Code 39 table).
struct Code39Entry {
    char ch;
    const char *pattern;
};
const Code39Entry kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
};

// Indexed by byte value; characters not in the table are all narrow.
const std::array<const char *, 256> &table()
{
    // Built on the first call and reused. Filling all 256 places first means any byte finds a
    // pattern of nine characters, not a null pointer.
    static const std::array<const char *, 256> t = [] {
        std::array<const char *, 256> a{};
        a.fill("000000000");
        for (const Code39Entry &e : kCode39)
            a[static_cast<unsigned char>(e.ch)] = e.pattern;
        return a;
    }();
    return t;
}

} // namespace

bool detail::code39HasCharacter(unsigned char c)
{
    // The table holds "*" because the drawing needs it, but inside a text it would read as the
    // stop character.
    if (c == '*')
        return false;
    for (const Code39Entry &e : kCode39)
        if (static_cast<unsigned char>(e.ch) == c)
            return true;
    return false;
}

void DrawCode39(const BarcodeRequest &r, const QByteArray &text)
{
    detail::Pen pen(r);
    if (text.isEmpty())
        return;
    const int n = text.size();
    // With 1 pixel narrow and 2 wide, a character and its gap take 3 * 2 + 7 = 13 pixels. Two
    // characters plus start and stop need 52, so with 18 added the least width is 70.
    if (13LL * (n + 2) + 18 > r.width) {
        pen.invalidMarker();
        return;
    }
    const WideNarrow wn = FindWideNarrow(WideNarrowSymbology::Code39, n, r.width, r.clearZone);
    const int a = wn.wide, b = wn.narrow;
    // Half the left-over width, in narrow elements; + b takes back the gap after the stop, which
    // belongs to the margin. Width 70 with n = 2, a = 2, b = 1 gives 19 / 2 = 9.
    const int q = (r.width - (3 * a + 7 * b) * (n + 2) + b) / (2 * b);
    pen.spaces(q, b);
    auto character = [&](unsigned char c) {
        const char *pattern = table()[c];
        for (int i = 0; i < 9; ++i)
            pen.element(i % 2 == 0, pattern[i] == '1' ? a : b, r.y0, r.y0 + r.height);
        // The gap between characters is the seventh narrow width in 3 * a + 7 * b.
        pen.space(b);
    };
    character('*');
    for (char c : text)
        character(static_cast<unsigned char>(c));
    character('*');
    // One fewer than on the left, because the stop character's own gap already counts as the
    // first.
    pen.spaces(q - 1, b);
}

} // namespace velmora::barcode
