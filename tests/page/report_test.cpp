// The page model: mm to page pixels, band offsets, page breaks, rendering.
#include "page/report.h"

#include "qt_gtest_print.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QFile>
#include <QFontMetrics>
#include <QPdfWriter>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velmora::page;

namespace {

// The tests share one application object, because measuring fonts and drawing text need a
// QGuiApplication. It is created on the first call and kept until the process ends. argc and argv
// are static since Qt keeps references to them after the constructor returns.
QGuiApplication *ensureApp()
{
    static int argc = 1;
    static char arg0[] = "page_report_test";
    static char *argv[] = {arg0, nullptr};
    if (!qGuiApp)
        new QGuiApplication(argc, argv);
    return qGuiApp;
}

// Records every print call; paints its page-pixel box black.
struct Probe : Printable {
    // ox and oy are the offsets in mm handed to print(); box is the result in page pixels, with
    // the element's own left and top already added.
    struct Call {
        int page;
        double ox, oy;
        QRect box;
    };
    // Borrowed: the vector must outlive every run of the report that owns this probe. Null means
    // paint without recording.
    std::vector<Call> *calls = nullptr;
    void print(ReportPrinter &printer, double ox, double oy) override
    {
        // Both edges are converted and the width is their difference, so the box ends exactly
        // where something starting at that mm position would begin. At 300 dpi, 7 mm to 37 mm
        // gives 83 and 437: 354 pixels wide, the last filled column being 436.
        const int x1 = printer.cx(ox + size().left), y1 = printer.cy(oy + size().top);
        const QRect box(x1, y1, printer.cx(ox + size().left + size().width) - x1,
                        printer.cy(oy + size().top + size().height) - y1);
        if (calls)
            calls->push_back({printer.pageNumber(), ox, oy, box});
        if (printer.painter())
            printer.painter()->fillRect(box, Qt::black);
    }
};

class PageModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApp(); }
};

TEST_F(PageModel, ConversionsAreSeparateAndRoundToNearest)
{
    // Different resolutions across and down, so that a conversion using the wrong axis gives a
    // wrong number.
    const ReportPrinter p(300, 600);
    struct Row {
        double mm;
        int x, y;
    };
    // 2 mm across must round up from 23.62 to 24, which truncation would miss, and 2 mm down must
    // round down from 47.24 to 47, which rounding up would miss.
    const Row rows[] = {
        /* 0 */ {0, 0, 0},
        /* 1 */ {25.4, 300, 600},
        /* 2 */ {58, 685, 1370},  // 685.04 / 1370.08
        /* 3 */ {2, 24, 47},      // 23.62 / 47.24
        /* 4 */ {1.27, 15, 30},   // 15.0 / 30.0 exactly
        /* 5 */ {0.0423, 0, 1},   // 0.4996 / 0.999
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mm);
        EXPECT_EQ(p.cx(r.mm), r.x);
        EXPECT_EQ(p.cy(r.mm), r.y);
    }
    // Without a resolution the conversion uses 96 pixels per inch: 30.43 * 96 / 25.4 = 115.01. The
    // way back starts from the whole pixel, so it gives 30.427 and not 30.43.
    EXPECT_EQ(mmToPixels(30.43), 115); // the label band as designed
    EXPECT_NEAR(pixelsToMm(115), 30.427, 0.001);
}

