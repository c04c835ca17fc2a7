// Weighing reports at shop-year sizes (100,000 weighings, 5,000 a day), each
// side by side with its anchor: the rows read with the Firebird client
// library directly (ISC API) and handed to the same output the plainest way.
//
//   - A4 report of 10,000 weighings to PDF / raw fetch + QPdfWriter drawing the
//     same text rows, headers and footers (same process, alternated);
//   - export of 100,000 weighings to .xlsx / raw fetch + libxlsxwriter writing
//     the same cells and formats: time and peak resident size (alternated
//     child processes of this program);
//   - A4 report of 100,000 weighings to PDF: time and peak resident size
//     (child processes), beside its anchor;
//   - the reports grid listing 100,000 weighings / a raw fetch loop of the
//     same select (same process);
//   - the report preview of 100,000 weighings: time from "Yazdır" to the
//     preview's first paint, and peak resident size (child process).
//
//   build/bench/reports/reports_bench       (scripts/bench.sh runs it)
#include "core/dialogs.h"
#include "core/formats.h"
#include "reports/listings.h"
#include "reports/spreadsheet.h"
#include "reports/view/pagepreview.h"
#include "reports/view/reportswindow.h"
#include "reports/weighingexport.h"
#include "reports/weighingreport.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/view/datasettablemodel.h"
#include "support/cp1254.h"
#include "support/paired.h"
#include "support/rawisc.h"
#include "support/weighings.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTableView>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cmath>
#include <map>
#include <memory>

using namespace velmora;

namespace {

// 100,000 weighings at 5,000 a day fill 20 days, so a two-day range selects 2 x 5,000 = 10,000
// rows, the count the range report's name quotes. The grid benchmark also compares its listed rows
// with kRows.
constexpr int kRows = 100000;
constexpr int kRowsPerDay = 5000;

// The hand-written anchors read columns by their position in this list: 2 is SAAT, 3 ADI, 4
// AGIRLIK, 5 TUTAR and 6 PERSONEL. Reordering or inserting a column means changing the indexes in
// rawReportPdf too. rawExport goes by each column's type instead and follows the list on its own.
const char *const kAllSql = "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  ORDER by KAY_IDN";
// The same columns in the same order as kAllSql, so one drawing routine serves both. BETWEEN takes
// in both end dates, and the two placeholders are filled by the range branch of rawReportPdf.
const char *const kRangeSql = "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  where tarih "
                              "BETWEEN ? AND ?  order by KAY_IDN";

// One database with 100,000 weighings for the whole run.
struct Shop {
    // Members are destroyed in reverse order: the dataset before the connection it was built on,
    // and the connection before the folder that holds its database file. Keep this order when
    // adding members.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::Connection> working;
    std::unique_ptr<store::Dataset> kayg;

    // The engine is prepared before the file is created, and the file is filled before the dataset
    // is built. The dataset is left unopened here; the benchmarks open it through
    // openWeighingListing.
    Shop()
    {
        store::prepareEmbeddedEngine();
        path = dir.filePath(QStringLiteral("bench.fdb"));
        store::createDatabase(path);
        working = std::make_unique<store::Connection>(store::TransactionKind::Working);
        working->setDatabaseName(path);
        working->open(store::ConnectionSettings{});
        bench::fillWeighings(*working, kRows, kRowsPerDay);
        kayg = std::make_unique<store::Dataset>(*working, store::weighingRecordsDefinition());
    }

