// velmora-tool export and report, run as processes, against what the reports
// screen's buttons produce for the same listing.
#include "reports/reportsscreen.h"
#include "reports/weighingreport.h"
#include "reports_fixture.h"
#include "xlsxread.h"

#include "core/formats.h"

#include "qt_gtest_print.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::reports;
using namespace reportstest;

namespace {

// Runs the command line tool as a separate process on a freshly seeded database and checks its
// exit code, its output streams and the files it writes. The fixture seeds the rows relative to
// today, and tool() packs one run into a ToolRun. The export test runs the tool for each selection
// first, then opens the same database in this process, clicks through the reports screen and
// compares both workbooks cell by cell. That order matters, because the database file can be held
// by one process at a time.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        // Read once and kept, so the seeded rows, the day arguments and the pickers agree even if
        // the run passes midnight.
        today = QDate::currentDate();
        rows = seedWeighings(db, today);
    }

    // Blocks for up to 60 seconds, then collects the exit code and both streams. The environment
    // is a copy, so the test process keeps its own unchanged.
    ToolRun tool(const QStringList &args, bool progress = false)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (progress)
            env.insert(QStringLiteral("VELMORA_PROGRESS"), QStringLiteral("1"));
        // Points the tool at a connection file inside the test's own folder.
        env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), db.dir.filePath(QStringLiteral("connection.ini")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMORA_TOOL), args);
        p.waitForFinished(60000);
        return ToolRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
    }
    QString file(const QString &name) const { return db.dir.filePath(name); }
    // Counts from today: day(-1) is yesterday, written as DD.MM.YYYY, the form the tool accepts.
    QString day(int offset) const { return today.addDays(offset).toString(QStringLiteral("dd.MM.yyyy")); }

    StationDb db;
    QDate today;
    std::vector<Weighing> rows;
};

// The ASSERT lines leave only this function, not the calling test, so a mismatch in one pair of
// files still lets the caller go on to the next.
void expectSameSheets(const QString &a, const QString &b)
{
    const xlsxread::Sheet x = xlsxread::readFirstSheet(a);
    const xlsxread::Sheet y = xlsxread::readFirstSheet(b);
    ASSERT_TRUE(x.ok && y.ok);
    ASSERT_EQ(x.rowCount(), y.rowCount());
    for (int r = 1; r <= x.rowCount(); ++r) {
        ASSERT_EQ(x.columnCount(r), y.columnCount(r)) << "row " << r;
        for (int c = 1; c <= x.columnCount(r); ++c) {
            // cell() returns by value; binding the results to const references keeps both copies
            // alive to the end of the loop body.
            const xlsxread::Cell &p = x.cell(r, c), &q = y.cell(r, c);
            EXPECT_EQ(p.type, q.type) << r << "," << c;
            EXPECT_EQ(p.text, q.text) << r << "," << c;
            // Exact comparison is intended: the same listing should give the same stored number
            // from both writers, so no tolerance is needed.
            EXPECT_EQ(p.number, q.number) << r << "," << c;
            EXPECT_EQ(p.format, q.format) << r << "," << c;
        }
    }
}

TEST_F(ToolTest, ExportMatchesTheButtonForEachSelection)
{
    // Pairs the tool's arguments with the button and the day offsets that should give the same
    // listing; rows leaves out the heading.
    struct Case {
        QStringList selection;
        const char *button;
        int start, end;
        int rows;
    };
    const Case cases[] = {
        {{"--all"}, "Button1", 0, 0, 6},                                   // 0: every weighing
        {{"--day", day(-1)}, "Button2", 0, -1, 2},                         // 1: one day, 23:59:59 included
        {{"--from", day(-3), "--to", day(-1)}, "Button3", -3, -1, 3},      // 2: both ends included
        {{"--from", day(-1), "--to", day(-3)}, "Button3", -1, -3, 0},      // 3: reversed: heading only
    };
    // The tool first: the embedded engine lets one process at a time hold the file.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const QString out = file(QStringLiteral("tool%1.xlsx").arg(i));
        const ToolRun r = tool(QStringList{"export", "--db", db.path} + c.selection + QStringList{"--xlsx", out});
        ASSERT_EQ(r.exitCode, 0) << "case " << i << ": " << r.err.toStdString();
        // Standard output carries nothing but the number of weighings, so a script can read it
        // directly.
        EXPECT_EQ(r.out.trimmed(), QString::number(c.rows)) << "case " << i;
        // The heading adds one row: six weighings make 7 rows, and the reversed range still makes
        // 1.
        EXPECT_EQ(xlsxread::readFirstSheet(out).rowCount(), c.rows + 1) << "case " << i;
    }

    // Then the screen's button on the same listings.
    auto data = db.openStation();
    ScreenBoard board;
    ScriptedDialogs dialogs;
    ReportsScreen screen(board, *data, dialogs);
    QStringList opened;
    SpreadsheetDesktop desk;
    desk.documentsFolder = file(QStringLiteral("Belgeler"));
    desk.open = [&](const QString &p) {
        opened << p;
        return true;
    };
    // Has to be in place before the first export, so that the workbooks land in the test folder
    // and their paths are recorded.
    screen.setSpreadsheetDesktop(desk);
    board.fire(ScreenBoard::Event::Show, QStringLiteral("TForm2"));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        board.setText(QStringLiteral("DateTimePicker1"), formatDate(today.addDays(c.start)));
        board.setText(QStringLiteral("DateTimePicker2"), formatDate(today.addDays(c.end)));
        board.click(QString::fromLatin1(c.button));
        // The button of the case fills the listing and Button10 exports whatever is listed, so the
        // two clicks cannot be swapped.
        board.click(QStringLiteral("Button10"));
        // Each export opens exactly one workbook. Stopping here on a mismatch keeps opened.last()
        // from being an earlier case's file, or from being called on an empty list.
        ASSERT_EQ(opened.size(), int(i + 1)) << dialogs.messages().join('\n').toStdString();
        expectSameSheets(file(QStringLiteral("tool%1.xlsx").arg(i)), opened.last());
    }
}

