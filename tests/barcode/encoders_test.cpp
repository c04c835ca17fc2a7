// The drawing routines on the recording surface: geometry, tables, edge cases.
#include "support.h"

#include "qt_gtest_print.h"

#include <gtest/gtest.h>

using namespace velmora::barcode;
using namespace testing_support;

namespace {

// Checks the drawing routines for each symbology below the element level. A test builds a request
// from kind, text, size and position, runs it on a recording surface, and looks at the recorded
// texts and rectangles, or compares the whole trace with that of an equivalent request. Rectangles
// are half-open, so one ends at the coordinate where the next begins. The functions that choose
// widths, codewords and check digits are also called directly, and a sweep over kinds, texts and
// sizes closes the file.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

QStringList textsOf(const Drawn &d)
{
    QStringList out;
    for (const auto &t : d.texts)
        out << t.text;
    return out;
}

// ---- EAN ----

TEST(Ean, Ean13GeometryAtW339)
{
    // The width is 113 modules of 3 pixels: 11 quiet modules on the left, 95 for the symbol and 7
    // on the right. Every x below is the left edge 10 plus a multiple of that module, except for
    // the first digit's text.
    const Drawn d = draw(request(TBarCodeType::EAN13, "590123412345", 339, 100, 10, 20));
    const QStringList expectedDigits = {"5", "9", "0", "1", "2", "3", "4", "1", "2", "3", "4", "5", "7"};
    EXPECT_EQ(textsOf(d), expectedDigits); // the check digit 7 is appended
    EXPECT_EQ(d.texts[0].x1, 10 + 15);
    EXPECT_EQ(d.texts[0].y1, 20 + 64);
    // 33 pixels of quiet zone, then a guard of three 3-pixel modules. The first digit stands to
    // the left of the guard, so the second is the first one under the bars.
    EXPECT_EQ(d.texts[1].x1, 10 + 33 + 9); // after the start guard
    EXPECT_EQ(d.texts[1].y1, 20 + 64);

    const std::vector<Box> e = d.elements();
    ASSERT_EQ(e.size(), 95u); // 95 modules, x = 3 each
    const Box &first = e.front();
    EXPECT_TRUE(first.isBar());
    EXPECT_EQ(first.x1, 10 + 33);
    EXPECT_EQ(first.y1, 20 + 3);
    EXPECT_EQ(first.x2, 10 + 36);
    EXPECT_EQ(first.y2, 20 + 82);
    const Box &last = e.back();
    EXPECT_TRUE(last.isBar());
    // Module 94 starts at 33 + 94 * 3 = 315.
    EXPECT_EQ(QRect(QPoint(last.x1, last.y1), QPoint(last.x2, last.y2)),
              QRect(QPoint(10 + 315, 20 + 3), QPoint(10 + 318, 20 + 82)));
    // Each module is its own rectangle, even beside one of the same colour, so the index is the
    // module number.
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].x1, 10 + 33 + 3 * int(i)); // contiguous
        EXPECT_EQ(e[i].width(), 3);
        // Start guard at 0 to 2, centre guard at 45 to 49 and end guard at 92 to 94. These reach
        // 15 rows lower than the digit modules, which leave that space for the text.
        const bool guard = i < 3 || (i >= 45 && i < 50) || i >= 92;
        EXPECT_EQ(e[i].y2, guard ? 20 + 82 : 20 + 67); // a normal element covers rows Y0+3..Y0+66
    }
    // Font and background before the bars.
    const QStringList t = d.rec.trace();
    EXPECT_EQ(t.mid(0, 6), (QStringList{"fontname Ariel", "fontheight 42", "fontbold 1", "pen FFFFFF",
                                        "rect 10 20 349 117", "brush FFFFFF"}));
}

TEST(Ean, ThirteenDigitsDrawTheSameAndAreNotVerified)
{
    // The whole trace serves as reference, so the requests below must match in every operation,
    // not just in their digits.
    const QStringList twelve = draw(request(TBarCodeType::EAN13, "590123412345", 339, 100)).rec.trace();
    EXPECT_EQ(draw(request(TBarCodeType::EAN13, "5901234123457", 339, 100)).rec.trace(), twelve);
    // EAN and EAN8 choose the variant by length alone.
    EXPECT_EQ(draw(request(TBarCodeType::EAN, "590123412345", 339, 100)).rec.trace(), twelve);
    EXPECT_EQ(draw(request(TBarCodeType::EAN8, "590123412345", 339, 100)).rec.trace(), twelve);
    // The thirteenth digit is drawn as given, 0 instead of the computed 7. Bars and text both
    // follow it, and the draw does not fail.
    const Drawn wrong = draw(request(TBarCodeType::EAN13, "5901234123450", 339, 100));
    EXPECT_EQ(textsOf(wrong).last(), "0");
    EXPECT_NE(wrong.rec.trace(), twelve);
}