TEST_F(PageModel, ScreenGeometryFollowsTheMmSizeAndBack)
{
    Probe e;
    e.setGeometryMm(10, 20, 30, 15);
    EXPECT_EQ(e.left(), 38);  // 37.8
    EXPECT_EQ(e.top(), 76);   // 75.6
    EXPECT_EQ(e.width(), 113); // 113.39
    EXPECT_EQ(e.height(), 57); // 56.69
    // Setting a size in screen pixels rewrites that one mm value: 120 * 25.4 / 96 = 31.75.
    e.setWidth(120);
    EXPECT_NEAR(e.size().width, 31.75, 1e-9);
    // The tolerance is tight on purpose: a left edge derived again from its rounded 38 pixels
    // would come back as 10.054 mm.
    EXPECT_NEAR(e.size().left, 10, 1e-9); // the others are untouched
    // The mm size stays and only the pixels follow the new resolution: 31.75 mm at 192 dpi is 240
    // pixels, while the height, still at 96 dpi, remains 57.
    e.setScreenDpi(192, 96);
    EXPECT_EQ(e.width(), 240);
    EXPECT_EQ(e.height(), 57);
}

TEST_F(PageModel, LabelPageDetailRowsEachOnTheirOwnPage)
{
    // The 58 x 40 label: 2 mm margins, one detail band 30.43 mm high, rows via needData.
    Report r(58, 40);
    // The margins leave 36 mm of height, so a second band of 30.43 mm never fits below the first
    // and each row has to open a new page.
    r.setMargins(2, 2, 2, 2);
    Band &d = r.detail();
    d.setHeightMm(30.43);
    std::vector<Probe::Call> calls;
    auto *left = d.create<Probe>(QStringLiteral("QRBarcode0"));
    left->calls = &calls;
    left->setGeometryMm(5, 10, 30, 15);
    auto *second = d.create<Probe>(QStringLiteral("QRBarcode1"));
    second->calls = &calls;
    second->setGeometryMm(5 + 27, 10, 30, 15);
    int rows = 0;
    int beforePrint = 0;
    // The row counter is reset here so that every run of the report starts again at the first row;
    // beforePrint comes once per run, not once per page.
    r.beforePrint = [&] { ++beforePrint; rows = 0; };
    // Asked before each detail row; the first false ends the listing. Here it answers true three
    // times, which makes three pages.
    r.needData = [&] { return rows++ < 3; };

    const QList<QImage> pages = r.renderImages(300);
    EXPECT_EQ(beforePrint, 1);
    ASSERT_EQ(pages.size(), 3);
    // 58 mm is 685.04 pixels and 40 mm is 472.44 pixels at 300 dpi, both rounded to the nearest.
    EXPECT_EQ(pages[0].size(), QSize(685, 472));
    ASSERT_EQ(calls.size(), 6u);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // The elements of a band print in the order they were created, two per row, so calls 0 and
        // 1 belong to page 1, calls 2 and 3 to page 2.
        EXPECT_EQ(calls[i].page, int(i / 2) + 1);
        // The offsets hold just the margins, the same for both elements; the 5 mm and 32 mm of the
        // elements themselves are added inside print().
        EXPECT_DOUBLE_EQ(calls[i].ox, 2);
        EXPECT_DOUBLE_EQ(calls[i].oy, 2);
    }
    // (2 + 5) mm = 82.68 -> 83; (2 + 5 + 30) = 437.0 -> 437; top (2 + 10) = 141.7 -> 142; (2+10+15) = 318.9 -> 319.
    EXPECT_EQ(calls[0].box, QRect(QPoint(83, 142), QPoint(436, 318)));
    EXPECT_EQ(calls[1].box.left(), 402); // (2 + 32) mm = 401.57
    // What was drawn is where the conversions put it.
    EXPECT_EQ(pages[0].pixelColor(83, 142), QColor(Qt::black));
    // One pixel left of the box and one above it must still be white, which pins the edges exactly
    // and not just roughly.
    EXPECT_EQ(pages[0].pixelColor(82, 142), QColor(Qt::white));
    EXPECT_EQ(pages[0].pixelColor(83, 141), QColor(Qt::white));
    EXPECT_EQ(pages[2].pixelColor(436, 318), QColor(Qt::black));
    EXPECT_EQ(pages[2].pixelColor(436, 319), QColor(Qt::white));
}

