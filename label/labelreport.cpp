#include "label/labelreport.h"

#include "barcode/barcode.h"
#include "barcode/element.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

namespace velmora::label {

using barcode::TBarCodeType;

const QStringList &symbologyNames()
{
    static const QStringList n{QStringLiteral("EAN13"), QStringLiteral("EAN8"), QStringLiteral("Code39"),
                               QStringLiteral("Code128"), QStringLiteral("Int2of5"), QStringLiteral("Postnet")};
    return n;
}

int symbologyKind(const QString &name)
{
    static const TBarCodeType kinds[] = {TBarCodeType::EAN13, TBarCodeType::EAN8, TBarCodeType::Code39,
                                         TBarCodeType::Code128, TBarCodeType::Interleaved2Of5,
                                         TBarCodeType::PostNet};
    const int i = symbologyNames().indexOf(name);
    return i < 0 ? -1 : int(kinds[i]);
}

bool hasTextLine(const QString &symbology)
{
    return symbology == QStringLiteral("Code39") || symbology == QStringLiteral("Code128")
        || symbology == QStringLiteral("Int2of5") || symbology == QStringLiteral("Postnet");
}

namespace {

// The page canvas as a printer canvas starts: a solid white brush and a black
// pen. The barcode routines fill with whatever brush the canvas holds, so the
// band's first element sets these before the others draw.
class CanvasDefaults : public page::Printable {
public:
    CanvasDefaults() : page::Printable(QStringLiteral("CanvasDefaults")) {}
    void print(page::ReportPrinter &printer, double, double) override
    {
        if (QPainter *p = printer.painter()) {
            p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
            p->setPen(QPen(Qt::black));
        }
    }
};

} // namespace

LabelReport::LabelReport() : m_report(kPageWidthMm, kPageHeightMm)
{
    m_report.setMargins(kMarginMm, kMarginMm, kMarginMm, kMarginMm);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    m_report.setFont(font);
    page::Band &detail = m_report.detail();
    detail.setColor(Qt::white);
    detail.setHeightMm(page::pixelsToMm(kBandHeightPixels));
    detail.setWidthMm(kBandWidthMm);
    detail.adopt(std::make_unique<CanvasDefaults>());
    m_report.beforePrint = [this] { QuickRep1BeforePrint(); };
    m_report.needData = [this] { return QuickRep1NeedData(); };
}

void LabelReport::setBandHeightPixels(int pixels)
{
    band().setHeightMm(page::pixelsToMm(pixels));
}

namespace {

page::TextElement *textElement(page::Band &band, const QString &name, double left, double top, double width,
                               double height)
{
    auto *e = band.create<page::TextElement>(name);
    e->setWidthMm(width);
    e->setHeightMm(height);
    e->setLeftMm(left);
    e->setTopMm(top);
    return e;
}

} // namespace

void LabelReport::buildElements(const LabelLayout &l, const LabelPrintParams &params, const LabelSwitches &sw)
{
    destroyElements();
    page::Band &b = band();
    m_columns = params.columns;
    m_rows = params.rows;
    const bool code128 = params.symbology == QStringLiteral("Code128");
    const int shift = code128 ? 5 : 0;
    const int kind = symbologyKind(params.symbology);
    for (int n = 0; n < params.columns; ++n) {
        const double dx = double(n) * l.EtiketX;
        if (sw.dateTime)
            m_built.push_back(textElement(b, QStringLiteral("QrLabela%1").arg(n), l.StokKoduX + dx, l.StokKoduY, 38, 2));
        if (sw.name)
            m_built.push_back(textElement(b, QStringLiteral("QrLabelb%1").arg(n), l.StokAdiX + dx, l.StokAdiY, 38, 2));
        if (sw.price)
            m_built.push_back(textElement(b, QStringLiteral("QrLabelc%1").arg(n), l.FiyatX + dx, l.FiyatY, 38, 2));
        if (sw.amount)
            m_built.push_back(textElement(b, QStringLiteral("QrLabeld%1").arg(n), l.MesajX + dx, l.MesajY, 38, 2));
        auto *bar = b.create<barcode::TQRBarcode>(QStringLiteral("QRBarcode%1").arg(n));
        if (kind >= 0)
            bar->setBarCodeType(TBarCodeType(kind));
        bar->setHeightMm(l.Barkod_Yukseklik);
        bar->setWidthMm(l.Barkod_Genislik);
        bar->setTopMm(l.BarkodY);
        bar->setLeftMm(l.BarkodX + dx - shift);
        m_built.push_back(bar);
        if (hasTextLine(params.symbology)) {
            auto *line = textElement(b, QStringLiteral("QRLabelyazi%1").arg(n), l.Barkod_Genislik / 2 + dx - shift,
                                     l.BarkodY + l.Barkod_Yukseklik + 2, l.Barkod_Genislik, 1);
            line->setAlignment(page::TextElement::Alignment::Center);
            m_built.push_back(line);
        }
    }
}

void LabelReport::destroyElements()
{
    for (page::Printable *e : m_built)
        band().destroy(e);
    m_built.clear();
    m_columns = 0;
}

void LabelReport::QuickRep1BeforePrint()
{
    m_rowCounter = 0;
}

bool LabelReport::QuickRep1NeedData()
{
    const bool more = m_rowCounter < m_rows;
    if (more && rowSource)
        setRowTexts(rowSource());
    ++m_rowCounter;
    return more;
}

void LabelReport::setRowTexts(const LabelRow &row)
{
    auto setText = [this](const QString &name, const QString &text) {
        if (auto *t = dynamic_cast<page::TextElement *>(m_report.findElement(name)))
            t->setText(text);
    };
    for (int n = 0; n < m_columns; ++n) {
        setText(QStringLiteral("QrLabela%1").arg(n), (row.clock + QStringLiteral("  ") + row.date).trimmed());
        setText(QStringLiteral("QrLabelb%1").arg(n), row.fields.productName.trimmed());
        setText(QStringLiteral("QrLabelc%1").arg(n), row.fields.priceLine.trimmed());
        setText(QStringLiteral("QrLabeld%1").arg(n), row.fields.amountLine.trimmed());
        if (auto *bar = dynamic_cast<barcode::TQRBarcode *>(m_report.findElement(QStringLiteral("QRBarcode%1").arg(n))))
            bar->setText(row.fields.barcodeValue.trimmed());
        setText(QStringLiteral("QRLabelyazi%1").arg(n), row.fields.barcodeValue.trimmed());
    }
}

} // namespace velmora::label
