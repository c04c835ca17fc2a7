// The export writes each value straight from the fetched row to its cell. The
// workbook must be the one that writing every cell from the dataset's values
// (QVariant, QDateTime, QString) gives: the worksheet, shared strings and
// styles XML are compared byte for byte, over values that test the way (NULLs,
// midnight and milliseconds, Turkish letters, the longest names, negative and
// scaled numbers).
#include "reports/listings.h"
#include "reports/spreadsheet.h"
#include "reports/weighingexport.h"
#include "reports_fixture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>

#include <map>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::reports;
using namespace reportstest;

namespace {

QByteArray part(const QString &xlsx, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// Every cell through Worksheet::setCell with the dataset's value, as rows were
// written before.
void writeByValues(store::Dataset &weighings, Worksheet &sheet)
{
    weighings.first();
    const QStringList columns = weighings.columns();
    for (int c = 0; c < columns.size(); ++c)
        sheet.setColumnWidth(c + 1, columnWidth(weighings.columnShape(c), columns[c]));
    for (int c = 0; c < columns.size(); ++c)
        sheet.setText(1, c + 1, columns[c]);
    int row = 2;
    for (bool ok = !weighings.isEmpty(); ok && !weighings.eof(); weighings.next(), ++row)
        for (int c = 0; c < columns.size(); ++c)
            sheet.setCell(row, c + 1, weighings.value(columns[c]));
}

TEST(ExportCells, TheWorkbookIsTheOneValueByValueWritingGives)
{
    ensureApplication();
    StationDb db;
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(db.path);
    c.open(db.settings);
    const QString insert = QStringLiteral(
        "insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
        "values (:KAY_IDN, :TARIH, :SAAT, :ADI, :AGIRLIK, :TUTAR, :PERSONEL)");
    const QString longName = QStringLiteral("ŞEKERLİ ÇÖREK İĞDE ĞÜŞÇÖ ışığı 1234567890").left(40);
    struct Row {
        QVariant tarih, saat, adi, agirlik, tutar, personel;
    };
    const QDate d(2026, 3, 27);
    const std::vector<Row> rows = {
        /* 0 */ {QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(10, 20, 30)), QStringLiteral("ELMA"), 1.234, 12.34,
                 QStringLiteral("Ayşe")},
        /* 1 */ {QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(0, 0)), longName, -0.75, -7.5, QStringLiteral("ğüşiöç")},
        /* 2 */ {QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59, 999)), QVariant(), QVariant(), QVariant(),
                 QVariant()},
        /* 3 */ {QVariant(), QVariant(), QStringLiteral(""), 0.0, 0.0, QStringLiteral(" boşluklu ")},
        /* 4 */ {QDateTime(QDate(1999, 12, 31), QTime(0, 0)), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 1)),
                 QStringLiteral("€ ‰ “tırnak”"), 999999.999, 1e15 / 3, QStringLiteral("İ")},
    };
    int id = 1;
    for (const Row &r : rows)
        c.execute(insert, {{QStringLiteral("KAY_IDN"), id++}, {QStringLiteral("TARIH"), r.tarih},
                           {QStringLiteral("SAAT"), r.saat}, {QStringLiteral("ADI"), r.adi},
                           {QStringLiteral("AGIRLIK"), r.agirlik}, {QStringLiteral("TUTAR"), r.tutar},
                           {QStringLiteral("PERSONEL"), r.personel}});
    c.commitRetaining();

    store::Dataset kayg(c, store::weighingRecordsDefinition());
    openWeighingListing(kayg, WeighingListing::All, QDate(), QDate());
    ASSERT_EQ(kayg.rowCount(), int(rows.size()));
    auto app = SpreadsheetApplication::create(QLatin1String(SpreadsheetApplication::programId));
    Workbook &fast = app->addWorkbook();
    writeWeighings(kayg, fast.worksheet(1));
    Workbook &plain = app->addWorkbook();
    writeByValues(kayg, plain.worksheet(1));
    const QString a = db.dir.filePath(QStringLiteral("a.xlsx")), b = db.dir.filePath(QStringLiteral("b.xlsx"));
    fast.saveAs(a);
    plain.saveAs(b);
    for (const char *member : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
        SCOPED_TRACE(member);
        const QByteArray x = part(a, QLatin1String(member)), y = part(b, QLatin1String(member));
        ASSERT_FALSE(y.isEmpty());
        EXPECT_EQ(x.toStdString(), y.toStdString());
    }

    // Every column is wide enough for the longest text it can show, in
    // digits of the default font as the spreadsheet counts widths (Arial's
    // metrics stand for it here): no "###" for the dates, no name cut.
    const QString sheet = QString::fromUtf8(part(a, QStringLiteral("xl/worksheets/sheet1.xml")));
    std::map<int, double> widths;
    static const QRegularExpression colRe(QStringLiteral("<col min=\"(\\d+)\" max=\"(\\d+)\" width=\"([0-9.]+)\""));
    for (auto it = colRe.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        for (int col = m.captured(1).toInt(); col <= m.captured(2).toInt(); ++col)
            widths[col] = m.captured(3).toDouble();
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(11);
    const QFontMetricsF fm(font);
    auto digits = [&fm](const QString &text) { return fm.horizontalAdvance(text) / fm.horizontalAdvance(QLatin1Char('0')); };
    const QString longest[7] = {QStringLiteral("-2147483648"), QStringLiteral("31.12.9999 23:59:59"),
                                QStringLiteral("31.12.9999 23:59:59"), QStringLiteral("ABDURRAHMAN KÜÇÜKŞEN ŞEKERLİ ÇÖREK İĞDE"),
                                QStringLiteral("-2147483,648"), QStringLiteral("-3,33333E+14"),
                                QStringLiteral("ABDURRAHMAN KÜÇÜKŞEN MEHMET ÖZGÜRSOY AL")};
    ASSERT_EQ(widths.size(), 7u) << sheet.left(600).toStdString();
    for (int col = 1; col <= 7; ++col) {
        SCOPED_TRACE(longest[col - 1].toStdString());
        EXPECT_GE(widths[col], digits(longest[col - 1]));
        EXPECT_GT(widths[col], 8.43); // wider than the default that showed "###"
    }
    EXPECT_GE(widths[4], digits(longName));
    c.close();
}

} // namespace
