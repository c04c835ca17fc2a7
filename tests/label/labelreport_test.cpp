// The label report: the page, the elements built per column and their
// geometry, rows and columns, and what comes out on the page.
#include "label_fixture.h"

#include "barcode/element.h"
#include "label/labelreport.h"

#include <QPainter>

using namespace velmora;
using namespace velmora::label;
using namespace velmora::label::testing;

namespace {

// Layout shared by the geometry tests. Within X the five positions differ, and so do the five
// within Y, so two fields swapped in buildElements show up as a wrong left or top. The width of 41
// is odd on purpose for the tests: half of it is 20.5, which tells rounding toward zero (20) from
// rounding up.
LabelLayout sampleLayout()
{
    LabelLayout l;
    l.Barkod_Genislik = 41;
    l.Barkod_Yukseklik = 12;
    l.EtiketX = 56;
    l.EtiketY = 100;
    l.StokKoduX = 2;
    l.StokKoduY = 1;
    l.StokAdiX = 3;
    l.StokAdiY = 5;
    l.FiyatX = 4;
    l.FiyatY = 9;
    l.BarkodX = 6;
    l.BarkodY = 18;
    l.MesajX = 5;
    l.MesajY = 13;
    return l;
}

// Names in build order, so the comparisons below check order as well as presence. The function can
// share its name with the fixture's names:: constants because lookup before :: ignores functions.
QStringList names(const LabelReport &r)
{
    QStringList n;
    for (const auto *e : r.builtElements())
        n << e->name();
    return n;
}

// A missing element is reported with EXPECT_NE, since ASSERT_NE cannot be used in a function that
// returns a value. The static fallback then gives the caller something to read, so the test goes
// on instead of dereferencing null.
const page::PrintableSize &sizeOf(LabelReport &r, const QString &name)
{
    page::Printable *e = r.report().findElement(name);
    EXPECT_NE(e, nullptr) << name.toStdString();
    static page::PrintableSize none;
    return e ? e->size() : none;
}

// gtest constructs a new fixture object for each test, so the elements, row source and band height
// set in one test don't reach the next.
class Report : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApp(); }
    LabelReport report;
};

// The 2 mm margins leave 54 mm of the 58 mm page, and the band fits inside that. Its height
// matches 115 pixels at 96 dpi: 115 * 25.4 / 96 = 30.427 mm, within the tolerance.
TEST_F(Report, PageAndBandAsDesigned)
{
    page::Report &r = report.report();
    EXPECT_EQ(r.pageWidthMm(), 58.0);
    EXPECT_EQ(r.pageHeightMm(), 40.0);
    EXPECT_EQ(r.leftMarginMm(), 2.0);
    EXPECT_EQ(r.topMarginMm(), 2.0);
    EXPECT_EQ(r.rightMarginMm(), 2.0);
    EXPECT_EQ(r.bottomMarginMm(), 2.0);
    EXPECT_TRUE(r.font().bold());
    EXPECT_EQ(r.font().pixelSize(), 13);
    EXPECT_NEAR(report.band().heightMm(), 30.43, 0.005);
    EXPECT_NEAR(report.band().widthMm(), 53.98, 0.005);
}