TEST(Ean, Ean8)
{
    // 81 modules are 7 quiet, 67 of symbol and 7 quiet. The symbol is 3 + 28 + 5 + 28 + 3, and
    // seven digits get their check digit, 7, appended.
    const Drawn d = draw(request(TBarCodeType::EAN8, "5512345", 81 * 3, 90, 4, 0));
    EXPECT_EQ(textsOf(d), (QStringList{"5", "5", "1", "2", "3", "4", "5", "7"}));
    const std::vector<Box> e = d.elements();
    ASSERT_EQ(e.size(), 67u);
    EXPECT_EQ(e.front().x1, 4 + 7 * 3);
    EXPECT_EQ(e.back().x2, 4 + 7 * 3 + 67 * 3);
    // Eight digits draw an EAN-8 symbol even under the EAN13 kind, and their last digit stands for
    // the appended one.
    EXPECT_EQ(draw(request(TBarCodeType::EAN13, "55123457", 243, 90, 4, 0)).rec.trace(), d.rec.trace());
}

TEST(Gs1CheckDigit, KnownValuesWeighedFromTheRight)
{
    // Digits weigh 3, 1, 3, ... starting at the right end, and the result lifts the sum to a
    // multiple of 10. For 5512345 that is 15 + 4 + 9 + 2 + 3 + 5 + 15 = 53, so 7. A sum that is
    // already a multiple, like the 0 of the empty text, must give 0 and not 10.
    const struct {
        const char *digits;
        int expected;
    } cases[] = {
        /* 0 */ {"590123412345", 7},  // EAN-13 5901234123457, the GS1 example
        /* 1 */ {"400638133393", 1},  // EAN-13 4006381333931
        /* 2 */ {"271234501250", 8},
        /* 3 */ {"5512345", 7},       // EAN-8 55123457
        /* 4 */ {"9638507", 4},       // EAN-8 96385074
        /* 5 */ {"1540014128876", 3}, // ITF-14 15400141288763
        // Where the label composer's padded rule (core/ean.h) gives another digit:
        /* 6 */ {"2712345", 4},       // seven digits weigh 3, 1, ... from the left; padded gives 0
        /* 7 */ {"5901234123457", 6}, // all thirteen count; padded ignores the last and gives 7
        /* 8 */ {"", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(gs1CheckDigit(cases[i].digits), cases[i].expected) << "row " << i;
}

TEST(Ean, OwnSurfaceClearsTheWholeElementFirst)
{
    BarcodeRequest r = request(TBarCodeType::EAN13, "590123412345", 339, 100, 0, 0);
    r.ownSurface = true;
    r.background = QColor(0xFF, 0xFF, 0xCC);
    const QStringList t = draw(r).rec.trace();
    // The first three entries set the font. The 97-row rectangle that a page draw makes as well
    // comes first, and the own surface then adds one over the full 100 rows; both use the
    // background colour.
    EXPECT_EQ(t.mid(3, 5), (QStringList{"pen FFFFCC", "rect 0 0 339 97", "brush FFFFCC", "pen FFFFCC",
                                        "rect 0 0 339 100"}));
}

TEST(Ean, InvalidTextsGiveTheMarkerOnlyOnTheOwnSurface)
{
    struct Row {
        QByteArray text;
        int w, h;
    };
    // Width 112 is one short of the 113 modules, so the module width comes out as 0; 80 does the
    // same for EAN-8 with its 81. In EAN-13 the first digit is coded through the parity of the
    // left half, so a letter there leaves no pattern to choose.
    const Row rows[] = {
        /* 0 */ {"12345", 339, 100},          // length
        /* 1 */ {"590123412345", 112, 100},   // x = 0
        /* 2 */ {"5512345", 80, 100},         // EAN-8, x = 0
        /* 3 */ {"A90123412345", 339, 100},   // first character not a digit
        /* 4 */ {"590123412345", 339, 36},    // hb = 0
        /* 5 */ {"590123412345", 339, 20},    // hb < 0
        /* 6 */ {"", 339, 100},               // empty
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " " + std::to_string(row.w) + "x" + std::to_string(row.h));
        BarcodeRequest r = request(TBarCodeType::EAN13, row.text, row.w, row.h, 7, 9);
        // The same request runs twice: on a page a bad barcode leaves no trace, while the own
        // surface shows the marker.
        EXPECT_TRUE(draw(r).empty());
        r.ownSurface = true;
        EXPECT_TRUE(isInvalidMarker(draw(r), row.w, row.h)) << draw(r).rec.trace().join('|').toStdString();
    }
    // One module of bars left (hb = 1) still draws.
    EXPECT_FALSE(draw(request(TBarCodeType::EAN13, "590123412345", 339, 37)).empty());
}

TEST(Ean, NonDigitsLaterInTheTextDrawAsEmptyModules)
{
    const Drawn d = draw(request(TBarCodeType::EAN13, "59012341234x", 339, 100));
    const QStringList texts = textsOf(d);
    ASSERT_EQ(texts.size(), 13);
    EXPECT_EQ(texts.at(11), "x");
    const std::vector<Box> e = d.elements();
    ASSERT_EQ(e.size(), 95u);
    // The 12th character is the fifth in the right half: 3 + 42 + 5 + 4 * 7 = 78.
    for (int i = 78; i < 85; ++i) // the 12th character's 7 modules, before the check digit
        EXPECT_FALSE(e[i].isBar()) << i;
    // Only the range is checked, since a check digit over a letter has no meaningful value; it
    // must still be a printable digit.
    EXPECT_GE(texts.at(12).at(0), QLatin1Char('0')); // the check digit is still a digit
    EXPECT_LE(texts.at(12).at(0), QLatin1Char('9'));
}

// ---- Code 39 ----

struct WideNarrowRow {
    int w;
    // Wide width, narrow width, and the number of narrow quiet spaces before the start character.
    int a, b, q;
};

TEST(Code39, WidthsAndQuietZoneForAB12)
{
    // The text plus its two "*" makes 6 characters of 3 wide and 7 narrow widths, gap included.
    // Row 0: 6 * (24 + 21) = 270, and the quiet count is (400 - 270 + 3) div 6 = 22.
    const WideNarrowRow rows[] = {
        /* 0 */ {400, 8, 3, 22},
        /* 1 */ {900, 20, 8, 13},
        /* 2 */ {1200, 8, 3, 155}, // (24, 9) fits, u = 1
        /* 3 */ {100, 2, 1, 11},   // nothing fits
    };
    for (const WideNarrowRow &row : rows) {
        SCOPED_TRACE(row.w);
        EXPECT_EQ(FindWideNarrow(WideNarrowSymbology::Code39, 4, row.w, true), (WideNarrow{row.a, row.b}));
        const Drawn d = draw(request(TBarCodeType::Code39, "AB12", row.w, 50, 3, 4));
        const std::vector<Box> e = d.elements();
        // One quiet space fewer at the end, because the gap after the last character already
        // serves as the first of them.
        ASSERT_EQ(e.size(), size_t(row.q + 6 * 10 + row.q - 1));
        // Follows the right edge of each element, so a gap or an overlap anywhere in the row fails
        // at its index.
        int x = 3;
        for (size_t i = 0; i < e.size(); ++i) {
            ASSERT_EQ(e[i].x1, x) << i;
            ASSERT_EQ(e[i].y1, 4);
            ASSERT_EQ(e[i].y2, 54);
            x = e[i].x2;
        }
        for (int i = 0; i < row.q; ++i)
            EXPECT_TRUE(!e[i].isBar() && e[i].width() == row.b);
        // Six characters of 9 elements and a gap, exactly 3 wide each.
        for (int c = 0; c < 6; ++c) {
            int wide = 0;
            for (int k = 0; k < 9; ++k) {
                const Box &el = e[row.q + 10 * c + k];
                // A character begins and ends with a bar, so the even elements are bars; the
                // tenth, its gap, is a space.
                EXPECT_EQ(el.isBar(), k % 2 == 0);
                EXPECT_TRUE(el.width() == row.a || el.width() == row.b);
                wide += el.width() == row.a;
            }
            EXPECT_EQ(wide, 3) << c;
            EXPECT_EQ(e[row.q + 10 * c + 9].width(), row.b);
        }
        EXPECT_LE(x, 3 + row.w);
    }
}

TEST(Code39, TooNarrowGivesTheMarker)
{
    BarcodeRequest r = request(TBarCodeType::Code39, "AB12", 30, 50);
    EXPECT_TRUE(draw(r).empty());
    r.ownSurface = true;
    EXPECT_TRUE(isInvalidMarker(draw(r), 30, 50));
    // With the smallest widths, 2 and 1, a character takes 3 * 2 + 7 = 13 columns; the other 18
    // are for the quiet zones.
    r.width = 13 * 6 + 18; // the least width that draws
    EXPECT_GT(draw(r).elements().size(), 60u);
    // Unlike a width that is too small, an empty text does not count as invalid and gets no
    // marker.
    r.text.clear(); // empty: nothing, even on the own surface
    EXPECT_TRUE(draw(r).empty());
}

TEST(Code39, CharactersNotInTheTableAreAllNarrow)
{
    const std::vector<Box> e = draw(request(TBarCodeType::Code39, "ab", 400, 50)).elements();
    // The count passed is the text alone; start and stop are added inside, hence the factor 4 for
    // two characters in the next line.
    const WideNarrow wn = FindWideNarrow(WideNarrowSymbology::Code39, 2, 400, true);
    const int q = (400 - (3 * wn.wide + 7 * wn.narrow) * 4 + wn.narrow) / (2 * wn.narrow);
    // Elements 0 to 9 after the quiet zone belong to the opening "*". Lower case is not converted:
    // it draws characters without a wide element, where a known one has three.
    for (int k = 10; k < 30; ++k) // "a" and "b" with their gaps
        EXPECT_EQ(e[q + k].width(), wn.narrow) << k;
    EXPECT_EQ(e[q + 1].width(), wn.wide); // "*" starts narrow bar, wide space
}

TEST(Code39, Character1IsWideNarrowNarrowWideNarrowNarrowNarrowNarrowWide)
{
    const std::vector<Box> e = draw(request(TBarCodeType::Code39, "1", 200, 20)).elements();
    const WideNarrow wn = FindWideNarrow(WideNarrowSymbology::Code39, 1, 200, true);
    // Three characters here: "1" and a "*" on either side.
    const int q = (200 - (3 * wn.wide + 7 * wn.narrow) * 3 + wn.narrow) / (2 * wn.narrow);
    const int expected[9] = {1, 0, 0, 1, 0, 0, 0, 0, 1};
    // Skips the quiet zone and the ten elements of the opening "*".
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(e[q + 10 + k].width(), expected[k] ? wn.wide : wn.narrow) << k;
}

TEST(WideNarrowChoice, ZeroUnitFallsBackToTheNextCandidate)
{
    struct Row {
        WideNarrowSymbology s;
        int n, w;
        bool clear;
        WideNarrow expected;
    };
    // A pair can fit while its unit is still 0. With 17 characters (24, 9) needs 19 * 135 + 180 =
    // 2745, but the unit only reaches 1 at D = 2755. In between, as at 2750, the choice must move
    // on to (20, 8) instead of returning zero widths. At D itself a unit of 1 gives (8, 3). Row 7
    // is narrower than the 44 columns such a symbol needs and still gets (2, 1), so the caller has
    // to test the width itself.
    const Row rows[] = {
        // Code 39, 17 characters: (24, 9) needs 2745, D = 2755.
        /* 0 */ {WideNarrowSymbology::Code39, 17, 2750, true, {20, 8}},
        /* 1 */ {WideNarrowSymbology::Code39, 17, 2755, true, {8, 3}},
        // Clear zone off: (24, 9) needs 135 * 6 = 810, D = 870 + 171.
        /* 2 */ {WideNarrowSymbology::Code39, 4, 810, false, {20, 8}},
        /* 3 */ {WideNarrowSymbology::Code39, 4, 1041, false, {8, 3}},
        // Interleaved 2 of 5, 4 digits, clear zone off: (24, 9) needs 372, D = 711.
        /* 4 */ {WideNarrowSymbology::Interleaved2Of5, 4, 372, false, {20, 8}},
        /* 5 */ {WideNarrowSymbology::Interleaved2Of5, 4, 711, false, {8, 3}},
        /* 6 */ {WideNarrowSymbology::Interleaved2Of5, 4, 300, true, {10, 4}},
        /* 7 */ {WideNarrowSymbology::Interleaved2Of5, 4, 36, true, {2, 1}},
        // a = 3 uses the smaller quiet count: I2of5 (3,1) with n = 4 needs 20 + 36 + 8 = 64.
        /* 8 */ {WideNarrowSymbology::Interleaved2Of5, 4, 64, true, {3, 1}},
        /* 9 */ {WideNarrowSymbology::Code39, 4, 112, true, {3, 1}}, // 16 + 16 * 6
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const Row &r = rows[i];
        EXPECT_EQ(FindWideNarrow(r.s, r.n, r.w, r.clear), r.expected) << "row " << i;
    }
    // Drawn, the long Code 39 text uses the fallback widths and a sane quiet zone.
    const QByteArray text(17, 'A');
    const std::vector<Box> e = draw(request(TBarCodeType::Code39, text, 2750, 30)).elements();
    // Checked first because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front().width(), 8);
    EXPECT_LE(e.back().x2, 2750);
}

// ---- Interleaved 2 of 5, ITF-14 ----

TEST(Interleaved, OddTextGetsALeadingZero)
{
    // Digits are coded in pairs, one in the bars and one in the spaces, so an odd count is filled
    // up on the left.
    EXPECT_EQ(draw(request(TBarCodeType::Interleaved2Of5, "123", 300, 60)).rec.trace(),
              draw(request(TBarCodeType::Interleaved2Of5, "0123", 300, 60)).rec.trace());
}

TEST(Interleaved, Text1234AtW300WithBearerBars)
{
    const Drawn d = draw(request(TBarCodeType::Interleaved2Of5, "1234", 300, 60, 0, 0));
    const std::vector<Box> &boxes = d.boxes;
    ASSERT_GE(boxes.size(), 2u);
    // The two bearer bars are drawn last, after all elements, and are taken from the end of the
    // list.
    const Box &top = boxes[boxes.size() - 2];
    const Box &bottom = boxes.back();
    EXPECT_TRUE(top.isBar() && bottom.isBar());
    EXPECT_EQ(QRect(QPoint(top.x1, top.y1), QPoint(top.x2, top.y2)), QRect(QPoint(72, 0), QPoint(232, 8)));
    EXPECT_EQ(QRect(QPoint(bottom.x1, bottom.y1), QPoint(bottom.x2, bottom.y2)), QRect(QPoint(72, 52), QPoint(232, 60)));

    std::vector<Box> e(boxes.begin(), boxes.end() - 2);
    // Quiet zone, start, two digit pairs of ten elements, stop, quiet zone.
    ASSERT_EQ(e.size(), size_t(18 + 4 + 2 * 10 + 3 + 17));
    for (int i = 0; i < 18; ++i)
        EXPECT_TRUE(!e[i].isBar() && e[i].width() == 4);
    EXPECT_EQ(e[18].x1, 72);
    // Start: narrow bar, narrow space, narrow bar, narrow space.
    for (int i = 18; i < 22; ++i)
        EXPECT_EQ(e[i].width(), 4);
    // "1" in the bars and "2" in the spaces: W N N N W / N W N N W.
    const int pair[10] = {10, 4, 4, 10, 4, 4, 4, 4, 10, 10};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(e[22 + k].width(), pair[k]) << k;
        EXPECT_EQ(e[22 + k].isBar(), k % 2 == 0);
    }
    // Stop: wide bar, narrow space, narrow bar, then 17 spaces.
    EXPECT_EQ(e[42].width(), 10);
    EXPECT_EQ(e[43].width(), 4);
    EXPECT_EQ(e[44].width(), 4);
    // The stop's wide bar is a, not 2b: the bars end at 234, past the bearer bars' 232.
    EXPECT_EQ(e[44].x2, 234);
    for (size_t i = 45; i < e.size(); ++i)
        EXPECT_TRUE(!e[i].isBar() && e[i].width() == 4);
}

