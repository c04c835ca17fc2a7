#include "label/composer.h"

#include <gtest/gtest.h>
#include "qt_gtest_print.h"

using namespace velmora;
using Stop = ComposeResult::Stop;
using Focus = ComposeResult::Focus;

namespace {

LabelProduct product(const char *barcode, const char *saleType, std::optional<double> price = 10.0,
                     const char *name = "KAŞAR PEYNİRİ", std::optional<int> stockNumber = 7)
{
    return LabelProduct{QString::fromUtf8(barcode), QString::fromUtf8(name), stockNumber, price,
                        QString::fromUtf8(saleType)};
}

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
    QStringList messages;
};

TEST(ComposeLabel, Table)
{
    const QString msg = QStringLiteral("mesaj");
    const Case cases[] = {
        /*  0 */ {"weighed 12345, 1250 g", product("12345", "KİLO"), mode::weighed, "1250", "", Stop::Done,
                  "2712345012508", "Fiyatı 10 TLmesaj", "Tutar 12,5  TL Ag 1,25  Kg", {}},
        /*  1 */ {"counted 42 x 3", product("42", "SAYIM"), mode::counted, "", "3", Stop::Done,
                  "2500042000030", "Fiyatı 10TL", "Tutarı 30,00 TL 3 Adet", {QStringLiteral("250004200003")}},
        /*  2 */ {"metre 123, 150 cm at 20", product("123", "METRE", 20.0), mode::metre, "", "150", Stop::Done,
                  "2600123001502", "metresi20TLuzunluk1,5MT", "Tutarı 30 TL", {QStringLiteral("260012300150")}},
        /*  3 */ {"weighed short code is not padded", product("123", "KİLO"), mode::weighed, "1250", "", Stop::Done,
                  "27123012505", "Fiyatı 10 TLmesaj", "Tutar 12,5  TL Ag 1,25  Kg", {}},
        /*  4 */ {"weighed six-character code is refused", product("123456", "KİLO"), mode::weighed, "1250", "",
                  Stop::Refused, "", "", "", {kWeighedCodeTooLong}},
        /*  5 */ {"six-character code in Sayım is accepted", product("123456", "SAYIM"), mode::counted, "", "2",
                  Stop::Done, "25123456000028", "Fiyatı 10TL", "Tutarı 20,00 TL 2 Adet", {QStringLiteral("2512345600002")}},
        /*  6 */ {"weighed without a weight: conversion error", product("12345", "KİLO"), mode::weighed, "", "",
                  Stop::ConversionError, "2712345000000", "Fiyatı 10 TLmesaj", "", {}},
        /*  7 */ {"Hepsi keeps the stored code and the raw grams", product("12345", "KİLO"), mode::all, "1250", "",
                  Stop::Done, "12345", "Fiyatı  10  TL", "1250", {}},
        /*  8 */ {"ADET with 12 characters changes nothing", product("869000000001", "ADET"), mode::database, "", "",
                  Stop::Unchanged, "typed", "typed", "typed", {}},
        /*  9 */ {"ADET with 13 characters in Veritabanı", product("8690000000011", "ADET", 2.5), mode::database, "",
                  "", Stop::Done, "8690000000011", "Fiyatı  2,5  TL", "", {}},
        /* 10 */ {"weight of 100000 g makes 14 characters", product("12345", "KİLO"), mode::weighed, "100000", "",
                  Stop::Done, "27123451000007", "Fiyatı 10 TLmesaj", "Tutar 1000  TL Ag 100  Kg", {}},
        /* 11 */ {"non-numeric code in Sayım becomes 00000", product("AB", "SAYIM"), mode::counted, "", "1",
                  Stop::Done, "2500000000010", "Fiyatı 10TL", "Tutarı 10,00 TL 1 Adet", {QStringLiteral("250000000001")}},
        /* 12 */ {"fractional count reads as 0", product("42", "SAYIM"), mode::counted, "", "1,5", Stop::Done,
                  "2500042000009", "Fiyatı 10TL", "Tutarı 0,00 TL 1,5 Adet", {QStringLiteral("250004200000")}},
        /* 13 */ {"no price: amount 0", product("12345", "KİLO", std::nullopt), mode::weighed, "1250", "",
                  Stop::Done, "2712345012508", "Fiyatı 0 TLmesaj", "Tutar   TL Ag 1,25  Kg", {}},
        /* 14 */ {"typed mode text acts as any other mode", product("777", "KİLO", 3.0), QStringLiteral("xyz"), "5",
                  "", Stop::Done, "777", "Fiyatı  3  TL", "5", {}},
        /* 15 */ {"weighed rounding 12,345 -> 12,35", product("12345", "KİLO", 10.0), mode::weighed, "1234,5", "",
                  Stop::Done, "2712345000000", "Fiyatı 10 TLmesaj", "Tutar 12,35  TL Ag 1,235  Kg", {}},
        /* 16 */ {"metre with an odd total rounds on the centimetre amount", product("9", "METRE", 1.255),
                  mode::metre, "", "1", Stop::Done, "2600009000018", "metresi1,255TLuzunluk0,01MT", "Tutarı 0,0126 TL",
                  {QStringLiteral("260000900001")}},
    };
    for (const Case &c : cases) {
        ComposeInput in;
        in.product = c.product;
        in.mode = c.mode;
        in.manualWeight = QString::fromUtf8(c.manualWeight);
        in.quantity = QString::fromUtf8(c.quantity);
        in.message = msg;
        in.fields = LabelFields{QStringLiteral("typed"), QStringLiteral("typed"), QStringLiteral("typed"),
                                QStringLiteral("typed"), QStringLiteral("typed")};
        in.amountBox = QStringLiteral("9");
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
        if (c.stop == Stop::Done) {
            EXPECT_EQ(r.focus, Focus::PrintCommand);
            EXPECT_TRUE(r.prefixBox.isEmpty());
            EXPECT_TRUE(r.manualWeightBox.isEmpty());
            EXPECT_TRUE(r.amountBox.isEmpty());
        }
    }
}

TEST(ComposeLabel, WeighedWritesTheAmountDisplayUnrounded)
{
    ComposeInput in;
    in.product = product("12345", "KİLO", 12.99);
    in.mode = mode::weighed;
    in.manualWeight = QStringLiteral("1333");
    const ComposeResult r = composeLabel(in);
    EXPECT_EQ(r.amountDisplay, QStringLiteral("17,31567"));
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
    const QuantityPrompt count = quantityPrompt(mode::weighed, QStringLiteral("SAYIM"));
    EXPECT_TRUE(count.ask);
    EXPECT_EQ(count.caption, QStringLiteral("Adet Giriniz"));
    EXPECT_EQ(count.prompt, QStringLiteral("Adet"));
    EXPECT_FALSE(quantityPrompt(mode::counted, QStringLiteral("KİLO")).ask);
    EXPECT_FALSE(quantityPrompt(mode::counted, QStringLiteral("sayım")).ask);
}

} // namespace
