// Code 128 and GS1-128 (Code 128 with FNC1 after the start code).
#include "barcode/drawing.h"

namespace velmora::barcode {

namespace {

// Module widths bar, space, bar, space, bar, space of the values 0-105 (the
// standard Code 128 table).
const char *const kPatterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", // 0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313", // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331", // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111", // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214", // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141", // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141", // 90
    "114131", "311141", "411131", "211412", "211214", "211232",                                         // 100
};
// Seven elements instead of six and 13 modules wide, so the stop is kept out of kPatterns and
// drawn by its own loop.
const char kStop[] = "2331112";

// Each of these is also an index into kPatterns, so the numbers must stay as the standard has
// them.
enum : int { Shift = 98, CodeC = 99, CodeB = 100, CodeA = 101, Fnc1 = 102, StartA = 103, StartB = 104, StartC = 105 };

} // namespace

// Returns start, data and check codewords without the stop, or nothing when the text can't be
// encoded. For 12345 it gives 105, 12, 34, 100, 21, 54: start C, two pairs, a switch to B, the
// left-over 5 and the check value.
std::optional<std::vector<int>> EncodeCode128(const QByteArray &text, bool gs1)
{
    const int L = text.size();
    // A codeword carries at most two characters: longer texts cannot fit.
    if (L > 2 * (kMaxCode128Codewords - 2))
        return std::nullopt;
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127)
            return std::nullopt; // no pattern in any code set
    // 1-based positions, as the rules are written.
    auto ch = [&](int p) { return int(static_cast<unsigned char>(text[p - 1])); };
    auto digit = [&](int p) { return ch(p) >= '0' && ch(p) <= '9'; };
    // True where four digits in a row begin at p; the first test keeps p + 3 inside the text.
    auto digitRun = [&](int p) {
        if (p > L - 3)
            return false;
        for (int i = p; i <= p + 3; ++i)
            if (!digit(i))
                return false;
        return true;
    };
    auto nextRun = [&](int p) {
        for (int q = p; q <= L - 1; ++q)
            if (digitRun(q))
                return q;
        // One past the end stands for no further run, so it also serves as the limit of the last
        // segment.
        return L + 1;
    };
    // The first character that only one set can hold decides: a control character asks for A, one
    // of 96 or above for B. Without either, B is taken.
    auto prefersB = [&](int p) {
        for (int q = p; q <= L; ++q) {
            if (ch(q) < 32)
                return false;
            if (ch(q) >= 96)
                return true;
        }
        return true;
    };
    // One formula serves both sets: a tab (9) becomes 73, which is a control character in A, and
    // 'A' (65) becomes 33 in either.
    auto value = [&](int p) { return ch(p) < 32 ? ch(p) + 64 : ch(p) - 32; };

    std::vector<int> cw;
    char set;
    if (nextRun(1) == 1) {
        cw.push_back(StartC);
        set = 'C';
    } else if (!prefersB(1)) {
        cw.push_back(StartA);
        set = 'A';
    } else {
        cw.push_back(StartB);
        set = 'B';
    }
    if (gs1)
        cw.push_back(Fnc1);

    // One segment in set A or B from p up to the next digit run r.
    auto segment = [&](int &p, int r, char target) {
        if (set != target)
            cw.push_back(target == 'A' ? CodeA : CodeB);
        set = target;
        // A stops at characters of 96 and above, B at control characters.
        auto foreign = [&](int q) { return target == 'A' ? ch(q) >= 96 : ch(q) < 32; };
        auto firstForeign = [&](int from) {
            for (int q = from; q <= L; ++q)
                if (foreign(q))
                    return q;
            return L + 1;
        };
        int e = firstForeign(p);
        for (;;) {
            while (p < e && p < r && p <= L) {
                cw.push_back(value(p));
                ++p;
            }
            if (p >= r || p > L)
                return;
            // The character at p doesn't fit this set, and what follows decides. If the rest
            // prefers the other set, p stays unread and the main loop switches; otherwise one
            // character is shifted. In a, tab, b the tab is shifted, giving 65, 98, 73, 66 after
            // the start.
            const bool wantsB = prefersB(p + 1);
            if (target == 'A' ? wantsB : !wantsB)
                return; // the main loop switches sets
            // Searching from p + 1 lets the inner loop take the foreign character at p right after
            // the shift codeword.
            e = firstForeign(p + 1);
            cw.push_back(Shift);
        }
    };

    int p = 1;
    while (p <= L) {
        if (digitRun(p)) {
            if (set != 'C')
                cw.push_back(CodeC);
            set = 'C';
            // An odd digit at the end of the run stays behind for the A or B segment that follows.
            while (p <= L - 1 && digit(p) && digit(p + 1)) {
                cw.push_back(10 * (ch(p) - 48) + (ch(p + 1) - 48));
                p += 2;
            }
        }
        const int r = nextRun(p);
        if (r - 1 >= p)
            segment(p, r, prefersB(p) ? 'B' : 'A');
        if (int(cw.size()) + 1 > kMaxCode128Codewords)
            return std::nullopt;
    }
    // The start codeword and the one after it both weigh 1, later ones their position. For 12345:
    // 105 + 12 + 68 + 300 + 84 = 569, and 569 mod 103 is 54.
    long long sum = cw[0];
    for (size_t i = 1; i < cw.size(); ++i)
        sum += static_cast<long long>(i) * cw[i];
    cw.push_back(int(sum % 103));
    if (int(cw.size()) > kMaxCode128Codewords)
        return std::nullopt;
    return cw;
}

void DrawCode128(const BarcodeRequest &r, const QByteArray &text, bool fnc1)
{
    const std::optional<std::vector<int>> cw = EncodeCode128(text, fnc1);
    if (!cw)
        return; // not encodable: nothing, as for a symbol too narrow
    // Each codeword is 11 modules and the stop 13. Six codewords make 79 modules, so a width of
    // 198 gives x = 2.
    const long long modules = 11LL * int(cw->size()) + 13;
    const int x = int(r.width / modules);
    if (x < 1)
        return;
    // The left-over width is split between both sides in whole modules, rounded to nearest: (198 -
    // 158 + 2) / 4 gives 10 a side.
    const int q = int((r.width - x * modules + x) / (2 * x));
    detail::Pen pen(r);
    BarcodeSurface &s = *r.surface;
    s.setOutlineColor(r.background);
    s.rectangle(r.x0, r.y0, int(r.x0 + x * modules + 2LL * x * q), r.y0 + r.height);
    s.setFillColor(r.background);
    pen.space(q * x);
    for (int v : *cw)
        for (int i = 0; i < 6; ++i)
            pen.element(i % 2 == 0, (kPatterns[v][i] - '0') * x, r.y0, r.y0 + r.height);
    for (int i = 0; i < 7; ++i)
        pen.element(i % 2 == 0, (kStop[i] - '0') * x, r.y0, r.y0 + r.height);
    pen.space(q * x);
}

} // namespace velmora::barcode
