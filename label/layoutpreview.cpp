/*
 * Draws the first label page of the layout being edited, reports what would not print readably,
 * and turns drags on the picture into new field values. The fields on the screen board are the
 * single source of the layout: a typed change or a drag ends in refresh(), which reads the fields,
 * rebuilds the report's elements, runs the report into an image, and then measures those same
 * elements for the pick rectangles and the marks. A drag therefore writes fields and never moves
 * an element directly. The product row, print parameters, switches and printer resolution come
 * from the optional functions of m_source, each with a default when unset.
 */
#include "label/layoutpreview.h"

#include "barcode/barcode.h"
#include "barcode/element.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelnames.h"
#include "label/layoutscreen.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace velmora::label {

namespace {

LabelRow withClock(LabelRow row, const QString &clock, const QString &date)
{
    // One reading of the clock serves both texts, so a time before midnight cannot be paired with
    // the date after it.
    const QDateTime now = QDateTime::currentDateTime();
    row.clock = clock.isEmpty() ? formatTime(now.time()) : clock;
    row.date = date.isEmpty() ? formatDate(now.date()) : date;
    return row;
}

ComposeInput sampleProduct()
{
    ComposeInput in;
    in.product.barcode = QStringLiteral("00001");
    in.product.name = QStringLiteral("Örnek Ürün");
    in.product.stockNumber = 1;
    in.product.salePrice = 89.90;
    in.product.saleType = QStringLiteral("KİLO");
    in.mode = mode::weighed;
    in.manualWeight = QStringLiteral("1250");
    return in;
}

// The composed fields when composition gives a label with a barcode value.
bool composed(const ComposeInput &in, LabelFields &fields)
{
    const ComposeResult r = composeLabel(in);
    if (r.stop == ComposeResult::Stop::Done && !r.fields.barcodeValue.trimmed().isEmpty()) {
        fields = r.fields;
        return true;
    }
    // An "ADET" product whose own barcode is not 13 characters: the print
    // takes the fields as they stand.
    if (r.stop == ComposeResult::Stop::Unchanged && !in.fields.barcodeValue.trimmed().isEmpty()) {
        fields = in.fields;
        return true;
    }
    // `fields` is untouched on this path, so a caller can offer the same row to another attempt.
    return false;
}

// The movable elements: the prefix of their names on the band, the
// operator's name and the spin fields that place them.
struct Movable {
    const char *prefix;
    const char *title;
    // The y field is the next number: "QRBarcode" has 9, so SpinEdit9 holds its BarkodX and
    // SpinEdit10 its BarkodY.
    int xSpin; // SpinEditN
};
constexpr Movable kMovable[] = {
    {"QrLabela", "Saat Tarih", 3}, {"QrLabelb", "Stok Adı", 5}, {"QrLabelc", "Fiyat+mesaj", 7},
    {"QrLabeld", "Ağırlık", 11},   {"QRBarcode", "Barkod", 9},
};

// The operator's name of an element, with its column after the first.
QString titleOf(const QString &name, int *xSpin = nullptr)
{
    QString title;
    QString prefix;
    for (const Movable &m : kMovable)
        if (name.startsWith(QLatin1String(m.prefix))) {
            title = QString::fromUtf8(m.title);
            prefix = QLatin1String(m.prefix);
            if (xSpin)
                *xSpin = m.xSpin;
        }
    // The text line under the barcode gets a title for the marks but leaves `xSpin` as the caller
    // set it, which is how findItems knows that it cannot be dragged.
    if (title.isEmpty() && name.startsWith(QLatin1String("QRLabelyazi"))) {
        title = QStringLiteral("Barkod yazısı");
        prefix = QStringLiteral("QRLabelyazi");
    }
    if (title.isEmpty())
        return name;
    // What follows the prefix is the column counted from 0: "QRBarcode1" becomes "Barkod (2.
    // kolon)", while a bare "QRBarcode" converts to 0 and keeps the plain title.
    const int column = name.mid(prefix.size()).toInt();
    return column > 0 ? QStringLiteral("%1 (%2. kolon)").arg(title).arg(column + 1) : title;
}

QString mm(double v) { return formatNumber(v, QStringLiteral("0.#")); }

// The first page of a run; the run ends where a second page would start.
class FirstPageSink : public page::ImagePageSink {
public:
    using ImagePageSink::ImagePageSink;
    // Without this stop, a run with a high row count would be drawn in full at each change of a
    // field, although render keeps only the first page.
    QPainter *beginPage(int number) override { return number == 1 ? ImagePageSink::beginPage(number) : nullptr; }
};

// The spin field of a key and back: SpinEdit1 is EtiketX, the third key.
QString spinName(int number) { return QStringLiteral("SpinEdit%1").arg(number); }
// The number starts after the eight characters of "SpinEdit", and the two barcode sizes come first
// in keys(): "SpinEdit9" gives index 10, BarkodX.
QString keyOfSpin(const QString &spin) { return LabelLayout::keys().value(spin.mid(8).toInt() + 1); }

} // namespace

