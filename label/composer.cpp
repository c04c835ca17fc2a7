/*
 * Builds the label texts and barcode from the values of the main screen, or the message that says
 * why it cannot. composeLabel() copies the input into a ComposeResult and hands that to one
 * compose function chosen by the mode text. Weighed, counted and metre labels check their values
 * before they fill any label text, and a failed check records its reason in the result's stop.
 * Only a result still marked Done moves the focus to printing and clears the entry boxes. Weighed
 * amounts are reckoned in whole kuruş, so that display and label agree.
 */
#include "label/composer.h"

#include "core/ean.h"
#include "core/formats.h"
#include "scale/weightlogic.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace refusal {

QString weighedCodeNotFiveDigits(const QString &code)
{
    return QStringLiteral("Tartılı ürünün barkodu '%1' etikete uygun değil: 5 haneli bir sayı olmalı").arg(code);
}

QString weightNotWholeGrams(const QString &text)
{
    return QStringLiteral("Ağırlık '%1' tam gram değil: gram olarak küsuratsız girin").arg(text);
}

QString weightOutOfRange(qint64 grams)
{
    // The operator reads kilograms although the value was entered in grams: 120000 is reported as
    // 120 kg against a limit of 99.999 kg.
    const QString kg = formatNumber(double(grams) / 1000.0, QStringLiteral("0.000"));
    if (grams <= 0) // no weight, no sale: a 0-g label sells nothing
        return QStringLiteral("Ağırlık %1 kg ile etiket basılmaz: en az 0,001 kg").arg(kg);
    return QStringLiteral("Ağırlık %1 kg etikete sığmıyor: en çok %2 kg")
        .arg(kg, formatNumber(double(kMaxBarcodeQuantity) / 1000.0, QStringLiteral("0.000")));
}

QString codeNotANumber(const QString &code)
{
    return QStringLiteral("Ürün kodu '%1' etikete uygun değil: en çok 5 haneli bir sayı olmalı").arg(code);
}

QString codeOutOfRange(qint64 code)
{
    if (code < 0)
        return QStringLiteral("Ürün kodu %1 etikete sığmıyor: en az 0").arg(code);
    return QStringLiteral("Ürün kodu %1 etikete sığmıyor: en çok %2").arg(code).arg(kMaxBarcodeQuantity);
}

QString quantityNotWhole(const QString &modeText, const QString &text)
{
    if (modeText == mode::metre)
        return QStringLiteral("Uzunluk '%1' tam sayı değil: santimetre olarak küsuratsız girin").arg(text);
    return QStringLiteral("Adet '%1' tam sayı değil").arg(text);
}

QString quantityOutOfRange(const QString &modeText, qint64 quantity)
{
    // The mode picks both the noun and the unit; any mode other than metre is worded as a count.
    const bool metre = modeText == mode::metre;
    const QString what = metre ? QStringLiteral("Uzunluk %1 cm").arg(quantity) : QStringLiteral("Adet %1").arg(quantity);
    const QString unit = metre ? QStringLiteral(" cm") : QStringLiteral(" adet");
    if (quantity <= 0) // nothing counted or measured: no sale
        return QStringLiteral("%1 ile etiket basılmaz: en az 1%2").arg(what, unit);
    return QStringLiteral("%1 etikete sığmıyor: en çok %2%3").arg(what).arg(kMaxBarcodeQuantity).arg(unit);
}

} // namespace refusal

namespace {

// Expects the twelve digits the callers assemble, a two-digit prefix and two groups of five, and
// appends the thirteenth.
QString withCheckDigit(const QString &body)
{
    return body + QString::number(paddedEan13CheckDigit(body));
}

// Pads with leading zeros, so 123 becomes 00123. Callers check the range up to 99999 first, since
// a sixth digit would make the barcode body too long.
QString fiveDigits(qint64 n) { return formatNumber(double(n), QStringLiteral("00000")); }

// A whole number written with digits only (blanks around it and a sign
// allowed), however long; beyond what a label can carry it saturates.
std::optional<qint64> wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        ++i;
    // Empty text and a lone sign are not numbers; without this test they would pass as 0.
    if (i >= t.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // The cap of 2^50 is far above any label limit, yet ten times it still fits in 64 bits. A
        // very long entry therefore cannot overflow and is refused as out of range, not as
        // malformed.
        v = std::min<qint64>(v * 10 + (c.unicode() - '0'), qint64(1) << 50);
    }
    return negative ? -v : v;
}

// Marks the composition as refused and queues the message; callers must return straight
// afterwards, as this does not stop them. The focus stays where it is unless the product code is
// at fault.
void refuse(ComposeResult &r, const QString &message, ComposeResult::Focus focus = ComposeResult::Focus::Stay)
{
    r.messages << message;
    r.focus = focus;
    r.stop = ComposeResult::Stop::Refused;
}

