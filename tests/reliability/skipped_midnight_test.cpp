// A day whose local midnight a daylight-saving change skips: in
// America/Santiago the clocks go from 05.09.2026 24:00 to 06.09.2026 01:00.
// The test runs in that zone (ctest sets TZ). Weighings of that day are stored
// through the station's weighing path, and the day's listing, its totals, the
// export and the printed report hold every one of them with its date and time.
#include "station_process.h"

#include "core/formats.h"
#include "label/weighing.h"
#include "reports/listings.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"
#include "xlsxread.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QDate kDay(2026, 9, 6);

// The serial number a spreadsheet gives a calendar date and time.
double serial(const QDate &d, const QTime &t)
{
    return double(QDate(1899, 12, 30).daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
}

QStringList pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
}

TEST(SkippedMidnight, TheDayIsCompleteInListingTotalsExportAndReport)
{
    // The zone really skips that midnight, or the test proves nothing.
    ASSERT_EQ(qgetenv("TZ"), QByteArray("America/Santiago"));
    ASSERT_FALSE(QDateTime(kDay, QTime(0, 0)).isValid()) << "the zone data does not skip 06.09.2026 00:00";
    ASSERT_TRUE(QDateTime(kDay, QTime(1, 0)).isValid());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    store::prepareEmbeddedEngine();
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    store::createDatabase(db);

    // Weighings as F7 stores them, from the main screen's date and date-time
    // labels: the day before, the day itself (00:30 does not exist on a local
    // clock that day, yet a calendar value may say it), the day after.
    struct Weighing {
        QDate day;
        QTime time;
    };
    const Weighing weighings[] = {
        /*0*/ {kDay.addDays(-1), QTime(23, 59, 59)},
        /*1*/ {kDay, QTime(0, 30)},
        /*2*/ {kDay, QTime(1, 0)},
        /*3*/ {kDay, QTime(1, 0, 5)},
        /*4*/ {kDay, QTime(12, 30)},
        /*5*/ {kDay, QTime(23, 59, 59)},
        /*6*/ {kDay.addDays(1), QTime(0, 0)},
    };
    const int ofTheDay = 5;
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(db);
        c.open({});
        store::Dataset kayg(c, store::weighingRecordsDefinition());
        for (size_t i = 0; i < std::size(weighings); ++i) {
            label::WeighingInput in;
            in.weightDisplay = QStringLiteral("1.250");
            in.scaleType = QStringLiteral("TEM");
            in.amountDisplay = QStringLiteral("150,00");
            in.productName = QStringLiteral("BEYAZ PEYNİR");
            in.operatorName = QStringLiteral("ayşe");
            in.dateLabel = formatDate(weighings[i].day);
            in.dateTimeLabel = formatDateTime(calendarDateTime(weighings[i].day, weighings[i].time));
            ASSERT_NO_THROW(label::insertWeighing(kayg, label::weighingRow(in))) << "case " << i;
        }
        kayg.close();
        c.close();
    }

    // Listing and totals, as the reports screen opens them.
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(db);
    c.open({});
    store::Dataset listing(c, store::weighingRecordsDefinition());
    ASSERT_NO_THROW(reports::openWeighingListing(listing, reports::WeighingListing::Day, kDay, kDay));
    QStringList listed;
    listing.first();
    while (!listing.eof()) {
        listed << listing.text(QStringLiteral("SAAT"));
        EXPECT_EQ(listing.text(QStringLiteral("TARIH")), QStringLiteral("06.09.2026"));
        listing.next();
    }
    QStringList expected;
    for (int i = 1; i <= ofTheDay; ++i)
        expected << formatDateTime(calendarDateTime(weighings[i].day, weighings[i].time));
    EXPECT_EQ(listed, expected);
    ASSERT_NO_THROW(reports::openWeighingListing(listing, reports::WeighingListing::Range, kDay, kDay.addDays(1)));
    EXPECT_EQ(listing.rowCount(), ofTheDay + 1);
    store::Dataset summary(c, store::summaryDefinition());
    ASSERT_NO_THROW(reports::openWeighingTotal(summary, reports::WeighingTotal::ByProductDay, kDay, kDay));
    EXPECT_EQ(summary.rowCount(), 1);
    EXPECT_DOUBLE_EQ(summary.value(QStringLiteral("TOPLAM_AGIRLIK")).toDouble(), 6.25);
    listing.close();
    summary.close();
    c.close();

    // The export and the report of that day, by velmora-tool in the same zone.
    const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("tool")));
    ASSERT_EQ(env.value(QStringLiteral("TZ")), QStringLiteral("America/Santiago"));
    const QString xlsx = dir.filePath(QStringLiteral("gun.xlsx"));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("export"), QStringLiteral("--db"), db, QStringLiteral("--day"), QStringLiteral("06.09.2026"),
                       QStringLiteral("--xlsx"), xlsx},
                      env, &out),
              0)
        << out.toStdString();
    EXPECT_EQ(out.trimmed().toInt(), ofTheDay);
    const xlsxread::Sheet sheet = xlsxread::readFirstSheet(xlsx);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    ASSERT_EQ(sheet.rowCount(), ofTheDay + 1);
    int datedCells = 0;
    for (int i = 1; i <= ofTheDay; ++i) {
        const xlsxread::Cell tarih = sheet.cell(i + 1, 2), saat = sheet.cell(i + 1, 3);
        EXPECT_TRUE(tarih.isDateTime()) << "row " << i + 1;
        EXPECT_TRUE(saat.isDateTime()) << "row " << i + 1;
        EXPECT_NEAR(tarih.number, serial(kDay, QTime(0, 0)), 1e-9) << "row " << i + 1;
        EXPECT_NEAR(saat.number, serial(weighings[i].day, weighings[i].time), 1e-8) << "row " << i + 1;
        datedCells += int(tarih.isDateTime()) + int(saat.isDateTime());
    }

    const QString pdf = dir.filePath(QStringLiteral("gun.pdf"));
    ASSERT_EQ(runTool({QStringLiteral("report"), QStringLiteral("--db"), db, QStringLiteral("--day"), QStringLiteral("06.09.2026"),
                       QStringLiteral("--pdf"), pdf},
                      env, &out),
              0)
        << out.toStdString();
    EXPECT_EQ(out.trimmed().toInt(), ofTheDay);
    const QString text = pdfText(pdf).join(QLatin1Char('\n'));
    int printedTimes = 0;
    for (const QString &saat : expected) {
        EXPECT_TRUE(text.contains(saat)) << saat.toStdString() << " is not in the report:\n" << text.toStdString();
        printedTimes += int(text.contains(saat));
    }

    std::cout << "skipped midnight (America/Santiago, 06.09.2026): " << ofTheDay << " weighings stored that day; listing "
              << listed.size() << "/" << ofTheDay << ", export " << datedCells / 2 << "/" << ofTheDay
              << " rows with both dates, report " << printedTimes << "/" << ofTheDay << " times printed" << std::endl;
}

} // namespace
