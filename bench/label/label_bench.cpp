// F8 and F7 of the labelling part, each side by side with its anchor.
//
// F8, 100 labels (rows = 100): the whole print command (compose, layout file,
// elements, report run, printer) against a bare QPainter loop drawing the same
// page onto the same kind of printer: the four text lines in the label's font
// and the EAN-13 (its bars, the white spaces between them and its 13 digits on
// their white backs) at the same places. Before the timing both print once to
// PDF files whose first pages are rasterised and compared (pdftoppm, 203 and
// 600 dpi): a difference fails the benchmark. The printer is the CUPS queue named by
// VELMORA_BENCH_PRINTER when set (the job is spooled there), otherwise a PDF
// file.
//
// F7 on a database of 100,000 weighings: the first save after the weighing
// records were opened (as showing the main screen opens them) against the
// save right after it.
//
// F8 of one label with the server away (the weighing into the counter's
// journal) against F8 with the server answering (stored online), two counters
// on loopback Firebird servers (scripts/bench.sh --only journal).
//
//   build/bench/label/label_bench        (scripts/bench.sh runs it with a queue)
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
#include "support/paired.h"
#include "support/weighings.h"
#include "demo_database.h"
#include "loopback_server.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velmora;
namespace names = velmora::label::names;

namespace {

const QByteArray kLayout = "[Options]\nBarkod_Genislik=40\nBarkod_Yukseklik=12\nEtiketX=56\nEtiketY=115\nStokKoduX=2\n"
                           "StokKoduY=1\nStokAdiX=2\nStokAdiY=5\nFiyatX=2\nFiyatY=9\nBarkodX=6\nBarkodY=18\nMesajX=2\nMesajY=13\n";

QString queueName() { return qEnvironmentVariable("VELMORA_BENCH_PRINTER"); }

// The printer to `queue` when one is named, otherwise to the PDF file `pdf`.
void configurePrinter(QPrinter &printer, const QString &pdf, const QString &queue = queueName())
{
    if (!queue.isEmpty()) {
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(queue);
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    }
}

// A scale whose port is open and whose reading is the one on the board (set by
// the benchmark): F8 takes it and stores its weighing, as at a counter.
class ReadingOnBoard : public label::ScaleControl {
public:
    bool isOpen() const override { return m_open; }
    bool openPort() override { return m_open = true; }
    bool closePort() override { m_open = false; return true; }
    void pauseTransfer() override {}
    void resumeTransfer() override {}

private:
    bool m_open = true;
};

// The main screen's labelling part on a demo shop, product 00001 selected.
struct Station {
    QTemporaryDir dir;
    // The PDF printer's files are kept in memory where /dev/shm is there: on
    // a disk the file system's handling of one print's 100-page file slowed
    // the print that followed it, whichever side that was (the anchor timed
    // after an F8 came out up to 1.8 times slower than before one).
    QTemporaryDir memoryDir{QStringLiteral("/dev/shm/velmora-label-bench-XXXXXX")};
    QString printFile(const QString &name) const
    {
        return (memoryDir.isValid() ? memoryDir : dir).filePath(name);
    }
    QString db;
    store::StationData data;
    ScreenBoard board;
    ScriptedDialogs dialogs;
    label::NoScale noScale;
    ReadingOnBoard scaleReading;
    label::QtLabelOutput output;
    std::unique_ptr<label::Labelling> labelling;