TEST_F(PageModel, A4BandsBreakPagesAboveTheFooter)
{
    Report r(210, 297);
    r.setMargins(10, 10, 10, 10);
    std::vector<Probe::Call> header, title, detail, footer;
    // Hangs a 1 mm probe into a band, so that each printing of the band leaves one entry in the
    // given vector.
    auto probe = [](Band &b, std::vector<Probe::Call> &calls) {
        auto *p = b.create<Probe>(QStringLiteral("probe"));
        p->setGeometryMm(0, 0, 1, 1);
        p->calls = &calls;
    };
    // Asking for the same kind again has to return the same band: the height is set through one
    // call and the probe is added through the next.
    r.band(Band::Kind::PageHeader).setHeightMm(7.14);
    probe(r.band(Band::Kind::PageHeader), header);
    r.band(Band::Kind::Title).setHeightMm(8.47);
    probe(r.band(Band::Kind::Title), title);
    r.detail().setHeightMm(4.23);
    probe(r.detail(), detail);
    r.band(Band::Kind::PageFooter).setHeightMm(8.47);
    probe(r.band(Band::Kind::PageFooter), footer);

    // First page: 297 - 10 - 8.47 = 278.53 usable; details start at 10 + 7.14 + 8.47 = 25.61:
    // floor((278.53 - 25.61) / 4.23) = 59 rows. Later pages start at 17.14: 61 rows.
    int n = 0;
    r.needData = [&] { return n++ < 150; };
    // 20 dpi keeps the three A4 images small. The break positions checked below are in mm, so the
    // coarse pixels do not affect them.
    ImagePageSink sink(210, 297, 20, 20);
    ASSERT_EQ(r.run(sink), 3);
    EXPECT_EQ(sink.pages().size(), 3);
    ASSERT_EQ(detail.size(), 150u);
    ASSERT_EQ(header.size(), 3u);
    ASSERT_EQ(footer.size(), 3u);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_DOUBLE_EQ(title[0].oy, 17.14);
    EXPECT_DOUBLE_EQ(detail[0].oy, 25.61);
    // Index 58 is the 59th and last row of page 1; index 59 opens page 2.
    EXPECT_EQ(detail[58].page, 1);
    EXPECT_EQ(detail[59].page, 2);
    // The title prints on the first page alone, so later details start right under the page
    // header, at 10 + 7.14 mm.
    EXPECT_DOUBLE_EQ(detail[59].oy, 17.14);
    // Page 2 takes 61 rows, indexes 59 to 119, which leaves 30 of the 150 rows for page 3.
    EXPECT_EQ(detail[59 + 60].page, 2);
    EXPECT_EQ(detail[59 + 61].page, 3);
    // The footer stays at the bottom margin however full the page is: the 30 rows of page 3 end
    // near 144 mm, yet its footer is still at 278.53 mm.
    for (const auto &f : footer)
        EXPECT_NEAR(f.oy, 297 - 10 - 8.47, 1e-9);
    EXPECT_EQ(footer[2].page, 3);
    EXPECT_DOUBLE_EQ(detail[0].ox, 10);

    // An empty listing still prints header, title and footer on one page.
    header.clear(); title.clear(); detail.clear(); footer.clear();
    // The vectors were emptied, not replaced, so the probes still point to them and record this
    // second run from zero.
    r.needData = [] { return false; };
    EXPECT_EQ(r.renderImages(20).size(), 1);
    EXPECT_EQ(detail.size(), 0u);
    EXPECT_EQ(header.size(), 1u);
    EXPECT_EQ(footer.size(), 1u);
}

