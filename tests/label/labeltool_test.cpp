// velmora-tool label on the demo database, run as a process: the PDF and PNG
// it writes are read back and their barcodes decoded by zbarimg.
#include "store/schema.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qt_gtest_print.h"
#include "label_layout_fixture.h"

using namespace velmora;

namespace {

struct ProcessRun {
    int exitCode = -1;
    QByteArray out, err;
};

ProcessRun run(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return ProcessRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
}

class LabelTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        db = dir->filePath(QStringLiteral("demo.fdb"));
        const ProcessRun r = run(QStringLiteral(VELMORA_TOOL), {QStringLiteral("initdb"), db, QStringLiteral("--demo")});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // a product whose stored barcode has 7 digits, for EAN-8 (not "ADET": a piece
        // product's label needs a 13-character barcode)
        store::prepareEmbeddedEngine();
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(db);
        c.open(store::ConnectionSettings{});
        c.execute(QStringLiteral("INSERT INTO STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                                 "VALUES (90, '5512345', 'SAKIZ', 1, 1, 2, 'SAYIM')"));
        c.close();
        layout = dir->filePath(QStringLiteral("Settings.ini"));
        QFile f(layout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(velmora::label::testing::labelLayoutIni());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Runs the tool; returns its JSON.
    QJsonObject label(const QStringList &extra, const QString &out)
    {
        QStringList args{QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--layout"), layout,
                         QStringLiteral("--out"), out};
        args << extra;
        const ProcessRun r = run(QStringLiteral(VELMORA_TOOL), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QJsonDocument::fromJson(r.out).object();
    }
    // zbarimg's decodings of an image, "TYPE:value" each.
    QStringList decode(const QString &image)
    {
        const ProcessRun typed = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), image});
        return QString::fromUtf8(typed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString pdfPage(const QString &pdf)
    {
        const QString prefix = pdf + QStringLiteral("-page");
        const ProcessRun r = run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                       QStringLiteral("-singlefile"), pdf, prefix});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return prefix + QStringLiteral(".png");
    }

    static QTemporaryDir *dir;
    static QString db, layout;
};

QTemporaryDir *LabelTool::dir = nullptr;
QString LabelTool::db;
QString LabelTool::layout;

TEST_F(LabelTool, WeighedLabelDecodesInEverySymbologyZbarReads)
{
    // DOMATES, code 00001, 1250 g: "27" + code + grams + check digit
    const QString value = QStringLiteral("2700001012504");
    struct Case {
        const char *symbology;
        QString decoded;
    };
    const Case cases[] = {
        /* 0 */ {"EAN13", QStringLiteral("EAN-13:") + value},
        /* 1 */ {"Code39", QStringLiteral("CODE-39:") + value},
        /* 2 */ {"Code128", QStringLiteral("CODE-128:") + value},
        /* 3 */ {"Int2of5", QStringLiteral("I2/5:0") + value}, // an odd count gets a leading zero
    };
    for (const Case &c : cases) {
        const QString base = dir->filePath(QString::fromLatin1(c.symbology));
        for (const QString &ext : {QStringLiteral(".pdf"), QStringLiteral(".png")}) {
            const QJsonObject o = label({QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"),
                                         QStringLiteral("1250"), QStringLiteral("--symbology"),
                                         QString::fromLatin1(c.symbology)},
                                        base + ext);
            EXPECT_EQ(o.value(QLatin1String("barcodeValue")).toString(), value);
            EXPECT_EQ(o.value(QLatin1String("pages")).toInt(), 1);
            const QString image = ext == QLatin1String(".pdf") ? pdfPage(base + ext) : base + ext;
            EXPECT_EQ(decode(image), QStringList{c.decoded}) << c.symbology << ext.toStdString();
        }
    }
    const QJsonObject o = label({QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"),
                                 QStringLiteral("1250"), QStringLiteral("--message"), QStringLiteral(" taze")},
                                dir->filePath(QStringLiteral("m.png")));
    EXPECT_EQ(o.value(QLatin1String("productName")).toString(), QStringLiteral("DOMATES"));
    EXPECT_EQ(o.value(QLatin1String("priceLine")).toString(), QStringLiteral("Fiyatı 22,9 TL taze"));
    EXPECT_EQ(o.value(QLatin1String("amountLine")).toString(), QStringLiteral("Tutar 28,63  TL Ag 1,25  Kg"));
}

TEST_F(LabelTool, Ean8FromAStoredSevenDigitBarcodeInHepsi)
{
    const QString png = dir->filePath(QStringLiteral("ean8.png"));
    const QJsonObject o = label({QStringLiteral("--barcode"), QStringLiteral("5512345"), QStringLiteral("--mode"),
                                 QStringLiteral("Hepsi"), QStringLiteral("--symbology"), QStringLiteral("EAN8")},
                                png);
    EXPECT_EQ(o.value(QLatin1String("barcodeValue")).toString(), QStringLiteral("5512345"));
    const QStringList d = decode(png);
    ASSERT_EQ(d.size(), 1);
    EXPECT_TRUE(d.first().startsWith(QStringLiteral("EAN-8:5512345"))) << d.first().toStdString();
}

TEST_F(LabelTool, PostnetIsRenderedRowsAndSwitches)
{
    // Postnet: zbar cannot read it; the barcode area must hold bars.
    const QString png = dir->filePath(QStringLiteral("postnet.png"));
    label({QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"), QStringLiteral("1250"),
           QStringLiteral("--symbology"), QStringLiteral("Postnet"), QStringLiteral("--no-date"), QStringLiteral("--no-name"),
           QStringLiteral("--no-price"), QStringLiteral("--no-amount"), QStringLiteral("--dpi"), QStringLiteral("96")},
          png);
    QImage img(png);
    ASSERT_FALSE(img.isNull());
    // barcode at 2 + 5 mm from the left, 2 + 17 mm from the top, 44 x 10 mm
    auto dark = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    const auto mm = [](double v) { return int(v * 96 / 25.4); };
    EXPECT_GT(dark(mm(7), mm(19), mm(51), mm(29)), 50);
    EXPECT_EQ(dark(0, 0, img.width(), mm(18)), 0); // every text switched off

    // rows: three pages, one under the other in a PNG
    const QString rows = dir->filePath(QStringLiteral("rows.pdf"));
    const QJsonObject o = label({QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"),
                                 QStringLiteral("1250"), QStringLiteral("--rows"), QStringLiteral("3")},
                                rows);
    const ProcessRun info = run(QStringLiteral("pdfinfo"), {rows});
    EXPECT_TRUE(info.out.contains("Pages:           3")) << info.out.constData();
    EXPECT_TRUE(info.out.contains("Page size:       164 x 113 pts")) << info.out.constData(); // 58 x 40 mm
}

TEST_F(LabelTool, RefusalsAndBadArguments)
{
    const QString out = dir->filePath(QStringLiteral("x.png"));
    ProcessRun r = run(QStringLiteral(VELMORA_TOOL), {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--barcode"),
                                               QStringLiteral("8690001123451"), QStringLiteral("--out"), out});
    EXPECT_EQ(r.exitCode, 1); // a piece product is not in the weighed list
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("bulunamadı"))) << r.err.constData();
    r = run(QStringLiteral(VELMORA_TOOL), {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--barcode"),
                                           QStringLiteral("00001"), QStringLiteral("--out"), out});
    EXPECT_EQ(r.exitCode, 1); // no weight: the conversion error stops the print
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("geçerli bir sayı değil"))) << r.err.constData();
    EXPECT_FALSE(QFile::exists(out));
    r = run(QStringLiteral(VELMORA_TOOL), {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--barcode"),
                                           QStringLiteral("00001"), QStringLiteral("--symbology"), QStringLiteral("QR"),
                                           QStringLiteral("--out"), out});
    EXPECT_EQ(r.exitCode, 2);
    r = run(QStringLiteral(VELMORA_TOOL), {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--name"),
                                           QStringLiteral("DOMATES"), QStringLiteral("--rows"), QStringLiteral("0"),
                                           QStringLiteral("--out"), out});
    EXPECT_EQ(r.exitCode, 2);
}

} // namespace
