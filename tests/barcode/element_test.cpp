// TQRBarcode: properties, binding and padding, inches, print geometry,
// save and restore of the surface around a draw.
#include "barcode/element.h"
#include "support.h"

#include "qt_gtest_print.h"

#include <QMap>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::barcode;
using namespace testing_support;

namespace {

// Checks a barcode element from its setters, through its data binding, to what it draws on a page,
// on its own surface and on a QPainter. Bound text comes from a field source backed by a map that
// the test fills; printing pulls the field into the element's text and converts the millimetre
// geometry at the printer's resolution. Most draws go to a recording surface, and the tests
// compare its operations, or the colours and font left on it, with the expected values.
struct FakeDataset : page::FieldSource {
    QMap<QString, QString> row;
    bool hasField(const QString &name) const override { return row.contains(name); }
    QString fieldText(const QString &name) const override { return row.value(name); }
};

class Element : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite: Qt's font handling needs a GUI application
    // object.
    static void SetUpTestSuite() { ensureGuiApp(); }
};

// Keeps drawing order, so a list comparison also checks the order of the digits.
QStringList textOps(const RecordingSurface &rec)
{
    QStringList out;
    for (const auto &op : rec.ops())
        if (op.kind == RecordingSurface::Op::Text)
            out << op.text;
    return out;
}

// Pen, brush and font operations do not count: a draw that only sets and restores state is still
// "nothing drawn".
bool drewSomething(const RecordingSurface &rec)
{
    for (const auto &op : rec.ops())
        if (op.kind == RecordingSurface::Op::Rect || op.kind == RecordingSurface::Op::Text)
            return true;
    return false;
}

TEST_F(Element, Defaults)
{
    TQRBarcode e;
    EXPECT_EQ(e.text(), "12");
    EXPECT_EQ(e.barCodeType(), TBarCodeType::Code39);
    EXPECT_TRUE(e.clearZone());
    EXPECT_EQ(e.barColor(), QColor(0, 0, 0));
    EXPECT_EQ(e.color(), QColor(255, 255, 255));
    EXPECT_GE(e.width(), 120);
    EXPECT_TRUE(e.dataField().isEmpty());
    EXPECT_EQ(e.dataSet(), nullptr);
    EXPECT_FALSE(e.hasField());
}

TEST_F(Element, TextKeepsTheFirst280CharactersAsWindows1254Bytes)
{
    TQRBarcode e;
    QString long300;
    // The letters repeat every 26, and the 20 dropped characters are not a multiple of that, so
    // keeping the last 280 instead of the first would fail.
    for (int i = 0; i < 300; ++i)
        long300 += QChar('A' + i % 26);
    e.setText(long300);
    EXPECT_EQ(e.text(), long300.left(280));
    EXPECT_EQ(e.textBytes().size(), 280);
    e.setTextBytes(QByteArray(281, '7'));
    EXPECT_EQ(e.textBytes(), QByteArray(280, '7'));
    e.setText(QString::fromUtf8("ŞEKER €"));
    // The literal is split after \xde because a hex escape takes every hex digit that follows, and
    // the E would become part of it.
    EXPECT_EQ(e.textBytes(), QByteArray("\xde" "EKER \x80"));
    e.setText(QString::fromUtf8("a☃b")); // no Windows-1254 form
    EXPECT_EQ(e.textBytes(), QByteArray("a?b"));
}

TEST_F(Element, InchesAtTheScreenResolution)
{
    TQRBarcode e;
    // 120 pixels at 96 per inch are 1.25 inches.
    e.setWidth(120);
    EXPECT_DOUBLE_EQ(e.widthInInches(), 1.25);
    e.setHeightInInches(0.5);
    EXPECT_EQ(e.height(), 48);
    EXPECT_DOUBLE_EQ(e.heightInInches(), 0.5);
    e.setLeftInInches(1.0);
    e.setTopInInches(0.25);
    EXPECT_EQ(e.left(), 96);
    EXPECT_EQ(e.top(), 24);
    EXPECT_NEAR(e.size().height, 12.7, 1e-9); // the mm size follows

    // Halfway values go to the even neighbour, both ways.
    struct Row {
        double ppi, inches;
        int pixels;
    };
    // These inch values are exact binary fractions, so 128 * 0.37890625 is exactly 48.5 and really
    // tests the tie. Ordinary rounding up would give 49 in row 0.
    const Row writes[] = {
        /* 0 */ {128, 0.37890625, 48}, // 48.5
        /* 1 */ {128, 0.38671875, 50}, // 49.5
        /* 2 */ {128, 0.3828125, 49},
    };
    for (const Row &w : writes) {
        e.setScreenDpi(w.ppi, w.ppi);
        e.setWidthInInches(w.inches);
        EXPECT_EQ(e.width(), w.pixels) << w.inches;
    }
    // Reading rounds to thousandths of an inch: 16 / 256 is 0.0625, a tie that goes down to 0.062,
    // while 48 / 256 is 0.1875 and goes up to 0.188.
    e.setScreenDpi(256, 256);
    e.setHeight(16); // 62.5 thousandths
    EXPECT_DOUBLE_EQ(e.heightInInches(), 0.062);
    e.setHeight(48); // 187.5
    EXPECT_DOUBLE_EQ(e.heightInInches(), 0.188);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(3.5), 4);
}