TEST_F(ToolTest, ReportWritesTheWeighingReport)
{
    const QString out = file(QStringLiteral("rapor.pdf"));
    const ToolRun r = tool({"report", "--db", db.path, "--day", day(0), "--pdf", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Two of the seeded weighings, rows[2] and rows[4], are from today; rows[1] is from another
    // day and must not be printed.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("2"));
    const QStringList pages = pdfPages(out);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("TARTIM RAPORU")));
    EXPECT_TRUE(pages[0].contains(formatDateTime(rows[2].saat())));
    EXPECT_TRUE(pages[0].contains(formatDateTime(rows[4].saat())));
    EXPECT_FALSE(pages[0].contains(formatDateTime(rows[1].saat())));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("sayfa no")));
    // No progress unless a terminal or VELMORA_PROGRESS asks for it: the
    // printed count stays alone for scripts.
    EXPECT_FALSE(r.err.contains(QStringLiteral("sayfa"))) << r.err.toStdString();

    // A report of several pages tells each hundredth it passes, the last page last.
    std::vector<Weighing> more;
    // One weighing a minute from 07:00 ends at 09:09, so all 130 stay on today's date.
    for (int i = 0; i < 130; ++i)
        more.push_back({0, today, QTime(7, 0).addSecs(i * 60), QStringLiteral("ÜRÜN"), 1, 2, QStringLiteral("Ayşe")});
    db.addWeighings(more);
    const ToolRun three = tool({"report", "--db", db.path, "--day", day(0), "--pdf", out}, true);
    ASSERT_EQ(three.exitCode, 0) << three.err.toStdString();
    // The 130 new weighings plus the two seeded for today.
    EXPECT_EQ(three.out.trimmed(), QStringLiteral("132"));
    EXPECT_EQ(pdfPages(out).size(), 3);
    const QStringList lines = three.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("TARTIM RAPORU"));
    // One of three pages is already 33 hundredths, so every page passes a new one and gets its
    // line.
    EXPECT_EQ(lines, (QStringList{"TARTIM RAPORU: sayfa 1 / 3", "TARTIM RAPORU: sayfa 2 / 3", "TARTIM RAPORU: sayfa 3 / 3"}));
}

TEST_F(ToolTest, WrongArgumentsAreRefused)
{
    const QString out = file(QStringLiteral("x.xlsx"));
    const QList<QStringList> bad = {
        {"export", "--db", db.path, "--xlsx", out},                                  // 0: no selection
        {"export", "--db", db.path, "--all", "--day", day(0), "--xlsx", out},       // 1: two selections
        {"export", "--db", db.path, "--from", day(0), "--xlsx", out},               // 2: --from without --to
        {"export", "--db", db.path, "--day", "2026-12-17", "--xlsx", out},          // 3: not DD.MM.YYYY
        {"export", "--all", "--xlsx", out},                                          // 4: no database
        {"export", "--db", db.path, "--all"},                                        // 5: no output
        {"report", "--db", db.path, "--all", "--xlsx", out},                         // 6: report wants --pdf
    };
    for (int i = 0; i < bad.size(); ++i) {
        const ToolRun r = tool(bad[i]);
        // Exit code 2 stands for arguments that were refused; a run that starts properly and then
        // fails gives 1, as below.
        EXPECT_EQ(r.exitCode, 2) << "case " << i;
        EXPECT_FALSE(r.err.isEmpty()) << "case " << i;
    }
    // Every bad call that names an output uses this same path, so one check after the loop covers
    // them all.
    EXPECT_FALSE(QFileInfo::exists(out));
    // A database that does not exist: a failure, no file.
    const ToolRun r = tool({"export", "--db", file(QStringLiteral("yok.fdb")), "--all", "--xlsx", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace
