/*
 * Holds a barcode's text, colours and geometry and turns them into a drawing request for screen or
 * page. Both paths, paint and printTo, end in drawOnto, which fills the request from the members
 * and calls DrawBarcode. A field's text is used only if bind has linked it before printing;
 * printTo then overwrites the stored text with the field's value. It also swaps page geometry into
 * the members that drawOnto reads. Storing text goes through requestRepaint, so a bound print
 * raises repaint requests too.
 */
#include "barcode/element.h"

#include "core/textcodec.h"

#include <QPainter>
#include <cfenv>
#include <cmath>

namespace velmora::barcode {

int roundHalfEven(double v)
{
    const int old = std::fegetround();
    // nearbyint follows the current rounding mode, so it is set here and put back for other code.
    // 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return int(r);
}

namespace {

QByteArray toBytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    // Converting one character at a time confines a failure to that character.
    for (const QChar c : text) {
        const QString one(c);
        out += fitsCp1254(one) ? toCp1254(one) : QByteArray("?");
    }
    return out;
}

// 100 pixels at 96 per inch are 1.041667, kept as 1.042; toPixels makes that 100.032 and so 100
// again.
double toInches(int pixels, double ppi) { return roundHalfEven(pixels / ppi * 1000.0) / 1000.0; }
int toPixels(double inches, double ppi) { return roundHalfEven(ppi * inches); }

} // namespace

TQRBarcode::TQRBarcode(const QString &name) : page::Printable(name)
{
    setHeight(40);
    setText(QStringLiteral("12"));
    if (width() < kMinWidth)
        setWidth(kMinWidth);
}

TQRBarcode::~TQRBarcode() = default;

QString TQRBarcode::text() const { return fromCp1254(m_text, true); }

void TQRBarcode::setText(const QString &text) { setTextBytes(toBytes(text.left(kMaxTextLength))); }

void TQRBarcode::setTextBytes(const QByteArray &bytes)
{
    m_text = bytes.left(kMaxTextLength);
    requestRepaint();
}

void TQRBarcode::setBarCodeType(TBarCodeType t)
{
    m_type = t;
    requestRepaint();
}

void TQRBarcode::setBarColor(const QColor &c)
{
    m_barColor = c;
    requestRepaint();
}

double TQRBarcode::heightInInches() const { return toInches(height(), screenDpiY()); }
double TQRBarcode::widthInInches() const { return toInches(width(), screenDpiX()); }
double TQRBarcode::topInInches() const { return toInches(top(), screenDpiY()); }
double TQRBarcode::leftInInches() const { return toInches(left(), screenDpiX()); }

void TQRBarcode::setHeightInInches(double inches)
{
    setHeight(toPixels(inches, screenDpiY()));
    requestRepaint();
}

void TQRBarcode::setWidthInInches(double inches)
{
    setWidth(toPixels(inches, screenDpiX()));
    requestRepaint();
}

void TQRBarcode::setTopInInches(double inches) { setTop(toPixels(inches, screenDpiY())); }

void TQRBarcode::setLeftInInches(double inches)
{
    setLeft(toPixels(inches, screenDpiX()));
    requestRepaint();
}

void TQRBarcode::setDataField(const QString &name)
{
    m_dataField = name;
    bind();
}

void TQRBarcode::bind()
{
    // Cleared first, so a field missing from the dataset leaves no old link behind. setDataSet
    // does not call this, so a new dataset counts only after the next bind.
    m_boundSource = nullptr;
    m_boundField.clear();
    if (m_dataSet && m_dataSet->hasField(m_dataField)) {
        m_boundSource = m_dataSet;
        m_boundField = m_dataField;
    }
    m_hasField = m_boundSource != nullptr;
}

void TQRBarcode::loaded() { bind(); }
void TQRBarcode::prepare() { bind(); }

void TQRBarcode::requestRepaint()
{
    ++m_repaints;
    if (onRepaint)
        onRepaint();
}

void TQRBarcode::drawOnto(BarcodeSurface &surface, bool own)
{
    BarcodeRequest r;
    r.kind = int(m_type);
    r.text = m_text;
    r.surface = &surface;
    r.x0 = own ? 0 : left();
    r.y0 = own ? 0 : top();
    r.width = width();
    r.height = height();
    r.resolution = 0;
    r.screenPpi = roundHalfEven(screenDpiX());
    r.barColor = m_barColor;
    r.background = m_color;
    r.clearZone = m_clearZone;
    r.ownSurface = own;

    const QColor outline = surface.outlineColor();
    const QColor fill = surface.fillColor();
    m_fontStore = surface.font();
    DrawBarcode(r);
    surface.setFont(m_fontStore);
    surface.setOutlineColor(outline);
    surface.setFillColor(fill);
}

void TQRBarcode::paint(BarcodeSurface &ownSurface) { drawOnto(ownSurface, true); }

QImage TQRBarcode::paintImage()
{
    // A zero width or height would make a null image, which QPainter can't draw on.
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    img.fill(m_color);
    QPainter p(&img);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QBrush(m_color, Qt::SolidPattern));
    QPainterSurface s(p);
    paint(s);
    return img;
}

void TQRBarcode::printTo(BarcodeSurface &pageSurface, const page::ReportPrinter &printer, double ox, double oy)
{
    if (m_hasField && m_boundSource) {
        setText(m_boundSource->fieldText(m_boundField));
        if (m_type == TBarCodeType::EAN13 || m_type == TBarCodeType::ITF14) {
            // For EAN13, 123 becomes 000000000123, and DrawEAN adds the check digit as the
            // thirteenth. Longer texts are left as they are.
            while (m_text.size() < 12)
                setTextBytes(QByteArray(1, '0') + m_text);
        } else if (m_type == TBarCodeType::EAN8) {
            while (m_text.size() < 7)
                setTextBytes(QByteArray(1, '0') + m_text);
        }
    }
    // drawOnto takes position and size from the members, so page values go in before it and these
    // come back after. A return added in between would leave the element at its page geometry.
    const int savedLeft = left(), savedTop = top(), savedHeight = height(), savedWidth = width();
    const page::PrintableSize &s = size();
    setLeftRaw(printer.cx(s.left + ox));
    setTopRaw(printer.cy(s.top + oy));
    // The width is the distance between two converted edges, so the right edge falls exactly where
    // the printer puts that position.
    setWidthRaw(printer.cx(ox + s.left + s.width) - printer.cx(ox + s.left));
    setHeightRaw(printer.cy(oy + s.top + s.height) - printer.cy(oy + s.top));
    drawOnto(pageSurface, false);
    setLeftRaw(savedLeft);
    setTopRaw(savedTop);
    setHeightRaw(savedHeight);
    setWidthRaw(savedWidth);
}

void TQRBarcode::print(page::ReportPrinter &printer, double ox, double oy)
{
    // Without a painter nothing is printed, and the bound text is not fetched either.
    if (QPainter *p = printer.painter()) {
        p->save();
        {
            // Gone before the restore: it hands the painter its colours back.
            QPainterSurface surface(*p);
            printTo(surface, printer, ox, oy);
        }
        p->restore();
    }
}

} // namespace velmora::barcode
