// The label composer: turns the selected product, the product mode and the
// quantity the operator supplied into the label texts and the barcode value.
// A pure operation over the values on the main screen; the screen binds it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// The five label texts of the fields panel "Alanlar" (Edit1..Edit5).
struct LabelFields {
    QString barcodeValue; // "Barkod"
    QString stockCode;    // "Stok Kodu"
    QString productName;  // "Stok Adı"
    QString priceLine;    // "Fiyat"
    QString amountLine;   // "adet/Ağırlık"

    bool operator==(const LabelFields &o) const
    {
        return barcodeValue == o.barcodeValue && stockCode == o.stockCode
            && productName == o.productName && priceLine == o.priceLine
            && amountLine == o.amountLine;
    }
};

// The product modes of the selector "İŞLEM TÜRÜ".
namespace mode {
inline const QString database = QStringLiteral("Veritabanı");
inline const QString weighed = QStringLiteral("Tartılı İşlem");
inline const QString counted = QStringLiteral("Sayım");
inline const QString all = QStringLiteral("Hepsi");
inline const QString metre = QStringLiteral("METRE");
} // namespace mode

// The current product as the product list delivers it.
struct LabelProduct {
    QString barcode;              // STOK_BARKOD
    QString name;                 // STK_ADI
    std::optional<int> stockNumber; // STOK_NUM
    std::optional<double> salePrice; // STK_SATIS
    QString saleType;             // SATISTURU
};

struct ComposeInput {
    LabelProduct product;
    QString mode;          // text of "İŞLEM TÜRÜ"
    QString manualWeight;  // Edit6, whole grams
    QString quantity;      // Edit10, centimetres or pieces
    QString message;       // Edit18
    LabelFields fields;    // the fields as they are now
    QString amountBox;     // Edit7
    QString prefixBox;     // Edit8
    QString amountDisplay; // Label11
};

struct ComposeResult {
    enum class Stop {
        Done,            // composed
        Unchanged,       // "ADET" product whose barcode is not 13 characters
        Refused,         // a value the barcode cannot carry (see refusal::), messages say which
        ConversionError, // the manual weight box is not a number at all
    };
    // Where the keyboard focus goes afterwards.
    enum class Focus { Stay, SearchByBarcode, PrintCommand };

    Stop stop = Stop::Done;
    Focus focus = Focus::Stay;
    QStringList messages;     // message boxes, in the order shown
    QString conversionError;  // the error text for Stop::ConversionError
    LabelFields fields;
    QString amountBox;
    QString amountDisplay;
    QString manualWeightBox;
    QString prefixBox;
    QString quantityBox;
};

inline const QString kWeighedCodeTooLong =
    QStringLiteral("Tartılı Ürün Modundaki Ürünlerin Barkodu 5 Haneden Uzun Olamaz");

// The largest quantity and product code the in-store EAN-13 carries (five digits).
constexpr qint64 kMaxBarcodeQuantity = 99999;

// Why a composition was refused, in the words the operator reads: the value
// and the limit it broke.
namespace refusal {
// Weighed mode: "27" + code + five digits of grams must make twelve digits.
QString weighedCodeNotFiveDigits(const QString &code);
// A weight that is not whole grams ("1250,5", "1.250").
QString weightNotWholeGrams(const QString &text);
// Grams outside 1 to 99999, shown in kilograms.
QString weightOutOfRange(qint64 grams);
// "Sayım" and "METRE": the product code read as a five-digit number.
QString codeNotANumber(const QString &code);
QString codeOutOfRange(qint64 code);
// A count ("Sayım") or a length in centimetres ("METRE"): 1 to 99999.
QString quantityNotWhole(const QString &mode, const QString &text);
QString quantityOutOfRange(const QString &mode, qint64 quantity);
} // namespace refusal

ComposeResult composeLabel(const ComposeInput &in);

// The amount of a weighed label in whole kuruş: grams × price per kilogram,
// rounded once, half away from zero. The amount display, the label's amount
// line and the weighing record all carry this one number.
qint64 weighedAmountKurus(qint64 grams, double pricePerKilogram);

// What `enterQuantity` asks, if anything: the caption and prompt of the input box.
struct QuantityPrompt {
    bool ask = false;
    QString caption;
    QString prompt;
};
QuantityPrompt quantityPrompt(const QString &mode, const QString &saleType);

const char *stopName(ComposeResult::Stop stop);

} // namespace velmora