// Each finished page is told, in order; a false answer stops the run there:
// no further page and no finished output.
TEST_F(PageModel, PagesAreToldAsTheyAreDoneAndTheRunStopsWhenAsked)
{
    Report r(210, 297);
    r.setMargins(10, 10, 10, 10);
    r.band(Band::Kind::PageHeader).setHeightMm(7.14);
    r.detail().setHeightMm(4.23);
    r.band(Band::Kind::PageFooter).setHeightMm(8.47);
    int n = 0;
    r.needData = [&] { return n++ < 150; };
    // Pages count from 1, so a stopAt of 0 never matches and lets the report run to its end.
    for (int stopAt : {0, 2}) {
        SCOPED_TRACE(stopAt);
        // This report has no beforePrint to rewind the rows, so the counter must be reset by hand;
        // otherwise the second run would find no data left.
        n = 0;
        std::vector<int> told;
        r.pageDone = [&](int page) {
            told.push_back(page);
            return page != stopAt;
        };
        ImagePageSink sink(210, 297, 10, 10);
        const int pages = r.run(sink);
        if (stopAt == 0) {
            EXPECT_EQ(pages, 3);
            EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
        } else {
            // A stopped run returns 0 even though two pages are already in the sink, so the return
            // value, not the number of pages in the sink, tells whether the output is complete.
            EXPECT_EQ(pages, 0);
            EXPECT_EQ(told, (std::vector<int>{1, 2}));
            EXPECT_EQ(sink.pages().size(), 2); // nothing drawn after the stop
            // The rest of the data is not read either: a page holds 61 rows, so two pages cannot
            // use up 150.
            EXPECT_LT(n, 150);
        }
    }
}

TEST_F(PageModel, BandTallerThanThePagePrintsOncePerPageWithoutLooping)
{
    Report r(50, 20);
    // A band higher than the page fits on no page. Breaking whenever it does not fit would go on
    // for ever, so it has to print once at the top of each page regardless.
    r.detail().setHeightMm(30);
    int n = 0;
    r.needData = [&] { return n++ < 2; };
    EXPECT_EQ(r.renderImages(10).size(), 2);
    Report once(50, 20); // without needData the detail prints once
    once.detail().setHeightMm(5);
    EXPECT_EQ(once.renderImages(10).size(), 1);
}

TEST_F(PageModel, TextElementsPrintTheirTextAndPageNumbers)
{
    Report r(60, 30);
    r.setMargins(2, 2, 2, 2);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    // Elements that are given no font of their own print in the report's font.
    r.setFont(f);
    Band &d = r.detail();
    d.setHeightMm(20);
    auto *t = d.create<TextElement>(QStringLiteral("QrLabela0"));
    t->setGeometryMm(3, 4, 38, 2);
    t->setText(QStringLiteral("Hello"));
    auto *pg = d.create<TextElement>(QStringLiteral("page"));
    pg->setGeometryMm(3, 12, 38, 2);
    // The function is evaluated at each print with the current printer, so one element can show a
    // different number on every page.
    pg->setTextFunction([](const ReportPrinter &p) { return QString::number(p.pageNumber()); });
    // Names are looked up without regard to case, both within a band and across the whole report.
    EXPECT_EQ(d.find(QStringLiteral("qrlabelA0")), t);
    EXPECT_EQ(r.findElement(QStringLiteral("PAGE")), pg);

    const ReportPrinter printer(300, 300);
    // Font pixel sizes are meant for 96 pixels per inch and scale with the page like every other
    // measure, so that the text keeps its height in mm.
    EXPECT_EQ(printer.pageFont(f).pixelSize(), 41); // 13 px at 96 ppi -> 40.6 at 300
    const QRect box = t->pageRect(printer, 2, 2);
    EXPECT_EQ(box.topLeft(), QPoint(59, 71)); // 5 mm = 59.06, 6 mm = 70.87
    t->setAlignment(TextElement::Alignment::Center);
    const QRect centred = t->pageRect(printer, 2, 2);
    EXPECT_EQ(centred.width(), box.width());
    // Centring uses the middle of the designed 38 mm width, 19 mm from its left edge, and not the
    // width of the text. One pixel of slack covers the halving of whole pixel widths.
    EXPECT_NEAR(centred.center().x(), printer.cx(2 + 3 + 19), 1);

    int rows = 0;
    r.needData = [&] { return rows++ < 2; };
    const QList<QImage> pages = r.renderImages(300);
    ASSERT_EQ(pages.size(), 2);
    // Counts the pixels darker than mid grey, so that the faint rim of smoothed glyphs does not
    // count as ink.
    auto inkIn = [](const QImage &img, const QRect &rect) {
        int ink = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                ink += qGray(img.pixel(x, y)) < 128;
        return ink;
    };
    EXPECT_GT(inkIn(pages[0], centred), 50);
    EXPECT_EQ(inkIn(pages[0], QRect(0, 0, 685, 60)), 0); // nothing above the text
    // Page numbers differ between the pages; the label text is the same.
    const QRect pnBox = pg->pageRect(printer, 2, 2).adjusted(0, 0, 40, 0);
    EXPECT_NE(pages[0].copy(pnBox), pages[1].copy(pnBox));
    EXPECT_EQ(pages[0].copy(centred), pages[1].copy(centred));

    // The band holds the elements it created; t must not be used after this line, nor pg after
    // destroyAll().
    d.destroy(t);
    EXPECT_EQ(d.find(QStringLiteral("QrLabela0")), nullptr);
    d.destroyAll();
    EXPECT_TRUE(d.elements().empty());
}

