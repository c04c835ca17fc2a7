// The spreadsheet application: real .xlsx files written with libxlsxwriter and
// read back from their XML.
#include "reports/spreadsheet.h"
#include "reports/weighingexport.h"
#include "xlsxread.h"

#include "qt_gtest_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora::reports;

namespace {

// Drives the spreadsheet classes against a temporary folder and reads the written workbooks back
// to compare their cells. Tests that write workbooks build a Desktop, whose make() supplies the
// documents folder, a fixed clock and an opener that only records paths, so no real program
// starts. Cells go into a worksheet, the workbook reaches the disk through saveAs or setVisible,
// and the reader or files() then shows what landed there. The last test covers the progress bar
// and touches no files.
struct Desktop {
    QTemporaryDir dir;
    QStringList opened;
    bool canOpen = true;

    // The opener captures this, so a Desktop has to outlive every application made from it; the
    // tests declare it first for that reason. The documents folder is only named here, not
    // created.
    SpreadsheetDesktop make()
    {
        SpreadsheetDesktop d;
        d.documentsFolder = dir.filePath(QStringLiteral("Belgeler"));
        d.open = [this](const QString &path) {
            opened << path;
            return canOpen;
        };
        // The frozen clock makes the dated file name predictable (Velmora_2026-12-17_09-05-07) and
        // lets two workbooks fall in the same second.
        d.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7)); };
        return d;
    }
    // A folder that does not exist yet gives an empty list, so this also works before the first
    // save. Sorting by name puts "07.xlsx" ahead of "07_2.xlsx", because '.' sorts before '_'.
    QStringList files() const
    {
        return QDir(dir.filePath(QStringLiteral("Belgeler"))).entryList(QDir::Files, QDir::Name);
    }
};

TEST(Spreadsheet, ProgramIdentifierIsCaseInsensitiveAndOthersAreUnknown)
{
    for (const char *id : {"excel.application", "EXCEL.APPLICATION", "Excel.Application"})
        EXPECT_NO_THROW(SpreadsheetApplication::create(QString::fromLatin1(id))) << id;
    try {
        SpreadsheetApplication::create(QStringLiteral("calc.application"));
        // FAIL returns from the test and throws nothing itself, so the catch below only sees what
        // create threw.
        FAIL() << "an unknown program identifier was accepted";
    } catch (const SpreadsheetError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("calc.application"))) << e.message().toStdString();
    }
}

TEST(Spreadsheet, CellTypesSurviveTheRoundTrip)
{
    Desktop desk;
    auto app = SpreadsheetApplication::create(QStringLiteral("excel.application"), desk.make());
    Workbook &book = app->addWorkbook();
    EXPECT_EQ(app->activeWorkbook(), &book);
    Worksheet &ws = app->activeWorkbook()->worksheet(1);
    const QDateTime midnight(QDate(2026, 12, 14), QTime(0, 0));
    // Two seconds before midnight is a day fraction of 86398/86400, about 0.99998; careless
    // rounding on either side would move it to the next day.
    const QDateTime late(QDate(2026, 12, 14), QTime(23, 59, 58));
    // Letters outside Latin-1 check the encoding, and & < > check that the text is escaped in the
    // XML.
    const QString turkish = QStringLiteral("ŞEKER İĞNE ÇÖĞÜŞ ığüşöç & <x>");
    ws.setCell(1, 1, QStringLiteral("KAY_IDN"));
    ws.setCell(2, 1, QVariant(int(42)));
    ws.setCell(2, 2, midnight);
    ws.setCell(2, 3, late);
    ws.setCell(2, 4, turkish);
    ws.setCell(2, 5, QVariant(1.234));
    ws.setCell(2, 6, QVariant(-0.5));
    ws.setCell(2, 7, QVariant());               // NULL: empty cell
    // Row 3 gets column 2 before column 1, so cells within a row need not arrive in column order.
    ws.setCell(3, 2, QVariant(QDate(2027, 1, 2)));
    // 3,000,000,000 is more than a 32-bit signed integer holds (2,147,483,647), so a narrowing on
    // the way would show.
    ws.setCell(3, 1, QVariant(qlonglong(3000000000LL)));

    const QString out = desk.dir.filePath(QStringLiteral("out.xlsx"));
    book.saveAs(out);
    EXPECT_TRUE(book.isSaved());
    EXPECT_EQ(book.savedPath(), QFileInfo(out).absoluteFilePath());
    EXPECT_TRUE(desk.opened.isEmpty()); // saveAs does not show the workbook

    const xlsxread::Sheet s = xlsxread::readFirstSheet(out);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.cell(1, 1).type, xlsxread::Cell::Text);
    EXPECT_EQ(s.cell(1, 1).text, QStringLiteral("KAY_IDN"));
    EXPECT_EQ(s.cell(2, 1).type, xlsxread::Cell::Number);
    EXPECT_EQ(s.cell(2, 1).number, 42);
    // In the file a date is a number too: 42 would be a valid day serial. Only the cell's number
    // format separates the two, so plain numbers must not carry a date format.
    EXPECT_FALSE(s.cell(2, 1).isDateTime());
    ASSERT_TRUE(s.cell(2, 2).isDateTime()) << s.cell(2, 2).format.toStdString();
    EXPECT_EQ(s.cell(2, 2).dateTime(), midnight);
    ASSERT_TRUE(s.cell(2, 3).isDateTime()) << s.cell(2, 3).format.toStdString();
    EXPECT_EQ(s.cell(2, 3).dateTime(), late);
    EXPECT_TRUE(s.cell(2, 3).format.contains(QStringLiteral("hh:mm:ss"))) << s.cell(2, 3).format.toStdString();
    EXPECT_EQ(s.cell(2, 4).text, turkish);
    EXPECT_DOUBLE_EQ(s.cell(2, 5).number, 1.234);
    EXPECT_FALSE(s.cell(2, 5).isDateTime());
    EXPECT_DOUBLE_EQ(s.cell(2, 6).number, -0.5);
    // The reader also answers Empty for a cell that is not in the file, so this holds whether a
    // null is skipped or written as a blank.
    EXPECT_EQ(s.cell(2, 7).type, xlsxread::Cell::Empty);
    EXPECT_EQ(s.cell(3, 2).dateTime(), QDateTime(QDate(2027, 1, 2), QTime(0, 0)));
    EXPECT_EQ(s.cell(3, 1).number, 3000000000.0);

    // A saved workbook takes no more cells.
    EXPECT_THROW(ws.setCell(4, 1, 1), SpreadsheetError);
    // Saving works once per workbook; even the same path is refused the second time.
    EXPECT_THROW(book.saveAs(out), SpreadsheetError);
}

