/*
 * Feeds composeLabel() with a product, a mode and the texts of the input boxes, and compares what
 * comes back: how it stopped, the composed fields, the messages, the boxes and the focus. One
 * table covers finished labels and the main ways to stop, a second the values a barcode cannot
 * carry. Further tests follow the rounding of the amount and pass one result back in as the next
 * input. quantityPrompt(), which decides whether a quantity is asked for, is tested on its own.
 */
#include "label/composer.h"
#include "core/formats.h"

#include <gtest/gtest.h>
#include "qt_gtest_print.h"

using namespace velmora;
using Stop = ComposeResult::Stop;
using Focus = ComposeResult::Focus;

namespace {

// Builds a product from the few values a test cares about. The defaults matter to the expected
// texts: a price of 10, and stock number 7, which comes back as the stock code. Passing
// std::nullopt as the price stands for a product without one, which is not the same input as a
// price of 0.
LabelProduct product(const char *barcode, const char *saleType, std::optional<double> price = 10.0,
                     const char *name = "KAŞAR PEYNİRİ", std::optional<int> stockNumber = 7)
{
    return LabelProduct{QString::fromUtf8(barcode), QString::fromUtf8(name), stockNumber, price,
                        QString::fromUtf8(saleType)};
}

// One table row: the input first, then the expected result. Weight and quantity are texts as they
// stand in their boxes, so a row can hold blanks, leading zeros or something that is not a number.
struct Case {
    const char *what;
    LabelProduct product;
    QString mode;
    const char *manualWeight;
    const char *quantity;
    Stop stop;
    const char *barcodeValue;
    const char *priceLine;
    const char *amountLine;
    // The complete list in order, so a message too many fails the row as well. Finished counted
    // and metre labels report the twelve digits before the check digit; finished weighed labels
    // report nothing.
    QStringList messages;
};

TEST(ComposeLabel, Table)
{
    const QString msg = QStringLiteral("mesaj");
    // A weighed barcode is 27, the five-digit code, the grams padded to five digits and the EAN-13
    // check digit. For 271234501250 the digits in odd places add up to 17 and those in even places
    // to 15; 17 + 3 x 15 = 62, so 8 completes it to 70. Counted labels begin with 25 and metre
    // labels with 26, and their codes are padded: 42 becomes 00042. Metre prices are per metre, so
    // 150 cm at 20 gives 30.
    const Case cases[] = {
        /*  0 */ {"weighed 12345, 1250 g", product("12345", "KİLO"), mode::weighed, "1250", "", Stop::Done,
                  "2712345012508", "Fiyatı 10 TLmesaj", "Tutar 12,5  TL Ag 1,25  Kg", {}},
        /*  1 */ {"counted 42 x 3", product("42", "SAYIM"), mode::counted, "", "3", Stop::Done,
                  "2500042000030", "Fiyatı 10TL", "Tutarı 30,00 TL 3 Adet", {QStringLiteral("250004200003")}},
        /*  2 */ {"metre 123, 150 cm at 20", product("123", "METRE", 20.0), mode::metre, "", "150", Stop::Done,
                  "2600123001502", "metresi20TLuzunluk1,5MT", "Tutarı 30 TL", {QStringLiteral("260012300150")}},
        /*  3 */ {"weighed short code cannot make twelve digits", product("123", "KİLO"), mode::weighed, "1250", "",
                  Stop::Refused, "", "", "", {refusal::weighedCodeNotFiveDigits(QStringLiteral("123"))}},
        /*  4 */ {"weighed six-character code is refused", product("123456", "KİLO"), mode::weighed, "1250", "",
                  Stop::Refused, "", "", "", {kWeighedCodeTooLong}},
        /*  5 */ {"six-digit code in Sayım is beyond five digits", product("123456", "SAYIM"), mode::counted, "", "2",
                  Stop::Refused, "", "", "", {QStringLiteral("Ürün kodu 123456 etikete sığmıyor: en çok 99999")}},
        /*  6 */ {"weighed without a weight: conversion error, nothing composed", product("12345", "KİLO"),
                  mode::weighed, "", "", Stop::ConversionError, "", "", "", {}},
        /*  7 */ {"Hepsi keeps the stored code and the raw grams", product("12345", "KİLO"), mode::all, "1250", "",
                  Stop::Done, "12345", "Fiyatı  10  TL", "1250", {}},
        /*  8 */ {"ADET with 12 characters changes nothing", product("869000000001", "ADET"), mode::database, "", "",
                  Stop::Unchanged, "typed", "typed", "typed", {}},
        /*  9 */ {"ADET with 13 characters in Veritabanı", product("8690000000011", "ADET", 2.5), mode::database, "",
                  "", Stop::Done, "8690000000011", "Fiyatı  2,5  TL", "", {}},
        /* 10 */ {"weight of 100000 g is beyond the barcode's five digits", product("12345", "KİLO"), mode::weighed,
                  "100000", "", Stop::Refused, "", "", "",
                  {QStringLiteral("Ağırlık 100,000 kg etikete sığmıyor: en çok 99,999 kg")}},
        /* 11 */ {"non-numeric code in Sayım is refused", product("AB", "SAYIM"), mode::counted, "", "1",
                  Stop::Refused, "", "", "",
                  {QStringLiteral("Ürün kodu 'AB' etikete uygun değil: en çok 5 haneli bir sayı olmalı")}},
        /* 12 */ {"fractional count is refused", product("42", "SAYIM"), mode::counted, "", "1,5", Stop::Refused,
                  "", "", "", {QStringLiteral("Adet '1,5' tam sayı değil")}},
        /* 13 */ {"no price: amount 0", product("12345", "KİLO", std::nullopt), mode::weighed, "1250", "",
                  Stop::Done, "2712345012508", "Fiyatı 0 TLmesaj", "Tutar   TL Ag 1,25  Kg", {}},
        /* 14 */ {"typed mode text acts as any other mode", product("777", "KİLO", 3.0), QStringLiteral("xyz"), "5",
                  "", Stop::Done, "777", "Fiyatı  3  TL", "5", {}},
        /* 15 */ {"weighed rounding 12,345 -> 12,35", product("12345", "KİLO", 10.0), mode::weighed, "1235", "",
                  Stop::Done, "2712345012355", "Fiyatı 10 TLmesaj", "Tutar 12,35  TL Ag 1,235  Kg", {}},
        /* 16 */ {"metre with an odd total rounds on the centimetre amount", product("9", "METRE", 1.255),
                  mode::metre, "", "1", Stop::Done, "2600009000018", "metresi1,255TLuzunluk0,01MT", "Tutarı 0,0126 TL",
                  {QStringLiteral("260000900001")}},
        /* 17 */ {"blanks around a weight are ignored", product("12345", "KİLO"), mode::weighed, " 1250 ", "",
                  Stop::Done, "2712345012508", "Fiyatı 10 TLmesaj", "Tutar 12,5  TL Ag 1,25  Kg", {}},
        /* 18 */ {"the largest weight", product("12345", "KİLO"), mode::weighed, "99999", "", Stop::Done,
                  "2712345999991", "Fiyatı 10 TLmesaj", "Tutar 999,99  TL Ag 99,999  Kg", {}},
        /* 19 */ {"leading zeros of a scale reading", product("12345", "KİLO"), mode::weighed, "0750", "", Stop::Done,
                  "2712345007504", "Fiyatı 10 TLmesaj", "Tutar 7,5  TL Ag ,75  Kg", {}},
    };
    for (const Case &c : cases) {
        ComposeInput in;
        in.product = c.product;
        in.mode = c.mode;
        in.manualWeight = QString::fromUtf8(c.manualWeight);
        in.quantity = QString::fromUtf8(c.quantity);
        // The weighed price line ends with this text, as in "Fiyatı 10 TLmesaj"; the other modes'
        // expected lines do not contain it.
        in.message = msg;
        // The fields start filled so that leaving them alone differs from clearing them: the
        // Unchanged row must still show "typed", while the rows that stop with a refusal or a
        // conversion error must come back empty.
        in.fields = LabelFields{QStringLiteral("typed"), QStringLiteral("typed"), QStringLiteral("typed"),
                                QStringLiteral("typed"), QStringLiteral("typed")};
        in.amountBox = QStringLiteral("9");
        // The box holds 27 in every row, yet counted and metre labels must begin with 25 and 26:
        // the prefix follows the mode, not this text.
        in.prefixBox = QStringLiteral("27");
        in.amountDisplay = QStringLiteral("old");
        const ComposeResult r = composeLabel(in);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(r.fields.barcodeValue, QString::fromUtf8(c.barcodeValue));
        EXPECT_EQ(r.fields.priceLine, QString::fromUtf8(c.priceLine));
        EXPECT_EQ(r.fields.amountLine, QString::fromUtf8(c.amountLine));
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.quantityBox, in.quantity); // the composer never changes the quantity box
        // Only a finished label empties the boxes and sends the focus to the print command, so
        // these checks do not apply to the other stops.
        if (c.stop == Stop::Done) {
            EXPECT_EQ(r.focus, Focus::PrintCommand);
            EXPECT_TRUE(r.prefixBox.isEmpty());
            EXPECT_TRUE(r.manualWeightBox.isEmpty());
            EXPECT_TRUE(r.amountBox.isEmpty());
        }
    }
}