// A text fitted to the page is drawn smaller until it ends inside the right
// margin, down to its minimum size; then it is cut after the last whole word
// that fits (inside the word when not even the first fits). Nothing is drawn
// past the margin.
TEST_F(PageModel, FittedTextsEndInsideTheMargins)
{
    Report r(58, 40);
    r.setMargins(2, 2, 2, 2);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    f.setBold(true);
    r.setFont(f);
    Band &d = r.detail();
    d.setHeightMm(36);
    const QString name = QStringLiteral("ÇİFTLİK KAŞARI TAM YAĞLI 1000 GR"); // STK_ADI's 32 characters
    // The expected outcome: the text at its own size, shrunk but whole, or at the minimum size and
    // shortened.
    enum class Fit { Own, Smaller, Cut };
    struct Case {
        QString text;
        double left;
        TextElement::Alignment alignment;
        Fit fit;
    };
    // The left positions decide the outcome, as the right margin is at 56 mm. With the 2 mm page
    // margin added, case 1 starts at 3 mm and has 53 mm of room, case 2 has 24 mm, and case 3 has
    // 6 mm for a single word without a space to cut at.
    const Case cases[] = {
        /* 0 */ {QStringLiteral("DOMATES"), 1, TextElement::Alignment::Left, Fit::Own},
        /* 1 */ {name, 1, TextElement::Alignment::Left, Fit::Smaller},
        /* 2 */ {name, 30, TextElement::Alignment::Left, Fit::Cut},
        /* 3 */ {QStringLiteral("KAŞARPEYNİRİTAMYAĞLI"), 48, TextElement::Alignment::Left, Fit::Cut},
        /* 4 */ {name, 20, TextElement::Alignment::Center, Fit::Cut}, // centred on 20 + 22 mm: 12 mm each side
    };
    const ReportPrinter printer(300, 300);
    const int right = printer.cx(56), left = printer.cx(2);
    const int own = printer.pageFont(f).pixelSize();
    QFont smallest = f;
    smallest.setPixelSize(8);
    // The minimum goes through the same scaling as the font itself: 8 pixels at 96 ppi become 25
    // at 300 dpi.
    const int minimum = printer.pageFont(smallest).pixelSize();
    std::vector<TextElement *> elements;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        auto *t = d.create<TextElement>(QStringLiteral("t%1").arg(i));
        // Steps of 6 mm keep the five texts apart and inside the 36 mm band, so all of them land
        // on one page.
        t->setGeometryMm(c.left, double(i) * 6, 44, 2);
        t->setAlignment(c.alignment);
        t->setText(c.text);
        t->setFitToPage(8);
        elements.push_back(t);
        // fitted() works out font, text and rectangle without a painter, so the outcome can be
        // checked before anything is drawn.
        const TextElement::Fitted fit = t->fitted(printer, 2, 2);
        SCOPED_TRACE(i);
        EXPECT_GE(fit.rect.left(), left);
        EXPECT_LE(fit.rect.right(), right);
        EXPECT_GE(fit.font.pixelSize(), minimum);
        switch (c.fit) {
        case Fit::Own:
            EXPECT_EQ(fit.font.pixelSize(), own);
            EXPECT_EQ(fit.text, c.text);
            break;
        case Fit::Smaller:
            EXPECT_LT(fit.font.pixelSize(), own);
            EXPECT_EQ(fit.text, c.text);
            break;
        case Fit::Cut:
            EXPECT_EQ(fit.font.pixelSize(), minimum);
            EXPECT_FALSE(fit.text.isEmpty());
            EXPECT_LT(fit.text.size(), c.text.size());
            // A cut text is a plain beginning of the original, with nothing such as an ellipsis
            // added.
            EXPECT_TRUE(c.text.startsWith(fit.text));
            if (c.text.contains(QLatin1Char(' '))) // at a word boundary
                EXPECT_EQ(c.text.at(fit.text.size()), QLatin1Char(' ')) << fit.text.toStdString();
            break;
        }
        EXPECT_EQ(t->pageRect(printer, 2, 2), fit.rect);
    }
    // Without fitting the long name runs past the margin.
    elements[1]->setFitToPage(0);
    EXPECT_GT(elements[1]->pageRect(printer, 2, 2).right(), right);
    // Fitting must be on again before rendering, or this name would put ink past the margin and
    // fail the check below.
    elements[1]->setFitToPage(8);

    // On the page: no ink to the right of the margin.
    const QList<QImage> pages = r.renderImages(300);
    ASSERT_EQ(pages.size(), 1);
    // Ink is counted on both sides of the margin, with one pixel of tolerance for smoothed edges.
    // The count inside matters too: an empty page would otherwise pass.
    int inkPast = 0, ink = 0;
    for (int y = 0; y < pages[0].height(); ++y)
        for (int x = 0; x < pages[0].width(); ++x)
            if (qGray(pages[0].pixel(x, y)) < 128)
                ++(x > right + 1 ? inkPast : ink);
    EXPECT_EQ(inkPast, 0);
    EXPECT_GT(ink, 1000);
}

