// The layout window's drawing: from a key on one of its fields to the new
// drawing on the screen. The goal is 50 ms on a 2-core machine; scripts/bench.sh
// runs it on two cores (taskset).
//
// Each iteration presses the up or down arrow on a position field of the real
// window (offscreen) and paints the drawing at once (QWidget::repaint): the
// field's change, the label rebuilt and drawn at the printer's resolution,
// the marks and the scaled picture. Three fields take turns: the product
// name's Y, the barcode's X and the barcode's width, each going up and down.
// Three layouts: the factory one, which prints; one whose barcode bars are a
// dot thin at 203 dpi (the drawing looks for the width that would read); and
// one whose barcode is too low to scan (the print's own check looks for the
// height that would). The factory layout again at 300 and 600 dpi printers.
//
//   build/bench/label/layout_bench
#include "core/dialogs.h"
#include "label/layout.h"
#include "label/view/labeldrawing.h"
#include "label/view/layoutwindow.h"
#include "support/paired.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velmora;
using namespace velmora::label;

namespace {

void BM_KeyToDrawing(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no layout file");
            return;
        }
        QByteArray layout = factoryLayout();
        if (state.range(0) == 1)
            layout.replace("Barkod_Genislik=44", "Barkod_Genislik=26");
        if (state.range(0) == 2)
            layout.replace("Barkod_Yukseklik=10", "Barkod_Yukseklik=2");
        f.write(layout);
    }
    ScriptedDialogs dialogs;
    // The printer's resolution: 0 is one that does not say (203 dpi).
    const double dpi = double(state.range(1));
    LayoutPreviewSource source;
    source.printerDpi = [dpi] { return dpi; };
    TfrmAyar window(dialogs, [path] { return path; }, {}, source, nullptr);
    window.show();
    QApplication::processEvents();
    auto *drawing = window.findChild<LabelDrawing *>(QStringLiteral("PaintBox1"));
    QWidget *fields[] = {window.findChild<QSpinBox *>(QStringLiteral("SpinEdit6")),
                         window.findChild<QSpinBox *>(QStringLiteral("SpinEdit9")),
                         window.findChild<QLineEdit *>(QStringLiteral("Edit1"))};
    for (QWidget *f : fields)
        if (!f || !drawing) {
            state.SkipWithError("the window lacks its fields");
            return;
        }
    // The faulty layouts are marked, the factory one is not.
    if (window.preview().marks().empty() != (state.range(0) == 0)) {
        state.SkipWithError(window.preview().markText().toUtf8().constData());
        return;
    }
    std::vector<double> t;
    int i = 0;
    for (auto _ : state) {
        QWidget *field = fields[i % 3];
        const bool up = (i / 3) % 2 == 0;
        ++i;
        const double t0 = bench::nowSeconds();
        // The width field takes digits: one typed, one taken back.
        const bool edit = qobject_cast<QLineEdit *>(field);
        const int key = edit ? (up ? Qt::Key_5 : Qt::Key_Backspace) : (up ? Qt::Key_Up : Qt::Key_Down);
        const QString text = key == Qt::Key_5 ? QStringLiteral("5") : key == Qt::Key_Backspace ? QString(QChar(8)) : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        drawing->repaint();
        t.push_back(bench::nowSeconds() - t0);
        state.SetIterationTime(t.back());
    }
    static const char *const layouts[] = {"the factory layout", "bars too thin", "bars too low"};
    const std::string at = dpi > 0 ? ", " + std::to_string(int(dpi)) + " dpi" : std::string();
    const bench::Measure m{std::string("layout window: a key to the new drawing, ") + layouts[state.range(0)] + at,
                           "ms", bench::median(t) * 1e3, 0, "<= 50 ms"};
    std::sort(t.begin(), t.end());
    state.counters["median_ms"] = m.ours;
    state.counters["worst_ms"] = t.empty() ? 0 : t.back() * 1e3;
    bench::record(m);
}
// The three layouts at an unknown printer's 203 dpi; the factory layout also
// at 300 and 600 dpi, where the drawing has two and nine times the dots.
BENCHMARK(BM_KeyToDrawing)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 300})
    ->Args({0, 600})
    ->UseManualTime()->Iterations(120)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
