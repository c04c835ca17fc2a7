// velmora-tool label on the demo database, run as a process: the PDF and PNG
// it writes are read back and their barcodes decoded by zbarimg.
#include "store/schema.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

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
        // values the barcode cannot carry, and a name of STK_ADI's full 32 characters
        const char *const more[] = {
            "VALUES (91, '123', 'KISA KODLU', 1, 1, 10, 'KİLO')",
            "VALUES (92, 'ABCDEFGHIJKLMNOPQRSTUV', 'UZUN KODLU', 1, 1, 2, 'SAYIM')",
            "VALUES (93, 'ÇAY-1', 'ÇAY', 1, 1, 2, 'SAYIM')",
            "VALUES (94, '8690001123452', 'YANLIŞ KONTROL', 1, 1, 2, 'SAYIM')",
            "VALUES (95, '00077', 'ÇİFTLİK KAŞARI TAM YAĞLI 1000 GR', 1, 1, 319.5, 'KİLO')",
        };
        for (const char *values : more)
            c.execute(QStringLiteral("INSERT INTO STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, "
                                     "SATISTURU) ") + QString::fromUtf8(values));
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
    // A layout beside the others, from the fixture with some keys changed.
    QString layoutWith(const QString &name, const QMap<QString, int> &changes)
    {
        const QString path = dir->filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(velmora::label::testing::labelLayoutIni(changes));
        return path;
    }
    // Words of a PDF with their boxes in points, as pdftotext -bbox gives them.
    struct Word {
        QString text;
        double xMin, yMin, xMax, yMax;
    };
    std::vector<Word> words(const QString &pdf)
    {
        const ProcessRun r = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        std::vector<Word> out;
        static const QRegularExpression re(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        auto it = re.globalMatch(QString::fromUtf8(r.out));
        while (it.hasNext()) {
            const auto m = it.next();
            out.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble()});
        }
        return out;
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
    EXPECT_EQ(o.value(QLatin1String("pages")).toInt(), 3); // the pages the file holds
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

// Long texts are drawn smaller and, where even the smallest type does not
// fit, cut at a word boundary: every word of the PDF lies inside the label's
// margins, and the barcode still reads.
TEST_F(LabelTool, LongTextsStayInsideTheLabel)
{
    const QString name = QStringLiteral("ÇİFTLİK KAŞARI TAM YAĞLI 1000 GR");
    const double pt = 72.0 / 25.4;
    struct Case {
        const char *what;
        QMap<QString, int> layout;
        bool wholeName; // all of the name's words on the label
    };
    const Case cases[] = {
        /* 0 */ {"the fixture's places: smaller type", {}, true},
        /* 1 */ {"the name far to the right: cut after a word", {{QStringLiteral("StokAdiX"), 30}}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString layoutFile = layoutWith(QStringLiteral("long%1.ini").arg(i), cases[i].layout);
        const QString pdf = dir->filePath(QStringLiteral("long%1.pdf").arg(i));
        const ProcessRun r = run(QStringLiteral(VELMORA_TOOL),
                                 {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--layout"), layoutFile,
                                  QStringLiteral("--barcode"), QStringLiteral("00077"), QStringLiteral("--grams"),
                                  QStringLiteral("99999"), QStringLiteral("--message"),
                                  QStringLiteral(" bugün taze, köyünden geldi"), QStringLiteral("--out"), pdf});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const std::vector<Word> ws = words(pdf);
        ASSERT_GT(ws.size(), 10u);
        QStringList texts;
        for (const Word &w : ws) {
            texts << w.text;
            EXPECT_GE(w.xMin, 2 * pt - 0.5) << w.text.toStdString();
            EXPECT_LE(w.xMax, 56 * pt + 0.5) << w.text.toStdString();
            EXPECT_GE(w.yMin, 2 * pt - 0.5) << w.text.toStdString();
            EXPECT_LE(w.yMax, 38 * pt + 0.5) << w.text.toStdString();
        }
        const QStringList nameWords = name.split(QLatin1Char(' '));
        const auto first = texts.indexOf(nameWords.first());
        ASSERT_GE(first, 0) << texts.join(' ').toStdString();
        // The name's words in order, whole words only: all of them, or a first few.
        int n = 0;
        while (n < nameWords.size() && first + n < texts.size() && texts[first + n] == nameWords[n])
            ++n;
        if (cases[i].wholeName)
            EXPECT_EQ(n, nameWords.size()) << texts.join(' ').toStdString();
        else
            EXPECT_TRUE(n >= 1 && n < nameWords.size()) << texts.join(' ').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("99,999"))) << texts.join(' ').toStdString(); // the amount line
        EXPECT_EQ(decode(pdfPage(pdf)), QStringList{QStringLiteral("EAN-13:2700077999990")});
    }
}