TEST_F(PageModel, EveryPageStartsWithTheCanvasDefaults)
{
    // An element that spoils the canvas; the next page starts clean again.
    struct Spoiler : Printable {
        std::vector<QColor> brushes, pens;
        std::vector<int> fontPixels;
        void print(ReportPrinter &printer, double, double) override
        {
            QPainter *p = printer.painter();
            // A brush that is not solid is recorded as an invalid colour, so a NoBrush left over
            // from the page before cannot pass for white.
            brushes.push_back(p->brush().style() == Qt::SolidPattern ? p->brush().color() : QColor());
            pens.push_back(p->pen().color());
            fontPixels.push_back(p->font().pixelSize());
            // Changed only after recording, so page 1 shows the defaults and page 2 shows whether
            // these changes leaked into it.
            p->setBrush(Qt::NoBrush);
            p->setPen(Qt::red);
        }
    };
    Report r(58, 40);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(13);
    r.setFont(f);
    r.detail().setHeightMm(30);
    auto *s = r.detail().create<Spoiler>(QStringLiteral("s"));
    int rows = 0;
    r.needData = [&] { return rows++ < 2; };
    ASSERT_EQ(r.renderImages(300).size(), 2);
    ASSERT_EQ(s->brushes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s->brushes[i], QColor(Qt::white)) << i;
        EXPECT_EQ(s->pens[i], QColor(Qt::black)) << i;
        // 13 pixels at 96 ppi scaled to 300 dpi: the canvas starts with the report's font already
        // at page size.
        EXPECT_EQ(s->fontPixels[i], 41) << i;
    }
}