LabelRow sampleLabelRow(const QString &clock, const QString &date)
{
    LabelRow row;
    composed(sampleProduct(), row.fields);
    return withClock(row, clock, date);
}

// Falls back in steps so that there is something to place: the product on the screen as entered,
// then the same product with a typical weight and quantity, then the sample. The sample is also
// used at once when both barcode and name are blank.
LabelRow layoutLabelRow(const ComposeInput &screen, const QString &currencySuffix, const QString &clock,
                        const QString &date)
{
    if (screen.product.barcode.trimmed().isEmpty() && screen.product.name.trimmed().isEmpty())
        return sampleLabelRow(clock, date);
    // As the print command: the currency suffix goes on the price line first.
    ComposeInput in = screen;
    // The suffix goes on a copy, so repeated previews do not pile it up on the screen's own price
    // line. `typical` below is copied after this and has it once too.
    in.fields.priceLine += currencySuffix;
    LabelRow row;
    if (composed(in, row.fields))
        return withClock(row, clock, date);
    ComposeInput typical = in;
    typical.manualWeight = QStringLiteral("1000");
    typical.quantity = in.mode == mode::metre ? QStringLiteral("100") : QStringLiteral("1");
    if (composed(typical, row.fields))
        return withClock(row, clock, date);
    return sampleLabelRow(clock, date);
}

// ---------------------------------------------------------------- the drawing

LayoutPreview::LayoutPreview(ScreenBoard &board, LayoutPreviewSource source, QObject *parent)
    : QObject(parent), m_board(board), m_source(std::move(source))
{
    const QString width = names::layoutBarcodeWidth, height = names::layoutBarcodeHeight;
    const QStringList spins = LayoutScreen::spinNames();
    // The name filter also keeps refresh()'s own write of names::layoutMarks from starting another
    // refresh. A change in what m_source supplies is not noticed here and needs a call of
    // refresh().
    connect(&m_board, &ScreenBoard::textChanged, this, [this, width, height, spins](const QString &name) {
        if (!m_refreshing && (name == width || name == height || spins.contains(name)))
            refresh();
    });
    // The changed() signal of this first refresh comes before an outside listener can be
    // connected, so a view has to read the initial state itself.
    refresh();
}

QRectF LayoutPreview::labelRectMm() const
{
    return QRectF(0, 0, LabelReport::kPageWidthMm, LabelReport::kPageHeightMm);
}

// With 2 mm margins on the 58 x 40 mm page this spans 2 to 56 mm across and 2 to 38 mm down.
QRectF LayoutPreview::printedAreaMm() const
{
    const double m = LabelReport::kMarginMm;
    return QRectF(m, m, LabelReport::kPageWidthMm - 2 * m, LabelReport::kPageHeightMm - 2 * m);
}