TEST_F(Element, RepaintRequests)
{
    TQRBarcode e;
    int fired = 0;
    e.onRepaint = [&] { ++fired; };
    // Taken as a base because the counter may already have moved during construction, before the
    // callback was set.
    const int start = e.repaintRequests();
    e.setText(QStringLiteral("34"));
    e.setBarCodeType(TBarCodeType::EAN13);
    e.setBarColor(Qt::red);
    e.setHeightInInches(1);
    e.setWidthInInches(2);
    e.setLeftInInches(0.1);
    EXPECT_EQ(e.repaintRequests() - start, 6);
    EXPECT_EQ(fired, 6);
    // Clear zone, top and data set change without a repaint request, although left, a few lines
    // above, makes one.
    e.setClearZone(false);
    e.setTopInInches(0.2);
    FakeDataset ds;
    e.setDataSet(&ds);
    EXPECT_EQ(fired, 6);
}

TEST_F(Element, BindingFollowsDataFieldLoadedAndPrepare)
{
    FakeDataset ds;
    ds.row[QStringLiteral("BARKOD")] = QStringLiteral("123");
    TQRBarcode e;
    e.setDataField(QStringLiteral("BARKOD")); // no dataset yet
    EXPECT_FALSE(e.hasField());
    // Whether the field exists is looked up by setDataField(), loaded() and prepare(), not here,
    // so the old answer stands until one of them runs.
    e.setDataSet(&ds); // stores only
    EXPECT_FALSE(e.hasField());
    e.prepare();
    EXPECT_TRUE(e.hasField());

    TQRBarcode f;
    f.setDataSet(&ds);
    f.setDataField(QStringLiteral("YOK")); // no such field
    EXPECT_FALSE(f.hasField());
    f.setDataField(QStringLiteral("BARKOD"));
    EXPECT_TRUE(f.hasField());
    // Dropping the data set needs a later lookup too; loaded() makes it and finds nothing to bind
    // to.
    f.setDataSet(nullptr);
    f.loaded();
    EXPECT_FALSE(f.hasField());
}

struct PrintRow {
    TBarCodeType type;
    bool bound;
    QString value;
    QByteArray printedText; // the element's text after print
    // An empty list means no text operation. The ITF-14 and Code 128 rows have one and still draw
    // bars.
    QStringList drawnDigits; // EAN text out; empty: nothing drawn
};