// The five-digit product code of "Sayım" and "METRE", or a refusal.
std::optional<qint64> inStoreCode(const QString &barcode, ComposeResult &r)
{
    // Read as a number, so a short code is accepted and padded later: "42" is encoded as 00042.
    // The weighed mode instead demands exactly five characters.
    const std::optional<qint64> code = wholeNumber(barcode);
    if (!code) {
        refuse(r, refusal::codeNotANumber(barcode), ComposeResult::Focus::SearchByBarcode);
        return std::nullopt;
    }
    if (*code < 0 || *code > kMaxBarcodeQuantity) {
        refuse(r, refusal::codeOutOfRange(*code), ComposeResult::Focus::SearchByBarcode);
        return std::nullopt;
    }
    return code;
}

// The count or length of "Sayım" and "METRE" (an empty box counts 0, and
// is refused as 0 is), or a refusal.
std::optional<qint64> inStoreQuantity(const QString &modeText, const QString &quantity, ComposeResult &r)
{
    // A box with only blanks also becomes 0, so the operator is told the minimum of 1 and not that
    // the entry is no whole number.
    const std::optional<qint64> n = quantity.trimmed().isEmpty() ? std::optional<qint64>(0) : wholeNumber(quantity);
    if (!n) {
        refuse(r, refusal::quantityNotWhole(modeText, quantity));
        return std::nullopt;
    }
    if (*n <= 0 || *n > kMaxBarcodeQuantity) {
        refuse(r, refusal::quantityOutOfRange(modeText, *n));
        return std::nullopt;
    }
    return n;
}

// Accepts ASCII digits only, without sign or blanks, because the text goes into the barcode
// unchanged.
bool isDigits(const QString &text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

void composeWeighed(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    // Too long has a message of its own, so this test must come before the general one for five
    // digits.
    if (p.barcode.size() > 5) {
        refuse(r, kWeighedCodeTooLong, ComposeResult::Focus::SearchByBarcode);
        return;
    }
    if (p.barcode.size() != 5 || !isDigits(p.barcode)) {
        refuse(r, refusal::weighedCodeNotFiveDigits(p.barcode), ComposeResult::Focus::SearchByBarcode);
        return;
    }
    r.prefixBox = QStringLiteral("27");
    // One number of grams for the barcode, the amount and the printed weight.
    double number = 0;
    // Two readings of the same box tell two mistakes apart: text that is no number ends as a
    // conversion error, while a number with a fraction or separator passes here and is refused by
    // wholeNumber() below. The value in number itself is not used further.
    if (!parseNumber(in.manualWeight, &number)) {
        r.conversionError = QStringLiteral("'%1' geçerli bir sayı değil").arg(in.manualWeight);
        r.stop = ComposeResult::Stop::ConversionError;
        return;
    }
    const std::optional<qint64> grams = wholeNumber(in.manualWeight);
    if (!grams) {
        refuse(r, refusal::weightNotWholeGrams(in.manualWeight.trimmed()));
        return;
    }
    if (*grams <= 0 || *grams > kMaxBarcodeQuantity) {
        refuse(r, refusal::weightOutOfRange(*grams));
        return;
    }
    // A product without a price is composed with a price of 0, not refused; the other modes do the
    // same.
    const double price = p.salePrice.value_or(0.0);
    // Code 12345 and 1250 grams give 27 12345 01250, twelve digits before the check digit.
    r.fields.barcodeValue = withCheckDigit(QStringLiteral("27") + p.barcode + fiveDigits(*grams));
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    r.fields.priceLine = QStringLiteral("Fiyatı ") + numberToText(price) + QStringLiteral(" TL") + in.message;
    // The display and the amount line both derive from this one rounded number.
    const qint64 kurus = weighedAmountKurus(*grams, price);
    r.amountBox = formatNumber(double(kurus) / 100.0, QStringLiteral("#.##"));
    r.amountDisplay = scale::kurusText(kurus);
    r.manualWeightBox = formatNumber(double(*grams) / 1000.0, QStringLiteral("#.###"));
    r.fields.amountLine = QStringLiteral("Tutar ") + r.amountBox + QStringLiteral(" ") + QStringLiteral(" TL")
        + QStringLiteral(" Ag ") + r.manualWeightBox + QStringLiteral(" ") + QStringLiteral(" Kg");
}

void composeCounted(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    const std::optional<qint64> code = inStoreCode(p.barcode, r);
    if (!code)
        return;
    const std::optional<qint64> count = inStoreQuantity(in.mode, in.quantity, r);
    if (!count)
        return;
    const QString body = QStringLiteral("25") + fiveDigits(*code) + fiveDigits(*count);
    // The twelve digits are queued as a message even though nothing failed, so a non-empty message
    // list does not mean a refusal.
    r.messages << body;
    r.fields.barcodeValue = withCheckDigit(body);
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    const double price = p.salePrice.value_or(0.0);
    r.fields.priceLine = QStringLiteral("Fiyatı ") + numberToText(price) + QStringLiteral("TL");
    r.amountBox = formatNumber(double(*count) * price, QStringLiteral("0.00"));
    // Prints the quantity as typed, including blanks or a sign, whereas the barcode carries the
    // parsed count.
    r.fields.amountLine = QStringLiteral("Tutarı ") + r.amountBox + QStringLiteral(" ") + QStringLiteral("TL")
        + QStringLiteral(" ") + in.quantity + QStringLiteral(" ") + QStringLiteral("Adet");
}

void composeMetre(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    const std::optional<qint64> code = inStoreCode(p.barcode, r);
    if (!code)
        return;
    const std::optional<qint64> centimetres = inStoreQuantity(in.mode, in.quantity, r);
    if (!centimetres)
        return;
    const QString body = QStringLiteral("26") + fiveDigits(*code) + fiveDigits(*centimetres);
    r.messages << body;
    r.fields.barcodeValue = withCheckDigit(body);
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    const double price = p.salePrice.value_or(0.0);
    const QString metres = numberToText(double(*centimetres) / 100.0);
    r.fields.priceLine = QStringLiteral("metresi") + numberToText(price) + QStringLiteral("TL")
        + QStringLiteral("uzunluk") + metres + QStringLiteral("MT");
    // Centimetres times the price per metre is a hundred times the amount. It is rounded to two
    // decimals as text, then read back and divided: 250 cm at 12.5 gives 3125.00, then 31.25.
    r.amountBox = formatNumber(double(*centimetres) * price, QStringLiteral("0.00"));
    r.amountBox = numberToText(textToNumber(r.amountBox) / 100.0);
    r.fields.amountLine = QStringLiteral("Tutarı ") + r.amountBox + QStringLiteral(" ") + QStringLiteral("TL");
}

// Takes every mode text without a branch of its own, among them "Veritabanı" and "Hepsi". The
// barcode is copied unchecked and nothing is refused, so the result is always Done.
void composeOther(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    r.fields.barcodeValue = p.barcode;
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    r.fields.priceLine = QStringLiteral("Fiyatı  ") + numberToText(p.salePrice.value_or(0.0))
        + QStringLiteral(" ") + QStringLiteral(" TL");
    r.fields.amountLine = in.manualWeight;
}

} // namespace