// Text in a size field that is not a number reads as 0 here, whereas readLabelLayout throws for
// it, so a half-typed value does not stop the preview.
LabelLayout LayoutPreview::layoutFromFields() const
{
    LabelLayout l;
    const QStringList &keys = LabelLayout::keys();
    // The size fields hold up to three digits; an empty one reads as a missing key.
    l.Barkod_Genislik = m_board.text(names::layoutBarcodeWidth).trimmed().toInt();
    l.Barkod_Yukseklik = m_board.text(names::layoutBarcodeHeight).trimmed().toInt();
    // Index i + 2 skips the two barcode sizes. This agrees with keyOfSpin only while spinNames()
    // lists SpinEdit1 to SpinEdit12 in numeric order.
    for (int i = 0; i < 12; ++i)
        l.member(keys[i + 2]) = spinValue(m_board.text(LayoutScreen::spinNames()[i]));
    // Within what the label holds, as the print reads the saved file.
    for (const QString &k : keys) {
        // A barcode width typed as 120 becomes 58 and a height of 100 becomes 40, while EtiketY
        // may go up to 151 because it counts screen pixels.
        const LayoutLimits lim = layoutLimits(k);
        l.member(k) = std::clamp(l.member(k), lim.min, lim.max);
    }
    return l;
}

void LayoutPreview::refresh()
{
    m_layout = layoutFromFields();
    const LabelRow row = m_source.row ? m_source.row() : sampleLabelRow(QString(), QString());
    const LabelPrintParams params = m_source.params ? m_source.params() : LabelPrintParams{};
    const LabelSwitches switches = m_source.switches ? m_source.switches() : LabelSwitches{};
    const double reported = m_source.printerDpi ? m_source.printerDpi() : 0.0;
    // A resolution of zero or less counts as unknown. The value chosen here is used for the
    // drawing, the measuring and the print check alike, so the three agree.
    m_dpi = reported > 0 ? reported : kUnknownPrinterDpi;

    // As the print command builds the label: in "40*58" the band is as high as
    // "EtiketY", otherwise as the main screen's report has it.
    if (params.format == kFormat4058)
        m_report.setBandHeightPixels(m_layout.EtiketY);
    else if (m_source.bandHeightMm)
        m_report.band().setHeightMm(m_source.bandHeightMm());
    else
        m_report.setBandHeightPixels(LabelReport::kBandHeightPixels);
    m_report.buildElements(m_layout, params, switches);
    // The run must come before the two searches: it fills the elements with the row's texts, and
    // both searches measure the texts the elements then hold.
    render(row);
    findItems();
    findMarks(row);
    // With no marks the text is empty, which clears the message of an earlier refresh.
    m_board.setText(names::layoutMarks, markText());
    Q_EMIT changed();
}

void LayoutPreview::render(const LabelRow &row)
{
    // The row is captured by value because the function stays in m_report after this call has
    // returned.
    m_report.rowSource = [row] { return row; };
    page::Report &r = m_report.report();
    FirstPageSink sink(r.pageWidthMm(), r.pageHeightMm(), m_dpi, m_dpi);
    r.run(sink);
    // value(0) gives a null image rather than failing when the run produced no page.
    m_page = sink.pages().value(0);
}

void LayoutPreview::findItems()
{
    m_items.clear();
    const page::Report &r = m_report.report();
    const page::ReportPrinter printer(m_dpi, m_dpi);
    // Millimetres per printer dot, about 0.125 at 203 dpi. Fitted texts are measured in dots, and
    // the rectangles are kept in millimetres of the page.
    const double px = page::kMmPerInch / m_dpi;
    for (page::Printable *e : m_report.builtElements()) {
        int xSpin = 0;
        const QString title = titleOf(e->name(), &xSpin);
        if (xSpin == 0)
            continue; // the barcode's text line follows the barcode's size
        QRectF rect;
        if (auto *t = dynamic_cast<page::TextElement *>(e)) {
            const page::TextElement::Fitted f = t->fitted(printer, r.leftMarginMm(), r.topMarginMm());
            // A text of which nothing is drawn leaves nothing to pick up; findMarks reports it if
            // the element does have a text.
            if (f.text.isEmpty())
                continue;
            rect = QRectF(f.rect.left() * px, f.rect.top() * px, f.rect.width() * px, f.rect.height() * px);
        } else {
            const page::PrintableSize &s = e->size();
            // An element's place counts from the band's corner, so the margins are added: left 5
            // with a 2 mm margin lies 7 mm from the page edge. Adding only the top margin places
            // it for the first row on the page.
            rect = QRectF(r.leftMarginMm() + s.left, r.topMarginMm() + s.top, s.width, s.height);
        }
        // Elements of further columns carry the same two fields as the first column, so dragging
        // one of them changes the place for all columns.
        m_items.push_back(Item{e->name(), title, rect, spinName(xSpin), spinName(xSpin + 1)});
    }
}