// Values the barcode cannot carry, or that would print one number as text and
// another in the barcode, are refused with the value and the limit; nothing is
// composed and the weight stays in its box for the operator to correct.
TEST(ComposeLabel, RefusesWhatTheBarcodeCannotCarry)
{
    // The values lie on or beyond the limits of what can be printed. Weight, count and length must
    // be whole numbers from 1 to 99999, the most that five digits hold, so 0 and 100000 are the
    // nearest values outside.
    const struct {
        const char *what;
        LabelProduct product;
        QString mode;
        const char *manualWeight, *quantity;
        // The exact text expected, or nullptr where only the end of the message is compared.
        const char *message;
    } cases[] = {
        /*  0 */ {"a decimal part", product("12345", "KİLO"), mode::weighed, "1250,5", "",
                  "Ağırlık '1250,5' tam gram değil: gram olarak küsuratsız girin"},
        /*  1 */ {"a trailing blank and a decimal part", product("12345", "KİLO"), mode::weighed, "1250,5 ", "",
                  "Ağırlık '1250,5' tam gram değil: gram olarak küsuratsız girin"},
        /*  2 */ {"kilograms with a point", product("12345", "KİLO"), mode::weighed, "1.250", "",
                  "'1.250' geçerli bir sayı değil"},
        /*  3 */ {"a negative weight", product("12345", "KİLO"), mode::weighed, "-750", "",
                  "Ağırlık -0,750 kg ile etiket basılmaz: en az 0,001 kg"},
        /*  4 */ {"100 kg and more", product("12345", "KİLO"), mode::weighed, "123456", "",
                  "Ağırlık 123,456 kg etikete sığmıyor: en çok 99,999 kg"},
        /*  5 */ {"far more than an integer holds", product("12345", "KİLO"), mode::weighed,
                  "99999999999999999999", "", nullptr},
        /*  6 */ {"a letter in the weighed code", product("12A45", "KİLO"), mode::weighed, "1250", "",
                  "Tartılı ürünün barkodu '12A45' etikete uygun değil: 5 haneli bir sayı olmalı"},
        /*  7 */ {"a count beyond five digits", product("42", "SAYIM"), mode::counted, "", "100000",
                  "Adet 100000 etikete sığmıyor: en çok 99999 adet"},
        /*  8 */ {"a negative count", product("42", "SAYIM"), mode::counted, "", "-3",
                  "Adet -3 ile etiket basılmaz: en az 1 adet"},
        /*  9 */ {"a length beyond five digits", product("123", "METRE", 20.0), mode::metre, "", "100000",
                  "Uzunluk 100000 cm etikete sığmıyor: en çok 99999 cm"},
        /* 10 */ {"a fractional length", product("123", "METRE", 20.0), mode::metre, "", "150,5",
                  "Uzunluk '150,5' tam sayı değil: santimetre olarak küsuratsız girin"},
        /* 11 */ {"a code beyond five digits in METRE", product("100000", "METRE"), mode::metre, "", "150",
                  "Ürün kodu 100000 etikete sığmıyor: en çok 99999"},
        // Nothing weighed, counted or measured is no sale.
        /* 12 */ {"a weight of 0 g", product("12345", "KİLO"), mode::weighed, "0", "",
                  "Ağırlık 0,000 kg ile etiket basılmaz: en az 0,001 kg"},
        /* 13 */ {"a weight of 0 g written with zeros", product("12345", "KİLO"), mode::weighed, "00000", "",
                  "Ağırlık 0,000 kg ile etiket basılmaz: en az 0,001 kg"},
        /* 14 */ {"a count of 0", product("42", "SAYIM"), mode::counted, "", "0",
                  "Adet 0 ile etiket basılmaz: en az 1 adet"},
        /* 15 */ {"no count given", product("42", "SAYIM"), mode::counted, "", "",
                  "Adet 0 ile etiket basılmaz: en az 1 adet"},
        /* 16 */ {"a length of 0", product("123", "METRE", 20.0), mode::metre, "", "0",
                  "Uzunluk 0 cm ile etiket basılmaz: en az 1 cm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ComposeInput in;
        in.product = c.product;
        in.mode = c.mode;
        in.manualWeight = QString::fromUtf8(c.manualWeight);
        in.quantity = QString::fromUtf8(c.quantity);
        const ComposeResult r = composeLabel(in);
        EXPECT_TRUE(r.stop == Stop::Refused || r.stop == Stop::ConversionError);
        EXPECT_EQ(r.fields, LabelFields{});
        // The weight must come back exactly as typed, blanks included, although the message quotes
        // it without them.
        EXPECT_EQ(r.manualWeightBox, in.manualWeight);
        // A text that cannot be read as a number, such as "1.250", stops with its text in
        // conversionError; a readable but unusable value puts its text in messages. The operator
        // sees one text either way, so both are compared alike.
        const QStringList shown = r.stop == Stop::ConversionError ? QStringList{r.conversionError} : r.messages;
        // This has to be an ASSERT: first() below needs a list that is not empty.
        ASSERT_EQ(shown.size(), 1);
        // For the twenty-digit weight the test leaves open how the number itself is written and
        // only requires the limit to be named.
        if (c.message)
            EXPECT_EQ(shown.first(), QString::fromUtf8(c.message));
        else
            EXPECT_TRUE(shown.first().endsWith(QStringLiteral("en çok 99,999 kg"))) << shown.first().toStdString();
    }
}

// One amount in kuruş, rounded once (half away from zero) in decimal digits,
// for the display, the label's amount line and the record alike.
TEST(ComposeLabel, WeighedWritesTheAmountRoundedOnce)
{
    // The display keeps two decimals, while the label line drops closing zeros and the zero before
    // the comma: 500 g at 10 shows "5,00" but prints "5" and ",5". 1250 g at 22.9 is 28.625,
    // exactly half a kuruş, and becomes 28,63. 1 g at 4.99 is 0.00499, which rounds to 0, so the
    // display reads "0,00" and the amount on the label stays blank.
    struct {
        int grams;
        double price;
        const char *display;
        const char *line;
    } const cases[] = {
        {1234, 22.9, "28,26", "Tutar 28,26  TL Ag 1,234  Kg"},
        // half a kuruş exactly: up, although 1.005 is below it as a binary number
        {1000, 1.005, "1,01", "Tutar 1,01  TL Ag 1  Kg"},
        {1250, 22.9, "28,63", "Tutar 28,63  TL Ag 1,25  Kg"},
        {1, 4.99, "0,00", "Tutar   TL Ag ,001  Kg"},
        {500, 10, "5,00", "Tutar 5  TL Ag ,5  Kg"},
    };
    for (const auto &c : cases) {
        ComposeInput in;
        in.product = product("12345", "KİLO", c.price);
        in.mode = mode::weighed;
        in.manualWeight = QString::number(c.grams);
        const ComposeResult r = composeLabel(in);
        EXPECT_EQ(r.amountDisplay, QString::fromUtf8(c.display)) << c.grams << " g at " << c.price;
        EXPECT_EQ(r.fields.amountLine, QString::fromUtf8(c.line)) << c.grams << " g at " << c.price;
        // weighedAmountKurus() returns whole kuruş, 2826 for "28,26". The display text is read
        // back and rounded after the multiplication, because a decimal fraction times 100 need not
        // be exact in binary.
        EXPECT_EQ(weighedAmountKurus(c.grams, c.price), qRound64(textToNumber(r.amountDisplay) * 100))
            << c.grams << " g at " << c.price;
    }

    ComposeInput in;
    in.product = product("12345", "KİLO", 12.99);
    in.mode = mode::weighed;
    in.manualWeight = QStringLiteral("1333");
    const ComposeResult r = composeLabel(in);
    // 1.333 x 12.99 is 17.31567, so the third decimal decides the 17,32.
    EXPECT_EQ(r.amountDisplay, QStringLiteral("17,32"));
    EXPECT_EQ(r.fields.amountLine, QStringLiteral("Tutar 17,32  TL Ag 1,333  Kg"));
    EXPECT_EQ(r.fields.productName, QStringLiteral("KAŞAR PEYNİRİ"));
    EXPECT_EQ(r.fields.stockCode, QStringLiteral("7"));

    in.mode = mode::counted; // only the weighed mode writes the display
    in.amountDisplay = QStringLiteral("keep");
    in.quantity = QStringLiteral("2");
    EXPECT_EQ(composeLabel(in).amountDisplay, QStringLiteral("keep"));
}

TEST(ComposeLabel, ConversionErrorKeepsTheWeightAndPrefix)
{
    ComposeInput in;
    in.product = product("12345", "KİLO");
    in.mode = mode::weighed;
    in.manualWeight = QStringLiteral("12a");
    const ComposeResult r = composeLabel(in);
    EXPECT_EQ(r.stop, Stop::ConversionError);
    EXPECT_EQ(r.conversionError, QStringLiteral("'12a' geçerli bir sayı değil"));
    EXPECT_EQ(r.manualWeightBox, QStringLiteral("12a"));
    // The test sets no prefix itself, yet 27 must be in the box after this stop; a finished label
    // empties it. Weight, prefix and focus stay so that the operator can correct the text and go
    // on.
    EXPECT_EQ(r.prefixBox, QStringLiteral("27"));
    EXPECT_EQ(r.focus, Focus::Stay);
    EXPECT_TRUE(r.fields.amountLine.isEmpty());
}

TEST(ComposeLabel, ComposingTwice)
{
    // Weighed: the first composition consumes the weight; the second stops.
    ComposeInput in;
    in.product = product("12345", "KİLO");
    in.mode = mode::weighed;
    in.manualWeight = QStringLiteral("1250");
    ComposeResult first = composeLabel(in);
    ASSERT_EQ(first.stop, Stop::Done);
    // The first result goes back in as the input, as when the operator presses twice without
    // typing. The weight box is now empty, and an empty weight is a conversion error rather than 0
    // g.
    in.manualWeight = first.manualWeightBox;
    in.amountBox = first.amountBox;
    in.prefixBox = first.prefixBox;
    in.fields = first.fields;
    EXPECT_EQ(composeLabel(in).stop, Stop::ConversionError);

    // METRE: the quantity survives, so the label is the same again.
    ComposeInput m;
    m.product = product("123", "METRE", 20.0);
    m.mode = mode::metre;
    m.quantity = QStringLiteral("150");
    const ComposeResult a = composeLabel(m);
    // Here too the boxes are carried over, but quantityBox still holds "150", so nothing is
    // missing the second time.
    m.quantity = a.quantityBox;
    m.fields = a.fields;
    const ComposeResult b = composeLabel(m);
    EXPECT_EQ(a.fields, b.fields);
    EXPECT_EQ(b.fields.barcodeValue, QStringLiteral("2600123001502"));
}

TEST(EnterQuantity, AsksOnlyInMetreModeOrForCountedProducts)
{
    const QuantityPrompt metre = quantityPrompt(mode::metre, QStringLiteral("KİLO"));
    EXPECT_TRUE(metre.ask);
    EXPECT_EQ(metre.caption, QStringLiteral("UZUNLUK  Giriniz"));
    EXPECT_EQ(metre.prompt, QStringLiteral("CM OLARAK"));
    // Outside metre mode the sale type decides: a counted product asks even while the mode is
    // weighed, and counted mode does not ask for a KİLO product.
    const QuantityPrompt count = quantityPrompt(mode::weighed, QStringLiteral("SAYIM"));
    EXPECT_TRUE(count.ask);
    EXPECT_EQ(count.caption, QStringLiteral("Adet Giriniz"));
    EXPECT_EQ(count.prompt, QStringLiteral("Adet"));
    EXPECT_FALSE(quantityPrompt(mode::counted, QStringLiteral("KİLO")).ask);
    // The sale type is compared letter for letter, so the lower-case form does not count as SAYIM.
    EXPECT_FALSE(quantityPrompt(mode::counted, QStringLiteral("sayım")).ask);
}

} // namespace