TEST_F(PageModel, PdfHasThePaperSizeAndOnePagePerRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Report r(58, 40);
    r.setMargins(2, 2, 2, 2);
    r.detail().setHeightMm(30.43);
    auto *t = r.detail().create<TextElement>(QStringLiteral("t"));
    t->setGeometryMm(1, 1, 38, 2);
    t->setText(QStringLiteral("Etiket"));
    int rows = 0;
    r.needData = [&] { return rows++ < 2; };
    const QString path = dir.filePath(QStringLiteral("label.pdf"));
    ASSERT_TRUE(r.writePdf(path, 300));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The character after "/Page" is part of the search so that the "/Type /Pages" node of the
    // page tree is not counted as a page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
    // 58 x 40 mm = 164.41 x 113.39 pt.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 164.") ) << pdf.left(2000).toStdString();
}


// The words of a PDF with their boxes (pdftotext -bbox), one per line.
QByteArray pdfWordBoxes(const QString &pdf)
{
    // Needs pdftotext on the path. If it cannot start or gives nothing, the result is empty, so
    // callers have to check for a known word before comparing two results.
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QByteArray out;
    // Only the word lines are kept; the rest of the output describes the document and its pages,
    // not the placing of texts.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.trimmed().startsWith("<word"))
            out += line.trimmed() + '\n';
    return out;
}