void LayoutPreview::findMarks(const LabelRow &row)
{
    m_marks.clear();
    const QRectF area = printedAreaMm();
    const double px = page::kMmPerInch / m_dpi;
    const double eps = 1e-6;
    const QString where = QStringLiteral("basılan alan soldan %1–%2 mm, üstten %3–%4 mm")
                              .arg(mm(area.left()), mm(area.right()), mm(area.top()), mm(area.bottom()));
    // Elements outside the printed area. A text may reach one printer dot
    // over, as the print allows for its rounding.
    const page::Report &r = m_report.report();
    const page::ReportPrinter printer(m_dpi, m_dpi);
    for (page::Printable *e : m_report.builtElements()) {
        QRectF rect;
        double slack = eps;
        bool nothingFits = false;
        if (auto *t = dynamic_cast<page::TextElement *>(e)) {
            // A row without this text is no fault, unlike a text that is present but has no room,
            // which is marked below wherever it lies.
            if (t->text().isEmpty())
                continue;
            const page::TextElement::Fitted f = t->fitted(printer, r.leftMarginMm(), r.topMarginMm());
            rect = QRectF(f.rect.left() * px, f.rect.top() * px, f.rect.width() * px, f.rect.height() * px);
            nothingFits = f.text.isEmpty();
            // There is no fitted rectangle to show, so the mark gets an empty one at the element's
            // own place.
            if (nothingFits)
                rect = QRectF(r.leftMarginMm() + t->size().left, r.topMarginMm() + t->size().top, 0, 0);
            // At 203 dpi a text whose right edge is at 56.1 mm passes and one at 56.2 mm is
            // marked. The barcode has only the tiny allowance for floating-point error.
            slack = px + eps;
        } else {
            const page::PrintableSize &s = e->size();
            rect = QRectF(r.leftMarginMm() + s.left, r.topMarginMm() + s.top, s.width, s.height);
        }
        if (nothingFits || rect.left() < area.left() - slack || rect.right() > area.right() + slack
            || rect.top() < area.top() - slack || rect.bottom() > area.bottom() + slack)
            m_marks.push_back(Mark{e->name(), rect,
                                   QStringLiteral("'%1' etiketin basılan alanının dışına taşıyor: soldan %2–%3 mm, "
                                                  "üstten %4–%5 mm (%6)")
                                       .arg(titleOf(e->name()), mm(rect.left()), mm(rect.right()), mm(rect.top()),
                                            mm(rect.bottom()), where)});
    }
    // Barcodes whose narrowest bar is under two printer dots.
    for (page::Printable *e : m_report.builtElements()) {
        auto *bar = dynamic_cast<barcode::TQRBarcode *>(e);
        if (!bar)
            continue;
        const page::PrintableSize &s = bar->size();
        const double x = r.leftMarginMm() + s.left, y = r.topMarginMm() + s.top;
        // Measures the symbol as it would be at another width, with its place, height and content
        // unchanged, so the search below can try widths without altering the element.
        const auto narrowest = [&](double widthMm) {
            barcode::BarcodeRequest q;
            q.kind = int(bar->barCodeType());
            q.text = bar->textBytes();
            // The distance between the two converted edges, not the width converted by itself, so
            // that any rounding is that of the edges at their place on the page.
            q.width = printer.cx(x + widthMm) - printer.cx(x);
            q.height = printer.cy(y + s.height) - printer.cy(y);
            q.screenPpi = barcode::roundHalfEven(bar->screenDpiX());
            q.barColor = bar->barColor();
            q.background = bar->color();
            q.clearZone = bar->clearZone();
            return barcode::measureSymbol(q).narrowest;
        };
        const int dots = narrowest(s.width);
        if (dots <= 0 || dots >= kMinimumModuleDots)
            continue; // nothing drawn is for the print's own check below
        int need = -1;
        // The field takes whole millimetres, so the search starts at the next one: a width of 30
        // tries 31 first. It stops at the first width that gives enough dots, or after 58 with
        // `need` still -1, which selects the other message.
        for (int w = int(std::floor(s.width)) + 1; w <= kLabelWidthMm && need < 0; ++w)
            if (narrowest(w) >= kMinimumModuleDots)
                need = w;
        const QString head = QStringLiteral("'%1' çizgileri %2 dpi yazıcıda %3 nokta inceliğinde, okunmaz: en az %4 nokta olmalı")
                                 .arg(titleOf(e->name()), mm(m_dpi))
                                 .arg(dots)
                                 .arg(kMinimumModuleDots);
        m_marks.push_back(Mark{e->name(), QRectF(x, y, s.width, s.height),
                               need > 0 ? head + QStringLiteral("; Barkod Genişlik en az %1 mm").arg(need)
                                        : head + QStringLiteral("; bu etikete sığacak genişlik yok")});
    }
    // What the print command itself would refuse.
    if (m_marks.empty()) {
        // Asked only when nothing is marked yet, so a fault already explained is not listed again
        // in other words. The refusal is just a text, hence a mark without element name or
        // rectangle.
        const QString refused = m_report.checkPrintable(row, m_dpi);
        if (!refused.isEmpty())
            m_marks.push_back(Mark{QString(), QRectF(), refused});
    }
}