TEST_F(Element, PrintTakesTheBoundFieldWithZeroPadding)
{
    // EAN draws each digit as a text of its own, so the expected list holds one-character strings.
    const auto digits = [](const char *s) {
        QStringList l;
        for (const char *p = s; *p; ++p)
            l << QString(QLatin1Char(*p));
        return l;
    };
    // Padding fills with zeros on the left up to the length without check digit: 12 for EAN13, 7
    // for EAN8, and 12 for ITF14 as well, as row 2 shows. The drawn check digit is not stored
    // back: row 0 keeps 000000000123 and draws a final 6. Row 5 is already longer than 12 and
    // stays as it is.
    const PrintRow rows[] = {
        /* 0 */ {TBarCodeType::EAN13, true, "123", "000000000123", digits("0000000001236")},
        /* 1 */ {TBarCodeType::EAN8, true, "12", "0000012", digits("00000123")},
        /* 2 */ {TBarCodeType::ITF14, true, "5", "000000000005", {}},
        /* 3 */ {TBarCodeType::Code128, true, "123", "123", {}},
        /* 4 */ {TBarCodeType::EAN13, false, "123", "123", {}},           // unbound: unchanged, nothing drawn
        /* 5 */ {TBarCodeType::EAN13, true, "5901234123457", "5901234123457", digits("5901234123457")},
        /* 6 */ {TBarCodeType::EAN, true, "123", "123", {}},              // only EAN13 and EAN8 pad
    };
    const page::ReportPrinter printer(300, 300);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE(i);
        const PrintRow &row = rows[i];
        FakeDataset ds;
        ds.row[QStringLiteral("F")] = row.value;
        TQRBarcode e;
        e.setBarCodeType(row.type);
        e.setGeometryMm(5, 10, 30, 15);
        if (row.bound) {
            // The data set goes first because setDataField() does the lookup; the other order
            // would leave the field unbound at this point.
            e.setDataSet(&ds);
            e.setDataField(QStringLiteral("F"));
        } else {
            e.setText(row.value);
        }
        RecordingSurface page;
        e.printTo(page, printer, 2, 2);
        EXPECT_EQ(e.textBytes(), row.printedText);
        EXPECT_EQ(textOps(page), row.drawnDigits);
        if (row.type == TBarCodeType::ITF14 || row.type == TBarCodeType::Code128) {
            EXPECT_TRUE(drewSomething(page));
        }
        // Three characters are no EAN length, and a page gets no invalid marker, so these rows
        // leave it blank.
        if (i == 4 || i == 6) {
            EXPECT_FALSE(drewSomething(page));
        }
    }
}

TEST_F(Element, PrintUsesPageGeometryAndRestoresTheScreenGeometry)
{
    TQRBarcode e;
    e.setBarCodeType(TBarCodeType::Code128);
    e.setText(QStringLiteral("12345678"));
    e.setGeometryMm(5, 10, 30, 15);
    const int l = e.left(), t = e.top(), w = e.width(), h = e.height();
    // Millimetres at 96 pixels per inch, rounded: 5 mm is 18.9, so 19, and 30 mm is 113.4, so 113.
    EXPECT_EQ(QRect(l, t, w, h), QRect(19, 38, 113, 57));
    // Compared separately from the pixels, since sizes recomputed from rounded pixels would drift:
    // 19 pixels are 5.03 mm, not 5.
    const page::PrintableSize mm = e.size();

    const page::ReportPrinter printer(300, 600); // separate horizontal and vertical conversions
    RecordingSurface page;
    e.printTo(page, printer, 2, 2);
    // Left = cx(7) = 83, Top = cy(12) = 283, Width = cx(37) - cx(7) = 354, Height = cy(27) - cy(12) = 355.
    // 79 modules: x = 4, Q = (354 - 316 + 4) div 8 = 5.
    const QStringList trace = page.trace();
    // The right edge is 83 + (79 + 2 * 5) * 4 = 439, two columns past the 437 where the element
    // ends: the background covers whole modules and both quiet zones.
    EXPECT_TRUE(trace.contains(QStringLiteral("rect 83 283 439 638"))) << trace.join('|').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("rect 103 283 111 638"))); // Start C's first bar after 20 px
    EXPECT_EQ(QRect(e.left(), e.top(), e.width(), e.height()), QRect(l, t, w, h));
    EXPECT_DOUBLE_EQ(e.size().left, mm.left);
    EXPECT_DOUBLE_EQ(e.size().width, mm.width);
}