TEST_F(Report, ElementsOfOneColumnWithTheirGeometry)
{
    LabelPrintParams p;
    // Default parameters give one column and an EAN13 barcode, hence the suffix 0 on the names and
    // no QRLabelyazi line.
    report.buildElements(sampleLayout(), p, LabelSwitches{});
    EXPECT_EQ(names(report), QStringList({"QrLabela0", "QrLabelb0", "QrLabelc0", "QrLabeld0", "QRBarcode0"}));
    // name lookup ignores letter case
    EXPECT_NE(report.report().findElement(QStringLiteral("qrbarcode0")), nullptr);
    struct Expect {
        const char *name;
        double left, top, width, height;
    };
    const Expect expected[] = {
        /* 0 */ {"QrLabela0", 2, 1, 38, 2},
        /* 1 */ {"QrLabelb0", 3, 5, 38, 2},
        /* 2 */ {"QrLabelc0", 4, 9, 38, 2},
        /* 3 */ {"QrLabeld0", 5, 13, 38, 2},
        /* 4 */ {"QRBarcode0", 6, 18, 41, 12},
    };
    for (const Expect &e : expected) {
        const page::PrintableSize &s = sizeOf(report, QString::fromLatin1(e.name));
        EXPECT_EQ(s.left, e.left) << e.name;
        EXPECT_EQ(s.top, e.top) << e.name;
        // Width and height are compared for the barcode alone; for the text lines the test fixes
        // just left and top.
        if (QByteArray(e.name).startsWith("QRBarcode")) {
            EXPECT_EQ(s.width, e.width);
            EXPECT_EQ(s.height, e.height);
        }
    }
    // findElement returns the base type, so the dynamic_cast also proves that the element under
    // this name really is a barcode.
    auto *bar = dynamic_cast<barcode::TQRBarcode *>(report.report().findElement(QStringLiteral("QRBarcode0")));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->barCodeType(), barcode::TBarCodeType::EAN13);
    report.destroyElements();
    EXPECT_EQ(report.band().elements().size(), 1u); // the canvas defaults only
}

