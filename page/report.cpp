/*
 * Lays out and draws reports made of bands, measured in millimetres. Report::run() moves a cursor
 * down the page, places band after band, and asks the sink for a painter at each page;
 * ReportPrinter carries that painter and the resolution to the elements, which turn their
 * millimetres into device pixels. PagedRun repeats the same placement without drawing, notes which
 * rows fall on which page, and can then draw a single page by seeking to its rows. Both prepare
 * the elements and call beforePrint before they read the layout, so changes made there still
 * count.
 */
#include "page/report.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace velmora::page {

namespace {

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
int nearest(double v) { return int(std::floor(v + 0.5)); }

QPageSize paperSize(double widthMm, double heightMm)
{
    return QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

} // namespace

double pixelsToMm(double pixels, double ppi) { return pixels * kMmPerInch / ppi; }
// For example 10 mm at 203 dpi is 79.92 pixels, so 80.
int mmToPixels(double mm, double ppi) { return nearest(mm * ppi / kMmPerInch); }

// ---- ReportPrinter ----

ReportPrinter::ReportPrinter(double dpiX, double dpiY) : m_dpiX(dpiX), m_dpiY(dpiY) {}

int ReportPrinter::cx(double mm) const { return mmToPixels(mm, m_dpiX); }
int ReportPrinter::cy(double mm) const { return mmToPixels(mm, m_dpiY); }

// The size is set in page pixels, from the vertical resolution alone: 10 points at 300 dpi become
// 41.67, so 42 pixels, and 16 screen pixels (at 96 per inch) become 50. QFont reports a size of 0
// or less in the unit it was not given in, which decides the branch. The result is at least 1
// pixel, as QFont takes no pixel size of 0.
QFont ReportPrinter::pageFont(const QFont &screenFont) const
{
    QFont f = screenFont;
    if (screenFont.pixelSize() > 0)
        f.setPixelSize(std::max(1, nearest(screenFont.pixelSize() * m_dpiY / kScreenPixelsPerInch)));
    else if (screenFont.pointSizeF() > 0)
        f.setPixelSize(std::max(1, nearest(screenFont.pointSizeF() * m_dpiY / 72.0)));
    return f;
}

void ReportPrinter::beginPage(QPainter *painter, int pageNumber)
{
    m_painter = painter;
    m_pageNumber = pageNumber;
}

// The painter belongs to the sink and may be gone after this, so the pointer is dropped;
// TextElement::print() draws nothing without one.
void ReportPrinter::endPage() { m_painter = nullptr; }

// ---- Printable ----

Printable::Printable(const QString &name) : m_name(name) {}
Printable::~Printable() = default;

// The millimetres in m_size are the master here and the pixels are rounded copies. The pixel
// setters below go the other way and set the millimetres from the pixels.
void Printable::syncPixels()
{
    m_left = mmToPixels(m_size.left, m_screenDpiX);
    m_top = mmToPixels(m_size.top, m_screenDpiY);
    m_width = mmToPixels(m_size.width, m_screenDpiX);
    m_height = mmToPixels(m_size.height, m_screenDpiY);
    geometryChanged();
}

void Printable::setSize(const PrintableSize &size)
{
    m_size = size;
    syncPixels();
}

void Printable::setGeometryMm(double left, double top, double width, double height)
{
    setSize(PrintableSize{left, top, width, height});
}

void Printable::setLeftMm(double v) { m_size.left = v; syncPixels(); }
void Printable::setTopMm(double v) { m_size.top = v; syncPixels(); }
void Printable::setWidthMm(double v) { m_size.width = v; syncPixels(); }
void Printable::setHeightMm(double v) { m_size.height = v; syncPixels(); }

// Only this side is converted back. The other sides keep their exact millimetres and do not pick
// up the rounding of their pixel values. At 96 pixels per inch, 100 pixels become 26.458 mm.
void Printable::setLeft(int px)
{
    m_left = px;
    m_size.left = pixelsToMm(px, m_screenDpiX);
    geometryChanged();
}

void Printable::setTop(int px)
{
    m_top = px;
    m_size.top = pixelsToMm(px, m_screenDpiY);
    geometryChanged();
}

void Printable::setWidth(int px)
{
    m_width = px;
    m_size.width = pixelsToMm(px, m_screenDpiX);
    geometryChanged();
}

void Printable::setHeight(int px)
{
    m_height = px;
    m_size.height = pixelsToMm(px, m_screenDpiY);
    geometryChanged();
}

// The millimetres stay, so the element keeps its printed place; only the pixels are worked out
// again.
void Printable::setScreenDpi(double dpiX, double dpiY)
{
    m_screenDpiX = dpiX;
    m_screenDpiY = dpiY;
    syncPixels();
}

// Changes the pixels alone: the printed millimetres stay as they are and geometryChanged() is not
// called. The next syncPixels(), from a millimetre setter or setScreenDpi(), overwrites these
// values.
void Printable::setScreenGeometryRaw(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

// ---- TextElement ----

TextElement::TextElement(const QString &name) : Printable(name) {}

// The report's font is looked up at each call, so a later change to it reaches the elements
// without a font of their own. The measuring caches below compare the font for this reason.
QFont TextElement::font() const
{
    if (m_hasFont || !band())
        return m_font;
    return band()->report().font();
}

QString TextElement::textFor(const ReportPrinter &printer) const
{
    return m_textFn ? m_textFn(printer) : m_text;
}

namespace {

// The font's size in screen pixels (a point size taken at 96 pixels per inch).
double screenPixelSize(const QFont &f)
{
    if (f.pixelSize() > 0)
        return f.pixelSize();
    // 10 points give 13.33 pixels; 13 stands in for a font that has neither size.
    return f.pointSizeF() > 0 ? f.pointSizeF() * kScreenPixelsPerInch / 72.0 : 13.0;
}

// The longest start of `text` no wider than `room`: whole words when one fits,
// otherwise characters.
QString cutToWidth(const QString &text, const QFontMetrics &fm, double room)
{
    // A start is tried at each space and at the end of the text. For "ab cd" these are "ab" and
    // "ab cd"; the first one too wide ends the search and the one before it is kept. Only when not
    // even the first word fits are characters taken off the end one by one, and the result is
    // empty when a single character is too wide.
    QString best;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != QLatin1Char(' '))
            continue;
        const QString head = text.left(i).trimmed();
        if (fm.horizontalAdvance(head) > room)
            break;
        best = head;
    }
    if (!best.isEmpty())
        return best;
    for (int n = int(text.size()); n > 0; --n)
        if (fm.horizontalAdvance(text.left(n)) <= room)
            return text.left(n);
    return QString();
}

} // namespace