    // The embedded engine lets one process at a time open the file: the
    // children get it while this process lets go.
    void detach() { working->close(); }
    // Benchmarks that use the database in this process call this first, because one that ran child
    // processes earlier may have left the connection closed. It does nothing when the connection
    // is already open. The Connection object itself is kept, so kayg goes on referring to the
    // right one.
    void attach()
    {
        if (!working->isOpen())
            working->open(store::ConnectionSettings{});
    }
};

// Built on the first call, so a run filtered to other benchmarks does not pay for the 100,000
// rows. The child modes work on the path they are given and do not come through here.
Shop &shop()
{
    static Shop s;
    return s;
}

// Databases of 10,000, 100,000 and 1,000,000 weighings, 1,000 a day from
// 1 January 2024, made once per run (in memory where /dev/shm is: the engine
// fills a million rows there in seconds), and a disk folder for the outputs.
struct SizedShop {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QTemporaryDir out{QDir::tempPath() + QStringLiteral("/velmora-bench-out-XXXXXX")};
};

SizedShop &sizedShop(int rows)
{
    static std::map<int, std::unique_ptr<SizedShop>> shops;
    // Indexing the map inserts an empty pointer for a size asked for the first time, which the
    // test below takes as the sign to build it. Later calls with the same size get the finished
    // database back.
    auto &s = shops[rows];
    if (!s) {
        s = std::make_unique<SizedShop>();
        // Only the database goes to shared memory. The output files stay under the ordinary
        // temporary path, so both sides of a pair write their results to the same place.
        const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
        s->dir = std::make_unique<QTemporaryDir>((shm ? QStringLiteral("/dev/shm") : QDir::tempPath())
                                                 + QStringLiteral("/velmora-bench-XXXXXX"));
        s->path = s->dir->filePath(QStringLiteral("shop.fdb"));
        store::createDatabase(s->path);
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(s->path);
        c.open(store::ConnectionSettings{});
        const double t0 = bench::nowSeconds();
        // At 1,000 a day the largest size, 1,000,000 rows, spans 1,000 days. The large-station
        // child sets its start date to this same first day to list the whole table; change the two
        // together.
        bench::fillWeighings(c, rows, 1000, QStringLiteral("2024-01-01"));
        std::fprintf(stderr, "%d weighings made in %.1f s\n", rows, bench::nowSeconds() - t0);
        // Closed before the path is handed out, since the child processes must be able to open the
        // file themselves.
        c.close();
    }
    return *s;
}

// ---------------------------------------------------------------- anchors

QDateTime fromIsc(const char *p)
{
    ISC_TIMESTAMP ts;
    // Copied out rather than read through a cast pointer, as the row buffer is plain bytes with no
    // promise of alignment. The other raw readers here do the same.
    std::memcpy(&ts, p, sizeof ts);
    struct tm t {};
    isc_decode_timestamp(&ts, &t);
    // struct tm counts years from 1900 and months from 0, hence the additions. It has no fraction
    // of a second, so that comes from timestamp_time, which counts ten-thousandths: 12345678
    // leaves 5678 after the remainder, and 5678 / 10 gives 567 ms.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec, int(ts.timestamp_time % 10000) / 10));
}

// Turns a text column into a QString by way of UTF-8, the stored bytes being in code page 1254. A
// null column gives a null string, which draws as nothing.
QString textOf(const bench::RawSelect &q, int i)
{
    if (q.isNull(i))
        return QString();
    const char *p = q.data(i);
    std::string utf8;
    // The lowest bit of sqltype only says that the column may be null, so it is masked off before
    // comparing. A varying text starts with a two-byte length; the other branch has no such prefix
    // and takes the column's full declared length, padding included.
    if ((q.sqlda()->sqlvar[i].sqltype & ~1) == SQL_VARYING) {
        short n;
        std::memcpy(&n, p, 2);
        bench::cp1254ToUtf8(p + 2, n, utf8);
    } else {
        bench::cp1254ToUtf8(p, q.sqlda()->sqlvar[i].sqllen, utf8);
    }
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Reads an integer or double column as a double without looking at the null flag; rawExport skips
// null cells before it calls this. Types other than these two give 0.
double numberOf(const bench::RawSelect &q, int i)
{
    const XSQLVAR &v = q.sqlda()->sqlvar[i];
    const char *p = q.data(i);
    switch (v.sqltype & ~1) {
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, p, 4);
        // sqlscale is zero or negative for a scaled integer: 1234 stored with scale -2 is divided
        // by 10 to the power 2 and gives 12.34.
        return double(x) / std::pow(10.0, -v.sqlscale);
    }
    case SQL_DOUBLE: {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    default:
        return 0;
    }
}

// The A4 weighing report drawn by hand: the same page (A4, 300 dpi), bands,
// texts and places, Arial 10 points.
bool rawReportPdf(bench::RawSelect &q, bool range, const QString &pdf)
{
    // The flag has to match the select that q was prepared with: kRangeSql has two placeholders to
    // fill, kAllSql none. The dates must equal those given to openWeighingListing on the other
    // side, or the two would draw different rows.
    if (range)
        q.execute(bench::RawSelect::dateOf(2026, 1, 1), bench::RawSelect::dateOf(2026, 1, 2), 2);
    else
        q.execute();
    QPdfWriter writer(pdf);
    // Fixes the device unit at 1/300 inch. The px conversion and the font's pixel size below are
    // both worked out for this value: 10 points are 10 / 72 x 300 = 41.7, rounded to 42.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setTitle(QStringLiteral("TARTIM RAPORU"));
    QPainter p(&writer);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(42); // 10 points at 300 dpi
    p.setFont(font);
    // drawText with a point places the baseline there, while the positions below are the tops of
    // the texts. Adding the ascent moves from one to the other.
    const int ascent = QFontMetrics(font).ascent();
    // Millimetres to dots, rounded to the nearest: 10 mm is 10 x 300 / 25.4 = 118.1, so 118.
    auto px = [](double mm) { return int(std::floor(mm * 300 / 25.4 + 0.5)); };
    auto text = [&](double xMm, double yMm, const QString &s) { p.drawText(QPoint(px(xMm), px(yMm) + ascent), s); };
    const QString printedAt = formatDateTime(QDateTime::currentDateTime());
    // Rows must end above the footer band: 297 mm of paper less the 10 mm margin and the 8.47 mm
    // band leaves 278.53 mm. endPage starts the footer at this same height.
    const double left = 10, bottomLimit = 297 - 10 - 8.47;
    int page = 0;
    double y = 0, pageStart = 0;
    // Draws the title and leaves y at the first row. The column headings stand on page one alone,
    // so the pages hold different numbers of rows: page one starts its rows at 25.61 mm and fits
    // 59 of 4.23 mm, later pages start at 17.14 mm and fit 61.
    auto startPage = [&] {
        // The painter already stands on a first page when it begins, so newPage is called from the
        // second page on. After the increment, page is the number printed in the footer, counted
        // from 1.
        if (page++)
            writer.newPage();
        y = 10;
        text(left + 74.08, y + 2.12, QStringLiteral("TARTIM RAPORU"));
        y += 7.14;
        if (page == 1) {
            text(left + 6.35, y + 2.12, QStringLiteral("TARIH "));
            text(left + 23.28, y + 2.12, QStringLiteral("SAAT"));
            text(left + 48.68, y + 2.12, QStringLiteral("URUN ADI"));
            text(left + 95.25, y + 2.12, QStringLiteral("AGIRLIK"));
            text(left + 118.53, y + 2.12, QStringLiteral("TUTAR"));
            text(left + 158.75, y + 2.12, QStringLiteral("PERSONEL"));
            y += 8.47;
        }
        pageStart = y;
    };
    auto endPage = [&] {
        const double f = 297 - 10 - 8.47;
        text(left + 2.12, f + 2.12, QStringLiteral("saat"));
        text(left + 12.70, f + 2.12, printedAt);
        text(left + 141.82, f + 2.12, QStringLiteral("sayfa no"));
        text(left + 156.63, f + 2.12, QString::number(page));
    };
    // Started before the first fetch, so a select without rows still gives one page with title,
    // headings and footer.
    startPage();
    while (q.fetch()) {
        // The small tolerance absorbs the rounding that builds up from adding 4.23 over and over,
        // so a row that fits exactly stays on the page. The second condition keeps the first row
        // of a page where it is, so no page is left without rows by a break.
        if (y + 4.23 > bottomLimit + 1e-9 && y > pageStart + 1e-9) {
            endPage();
            startPage();
        }
        text(left + 2.12, y, formatDateTime(fromIsc(q.data(2))));
        text(left + 42.33, y, textOf(q, 3));
        text(left + 97.37, y, numberToText(numberOf(q, 4)));
        text(left + 120.65, y, numberToText(numberOf(q, 5)));
        text(left + 165.10, y, textOf(q, 6));
        y += 4.23;
    }
    // The loop closes a page only when another row needs a new one, so the last page gets its
    // footer here. Ending the painter then writes out the rest of the PDF, which keeps that work
    // inside the caller's timing.
    endPage();
    return p.end();
}

// The export's cells written by hand: heading texts, then per row an integer,
// two date-times (a date format at midnight), a text, two numbers and a text.
void rawExport(bench::RawSelect &q, const std::string &xlsx)
{
    q.execute();
    // Rows strictly in order, each flushed to a temporary file in the
    // output's folder when the next begins: the same memory at any size.
    std::string tmpdir = QFileInfo(QString::fromStdString(xlsx)).absolutePath().toStdString();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(xlsx.c_str(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sayfa1");
    // A date cell holds a plain number, and its format decides how it is shown. Both formats are
    // made once and shared by the cells.
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");
    const XSQLDA *da = q.sqlda();
    // The headings are the select's column names, built with their stated length instead of
    // relying on a closing zero. They take row 0, which is why the data starts at row 1.
    for (int c = 0; c < da->sqld; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), std::string(da->sqlvar[c].aliasname, size_t(da->sqlvar[c].aliasname_length)).c_str(), nullptr);
    std::string utf8;
    lxw_row_t r = 1;
    while (q.fetch()) {
        for (int c = 0; c < da->sqld; ++c) {
            // A null leaves its cell unwritten. The column number comes from the loop and the row
            // number advances after it, so the neighbouring cells keep their places.
            if (q.isNull(c))
                continue;
            const char *p = q.data(c);
            switch (da->sqlvar[c].sqltype & ~1) {
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, sizeof ts);
                struct tm t {};
                isc_decode_timestamp(&ts, &t);
                const int ms = int(ts.timestamp_time % 10000) / 10;
                // The seconds field is a double, so the milliseconds go in as its fraction: 30 s
                // and 500 ms become 30.5.
                lxw_datetime x{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec + ms / 1000.0};
                // A time less than one millisecond after midnight counts as a bare date and is
                // shown without hours. This is how TARIH and SAAT get different formats although
                // both are timestamps.
                const bool midnight = ts.timestamp_time / 10 == 0;
                worksheet_write_datetime(ws, r, lxw_col_t(c), &x, midnight ? date : dateTime);
                break;
            }
            case SQL_VARYING: {
                short n;
                std::memcpy(&n, p, 2);
                bench::cp1254ToUtf8(p + 2, n, utf8);
                worksheet_write_string(ws, r, lxw_col_t(c), utf8.c_str(), nullptr);
                break;
            }
            case SQL_LONG:
                // An unscaled integer needs no division and is written straight away. A scaled one
                // falls through to numberOf, which applies the scale.
                if (da->sqlvar[c].sqlscale == 0) {
                    qint32 x;
                    std::memcpy(&x, p, 4);
                    worksheet_write_number(ws, r, lxw_col_t(c), double(x), nullptr);
                    break;
                }
                [[fallthrough]];
            default:
                worksheet_write_number(ws, r, lxw_col_t(c), numberOf(q, c), nullptr);
                break;
            }
        }
        ++r;
    }
    // Closing assembles the .xlsx from the temporary row data and frees the workbook with its
    // sheet and formats. It belongs to the export's cost, so the caller reads its clock after this
    // returns.
    workbook_close(wb);
}