TEST_F(Report, SwitchesOffRemoveTheirElementsButNeverTheBarcode)
{
    // The four switches stand in the order of the lines they control: the first removes QrLabela,
    // the second QrLabelb, then QrLabelc and QrLabeld.
    struct Case {
        LabelSwitches sw;
        QStringList built;
    };
    const Case cases[] = {
        /* 0 */ {{false, true, true, true}, {"QrLabelb0", "QrLabelc0", "QrLabeld0", "QRBarcode0"}},
        /* 1 */ {{true, false, true, true}, {"QrLabela0", "QrLabelc0", "QrLabeld0", "QRBarcode0"}},
        /* 2 */ {{true, true, false, true}, {"QrLabela0", "QrLabelb0", "QrLabeld0", "QRBarcode0"}},
        /* 3 */ {{true, true, true, false}, {"QrLabela0", "QrLabelb0", "QrLabelc0", "QRBarcode0"}},
        /* 4 */ {{false, false, false, false}, {"QRBarcode0"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Built again on the same report without destroyElements in between. The exact name lists
        // hold only if a new build replaces the previous set rather than adding to it.
        report.buildElements(sampleLayout(), LabelPrintParams{}, cases[i].sw);
        EXPECT_EQ(names(report), cases[i].built) << i;
    }
}

TEST_F(Report, TextLineAndTheCode128Shift)
{
    const LabelLayout l = sampleLayout();
    // shift is how far left the barcode and its text line move. For Code128 the barcode goes from
    // 6 to 1 and the text line from 20 to 15; for the other kinds both stay put.
    struct Case {
        const char *symbology;
        bool textLine;
        double shift;
        barcode::TBarCodeType kind;
    };
    const Case cases[] = {
        /* 0 */ {"EAN13", false, 0, barcode::TBarCodeType::EAN13},
        /* 1 */ {"EAN8", false, 0, barcode::TBarCodeType::EAN8},
        /* 2 */ {"Code39", true, 0, barcode::TBarCodeType::Code39},
        /* 3 */ {"Code128", true, 5, barcode::TBarCodeType::Code128},
        /* 4 */ {"Int2of5", true, 0, barcode::TBarCodeType::Interleaved2Of5},
        /* 5 */ {"Postnet", true, 0, barcode::TBarCodeType::PostNet},
    };
    for (const Case &c : cases) {
        LabelPrintParams p;
        p.symbology = QString::fromLatin1(c.symbology);
        report.buildElements(l, p, LabelSwitches{});
        // Looked up afresh after each build, because a pointer from the previous round belongs to
        // elements that the rebuild replaced.
        auto *bar = dynamic_cast<barcode::TQRBarcode *>(report.report().findElement(QStringLiteral("QRBarcode0")));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->barCodeType(), c.kind) << c.symbology;
        EXPECT_EQ(bar->size().left, l.BarkodX - c.shift) << c.symbology;
        page::Printable *line = report.report().findElement(QStringLiteral("QRLabelyazi0"));
        EXPECT_EQ(line != nullptr, c.textLine) << c.symbology;
        if (line) {
            // The left edge comes from half the barcode width alone; BarkodX is not added, so it
            // is 20 and not 26.
            EXPECT_EQ(line->size().left, 20 - c.shift) << c.symbology; // 41 halved toward zero
            // The line sits 2 below the barcode's lower edge: 18 + 12 + 2 = 32.
            EXPECT_EQ(line->size().top, l.BarkodY + l.Barkod_Yukseklik + 2) << c.symbology;
            EXPECT_EQ(static_cast<page::TextElement *>(line)->alignment(), page::TextElement::Alignment::Center);
        }
    }
}

TEST_F(Report, SecondColumnIsShiftedByEtiketX)
{
    LabelPrintParams p;
    p.columns = 2;
    // Code39 is one of the kinds with a text line, so this build covers all six element names: six
    // per column, twelve in two columns.
    p.symbology = QStringLiteral("Code39");
    const LabelLayout l = sampleLayout();
    report.buildElements(l, p, LabelSwitches{});
    EXPECT_EQ(report.builtElements().size(), 12u);
    for (const char *n : {"QrLabela", "QrLabelb", "QrLabelc", "QrLabeld", "QRBarcode", "QRLabelyazi"}) {
        const double left0 = sizeOf(report, QString::fromLatin1(n) + QLatin1Char('0')).left;
        const double left1 = sizeOf(report, QString::fromLatin1(n) + QLatin1Char('1')).left;
        // With EtiketX = 56 the barcode moves from 6 to 62 and the text line from 20 to 76, while
        // the tops stay equal.
        EXPECT_EQ(left1 - left0, l.EtiketX) << n;
        EXPECT_EQ(sizeOf(report, QString::fromLatin1(n) + QLatin1Char('1')).top,
                  sizeOf(report, QString::fromLatin1(n) + QLatin1Char('0')).top) << n;
    }
}

TEST_F(Report, RowsGiveOnePageEachAndTheRowCallbacksFillEveryColumn)
{
    LabelPrintParams p;
    p.rows = 3;
    p.columns = 2;
    report.buildElements(sampleLayout(), p, LabelSwitches{});
    int calls = 0;
    // Called once per row, not once per column: three rows in two columns make three calls, and
    // both columns are filled from the same LabelRow. The lambda holds a reference to the local
    // calls, so rendering has to happen inside this test.
    report.rowSource = [&] {
        ++calls;
        LabelRow row;
        row.fields.productName = QStringLiteral("  ELMA  ");
        row.fields.barcodeValue = QStringLiteral(" 2700001012504 ");
        row.clock = QStringLiteral("10:20:30");
        row.date = QStringLiteral("17.12.2026");
        return row;
    };
    const QList<QImage> pages = report.report().renderImages(96);
    EXPECT_EQ(pages.size(), 3);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(report.rowCounter(), 4); // counted also when there was no further row
    // The elements still hold the text of the last row after rendering. The padded name and
    // barcode value must arrive trimmed, and clock and date are joined by two spaces.
    for (int n = 0; n < 2; ++n) {
        auto *a = static_cast<page::TextElement *>(report.report().findElement(QStringLiteral("QrLabela%1").arg(n)));
        EXPECT_EQ(a->text(), QStringLiteral("10:20:30  17.12.2026"));
        auto *b = static_cast<page::TextElement *>(report.report().findElement(QStringLiteral("QrLabelb%1").arg(n)));
        EXPECT_EQ(b->text(), QStringLiteral("ELMA"));
        auto *bar = static_cast<barcode::TQRBarcode *>(report.report().findElement(QStringLiteral("QRBarcode%1").arg(n)));
        EXPECT_EQ(bar->text(), QStringLiteral("2700001012504"));
    }
}

// Pixels are converted at 96 per inch, so 100 pixels give about 26.46 mm. Zero is accepted and
// gives a band of no height.
TEST_F(Report, LabelFormatsAndBandHeight)
{
    report.setBandHeightPixels(100);
    EXPECT_NEAR(report.band().heightMm(), 100 * 25.4 / 96, 1e-9);
    report.setBandHeightPixels(0);
    EXPECT_EQ(report.band().heightMm(), 0.0);
}

// Through the print command: the "40*58" format, the missing file, the pages.
class ReportPrinting : public LabelStation {
protected:
    // No layout file is written here; a test that needs one writes it before printing, and
    // NoSettingsFileGivesZeroPositionsAndSizes relies on its absence.
    void SetUp() override
    {
        LabelStation::SetUp();
        mode(mode::weighed);
        select(QStringLiteral("00001"));
    }
    // Messages and runs are cleared before the click, so the check sees this print alone. The
    // ASSERT leaves only this helper, not the calling test. A print expected to be refused can't
    // go through here, as exactly one run is required.
    void print(const QString &grams = QStringLiteral("1250"))
    {
        board.setText(names::manualWeightBox, grams);
        dialogs.clear();
        output.clear();
        board.click(names::print);
        ASSERT_EQ(output.runs().size(), 1) << dialogs.messages().join('|').toStdString();
    }
};

TEST_F(ReportPrinting, FormatsSetOrKeepTheBandHeight)
{
    // EtiketY is read as pixels for the band height: 80 gives about 21.17 mm. The order of the two
    // prints matters, since the first check needs the designed height before the second print
    // changes it.
    writeLayout("[Options]\nEtiketY=80\nBarkod_Genislik=40\nBarkod_Yukseklik=12\n");
    print();
    EXPECT_NEAR(labelling->labelReport().band().heightMm(), 30.43, 0.005); // "raf etiketi" keeps it
    board.setText(names::labelFormat, kFormat4058);
    print();
    EXPECT_NEAR(labelling->labelReport().band().heightMm(), 80 * 25.4 / 96, 1e-9);
}

// With no "Settings.ini" every position and size reads 0: a barcode of no
// width cannot carry the weight, so the print is refused with the width it
// needs (at the output's 96 dpi one pixel a module: 113 pixels, 30 mm).
TEST_F(ReportPrinting, NoSettingsFileGivesZeroPositionsAndSizes)
{
    // This format takes the band height from EtiketY, which is how the missing file shows up as a
    // height of 0 below.
    board.setText(names::labelFormat, kFormat4058);
    board.setText(names::manualWeightBox, QStringLiteral("1250"));
    dialogs.clear();
    output.clear();
    board.click(names::print);
    EXPECT_EQ(labelling->layout(), LabelLayout{});
    EXPECT_EQ(labelling->labelReport().band().heightMm(), 0.0);
    EXPECT_TRUE(output.runs().isEmpty());
    // The value in the message carries the product 00001 and the 1250 entered above: 27, 00001,
    // 01250 and the check digit 4.
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("Barkod '2700001012504' EAN13 ile basılamaz: 0 mm genişliğe okunur biçimde "
                                         "sığmıyor: en az 30 mm gerekli")});
    // A refused print must leave no built elements behind in the report.
    EXPECT_TRUE(labelling->labelReport().builtElements().empty());
}

TEST_F(ReportPrinting, RowsAndColumnsFromTheHiddenParameters)
{
    // The base setup writes no layout, and without a barcode width the print would be refused
    // before any page is made.
    writeFixtureLayout();
    board.setText(names::rows, QStringLiteral("3"));
    print();
    const QList<QImage> pages = output.runs().first().pages;
    // Fatal, because the lines below index three pages. Comparing neighbours is enough to show
    // that all three are equal.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_EQ(pages[1], pages[2]);
}

} // namespace