// A width of 0 or less turns this fitting off; above 0 it takes precedence over the fit to the
// page's margins. Both caches compare these two values, so nothing has to be reset here.
void TextElement::setFitWidthMm(double widthMm, double smallestPointSize)
{
    m_fitWidthMm = widthMm;
    m_smallestPointSize = smallestPointSize;
}

namespace {

// The fine resolution at which wrapped lines are broken and measured.
constexpr double kWrapDpi = 1200.0;

// `text` broken into lines no wider than `room` (greedy, between words; a
// word wider than the room is broken between its characters).
QStringList breakIntoLines(const QString &text, const QFontMetricsF &fm, double room)
{
    // With room for four equal letters, "ab cdefghi" gives "ab", "cdef" and "ghi": the joined text
    // is too wide, so "ab" is closed, then the long word is cut after four letters. An empty text
    // gives one empty line, so the list has at least one entry.
    QStringList lines;
    QString line;
    const QStringList words = text.split(QLatin1Char(' '));
    for (int w = 0; w < words.size(); ++w) {
        QString word = words[w];
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() ? fm.horizontalAdvance(word) <= room : fm.horizontalAdvance(joined) <= room) {
            line = joined;
            continue;
        }
        if (!line.isEmpty()) {
            lines.append(line);
            line.clear();
        }
        // The word alone on a line; cut between characters while too wide.
        while (fm.horizontalAdvance(word) > room && word.size() > 1) {
            // At least one character is taken even when it is wider than the room; otherwise the
            // word would not get shorter and the loop would not end.
            int n = 1;
            while (n < word.size() && fm.horizontalAdvance(word.left(n + 1)) <= room)
                ++n;
            lines.append(word.left(n));
            word = word.mid(n);
        }
        // What is left of a cut word opens the next line, and the words after it may still join
        // it.
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines.append(line);
    return lines;
}

} // namespace

// Lines are broken at a fixed fine resolution, not at the printer's, so that a text breaks at the
// same words on each device. An empty `lines` means that one line is enough, and fitted() then
// goes on with its one-line fitting. The reference returned is to the element's single cached
// result, which a call with another text overwrites.
const TextElement::Wrapped &TextElement::wrapped(const QString &text) const
{
    Wrapped &w = m_wrapped;
    const QFont screen = font();
    if (w.valid && w.text == text && w.screen == screen && w.widthMm == m_fitWidthMm
        && w.smallestPoint == m_smallestPointSize)
        return w;
    w.valid = true;
    w.text = text;
    w.screen = screen;
    w.widthMm = m_fitWidthMm;
    w.smallestPoint = m_smallestPointSize;
    w.lines.clear();
    QFont smallest = screen;
    // 6 points become 6 * 1200 / 72 = 100 pixels.
    smallest.setPixelSize(std::max(1, nearest(m_smallestPointSize * kWrapDpi / 72.0)));
    // The metrics and the advances gathered letter by letter outlive a change of text; only
    // another font makes them wrong, and then both are renewed together.
    if (!w.metrics || w.metricsFont != smallest) {
        w.metricsFont = smallest;
        w.metrics = std::make_shared<const QFontMetricsF>(smallest);
        w.advance.fill(-1);
    }
    const QFontMetricsF &fm = *w.metrics;
    // Set before the early returns, as lineHeightMm() needs it for texts that are not wrapped too.
    // A line spacing of 120 pixels at 1200 dpi is 2.54 mm.
    w.lineHeightMm = fm.lineSpacing() * kMmPerInch / kWrapDpi;
    if (!m_wrap || m_fitWidthMm <= 0 || text.isEmpty())
        return w;
    const double room = std::floor(m_fitWidthMm * kWrapDpi / kMmPerInch);
    // Most texts are surely narrower than the room: their letters' own
    // advances, a pixel more each, add up to less (nothing to shape then).
    double bound = 0;
    bool bounded = true;
    for (const QChar c : text) {
        // A character outside the table ends the quick estimate, and the whole text is measured
        // instead.
        if (c.unicode() >= w.advance.size()) {
            bounded = false;
            break;
        }
        float &a = w.advance[c.unicode()];
        if (a < 0)
            a = float(fm.horizontalAdvance(c));
        bound += a + 1;
    }
    // Only a yes is taken from the estimate; a bound above the room proves nothing, so the shaped
    // text is measured next.
    if (bounded && bound <= room)
        return w;
    if (fm.horizontalAdvance(text) <= room)
        return w;
    const QStringList lines = breakIntoLines(text, fm, room);
    if (lines.size() > 1)
        w.lines = lines;
    return w;
}

