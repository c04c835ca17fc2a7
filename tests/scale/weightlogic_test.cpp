// The weight poll, "Ağırlık Gir", the transfer and the automatic transfer on
// the screen's texts.
#include "scale/weightlogic.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "qt_gtest_print.h"

#include <gtest/gtest.h>
#include <vector>

#include <cmath>
#include <iterator>
#include <random>

using namespace velmora;
using namespace velmora::scale;

namespace {

const QString kStart = QStringLiteral("start");

WeightScreen openScreen(const QString &scaleType = QStringLiteral("TEM"), const QString &decimals = QStringLiteral("3"),
                        const QString &price = QStringLiteral("10"))
{
    WeightScreen s;
    s.portOpen = true;
    s.scaleType = scaleType;
    s.decimals = decimals;
    s.price = price;
    s.saleType = kSaleTypeKilo;
    s.mode = kModeWeighed;
    s.weightDisplay = kStart;
    s.amountDisplay = QStringLiteral("7,00");
    s.weightBox = kStart;
    s.manualWeightBox = kStart;
    s.amountBox = kStart;
    return s;
}

struct PollCase {
    const char *chunk;
    const char *scaleType;
    const char *decimals;
    const char *price;
    // expected; nullptr: unchanged ("start", or "7,00" for the amount display)
    const char *display;
    const char *weightBox;
    const char *manualBox;
    const char *amountDisplay;
    const char *amountBox;
};

const PollCase kPollCases[] = {
    // 0: plus branch, the worked example: the amount box takes the amount from before the poll
    {"+  1.234\r\n", "TEM", "3", "10", "1.234", "1234", nullptr, "12,34", "7,00"},
    // 1: a "-" in another frame (here the start of the next) is no sign of this one
    {"+  1.234\r\n-", "TEM", "3", "10", "1.234", "1234", nullptr, "12,34", "7,00"},
    // 2: minus and point, no plus: point branch; a "TEM" reading puts whole grams
    //    without sign into the weight box and the manual weight box
    {"-  0.750\r\n", "TEM", "3", "10", "-0.750", "0750", "0750", "-7,50", nullptr},
    // 3: minus branch (no point, no plus)
    {"-  01234\r\n", "TEM", "3", "10", "-01234", "01234", nullptr, "-12,34", nullptr},
    // 4: "CAS" point reading loses its point on the display and the boxes
    {"  01.234\r\n", "CAS", "3", "10", "01234", "01234", "01234", "12,34", nullptr},
    // 5: the same reading from "TEM" keeps it on the display, grams in the boxes; the amount is the same
    {"  01.234\r\n", "TEM", "3", "10", "01.234", "01234", "01234", "12,34", nullptr},
    // 6: scale type compared exactly: "cas" is neither: the boxes take the field as written
    {"  01.234\r\n", "cas", "3", "10", "01.234", "01.234", "01.234", "12,34", nullptr},
    // 7: a point at position 1: the field starts at the first character
    //    (five decimals hold no whole number of grams: the boxes are emptied)
    {".52345\r\n", "TEM", "3", "10", ".52345", "", "", "523,45", nullptr},
    // 8: a third integer digit before the field's start is not lost: the number is taken whole
    //    (two decimals: the grams are 123450, whatever the decimal setting says)
    {"  123.45\r\n", "TEM", "3", "10", "123.45", "123450", "123450", "123,45", nullptr},
    // 9: 4 characters after stripping: ignored
    {"  0.52\r\n", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 10: 5 characters: accepted
    {"  0.525\r\n", "TEM", "3", "10", "0.525", "0525", "0525", "5,25", nullptr},
    // 11: no sign and no point: ignored
    {"  1234\r\n", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 12: the plus wins over a point before it; nothing after the plus: ignored
    {"  1.234 +\r\n", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 13: "kg" right after the number is kilograms: the number without it
    {"+ 1.234kg\r\n", "TEM", "3", "10", "1.234", "1234", nullptr, "12,34", "7,00"},
    // 14: decimal setting 2: the weight box holds grams (12.34 kg is 12340 g)
    {"+  12.34\r\n", "TEM", "2", "10", "12.34", "12340", nullptr, "123,40", "7,00"},
    // 15: decimal setting 1 and 0
    {"+  123.4\r\n", "TEM", "1", "10", "123.4", "123400", nullptr, "1234,00", "7,00"},
    {"+  1.234\r\n", "TEM", "0", "10", "1.234", "1234", nullptr, "12340,00", "7,00"},
    // 17: decimal setting 5: the amount is 0
    {"+  1.234\r\n", "TEM", "5", "10", "1.234", "1234", nullptr, "0,00", "7,00"},
    // 18: decimal setting x counts as 0: w × price
    {"+  1.234\r\n", "TEM", "x", "10", "1.234", "1234", nullptr, "12340,00", "7,00"},
    // 19: a price with a decimal comma; a price that is not a number counts as 0
    {"+  2.000\r\n", "TEM", "3", "12,5", "2.000", "2000", nullptr, "25,00", "7,00"},
    {"+  2.000\r\n", "TEM", "3", "abc", "2.000", "2000", nullptr, "0,00", "7,00"},
    // 21: the newest whole frame of a chunk is shown (the freshest weight)
    {"+  1.234\r\n+  2.000\r\n", "TEM", "3", "10", "2.000", "2000", nullptr, "20,00", "7,00"},
    // 22: the tail of a frame split across two polls: ignored
    {"34\r\n", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 23: the head of a split frame: too short, ignored
    {"+  1.", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 24: STX and ETX end frames: the frame between them is read, the "+" before the STX is a frame of its own
    {"+\x02 1.234\x03", "TEM", "3", "10", "1.234", "1234", "1234", "12,34", nullptr},
    // 25: a reading cut by the poll: the field reaches the end of the read; missed
    {"+  12.34", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 26: the same for a point reading and a minus reading
    {"  0.750", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"-  01234", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 28: a space after the field is something after it: taken
    {"+  1.234 ", "TEM", "3", "10", "1.234", "1234", nullptr, "12,34", "7,00"},
    // 29: 100 kg and more: the 8 characters end inside the number, which is taken whole
    {"+  123.456\r\n", "TEM", "3", "10", "123.456", "123456", nullptr, "1234,56", "7,00"},
    {"  123.456\r\n", "TEM", "3", "10", "123.456", "123456", "123456", "1234,56", nullptr},
    {"  123.456\r\n", "CAS", "3", "10", "123456", "123456", "123456", "1234,56", nullptr},
    {"-   1234567\r\n", "TEM", "3", "10", "-1234567", "1234567", nullptr, "-12345,67", nullptr},
    // 33: the whole number reaching the end of the read is still a cut frame
    {"+  123.456", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 34: point readings of a scale with fewer decimals: whole grams in both
    //     boxes (never 1234 g for 12.34 kg, nor 15 g for 1.5 kg)
    {"  12.34\r\n", "TEM", "2", "10", "12.34", "12340", "12340", "123,40", nullptr},
    {"  001.5\r\n", "TEM", "1", "10", "001.5", "001500", "001500", "15,00", nullptr},
    {"  12.34\r\n", "CAS", "2", "10", "1234", "12340", "12340", "123,40", nullptr},
    {"-  01.50\r\n", "TEM", "2", "10", "-01.50", "01500", "01500", "-15,00", nullptr},
    // 38: an overload mark: shown as sent, no weight and no amount
    {"+  OL\r\n", "TEM", "3", "10", "OL", "", "", "", nullptr},
    {"  -OL-\r\n", "TEM", "3", "10", "-OL-", "", "", "", nullptr},
    // 40: another unit: shown with it, no weight and no amount
    {"+ 12.345 lb\r\n", "TEM", "3", "10", "12.345 lb", "", "", "", nullptr},
    // 41: a unit or a mark that reaches the end of a read may go on: missed
    {"+ 12.345 l", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"+  O", "TEM", "3", "10", nullptr, nullptr, nullptr, nullptr, nullptr},
    // 43: a motion mark before the sign: the number read through it
    {"US,GS,+  1.064\r\n", "TEM", "3", "10", "1.064", "1064", nullptr, "10,64", "7,00"},
};

class PollTable : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollTable, WritesTheCopyTable)
{
    const PollCase &c = GetParam();
    WeightScreen s = openScreen(QString::fromLatin1(c.scaleType), QString::fromLatin1(c.decimals),
                                QString::fromUtf8(c.price));
    const QString chunk = QString::fromLatin1(c.chunk);
    pollWeight(s, chunk);
    const auto expect = [](const char *e, const QString &unchanged) {
        return e ? QString::fromLatin1(e) : unchanged;
    };
    EXPECT_EQ(s.rawChunk, chunk);
    EXPECT_EQ(s.weightDisplay, expect(c.display, kStart));
    EXPECT_EQ(s.weightBox, expect(c.weightBox, kStart));
    EXPECT_EQ(s.manualWeightBox, expect(c.manualBox, kStart));
    EXPECT_EQ(s.amountDisplay, expect(c.amountDisplay, QStringLiteral("7,00")));
    EXPECT_EQ(s.amountBox, expect(c.amountBox, kStart));
}

INSTANTIATE_TEST_SUITE_P(Chunks, PollTable, ::testing::ValuesIn(kPollCases));

TEST(Poll, ClosedPortChangesNothing)
{
    WeightScreen s = openScreen();
    s.portOpen = false;
    s.rawChunk = QStringLiteral("old");
    const WeightScreen before = s;
    pollWeight(s, QStringLiteral("+  1.234\r\n"));
    EXPECT_EQ(s.rawChunk, before.rawChunk);
    EXPECT_EQ(s.weightDisplay, before.weightDisplay);
    EXPECT_EQ(s.amountDisplay, before.amountDisplay);
}

TEST(Poll, EmptyReadEmptiesOnlyTheRawChunk)
{
    WeightScreen s = openScreen();
    pollWeight(s, QStringLiteral("+  1.234\r\n"));
    pollWeight(s, QString());
    EXPECT_EQ(s.rawChunk, QString());
    EXPECT_EQ(s.weightDisplay, "1.234");
    EXPECT_EQ(s.amountDisplay, "12,34");
}

// A reading cut by the poll is missed, the rest of it in the next read is no
// reading either, and the next whole reading is taken.
TEST(Poll, ACutReadingIsMissedAndTheNextWholeOneTaken)
{
    WeightScreen s = openScreen();
    pollWeight(s, QStringLiteral("+  12.34"));
    EXPECT_EQ(s.weightDisplay, kStart);
    pollWeight(s, QStringLiteral("5\r\n"));
    EXPECT_EQ(s.weightDisplay, kStart);
    EXPECT_EQ(s.amountDisplay, QStringLiteral("7,00"));
    pollWeight(s, QStringLiteral("+  12.345\r\n"));
    EXPECT_EQ(s.weightDisplay, QStringLiteral("12.345"));
    EXPECT_EQ(s.weightBox, QStringLiteral("12345"));
}

// Only whole frames are read. A read that begins inside a frame (just after
// the port was opened, until a poll reads nothing, or after a read that ended
// inside a frame) holds no reading before its first frame end.
struct CutCase {
    const char *name;
    std::vector<const char *> polls; // the reads of one open port, in order
    const char *display;             // after the last poll; nullptr: never a reading
    const char *weightBox;
};

class FrontCutTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(FrontCutTable, OnlyWholeFramesAreRead)
{
    const CutCase &c = GetParam();
    WeightScreen s = openScreen();
    FrameSync frames; // the port was just opened
    for (const char *poll : c.polls) {
        const QString chunk = QString::fromLatin1(poll);
        pollWeight(s, chunk, frames.frontCut());
        frames.read(chunk);
    }
    EXPECT_EQ(s.weightDisplay, c.display ? QString::fromLatin1(c.display) : kStart) << c.name;
    EXPECT_EQ(s.weightBox, c.weightBox ? QString::fromLatin1(c.weightBox) : kStart) << c.name;
    if (!c.display) {
        EXPECT_EQ(s.manualWeightBox, kStart) << c.name;
        EXPECT_EQ(s.amountDisplay, QStringLiteral("7,00")) << c.name;
    }
}

const CutCase kCutCases[] = {
    {"first read after opening begins in a frame", {"2.345\r\n  12.345\r\n"}, "12.345", "12345"},
    {"first read after opening begins in a signed frame", {"2.345\r\n+  12.345\r\n"}, "12.345", "12345"},
    {"first read after opening, tail only", {"2.345\r\n"}, nullptr, nullptr},
    {"first read after opening, no frame end at all", {" 12.345"}, nullptr, nullptr},
    {"a quiet poll after opening: the next read is whole", {"", "  0.750\r\n"}, "0.750", "0750"},
    {"a plus frame cut after its first digit", {"", "+  1", "2.345\r\n"}, nullptr, nullptr},
    {"a point frame cut after its first digit", {"", "  1", "2.345\r\n"}, nullptr, nullptr},
    {"a minus frame cut after its sign loses no sign", {"", "-", "  12.345\r\n"}, nullptr, nullptr},
    {"the next whole frame after a cut is taken", {"", "+  1", "2.345\r\n", "  12.345\r\n"}, "12.345", "12345"},
    {"a cut tail and a whole frame in one read", {"", "+  1", "2.345\r\n  12.345\r\n"}, "12.345", "12345"},
    {"a scale pausing inside a frame: still its tail", {"", "+  1", "", "", "2.345\r\n"}, nullptr, nullptr},
    {"just opened, a quiet poll, then a frame", {"", "", "+  1.234\r\n"}, "1.234", "1234"},
    {"a read ending in a frame's start cuts the next", {"", "  0.750\r\n  1", "2.345\r\n"}, "0.750", "0750"},
    {"STX/ETX frames: the ETX ends the frame", {"", "\x02+ 1.234\x03\x02+", " 2.345\x03"}, "1.234", "1234"},
};

INSTANTIATE_TEST_SUITE_P(Reads, FrontCutTable, ::testing::ValuesIn(kCutCases));

TEST(Poll, AmountBoxLagsOnePlusReading)
{
    WeightScreen s = openScreen();
    pollWeight(s, QStringLiteral("+  1.000\r\n"));
    pollWeight(s, QStringLiteral("+  2.000\r\n"));
    EXPECT_EQ(s.amountDisplay, "20,00");
    EXPECT_EQ(s.amountBox, "10,00");
}

// The amount as the conversions give it: the field without its first "." as a
// number, times the price, by the decimal setting, in the "0.00" mask.
QString referenceAmount(const Reading &r, const QString &price, const QString &decimals)
{
    QString numberText = r.field;
    const int dot = int(numberText.indexOf(QLatin1Char('.')));
    if (dot >= 0)
        numberText.remove(dot, 1);
    if (r.negative)
        numberText.prepend(QLatin1Char('-'));
    return formatNumber(amountFor(textToNumber(numberText), price, decimals), QStringLiteral("0.00"));
}

// The amount is worked out in whole digits for the usual frames and prices;
// it must give the conversions' text for every reading and price, at the
// half-way roundings, past 15 digits (where the conversions' own rounding
// shows), for prices that are not plain decimals and when the price changes
// between polls.
TEST(Poll, AmountIsTheConversionsAmountForAnyReadingAndPrice)
{
    const char *fixedPrices[] = {"10", "12,5", "0,005", "1", "-3,25", " 7,25 ", "+4,5", ",5", "5,", "0", "-0",
                                 "999999999999999", "1000000000000000", "0,000000000000001", "123456789,123456",
                                 "1E3", "2,5e-1", "abc", "", "1.5", "12,5,0", "99999,99", "33,333", "0,1", "0,7"};
    const char *fixedChunks[] = {"+  1.005\r\n", "+  0.005\r\n", "+  2.675\r\n", "-  0.000\r\n", "+  0.000\r\n",
                                 "  01.234\r\n", "+  999999.999999999\r\n", "+  1234567890123456\r\n",
                                 "+  1,250\r\n", "+  1.2.3\r\n", "-   1234567\r\n", "+  12 345\r\n"};
    std::mt19937 random(20261218);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const auto digits = [&](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += QLatin1Char(char('0' + pick(10)));
        return t;
    };
    WeightScreen s = openScreen();
    for (int i = 0; i < 20000; ++i) {
        QString chunk;
        if (i % 5 == 0) {
            chunk = QString::fromLatin1(fixedChunks[pick(std::size(fixedChunks))]);
        } else {
            const char signs[] = {'+', '-', ' '};
            const int n = 1 + pick(16);
            QString field = digits(n);
            if (pick(4) != 0)
                field.insert(pick(n + 1), QLatin1Char(pick(8) == 0 ? ',' : '.'));
            chunk = QLatin1Char(signs[pick(3)]) + QStringLiteral("  ") + field + QStringLiteral("\r\n");
        }
        QString price;
        if (i % 3 == 0) {
            price = QString::fromLatin1(fixedPrices[pick(std::size(fixedPrices))]);
        } else {
            price = digits(1 + pick(pick(3) == 0 ? 17 : 6));
            if (pick(3) != 0)
                price.insert(pick(int(price.size()) + 1), QLatin1Char(','));
            if (pick(6) == 0)
                price.prepend(QLatin1Char('-'));
        }
        const QString decimals = QString::number(pick(6) == 0 ? 4 : pick(4));
        if (i % 7 != 0) // a price that stays for a few polls, then changes
            s.price = price;
        s.decimals = decimals;
        s.scaleType = pick(2) ? kScaleTypeTem : kScaleTypeCas;
        const Reading r = parseChunk(chunk, s.scaleType);
        const QString expected = r.branch == Branch::None ? s.amountDisplay : referenceAmount(r, s.price, s.decimals);
        pollWeight(s, chunk);
        ASSERT_EQ(s.amountDisplay, expected) << chunk.toStdString() << " price " << s.price.toStdString()
                                             << " decimals " << decimals.toStdString();
    }
}

TEST(Poll, ReadingNumberIsTheFieldsNumber)
{
    for (const char *chunk : {"+  1.234\r\n", "-  0.000\r\n", "-  01234\r\n", "  01.234\r\n", "+  1,250\r\n",
                              "+  999999.999999999\r\n", "+  1234567890123456\r\n", "+  1.2.3\r\n"}) {
        const Reading r = parseChunk(QString::fromLatin1(chunk), kScaleTypeTem);
        QString numberText = r.field;
        numberText.remove(int(numberText.indexOf(QLatin1Char('.'))), numberText.contains(QLatin1Char('.')) ? 1 : 0);
        if (r.negative)
            numberText.prepend(QLatin1Char('-'));
        const double expected = textToNumber(numberText);
        EXPECT_EQ(r.number, expected) << chunk;
        EXPECT_EQ(std::signbit(r.number), std::signbit(expected)) << chunk;
    }
}

TEST(Separators, RemovalRule)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"01.234", "01234"}, // 0: point at 3
        {"1,250", "1250"},   // 1: comma at 2
        {"1.250", "1250"},   // 2: point at 2
        {"123.4", "1234"},   // 3: point at 4
        {"1234.5", "1234.5"}, // 4: further right: stays
        {".5", ".5"},        // 5: position 1 is not looked at
        {"1.2.3", "12."},    // 6: positions are those of the text before any removal
        {"1.2,5", "12,"},    // 7: points first, then commas at the old positions
        {"", ""},            // 8
    };
    for (const auto &c : cases)
        EXPECT_EQ(removeSeparators(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

struct EnterCase {
    const char *display;
    const char *decimals;
    const char *manualBox;
};

TEST(EnterWeight, ScalePathTakesTheDisplay)
{
    const EnterCase cases[] = {
        {"1.234", "3", "1234"},   // 0: the Part's example
        {"12.34", "2", "12340"},  // 1: hundredths become grams
        {"1.234", "0", "1234"},   // 2: no scaling for 0 and 1
        {"-0.750", "3", "-750"},  // 3: a negative reading
        {"01234", "3", "1234"},   // 4: a "CAS" display
        {" 1.234\r", "3", "1234"}, // 5: stripped first
        {"1234.5", "3", "1234,5"}, // 6: a point not removed becomes the decimal comma
        {"1.234kg", "3", "0"},    // 7: not a number: 0
        {"", "3", "0"},           // 8: display emptied by a connect, nothing read yet
    };
    for (const EnterCase &c : cases) {
        WeightScreen s = openScreen(QStringLiteral("TEM"), QString::fromLatin1(c.decimals));
        s.weightDisplay = QString::fromLatin1(c.display);
        ScriptedDialogs d;
        enterWeight(s, d);
        EXPECT_EQ(s.manualWeightBox, QString::fromLatin1(c.manualBox)) << c.display;
        EXPECT_EQ(s.weightBox, kStart);
        EXPECT_TRUE(d.shown().empty());
    }
}

TEST(EnterWeight, ManualPathAsksForGrams)
{
    const struct {
        const char *decimals, *answer, *manualBox, *weightBox;
    } cases[] = {
        {"3", "1.250", "1250", "1,25"}, // 0: thousands point removed
        {"3", "1,250", "1250", "1,25"}, // 1: thousands comma removed
        {"3", " 750 ", "750", "0,75"},  // 2: stripped
        {"2", "1250", "1250", "0"},     // 3: other settings: kilograms 0
        {"x", "abc", "abc", "0"},       // 4: not converted at all when not "3"
    };
    for (const auto &c : cases) {
        WeightScreen s = openScreen(QStringLiteral("TEM"), QString::fromLatin1(c.decimals));
        s.weightDisplay = kNoReading;
        ScriptedDialogs d;
        d.answerText(QString::fromLatin1(c.answer));
        enterWeight(s, d);
        ASSERT_EQ(d.shown().size(), 1u);
        EXPECT_EQ(d.shown()[0].kind, ShownDialog::Input);
        EXPECT_EQ(d.shown()[0].caption, kEnterWeightCaption);
        EXPECT_EQ(d.shown()[0].text, kEnterWeightPrompt);
        EXPECT_EQ(d.shown()[0].defaultText, QString());
        EXPECT_EQ(s.manualWeightBox, QString::fromLatin1(c.manualBox)) << c.answer;
        EXPECT_EQ(s.weightBox, QString::fromLatin1(c.weightBox)) << c.answer;
    }
}

TEST(EnterWeight, ManualPathReportsANonNumberAndKeepsTheBoxes)
{
    for (const bool cancel : {false, true}) {
        WeightScreen s = openScreen();
        s.weightDisplay = kNoReading;
        s.portOpen = false; // also the manual path when the port is closed
        ScriptedDialogs d;
        if (cancel)
            d.answerCancel();
        else
            d.answerText(QStringLiteral("12a"));
        enterWeight(s, d);
        EXPECT_EQ(d.messages(), QStringList{cancel ? QStringLiteral("'' geçerli bir sayı değil")
                                                   : QStringLiteral("'12a' geçerli bir sayı değil")});
        EXPECT_EQ(s.manualWeightBox, kStart);
        EXPECT_EQ(s.weightBox, kStart);
    }
}

TEST(EnterWeight, DoesNothingOtherwise)
{
    // 0: a product sold by the piece
    WeightScreen s = openScreen();
    s.weightDisplay = kNoReading;
    s.saleType = QStringLiteral("ADET");
    ScriptedDialogs d;
    enterWeight(s, d);
    // 1: a reading present while "Terazili" is off
    WeightScreen t = openScreen();
    t.weightDisplay = QStringLiteral("1.234");
    t.terazili = false;
    enterWeight(t, d);
    // 2: port closed with the last reading on the display
    WeightScreen u = openScreen();
    u.weightDisplay = QStringLiteral("1.234");
    u.portOpen = false;
    enterWeight(u, d);
    EXPECT_TRUE(d.shown().empty());
    EXPECT_EQ(s.manualWeightBox, kStart);
    EXPECT_EQ(t.manualWeightBox, kStart);
    EXPECT_EQ(u.manualWeightBox, kStart);
}

TEST(Transfer, RefreshesTheManualBoxFromTheDisplay)
{
    for (const char *manual : {"", "999"}) {
        WeightScreen s = openScreen();
        s.weightDisplay = QStringLiteral("1.234");
        s.manualWeightBox = QString::fromLatin1(manual);
        ScriptedDialogs d;
        transferWeight(s, d);
        EXPECT_EQ(s.manualWeightBox, "1234") << manual;
        EXPECT_TRUE(d.shown().empty());
    }
}

TEST(Transfer, OnlyForWeighedProductsOnAnOpenScaleWithTerazili)
{
    const auto run = [](void (*change)(WeightScreen &)) {
        WeightScreen s = openScreen();
        s.weightDisplay = QStringLiteral("1.234");
        change(s);
        ScriptedDialogs d;
        transferWeight(s, d);
        return s.manualWeightBox;
    };
    EXPECT_EQ(run([](WeightScreen &s) { s.saleType = QStringLiteral("ADET"); }), kStart); // 0
    EXPECT_EQ(run([](WeightScreen &s) { s.terazili = false; }), kStart);                 // 1
    EXPECT_EQ(run([](WeightScreen &s) { s.portOpen = false; }), kStart);                 // 2
}

TEST(AutoTransfer, ModeSortsAtOrBeforeTheWeighedModeByteWise)
{
    const struct {
        const char *mode;
        bool runs;
    } cases[] = {
        {"Veritabanı", false},     // 0: the one listed mode after it
        {"Tartılı İşlem", true},   // 1: equal
        {"Sayım", true},           // 2
        {"Hepsi", true},           // 3
        {"METRE", true},           // 4
        {"", true},                // 5
        {"Tartılı İşlemler", false}, // 6: longer: after
        {"tartılı işlem", false},  // 7: lower case sorts after upper case
        {"Tartılı €", true},       // 8: € is 0x80 in Windows-1254, before İ (0xDD); not so in Unicode
        {"Şeker", false},          // 9: Ş is 0xDE
    };
    for (const auto &c : cases) {
        EXPECT_EQ(modeAllowsTransfer(QString::fromUtf8(c.mode)), c.runs) << c.mode;
        WeightScreen s = openScreen();
        s.weightDisplay = QStringLiteral("1.234");
        s.mode = QString::fromUtf8(c.mode);
        ScriptedDialogs d;
        autoTransfer(s, d);
        EXPECT_EQ(s.manualWeightBox, c.runs ? QStringLiteral("1234") : kStart) << c.mode;
    }
    WeightScreen s = openScreen();
    s.weightDisplay = QStringLiteral("1.234");
    s.saleType = QStringLiteral("METRE");
    ScriptedDialogs d;
    autoTransfer(s, d);
    EXPECT_EQ(s.manualWeightBox, kStart);
}

TEST(Terazili, AnyClickEmptiesTheManualBox)
{
    WeightScreen s = openScreen();
    clearManualWeight(s);
    EXPECT_EQ(s.manualWeightBox, QString());
}

} // namespace
