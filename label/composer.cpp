#include "label/composer.h"

#include "core/ean.h"
#include "core/formats.h"

namespace velmora {

namespace {

QString withCheckDigit(const QString &body)
{
    return body + QString::number(ean13CheckDigit(body));
}

// "25"/"26" + product code and quantity, five digits each.
QString inStoreBody(const QString &prefix, const QString &barcode, const QString &quantity)
{
    return prefix + formatNumber(textToInt(barcode), QStringLiteral("00000"))
        + formatNumber(textToInt(quantity), QStringLiteral("00000"));
}

void composeWeighed(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    if (p.barcode.size() > 5) {
        r.messages << kWeighedCodeTooLong;
        r.focus = ComposeResult::Focus::SearchByBarcode;
        r.stop = ComposeResult::Stop::Refused;
        return;
    }
    r.prefixBox = QStringLiteral("27");
    const int grams = textToInt(in.manualWeight);
    const QString weightDigits = formatNumber(grams, QStringLiteral("00000"));
    const double price = p.salePrice.value_or(0.0);
    r.fields.barcodeValue = withCheckDigit(QStringLiteral("27") + p.barcode + weightDigits);
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    r.fields.priceLine = QStringLiteral("Fiyatı ") + numberToText(price) + QStringLiteral(" TL") + in.message;
    const double amount = textToNumber(in.manualWeight) * price / 1000.0;
    r.amountBox = formatNumber(amount, QStringLiteral("#.##"));
    r.amountDisplay = numberToText(amount);
    try {
        r.manualWeightBox = formatNumber(textToNumberStrict(in.manualWeight) / 1000.0, QStringLiteral("#.###"));
    } catch (const ConversionError &e) {
        r.conversionError = e.message();
        r.stop = ComposeResult::Stop::ConversionError;
        return;
    }
    r.fields.amountLine = QStringLiteral("Tutar ") + r.amountBox + QStringLiteral(" ") + QStringLiteral(" TL")
        + QStringLiteral(" Ag ") + r.manualWeightBox + QStringLiteral(" ") + QStringLiteral(" Kg");
}

void composeCounted(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    const QString body = inStoreBody(QStringLiteral("25"), p.barcode, in.quantity);
    r.messages << body;
    r.fields.barcodeValue = withCheckDigit(body);
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    const double price = p.salePrice.value_or(0.0);
    r.fields.priceLine = QStringLiteral("Fiyatı ") + numberToText(price) + QStringLiteral("TL");
    r.amountBox = formatNumber(textToInt(in.quantity) * price, QStringLiteral("0.00"));
    r.fields.amountLine = QStringLiteral("Tutarı ") + r.amountBox + QStringLiteral(" ") + QStringLiteral("TL")
        + QStringLiteral(" ") + in.quantity + QStringLiteral(" ") + QStringLiteral("Adet");
}

void composeMetre(const ComposeInput &in, ComposeResult &r)
{
    const LabelProduct &p = in.product;
    const QString body = inStoreBody(QStringLiteral("26"), p.barcode, in.quantity);
    r.messages << body;
    r.fields.barcodeValue = withCheckDigit(body);
    r.fields.productName = p.name;
    r.fields.stockCode = p.stockNumber ? QString::number(*p.stockNumber) : QString();
    const double price = p.salePrice.value_or(0.0);
    const QString metres = numberToText(textToNumber(in.quantity) / 100.0);
    r.fields.priceLine = QStringLiteral("metresi") + numberToText(price) + QStringLiteral("TL")
        + QStringLiteral("uzunluk") + metres + QStringLiteral("MT");
    r.amountBox = formatNumber(textToInt(in.quantity) * price, QStringLiteral("0.00"));
    r.amountBox = numberToText(textToNumber(r.amountBox) / 100.0);
    r.fields.amountLine = QStringLiteral("Tutarı ") + r.amountBox + QStringLiteral(" ") + QStringLiteral("TL");
}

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

    if (in.product.saleType == QStringLiteral("ADET") && in.product.barcode.size() != 13) {
        r.stop = ComposeResult::Stop::Unchanged;
        return r;
    }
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
    r.prefixBox.clear();
    r.manualWeightBox.clear();
    r.amountBox.clear();
    return r;
}

QuantityPrompt quantityPrompt(const QString &modeText, const QString &saleType)
{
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
    return "done";
}

} // namespace velmora