// Texts print as the rectangle layout draws the element's fitted text in its
// rectangle, whether or not they were measured, shrunk or cut, whatever their
// characters; and the rectangle is as wide as the fitted text.
TEST_F(PageModel, TextsLandWhereTheRectangleLayoutPutsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString text;
        // For fitWidthMm and fitMinimum, 0 means that this kind of fitting is not set on the
        // element.
        double fitWidthMm;
        int fitMinimum;
        TextElement::Alignment alignment;
        bool bold;
    };
    const QString longName = QStringLiteral("KURUTULMUŞ ÇİLEK KAYISI İNCİR ÜZÜM KARIŞIMI BÜYÜK PAKET");
    const std::vector<Case> cases = {
        {QStringLiteral("17.12.2026 10:20:30"), 40, 0, TextElement::Alignment::Left, false},
        {QStringLiteral("1.234,56"), 5, 0, TextElement::Alignment::Left, false}, // too wide: smaller, then cut
        {QStringLiteral("ğüşiöç ĞÜŞİÖÇ & (50%) \"tırnak\" 'x'"), 0, 0, TextElement::Alignment::Left, true},
        {longName, 30, 0, TextElement::Alignment::Left, false},
        {longName, 0, 8, TextElement::Alignment::Left, true}, // fitted to the page
        {QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), 60, 0, TextElement::Alignment::Left, true},
        {QStringLiteral("sekme\tve satır\nsonu"), 0, 0, TextElement::Alignment::Left, false},
        {QStringLiteral("Ortada 2700001012504"), 0, 8, TextElement::Alignment::Center, false},
        {QStringLiteral("Sağda"), 0, 0, TextElement::Alignment::Right, false},
        {QStringLiteral("שלום 123"), 0, 0, TextElement::Alignment::Left, false},
        {QString(), 20, 0, TextElement::Alignment::Left, false},
    };
    Report r(100, 40);
    r.setMargins(2, 2, 2, 2);
    r.detail().setHeightMm(30);
    std::vector<TextElement *> elements;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto *t = r.detail().create<TextElement>(QStringLiteral("t%1").arg(i));
        // Two columns 20 mm apart, each text 2.5 mm lower than the last: the eleventh starts at 26
        // mm, still inside the 30 mm band, so everything is on one page.
        t->setGeometryMm(1 + (i % 2) * 20, 1 + double(i) * 2.5, 30, 2);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(13);
        font.setBold(cases[i].bold);
        t->setFont(font);
        t->setText(cases[i].text);
        t->setAlignment(cases[i].alignment);
        if (cases[i].fitWidthMm > 0)
            t->setFitWidthMm(cases[i].fitWidthMm);
        if (cases[i].fitMinimum > 0)
            t->setFitToPage(cases[i].fitMinimum);
        elements.push_back(t);
    }
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(r.writePdf(printed, 300));

    // The same texts drawn by hand into their rectangles.
    const QString drawn = dir.filePath(QStringLiteral("drawn.pdf"));
    {
        // The block ends before the files are compared, because the PDF is complete only once
        // painter and writer are destroyed. The resolution equals that of the printed file, so the
        // fitted rectangles can be used as they are.
        QPdfWriter writer(drawn);
        writer.setResolution(300);
        // Exact paper size and no margins put the painter's origin at the corner of the paper; the
        // 2 mm margins come in through the offsets given to fitted().
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(100, 40), QPageSize::Millimeter, QString(),
                                                   QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p(&writer);
        ReportPrinter printer(300, 300);
        printer.beginPage(&p, 1);
        for (size_t i = 0; i < elements.size(); ++i) {
            const TextElement::Fitted f = elements[i]->fitted(printer, 2, 2);
            // The rectangle holds the fitted text: as wide as it, as high as its font.
            if (elements[i]->autoSize()) {
                EXPECT_EQ(f.rect.width(), QFontMetrics(f.font).horizontalAdvance(f.text)) << i;
                EXPECT_EQ(f.rect.height(), QFontMetrics(f.font).height()) << i;
            }
            // A text that fits at its own size prints as it is.
            const QFont own = printer.pageFont(elements[i]->font());
            // Rounded down, so that a text counted as fitting never exceeds the width: 5 mm is
            // 59.06 pixels, giving 59. A value of -1 marks a case without a width limit.
            const double room = cases[i].fitWidthMm > 0 ? std::floor(cases[i].fitWidthMm * 300 / 25.4) : -1;
            if (room >= 0 && QFontMetrics(own).horizontalAdvance(cases[i].text) <= room) {
                EXPECT_EQ(f.text, cases[i].text) << i;
                EXPECT_EQ(f.font.pixelSize(), own.pixelSize()) << i;
            } else if (room >= 0) {
                // Either way of fitting is accepted here, smaller or cut, as long as the result
                // stays within the room.
                EXPECT_TRUE(f.font.pixelSize() < own.pixelSize() || f.text != cases[i].text) << i;
                EXPECT_LE(f.rect.width(), room) << i;
            }
            p.save();
            p.setFont(f.font);
            p.setPen(Qt::black);
            const int align = cases[i].alignment == TextElement::Alignment::Left     ? Qt::AlignLeft
                            : cases[i].alignment == TextElement::Alignment::Center ? Qt::AlignHCenter
                                                                                   : Qt::AlignRight;
            // TextDontClip keeps glyph parts that reach beyond the measured rectangle, and
            // TextSingleLine makes the tab and line break of one case print on a single line.
            p.drawText(f.rect, Qt::TextSingleLine | Qt::AlignTop | Qt::TextDontClip | align, f.text);
            p.restore();
        }
        printer.endPage();
    }
    const QByteArray words = pdfWordBoxes(printed);
    // Shows that words were really extracted; two empty results would be equal as well and prove
    // nothing.
    EXPECT_TRUE(words.contains(">17.12.2026</word>")) << words.toStdString();
    // Each line carries a word with its coordinates, so this compares the position and order of
    // the words as well as their text.
    EXPECT_EQ(words, pdfWordBoxes(drawn));
}

} // namespace