    // On the embedded engine without a scale, or through `server` with the
    // counter's journal and a scale reading on the board.
    explicit Station(int weighings = 0, store::testing::LoopbackServer *server = nullptr)
    {
        db = dir.filePath(QStringLiteral("bench.fdb"));
        velmora::testing::createDemoDatabase(db, [weighings](store::Connection &c) {
            if (weighings > 0)
                bench::fillWeighings(c, weighings, 5000);
        });
        if (server) {
            data.openWorking(server->databaseName(db), server->settings());
            data.journal = std::make_unique<store::Journal>(dir.filePath(QStringLiteral("journal.fdb")));
        } else {
            data.openWorking(db, store::ConnectionSettings{});
        }
        configurePrinter(output.printer(), printFile(QStringLiteral("f8.pdf")));
        labelling = server ? std::make_unique<label::Labelling>(board, data, dialogs, scaleReading, output)
                           : std::make_unique<label::Labelling>(board, data, dialogs, noScale, output);
        labelling->setLayoutPath(dir.filePath(QStringLiteral("Settings.ini")));
        QFile f(labelling->layoutPath());
        f.open(QIODevice::WriteOnly);
        f.write(kLayout);
        f.close();
        const QDateTime now = QDateTime::currentDateTime();
        board.setText(names::clock, formatTime(now.time()));
        board.setText(names::date, formatDate(now.date()));
        board.setText(names::dateTime, formatDateTime(now));
        board.setText(names::mode, velmora::mode::weighed);
        dialogs.answerText(QStringLiteral("00001"));
        board.click(names::searchByBarcode);
    }
};

Station &labelStation()
{
    static Station s;
    return s;
}

// The anchor: the label page drawn by hand with plain QPainter calls, the same
// page the print command puts out (its pages render pixel for pixel alike):
// the four text lines in the label's font on the baselines of top-aligned
// lines, and the EAN-13 as the barcode routine gives it to a canvas, each bar
// and each space a rectangle filled in its colour, each digit on its white
// back. What the label fills white on the still white paper (the band's and
// the symbol's grounds) changes no pixel and is left out. Geometry from the
// layout above (2 mm margins).
class BareLabelLoop {
public:
    BareLabelLoop(const QStringList &lines, const QByteArray &barcodeValue, const QString &pdf,
                  const QString &queue = queueName())
        : m_lines(lines)
    {
        configurePrinter(m_printer, pdf, queue);
        m_printer.setFullPage(true);
        m_printer.setPageLayout(QPageLayout(QPageSize(QSizeF(58, 40), QPageSize::Millimeter, QString(),
                                                      QPageSize::ExactMatch),
                                            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        m_printer.setCopyCount(1);
        const double dpi = m_printer.logicalDpiY();
        auto px = [dpi](double mm) { return int(std::floor(mm * dpi / 25.4 + 0.5)); };
        m_font = QFont(QStringLiteral("Arial"));
        m_font.setBold(true);
        m_font.setPixelSize(int(std::floor(13 * dpi / 96.0 + 0.5)));
        m_textLeft = px(4);
        for (double top : {3.0, 7.0, 11.0, 15.0})
            m_textTops.push_back(px(top));

        barcode::RecordingSurface bars;
        barcode::BarcodeRequest req;
        req.setKind(barcode::TBarCodeType::EAN13);
        req.text = barcodeValue;
        req.surface = &bars;
        req.x0 = px(8);
        req.y0 = px(20);
        req.width = px(48) - px(8);
        req.height = px(32) - px(20);
        barcode::DrawBarcode(req);
        // The digits' font: the cell height the routine asks for, the em made
        // smaller until the cell fits in it.
        QColor outline(0, 0, 0), fill(255, 255, 255);
        bool inked = false; // anything but white drawn yet
        for (const auto &op : bars.ops()) {
            switch (op.kind) {
            case barcode::RecordingSurface::Op::Pen: outline = op.color; break;
            case barcode::RecordingSurface::Op::Brush: fill = op.color; break;
            case barcode::RecordingSurface::Op::FontName: m_digitFont.setFamily(op.text); break;
            case barcode::RecordingSurface::Op::FontBold: m_digitFont.setBold(op.x1 != 0); break;
            case barcode::RecordingSurface::Op::FontHeight: {
                m_digitFont.setPixelSize(op.x1);
                const int cell = QFontMetrics(m_digitFont).height();
                if (cell > op.x1)
                    m_digitFont.setPixelSize(std::max(1, op.x1 * op.x1 / cell));
                break;
            }
            case barcode::RecordingSurface::Op::Rect: {
                const QColor white(255, 255, 255);
                if (!inked && outline == white && fill == white)
                    break;
                inked = inked || outline != white || fill != white;
                const QRect r(QPoint(op.x1, op.y1), QPoint(op.x2 - 1, op.y2 - 1));
                m_barcode.push_back({r, outline, QString()});
                if (r.width() > 2 && r.height() > 2 && fill != outline)
                    m_barcode.push_back({r.adjusted(1, 1, -1, -1), fill, QString()});
                break;
            }
            case barcode::RecordingSurface::Op::Text: {
                inked = true;
                const QFontMetrics fm(m_digitFont);
                m_barcode.push_back({QRect(op.x1, op.y1, fm.horizontalAdvance(op.text), fm.height()), fill, op.text});
                break;
            }
            default: break;
            }
        }
    }

    void print(int pages)
    {
        QPainter p(&m_printer);
        const double ascent = QFontMetricsF(m_font).ascent();
        const int digitAscent = QFontMetrics(m_digitFont).ascent();
        for (int page = 0; page < pages; ++page) {
            if (page)
                m_printer.newPage();
            p.setFont(m_font);
            for (int i = 0; i < m_lines.size(); ++i)
                p.drawText(QPointF(m_textLeft, m_textTops[i] + ascent), m_lines[i]);
            p.setFont(m_digitFont);
            for (const Fill &f : m_barcode) {
                p.fillRect(f.rect, f.color);
                if (!f.digit.isEmpty())
                    p.drawText(QPoint(f.rect.x(), f.rect.y() + digitAscent), f.digit);
            }
        }
        p.end();
    }

private:
    // A rectangle filled in one colour; a digit's back with its digit.
    struct Fill {
        QRect rect;
        QColor color;
        QString digit;
    };
    QPrinter m_printer{QPrinter::HighResolution};
    QStringList m_lines;
    QFont m_font;
    QFont m_digitFont;
    int m_textLeft = 0;
    std::vector<int> m_textTops;
    std::vector<Fill> m_barcode;
};

// The first page of a PDF rasterised by pdftoppm (colour, `dpi`); empty when
// pdftoppm is not there or fails.
QByteArray firstPageRaster(const QString &pdf, int dpi)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

void BM_F8VsBareLoop(benchmark::State &state)
{
    Station &s = labelStation();
    const int labels = int(state.range(0));
    s.board.setText(names::rows, QString::number(labels));
    auto f8 = [&s] {
        s.board.setText(names::manualWeightBox, QStringLiteral("1250"));
        s.board.click(names::print);
    };
    f8(); // the label's texts as this F8 prints them
    const QString clock = s.board.text(names::clock) + QStringLiteral("  ") + s.board.text(names::date);
    const QStringList lines{clock.trimmed(), s.board.text(names::labelName).trimmed(),
                            s.board.text(names::priceLine).trimmed(), s.board.text(names::amountLine).trimmed()};
    BareLabelLoop bare(lines, s.board.text(names::barcodeValue).trimmed().toLatin1(),
                       s.printFile(QStringLiteral("bare.pdf")));
    // The anchor is a fair one only while it draws the label's page: both
    // first pages, printed to PDF files whichever printer is timed,
    // rasterised at a label printer's and at a finer resolution before
    // anything is timed.
    {
        const QString oursPdf = s.printFile(QStringLiteral("check-f8.pdf"));
        const QString anchorPdf = s.printFile(QStringLiteral("check-bare.pdf"));
        configurePrinter(s.output.printer(), oursPdf, QString());
        f8();
        configurePrinter(s.output.printer(), s.printFile(QStringLiteral("f8.pdf")));
        BareLabelLoop(lines, s.board.text(names::barcodeValue).trimmed().toLatin1(), anchorPdf, QString()).print(1);
        for (int dpi : {203, 600}) {
            const QByteArray ours = firstPageRaster(oursPdf, dpi);
            const QByteArray anchor = firstPageRaster(anchorPdf, dpi);
            if (ours.isEmpty() || anchor.isEmpty()) {
                state.SkipWithError("the pages could not be rasterised (pdftoppm, from poppler-utils)");
                return;
            }
            if (ours != anchor) {
                state.SkipWithError(("the anchor's page differs from the label's at " + std::to_string(dpi) + " dpi")
                                        .c_str());
                return;
            }
        }
        if (!queueName().isEmpty()
            && (s.output.printer().outputFormat() != QPrinter::NativeFormat
                || !s.output.printer().outputFileName().isEmpty()
                || s.output.printer().printerName() != queueName())) {
            state.SkipWithError("the station's printer is not the queue again after the page check");
            return;
        }
    }
    const std::string where = queueName().isEmpty() ? "to PDF" : "through a CUPS queue";
    bench::alternate(state, "F8, " + std::to_string(labels) + " labels " + where + " / bare QPainter loop", "<= 1.15",
                     1, f8, [&bare, labels] { bare.print(labels); });
    if (!s.dialogs.messages().isEmpty())
        state.SkipWithError(s.dialogs.messages().join(QLatin1Char('|')).toUtf8().constData());
}
BENCHMARK(BM_F8VsBareLoop)->Arg(100)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F8VsBareLoop)->Arg(1)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

// F8 of one label on a counter whose server is away (the weighing goes into
// the counter's journal, the label is printed) against F8 on a counter whose
// server answers (the weighing stored online with its pair). Two counters, each
// on its own loopback server, timed alternately; the first's server is killed
// before the timing and its first F8 (the one that finds the server gone) is
// left out, as the reconnector's notice comes once per outage.
void BM_F8OfflineVsOnline_Server(benchmark::State &state)
{
    store::testing::LoopbackServer awayServer, onlineServer;
    for (auto *srv : {&awayServer, &onlineServer}) {
        const QString why = srv->start();
        if (!why.isEmpty()) {
            state.SkipWithError(("no Firebird server could be started: " + why.toStdString()).c_str());
            return;
        }
    }
    Station away(0, &awayServer), online(0, &onlineServer);
    for (Station *s : {&away, &online}) {
        s->board.setText(names::weightDisplay, QStringLiteral("1.250"));
        s->board.setText(names::weightBox, QStringLiteral("1250"));
        s->board.setText(names::scaleType, QStringLiteral("TEM"));
        s->board.setText(names::operatorName, QStringLiteral("ayşe"));
    }
    auto f8 = [](Station &s) { return [&s] { s.board.click(names::print); }; };
    // Both registered and warm; then one server goes.
    f8(away)();
    f8(online)();
    awayServer.kill();
    f8(away)();
    const qsizetype awayMessages = away.dialogs.messages().size(), onlineMessages = online.dialogs.messages().size();
    const int journaledBefore = away.labelling->journalWaitingCount();
    if (journaledBefore != 1) {
        state.SkipWithError(("the counter whose server is away did not journal its weighing: "
                             + away.dialogs.messages().join(QLatin1Char('|')).toStdString())
                                .c_str());
        return;
    }
    bench::alternate(state, "F8, 1 label, server away (into the journal) / server answering (stored online)",
                     "<= 1.1", 1, f8(away), f8(online));
    if (away.labelling->journalWaitingCount() != journaledBefore + int(state.iterations()))
        state.SkipWithError("an F8 with the server away was not journaled");
    if (away.dialogs.messages().size() != awayMessages || online.dialogs.messages().size() != onlineMessages)
        state.SkipWithError((away.dialogs.messages() + online.dialogs.messages()).join(QLatin1Char('|')).toUtf8().constData());
}
BENCHMARK(BM_F8OfflineVsOnline_Server)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

// F7 with a scale reading on the board.
void BM_FirstF7On100k(benchmark::State &state)
{
    Station s(100000);
    s.board.setText(names::weightDisplay, QStringLiteral("1.234"));
    s.board.setText(names::scaleType, QStringLiteral("TEM"));
    s.board.setText(names::amountDisplay, QStringLiteral("12,34"));
    s.board.setText(names::operatorName, QStringLiteral("ayşe"));
    store::Dataset &kayg = s.data.kayg;
    std::vector<double> first, normal;
    for (auto _ : state) {
        kayg.close();
        kayg.open(); // as showing the main screen does
        double t0 = bench::nowSeconds();
        s.board.click(names::save);
        first.push_back(bench::nowSeconds() - t0);
        t0 = bench::nowSeconds();
        s.board.click(names::save);
        normal.push_back(bench::nowSeconds() - t0);
        state.SetIterationTime(first.back());
    }
    if (!s.dialogs.messages().isEmpty())
        state.SkipWithError(s.dialogs.messages().join(QLatin1Char('|')).toUtf8().constData());
    const bench::Measure m{"first F7 on a database of 100,000 weighings / a normal F7", "ms",
                           bench::median(first) * 1e3, bench::median(normal) * 1e3, "<= 2 ms"};
    state.counters["first_ms"] = m.ours;
    state.counters["normal_ms"] = m.anchor;
    bench::record(m);
}
BENCHMARK(BM_FirstF7On100k)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::nameLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