TEST(Interleaved, TooNarrowAndEmpty)
{
    // The leading zero counts: "123" is measured as four digits, which gives the 44.
    BarcodeRequest r = request(TBarCodeType::Interleaved2Of5, "123", 43, 60); // 7 * 4 + 16 = 44
    r.ownSurface = true;
    EXPECT_TRUE(isInvalidMarker(draw(r), 43, 60));
    r.width = 44;
    EXPECT_FALSE(isInvalidMarker(draw(r), 44, 60));
    r.text.clear();
    EXPECT_TRUE(draw(r).empty());
}

TEST(Itf14, CheckDigitAndLeadingZero)
{
    // The reference already has all 14 digits, so each shorter text below must be completed to
    // exactly this one.
    const QStringList expected = draw(request(TBarCodeType::Interleaved2Of5, "05901234123457", 600, 100)).rec.trace();
    EXPECT_EQ(draw(request(TBarCodeType::ITF14, "590123412345", 600, 100)).rec.trace(), expected);
    // Thirteen digits count as a number that has its check digit: only the zero goes in front, and
    // no fourteenth digit is computed.
    EXPECT_EQ(draw(request(TBarCodeType::ITF14, "5901234123457", 600, 100)).rec.trace(), expected);
    EXPECT_EQ(draw(request(TBarCodeType::ITF14, "05901234123457", 600, 100)).rec.trace(), expected);
    // 14 or more go unchanged.
    EXPECT_EQ(draw(request(TBarCodeType::ITF14, "123456789012345", 600, 100)).rec.trace(),
              draw(request(TBarCodeType::Interleaved2Of5, "123456789012345", 600, 100)).rec.trace());
    // Eleven digits, one fewer than the shortest accepted text, are refused rather than padded;
    // padding happens earlier, in the element, and only for bound fields.
    BarcodeRequest r = request(TBarCodeType::ITF14, "59012341234", 600, 100);
    EXPECT_TRUE(draw(r).empty());
    r.ownSurface = true;
    EXPECT_TRUE(isInvalidMarker(draw(r), 600, 100));
}