// wrapped() leaves its list empty for a text that needs one line, hence the lower limit of 1. The
// count is of the fixed text, not of what a text function returns.
int TextElement::lineCount() const { return std::max<int>(1, int(wrapped(m_text).lines.size())); }

double TextElement::lineHeightMm() const { return wrapped(m_text).lineHeightMm; }

namespace {

// Whether drawing `text` at a point gives what drawing it left-aligned into a
// rectangle gives: one line, nothing the rectangle form treats on its own
// (line breaks, tabs, length variants), no right-to-left scripts.
bool plainLine(const QString &text)
{
    // The upper limit sends everything from the Hebrew block on to the rectangle form,
    // left-to-right characters among them. So does the "…" (U+2026) of a shortened text.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x9c || u >= 0x0590)
            return false;
    }
    return true;
}

} // namespace

// pageFont() depends on the font and the vertical resolution alone, so these two are the whole
// key. The per-character tables belong to the old page font and are emptied with it: 0 in `inFont`
// means not yet asked, -1 in `advance` not yet measured.
void TextElement::BaseFont::update(const QFont &screenFont, double dpiY, const ReportPrinter &printer)
{
    if (valid && screen == screenFont && this->dpiY == dpiY)
        return;
    valid = true;
    screen = screenFont;
    this->dpiY = dpiY;
    page = printer.pageFont(screenFont);
    const QFontMetrics fm(page);
    height = fm.height();
    ascent = QFontMetricsF(page).ascent();
    maxWidth = fm.maxWidth();
    // Spacing and stretch change advances beyond the widest glyph: no bound then.
    boundable = maxWidth > 0 && page.letterSpacing() == 0 && page.wordSpacing() == 0
             && (page.stretch() == QFont::AnyStretch || page.stretch() == QFont::Unstretched);
    inFont.fill(0);
    advance.fill(-1);
    metrics = std::make_shared<const QFontMetricsF>(page);
}

bool TextElement::BaseFont::surelyWithin(const QString &text, double room) const
{
    // Each character of the font's own is at most its widest glyph: a text
    // whose characters all are, with one glyph to spare, fits without being
    // shaped (what is not certain is measured).
    if (!boundable || room < 0)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= inFont.size())
            return false;
        // 1 means the font has the character, 2 that it does not. A missing one may be drawn from
        // a substitute font with wider glyphs, so maxWidth says nothing about it.
        quint8 &known = inFont[u];
        if (!known)
            known = metrics->inFont(c) ? 1 : 2;
        if (known != 1)
            return false;
    }
    // Ten characters with a widest glyph of 20 pixels need 11 * 20 = 220 pixels of room to pass
    // here.
    if (double(text.size() + 1) * maxWidth <= room)
        return true;
    // Closer: each character's own advance, a pixel more for rounding and
    // kerning, and the widest of them to spare.
    double bound = 0, widest = 0;
    // Advances of 9.4 and 5 pixels count as 11 and 6, and the widest, 10, is added once more: the
    // text passes from 27 pixels of room on. `advance` is indexed without a check, as the loop
    // above has turned away characters beyond the size of `inFont`; the two tables must therefore
    // stay equally long.
    for (const QChar c : text) {
        float &a = advance[c.unicode()];
        if (a < 0)
            a = float(metrics->horizontalAdvance(c));
        bound += std::ceil(a) + 1;
        widest = std::max<double>(widest, std::ceil(a));
        if (bound + widest > room)
            return false;
    }
    return bound + widest <= room;
}

TextElement::Fitted TextElement::fitted(const ReportPrinter &printer, double ox, double oy) const
{
    return fitted(printer, ox, oy, true);
}

