// F8 to spooled: the whole print command (compose, layout file, elements,
// report run, printer) for one label and for 100 labels (rows = 100), against
// rendering the same pages with a bare QPainter loop onto the same kind of
// printer. The printer is the CUPS queue named by VELMORA_BENCH_PRINTER when
// set (the job is spooled there), otherwise a PDF file.
#include "barcode/barcode.h"
#include "barcode/surface.h"
#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelling.h"
#include "label/labelnames.h"
#include "label/view/labeloutput.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velmora;
namespace names = velmora::label::names;

namespace {

struct Station {
    QTemporaryDir dir;
    store::StationData data;
    ScreenBoard board;
    ScriptedDialogs dialogs;
    label::NoScale scale;
    label::QtLabelOutput output;
    std::unique_ptr<label::Labelling> labelling;

    Station()
    {
        const QString db = dir.filePath(QStringLiteral("bench.fdb"));
        store::prepareEmbeddedEngine();
        store::createDatabase(db);
        {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(db);
            c.open(store::ConnectionSettings{});
            store::runScript(c, store::demoSql());
            c.close();
        }
        data.openWorking(db, store::ConnectionSettings{});
        configurePrinter(output.printer(), dir.filePath(QStringLiteral("f8.pdf")));
        labelling = std::make_unique<label::Labelling>(board, data, dialogs, scale, output);
        labelling->setLayoutPath(dir.filePath(QStringLiteral("Settings.ini")));
        QFile f(labelling->layoutPath());
        f.open(QIODevice::WriteOnly);
        f.write("[Options]\nBarkod_Genislik=40\nBarkod_Yukseklik=12\nEtiketX=56\nEtiketY=115\nStokKoduX=2\n"
                "StokKoduY=1\nStokAdiX=2\nStokAdiY=5\nFiyatX=2\nFiyatY=9\nBarkodX=6\nBarkodY=18\nMesajX=2\nMesajY=13\n");
        f.close();
        const QDateTime now = QDateTime::currentDateTime();
        board.setText(names::clock, formatTime(now.time()));
        board.setText(names::date, formatDate(now.date()));
        board.setText(names::mode, velmora::mode::weighed);
        dialogs.answerText(QStringLiteral("00001"));
        board.click(names::searchByBarcode);
    }

    static void configurePrinter(QPrinter &printer, const QString &pdf)
    {
        const QString queue = qEnvironmentVariable("VELMORA_BENCH_PRINTER");
        if (!queue.isEmpty()) {
            printer.setPrinterName(queue);
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        }
    }
};

Station &station()
{
    static Station s;
    return s;
}

void BM_F8ToSpooled(benchmark::State &state)
{
    Station &s = station();
    s.board.setText(names::rows, QString::number(state.range(0)));
    for (auto _ : state) {
        s.board.setText(names::manualWeightBox, QStringLiteral("1250"));
        s.board.click(names::print);
    }
    if (!s.dialogs.messages().isEmpty())
        state.SkipWithError(s.dialogs.messages().join(QLatin1Char('|')).toUtf8().constData());
    state.counters["labels/s"] = benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_F8ToSpooled)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// The same pages drawn directly: four text lines and the bars of the barcode.
void BM_BareQPainterLoop(benchmark::State &state)
{
    Station &s = station();
    QPrinter printer(QPrinter::HighResolution);
    Station::configurePrinter(printer, s.dir.filePath(QStringLiteral("bare.pdf")));
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(58, 40), QPageSize::Millimeter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    const double dpi = printer.resolution();
    auto px = [dpi](double mm) { return int(mm * dpi / 25.4 + 0.5); };
    barcode::RecordingSurface bars;
    barcode::BarcodeRequest req;
    req.setKind(barcode::TBarCodeType::EAN13);
    req.text = "2700001012504";
    req.surface = &bars;
    req.x0 = px(8);
    req.y0 = px(20);
    req.width = px(48) - px(8);
    req.height = px(32) - px(20);
    barcode::DrawBarcode(req);
    std::vector<QRect> rects;
    for (const auto &op : bars.ops())
        if (op.kind == barcode::RecordingSurface::Op::Rect)
            rects.emplace_back(QPoint(op.x1, op.y1), QPoint(op.x2 - 1, op.y2 - 1));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(int(13 * dpi / 96.0));
    const QStringList lines{QStringLiteral("10:20:30  17.12.2026"), QStringLiteral("DOMATES"),
                            QStringLiteral("Fiyatı 22,9 TL"), QStringLiteral("Tutar 28,63  TL Ag 1,25  Kg")};
    const double tops[] = {3, 7, 11, 15};
    for (auto _ : state) {
        QPainter p(&printer);
        p.setFont(font);
        for (int page = 0; page < state.range(0); ++page) {
            if (page)
                printer.newPage();
            for (int i = 0; i < lines.size(); ++i)
                p.drawText(QPoint(px(4), px(tops[i]) + p.fontMetrics().ascent()), lines[i]);
            bool dark = false;
            for (const QRect &r : rects) {
                p.fillRect(r, dark ? Qt::black : Qt::white);
                dark = !dark;
            }
        }
        p.end();
    }
    state.counters["labels/s"] = benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareQPainterLoop)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
