// Weighing reports at shop-year sizes: exporting 100,000 weighings against
// libxlsxwriter writing the same cells directly, printing a 10,000-row report
// to PDF, and listing 100,000 rows into the grid model.
#include "reports/listings.h"
#include "reports/spreadsheet.h"
#include "reports/weighingexport.h"
#include "reports/weighingreport.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/view/datasettablemodel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <memory>
#include <variant>
#include <vector>

using namespace velmora;

namespace {

constexpr int kRows = 100000;
constexpr int kRowsPerDay = 5000;

// One database with 100,000 weighings, 5,000 a day, for the whole run.
struct Shop {
    QTemporaryDir dir;
    QString path;
    store::ConnectionSettings settings;
    std::unique_ptr<store::Connection> working;
    std::unique_ptr<store::Dataset> kayg;

    Shop()
    {
        store::prepareEmbeddedEngine();
        path = dir.filePath(QStringLiteral("bench.fdb"));
        store::createDatabase(path);
        settings.defaultDatabase = path;
        working = std::make_unique<store::Connection>(store::TransactionKind::Working);
        working->setDatabaseName(path);
        working->open(settings);
        // i = 0 .. 99,999 from five digit tables, one statement.
        QString digits = QStringLiteral("(select 0 n from rdb$database");
        for (int d = 1; d <= 9; ++d)
            digits += QStringLiteral(" union all select %1 from rdb$database").arg(d);
        digits += QLatin1Char(')');
        const QString i = QStringLiteral("(a.n + 10 * b.n + 100 * c.n + 1000 * d.n + 10000 * e.n)");
        const QString day = QStringLiteral("(cast('2026-01-01' as date) + (%1 - mod(%1, %2)) / %2)").arg(i).arg(kRowsPerDay);
        working->execute(
            QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                           "select gen_id(GUNLUKSATIS_KAY_IDN_GEN, 1), %1, %1 + mod(%2, %3) / 5400.0, "
                           "'ŞEKER ÜRÜN ' || mod(%2, 97), mod(%2, 2000) / 1000.0 + 0.125, mod(%2, 500) * 1.5, "
                           "'Ayşe Çağrı ' || mod(%2, 7) from %4 a, %4 b, %4 c, %4 d, %4 e")
                .arg(day, i)
                .arg(kRowsPerDay)
                .arg(digits));
        working->commitRetaining();
        kayg = std::make_unique<store::Dataset>(*working, store::weighingRecordsDefinition());
    }
};

Shop &shop()
{
    static Shop s;
    return s;
}

void listAll(store::Dataset &kayg)
{
    reports::openWeighingListing(kayg, reports::WeighingListing::All, QDate(), QDate());
}

using Value = std::variant<std::monostate, qint64, double, QDateTime, QByteArray>;

// The same cells straight into libxlsxwriter, values taken out beforehand.
double rawLibxlsxwriter(const QStringList &heading, const std::vector<std::vector<Value>> &cells, const QString &file)
{
    QElapsedTimer t;
    t.start();
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook *wb = workbook_new(name.constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sayfa1");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");
    for (int c = 0; c < heading.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), heading[c].toUtf8().constData(), nullptr);
    lxw_row_t r = 1;
    for (const auto &row : cells) {
        lxw_col_t c = 0;
        for (const Value &v : row) {
            if (auto *i = std::get_if<qint64>(&v)) {
                worksheet_write_number(ws, r, c, double(*i), nullptr);
            } else if (auto *d = std::get_if<double>(&v)) {
                worksheet_write_number(ws, r, c, *d, nullptr);
            } else if (auto *dt = std::get_if<QDateTime>(&v)) {
                const QDate day = dt->date();
                const QTime time = dt->time();
                lxw_datetime x{day.year(), day.month(), day.day(), time.hour(), time.minute(), double(time.second())};
                worksheet_write_datetime(ws, r, c, &x, time == QTime(0, 0) ? date : dateTime);
            } else if (auto *s = std::get_if<QByteArray>(&v)) {
                worksheet_write_string(ws, r, c, s->constData(), nullptr);
            }
            ++c;
        }
        ++r;
    }
    workbook_close(wb);
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_ExportWeighings(benchmark::State &state)
{
    Shop &s = shop();
    listAll(*s.kayg);
    // The raw writer's cells, taken out of the listing once.
    std::vector<std::vector<Value>> cells;
    cells.reserve(size_t(kRows));
    const QStringList columns = s.kayg->columns();
    for (bool ok = s.kayg->first(); ok; ok = s.kayg->next()) {
        std::vector<Value> row;
        for (const QString &c : columns) {
            const QVariant v = s.kayg->value(c);
            if (v.isNull())
                row.emplace_back();
            else if (v.metaType().id() == QMetaType::Int)
                row.emplace_back(qint64(v.toInt()));
            else if (v.metaType().id() == QMetaType::Double)
                row.emplace_back(v.toDouble());
            else if (v.metaType().id() == QMetaType::QDateTime)
                row.emplace_back(v.toDateTime());
            else
                row.emplace_back(v.toString().toUtf8());
        }
        cells.push_back(std::move(row));
    }
    const QString ours = s.dir.filePath(QStringLiteral("ours.xlsx"));
    const QString raw = s.dir.filePath(QStringLiteral("raw.xlsx"));
    double oursSeconds = 0, rawSeconds = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        reports::ProgressBar bar;
        bar.setRange(0, 4000);
        auto app = reports::SpreadsheetApplication::create(QLatin1String(reports::SpreadsheetApplication::programId));
        reports::Workbook &book = app->addWorkbook();
        reports::writeWeighings(*s.kayg, book.worksheet(1), &bar);
        book.saveAs(ours);
        oursSeconds += double(t.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        rawSeconds += rawLibxlsxwriter(columns, cells, raw);
        ++runs;
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["raw_s"] = rawSeconds / runs;
    state.counters["ratio"] = oursSeconds / rawSeconds;
}
BENCHMARK(BM_ExportWeighings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportPdf10000(benchmark::State &state)
{
    Shop &s = shop();
    // Two days of 5,000 weighings.
    reports::openWeighingListing(*s.kayg, reports::WeighingListing::Range, QDate(2026, 1, 1), QDate(2026, 1, 2));
    const QString pdf = s.dir.filePath(QStringLiteral("rapor.pdf"));
    for (auto _ : state) {
        reports::WeighingReport report(*s.kayg);
        if (!report.writePdf(pdf)) {
            state.SkipWithError("PDF not written");
            return;
        }
    }
    state.counters["rows"] = s.kayg->rowCount();
}
BENCHMARK(BM_ReportPdf10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListingIntoGrid(benchmark::State &state)
{
    Shop &s = shop();
    store::DatasetTableModel model;
    model.setDataset(s.kayg.get(), {{QStringLiteral("TARIH"), QStringLiteral("TARIH")},
                                    {QStringLiteral("SAAT"), QStringLiteral("SAAT")},
                                    {QStringLiteral("ADI"), QStringLiteral("ÜRÜN ADI")},
                                    {QStringLiteral("AGIRLIK"), QStringLiteral("AĞIRLIK")},
                                    {QStringLiteral("TUTAR"), QStringLiteral("TUTARI")},
                                    {QStringLiteral("PERSONEL"), QStringLiteral("KULLANICI")}});
    for (auto _ : state) {
        listAll(*s.kayg);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
    model.setDataset(nullptr);
}
BENCHMARK(BM_ListingIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