// ---- Code 128 ----

TEST(Code128, Codewords)
{
    struct Row {
        QByteArray text;
        bool gs1;
        // Start code, data and check value; the stop pattern is not in the list and is added when
        // drawing.
        std::vector<int> expected;
    };
    // The check value is the start code plus each codeword times its position, modulo 103. Row 0:
    // 105 + 12 + 68 + 168 + 312 = 665, which leaves 47. Codes 103, 104 and 105 start sets A, B and
    // C; 98 shifts one character, 99 and 100 switch to C and B. An odd digit after pairs goes out
    // in B: row 1 ends with 100, 21 for "5". The literals in rows 5 and 6 are split where a
    // following letter would be read as part of the hex escape.
    const Row rows[] = {
        /* 0 */ {"12345678", false, {105, 12, 34, 56, 78, 47}},
        /* 1 */ {"12345", false, {105, 12, 34, 100, 21, 54}},
        /* 2 */ {"AB1234CD", false, {104, 33, 34, 99, 12, 34, 100, 35, 36, 102}},
        /* 3 */ {"2712345012345", false, {105, 27, 12, 34, 50, 12, 34, 100, 21, 45}},
        /* 4 */ {"abc", false, {104, 65, 66, 67, 90}},
        /* 5 */ {QByteArray("a\x01" "b"), false, {104, 65, 98, 65, 66, 0}},       // SHIFT in B, stays B
        /* 6 */ {QByteArray("\x01" "a\x02"), false, {103, 65, 98, 65, 66, 102}},  // SHIFT in A, stays A
        /* 7 */ {"", false, {105, 2}},
        /* 8 */ {"", true, {105, 102, 1}},
        /* 9 */ {"1234", false, {105, 12, 34, 82}},
        /* 10 */ {"A1234", false, {104, 33, 99, 12, 34, 95}},
        /* 11 */ {"123", false, {104, 17, 18, 19, 8}},                   // too short for C
        /* 12 */ {"0101234567890128", true, {105, 102, 1, 1, 23, 45, 67, 89, 1, 28, 63}},
        /* 13 */ {QByteArray("\x01\x02" "ab"), false, {103, 65, 66, 100, 65, 66, 57}}, // A, then CODE B
        /* 14 */ {QByteArray("\x7f"), false, {104, 95, 96}},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        const auto cw = EncodeCode128(rows[i].text, rows[i].gs1);
        ASSERT_TRUE(cw.has_value());
        EXPECT_EQ(*cw, rows[i].expected);
    }
}