// ---------------------------------------------------------------- the station's way

void oursExport(const QString &db, const QString &xlsx)
{
    // Connection and dataset are set up before the clock starts, matching the raw child, which
    // attaches first as well. Listing, writing the cells and saving are timed.
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(db);
    c.open(store::ConnectionSettings{});
    store::Dataset kayg(c, store::weighingRecordsDefinition());
    const double t0 = bench::nowSeconds();
    reports::openWeighingListing(kayg, reports::WeighingListing::All, QDate(), QDate());
    reports::ProgressBar bar;
    bar.setRange(0, 4000);
    reports::SpreadsheetDesktop desktop;
    // The output's own folder, as rawExport chooses for its temporary files, so both sides put
    // their working data on the same disk.
    desktop.workFolder = QFileInfo(xlsx).absolutePath();
    auto app = reports::SpreadsheetApplication::create(QLatin1String(reports::SpreadsheetApplication::programId),
                                                       desktop);
    app->setRowsInOrder(true);
    reports::Workbook &book = app->addWorkbook();
    reports::exportWeighings(kayg, book.worksheet(1), &bar);
    book.saveAs(xlsx);
    std::printf("%.6f\n", bench::nowSeconds() - t0);
}

void oursReportPdf(const QString &db, const QString &pdf, bool range)
{
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(db);
    c.open(store::ConnectionSettings{});
    store::Dataset kayg(c, store::weighingRecordsDefinition());
    const double t0 = bench::nowSeconds();
    if (range)
        reports::openWeighingListing(kayg, reports::WeighingListing::Range, QDate(2026, 1, 1), QDate(2026, 1, 2));
    else
        reports::openWeighingListing(kayg, reports::WeighingListing::All, QDate(), QDate());
    reports::WeighingReport report(kayg);
    // Leaves with a failing status before any time is printed, so a report that was not written
    // cannot pass as a fast one.
    if (!report.writePdf(pdf))
        std::exit(1);
    std::printf("%.6f\n", bench::nowSeconds() - t0);
}