// The price line and the amount line are money: drawn smaller while they fit,
// never cut. A line that does not fit even in the smallest type is refused
// with its name, and no file is written; one that fits prints every word of
// it inside the label.
TEST_F(LabelTool, MoneyLinesAreWholeOrRefused)
{
    const double pt = 72.0 / 25.4;
    const QString longMessage = QStringLiteral(" bugün taze, köyünden geldi");
    struct Case {
        const char *what;
        QMap<QString, int> layout;
        QString message;         // the price line's message
        const char *refusedLine; // nullptr: printed
    };
    const Case cases[] = {
        /* 0 */ {"a long price line at the fixture's place: smaller type, every word", {}, longMessage, nullptr},
        /* 1 */ {"the same line far to the right", {{QStringLiteral("FiyatX"), 30}}, longMessage, "Fiyat+mesaj"},
        /* 2 */ {"the amount line far to the right", {{QStringLiteral("MesajX"), 44}}, QString(), "Ağırlık"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString layoutFile = layoutWith(QStringLiteral("money%1.ini").arg(i), c.layout);
        const QString pdf = dir->filePath(QStringLiteral("money%1.pdf").arg(i));
        const ProcessRun r = run(QStringLiteral(VELMORA_TOOL),
                                 {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--layout"), layoutFile,
                                  QStringLiteral("--barcode"), QStringLiteral("00077"), QStringLiteral("--grams"),
                                  QStringLiteral("99999"), QStringLiteral("--message"), c.message,
                                  QStringLiteral("--out"), pdf});
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        if (c.refusedLine) {
            EXPECT_EQ(r.exitCode, 1);
            const QString shown = o.value(QLatin1String("messages")).toArray().toVariantList().value(0).toString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("'%1' satırı etikete sığmıyor: en küçük yazıyla ")
                                             .arg(QString::fromUtf8(c.refusedLine))))
                << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("; fiyat ve tutar kesilerek basılmaz"))) << shown.toStdString();
            EXPECT_TRUE(QString::fromUtf8(r.err).contains(shown)) << r.err.constData();
            EXPECT_FALSE(QFile::exists(pdf));
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const std::vector<Word> ws = words(pdf);
        QStringList texts;
        for (const Word &w : ws) {
            texts << w.text;
            EXPECT_GE(w.xMin, 2 * pt - 0.5) << w.text.toStdString();
            EXPECT_LE(w.xMax, 56 * pt + 0.5) << w.text.toStdString();
        }
        const QString all = texts.join(QLatin1Char(' '));
        const QString priceLine = o.value(QLatin1String("priceLine")).toString();
        const QString amountLine = o.value(QLatin1String("amountLine")).toString();
        EXPECT_TRUE(priceLine.endsWith(c.message)) << priceLine.toStdString();
        for (const QString &line : {priceLine, amountLine})
            EXPECT_TRUE(all.contains(line.simplified())) << line.toStdString() << " in " << all.toStdString();
        EXPECT_EQ(decode(pdfPage(pdf)), QStringList{QStringLiteral("EAN-13:2700077999990")});
    }
}

