// velmora-tool compose, run as a process the way scripts use it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Output is kept as raw bytes, so the JSON parser and the newline count below work on exactly what
// the process wrote.
struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun runTool(const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_TOOL), args);
    p.write(input);
    // Ends the child's stdin once the buffered input is written. A command that reads its input to
    // the end would otherwise wait for more until the timeout below.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return ToolRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QJsonObject compose(const char *json)
{
    const ToolRun r = runTool({QStringLiteral("compose")}, QByteArray(json));
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // Output that is not JSON parses to an empty object, so the caller's comparisons with
    // non-empty texts fail as well.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

TEST(ToolCompose, ExamplesOnTheCommandLine)
{
    QJsonObject o = compose(R"({"product":{"STOK_BARKOD":"12345","STK_SATIS":10,"SATISTURU":"KİLO"},
                               "mode":"Tartılı İşlem","manualWeight":"1250"})");
    EXPECT_EQ(o.value("stop").toString(), "done");
    // Read as 27 + 12345 + 01250 + 8: prefix, product code, grams in five digits, EAN-13 check
    // digit. The check digit: 17 from the odd places plus 3 x 15 from the even ones is 62, and 8
    // more reach 70.
    EXPECT_EQ(o.value("barcodeValue").toString(), "2712345012508");
    EXPECT_EQ(o.value("manualWeightBox").toString(), "");

    o = compose(R"({"product":{"STOK_BARKOD":"42","STK_SATIS":10,"SATISTURU":"SAYIM"},"mode":"Sayım","quantity":"3"})");
    // The message carries the twelve digits before the check digit: 25, code 42 padded to 00042,
    // quantity 3 padded to 00003. Their weighted sum is 4 + 3 x 12 = 40, so the barcode below ends
    // in 0.
    EXPECT_EQ(o.value("messages").toArray(), QJsonArray{"250004200003"});
    EXPECT_EQ(o.value("barcodeValue").toString(), "2500042000030");

    o = compose(R"({"product":{"STOK_BARKOD":"123","STK_SATIS":20,"SATISTURU":"METRE"},"mode":"METRE","quantity":"150"})");
    EXPECT_EQ(o.value("barcodeValue").toString(), "2600123001502");
    // The quantity 150 shows as 1,5 metres, and 1,5 x 20 TL gives the 30 TL of the amount line;
    // the barcode above keeps 00150.
    EXPECT_EQ(o.value("priceLine").toString(), "metresi20TLuzunluk1,5MT");
    EXPECT_EQ(o.value("amountLine").toString(), "Tutarı 30 TL");
    EXPECT_EQ(o.value("amountBox").toString(), "");
}

TEST(ToolCompose, StopsAndMessages)
{
    // Six digits, one more than the weighed layout has room for between prefix and weight.
    QJsonObject o = compose(R"({"product":{"STOK_BARKOD":"123456","SATISTURU":"KİLO"},"mode":"Tartılı İşlem"})");
    EXPECT_EQ(o.value("stop").toString(), "refused");
    EXPECT_EQ(o.value("messages").toArray(),
              QJsonArray{QString::fromUtf8("Tartılı Ürün Modundaki Ürünlerin Barkodu 5 Haneden Uzun Olamaz")});

    o = compose(R"({"product":{"STOK_BARKOD":"12345","SATISTURU":"KİLO"},"mode":"Tartılı İşlem","prefixBox":""})");
    EXPECT_EQ(o.value("stop").toString(), "conversion-error");
    EXPECT_TRUE(o.value("messages").toArray().isEmpty()); // the conversion error is not a listed message
    // The box was sent empty and comes back as 27, although the run stopped on the conversion
    // error.
    EXPECT_EQ(o.value("prefixBox").toString(), "27");

    // With "unchanged" the value passed in under "fields" has to come back as it was.
    o = compose(R"({"product":{"STOK_BARKOD":"1","SATISTURU":"ADET"},"fields":{"barcodeValue":"mine"}})");
    EXPECT_EQ(o.value("stop").toString(), "unchanged");
    EXPECT_EQ(o.value("barcodeValue").toString(), "mine");

    o = compose("{}"); // every key optional
    EXPECT_EQ(o.value("stop").toString(), "done");
}

TEST(ToolCompose, MalformedJsonExitsWithTwo)
{
    const ToolRun r = runTool({QStringLiteral("compose")}, "{\"product\": ");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());
    // One newline means a one-line message.
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
}

TEST(ToolCli, HelpListsCommandsAndUnknownFails)
{
    ToolRun r = runTool({QStringLiteral("--help")}, {});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("compose"));
    EXPECT_TRUE(r.out.contains("backup --db PATH FILE"));
    EXPECT_TRUE(r.out.contains("restore FILE --db PATH"));
    r = runTool({QStringLiteral("no-such-command")}, {});
    EXPECT_EQ(r.exitCode, 2);
}

} // namespace
