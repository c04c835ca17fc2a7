/*
 * Builds one band of labels side by side from a layout, fills their texts row by row while the
 * report prints, and tells beforehand whether a label can be printed. buildElements must come
 * first, since row filling and the check work on its elements, whose names are a prefix plus the
 * column number from 0. During a run, restartRows clears the row counter and fillNextRow answers
 * the report until the rows run out.
 */
#include "label/labelreport.h"

#include "barcode/barcode.h"
#include "barcode/element.h"
#include "core/formats.h"
#include "core/textcodec.h"

#include <QBrush>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>

#include <cmath>

namespace velmora::label {

using barcode::TBarCodeType;

// The order is tied to the kinds table in symbologyKind, which is read by the position found here;
// a name added or moved needs the same change there.
const QStringList &symbologyNames()
{
    static const QStringList n{QStringLiteral("EAN13"), QStringLiteral("EAN8"), QStringLiteral("Code39"),
                               QStringLiteral("Code128"), QStringLiteral("Int2of5"), QStringLiteral("Postnet")};
    return n;
}

// Returns the enum value as an int, or -1 for a name not in the list. "Code39" is at index 2 and
// so takes kinds[2]; the comparison is exact, case included.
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

// Sets up what stays the same for every label. The two callbacks capture this, so the object must
// keep its address as long as the report can call them.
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
    // Adopted before any label element exists and left out of m_built, so rebuilding the label
    // elements does not remove it.
    detail.adopt(std::make_unique<CanvasDefaults>());
    m_report.beforePrint = [this] { restartRows(); };
    m_report.needData = [this] { return fillNextRow(); };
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
    e->setFitToPage(LabelReport::kMinimumTextPixels);
    e->setWidthMm(width);
    e->setHeightMm(height);
    e->setLeftMm(left);
    e->setTopMm(top);
    return e;
}

} // namespace

