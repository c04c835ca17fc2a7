// Whole-catalogue operations on 10,000 products in an embedded database:
// "Stok mevcutlarını sıfırla" (one update per product, then commit) and
// "Stogu komple sil" (one delete sent per product).
#include "catalogue/stockoperations.h"
#include "core/dialogs.h"
#include "store/datasets.h"
#include "store/schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// Both the number of rows filled in and the factor for items processed.
constexpr int kProducts = 10000;

struct Shop {
    // Declared before data so that it is destroyed after it: the database is let go before its
    // directory is removed.
    QTemporaryDir dir;
    store::StationData data;

    Shop()
    {
        // The engine is prepared first, then the file is created, and only then can it be opened.
        store::prepareEmbeddedEngine();
        const QString path = dir.filePath(QStringLiteral("bench.fdb"));
        store::createDatabase(path);
        data.openWorking(path, {});
    }

    // Fills STOK with kProducts rows through `sm` (one prepared insert) and
    // reopens it.
    void fill()
    {
        store::Dataset &sm = data.sm;
        for (int i = 1; i <= kProducts; ++i) {
            sm.append();
            sm.setValue(QStringLiteral("STK_IDN"), i);
            sm.setValue(QStringLiteral("STOK_BARKOD"), QString::number(i));
            sm.setValue(QStringLiteral("STK_ADI"), QStringLiteral("URUN %1").arg(i));
            sm.setValue(QStringLiteral("KDV"), 8);
            sm.setValue(QStringLiteral("STK_ALIS"), 10.0);
            sm.setValue(QStringLiteral("STK_SATIS"), 12.0);
            sm.setValue(QStringLiteral("SATISTURU"), QStringLiteral("KİLO"));
            // Runs from 2499 down to -7500, so the rows include positive, zero and negative stock.
            sm.setValue(QStringLiteral("STOK_MEVCUTU"), 2500.0 - i);
            sm.post();
        }
        sm.applyAndCommit();
        sm.close();
        sm.open();
    }
};

void BM_ZeroAllStock(benchmark::State &state)
{
    // Filled once, outside the timed loop; the second and third iterations start from what the one
    // before left.
    Shop shop;
    shop.fill();
    for (auto _ : state) {
        ScriptedDialogs dialogs;
        // The answer is set before the operation runs, as nobody is there to give it.
        dialogs.answerYes();
        catalogue::StockOperations ops(shop.data.sm, dialogs);
        ops.zeroAllStock();
    }
    // Three iterations of 10,000 products count as 30,000 items, giving a rate per product.
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(BM_ZeroAllStock)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteAll(benchmark::State &state)
{
    Shop shop;
    for (auto _ : state) {
        // Deleting uses up the rows, so they are put back before each iteration with the clock
        // stopped. The refill reuses the numbers 1 to 10,000 and so relies on the previous
        // deletion.
        state.PauseTiming();
        shop.fill();
        state.ResumeTiming();
        ScriptedDialogs dialogs;
        dialogs.answerYes();
        catalogue::StockOperations ops(shop.data.sm, dialogs);
        ops.deleteAll();
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(BM_DeleteAll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