QString LayoutPreview::markText() const
{
    QStringList lines;
    for (const Mark &m : m_marks)
        lines << m.text;
    return lines.join(QLatin1Char('\n'));
}

int LayoutPreview::itemAt(QPointF p) const
{
    // The last drawn is on top; thin texts are picked within half a millimetre.
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (m_items[size_t(i)].rectMm.adjusted(-0.5, -0.5, 0.5, 0.5).contains(p))
            return i;
    return -1;
}

bool LayoutPreview::beginDrag(QPointF p)
{
    const int i = itemAt(p);
    // Cleared before the miss is returned, so pressing beside the elements also ends a drag left
    // open.
    m_drag = Drag{};
    if (i < 0)
        return false;
    const Item &item = m_items[size_t(i)];
    // A copy, because each refresh during the drag empties and refills m_items, and a reference or
    // index into it would not stay valid.
    m_drag.item = item;
    m_drag.active = true;
    m_drag.start = p;
    // The field values at the start stay fixed during the drag. dragTo adds the whole distance
    // from the start to them, so rounding does not add up over many small moves.
    m_drag.x = m_layout.value(keyOfSpin(item.xField));
    m_drag.y = m_layout.value(keyOfSpin(item.yField));
    return true;
}

void LayoutPreview::dragTo(QPointF p)
{
    if (!m_drag.active)
        return;
    const Item &item = m_drag.item;
    // Whole millimetres, within what the fields and the label take.
    const auto place = [](int from, double by, const QString &key) {
        const int most = std::min(kSpinMax, layoutLimits(key).max);
        // From 10, a move of 3.4 mm gives 13 and one of 3.6 mm gives 14. A place beyond the limit
        // stops there, at most 58 across and 40 down.
        return std::clamp(int(std::lround(from + by)), kSpinMin, most);
    };
    const int x = place(m_drag.x, p.x() - m_drag.start.x(), keyOfSpin(item.xField));
    const int y = place(m_drag.y, p.y() - m_drag.start.y(), keyOfSpin(item.yField));
    const QString xs = QString::number(x), ys = QString::number(y);
    // Pointer moves within the same millimetre end here, without a rebuild and a new drawing.
    if (m_board.text(item.xField) == xs && m_board.text(item.yField) == ys)
        return;
    // Both fields, then one redraw.
    m_refreshing = true;
    // Unless silenced by m_refreshing, the constructor's handler would redraw after this first
    // write, with the new x and the old y. The explicit refresh() below replaces both of its
    // calls.
    m_board.setText(item.xField, xs);
    m_board.setText(item.yField, ys);
    m_refreshing = false;
    refresh();
}

// The fields already hold the last place, so there is nothing to store. Later calls of dragTo do
// nothing until beginDrag finds an element again.
void LayoutPreview::endDrag() { m_drag = Drag{}; }

} // namespace velmora::label