// "Yazdır" on the reports window with all weighings listed; the time until
// the preview has painted its first page.
int oursPreview(const QString &db)
{
    store::StationData data;
    data.openWorking(db, store::ConnectionSettings{});
    ScriptedDialogs dialogs;
    reports::ReportsWindow window(data, dialogs);
    reports::openWeighingListing(data.kayg, reports::WeighingListing::All, QDate(), QDate());
    // A value of 0 in shown means that no page has been painted yet. The filter writes to it once,
    // and the check after the click uses it to tell whether the preview appeared at all.
    double t0 = 0, shown = 0;
    // Installed on the application, so it sees the preview's events although that window does not
    // exist until the button is clicked. It returns false throughout and so lets the paint it is
    // waiting for go ahead.
    struct FirstPaint : QObject {
        double *shown = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // The page view's paint: once it is done (the next turn of the
            // event loop), the first page is on the screen.
            if (e->type() == QEvent::Paint && *shown == 0 && o->objectName() == QLatin1String("PageViewport")) {
                if (auto *d = qobject_cast<reports::PagePreview *>(static_cast<QWidget *>(o)->window())) {
                    QTimer::singleShot(0, d, [this, d] {
                        // Several paints can arrive before the first timer fires, each queuing its
                        // own call; the test on shown lets one of them count. A paint that drew no
                        // page is passed over, and a later one is waited for.
                        if (*shown == 0 && d->view()->pagesDrawn() > 0) {
                            *shown = bench::nowSeconds();
                            // Closes the preview so that the click below can return and the child
                            // can print its result.
                            d->reject();
                        }
                    });
                }
            }
            return false;
        }
    } filter;
    filter.shown = &shown;
    qApp->installEventFilter(&filter);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("Button11"));
    if (!button)
        return 1;
    t0 = bench::nowSeconds();
    button->click();
    if (shown == 0)
        return 1;
    std::printf("%.6f\n", shown - t0);
    return 0;
}