TEST_F(Element, ColoursAndFontAreRestoredAroundEachDraw)
{
    TQRBarcode e;
    e.setBarCodeType(TBarCodeType::EAN13);
    e.setText(QStringLiteral("590123412345"));
    e.setGeometryMm(0, 0, 30, 15);
    e.setBarColor(QColor(0x11, 0x22, 0x33));
    e.setColor(QColor(0xFF, 0xFF, 0xF0));

    RecordingSurface page;
    page.setOutlineColor(QColor(0xAA, 0, 0));
    page.setFillColor(QColor(0, 0, 0xBB));
    QFont f;
    f.setFamily(QStringLiteral("Liberation Mono"));
    f.setPixelSize(9);
    f.setBold(false);
    page.setFont(f);
    // Drops the operations recorded by the setup, so the trace holds only what printing does; the
    // colours and font just set must stay in force.
    page.clear();

    e.printTo(page, page::ReportPrinter(300, 300), 0, 0);
    const QStringList trace = page.trace();
    ASSERT_GE(trace.size(), 4);
    EXPECT_TRUE(trace.contains(QStringLiteral("pen 112233")));
    EXPECT_TRUE(trace.contains(QStringLiteral("brush FFFFF0")));
    // The restore comes last, in the order font, pen, brush. The font entry carries family, pixel
    // size and the bold flag.
    EXPECT_EQ(trace.mid(trace.size() - 3),
              (QStringList{"font Liberation Mono 9 0", "pen AA0000", "brush 0000BB"}));
    EXPECT_EQ(page.outlineColor(), QColor(0xAA, 0, 0));
    EXPECT_EQ(page.fillColor(), QColor(0, 0, 0xBB));
    EXPECT_EQ(page.font().family(), "Liberation Mono");
    EXPECT_EQ(page.font().pixelSize(), 9);
    EXPECT_FALSE(page.font().bold());

    // The same on a QPainter: pen, brush and font of the painter survive.
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QColor(0xAA, 0, 0));
    p.setBrush(QColor(0, 0, 0xBB));
    p.setFont(f);
    QPainterSurface s(p);
    e.printTo(s, page::ReportPrinter(300, 300), 0, 0);
    EXPECT_EQ(p.pen().color(), QColor(0xAA, 0, 0));
    EXPECT_EQ(p.brush().color(), QColor(0, 0, 0xBB));
    // Compares the whole font, not just family, size and weight as above.
    EXPECT_EQ(p.font(), f);
}

TEST_F(Element, OwnSurfaceShowsTheInvalidMarkerThePageShowsNothing)
{
    TQRBarcode e;
    e.setBarCodeType(TBarCodeType::EAN13);
    e.setText(QStringLiteral("123"));
    // A non-zero position shows that the own surface has its origin at the element's corner: the
    // marker must still start at 0 0.
    e.setLeft(50);
    e.setTop(60);
    RecordingSurface own;
    e.paint(own);
    const QStringList trace = own.trace();
    // Pen and rectangle for the marker, then font, pen and brush for the restore.
    ASSERT_EQ(trace.size(), 5); // marker, then the restore
    EXPECT_EQ(trace.mid(0, 2), (QStringList{"pen 000000", QStringLiteral("rect 0 0 %1 %2").arg(e.width()).arg(e.height())}));

    const QImage img = e.paintImage();
    EXPECT_EQ(img.size(), QSize(e.width(), e.height()));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    // The far corner is black too, so the outline lies inside the image instead of being cut off
    // one pixel beyond it.
    EXPECT_EQ(img.pixelColor(e.width() - 1, e.height() - 1), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(e.width() / 2, e.height() / 2), QColor(Qt::white));

    RecordingSurface page;
    e.printTo(page, page::ReportPrinter(300, 300), 0, 0);
    EXPECT_FALSE(drewSomething(page));
}

TEST_F(Element, PrintsOnAReportPage)
{
    page::Report r(58, 40);
    // The 2 mm margins shift the element from 5, 10 to 7, 12 on the page, the same offset the
    // direct print tests pass to printTo().
    r.setMargins(2, 2, 2, 2);
    r.detail().setHeightMm(30.43);
    auto *bc = r.detail().create<TQRBarcode>(QStringLiteral("QRBarcode0"));
    bc->setBarCodeType(TBarCodeType::EAN13);
    bc->setGeometryMm(5, 10, 30, 15);
    bc->setText(QStringLiteral("590123412345"));
    // The lookup ignores case: the element was created with capitals in its name.
    EXPECT_EQ(r.findElement(QStringLiteral("qrbarcode0")), bc);
    const QList<QImage> pages = r.renderImages(300);
    ASSERT_EQ(pages.size(), 1);
    // x = 354 div 113 = 3: the first guard bar at cx(7) + 33 = 116, from cy(12) + 3 = 145.
    EXPECT_EQ(pages[0].pixelColor(116, 146), QColor(Qt::black));
    // The bar is 3 pixels wide and fills columns 116 to 118; the white neighbours at 115 and 119
    // catch a shift or a wrong width.
    EXPECT_EQ(pages[0].pixelColor(115, 146), QColor(Qt::white));
    EXPECT_EQ(pages[0].pixelColor(118, 146), QColor(Qt::black));
    EXPECT_EQ(pages[0].pixelColor(119, 146), QColor(Qt::white));
}

} // namespace