// Works out the font, text and rectangle for one printing, with (ox, oy) the band's corner in
// millimetres. A fixed box without a fit width is taken as it is. Otherwise the room is the fit
// width or the space up to the margins; a text that needs several lines is wrapped at the smallest
// size, and any other is tried at its own size, then smaller, then usually cut. With `needWidth`
// false the rectangle's width may be 0, so a caller may ask for that only when it draws from the
// left edge.
TextElement::Fitted TextElement::fitted(const ReportPrinter &printer, double ox, double oy, bool needWidth) const
{
    Fitted f;
    const QString text = textFor(printer);
    const int x1 = printer.cx(ox + size().left);
    const int y1 = printer.cy(oy + size().top);
    // Both edges are rounded from their place on the page and then subtracted. At 300 dpi an
    // element from 2 to 3 mm runs from pixel 24 to 35 and is 11 wide, though 1 mm alone rounds to
    // 12; a neighbour starting at 3 mm begins at pixel 35 too, without gap or overlap.
    const int w = printer.cx(ox + size().left + size().width) - x1;
    const int h = printer.cy(oy + size().top + size().height) - y1;
    const bool fitToWidth = m_fitWidthMm > 0;
    const QFont screen = font();
    m_base.update(screen, printer.dpiY(), printer);
    if (!m_autoSize && !fitToWidth) {
        f.font = m_base.page;
        f.text = text;
        f.rect = QRect(x1, y1, w, h);
        f.ascent = m_base.ascent;
        return f;
    }
    // The room the text may take, in page pixels; -1: not fitted.
    double room = -1;
    if (fitToWidth) {
        // Rounded down so that a text that just fits does not pass the given width. A fixed box
        // narrows the room further below.
        room = std::floor(m_fitWidthMm * printer.dpiX() / kMmPerInch);
        if (!m_autoSize)
            room = std::min<double>(room, w);
    } else if (m_fitMinimum > 0 && band()) {
        // The room from the element's place to the page's margins.
        const Report &report = band()->report();
        const int left = printer.cx(report.leftMarginMm());
        const int right = printer.cx(report.pageWidthMm() - report.rightMarginMm());
        // The text grows away from the side it is aligned to, and a centred one to both sides
        // alike, so there the nearer margin decides. With margins at pixels 20 and 780 and the
        // centre at 300, the room is 2 * min(280, 480) = 560, which the trimming below brings to
        // 547.8.
        switch (m_alignment) {
        case Alignment::Left: room = right - x1; break;
        case Alignment::Center: room = 2.0 * std::min(x1 + w / 2.0 - left, right - (x1 + w / 2.0)); break;
        case Alignment::Right: room = x1 + w - left; break;
        }
        // A little to spare for the rounding of glyph advances on the page.
        room = std::max(0.0, room * 0.98 - 1);
    }
    if (fitToWidth && m_wrap) {
        const Wrapped &wr = wrapped(text);
        if (!wr.lines.isEmpty()) {
            // Whole, at the smallest size, one line under the other.
            QFont smallest = screen;
            // The smallest size is set in the unit the font already uses, since pageFont() looks
            // at the pixel size first. 6 points are 8 screen pixels.
            if (smallest.pixelSize() > 0)
                smallest.setPixelSize(std::max(1, int(std::lround(m_smallestPointSize * kScreenPixelsPerInch / 72.0))));
            else
                smallest.setPointSizeF(m_smallestPointSize);
            f.font = printer.pageFont(smallest);
            f.text = wr.lines.join(QLatin1Char('\n'));
            f.ascent = QFontMetricsF(f.font).ascent();
            const QFontMetrics fm(f.font);
            int tw = 0;
            // Without `needWidth` tw stays 0. That is right only for left alignment, as the other
            // two work out x from it.
            if (needWidth)
                for (const QString &line : wr.lines)
                    tw = std::max(tw, fm.horizontalAdvance(line));
            // Taken from the summed millimetres, just as print() places each line, so the
            // rectangle's bottom and the line positions round alike.
            const int th = printer.cy(oy + size().top + wr.lineHeightMm * wr.lines.size()) - y1;
            const int x = m_alignment == Alignment::Left ? x1
                        : m_alignment == Alignment::Center ? x1 + (w - tw) / 2 : x1 + w - tw;
            f.rect = m_autoSize ? QRect(x, y1, tw, th) : QRect(x1, y1, w, h);
            f.lines = int(wr.lines.size());
            f.lineHeightMm = wr.lineHeightMm;
            return f;
        }
    }
    // Every row of a run prints the same texts: measure once. A text sure to
    // fit at its own size is not measured until its width is asked for.
    Measured &m = m_measured;
    // The room is part of the key because it changes with the element's place, and it also carries
    // the horizontal resolution. A width of -1 marks a text whose width has not been measured yet.
    if (!m.valid || m.text != text || m.screen != screen || m.dpiY != printer.dpiY() || m.room != room
        || m.minimum != m_fitMinimum || m.widthMm != m_fitWidthMm || m.smallestPoint != m_smallestPointSize) {
        m.valid = true;
        m.text = text;
        m.screen = screen;
        m.dpiY = printer.dpiY();
        m.room = room;
        m.minimum = m_fitMinimum;
        m.widthMm = m_fitWidthMm;
        m.smallestPoint = m_smallestPointSize;
        m.pageFont = m_base.page;
        m.fitted = text;
        m.width = -1;
        m.height = m_base.height;
        m.ascent = m_base.ascent;
        // While this holds, the height and ascent copied from m_base are right; a smaller font
        // clears it and both are read again below.
        bool ownSize = true;
        if (room < 0 || m_base.surelyWithin(text, room)) {
            // At its own size, as it is.
        } else if (fitToWidth) {
            const int own = text.isEmpty() ? 0 : QFontMetrics(m.pageFont).horizontalAdvance(text);
            if (own > room) {
                // Smaller type, half a point at a time, then cut with "…".
                QFont smaller = screen;
                const bool points = smaller.pixelSize() <= 0;
                const double size = points ? smaller.pointSizeF() : smaller.pixelSize() * 72.0 / kScreenPixelsPerInch;
                bool fits = false;
                ownSize = false;
                // From 10 points down to a smallest size of 8, this tries 9.5, 9, 8.5 and 8; the
                // tiny allowance keeps a rounding error from skipping the last. From 13 screen
                // pixels, which are 9.75 points, it ends at 8.25. If the font is already within
                // half a point of the smallest size, nothing is tried and the text is cut at its
                // own size.
                for (double pt = size - 0.5; pt >= m_smallestPointSize - 1e-9; pt -= 0.5) {
                    if (points)
                        smaller.setPointSizeF(pt);
                    else
                        smaller.setPixelSize(std::max(1, int(std::lround(pt * kScreenPixelsPerInch / 72.0))));
                    m.pageFont = printer.pageFont(smaller);
                    const int width = QFontMetrics(m.pageFont).horizontalAdvance(text);
                    if (width <= room) {
                        fits = true;
                        m.width = width;
                        break;
                    }
                }
                // With wrapping on, wrapped() has already found one line enough at the smallest
                // size. A small difference in the page's glyph widths must not cost the text its
                // end, so it stays whole.
                if (!fits && !m_wrap)
                    m.fitted = QFontMetrics(m.pageFont).elidedText(text, Qt::ElideRight, int(room));
            } else {
                m.width = own;
            }
        } else {
            // The element's own size first, then one screen pixel smaller at a time.
            const int own = int(std::ceil(screenPixelSize(screen)));
            // The first pass measures the font unchanged. A 10 point font counts as 14 pixels
            // (13.33 rounded up), so the next passes try 13, 12 and so on. The loop ends at
            // m_fitMinimum at the latest, where the text is cut; a font already at or below the
            // minimum is cut without getting smaller.
            for (int px = own;; --px) {
                if (px < own) {
                    QFont smaller = screen;
                    smaller.setPixelSize(std::max(1, px));
                    m.pageFont = printer.pageFont(smaller);
                    ownSize = false;
                }
                const QFontMetrics fm(m.pageFont);
                const int width = fm.horizontalAdvance(m.fitted);
                if (width <= room) {
                    m.width = width;
                    break;
                }
                if (px <= m_fitMinimum) {
                    m.fitted = cutToWidth(m.fitted, fm, room);
                    break;
                }
            }
        }
        if (!ownSize) {
            m.height = QFontMetrics(m.pageFont).height();
            m.ascent = QFontMetricsF(m.pageFont).ascent();
        }
    }
    // Makes up for the width left at -1 above, and for that of a cut text. The result stays in the
    // cache, so later rows with the same text do not measure again.
    if (needWidth && m.width < 0)
        m.width = QFontMetrics(m.pageFont).horizontalAdvance(m.fitted);
    f.font = m.pageFont;
    f.text = m.fitted;
    f.ascent = m.ascent;
    if (!m_autoSize) {
        f.rect = QRect(x1, y1, w, h);
        return f;
    }
    // A width that was not asked for is still -1 and becomes 0 here.
    const int tw = std::max(0, m.width), th = m.height;
    switch (m_alignment) {
    case Alignment::Left:
        f.rect = QRect(x1, y1, tw, th);
        break;
    case Alignment::Center:
        // A text wider than the element gives a negative offset and sticks out on both sides: 140
        // pixels in a width of 100 start 20 pixels to the left.
        f.rect = QRect(x1 + (w - tw) / 2, y1, tw, th);
        break;
    case Alignment::Right:
        f.rect = QRect(x1 + w - tw, y1, tw, th);
        break;
    }
    return f;
}