// The station at a million weighings: what the operator waits for, from the
// main screen's data to a whole-range listing drawn. Prints the seconds of
// each step and the process's resident size after the listing (MB).
int oursLargeStation(const QString &db)
{
    // The clock starts before the database is opened, unlike in the export and report children,
    // because here the wait for the connection is part of what is measured.
    double t0 = bench::nowSeconds();
    store::StationData data;
    data.openWorking(db, store::ConnectionSettings{});
    ScriptedDialogs dialogs;
    // Declared before the reports window so that it is destroyed after it. In the other order the
    // parent would go first and delete its child, which lives on the stack.
    QWidget mainWindow;
    reports::ReportsWindow window(data, dialogs, &mainWindow);
    QCoreApplication::processEvents();
    const double mainScreen = bench::nowSeconds() - t0;

    t0 = bench::nowSeconds();
    if (!window.showFromMainScreen())
        return 1;
    // Lets the pending show and paint events run, so the time covers the window being drawn and
    // not just the call that asked for it.
    QCoreApplication::processEvents();
    const double reportsShown = bench::nowSeconds() - t0;

    auto *picker = window.findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"));
    auto *button = window.findChild<QPushButton *>(QStringLiteral("Button3"));
    auto *grid = window.findChild<QTableView *>(QStringLiteral("DBGrid1"));
    if (!picker || !button || !grid)
        return 1;
    picker->setDate(QDate(2024, 1, 1));
    t0 = bench::nowSeconds();
    button->click();
    // repaint draws at once, while update would merely queue the drawing and leave it outside the
    // measured time.
    grid->viewport()->repaint(); // the first screen drawn
    const double listed = bench::nowSeconds() - t0;
    // A listing that stopped early would look fast, so the full million rows must be there and the
    // current row must be the last one. Status 3 sets this failure apart from the missing widgets'
    // 1.
    if (grid->model()->rowCount() < 1000000 || grid->currentIndex().row() != grid->model()->rowCount() - 1)
        return 3;
    // The VmRSS line gives kilobytes: 123456 kB is divided by 1024 and becomes 120.6 MB. Where the
    // file cannot be read, the figure stays 0.
    QFile status(QStringLiteral("/proc/self/status"));
    double rssMb = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rssMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    // BM_StationAtAMillionWeighings reads these four numbers back by position, so their order and
    // count must change in both places together.
    std::printf("%.6f %.6f %.6f %.1f\n", mainScreen, reportsShown, listed, rssMb);
    return 0;
}

