// The printed weighing report page for page as the reference files in
// tests/golden/ show it: drawn onto images, and written as a PDF (its words
// with their boxes, its pages rasterised). Work on the drawing code keeps
// every pixel and every word where it was.
#include "reports_fixture.h"

#include "golden.h"
#include "reports/listings.h"
#include "reports/weighingreport.h"

#include <gtest/gtest.h>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace reportstest;

namespace {

// Three pages of weighings: Turkish letters, a name too long for its column,
// amounts of every size, midnight and last-second times.
std::vector<Weighing> goldenWeighings()
{
    const QStringList names = {QStringLiteral("ELMA"), QStringLiteral("ŞEKER İĞDE"), QStringLiteral("Armut"),
                               QStringLiteral("KURUTULMUŞ ÇİLEK KAYISI KARIŞIMI PAKET"),
                               QStringLiteral("ÜZÜM"), QStringLiteral("ğıöşüç")};
    const QStringList people = {QStringLiteral("Ayşe"), QStringLiteral("Mehmet"), QStringLiteral("Abdurrahman Şimşekoğ")};
    std::vector<Weighing> rows;
    for (int i = 0; i < 140; ++i) {
        Weighing w;
        w.kayIdn = 0;
        w.day = QDate(2026, 3, 1).addDays(i / 50);
        w.time = i % 17 == 0 ? QTime(0, 0) : i % 19 == 0 ? QTime(23, 59, 59) : QTime(8 + i % 12, (i * 7) % 60, i % 60);
        w.name = names[i % names.size()];
        w.kilograms = (i * 137 % 10000) / 1000.0;
        w.amount = i % 23 == 0 ? 123456.75 : (i * 911 % 100000) / 100.0;
        w.operatorName = people[i % people.size()];
        rows.push_back(w);
    }
    return rows;
}

class ReportGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        std::vector<Weighing> rows = goldenWeighings();
        db.addWeighings(rows);
        data = db.openStation();
        reports::openWeighingListing(data->kayg, reports::WeighingListing::All, QDate(), QDate());
        report = std::make_unique<reports::WeighingReport>(data->kayg);
        report->setClock([] { return QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9)); });
    }

    StationDb db;
    std::unique_ptr<store::StationData> data;
    std::unique_ptr<reports::WeighingReport> report;
};

TEST_F(ReportGolden, ImagePagesAreTheReference)
{
    const QList<QImage> pages = report->renderImages(100);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(golden::checkImage(pages[i], QStringLiteral("report-%1.png").arg(i + 1)), "");
}

TEST_F(ReportGolden, PdfWordsAndPagesAreTheReference)
{
    const QString pdf = db.dir.filePath(QStringLiteral("rapor.pdf"));
    ASSERT_TRUE(report->writePdf(pdf));
    const QByteArray words = golden::pdfWordBoxes(pdf);
    ASSERT_TRUE(words.contains("TARTIM")) << words.left(400).toStdString();
    EXPECT_EQ(golden::checkText(words, QStringLiteral("report-pdf-words.txt")), "");
    const QList<QImage> pages = golden::pdfPages(pdf, 72);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(golden::checkImage(pages[i], QStringLiteral("report-pdf-%1.png").arg(i + 1)), "");
}

// The preview's way: each page drawn on its own, last page first, is the
// page of the whole run; the rows stay where they were.
TEST_F(ReportGolden, PagesDrawnAloneAreThePagesOfTheRun)
{
    data->kayg.moveTo(7);
    page::PagedRun run(report->report());
    EXPECT_EQ(data->kayg.recNo(), 8);
    ASSERT_EQ(run.pageCount(), 3);
    EXPECT_EQ(run.firstRow(1), 0);
    EXPECT_EQ(run.firstRow(2), run.rowsOn(1));
    EXPECT_EQ(run.firstRow(3) + run.rowsOn(3), 140);
    for (int n : {3, 1, 2})
        EXPECT_EQ(golden::checkImage(run.renderPage(n, 100, 100), QStringLiteral("report-%1.png").arg(n)), "") << n;
    EXPECT_TRUE(run.renderPage(4, 100, 100).isNull());
}

