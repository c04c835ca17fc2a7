// What we print is read by a real decoder: the barcode element on a report
// page, rendered through the QPainter surface at printer resolution, saved as
// PNG and decoded by zbarimg.
#include "barcode/element.h"
#include "page/printersink.h"
#include "support.h"

#include "qt_gtest_print.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::barcode;
using namespace testing_support;

namespace {

class Decode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "zbarimg is not installed";
    }

    // One page with one barcode element, as the label report places it.
    QImage render(TBarCodeType type, const QByteArray &text, double pageW, double pageH, double w, double h, int dpi)
    {
        page::Report r(pageW, pageH);
        r.setMargins(2, 2, 2, 2);
        r.detail().setHeightMm(pageH - 4);
        auto *bc = r.detail().create<TQRBarcode>(QStringLiteral("QRBarcode0"));
        bc->setBarCodeType(type);
        bc->setTextBytes(text);
        bc->setGeometryMm(3, 5, w, h);
        const QList<QImage> pages = r.renderImages(dpi);
        return pages.isEmpty() ? QImage() : pages.first();
    }

    // zbarimg's reading of the image: "SYMBOLOGY:data" lines.
    QByteArray decode(const QImage &img, const QString &name)
    {
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        if (!img.save(path, "PNG"))
            return "cannot save";
        QProcess p;
        QStringList args{QStringLiteral("-q"), QStringLiteral("-Si25.enable"), QStringLiteral("-Si25.min=4"), path};
        p.start(QStringLiteral("zbarimg"), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return "timeout";
        }
        QByteArray out = p.readAllStandardOutput();
        while (out.endsWith('\n'))
            out.chop(1);
        return out;
    }

    QTemporaryDir dir;
};

struct Row {
    TBarCodeType type;
    QByteArray text;
    QByteArray expected; // zbarimg's line
};

TEST_F(Decode, LabelSizeAtPrinterResolution)
{
    const Row rows[] = {
        /* 0 */ {TBarCodeType::EAN13, "590123412345", "EAN-13:5901234123457"},
        /* 1 */ {TBarCodeType::EAN13, "2712345012508", "EAN-13:2712345012508"}, // a weighed item
        /* 2 */ {TBarCodeType::EAN8, "5512345", "EAN-8:55123457"},
        /* 3 */ {TBarCodeType::Code128, "AB1234cd", "CODE-128:AB1234cd"},
        /* 4 */ {TBarCodeType::Code128, "2712345012508", "CODE-128:2712345012508"},
        /* 5 */ {TBarCodeType::EAN128, "0101234567890128", "CODE-128:0101234567890128"},
        /* 6 */ {TBarCodeType::Code39, "AB12", "CODE-39:AB12"},
        /* 7 */ {TBarCodeType::Interleaved2Of5, "12345678", "I2/5:12345678"},
        /* 8 */ {TBarCodeType::Interleaved2Of5, "123", "I2/5:0123"},
        /* 9 */ {TBarCodeType::ITF14, "590123412345", "I2/5:05901234123457"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        const QImage img = render(rows[i].type, rows[i].text, 58, 40, 30, 15, 300);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(decode(img, QString::number(i)), rows[i].expected);
    }
}

TEST_F(Decode, WholeTablesOnAWidePage)
{
    QByteArray ascii;
    for (int c = 32; c < 127; ++c)
        ascii += char(c);
    const Row rows[] = {
        /* 0 */ {TBarCodeType::Code39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%",
                 "CODE-39:0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
        /* 1 */ {TBarCodeType::Code128, ascii, "CODE-128:" + ascii},
        /* 2 */ {TBarCodeType::Code128, "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                        "80818283848586878889909192939495969798990",
                 "CODE-128:00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                 "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                 "80818283848586878889909192939495969798990"},
        /* 3 */ {TBarCodeType::Interleaved2Of5, "0123456789", "I2/5:0123456789"},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        const QImage img = render(rows[i].type, rows[i].text, 260, 30, 250, 20, 300);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(decode(img, QStringLiteral("wide%1").arg(i)), rows[i].expected);
    }
}

TEST_F(Decode, EveryLeadingDigitAndDigitSet)
{
    // Each first digit chooses its own L/G parity; the rest cycles through all
    // digits. The numbers are written out whole, so that the check digit the
    // symbol carries is not taken from the code under test.
    const char *const full[] = {"0345678901236", "1456789012342", "2567890123458", "3678901234564", "4789012345670",
                                "5890123456786", "6901234567892", "7012345678908", "8123456789014", "9234567890120"};
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE(d);
        const QByteArray text = QByteArray(full[d]).left(12);
        const QImage img = render(TBarCodeType::EAN13, text, 58, 40, 30, 15, 300);
        EXPECT_EQ(decode(img, QStringLiteral("lead%1").arg(d)), "EAN-13:" + QByteArray(full[d]));
    }
    const QImage img = render(TBarCodeType::EAN8, "9876543", 58, 40, 30, 15, 300);
    EXPECT_EQ(decode(img, QStringLiteral("ean8")), "EAN-8:98765430");
}

// The printer path (QPrinter writing PDF) and the preview (QImage pages) come
// from the same run: rasterized at the same resolution the bars are the same
// pixels, and the printed page decodes.
TEST_F(Decode, PrinterOutputMatchesThePreview)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    page::Report r(58, 40);
    r.setMargins(2, 2, 2, 2);
    r.detail().setHeightMm(30.43);
    auto *bc = r.detail().create<TQRBarcode>(QStringLiteral("QRBarcode0"));
    bc->setBarCodeType(TBarCodeType::EAN13);
    bc->setGeometryMm(5, 10, 30, 15);
    bc->setText(QStringLiteral("2712345012508"));
    int rows = 0;
    r.beforePrint = [&] { rows = 0; };
    r.needData = [&] { return rows++ < 2; };

    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(300);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(page::printReport(r, printer));
    const QList<QImage> preview = r.renderImages(300);
    ASSERT_EQ(preview.size(), 2);

    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                                         QStringLiteral("no"), pdf, dir.filePath(QStringLiteral("printed"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage printed(dir.filePath(QStringLiteral("printed-%1.png").arg(page)));
        ASSERT_FALSE(printed.isNull());
        // The printer's paper size is kept in whole points: a pixel less at most.
        EXPECT_NEAR(printed.width(), preview[page - 1].width(), 1);
        EXPECT_NEAR(printed.height(), preview[page - 1].height(), 1);
        // The bars: rows of the element above the digits, cy(12) + 3 .. cy(12) + hb.
        int differing = 0, black = 0;
        for (int y = 146; y < 200; ++y)
            for (int x = 83; x < 437; ++x) {
                const bool a = qGray(printed.pixel(x, y)) < 128;
                const bool b = qGray(preview[page - 1].pixel(x, y)) < 128;
                differing += a != b;
                black += b;
            }
        EXPECT_GT(black, 5000);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(decode(printed, QStringLiteral("printed%1").arg(page)), "EAN-13:2712345012508");
    }
}

TEST_F(Decode, ControlCharactersThroughCodeSetA)
{
    // Code set A and SHIFT: zbar gives the bytes back unchanged.
    const QByteArray text("AB\tCD\x01" "ef\x1f" "gh");
    const QImage img = render(TBarCodeType::Code128, text, 120, 30, 100, 20, 300);
    EXPECT_EQ(decode(img, QStringLiteral("ctl")), "CODE-128:" + text);
}

} // namespace