TEST(Spreadsheet, VisibleSavesUnderNewDatedNamesAndOpens)
{
    Desktop desk;
    {
        // This scope ends the first application before the second one starts, so its file has to
        // outlive it and still hold the name.
        auto app = SpreadsheetApplication::create(QStringLiteral("excel.application"), desk.make());
        app->addWorkbook().worksheet(1).setText(1, 1, QStringLiteral("A"));
        EXPECT_TRUE(desk.files().isEmpty()); // nothing on disk while invisible
        // Becoming visible is what saves the workbook into the documents folder and passes the
        // saved path to the opener.
        app->setVisible(true);
        ASSERT_EQ(desk.files(), QStringList{QStringLiteral("Velmora_2026-12-17_09-05-07.xlsx")});
        EXPECT_TRUE(app->activeWorkbook()->isShown());
        EXPECT_TRUE(app->activeWorkbook()->wasOpened());
        EXPECT_EQ(desk.opened, QStringList{app->activeWorkbook()->savedPath()});
    }
    // Blank sheet: visible first, then a workbook, which is shown at once
    // under a name of its own (same second).
    desk.canOpen = false;
    auto app = SpreadsheetApplication::create(QStringLiteral("EXCEL.APPLICATION"), desk.make());
    app->setVisible(true);
    // With no workbook there is nothing to save or open, so the list still has only the path from
    // the first application.
    EXPECT_EQ(desk.opened.size(), 1);
    Workbook &blank = app->addWorkbook();
    EXPECT_TRUE(blank.isShown());
    // The opener now returns false. The workbook still counts as shown and stays on disk; only
    // wasOpened tells that no program took it.
    EXPECT_FALSE(blank.wasOpened());
    EXPECT_EQ(desk.files(), (QStringList{QStringLiteral("Velmora_2026-12-17_09-05-07.xlsx"),
                                         QStringLiteral("Velmora_2026-12-17_09-05-07_2.xlsx")}));
    const xlsxread::Sheet s = xlsxread::readFirstSheet(blank.savedPath());
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_EQ(s.rowCount(), 0);
    // The first file kept its cell.
    EXPECT_EQ(xlsxread::readFirstSheet(desk.dir.filePath(QStringLiteral("Belgeler/Velmora_2026-12-17_09-05-07.xlsx")))
                  .cell(1, 1).text,
              QStringLiteral("A"));
}

