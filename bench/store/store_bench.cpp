// The store's speed where the station feels it: storing a weighing (apply and
// commit retaining per row), sending a counter's journal of 10,000 weighings
// against storing them online, and listing 100,000 weighings. Embedded engine,
// and a Firebird server on loopback when one can be started here.
//
//   build/bench/store/store_bench
#include "loopback_server.h"
#include "support/paired.h"
#include "store/datasets.h"
#include "store/journal.h"
#include "store/schema.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace velmora::store;

namespace {

// Used twice: makePlace() inserts this many rows, and listWeighings() marks the run as failed when
// the listing holds another count.
constexpr int kListRows = 100000;

// One weighing as F7 writes it, posted (not yet applied).
void postSampleWeighing(Dataset &kayg, const QVariant &date)
{
    // KAY_IDN is left unset here; the sending benchmark reads it back after apply(). The journal
    // entries there repeat these values by hand, so a change here needs the same change there to
    // keep the comparison even.
    kayg.append();
    kayg.setValue("PERSONEL", "ayşe");
    kayg.setValue("TARIH", date);
    kayg.setValue("SAAT", QDateTime::currentDateTime());
    kayg.setValue("AGIRLIK", 1.234);
    kayg.setValue("ADI", "BEYAZ PEYNİR");
    kayg.setValue("TUTAR", 283.7);
    kayg.post();
}

// Owns a benchmark's database: dir removes its folder with the files in it when the Place goes, so
// connections to it must be gone first. The benchmarks get this order by declaring the Place
// before them.
struct Place {
    QTemporaryDir dir;
    QString file;
    QString name; // as passed to the client
    ConnectionSettings settings;
};

testing::LoopbackServer *server()
{
    // The lambda runs on the first call only. A failed start is kept as null, so later benchmarks
    // skip at once and do not try again.
    static testing::LoopbackServer *s = [] {
        auto *srv = new testing::LoopbackServer;
        const QString why = srv->start();
        if (!why.isEmpty()) {
            std::fprintf(stderr, "no server: %s\n", why.toUtf8().constData());
            delete srv;
            return static_cast<testing::LoopbackServer *>(nullptr);
        }
        return srv;
    }();
    return s;
}

// A fresh database, reached directly or through the server.
std::unique_ptr<Place> makePlace(bool viaServer, int weighings)
{
    // The file is created and filled directly even for a server run; viaServer only changes the
    // name and settings handed back.
    prepareEmbeddedEngine();
    auto p = std::make_unique<Place>();
    p->file = p->dir.filePath("Sunvora.fdb");
    createDatabase(p->file);
    if (weighings > 0) {
        Connection c(TransactionKind::Working);
        c.setDatabaseName(p->file);
        c.open(ConnectionSettings{});
        // Three copies of RDB$TYPES are crossed to get enough rows, and "first" cuts them to the
        // count asked for: 100,000 rows need at least 47 types, as 47 * 47 * 47 is 103,823. The
        // weight follows the type number, so type 5 gives 0.255.
        c.execute(QStringLiteral(
                      "insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                      "select first %1 gen_id(GUNLUKSATIS_KAY_IDN_GEN, 1), cast('TODAY' as date), "
                      "cast('NOW' as date), 'KAŞAR PEYNİRİ', 0.25 + a.RDB$TYPE / 1000.0, 79.88, 'ayşe' "
                      "from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c")
                      .arg(weighings));
        c.close();
    }
    // server() is used without a null test, so the caller must have tested it before asking for a
    // server place.
    if (viaServer) {
        p->name = server()->databaseName(p->file);
        p->settings = server()->settings();
    } else {
        p->name = p->file;
    }
    return p;
}

void storeWeighings(benchmark::State &state, bool viaServer)
{
    if (viaServer && !server()) {
        state.SkipWithError("no Firebird server could be started");
        return;
    }
    auto place = makePlace(viaServer, 0);
    Connection c(TransactionKind::Working);
    c.setDatabaseName(place->name);
    c.open(place->settings);
    Dataset kayg(c, weighingRecordsDefinition());
    kayg.open();
    // Taken once before the loop, so a run that passes midnight still stores one date.
    const QDate today = QDate::currentDate();
    // The dataset stays open over all iterations, so the table grows while it is timed, and
    // refresh() is part of the figure.
    for (auto _ : state) {
        postSampleWeighing(kayg, today);
        kayg.applyAndCommit();
        kayg.refresh();
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the elapsed time, which is wall-clock time because the
    // benchmarks are registered with UseRealTime.
    state.counters["weighings/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    kayg.close();
    c.close();
}

// Opens the listing and moves to its last row, as the reports screen does.
void listWeighings(benchmark::State &state, bool viaServer, bool readValues)
{
    if (viaServer && !server()) {
        state.SkipWithError("no Firebird server could be started");
        return;
    }
    // The table is filled before the timed loop, so the inserts are not in the result.
    auto place = makePlace(viaServer, kListRows);
    Connection c(TransactionKind::Working);
    c.setDatabaseName(place->name);
    c.open(place->settings);
    Dataset kayg(c, weighingRecordsDefinition());
    kayg.setSelectSql(QStringLiteral(
        "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  ORDER by KAY_IDN"));
    qint64 rows = 0;
    for (auto _ : state) {
        kayg.open();
        if (readValues) {
            // Every cell's display text, as a grid showing all rows would ask.
            qint64 chars = 0;
            // Six columns of 100,000 rows make 600,000 texts a pass; KAY_IDN is selected but not
            // asked for.
            for (kayg.first(); !kayg.eof(); kayg.next())
                for (const char *col : {"TARIH", "SAAT", "ADI", "AGIRLIK", "TUTAR", "PERSONEL"})
                    chars += kayg.text(QLatin1String(col)).size();
            // Using the sum keeps the compiler from dropping the loop's work.
            benchmark::DoNotOptimize(chars);
        } else {
            kayg.last();
        }
        // Summed over the iterations: three passes count 300,000 rows, so the rate stays per row.
        rows += kayg.rowCount();
        if (kayg.rowCount() != kListRows)
            state.SkipWithError("unexpected row count");
    }
    state.SetItemsProcessed(rows);
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    kayg.close();
    c.close();
}

// Sending a counter's journal of N weighings to the server against storing the
// same N online (each with its pair, one commit each, as F7 does): the goal is
// a sending at 80 % of the online speed or better, a time ratio <= 1.25.
void BM_SendJournalVsOnline_Server(benchmark::State &state)
{
    if (!server()) {
        state.SkipWithError("no Firebird server could be started");
        return;
    }
    const int n = int(state.range(0));
    std::vector<double> online, sending;
    // An iteration also holds the creation of the database and the filling of the journal, so its
    // own time says little; the results are the two nowSeconds() spans inside it.
    for (auto _ : state) {
        auto place = makePlace(true, 0);
        Journal journal(place->dir.filePath("journal.fdb"));
        Connection c(TransactionKind::Working);
        c.setDatabaseName(place->name);
        c.open(place->settings);
        // Done before the first clock reading, so neither way is charged for it.
        registerStation(journal, c);
        Dataset kayg(c, weighingRecordsDefinition());
        kayg.open();
        const QDateTime today(QDate::currentDate(), QTime(0, 0), Qt::UTC);
        double t0 = velmora::bench::nowSeconds();
        for (int i = 0; i < n; ++i) {
            postSampleWeighing(kayg, today);
            kayg.apply();
            // The key is read after apply(), and the pair goes through the same connection before
            // the commit, so the weighing and its pair are committed together.
            recordWeighingPair(c, journal.stationId(), journal.nextSequence(), kayg.value("KAY_IDN").toLongLong());
            c.commitRetaining();
            kayg.refresh();
        }
        online.push_back(velmora::bench::nowSeconds() - t0);
        kayg.close();
        // Filling the journal falls between the two timed spans and counts for neither. The
        // destination is the same name that sendJournal() is given below.
        for (int i = 0; i < n; ++i) {
            JournalEntry e;
            e.destination = place->name;
            e.tarih = today;
            e.saat = QDateTime::currentDateTime();
            e.agirlik = 1.234;
            e.adi = QStringLiteral("BEYAZ PEYNİR");
            e.tutar = 283.7;
            e.personel = QStringLiteral("ayşe");
            journal.add(e);
        }
        t0 = velmora::bench::nowSeconds();
        const SendResult r = sendJournal(journal, c, place->name);
        sending.push_back(velmora::bench::nowSeconds() - t0);
        // A sending that stopped early would look fast, so a count other than n fails the run.
        if (r.sent != n)
            state.SkipWithError(qPrintable(QStringLiteral("sent %1 of %2: %3").arg(r.sent).arg(n).arg(r.stoppedBy)));
        c.close();
    }
    // Seconds become milliseconds. With the single iteration registered below, each median is just
    // that one value; 8000 ms of sending against 10000 ms online would give a ratio of 0.8.
    const double ours = velmora::bench::median(sending) * 1000, anchor = velmora::bench::median(online) * 1000;
    state.counters["online_ms"] = anchor;
    state.counters["sending_ms"] = ours;
    velmora::bench::record({"sending " + std::to_string(n) + " journaled weighings vs storing them online", "ms", ours,
                            anchor, "<= 1.25"});
}

void BM_StoreWeighing_Embedded(benchmark::State &s) { storeWeighings(s, false); }
void BM_StoreWeighing_Server(benchmark::State &s) { storeWeighings(s, true); }
void BM_List100k_Last_Embedded(benchmark::State &s) { listWeighings(s, false, false); }
void BM_List100k_Last_Server(benchmark::State &s) { listWeighings(s, true, false); }
void BM_List100k_AllTexts_Embedded(benchmark::State &s) { listWeighings(s, false, true); }

// Wall-clock time: a commit waits for the disk, a server for its socket.
BENCHMARK(BM_StoreWeighing_Embedded)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StoreWeighing_Server)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
// The argument is the n read from range(0): one iteration stores 10,000 weighings online and then
// sends 10,000 more.
BENCHMARK(BM_SendJournalVsOnline_Server)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List100k_Last_Embedded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List100k_Last_Server)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_List100k_AllTexts_Embedded)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The BENCHMARK lines have already registered their functions by now, as initializers of static
// objects.
int main(int argc, char **argv) { return velmora::bench::runBenchmarks(argc, argv); }
