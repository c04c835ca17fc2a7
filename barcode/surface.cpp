/*
 * Carries out the drawing operations either on a QPainter or as a recorded list that can be
 * printed as text or replayed onto another surface. The painter surface has two modes, chosen once
 * from the paint engine: colour changes reach the painter at once, or they stay in members while
 * fills and text set whatever pen and brush they need, and the destructor hands the final colours
 * back. Its rectangles and text backgrounds all go through one fill routine. Font changes must
 * drop the cached metrics, which are looked up again at the next text.
 */
#include "barcode/surface.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace velmora::barcode {

BarcodeSurface::~BarcodeSurface() = default;

QString colorHex(const QColor &c)
{
    // Two digits per channel, zero padded, with alpha left out: red 10, green 0, blue 255 gives
    // "0A00FF".
    return QStringLiteral("%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// ---- QPainterSurface ----

struct QPainterSurface::FontFacts {
    FontFacts(const QFont &f, int dpi) : font(f), dpi(dpi), metrics(f), height(metrics.height()), ascent(metrics.ascent())
    {
    }
    QFont font;
    int dpi;
    // Must stay declared ahead of height and ascent, which are initialised from it; members are
    // initialised in order of declaration.
    QFontMetrics metrics;
    int height;
    int ascent;
    // -1 means not measured yet, since 0 could be a real advance.
    int digitAdvance[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

std::shared_ptr<QPainterSurface::FontFacts> QPainterSurface::factsOf(const QFont &font, int dpi)
{
    // The fonts used lately on this thread, the latest first; a handful.
    thread_local std::vector<std::shared_ptr<FontFacts>> known;
    for (size_t i = 0; i < known.size(); ++i) {
        if (known[i]->dpi == dpi && known[i]->font == font) {
            // Moves entry i to the front and shifts the ones before it back by one: with i = 2, A
            // B C D becomes C A B D. The last entry is therefore the one unused for longest.
            std::rotate(known.begin(), known.begin() + long(i), known.begin() + long(i) + 1);
            return known.front();
        }
    }
    // Eight fonts at most. A surface still holding the dropped entry keeps it alive through its
    // shared pointer.
    if (known.size() == 8)
        known.pop_back();
    known.insert(known.begin(), std::make_shared<FontFacts>(font, dpi));
    return known.front();
}

QPainterSurface::FontFacts &QPainterSurface::facts()
{
    // The painter's font changes only through this surface while it draws.
    if (!m_facts)
        m_facts = factsOf(m_p.font(), m_dpi);
    return *m_facts;
}

QPainterSurface::QPainterSurface(QPainter &painter) : m_p(painter)
{
    m_p.setRenderHint(QPainter::Antialiasing, false);
    m_p.setRenderHint(QPainter::TextAntialiasing, true);
    // A fresh page fills with white, as a drawing canvas does.
    if (m_p.brush().style() == Qt::NoBrush)
        m_p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    // Taken after the white brush may have been set, so the copy matches what the painter holds.
    m_pen = m_p.pen();
    m_brush = m_p.brush();
    m_outline = m_pen.color();
    m_fill = m_brush.color();
    const QPaintDevice *device = m_p.device();
    m_dpi = device ? device->logicalDpiY() : 0;
    // Engines without their own rectangle fill (QPaintEngineEx) get
    // QPainter::fillRect as "no pen, a solid brush, drawRect" with the pen
    // and brush put back after each one: done here the same way, minus the
    // putting back.
    const QPaintEngine *engine = m_p.paintEngine();
    m_deferState = engine && !engine->isExtended();
}

QPainterSurface::~QPainterSurface()
{
    // In the direct mode the painter is already up to date. A painter ended before the surface is
    // destroyed must not be touched, hence the isActive test.
    if (m_deferState && m_p.isActive()) {
        if (m_outlineSet)
            m_pen.setColor(m_outline);
        m_p.setPen(m_pen);
        // Without a fill colour set, the original brush returns whole, including any pattern or
        // transform.
        m_p.setBrush(m_fillSet ? QBrush(m_fill, Qt::SolidPattern) : m_brush);
    }
}

// Holds up to four colours and drops the oldest added. The reference is good until the next call,
// which may move the elements, so use it at once.
const QBrush &QPainterSurface::solidBrush(const QColor &c)
{
    for (const auto &b : m_brushes)
        if (b.first == c)
            return b.second;
    if (m_brushes.size() == 4)
        m_brushes.erase(m_brushes.begin());
    m_brushes.emplace_back(c, QBrush(c, Qt::SolidPattern));
    return m_brushes.back().second;
}

const QPen &QPainterSurface::textPen()
{
    // As QPainter::setPen(QColor) makes it: an invalid colour draws black.
    if (m_textPenColor != m_fontColor) {
        m_textPen = QPen(m_fontColor.isValid() ? m_fontColor : QColor(Qt::black));
        m_textPenColor = m_fontColor;
    }
    return m_textPen;
}

QColor QPainterSurface::outlineColor() const { return m_outline; }

// Setting the colour already in force leaves m_outlineSet alone, so the destructor then restores
// the pen unaltered.
void QPainterSurface::setOutlineColor(const QColor &c)
{
    // Bars and spaces set both colours each time; the painter's state
    // changes only when a colour really does.
    if (m_outline == c)
        return;
    m_outline = c;
    m_outlineSet = true;
    if (!m_deferState) {
        m_pen.setColor(c);
        m_p.setPen(m_pen);
    }
}

QColor QPainterSurface::fillColor() const { return m_fill; }

void QPainterSurface::setFillColor(const QColor &c)
{
    // Until a fill is set, the painter's brush may be a pattern or transformed and still report
    // the same colour. Just a plain solid brush counts as already matching.
    if (m_fillSet ? m_fill == c
                  : m_brush.style() == Qt::SolidPattern && m_fill == c && m_brush.transform().isIdentity())
        return;
    m_fill = c;
    m_fillSet = true;
    if (!m_deferState)
        m_p.setBrush(solidBrush(c));
}

void QPainterSurface::fill(const QRect &r, const QColor &c)
{
    if (!m_deferState) {
        m_p.fillRect(r, c);
        return;
    }
    // With a pen, drawRect would also stroke the edge and reach a pixel beyond r. The tests here
    // skip state changes between fills of the same colour.
    if (m_p.pen().style() != Qt::NoPen)
        m_p.setPen(m_noPen);
    const QBrush &b = m_p.brush();
    if (b.style() != Qt::SolidPattern || b.color() != c || !b.transform().isIdentity())
        m_p.setBrush(solidBrush(c));
    m_p.drawRect(r);
}

void QPainterSurface::rectangle(int x1, int y1, int x2, int y2)
{
    // Corners may come in either order. QRect's second corner is inclusive, hence the - 1: x from
    // 10 to 14 covers columns 10 to 13, and equal values give an empty box.
    const QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
    if (r.width() <= 0 || r.height() <= 0 || x1 == x2 || y1 == y2)
        return;
    // The whole box is painted in the outline colour first, then the part one pixel in from each
    // side in the fill colour. A box up to 2 pixels wide or high has no inside.
    fill(r, m_outline);
    // An opaque inside of the outline's colour covers nothing the outline has
    // not already covered: the one fill gives the same pixels.
    if (r.width() > 2 && r.height() > 2 && !(m_fill == m_outline && m_outline.alpha() == 255))
        fill(r.adjusted(1, 1, -1, -1), m_fill);
}

void QPainterSurface::setFontName(const QString &name)
{
    QFont f = m_p.font();
    f.setFamily(name);
    m_p.setFont(f);
    fontChanged();
}

void QPainterSurface::setFontHeight(int height)
{
    if (height <= 0)
        return;
    // The cell (ascent + descent) is `height` pixels: start from an em of that
    // size and shrink it until the cell fits.
    QFont f = m_p.font();
    f.setPixelSize(height);
    const int cell = factsOf(f, m_dpi)->height;
    // Scales the em by height / cell in one step: for a height of 20 and a cell of 24, 400 / 24
    // gives 16. The floor of 1 keeps the pixel size valid.
    if (cell > height)
        f.setPixelSize(std::max(1, height * height / cell));
    m_p.setFont(f);
    fontChanged();
}

void QPainterSurface::setFontBold(bool bold)
{
    QFont f = m_p.font();
    f.setBold(bold);
    m_p.setFont(f);
    fontChanged();
}

void QPainterSurface::textOut(int x, int y, const QString &s)
{
    // The font's metrics are taken once per font, and the advance of each
    // digit once (the EAN digits).
    FontFacts &ff = facts();
    int advance;
    // Stays 0 for anything but a single character, which sends longer text to the full
    // measurement.
    const char16_t one = s.size() == 1 ? s.front().unicode() : 0;
    if (one >= u'0' && one <= u'9') {
        // A reference into the shared facts, so a width measured here also serves later surfaces
        // on this thread using the same font.
        int &cached = ff.digitAdvance[one - u'0'];
        if (cached < 0)
            cached = ff.metrics.horizontalAdvance(s);
        advance = cached;
    } else {
        advance = ff.metrics.horizontalAdvance(s);
    }
    fill(QRect(x, y, advance, ff.height), m_fill);
    if (m_deferState) {
        const QPen &pen = textPen();
        if (m_p.pen() != pen)
            m_p.setPen(pen);
        // drawText takes the baseline, so the ascent is added to the top of the cell.
        m_p.drawText(QPoint(x, y + ff.ascent), s);
        return;
    }
    // In this mode the painter's pen must keep the outline colour, because setOutlineColor skips
    // colours it believes are in force. The text colour is therefore temporary.
    const QPen pen = m_p.pen();
    m_p.setPen(m_fontColor);
    m_p.drawText(QPoint(x, y + ff.ascent), s);
    m_p.setPen(pen);
}

QFont QPainterSurface::font() const { return m_p.font(); }

void QPainterSurface::setFont(const QFont &f)
{
    m_p.setFont(f);
    fontChanged();
}

// ---- RecordingSurface ----

QString RecordingSurface::Op::toString() const
{
    switch (kind) {
    case Pen:
        return QStringLiteral("pen ") + colorHex(color);
    case Brush:
        return QStringLiteral("brush ") + colorHex(color);
    case Rect:
        return QStringLiteral("rect %1 %2 %3 %4").arg(x1).arg(y1).arg(x2).arg(y2);
    case FontName:
        return QStringLiteral("fontname ") + text;
    case FontHeight:
        return QStringLiteral("fontheight %1").arg(x1);
    case FontBold:
        return QStringLiteral("fontbold %1").arg(x1);
    case Text:
        return QStringLiteral("text %1 %2 %3").arg(x1).arg(y1).arg(text);
    case Font:
        return QStringLiteral("font %1 %2 %3").arg(text).arg(x1).arg(y1);
    }
    return QString();
}

// The reference lasts until the next add, which may reallocate the list; callers fill in the
// fields straight away.
RecordingSurface::Op &RecordingSurface::add(Op::Kind kind)
{
    // One EAN-13 takes a few hundred operations: room for them at once.
    if (m_ops.capacity() == 0)
        m_ops.reserve(kInitialCapacity);
    Op &op = m_ops.emplace_back();
    op.kind = kind;
    return op;
}

// Repeated colours are recorded too, so the trace shows every call.
void RecordingSurface::setOutlineColor(const QColor &c)
{
    m_outline = c;
    add(Op::Pen).color = c;
}

void RecordingSurface::setFillColor(const QColor &c)
{
    m_fill = c;
    add(Op::Brush).color = c;
}

void RecordingSurface::rectangle(int x1, int y1, int x2, int y2)
{
    // Corners are kept as given; ordering them and dropping empty boxes is left to the surface
    // replayed onto.
    Op &op = add(Op::Rect);
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
}

void RecordingSurface::setFontName(const QString &name)
{
    m_fontName = name;
    add(Op::FontName).text = name;
}

void RecordingSurface::setFontHeight(int height)
{
    m_fontHeight = height;
    add(Op::FontHeight).x1 = height;
}

void RecordingSurface::setFontBold(bool bold)
{
    m_fontBold = bold;
    add(Op::FontBold).x1 = bold ? 1 : 0;
}

void RecordingSurface::textOut(int x, int y, const QString &s)
{
    Op &op = add(Op::Text);
    op.x1 = x;
    op.y1 = y;
    op.text = s;
}

QFont RecordingSurface::font() const
{
    QFont f;
    f.setFamily(m_fontName);
    if (m_fontHeight > 0)
        f.setPixelSize(m_fontHeight);
    f.setBold(m_fontBold);
    return f;
}

void RecordingSurface::setFont(const QFont &f)
{
    m_fontName = f.family();
    // A font sized in points reports a pixel size of -1, stored as 0; font() then leaves the size
    // unset.
    m_fontHeight = std::max(0, f.pixelSize());
    m_fontBold = f.bold();
    Op &op = add(Op::Font);
    op.text = m_fontName;
    op.x1 = m_fontHeight;
    op.y1 = m_fontBold ? 1 : 0;
}

QStringList RecordingSurface::trace() const
{
    QStringList out;
    out.reserve(int(m_ops.size()));
    for (const Op &op : m_ops)
        out << op.toString();
    return out;
}

// Order matters, as boxes and text take the colours and font set before them. The target must not
// be this same recording, whose list would grow while being walked.
void RecordingSurface::replay(BarcodeSurface &target) const
{
    for (const Op &op : m_ops) {
        switch (op.kind) {
        case Op::Pen: target.setOutlineColor(op.color); break;
        case Op::Brush: target.setFillColor(op.color); break;
        case Op::Rect: target.rectangle(op.x1, op.y1, op.x2, op.y2); break;
        case Op::FontName: target.setFontName(op.text); break;
        case Op::FontHeight: target.setFontHeight(op.x1); break;
        case Op::FontBold: target.setFontBold(op.x1 != 0); break;
        case Op::Text: target.textOut(op.x1, op.y1, op.text); break;
        case Op::Font: {
            QFont f;
            f.setFamily(op.text);
            if (op.x1 > 0)
                f.setPixelSize(op.x1);
            f.setBold(op.y1 != 0);
            target.setFont(f);
            break;
        }
        }
    }
}

} // namespace velmora::barcode