// Runs one task in a process of its own, so that its peak memory is not mixed with that of other
// tasks. Results go to standard output and error texts to standard error. The status is 0 on
// success, 1 on a failure or exception, 2 for an unknown task, and whatever the preview and
// large-station tasks return themselves.
int child(const QStringList &args)
{
    const QString what = args.value(0), db = args.value(1), out = args.value(2);
    try {
        if (what == QLatin1String("export-ours")) {
            oursExport(db, out);
        } else if (what == QLatin1String("export-raw")) {
            // Attached before the clock starts, as the station's side is.
            bench::RawSelect q(db.toStdString(), kAllSql);
            const double t0 = bench::nowSeconds();
            rawExport(q, out.toStdString());
            std::printf("%.6f\n", bench::nowSeconds() - t0);
        } else if (what == QLatin1String("report-ours")) {
            oursReportPdf(db, out, false);
        } else if (what == QLatin1String("report-raw")) {
            bench::RawSelect q(db.toStdString(), kAllSql); // attached before the clock, as the station's side is
            const double t0 = bench::nowSeconds();
            if (!rawReportPdf(q, false, out))
                return 1;
            std::printf("%.6f\n", bench::nowSeconds() - t0);
        } else if (what == QLatin1String("make-db")) { // for profiling a child by hand
            store::createDatabase(db);
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(db);
            c.open(store::ConnectionSettings{});
            bench::fillWeighings(c, kRows, kRowsPerDay);
            c.close();
        } else if (what == QLatin1String("preview")) {
            return oursPreview(db);
        } else if (what == QLatin1String("large-station")) {
            return oursLargeStation(db);
        } else {
            return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Alternated child processes, `rounds` each; time and peak resident size.
void childPairs(benchmark::State &state, const std::string &name, const std::string &ours, const std::string &anchor,
                const std::string &timeGoal, const std::string &memoryGoal, const QString &database = QString(),
                const QTemporaryDir *outDir = nullptr)
{
    // Without a database path the shared shop is used, and its connection is let go so that the
    // children can open the file. A caller that passes a path must pass outDir as well, since
    // shared is then null and the line choosing the folder would read through it.
    Shop *shared = database.isEmpty() ? &shop() : nullptr;
    if (shared)
        shared->detach();
    const QTemporaryDir &outs = outDir ? *outDir : shared->dir;
    const std::string self = bench::selfPath();
    const std::string db = (shared ? shared->path : database).toStdString();
    std::vector<double> tOurs, tAnchor, mOurs, mAnchor;
    int round = 0;
    for (auto _ : state) {
        auto run = [&](const std::string &what, std::vector<double> &t, std::vector<double> &m) {
            // The task's name gives the output file, and its first letter the type: export-ours
            // writes export-ours.xlsx, report-raw writes report-raw.pdf. A new task that writes a
            // workbook needs a name starting with e.
            const std::string out = outs.filePath(QString::fromStdString(what)).toStdString() + (what[0] == 'e' ? ".xlsx" : ".pdf");
            const bench::ChildRun r = bench::runChild({self, "--child", what, db, out});
            if (!r.ok) {
                state.SkipWithError((what + " failed: " + r.output).c_str());
                return false;
            }
            t.push_back(r.seconds);
            m.push_back(r.peakMb);
            return true;
        };
        bool ok;
        // Even rounds run our side first and odd rounds the anchor, so neither gains steadily from
        // files the other has just brought into the cache. If the first child fails, the second is
        // not started, and nothing is recorded for the benchmark.
        if (round++ % 2 == 0)
            ok = run(ours, tOurs, mOurs) && run(anchor, tAnchor, mAnchor);
        else
            ok = run(anchor, tAnchor, mAnchor) && run(ours, tOurs, mOurs);
        if (!ok)
            return;
        // The benchmark's own time is our side alone. The anchor shows in the counters and in the
        // recorded medians, which a single slow round hardly moves.
        state.SetIterationTime(tOurs.back());
    }
    const bench::Measure time{name + " (time)", "ms", bench::median(tOurs) * 1e3, bench::median(tAnchor) * 1e3, timeGoal};
    const bench::Measure memory{name + " (peak memory)", "MB", bench::median(mOurs), bench::median(mAnchor), memoryGoal};
    state.counters["ours_ms"] = time.ours;
    state.counters["anchor_ms"] = time.anchor;
    state.counters["ours_MB"] = memory.ours;
    state.counters["anchor_MB"] = memory.anchor;
    bench::record(time);
    bench::record(memory);
}

// The export of every weighing at three sizes, against the plainest program
// that writes the same cells in libxlsxwriter's constant-memory mode (seven
// alternated pairs of child processes each).
void BM_ExportVsRawConstantMemory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    SizedShop &s = sizedShop(rows);
    // The English locale is named so that the recorded name reads 1,000,000 whatever the machine's
    // own settings are.
    const std::string size = QLocale(QLocale::English).toString(rows).toStdString();
    childPairs(state, "export, " + size + " weighings, to .xlsx / raw ISC fetch + libxlsxwriter (constant memory)",
               "export-ours", "export-raw", "<= 1.05", "<= 1.15", s.path, &s.out);
}
BENCHMARK(BM_ExportVsRawConstantMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

void BM_Report100kPdfVsRaw(benchmark::State &state)
{
    childPairs(state, "A4 report, 100,000 weighings, to PDF / raw ISC fetch + QPdfWriter", "report-ours",
               "report-raw", "-", "-");
}
BENCHMARK(BM_Report100kPdfVsRaw)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Both sides run in this process, which is why the shop is attached again first. The raw select's
// own attachment ends with this function, before a later benchmark hands the file to child
// processes.
void BM_ReportPdf10000VsRaw(benchmark::State &state)
{
    Shop &s = shop();
    const QString pdf = s.dir.filePath(QStringLiteral("rapor.pdf"));
    const QString rawPdf = s.dir.filePath(QStringLiteral("rapor-raw.pdf"));
    s.attach();
    // Both sides keep their attachment from one round to the next.
    bench::RawSelect raw(s.path.toStdString(), kRangeSql);
    bench::alternate(
        state, "A4 report, 10,000 weighings, to PDF / raw ISC fetch + QPdfWriter", "<= 1.10", 1,
        [&] {
            // The listing is opened anew in each round, so fetching the rows is timed along with
            // drawing them, as on the raw side, which executes its select every time.
            reports::openWeighingListing(*s.kayg, reports::WeighingListing::Range, QDate(2026, 1, 1), QDate(2026, 1, 2));
            reports::WeighingReport report(*s.kayg);
            if (!report.writePdf(pdf))
                state.SkipWithError("PDF not written");
        },
        [&] { rawReportPdf(raw, true, rawPdf); });
    state.counters["rows"] = s.kayg->rowCount();
}
BENCHMARK(BM_ReportPdf10000VsRaw)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_GridListing100kVsRawFetch(benchmark::State &state)
{
    Shop &s = shop();
    s.attach();
    // The model is tied to the shared dataset before the timing, so each listing also pays for
    // bringing the model up to date. Our side then asks for 30 rows of 6 columns, 180 texts, while
    // the raw loop just fetches and counts.
    store::DatasetTableModel model;
    model.setDataset(s.kayg.get(), {{QStringLiteral("TARIH"), QStringLiteral("TARIH")},
                                    {QStringLiteral("SAAT"), QStringLiteral("SAAT")},
                                    {QStringLiteral("ADI"), QStringLiteral("ÜRÜN ADI")},
                                    {QStringLiteral("AGIRLIK"), QStringLiteral("AĞIRLIK")},
                                    {QStringLiteral("TUTAR"), QStringLiteral("TUTARI")},
                                    {QStringLiteral("PERSONEL"), QStringLiteral("KULLANICI")}});
    const std::string db = s.path.toStdString();
    qint64 rawRows = 0;
    // Both sides keep their attachment from one round to the next.
    bench::RawSelect q(db, kAllSql);
    bench::alternate(
        state, "reports grid, 100,000 weighings listed / raw ISC fetch loop", "<= 1.25", 1,
        [&] {
            reports::openWeighingListing(*s.kayg, reports::WeighingListing::All, QDate(), QDate());
            // What the grid shows first: the top rows' texts.
            for (int r = 0; r < 30; ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    benchmark::DoNotOptimize(model.data(model.index(r, c)));
        },
        [&] {
            q.execute();
            rawRows = 0;
            while (q.fetch())
                ++rawRows;
        });
    // Both counts must be the full 100,000, or the ratio would compare unequal work.
    if (model.rowCount() != kRows || rawRows != kRows)
        state.SkipWithError("unexpected row count");
    state.counters["rows"] = model.rowCount();
    // The dataset belongs to the shop and outlives this local model, so the tie between them is
    // cut before the model goes.
    model.setDataset(nullptr);
}
BENCHMARK(BM_GridListing100kVsRawFetch)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_ReportPreview100k(benchmark::State &state)
{
    Shop &s = shop();
    s.detach();
    const std::string self = bench::selfPath();
    std::vector<double> t, m;
    for (auto _ : state) {
        // The dash fills the place of the output path, which the preview task does not read.
        const bench::ChildRun r = bench::runChild({self, "--child", "preview", s.path.toStdString(), "-"});
        if (!r.ok) {
            state.SkipWithError(("preview failed: " + r.output).c_str());
            return;
        }
        t.push_back(r.seconds);
        m.push_back(r.peakMb);
        state.SetIterationTime(r.seconds);
    }
    bench::record({"report preview of 100,000 weighings, first page (time)", "ms", bench::median(t) * 1e3, 0,
                   "<= 1000 ms"});
    bench::record({"report preview of 100,000 weighings (peak memory)", "MB", bench::median(m), 0,
                   "bounded by pages shown"});
    state.counters["first_page_ms"] = bench::median(t) * 1e3;
    state.counters["peak_MB"] = bench::median(m);
}
BENCHMARK(BM_ReportPreview100k)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StationAtAMillionWeighings(benchmark::State &state)
{
    SizedShop &s = sizedShop(1000000);
    const std::string self = bench::selfPath();
    std::vector<double> login, reports, listing, rss, peak;
    for (auto _ : state) {
        const bench::ChildRun r = bench::runChild({self, "--child", "large-station", s.path.toStdString(), "-"});
        if (!r.ok) {
            state.SkipWithError(("large station failed: " + r.output).c_str());
            return;
        }
        // This child prints four figures instead of one time, so its output is parsed here. Fewer
        // than four numbers ends the benchmark before a partial set can enter the medians.
        double v[4] = {};
        if (std::sscanf(r.output.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) != 4) {
            state.SkipWithError(("unexpected output: " + r.output).c_str());
            return;
        }
        login.push_back(v[0]);
        reports.push_back(v[1]);
        listing.push_back(v[2]);
        rss.push_back(v[3]);
        peak.push_back(r.peakMb);
        // The three waits are added for the benchmark's time and recorded one by one below. The
        // memory recorded is the size after the listing; the process's peak appears as a counter.
        state.SetIterationTime(v[0] + v[1] + v[2]);
    }
    bench::record({"1,000,000 weighings: main screen's data and grids opened (time)", "ms", bench::median(login) * 1e3, 0,
                   "<= 200 ms"});
    bench::record({"1,000,000 weighings: \"Raporlar\" -> window shown (time)", "ms", bench::median(reports) * 1e3, 0,
                   "<= 300 ms"});
    bench::record({"1,000,000 weighings: \"İki tarih arası\" over the whole table, first screen (time)", "ms",
                   bench::median(listing) * 1e3, 0, "<= 300 ms"});
    bench::record({"1,000,000 weighings: station memory after that listing", "MB", bench::median(rss), 0, "<= 100 MB"});
    state.counters["peak_MB"] = bench::median(peak);
}
BENCHMARK(BM_StationAtAMillionWeighings)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::nameLocalTimeZone();
    // Set before the QApplication is made, because its constructor chooses the platform. A value
    // already in the environment is kept, so the benchmarks can still be run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    store::prepareEmbeddedEngine();
    // The child modes use widgets, fonts and the database engine, so they branch off after both
    // are set up. The first two arguments, program name and --child, are dropped. Returning here
    // keeps a child from starting the benchmarks, and with them further children.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(app.arguments().mid(2));
    return bench::runBenchmarks(argc, argv);
}
