// The weight poll's cost per call (it runs every 150 ms on the user-interface
// thread) and the latency from bytes written by the scale to the weight
// display updated. Run by hand: build-*/bench/scale/scale_bench
#include "core/dialogs.h"
#include "core/screenboard.h"
#include "scale/pty.h"
#include "scale/scalelink.h"
#include "scale/scalenames.h"
#include "scale/weightlogic.h"
#include "store/datasets.h"
#include "support/paired.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::scale;

namespace {

WeightScreen screen()
{
    WeightScreen s;
    s.portOpen = true;
    s.scaleType = kScaleTypeTem;
    s.price = QStringLiteral("12,5");
    s.saleType = kSaleTypeKilo;
    s.mode = kModeWeighed;
    return s;
}

// The pure poll on a typical frame, a "CAS" point frame and a full buffer of noise.
void BM_PollLogic(benchmark::State &state)
{
    const QString chunks[] = {QStringLiteral("+  1.234\r\n"), QStringLiteral("  01.234\r\n"),
                              QString(1024, QLatin1Char('x')) + QStringLiteral("-  0.750\r\n")};
    const QString chunk = chunks[state.range(0)];
    WeightScreen s = screen();
    s.scaleType = state.range(0) == 1 ? kScaleTypeCas : kScaleTypeTem;
    WeightHistory history;
    history.setScaleType(s.scaleType);
    history.portOpened(0);
    qint64 now = 0;
    for (auto _ : state) {
        pollWeight(s, history, chunk, now += 150, false);
        benchmark::DoNotOptimize(s.amountDisplay);
    }
}
BENCHMARK(BM_PollLogic)->Arg(0)->Arg(1)->Arg(2);

// The table's figure: one poll of a typical "TEM" frame with everything a
// poll does (the frame's marks and unit, its place in the history, the
// silence check), and the rest rule F7/F8 ask once per poll while they
// wait; median of batches.
void BM_PollWeightGoal(benchmark::State &state)
{
    const QString chunk = QStringLiteral("+  1.234\r\n");
    WeightScreen s = screen();
    WeightHistory history;
    history.portOpened(0);
    qint64 now = 0;
    std::vector<double> t;
    for (auto _ : state) {
        const double t0 = bench::nowSeconds();
        for (int i = 0; i < 10000; ++i) {
            pollWeight(s, history, chunk, now += 150, false);
            benchmark::DoNotOptimize(s.amountDisplay);
            benchmark::DoNotOptimize(history.atRest());
        }
        t.push_back((bench::nowSeconds() - t0) / 10000);
        state.SetIterationTime(t.back());
    }
    bench::record({"weight poll (pollWeight), a typical frame", "us", bench::median(t) * 1e6, 0, "<= 0.5 us"});
}
BENCHMARK(BM_PollWeightGoal)->UseManualTime()->Iterations(31)->Unit(benchmark::kMicrosecond);

// A whole weight poll (pollWeight) of the main screen: the port read on a pseudo-terminal,
// the parse and the board updates (two readings alternate so the texts change).
struct Station {
    QTemporaryDir dir;
    PseudoTerminal pty;
    store::StationData data;
    ScreenBoard board;
    ScriptedDialogs dialogs;
    ScaleLink link{board, data, dialogs};
    bool ok = false;

    Station()
    {
        if (!pty.open(dir.filePath(QStringLiteral("scale"))))
            return;
        link.port().setDeviceName(pty.linkPath());
        board.setText(names::price, QStringLiteral("12,5"));
        board.setText(names::saleType, kSaleTypeKilo);
        ok = link.openPort();
        // A poll of the quiet line: the next frame is read whole (the first
        // read after opening may begin inside a frame).
        if (ok)
            link.pollWeight();
    }
};

void BM_PollWeightOnAPort(benchmark::State &state)
{
    Station st;
    if (!st.ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const QByteArray frames[] = {"+  1.234\r\n", "+  2.345\r\n"};
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        st.pty.write(frames[i++ & 1]);
        state.ResumeTiming();
        st.link.pollWeight();
    }
    if (st.board.text(names::weightDisplay).isEmpty())
        state.SkipWithError("no reading arrived");
}
BENCHMARK(BM_PollWeightOnAPort);

// From the scale writing a reading to the display showing it, with the real
// 150 ms poll timer: about half a tick on average, at most one tick.
void BM_BytesToDisplayLatency(benchmark::State &state)
{
    Station st;
    if (!st.ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    int n = 0;
    double worst = 0;
    std::vector<double> all;
    for (auto _ : state) {
        const QString expected = QStringLiteral("%1.%2").arg(1 + (n % 9)).arg(n % 1000, 3, 10, QLatin1Char('0'));
        ++n;
        // The scale writes at any moment of the poll's period.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < (n * 37) % 150)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QElapsedTimer t;
        t.start();
        st.pty.write(("+  " + expected + "\r\n").toLatin1());
        while (st.board.text(names::weightDisplay) != expected && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds);
        all.push_back(seconds);
        state.SetIterationTime(seconds);
        if (st.board.text(names::weightDisplay) != expected) {
            const std::string why = ("the display did not follow: " + expected + " shows " + st.board.text(names::weightDisplay) + " after " + QString::number(n)).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["worst_ms"] = worst * 1000;
    std::sort(all.begin(), all.end());
    const double p99 = all.empty() ? 0 : all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
    bench::record({"scale frame to the weight display, p99", "ms", p99 * 1000, 0, "<= 160 ms"});
}
BENCHMARK(BM_BytesToDisplayLatency)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::nameLocalTimeZone();
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
