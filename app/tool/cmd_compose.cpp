// velmora-tool compose: the label composer on one JSON object.
#include "tool/command.h"
#include "tool/commandline.h"

#include "label/composer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velmora;

namespace {

// A missing key and a value that is not a string both give an empty text: a number has to be
// quoted in the input to arrive here.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

int run(const QStringList &args)
{
    tool::CommandLine line("compose");
    if (!line.parse(args))
        return line.exitCode();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(tool::readAllStdin(), &err);
    // Two failures share exit code 2: broken syntax, told with its offset, and valid JSON of
    // another kind, such as an array.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return tool::fail(2, err.error != QJsonParseError::NoError
                                 ? QStringLiteral("malformed JSON: %1 at offset %2").arg(err.errorString()).arg(err.offset)
                                 : QStringLiteral("malformed JSON: expected an object"));
    const QJsonObject o = doc.object();
    ComposeInput in;
    // Without a "product" object this is an empty one, and its texts are empty rather than an
    // error.
    const QJsonObject p = o.value(QLatin1String("product")).toObject();
    in.product.barcode = text(p, "STOK_BARKOD");
    in.product.name = text(p, "STK_ADI");
    // Set only from a JSON number; otherwise the field keeps the default of ComposeInput. A number
    // with a fraction, such as 12.5, makes toInt() return 0.
    if (p.value(QLatin1String("STOK_NUM")).isDouble())
        in.product.stockNumber = p.value(QLatin1String("STOK_NUM")).toInt();
    // A quoted price such as "12.5" is not a JSON number and is passed over.
    if (p.value(QLatin1String("STK_SATIS")).isDouble())
        in.product.salePrice = p.value(QLatin1String("STK_SATIS")).toDouble();
    in.product.saleType = text(p, "SATISTURU");
    in.mode = text(o, "mode");
    in.manualWeight = text(o, "manualWeight");
    in.quantity = text(o, "quantity");
    in.message = text(o, "message");
    const QJsonObject f = o.value(QLatin1String("fields")).toObject();
    // Filled by position, so the order here has to follow that of LabelFields.
    in.fields = LabelFields{text(f, "barcodeValue"), text(f, "stockCode"), text(f, "productName"),
                            text(f, "priceLine"), text(f, "amountLine")};
    in.amountBox = text(o, "amountBox");
    in.prefixBox = text(o, "prefixBox");
    in.amountDisplay = text(o, "amountDisplay");

    // A label that is stopped is a result, not a failure of the command: "stop" and "messages"
    // tell of it, the fields are written all the same and the exit code stays 0.
    const ComposeResult r = composeLabel(in);
    QJsonObject out;
    out.insert(QLatin1String("stop"), QLatin1String(stopName(r.stop)));
    out.insert(QLatin1String("messages"), QJsonArray::fromStringList(r.messages));
    out.insert(QLatin1String("barcodeValue"), r.fields.barcodeValue);
    out.insert(QLatin1String("stockCode"), r.fields.stockCode);
    out.insert(QLatin1String("productName"), r.fields.productName);
    out.insert(QLatin1String("priceLine"), r.fields.priceLine);
    out.insert(QLatin1String("amountLine"), r.fields.amountLine);
    out.insert(QLatin1String("amountBox"), r.amountBox);
    out.insert(QLatin1String("amountDisplay"), r.amountDisplay);
    out.insert(QLatin1String("manualWeightBox"), r.manualWeightBox);
    out.insert(QLatin1String("prefixBox"), r.prefixBox);
    out.insert(QLatin1String("quantityBox"), r.quantityBox);
    // The "error" key exists only for this stop, so a reader of the output has to look at "stop"
    // first.
    if (r.stop == ComposeResult::Stop::ConversionError)
        out.insert(QLatin1String("error"), r.conversionError);
    // The compact form has no line breaks, so each run prints exactly one line, in UTF-8 and with
    // the keys sorted by QJsonObject rather than in the order of insertion.
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(compose, "compose", "< INPUT.json",
                     "compose label texts and the barcode value from one JSON object on stdin",
                     false, run);
