// Encode + draw of one symbol, per symbol: EAN-13 and Code 128 onto the
// recording surface and onto a QImage through the QPainter surface; EAN-13 on
// the recording surface side by side with libzint encoding the same text into
// its vector form (bars, the 13 digits as text), the anchor.
#include "barcode/barcode.h"
#include "barcode/surface.h"
#include "support/paired.h"

#ifdef VELMORA_BENCH_ZINT
#include <zint.h>
#endif

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace velmora::barcode;

namespace {

BarcodeRequest request(TBarCodeType kind, const QByteArray &text, int w, int h)
{
    BarcodeRequest r;
    r.setKind(kind);
    r.text = text;
    r.width = w;
    r.height = h;
    return r;
}

// 30 x 15 mm at 300 dpi, the label's barcode at printer resolution.
constexpr int kW = 354, kH = 177;

void recording(benchmark::State &state, TBarCodeType kind, const QByteArray &text)
{
    BarcodeRequest r = request(kind, text, kW, kH);
    for (auto _ : state) {
        RecordingSurface rec;
        r.surface = &rec;
        DrawBarcode(r);
        benchmark::DoNotOptimize(rec.ops().size());
    }
    state.SetItemsProcessed(state.iterations());
}

void image(benchmark::State &state, TBarCodeType kind, const QByteArray &text)
{
    BarcodeRequest r = request(kind, text, kW, kH);
    QImage img(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        QPainterSurface s(p);
        r.surface = &s;
        DrawBarcode(r);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Ean13_Recording(benchmark::State &s) { recording(s, TBarCodeType::EAN13, "271234501250"); }
void BM_Ean13_QImage(benchmark::State &s) { image(s, TBarCodeType::EAN13, "271234501250"); }
void BM_Code128_Recording(benchmark::State &s) { recording(s, TBarCodeType::Code128, "AB1234cd"); }
void BM_Code128_QImage(benchmark::State &s) { image(s, TBarCodeType::Code128, "AB1234cd"); }
void BM_Code128_Encode280(benchmark::State &s)
{
    QByteArray text;
    for (int i = 0; i < 70; ++i)
        text += "a1b\x01";
    for (auto _ : s)
        benchmark::DoNotOptimize(EncodeCode128(text, false));
}

#ifdef VELMORA_BENCH_ZINT
// libzint: a new symbol, EAN-13 with its human-readable digits, encoded and
// turned into vector rectangles and strings, then freed.
void zintEan13(const char *text)
{
    zint_symbol *sym = ZBarcode_Create();
    sym->symbology = BARCODE_EANX;
    sym->scale = 1.5f; // 3 units a module, as the recording surface's x = 3
    sym->show_hrt = 1;
    ZBarcode_Encode_and_Buffer_Vector(sym, reinterpret_cast<const unsigned char *>(text), int(std::strlen(text)), 0);
    benchmark::DoNotOptimize(sym->vector);
    ZBarcode_Delete(sym);
}

void BM_Ean13_RecordingVsZint(benchmark::State &state)
{
    BarcodeRequest r = request(TBarCodeType::EAN13, "271234501250", kW, kH);
    velmora::bench::alternate(
        state, "EAN-13 encode + draw, recording surface / libzint", "<= 1.0", 2000,
        [&] {
            RecordingSurface rec;
            r.surface = &rec;
            DrawBarcode(r);
            benchmark::DoNotOptimize(rec.ops().data());
        },
        [] { zintEan13("271234501250"); }, "us");
}
BENCHMARK(BM_Ean13_RecordingVsZint)->UseManualTime()->Iterations(41)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_Ean13_Recording);
BENCHMARK(BM_Ean13_QImage);
BENCHMARK(BM_Code128_Recording);
BENCHMARK(BM_Code128_QImage);
BENCHMARK(BM_Code128_Encode280);

} // namespace

int main(int argc, char **argv)
{
    velmora::bench::nameLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the EAN digits
    return velmora::bench::runBenchmarks(argc, argv);
}