TEST(Spreadsheet, UnshownWorkbooksLeaveNoFiles)
{
    Desktop desk;
    // Scratch files go under TMPDIR; point it at a folder of this test.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QString tmp = desk.dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    // The variable belongs to the whole process, so it is set before the application exists and
    // put back at the end for the tests that follow.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    {
        auto app = SpreadsheetApplication::create(QStringLiteral("excel.application"), desk.make());
        Worksheet &ws = app->addWorkbook().worksheet(1);
        for (int r = 1; r <= 50; ++r)
            ws.setNumber(r, 1, r);
        // Sheets count from 1, and a new workbook has no second one.
        EXPECT_THROW(app->activeWorkbook()->worksheet(2), SpreadsheetError);
    }
    EXPECT_TRUE(desk.files().isEmpty());
    EXPECT_TRUE(desk.opened.isEmpty());
    // Looked at after the scope above has destroyed the application, since the scratch files only
    // have to be gone by then.
    EXPECT_TRUE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // A null array means the variable was not set at all; it is then removed again instead of
    // being left behind as an empty value.
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST(Spreadsheet, FailuresNameTheCellOrTheFile)
{
    Desktop desk;
    SpreadsheetDesktop d = desk.make();
    // A limit of 3 puts the row boundary within reach without writing a full sheet.
    d.rowLimit = 3;
    auto app = SpreadsheetApplication::create(QStringLiteral("excel.application"), d);
    Worksheet &ws = app->addWorkbook().worksheet(1);
    // Row 3 is the last one allowed and must be accepted; row 4 in the table below is the first
    // refused.
    ws.setText(3, 7, QStringLiteral("son"));
    struct Bad {
        int row, column;
    };
    const Bad bad[] = {
        {4, 1},     // 0: past the row limit
        {0, 1},     // 1: rows count from 1
        {1, 0},     // 2: columns count from 1
        {1, 16385}, // 3: past the last column
    };
    for (const Bad &b : bad) {
        try {
            ws.setText(b.row, b.column, QStringLiteral("x"));
            // ADD_FAILURE lets the loop go on, so one accepted position does not hide the others.
            ADD_FAILURE() << "row " << b.row << " column " << b.column << " was written";
        } catch (const SpreadsheetError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("satır %1, sütun %2").arg(b.row).arg(b.column)))
                << e.message().toStdString();
        }
    }

    // A documents folder that cannot be made: the message names it, nothing opens.
    QFile blocker(desk.dir.filePath(QStringLiteral("dosya")));
    // No folder can be created beneath a plain file, whatever rights the user running the test
    // has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SpreadsheetDesktop blocked = desk.make();
    blocked.documentsFolder = desk.dir.filePath(QStringLiteral("dosya/Belgeler"));
    auto app2 = SpreadsheetApplication::create(QStringLiteral("excel.application"), blocked);
    // Adding the workbook succeeds because an invisible application does not need the documents
    // folder yet; the failure has to come from setVisible.
    app2->addWorkbook();
    try {
        app2->setVisible(true);
        FAIL() << "a workbook was saved into a folder under a file";
    } catch (const SpreadsheetError &e) {
        EXPECT_TRUE(e.message().contains(blocked.documentsFolder)) << e.message().toStdString();
    }
    EXPECT_TRUE(desk.opened.isEmpty());

    // saveAs into a missing folder names the file.
    auto app3 = SpreadsheetApplication::create(QStringLiteral("excel.application"), desk.make());
    const QString nowhere = desk.dir.filePath(QStringLiteral("yok/kitap.xlsx"));
    try {
        // saveAs does not create the folders in its path.
        app3->addWorkbook().saveAs(nowhere);
        FAIL() << "saved into a missing folder";
    } catch (const SpreadsheetError &e) {
        EXPECT_TRUE(e.message().contains(nowhere)) << e.message().toStdString();
    }
}

TEST(ProgressBar, StopsAtItsMaximumAndKeepsItsPlace)
{
    ProgressBar bar;
    int changes = 0;
    bar.changed = [&] { ++changes; };
    bar.setRange(0, 4000);
    for (int i = 0; i < 7 + 5000; ++i) // seven headings and 5,000 weighings
        bar.stepBy(1);
    EXPECT_EQ(bar.position(), 4000);
    // setRange reports one change and the first 4,000 steps one each; the other 1,007 of the 5,007
    // steps leave the position at 4,000 and stay silent.
    EXPECT_EQ(changes, 1 + 4000); // no change reported past the maximum
    bar.setPosition(-3);
    EXPECT_EQ(bar.position(), 0);
    bar.setPosition(12);
    bar.setRange(0, 10); // a narrower range pulls the position in
    EXPECT_EQ(bar.position(), 10);
}

} // namespace