TEST(Code128, NotEncodable)
{
    EXPECT_FALSE(EncodeCode128(QByteArray("AB\x80"), false).has_value()); // above 127
    EXPECT_FALSE(EncodeCode128(QByteArray("\xff"), true).has_value());
    // A lower-case letter needs set B and a control character set A, so each pair costs the
    // letter, a SHIFT and the control character.
    QByteArray alternating;
    for (int i = 0; i < 140; ++i)
        alternating += QByteArray("a\x01", 2); // 3 codewords a pair: 422 in all
    EXPECT_FALSE(EncodeCode128(alternating, false).has_value());
    EXPECT_EQ(EncodeCode128(alternating.left(264), false)->size(), 398u); // 132 pairs: start + 396 + check
    // 133 pairs: 1 + 399 + 1 = 401. One more pair makes 404 and is refused.
    EXPECT_EQ(EncodeCode128(alternating.left(266), false)->size(), 401u); // the longest list
    EXPECT_FALSE(EncodeCode128(alternating.left(268), false).has_value());
    EXPECT_EQ(EncodeCode128(QByteArray(798, '5'), false)->size(), 401u); // Start C, 399 pairs, check
    // The odd last digit adds a switch to B and one character, 403 in all, where 798 digits fit
    // exactly.
    EXPECT_FALSE(EncodeCode128(QByteArray(799, '5'), false).has_value());
    EXPECT_FALSE(EncodeCode128(QByteArray(100000, '5'), false).has_value());
    BarcodeRequest r = request(TBarCodeType::Code128, "AB\x80", 600, 40);
    // Text that Code 128 cannot encode leaves even the own surface empty, where EAN and Code 39
    // would show the marker.
    r.ownSurface = true;
    EXPECT_TRUE(draw(r).empty());
    r.text = alternating;
    // Wide enough for 422 codewords of 11 modules, so only the length limit can be what stops the
    // draw.
    r.width = 100000;
    EXPECT_TRUE(draw(r).empty());
}

TEST(Code128, ModuleAndQuietZone)
{
    // 79 modules: start 11, four pairs 44, check 11, stop 13. The module is 600 div 79 = 7, and
    // the quiet zone (600 - 553 + 7) div 14 = 3 modules, or 21 pixels.
    const Drawn d = draw(request(TBarCodeType::Code128, "12345678", 600, 40, 5, 0));
    const std::vector<Box> e = d.elements();
    // Background first, in the background colour.
    ASSERT_FALSE(d.boxes.empty());
    EXPECT_EQ(d.boxes[0].outline, kWhite);
    // The background ends at 600 and not at 605: it covers 85 whole modules, 595 pixels, and
    // leaves the remainder alone.
    EXPECT_EQ(QRect(QPoint(d.boxes[0].x1, d.boxes[0].y1), QPoint(d.boxes[0].x2, d.boxes[0].y2)),
              QRect(QPoint(5, 0), QPoint(600, 40)));
    // Each quiet zone is a single space here, around six codewords of 6 elements and a stop of 7.
    ASSERT_EQ(e.size(), 1u + 6 * 6 + 7 + 1);
    EXPECT_FALSE(e.front().isBar());
    EXPECT_EQ(e.front().width(), 21);
    EXPECT_EQ(e[1].x1, 5 + 21);
    EXPECT_EQ(e[1].width(), 2 * 7); // Start C = 2 1 1 2 3 2
    EXPECT_EQ(e.back().x2, 5 + 595);
    EXPECT_FALSE(e.back().isBar());
    EXPECT_EQ(e[e.size() - 2].width(), 2 * 7); // the stop ends with a 2-module bar
    EXPECT_TRUE(e[e.size() - 2].isBar());

    // At one pixel per module the symbol fills 79 columns exactly; one column fewer and nothing is
    // drawn.
    const Drawn narrow = draw(request(TBarCodeType::Code128, "12345678", 79, 40));
    ASSERT_FALSE(narrow.elements().empty());
    EXPECT_TRUE(narrow.elements().front().isBar()); // Q = 0: no quiet space
    EXPECT_EQ(narrow.elements().back().x2, 79);
    EXPECT_TRUE(draw(request(TBarCodeType::Code128, "12345678", 78, 40)).empty());
}

TEST(Code128, EmptyTextsDrawStartCheckAndStop)
{
    const std::vector<Box> c128 = draw(request(TBarCodeType::Code128, "", 35, 10)).elements(); // 35 = 11*2 + 13
    ASSERT_EQ(c128.size(), 6u + 6 + 7);
    // FNC1 adds 11 modules to the 35. At these widths no quiet zone is left, so the elements begin
    // with the start code.
    const std::vector<Box> gs1 = draw(request(TBarCodeType::EAN128, "", 46, 10)).elements();
    ASSERT_EQ(gs1.size(), 6u * 3 + 7);
    // FNC1 = 4 1 1 1 3 1.
    const int fnc1[6] = {4, 1, 1, 1, 3, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(gs1[6 + k].width(), fnc1[k]) << k;
}

// ---- POSTNET and FIM ----

TEST(PostNet, Text12345AtR96)
{
    BarcodeRequest r = request(TBarCodeType::PostNet, "12345", 500, 100, 2, 3);
    // At 96 the pitch is 4, a bar of 2 and a space of 2, and the bars are 12 or 5 rows high. The
    // request's 500 by 100 has no influence on this.
    r.resolution = 96;
    const Drawn d = draw(r);
    const std::vector<Box> bars = d.bars();
    ASSERT_EQ(bars.size(), 32u); // frame + 6 digits (check digit 5) + frame
    // Five bars a digit, 1 for a full and 0 for a half bar, with two full ones in each. The digit
    // sum 15 needs 5 to reach 20, so the code for 5 appears twice.
    const QByteArray expected = "1" "00011" "00101" "00110" "01001" "01010" "01010" "1";
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bars[i].x1, 2 + 4 * i);
        EXPECT_EQ(bars[i].width(), 2);
        EXPECT_EQ(bars[i].y2, 3 + 12);
        // All bars share the bottom edge; a half bar starts lower instead of ending higher.
        EXPECT_EQ(bars[i].y1, expected[i] == '1' ? 3 : 3 + 12 - 5);
    }
    // A half bar has the background above it; every bar but the last is followed by a space.
    int halfBackgrounds = 0, spaces = 0;
    for (const Box &b : d.boxes) {
        if (b.isBar())
            continue;
        if (b.y2 == 3 + 7)
            ++halfBackgrounds;
        else if (b.y1 == 3 && b.y2 == 15 && b.width() == 2)
            ++spaces;
    }
    // Three half bars in each of the six digits.
    EXPECT_EQ(halfBackgrounds, 18);
    EXPECT_EQ(spaces, 31);
}

TEST(PostNet, CheckDigitLengthByKind)
{
    struct Row {
        TBarCodeType kind;
        QByteArray text;
        int bars;
    };
    // The count is 2 frame bars plus 5 for each digit. A text no longer than the m of its kind
    // gets a check digit, a longer one goes as it is: for PostnetZip "1234" becomes five digits
    // and 27 bars, while "123456" stays at six and 32. Empty text does not even draw the frame.
    const Row rows[] = {
        /* 0 */ {TBarCodeType::PostNet, "123456789012", 62},   // 12 characters: no check digit
        /* 1 */ {TBarCodeType::PostNet, "12345678901", 62},    // 11: check digit
        /* 2 */ {TBarCodeType::PostNet, "123456", 37},         // fewer than 10: m = 9, check digit
        /* 3 */ {TBarCodeType::PostnetZip, "123456", 32},      // m = 5: none
        /* 4 */ {TBarCodeType::PostnetZip, "1234", 27},
        /* 5 */ {TBarCodeType::PostNetZipPlus4, "123456789", 52},
        /* 6 */ {TBarCodeType::PostNetZipPlus4, "1234567890", 52},
        /* 7 */ {TBarCodeType::Postnet11, "12345678901", 62},
        /* 8 */ {TBarCodeType::PostNet, "", 0},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        BarcodeRequest r = request(rows[i].kind, rows[i].text, 10, 10);
        r.resolution = 96;
        EXPECT_EQ(int(draw(r).bars().size()), rows[i].bars) << "row " << i;
    }
    EXPECT_EQ(postnetCheckDigit("12345"), 5);
    // The sum 10 is already a multiple of ten, so the digit is 0.
    EXPECT_EQ(postnetCheckDigit("55"), 0);
}