// A report without rows is one page of headers and footer.
TEST_F(ReportGolden, NoRowsIsOnePage)
{
    data->kayg.close();
    page::PagedRun run(report->report());
    ASSERT_EQ(run.pageCount(), 1);
    EXPECT_EQ(run.rowsOn(1), 0);
    const QList<QImage> whole = report->renderImages(60);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(run.renderPage(1, 60, 60), whole.first());
}

} // namespace

// Values as long as the columns can hold print whole, never cut and never
// below 7 pt: a value that does not fit in the smallest type takes a second
// line and its row grows. The preview's paging counts and places the taller
// rows as the whole run does.
TEST(ReportLongValues, PrintWholeOverASecondLine)
{
    ensureApplication();
    const QString ws = QString(40, QChar(0x015E)); // "ŞŞŞ…"
    const QString ms = QString(40, QLatin1Char('M'));
    const struct {
        QString name;
        QString person;
    } cases[] = {
        {QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1. KALİTE"), QStringLiteral("ABDURRAHMAN KÜÇÜKŞEN")},
        {ws, QString(20, QChar(0x015E))},
        {ms, QString(20, QLatin1Char('W'))},
        {QStringLiteral("KURUTULMUŞ ÇİLEK KAYISI KARIŞIMI PAKET 1"), QStringLiteral("MMMMMMMMMM MMMMMMMMM")},
    };
    StationDb db;
    std::vector<Weighing> rows;
    // Enough rows for several pages, the long ones among ordinary ones.
    for (int i = 0; i < 200; ++i) {
        const auto &c = cases[i % 4];
        const bool longRow = i % 3 == 0;
        rows.push_back({0, QDate(2026, 3, 1), QTime(8, 0).addSecs(i), longRow ? c.name : QStringLiteral("ELMA"), 1.5, 22.9,
                        longRow ? c.person : QStringLiteral("Ayşe")});
    }
    db.addWeighings(rows);
    auto data = db.openStation();
    reports::openWeighingListing(data->kayg, reports::WeighingListing::All, QDate(), QDate());
    reports::WeighingReport report(data->kayg);
    const int paged = page::PagedRun(report.report()).pageCount();
    const QString pdf = db.dir.filePath(QStringLiteral("uzun.pdf"));
    ASSERT_TRUE(report.writePdf(pdf));
    const std::vector<PdfWord> words = pdfWords(pdf);
    int pages = 0;
    for (const PdfWord &w : words) {
        pages = std::max(pages, w.page);
        EXPECT_FALSE(w.text.contains(QStringLiteral("…"))) << w.text.toStdString();
        // 7 pt type makes a word box about 2.8 mm high; 6.5 pt would be 2.6.
        EXPECT_GE(w.bottom - w.top, 2.7) << w.text.toStdString();
        EXPECT_LE(w.bottom, 287.15) << w.text.toStdString();
    }
    EXPECT_EQ(pages, paged);
    // Every long value whole, as often as it was weighed: the product
    // column and the operator column each read top to bottom, page by page
    // (spaces aside, as a word broken between lines reads back as two).
    std::vector<PdfWord> sorted = words;
    std::sort(sorted.begin(), sorted.end(), [](const PdfWord &a, const PdfWord &b) {
        return std::tie(a.page, a.top, a.left) < std::tie(b.page, b.top, b.left);
    });
    QString names, people;
    for (const PdfWord &w : sorted) {
        if (w.left >= 52.2 && w.left < 107.2)
            names += w.text;
        else if (w.left >= 175.0)
            people += w.text;
    }
    for (const auto &c : cases) {
        int times = 0;
        for (int i = 0; i < 200; ++i)
            times += i % 3 == 0 && &cases[i % 4] == &c;
        EXPECT_EQ(names.count(QString(c.name).remove(QLatin1Char(' '))), times) << c.name.toStdString();
        EXPECT_EQ(people.count(QString(c.person).remove(QLatin1Char(' '))), times) << c.person.toStdString();
    }
    // The preview draws the same pages as the run.
    page::PagedRun run(report.report());
    const QList<QImage> whole = report.renderImages(60);
    ASSERT_EQ(whole.size(), run.pageCount());
    for (int n : {run.pageCount(), 1})
        EXPECT_EQ(run.renderPage(n, 60, 60), whole[n - 1]) << n;
}