QRect TextElement::pageRect(const ReportPrinter &printer, double ox, double oy) const
{
    return fitted(printer, ox, oy).rect;
}

void TextElement::print(ReportPrinter &printer, double ox, double oy)
{
    QPainter *p = printer.painter();
    if (!p)
        return;
    const bool filled = m_color.isValid() && m_color.alpha() > 0;
    // A left-aligned text draws from its top-left corner: its width is not needed.
    const bool atPoint = m_alignment == Alignment::Left && !filled;
    const Fitted f = fitted(printer, ox, oy, !atPoint);
    if (f.lines > 1) {
        // Each line on its own baseline, one line height under the last.
        p->save();
        if (filled)
            p->fillRect(f.rect, m_color);
        p->setFont(f.font);
        p->setPen(m_fontColor);
        const QStringList lines = f.text.split(QLatin1Char('\n'));
        const QFontMetrics fm(f.font);
        const int x1 = printer.cx(ox + size().left);
        const int w = printer.cx(ox + size().left + size().width) - x1;
        for (int i = 0; i < lines.size(); ++i) {
            // Each top is rounded from its own millimetres, so rounding does not add up. With
            // lines of 2.54 mm at 203 dpi, 20.3 pixels each, tops counted from 0 are 0, 20 and 41,
            // where adding 20 each time would give 40.
            const double top = printer.cy(oy + size().top + i * f.lineHeightMm);
            int x = f.rect.x();
            // Each line is aligned by its own width, inside the block of the widest line when the
            // element sizes itself, otherwise inside the element's box.
            if (m_alignment != Alignment::Left) {
                const int lw = fm.horizontalAdvance(lines[i]);
                const int box = m_autoSize ? f.rect.width() : w;
                const int bx = m_autoSize ? f.rect.x() : x1;
                x = m_alignment == Alignment::Center ? bx + (box - lw) / 2 : bx + box - lw;
            }
            p->drawText(QPointF(x, top + f.ascent), lines[i]);
        }
        p->restore();
        return;
    }
    if (atPoint && plainLine(f.text)) {
        // Shaped once, on the baseline a top-aligned line has in its
        // rectangle; only the font and the pen change, and change back.
        if (f.text.isEmpty())
            return;
        const QFont font = p->font();
        const QPen pen = p->pen();
        p->setFont(f.font);
        p->setPen(m_fontColor);
        p->drawText(QPointF(f.rect.x(), f.rect.y() + f.ascent), f.text);
        p->setFont(font);
        p->setPen(pen);
        return;
    }
    p->save();
    if (filled)
        p->fillRect(f.rect, m_color);
    p->setFont(f.font);
    p->setPen(m_fontColor);
    {
        // TextDontClip lets a text larger than its box run over the edge, and TextSingleLine keeps
        // line breaks in it from starting new lines.
        int flags = Qt::TextSingleLine | Qt::AlignTop | Qt::TextDontClip;
        flags |= m_alignment == Alignment::Left ? Qt::AlignLeft
               : m_alignment == Alignment::Center ? Qt::AlignHCenter
                                                 : Qt::AlignRight;
        p->drawText(f.rect, flags, f.text);
    }
    p->restore();
}

// ---- Band ----

Band::Band(Report &report, Kind kind, double heightMm) : m_report(report), m_kind(kind), m_height(heightMm) {}
Band::~Band() = default;