TEST(PostNet, LowResolutionUsesTheScreenAndTinyOnesDrawNothing)
{
    BarcodeRequest r = request(TBarCodeType::PostNet, "12345", 10, 10);
    // So low a resolution is replaced by the screen's 192, which doubles the heights seen at 96.
    r.resolution = 4;
    r.screenPpi = 192; // pitch 9: bar 4, space 5; full 24, half 10
    const std::vector<Box> bars = draw(r).bars();
    ASSERT_EQ(bars.size(), 32u);
    EXPECT_EQ(bars[1].x1, 9);
    EXPECT_EQ(bars[0].width(), 4);
    EXPECT_EQ(bars[0].y2 - bars[0].y1, 24);
    EXPECT_EQ(bars[1].y2 - bars[1].y1, 10);
    // Ten is used as it stands, without going to the screen value, and the pitch rounds away to
    // nothing.
    r.resolution = 10; // pitch 0
    EXPECT_TRUE(draw(r).empty());
}

TEST(Fim, PatternsAtR96)
{
    struct Row {
        TBarCodeType kind;
        const char *bars; // positions 1-9
    };
    const Row rows[] = {
        /* 0 */ {TBarCodeType::FIMA, "110010011"},
        /* 1 */ {TBarCodeType::FIMB, "101101101"},
        /* 2 */ {TBarCodeType::FIMC, "110101011"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bars);
        // Text and a size of 1 by 1 are given to show that neither matters: the mark follows from
        // kind, position and resolution.
        BarcodeRequest r = request(row.kind, "ignored", 1, 1, 5, 6);
        r.resolution = 96;
        const std::vector<Box> e = draw(r).elements();
        // Nine positions, each a 3-pixel bar slot and a 3-pixel space. A 0 in the pattern still
        // draws its slot, in the background colour.
        ASSERT_EQ(e.size(), 18u);
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(e[i].x1, 5 + 3 * i);
            EXPECT_EQ(e[i].width(), 3);
            EXPECT_EQ(e[i].y1, 6);
            EXPECT_EQ(e[i].y2, 66);
            EXPECT_EQ(e[i].isBar(), i % 2 == 0 && row.bars[i / 2] == '1') << i;
        }
    }
}

TEST(DrawBarcode, OrdinalsOutsideTheEnumerationDrawNothing)
{
    // The enumeration runs from 0 to 14, so -1 and 15 are the nearest values outside it.
    for (int kind : {-1, 15, 99}) {
        BarcodeRequest r = request(TBarCodeType::Code39, "AB12", 400, 50);
        r.kind = kind;
        // Set so that an invalid marker would show up; an unknown kind must not draw one either.
        r.ownSurface = true;
        EXPECT_TRUE(draw(r).empty()) << kind;
    }
    EXPECT_STREQ(barCodeTypeName(14), "EAN128");
    EXPECT_EQ(barCodeTypeFromName("PostNetZipPlus4"), 5);
    // Names are matched with their case, and an unknown name gives -1.
    EXPECT_EQ(barCodeTypeFromName("ean13"), -1);
}

// Every kind, many sizes and texts: never an empty or inverted rectangle,
// never a bar outside the element's columns (FIM and POSTNET excepted: they
// do not depend on the element's size).
TEST(DrawBarcode, NoEmptyRectanglesAndBarsStayInside)
{
    // The length is passed for the text with a leading zero byte, which would otherwise end the
    // string at once.
    const QByteArray texts[] = {"", "0", "12", "123", "AB12", "590123412345", "5901234123457", "5512345",
                                "ab\x01\x7f~", QByteArray(40, '7'), QByteArray("\x00\xff\x80 9", 5),
                                "x2345678901234", QByteArray(280, 'Z')};
    const int sizes[][2] = {{0, 0}, {1, 1}, {30, 5}, {79, 12}, {113, 12}, {150, 40}, {339, 100}, {1000, 13}};
    for (int kind = 0; kind < 15; ++kind)
        for (const QByteArray &text : texts)
            for (const auto &sz : sizes)
                for (bool own : {false, true}) {
                    BarcodeRequest r = request(TBarCodeType(kind), text, sz[0], sz[1], 3, 2);
                    r.ownSurface = own;
                    // Even widths run with the clear zone and odd ones without, so both settings
                    // are covered without doubling the number of draws.
                    r.clearZone = sz[0] % 2 == 0;
                    const Drawn d = draw(r);
                    for (const Box &b : d.boxes) {
                        ASSERT_GT(b.x2, b.x1) << kind << " " << text.toStdString() << " " << sz[0];
                        ASSERT_GT(b.y2, b.y1) << kind << " " << text.toStdString() << " " << sz[0];
                        // Kinds 3 to 6 are the POSTNET ones and 11 to 13 the FIM ones.
                        const bool sizeFree = kind >= 3 && kind <= 6 ? true : kind >= 11 && kind <= 13;
                        if (b.isBar() && !sizeFree) {
                            // On the own surface the marker starts at 0, left of the requested
                            // position 3. Only bars are held to these limits; a background may be
                            // wider.
                            ASSERT_GE(b.x1, own ? 0 : 3) << kind << " " << text.toStdString() << " " << sz[0];
                            ASSERT_LE(b.x2, 3 + sz[0]) << kind << " " << text.toStdString() << " " << sz[0];
                        }
                    }
                }
}

} // namespace