ComposeResult composeLabel(const ComposeInput &in)
{
    ComposeResult r;
    r.fields = in.fields;
    r.amountBox = in.amountBox;
    r.amountDisplay = in.amountDisplay;
    r.manualWeightBox = in.manualWeight;
    r.prefixBox = in.prefixBox;
    r.quantityBox = in.quantity;

    // Must come before the fields are emptied: the screen gets its present values back, whatever
    // the mode.
    if (in.product.saleType == QStringLiteral("ADET") && in.product.barcode.size() != 13) {
        r.stop = ComposeResult::Stop::Unchanged;
        return r;
    }
    // From here on a refusal or conversion error returns empty label fields, not the previous
    // product's texts.
    r.fields = LabelFields{};

    if (in.mode == mode::weighed)
        composeWeighed(in, r);
    else if (in.mode == mode::counted)
        composeCounted(in, r);
    else if (in.mode == mode::metre)
        composeMetre(in, r);
    else
        composeOther(in, r);

    if (r.stop != ComposeResult::Stop::Done)
        return r;
    r.focus = ComposeResult::Focus::PrintCommand;
    // Safe to clear only now, as the amount line was built from the amount and weight boxes. The
    // amount display and the quantity stay.
    r.prefixBox.clear();
    r.manualWeightBox.clear();
    r.amountBox.clear();
    return r;
}

qint64 weighedAmountKurus(qint64 grams, double pricePerKilogram)
{
    // In decimal digits from the price as the screen shows it; a price past
    // 15 digits falls back to the binary product, rounded the same way.
    if (const std::optional<qint64> kurus = scale::amountInKurus(grams, 3, numberToText(pricePerKilogram)))
        return *kurus;
    // Grams / 1000 × price × 100 kuruş reduces to a division by 10: 1250 g at 40 TL gives 5000
    // kuruş.
    return qint64(std::llround(double(grams) * pricePerKilogram / 10.0));
}

QuantityPrompt quantityPrompt(const QString &modeText, const QString &saleType)
{
    // Metre is recognised by the mode and a count by the product's sale type. The mode is tested
    // first, so a "SAYIM" product in metre mode is asked for centimetres.
    if (modeText == mode::metre)
        return {true, QStringLiteral("UZUNLUK  Giriniz"), QStringLiteral("CM OLARAK")};
    if (saleType == QStringLiteral("SAYIM"))
        return {true, QStringLiteral("Adet Giriniz"), QStringLiteral("Adet")};
    return {};
}

const char *stopName(ComposeResult::Stop stop)
{
    switch (stop) {
    case ComposeResult::Stop::Done: return "done";
    case ComposeResult::Stop::Unchanged: return "unchanged";
    case ComposeResult::Stop::Refused: return "refused";
    case ComposeResult::Stop::ConversionError: return "conversion-error";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new Stop lacks a name.
    return "done";
}

} // namespace velmora