// A negative width means that none was set, and the band then follows the report's printable
// width.
double Band::widthMm() const { return m_width >= 0 ? m_width : m_report.printableWidthMm(); }

// The band owns the element from here on, and the pointer returned is valid until destroy(),
// destroyAll() or the end of the band. Elements print in the order they were adopted, so later
// ones lie over earlier ones.
Printable *Band::adopt(std::unique_ptr<Printable> element)
{
    Printable *raw = element.get();
    raw->m_band = this;
    m_elements.push_back(std::move(element));
    return raw;
}

// Compares addresses only; a pointer that is not in this band changes nothing.
void Band::destroy(Printable *element)
{
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [element](const std::unique_ptr<Printable> &e) { return e.get() == element; }),
                     m_elements.end());
}

void Band::destroyAll() { m_elements.clear(); }

Printable *Band::find(const QString &name) const
{
    for (const auto &e : m_elements)
        if (e->name().compare(name, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

void Band::print(ReportPrinter &printer, double ox, double oy)
{
    // Runs before the colour and the elements' visibility are read, so it can still change them.
    // The height has already been used to find the band's place by now; beforePlace is the point
    // to set it.
    if (beforePrint)
        beforePrint(*this);
    if (QPainter *p = printer.painter(); p && m_color.isValid() && m_color.alpha() > 0) {
        const int x1 = printer.cx(ox), y1 = printer.cy(oy);
        p->fillRect(QRect(x1, y1, printer.cx(ox + widthMm()) - x1, printer.cy(oy + m_height) - y1), m_color);
    }
    for (const auto &e : m_elements)
        if (e->isVisible())
            e->print(printer, ox, oy);
}

// ---- sinks ----

PageSink::~PageSink() = default;

ImagePageSink::ImagePageSink(double widthMm, double heightMm, double dpiX, double dpiY)
    : m_widthMm(widthMm), m_heightMm(heightMm), m_dpiX(dpiX), m_dpiY(dpiY)
{
}

ImagePageSink::~ImagePageSink() { endPage(); }

QPainter *ImagePageSink::beginPage(int)
{
    // The open painter draws on an image inside m_pages, and appending to the list may move that
    // image, so the painter has to end first.
    endPage();
    // At least one pixel each way, as a painter cannot open on an empty image.
    QImage img(std::max(1, mmToPixels(m_widthMm, m_dpiX)), std::max(1, mmToPixels(m_heightMm, m_dpiY)),
               QImage::Format_RGB32);
    img.setDotsPerMeterX(nearest(m_dpiX * 1000.0 / kMmPerInch));
    img.setDotsPerMeterY(nearest(m_dpiY * 1000.0 / kMmPerInch));
    img.fill(Qt::white);
    m_pages.append(img);
    // Opened on the image in the list, not on the local one, so that the drawing ends up in
    // pages().
    m_painter = std::make_unique<QPainter>(&m_pages.last());
    return m_painter.get();
}

void ImagePageSink::endPage()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

PdfPageSink::PdfPageSink(const QString &path, double widthMm, double heightMm, int dpi, const QString &title)
    : m_writer(std::make_unique<QPdfWriter>(path))
{
    m_writer->setResolution(dpi);
    m_writer->setPageLayout(QPageLayout(paperSize(widthMm, heightMm), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_writer->setCreator(QStringLiteral("Velmora"));
    if (!title.isEmpty())
        m_writer->setTitle(title);
}

PdfPageSink::~PdfPageSink()
{
    // After a run that stopped before finish() the painter is still open; it must end while the
    // writer exists.
    if (m_painter)
        m_painter->end();
}

double PdfPageSink::dpiX() const { return m_writer->resolution(); }
double PdfPageSink::dpiY() const { return m_writer->resolution(); }

QPainter *PdfPageSink::beginPage(int number)
{
    // One painter serves the whole document, so a later page needs the painter opened for page 1
    // and only asks the writer for a new sheet.
    if (number > 1) {
        if (!m_painter || !m_writer->newPage()) {
            m_ok = false;
            return nullptr;
        }
        return m_painter.get();
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        m_ok = false;
        m_painter.reset();
        return nullptr;
    }
    return m_painter.get();
}

// Nothing to close here: a page ends with the next newPage() or with finish().
void PdfPageSink::endPage() {}

bool PdfPageSink::finish()
{
    if (m_painter) {
        m_ok = m_painter->end() && m_ok;
        m_painter.reset();
    }
    return m_ok;
}

// ---- Report ----

Report::Report(double pageWidthMm, double pageHeightMm) : m_pageWidth(pageWidthMm), m_pageHeight(pageHeightMm)
{
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPointSize(10);
}

Report::~Report() = default;

void Report::setPageSize(double widthMm, double heightMm)
{
    m_pageWidth = widthMm;
    m_pageHeight = heightMm;
}

void Report::setMargins(double leftMm, double topMm, double rightMm, double bottomMm)
{
    m_left = leftMm;
    m_top = topMm;
    m_right = rightMm;
    m_bottom = bottomMm;
}

// Makes the band at first use, with a height of 0, so there is at most one of each kind made this
// way. The bands are held by pointer, so a reference stays good when others are added.
Band &Report::band(Band::Kind kind)
{
    if (Band *b = findBand(kind))
        return *b;
    m_bands.push_back(std::make_unique<Band>(*this, kind, 0.0));
    return *m_bands.back();
}

Band *Report::findBand(Band::Kind kind) const
{
    for (const auto &b : m_bands)
        if (b->kind() == kind)
            return b.get();
    return nullptr;
}

Printable *Report::findElement(const QString &name) const
{
    for (const auto &b : m_bands)
        if (Printable *e = b->find(name))
            return e;
    return nullptr;
}

// A band that is switched off counts as absent and takes no height. The result is fixed when
// taken: a band switched on or off during a run has no effect on that run. With a page of 297 mm,
// a bottom margin of 10 and a footer of 8, the limit is 279.
Report::Layout Report::layout() const
{
    auto enabled = [this](Band::Kind k) -> Band * {
        Band *b = findBand(k);
        return b && b->isEnabled() ? b : nullptr;
    };
    Layout l;
    l.header = enabled(Band::Kind::PageHeader);
    l.title = enabled(Band::Kind::Title);
    l.columnHeader = enabled(Band::Kind::ColumnHeader);
    l.detail = enabled(Band::Kind::Detail);
    l.summary = enabled(Band::Kind::Summary);
    l.footer = enabled(Band::Kind::PageFooter);
    l.bottomLimit = m_pageHeight - m_bottom - (l.footer ? l.footer->heightMm() : 0.0);
    return l;
}

bool Report::Layout::startsNewPage(double y, double bandHeight, double pageStartY) const
{
    const double eps = 1e-9;
    // With a limit of 279, a band of 9 mm at 270 ends exactly on it and stays; the allowance
    // covers the error of summed heights. A band still at the top of the page stays there even
    // when it is too tall, since a new page would offer no more room.
    return y + bandHeight > bottomLimit + eps && y > pageStartY + eps;
}

// Adds up the same heights as startPage(), without drawing. The two must change together, or
// PagedRun would break pages elsewhere than run() does.
double Report::pageStartY(const Layout &l, int page) const
{
    double y = m_top;
    if (l.header)
        y += l.header->heightMm();
    if (l.title && page == 1)
        y += l.title->heightMm();
    if (l.columnHeader)
        y += l.columnHeader->heightMm();
    return y;
}

// On success `y` is the place below the headings where the first row goes. When the sink gives no
// painter, nothing is drawn and `y` is left as it was.
bool Report::startPage(const Layout &l, PageSink &sink, ReportPrinter &printer, int page, double &y)
{
    QPainter *p = sink.beginPage(page);
    if (!p)
        return false;
    // A fresh page canvas: black pen, solid white brush, the report's font.
    p->setPen(QPen(Qt::black));
    p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    p->setFont(printer.pageFont(m_font));
    printer.beginPage(p, page);
    y = m_top;
    if (l.header) {
        l.header->print(printer, m_left, y);
        y += l.header->heightMm();
    }
    if (l.title && page == 1) {
        l.title->print(printer, m_left, y);
        y += l.title->heightMm();
    }
    if (l.columnHeader) {
        l.columnHeader->print(printer, m_left, y);
        y += l.columnHeader->heightMm();
    }
    return true;
}

void Report::endPage(const Layout &l, PageSink &sink, ReportPrinter &printer)
{
    // Placed from the bottom of the page, not from the cursor, so it stands in the same place on a
    // half-filled last page.
    if (l.footer)
        l.footer->print(printer, m_left, m_pageHeight - m_bottom - l.footer->heightMm());
    printer.endPage();
    sink.endPage();
}

// Returns the number of pages, or 0 when a page could not be started, pageDone stopped the run or
// the sink could not finish. On an early stop finish() is not called, so the sink's destructor has
// to end an open painter.
int Report::run(PageSink &sink)
{
    for (const auto &b : m_bands)
        for (const auto &e : b->elements())
            e->prepare();
    if (beforePrint)
        beforePrint();

    ReportPrinter printer(sink.dpiX(), sink.dpiY());
    // Taken after beforePrint, which may still change bands, heights or margins.
    const Layout l = layout();
    int page = 0;
    double y = 0;
    double pageStart = 0;
    bool failed = false;

    auto start = [&]() {
        ++page;
        failed = !startPage(l, sink, printer, page, y);
        // Remembers the cursor just below the headings, by which startsNewPage() tells the first
        // band of a page.
        pageStart = y;
    };
    // Prints `b` at the cursor, on a new page when it does not fit.
    auto place = [&](Band &b) {
        // Comes before the test for room because it may give the band another height for this row.
        if (b.beforePlace)
            b.beforePlace(b);
        if (l.startsNewPage(y, b.heightMm(), pageStart)) {
            endPage(l, sink, printer);
            // The page is already closed at this point, so a false from pageDone stops the run
            // between two pages.
            if (pageDone && !pageDone(page)) {
                failed = true;
                return;
            }
            start();
            if (failed)
                return;
        }
        b.print(printer, m_left, y);
        y += b.heightMm();
    };

    start();
    if (failed)
        return 0;
    if (l.detail) {
        // needData is asked before each row, so a report without rows prints no detail at all.
        // Without needData the detail band prints exactly once.
        if (needData) {
            while (needData()) {
                place(*l.detail);
                if (failed)
                    return 0;
            }
        } else {
            place(*l.detail);
        }
    }
    if (failed)
        return 0;
    if (l.summary)
        place(*l.summary);
    if (failed)
        return 0;
    endPage(l, sink, printer);
    if (pageDone && !pageDone(page))
        return 0;
    // The sink may fail only at the end, when it closes its output, so the pages count only after
    // finish() agrees.
    return sink.finish() ? page : 0;
}

// ---- PagedRun ----

PagedRun::PagedRun(Report &report) : m_report(report)
{
    for (const auto &b : report.m_bands)
        for (const auto &e : b->elements())
            e->prepare();
    if (report.beforePrint)
        report.beforePrint();

    const Report::Layout l = report.layout();
    // Rows can be laid out ahead only when they can be counted and reached by number; without a
    // detail band or either function there are none.
    const int rows = l.detail && report.rowCount && report.seekRow ? std::max(0, report.rowCount()) : 0;
    // Rows of their own heights are visited once, in order; the others all
    // have the band's height.
    const bool ownHeights = l.detail && l.detail->beforePlace && rows > 0;
    // Measuring rows of their own heights moves the data, so the current row is noted here and
    // sought again afterwards; -1 means there is nothing to go back to.
    const int current = ownHeights && report.currentRow ? report.currentRow() : -1;
    int row = 0; // the next row to lay out
    auto heightOf = [&](int r) {
        if (!ownHeights)
            return l.detail->heightMm();
        if (!report.seekRow(r))
            return l.detail->heightMm();
        l.detail->beforePlace(*l.detail);
        return l.detail->heightMm();
    };
    // The rows a page starting at `start` takes, at most `left`; and where
    // the cursor is after them (added row by row, as a run adds them).
    double pending = -1; // the height of row `row` when taken but not placed
    // With a start of 20, a limit of 50 and rows of 12, the cursor goes to 32 and 44; the third
    // row would end at 56, so the page takes two. Its height waits in `pending` for the next page,
    // which spares a second visit. The first row is taken whatever its height, so each page makes
    // progress and the loop below ends. `y` is left where a summary would follow.
    auto fill = [&](double start, int left, double &y) {
        int n = 0;
        y = start;
        while (n < left) {
            const double h = pending >= 0 ? pending : heightOf(row);
            if (n > 0 && l.startsNewPage(y, h, start)) {
                pending = h;
                break;
            }
            pending = -1;
            y += h;
            ++n;
            ++row;
        }
        return n;
    };
    int first = 0;
    double y = 0;
    double start = report.pageStartY(l, 1);
    // Added even when there are no rows, so that headings and summary have a page and the count is
    // at least 1.
    m_pages.push_back({0, fill(start, rows, y), false});
    first = m_pages.back().rows;
    while (first < rows) {
        start = report.pageStartY(l, int(m_pages.size()) + 1);
        m_pages.push_back({first, fill(start, rows - first, y), false});
        first += m_pages.back().rows;
    }
    if (ownHeights && current >= 0)
        report.seekRow(current);
    if (l.summary) {
        if (l.summary->beforePlace)
            l.summary->beforePlace(*l.summary);
        // The same test as in run(): the summary goes under the last rows if it fits, otherwise on
        // a page of its own without rows.
        if (l.startsNewPage(y, l.summary->heightMm(), start))
            m_pages.push_back({rows, 0, true});
        else
            m_pages.back().summary = true;
    }
}

namespace {

// A sink's first page, numbered as another page of the report.
class OnePageSink : public PageSink {
public:
    explicit OnePageSink(PageSink &sink) : m_sink(sink) {}
    double dpiX() const override { return m_sink.dpiX(); }
    double dpiY() const override { return m_sink.dpiY(); }
    // The printer and PDF sinks open their painter only for page 1, so a page drawn alone must
    // come to them as the first. The bands still get the real number through ReportPrinter.
    QPainter *beginPage(int) override { return m_sink.beginPage(1); }
    void endPage() override { m_sink.endPage(); }
    bool finish() override { return m_sink.finish(); }

private:
    PageSink &m_sink;
};

} // namespace

// Relies on the page table made in the constructor, while bands and heights are read again now;
// rows or heights changed in between would no longer match the table. Drawing moves the data to
// the last row of the page and leaves it there.
bool PagedRun::drawPage(int number, PageSink &target)
{
    if (number < 1 || number > pageCount())
        return false;
    const Page &pg = m_pages[size_t(number - 1)];
    Report &r = m_report;
    const Report::Layout l = r.layout();
    OnePageSink sink(target);
    ReportPrinter printer(sink.dpiX(), sink.dpiY());
    double y = 0;
    if (!r.startPage(l, sink, printer, number, y))
        return false;
    for (int i = 0; i < pg.rows && l.detail; ++i) {
        if (!r.seekRow(pg.firstRow + i))
            break;
        // Called again for each row, as the band's height still belongs to whichever row was
        // visited last.
        if (l.detail->beforePlace)
            l.detail->beforePlace(*l.detail);
        l.detail->print(printer, r.m_left, y);
        y += l.detail->heightMm();
    }
    if (pg.summary && l.summary) {
        if (l.summary->beforePlace)
            l.summary->beforePlace(*l.summary);
        l.summary->print(printer, r.m_left, y);
    }
    r.endPage(l, sink, printer);
    return sink.finish();
}

QImage PagedRun::renderPage(int number, double dpiX, double dpiY)
{
    ImagePageSink sink(m_report.pageWidthMm(), m_report.pageHeightMm(), dpiX, dpiY);
    if (!drawPage(number, sink))
        return QImage();
    // The painter has to be off the image before it is handed out.
    sink.endPage();
    return sink.pages().value(0);
}

QList<QImage> Report::renderImages(double dpiX, double dpiY)
{
    ImagePageSink sink(m_pageWidth, m_pageHeight, dpiX, dpiY);
    // The result is not looked at: pages drawn before a stop are still returned.
    run(sink);
    return sink.pages();
}

bool Report::writePdf(const QString &path, int dpi, const QString &title)
{
    PdfPageSink sink(path, m_pageWidth, m_pageHeight, dpi, title);
    return run(sink) > 0;
}

} // namespace velmora::page