// Makes one set of elements for each column, moved right by EtiketX from the set before. Lines
// switched off are not created, so later lookups by their names find nothing. The old set goes
// first because the new one reuses its names.
void LabelReport::buildElements(const LabelLayout &l, const LabelPrintParams &params, const LabelSwitches &sw)
{
    destroyElements();
    page::Band &b = band();
    m_columns = params.columns;
    m_rows = params.rows;
    m_symbology = params.symbology;
    const bool code128 = params.symbology == QStringLiteral("Code128");
    // Code128 bars and their text line move 5 mm to the left. With BarkodX 10 and EtiketX 40, the
    // bar of column 1 starts at 10 + 40 - 5 = 45 mm.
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
        // An unknown symbology leaves the element with the type it was created with.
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

// m_built only points at elements held by the band, so it is cleared once they are destroyed. With
// m_columns at 0, setRowTexts does nothing until the next build.
void LabelReport::destroyElements()
{
    for (page::Printable *e : m_built)
        band().destroy(e);
    m_built.clear();
    m_columns = 0;
}

void LabelReport::restartRows()
{
    m_rowCounter = 0;
}

// True means one more row: with m_rows 3 it is returned at counters 0, 1 and 2, then false at 3.
// The source is asked again for each row; without a source, the rows repeat the texts already in
// the elements.
bool LabelReport::fillNextRow()
{
    const bool more = m_rowCounter < m_rows;
    if (more && rowSource)
        setRowTexts(rowSource());
    ++m_rowCounter;
    return more;
}

// Gives every column the same row. An element that was not built is passed over.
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

namespace {

QString mm(double v) { return formatNumber(v, QStringLiteral("0.#")); }

// The operator's name of an element ("Stok Adı"), with its column after the first.
QString elementTitle(const QString &name)
{
    // The digits after the prefix are the column from 0, shown counted from 1: QrLabelb1 becomes
    // "Stok Adı (2. kolon)", while column 0 gets the plain title.
    static const QList<QPair<QString, QString>> titles = {
        {QStringLiteral("QrLabela"), QStringLiteral("Saat Tarih")},
        {QStringLiteral("QrLabelb"), QStringLiteral("Stok Adı")},
        {QStringLiteral("QrLabelc"), QStringLiteral("Fiyat+mesaj")},
        {QStringLiteral("QrLabeld"), QStringLiteral("Ağırlık")},
        {QStringLiteral("QRLabelyazi"), QStringLiteral("Barkod yazısı")},
        {QStringLiteral("QRBarcode"), QStringLiteral("Barkod")},
    };
    for (const auto &t : titles)
        if (name.startsWith(t.first)) {
            const int column = name.mid(t.first.size()).toInt();
            return column > 0 ? QStringLiteral("%1 (%2. kolon)").arg(t.second).arg(column + 1) : t.second;
        }
    return name;
}

// The price line and the amount line of every column.
bool isMoneyLine(const QString &name)
{
    return name.startsWith(QStringLiteral("QrLabelc")) || name.startsWith(QStringLiteral("QrLabeld"));
}

// The smallest whole number of millimetres from `from` up to `to` for which
// `fits` holds, or -1.
int smallestFitting(int from, int to, const std::function<bool(int)> &fits)
{
    // Tries one value after another instead of halving the range, so `fits` need not stay true
    // once it has become true. An empty range gives -1.
    for (int v = std::max(1, from); v <= to; ++v)
        if (fits(v))
            return v;
    return -1;
}

} // namespace

// Returns an empty string when no check fails, otherwise a message about the first obstacle.
// Placement is checked before barcode content, so a misplaced element is reported first. The row's
// texts stay in the elements afterwards. dpi must be above zero, as the millimetres per pixel come
// from dividing by it.
QString LabelReport::checkPrintable(const LabelRow &row, double dpi)
{
    setRowTexts(row);
    const page::Report &r = m_report;
    const double left = r.leftMarginMm(), right = r.pageWidthMm() - r.rightMarginMm();
    const double top = r.topMarginMm(), bottom = r.pageHeightMm() - r.bottomMarginMm();
    const QString area = QStringLiteral("etiketin basılan alanı soldan %1–%2 mm, üstten %3–%4 mm")
                             .arg(mm(left), mm(right), mm(top), mm(bottom));
    const page::ReportPrinter printer(dpi, dpi);
    const double px = 25.4 / dpi; // mm per page pixel

    // Where the rows of a run start on a page: one below the other while they fit.
    std::vector<double> rowTops{top};
    const double bandHeight = band().heightMm();
    // The first row is checked even if the band is taller than the page. With top 2, bottom 98,
    // band height 30 and 5 rows, the tops are 2, 32 and 62; a fourth row would end at 122.
    for (int k = 1; k < m_rows && bandHeight > 0; ++k) {
        const double y = top + k * bandHeight;
        if (y + bandHeight > bottom + 1e-9)
            break;
        rowTops.push_back(y);
    }
    const double eps = 1e-6;
    for (const double oy : rowTops) {
        for (page::Printable *e : m_built) {
            const QString title = elementTitle(e->name());
            if (auto *t = dynamic_cast<page::TextElement *>(e)) {
                if (t->text().isEmpty())
                    continue;
                const page::TextElement::Fitted f = t->fitted(printer, left, oy);
                const double x1 = f.rect.left() * px, x2 = (f.rect.left() + f.rect.width()) * px;
                const double y1 = f.rect.top() * px, y2 = (f.rect.top() + f.rect.height()) * px;
                // Text gets one pixel of slack on each side, about 0.125 mm at 203 dpi, while bars
                // further down get none. A fitted text that came out empty counts as outside.
                if (f.text.isEmpty() || x1 < left - px - eps || x2 > right + px + eps || y1 < top - px - eps
                    || y2 > bottom + px + eps)
                    return QStringLiteral("'%1' etiketin dışına taşıyor: soldan %2 mm, üstten %3–%4 mm; %5")
                        .arg(title, mm(left + t->size().left), mm(y1), mm(y2), area);
                // The price and the amount are money: cut, they would sell at
                // another price. Only the product name may be shortened.
                if (isMoneyLine(e->name()) && f.text != t->textFor(printer)) {
                    // The uncut text is measured in the smallest font allowed, to report the width
                    // it needs. That width is rounded up to a tenth, 41.23 to 41.3, so the message
                    // does not name too little.
                    QFont smallest = t->font();
                    smallest.setPixelSize(kMinimumTextPixels);
                    const double need = QFontMetrics(printer.pageFont(smallest)).horizontalAdvance(t->textFor(printer)) * px;
                    const double x = left + t->size().left;
                    return QStringLiteral("'%1' satırı etikete sığmıyor: en küçük yazıyla %2 mm gerekli, soldan %3 mm'den "
                                          "etiketin kenarına %4 mm var; fiyat ve tutar kesilerek basılmaz")
                        .arg(title, mm(std::ceil(need * 10) / 10), mm(x), mm(std::max(0.0, right - x)));
                }
                continue;
            }
            auto *bar = dynamic_cast<barcode::TQRBarcode *>(e);
            if (!bar)
                continue;
            const page::PrintableSize &s = bar->size();
            const double x1 = left + s.left, y1 = oy + s.top;
            if (x1 < left - eps || x1 + s.width > right + eps || y1 < top - eps || y1 + s.height > bottom + eps)
                return QStringLiteral("Barkod etiketin dışına taşıyor: soldan %1–%2 mm, üstten %3–%4 mm; %5")
                    .arg(mm(x1), mm(x1 + s.width), mm(y1), mm(y1 + s.height), area);
        }
    }

    // The barcode value as its symbology draws it.
    const QString value = row.fields.barcodeValue.trimmed();
    const QString kindName = m_symbology;
    for (page::Printable *e : m_built) {
        auto *bar = dynamic_cast<barcode::TQRBarcode *>(e);
        if (!bar)
            continue;
        const QString head = QStringLiteral("Barkod '%1' %2 ile basılamaz: ").arg(value, kindName);
        // Checked before the byte check, so a character outside Windows-1254 can be named as it
        // stands in the value.
        for (int i = 0; i < value.size(); ++i)
            if (!fitsCp1254(QString(value[i])))
                return head + QStringLiteral("%1. karakter '%2' bu barkod tipinde yok").arg(i + 1).arg(value[i]);
        const QByteArray bytes = bar->textBytes();
        const int kind = int(bar->barCodeType());
        const barcode::SymbolCheck text = barcode::checkSymbolText(kind, bytes);
        using P = barcode::SymbolCheck::Problem;
        switch (text.problem) {
        case P::None: break;
        case P::Empty: return head + QStringLiteral("değer boş");
        case P::Character:
            return head + QStringLiteral("%1. karakter '%2' bu barkod tipinde yok")
                              .arg(text.position)
                              .arg(value.mid(text.position - 1, 1));
        case P::Length:
            if (kind == int(barcode::TBarCodeType::EAN13))
                return head + QStringLiteral("%1 hane, 12 ya da 13 haneli olmalı").arg(value.size());
            if (kind == int(barcode::TBarCodeType::EAN8))
                return head + QStringLiteral("%1 hane, 7 ya da 8 haneli olmalı").arg(value.size());
            return head + QStringLiteral("%1 karakter, bu barkod tipi için fazla uzun").arg(value.size());
        case P::CheckDigit: return head + QStringLiteral("kontrol hanesi %1 olmalı").arg(text.expected);
        // Any other problem is left to the dry run, which refuses a symbol whose measurement
        // reports one.
        default: break;
        }
        // A dry run in the element's place on the page, as print draws it.
        const page::PrintableSize &s = bar->size();
        // Width and height are differences between two converted page positions, so they follow
        // the element's edges on the page; converting the size alone could round differently. Only
        // the first row's top is used.
        const auto measure = [&](double widthMm, double heightMm) {
            barcode::BarcodeRequest q;
            q.kind = kind;
            q.text = bytes;
            q.width = printer.cx(left + s.left + widthMm) - printer.cx(left + s.left);
            q.height = printer.cy(top + s.top + heightMm) - printer.cy(top + s.top);
            q.screenPpi = barcode::roundHalfEven(bar->screenDpiX());
            q.barColor = bar->barColor();
            q.background = bar->color();
            q.clearZone = bar->clearZone();
            return barcode::measureSymbol(q);
        };
        // narrowest is in page pixels, hence the factor px. A reported problem also counts as too
        // narrow, so the searches step past sizes that cannot be drawn.
        const auto wideEnough = [&](const barcode::SymbolCheck &m) {
            return m.problem == P::None && m.narrowest * px >= kMinimumBarMm - eps;
        };
        const auto highEnough = [&](const barcode::SymbolCheck &m) {
            return m.problem == P::None && m.barHeight * px >= kMinimumBarHeightMm - eps;
        };
        // The width first, with room enough in height; then the height.
        const double ampleHeight = std::max(s.height, 100.0);
        // A height of at least 100 mm keeps a lack of height from being blamed on the width. The
        // search starts at the next whole millimetre, 31 for a width of 30.5 and also for 30, and
        // gives up after 500.
        if (!wideEnough(measure(s.width, ampleHeight))) {
            const int need = smallestFitting(int(std::floor(s.width)) + 1, 500,
                                             [&](int w) { return wideEnough(measure(w, ampleHeight)); });
            if (need < 0)
                return head + QStringLiteral("%1 mm genişlikte okunur biçimde çizilemiyor").arg(mm(s.width));
            return head + QStringLiteral("%1 mm genişliğe okunur biçimde sığmıyor: en az %2 mm gerekli")
                              .arg(mm(s.width))
                              .arg(need);
        }
        // Now at the real height. The width test is repeated because it also catches problems that
        // appear only at this height.
        const barcode::SymbolCheck drawn = measure(s.width, s.height);
        if (!wideEnough(drawn) || !highEnough(drawn)) {
            // The width stays fixed, having passed with ample height; both tests must hold at the
            // same height, up to 200 mm.
            const int need = smallestFitting(int(std::floor(s.height)) + 1, 200, [&](int h) {
                const barcode::SymbolCheck m = measure(s.width, h);
                return wideEnough(m) && highEnough(m);
            });
            if (need < 0)
                return head + QStringLiteral("%1 mm yükseklikte okunur biçimde çizilemiyor").arg(mm(s.height));
            return head + QStringLiteral("%1 mm yükseklik okunur bir barkoda yetmiyor: en az %2 mm gerekli")
                              .arg(mm(s.height))
                              .arg(need);
        }
    }
    return QString();
}

} // namespace velmora::label