// What the barcode cannot carry, or cannot draw readably in its place, is
// refused with the value and the limit; no file is written.
TEST_F(LabelTool, LabelsTheBarcodeCannotCarryAreRefused)
{
    const QString narrow = layoutWith(QStringLiteral("narrow.ini"), {{QStringLiteral("Barkod_Genislik"), 14}});
    const QString offside = layoutWith(QStringLiteral("offside.ini"), {{QStringLiteral("BarkodX"), 20}});
    const QString huge = dir->filePath(QStringLiteral("huge.ini"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(velmora::label::testing::labelLayoutIni().replace("BarkodX=5", "BarkodX=99999999"));
    }
    struct Case {
        const char *what;
        QStringList args;
        QString layout;
        QString message;
    };
    const QString l = layout;
    const Case cases[] = {
        /* 0 */ {"100 kg and more", {"--barcode", "00001", "--grams", "123456"}, l,
                 "Ağırlık 123,456 kg etikete sığmıyor: en çok 99,999 kg"},
        /* 1 */ {"a weight with a decimal part", {"--barcode", "00001", "--grams", "1250,5"}, l,
                 "Ağırlık '1250,5' tam gram değil: gram olarak küsuratsız girin"},
        /* 2 */ {"a count beyond five digits", {"--barcode", "00010", "--mode", "Sayım", "--quantity", "100000"}, l,
                 "Adet 100000 etikete sığmıyor: en çok 99999 adet"},
        /* 3 */ {"a length beyond five digits", {"--barcode", "00012", "--mode", "METRE", "--quantity", "100000"}, l,
                 "Uzunluk 100000 cm etikete sığmıyor: en çok 99999 cm"},
        /* 4 */ {"a weighed code that cannot make twelve digits", {"--barcode", "123", "--grams", "1250"}, l,
                 "Tartılı ürünün barkodu '123' etikete uygun değil: 5 haneli bir sayı olmalı"},
        /* 5 */ {"Code 128 with too many codewords for the area",
                 {"--barcode", "ABCDEFGHIJKLMNOPQRSTUV", "--mode", "Hepsi", "--symbology", "Code128"}, l,
                 "Barkod 'ABCDEFGHIJKLMNOPQRSTUV' Code128 ile basılamaz: 44 mm genişliğe okunur biçimde sığmıyor: "
                 "en az 47 mm gerekli"},
        /* 6 */ {"Code 128 with a character above 127",
                 {"--barcode", "ÇAY-1", "--mode", "Hepsi", "--symbology", "Code128"}, l,
                 "Barkod 'ÇAY-1' Code128 ile basılamaz: 1. karakter 'Ç' bu barkod tipinde yok"},
        /* 7 */ {"an EAN-13 whose check digit is wrong", {"--barcode", "8690001123452", "--mode", "Hepsi"}, l,
                 "Barkod '8690001123452' EAN13 ile basılamaz: kontrol hanesi 1 olmalı"},
        /* 8 */ {"an EAN-13 too narrow to read", {"--barcode", "00001", "--grams", "1250"}, narrow,
                 "Barkod '2700001012504' EAN13 ile basılamaz: 14 mm genişliğe okunur biçimde sığmıyor: "
                 "en az 20 mm gerekli"},
        /* 9 */ {"a barcode past the label's edge", {"--barcode", "00001", "--grams", "1250"}, offside,
                 "Barkod etiketin dışına taşıyor: soldan 22–66 mm, üstten 22–32 mm; etiketin basılan alanı "
                 "soldan 2–56 mm, üstten 2–38 mm"},
        /* 10 */ {"an eight-digit place, clamped to the label", {"--barcode", "00001", "--grams", "1250"}, huge,
                  "Barkod etiketin dışına taşıyor: soldan 60–104 mm, üstten 22–32 mm; etiketin basılan alanı "
                  "soldan 2–56 mm, üstten 2–38 mm"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString out = dir->filePath(QStringLiteral("refused%1.pdf").arg(i));
        QStringList args{QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--layout"), cases[i].layout,
                         QStringLiteral("--out"), out};
        args << cases[i].args;
        const ProcessRun r = run(QStringLiteral(VELMORA_TOOL), args);
        EXPECT_EQ(r.exitCode, 1) << r.err.constData();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(o.value(QLatin1String("messages")).toArray().toVariantList().value(0).toString(), cases[i].message);
        EXPECT_EQ(o.value(QLatin1String("pages")).toInt(), 0);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(cases[i].message)) << r.err.constData();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A file that cannot be written fails with the message, PNG and PDF alike;
// a layout saved with a byte-order mark prints with its places; a layout
// value that is not a whole number names its key and its file.
TEST_F(LabelTool, OutputAndLayoutFileFailures)
{
    const QString blocked = dir->filePath(QStringLiteral("a-folder.png"));
    const QString blockedPdf = dir->filePath(QStringLiteral("a-folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(blocked)); // a folder where the file should go
    ASSERT_TRUE(QDir().mkpath(blockedPdf));
    // A folder the tool may not write into: file permissions apply to it even
    // when the tests run as root (setpriv takes the override away).
    const QString readOnly = dir->filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const bool root = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    QStringList outs{blocked, blockedPdf, dir->filePath(QStringLiteral("missing/x.png")),
                     dir->filePath(QStringLiteral("missing/x.pdf"))};
    if (!root || !setpriv.isEmpty())
        outs << readOnly + QStringLiteral("/x.png") << readOnly + QStringLiteral("/x.pdf");
    for (const QString &out : outs) {
        const QStringList args{QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--layout"), layout,
                               QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"),
                               QStringLiteral("1250"), QStringLiteral("--out"), out};
        ProcessRun r;
        if (root && !setpriv.isEmpty()) {
            // The engine's lock files of other tests may belong to another
            // user: this run keeps its own.
            const QString locks = dir->filePath(QStringLiteral("locks"));
            QDir().mkpath(locks);
            const QByteArray saved = qgetenv("FIREBIRD_LOCK");
            qputenv("FIREBIRD_LOCK", QFile::encodeName(locks));
            // The engine hands its lock files to the "firebird" group: keep it.
            const QStringList group = ::getgrnam("firebird") ? QStringList{QStringLiteral("--groups"), QStringLiteral("firebird")}
                                                             : QStringList{};
            r = run(setpriv, group + QStringList{QStringLiteral("--bounding-set"),
                                                 QStringLiteral("-dac_override,-dac_read_search"),
                                                 QStringLiteral(VELMORA_TOOL)} + args);
            if (saved.isNull())
                qunsetenv("FIREBIRD_LOCK");
            else
                qputenv("FIREBIRD_LOCK", saved);
        } else {
            r = run(QStringLiteral(VELMORA_TOOL), args);
        }
        EXPECT_EQ(r.exitCode, 1) << out.toStdString() << r.err.constData();
        EXPECT_FALSE(QFileInfo(out).isFile()) << out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("'%1' yazılamadı").arg(out))) << r.err.constData();
        EXPECT_EQ(QJsonDocument::fromJson(r.out).object().value(QLatin1String("pages")).toInt(), 0);
    }

    const QString bom = dir->filePath(QStringLiteral("bom.ini"));
    {
        QFile f(bom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + velmora::label::testing::labelLayoutIni().replace('\n', "\r\n"));
    }
    const QString png = dir->filePath(QStringLiteral("bom.png"));
    label({QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"), QStringLiteral("1250"),
           QStringLiteral("--layout"), bom},
          png);
    EXPECT_EQ(decode(png), QStringList{QStringLiteral("EAN-13:2700001012504")});

    const QString bad = dir->filePath(QStringLiteral("bad.ini"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(velmora::label::testing::labelLayoutIni({{QStringLiteral("MesajY"), 12}}).replace("MesajY=12", "MesajY=abc"));
    }
    const ProcessRun r = run(QStringLiteral(VELMORA_TOOL),
                             {QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--layout"), bad,
                              QStringLiteral("--barcode"), QStringLiteral("00001"), QStringLiteral("--grams"),
                              QStringLiteral("1250"), QStringLiteral("--out"), png + QStringLiteral(".2.png")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(bad + QStringLiteral(" dosyasındaki MesajY değeri 'abc' geçerli bir "
                                                                      "tam sayı değil")))
        << r.err.constData();
}

} // namespace
