// The page model: the station's own small report engine, in millimetres.
//
// A Report is a page (width, height and four margins in mm, a default font)
// with bands. A Band has a kind (page header, title, column header, detail,
// summary, page footer), a height in mm and printable elements. A Printable
// has a name and a place and size in report units (mm), measured from its
// band's top-left corner; TextElement is the text label, TQRBarcode (in
// barcode/element.h) the barcode. Elements are owned by their band: create them with
// Band::create<T>(name), destroy them with Band::destroy / destroyAll.
//
// Running a report (Report::run) lays the bands out top to bottom, page after
// page:
//   - every element is prepared (Printable::prepare), then beforePrint runs;
//   - each page starts with the page header (every page), the title (first
//     page only) and the column header (every page);
//   - detail bands follow while needData() answers that there is a further
//     row (without a needData callback the detail band prints once); a new page
//     starts when the next band would reach into the page footer's place
//     (a band taller than a fresh page prints anyway, clipped by the paper);
//   - the summary band follows the last detail, and every page ends with the
//     page footer, placed at the bottom margin.
// Printing a band calls its beforePrint callback, then
// Printable::print(printer, ox, oy) on each visible element, where ox and oy
// are the band's offsets in mm from the paper's top-left corner (so the left
// and top margins are included).
//
// ReportPrinter turns mm into page pixels with separate horizontal and
// vertical conversions, cx(mm) and cy(mm) (the nearest pixel at the page's
// horizontal and vertical resolution), and holds the page surface: the
// QPainter of the page being drawn, origin at the paper's top-left corner; each
// page starts with a black pen, a solid white brush and the report's font.
// Fonts are given at screen size (pixel sizes at 96 pixels per inch, or point
// sizes) and scaled to the page by pageFont().
//
// A PageSink gives the run its pages. One run draws onto QImage pages
// (ImagePageSink: preview, PNG, tests), a PDF file (PdfPageSink) or a printer
// (PrinterPageSink, page/printersink.h, in a target of its own that links Qt's
// print support and with it Qt Widgets) with the same code, so what the
// preview shows is what prints. Report::renderImages and writePdf, and
// page::printReport for the printer, are the short forms.
//
// Screen geometry: a printable also has Left, Top, Width and Height in screen
// pixels (96 per inch unless set otherwise). Writing the mm size updates them;
// writing them updates the mm size. Everything runs on one thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPdfWriter;

namespace velmora::page {

constexpr double kMmPerInch = 25.4;
constexpr double kScreenPixelsPerInch = 96.0;

// Screen pixels (at `ppi`) to mm and back, as the designer's 100 % zoom does
// (one pixel is 0.2646 mm at 96 pixels per inch).
double pixelsToMm(double pixels, double ppi = kScreenPixelsPerInch);
int mmToPixels(double mm, double ppi = kScreenPixelsPerInch); // nearest pixel

// Page surface and unit conversions of one report run.
class ReportPrinter {
public:
    ReportPrinter(double dpiX, double dpiY);

    double dpiX() const { return m_dpiX; }
    double dpiY() const { return m_dpiY; }
    // mm from the paper's left / top edge -> page pixels (nearest pixel).
    int cx(double mm) const;
    int cy(double mm) const;
    // A font given at screen size, scaled to this page's vertical resolution.
    QFont pageFont(const QFont &screenFont) const;

    // The page being drawn: null outside a page.
    QPainter *painter() const { return m_painter; }
    int pageNumber() const { return m_pageNumber; } // 1-based while running, 0 before

    // Used by Report::run (and by tests that print one element by hand).
    void beginPage(QPainter *painter, int pageNumber);
    void endPage();

private:
    double m_dpiX;
    double m_dpiY;
    QPainter *m_painter = nullptr;
    int m_pageNumber = 0;
};

// A place and size in report units (mm), relative to the band's top-left corner.
struct PrintableSize {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

class Band;

// An element on a band.
class Printable {
public:
    explicit Printable(const QString &name = QString());
    virtual ~Printable();
    Printable(const Printable &) = delete;
    Printable &operator=(const Printable &) = delete;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    Band *band() const { return m_band; }

    // Report units (mm). Writing updates the screen geometry.
    const PrintableSize &size() const { return m_size; }
    void setSize(const PrintableSize &size);
    void setGeometryMm(double left, double top, double width, double height);
    void setLeftMm(double v);
    void setTopMm(double v);
    void setWidthMm(double v);
    void setHeightMm(double v);

    // Screen geometry in pixels of the screen (see screenDpiX/Y). Writing one
    // updates the matching mm value.
    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    virtual void setLeft(int px);
    virtual void setTop(int px);
    virtual void setWidth(int px);
    virtual void setHeight(int px);
    double screenDpiX() const { return m_screenDpiX; }
    double screenDpiY() const { return m_screenDpiY; }
    void setScreenDpi(double dpiX, double dpiY); // keeps the mm size, recomputes the pixels

    bool isVisible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }

    // Before a report run.
    virtual void prepare() {}
    // Draws onto printer.painter(); ox and oy are the band's offsets in mm.
    virtual void print(ReportPrinter &printer, double ox, double oy) = 0;

protected:
    // Screen geometry without touching the mm size (for elements that borrow
    // their geometry during a print and restore it afterwards).
    void setScreenGeometryRaw(int left, int top, int width, int height);
    void setLeftRaw(int px) { m_left = px; }
    void setTopRaw(int px) { m_top = px; }
    void setWidthRaw(int px) { m_width = px; }
    void setHeightRaw(int px) { m_height = px; }
    virtual void geometryChanged() {}

private:
    friend class Band;
    void syncPixels();
    QString m_name;
    Band *m_band = nullptr;
    PrintableSize m_size;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    double m_screenDpiX = kScreenPixelsPerInch;
    double m_screenDpiY = kScreenPixelsPerInch;
    bool m_visible = true;
};

// A text label. Left-aligned unless told; with auto-size on (the default) it is
// as wide and as high as its text, anchored at its left edge (left-aligned), its
// centre (centred) or its right edge (right-aligned); with auto-size off the
// text is aligned inside its mm box. A text function, when set, gives the
// text at print time (page numbers, the printing date).
class TextElement : public Printable {
public:
    enum class Alignment { Left, Center, Right };

    explicit TextElement(const QString &name = QString());

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    void setTextFunction(std::function<QString(const ReportPrinter &)> fn) { m_textFn = std::move(fn); }
    // The font at screen size; unset: the report's font.
    QFont font() const;
    void setFont(const QFont &font) { m_font = font; m_hasFont = true; }
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c) { m_fontColor = c; }
    // An invalid colour (the default) leaves the background transparent.
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }
    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment a) { m_alignment = a; }
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on) { m_autoSize = on; }
    // Fitting to the page (auto-sized texts): with a minimum pixel size (at
    // screen size; 0, the default, turns fitting off) a text wider than the
    // room between the page's margins, as seen from its place and alignment,
    // is drawn smaller, down to that size, and then cut after the last whole
    // word that fits (inside the first word when not even that fits).
    int fitMinimumPixelSize() const { return m_fitMinimum; }
    void setFitToPage(int minimumPixelSize) { m_fitMinimum = minimumPixelSize; }
    // Keeps the printed text within `widthMm` (and within its box when
    // auto-size is off): a text too wide prints in smaller type, down to
    // `smallestPointSize`, and is then cut with "…". 0, the default: the text
    // prints as it is.
    void setFitWidthMm(double widthMm, double smallestPointSize = 7.0);
    double fitWidthMm() const { return m_fitWidthMm; }
    // With a fit width: a text that does not fit on one line even at the
    // smallest size prints whole at that size on as many lines as it needs
    // (broken between words, inside a word only when it is wider than the
    // column) instead of being cut. The break is measured at a fixed fine
    // resolution, so every page resolution breaks the lines alike.
    void setWrapWhenTooWide(bool on) { m_wrap = on; }
    bool wrapsWhenTooWide() const { return m_wrap; }
    // The lines the current text (setText) prints as: 1 unless it wraps.
    int lineCount() const;
    // The distance from one wrapped line to the next, in mm.
    double lineHeightMm() const;

    // The text as given for this page (before any fitting).
    QString textFor(const ReportPrinter &printer) const;
    // What prints at (ox, oy): the page font, the text (cut when it had to
    // be) and the page-pixel rectangle it occupies.
    struct Fitted {
        QFont font;
        QString text;
        QRect rect;
        qreal ascent = 0; // of the font, in page pixels
        // A wrapped text: its lines (joined by "\n" in `text`) and their distance.
        int lines = 1;
        double lineHeightMm = 0;
    };
    Fitted fitted(const ReportPrinter &printer, double ox, double oy) const;
    // The page-pixel rectangle the text occupies when printed at (ox, oy).
    QRect pageRect(const ReportPrinter &printer, double ox, double oy) const;
    void print(ReportPrinter &printer, double ox, double oy) override;

private:
    Fitted fitted(const ReportPrinter &printer, double ox, double oy, bool needWidth) const;

    QString m_text;
    std::function<QString(const ReportPrinter &)> m_textFn;
    QFont m_font;
    bool m_hasFont = false;
    QColor m_fontColor = Qt::black;
    QColor m_color;
    Alignment m_alignment = Alignment::Left;
    bool m_autoSize = true;
    int m_fitMinimum = 0;
    // The last text measured, and for what: its page font, what fits, its size.
    struct Measured {
        bool valid = false;
        QString text;
        QFont screen;
        double dpiY = 0;
        double room = -1;
        int minimum = 0;
        double widthMm = 0;
        double smallestPoint = 0;
        QFont pageFont;
        QString fitted;
        int width = -1; // -1: not measured yet
        int height = 0;
        qreal ascent = 0;
    };
    mutable Measured m_measured;
    // The element's font on the page, and what is known of it.
    struct BaseFont {
        bool valid = false;
        QFont screen;
        double dpiY = 0;
        QFont page;
        int height = 0;
        qreal ascent = 0;
        int maxWidth = 0;
        bool boundable = false;
        // Whether the font has each Latin letter (Turkish ones included),
        // looked up at first use: 0 not yet, 1 yes, 2 no.
        mutable std::array<quint8, 0x180> inFont{};
        // Their advances in page pixels, taken at first use (-1: not yet).
        mutable std::array<float, 0x180> advance{};
        std::shared_ptr<const QFontMetricsF> metrics;
        void update(const QFont &screenFont, double dpiY, const ReportPrinter &printer);
        // Whether `text` is surely no wider than `room` page pixels.
        bool surelyWithin(const QString &text, double room) const;
    };
    mutable BaseFont m_base;
    // The current text broken into lines at the smallest size (the fine
    // resolution's measure), kept for the text it was made for.
    struct Wrapped {
        bool valid = false;
        QString text;
        QFont screen;
        double widthMm = 0;
        double smallestPoint = 0;
        QStringList lines; // empty: the text needs no second line
        double lineHeightMm = 0;
        // The smallest font's metrics at the fine resolution, and the
        // advances of the Latin letters taken so far (-1: not yet).
        QFont metricsFont;
        std::shared_ptr<const QFontMetricsF> metrics;
        std::array<float, 0x180> advance{};
    };
    const Wrapped &wrapped(const QString &text) const;
    mutable Wrapped m_wrapped;
    bool m_wrap = false;
    double m_fitWidthMm = 0;
    double m_smallestPointSize = 7.0;
};

class Report;

class Band {
public:
    enum class Kind { PageHeader, Title, ColumnHeader, Detail, Summary, PageFooter };

    Band(Report &report, Kind kind, double heightMm);
    ~Band();
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    Report &report() const { return m_report; }
    Kind kind() const { return m_kind; }
    double heightMm() const { return m_height; }
    void setHeightMm(double mm) { m_height = mm; }
    // The width defaults to the page's printable width.
    double widthMm() const;
    void setWidthMm(double mm) { m_width = mm; }
    // An invalid colour (the default) leaves the band unpainted.
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // Elements, owned by the band, printed in creation order.
    template <class T, class... Args>
    T *create(const QString &name, Args &&...args)
    {
        auto e = std::make_unique<T>(std::forward<Args>(args)...);
        T *raw = e.get();
        raw->setName(name);
        adopt(std::move(e));
        return raw;
    }
    Printable *adopt(std::unique_ptr<Printable> element);
    void destroy(Printable *element);
    void destroyAll();
    const std::vector<std::unique_ptr<Printable>> &elements() const { return m_elements; }
    // Case-insensitive lookup; null when there is none.
    Printable *find(const QString &name) const;

    // Runs when the band is about to be placed on the page, before the
    // page-break check (e.g. to set the row's texts and, from them, the
    // band's height for this row), then beforePrint when it prints. A run
    // and PagedRun both call it once per placement, with the row current.
    std::function<void(Band &)> beforePlace;
    // Runs before every print of the band (e.g. to set texts for the row).
    std::function<void(Band &)> beforePrint;

    // Paints the band's colour and prints its elements at (ox, oy) mm.
    void print(ReportPrinter &printer, double ox, double oy);

private:
    Report &m_report;
    Kind m_kind;
    double m_height;
    double m_width = -1;
    QColor m_color;
    bool m_enabled = true;
    std::vector<std::unique_ptr<Printable>> m_elements;
};

// Where a run's pages go.
class PageSink {
public:
    virtual ~PageSink();
    virtual double dpiX() const = 0;
    virtual double dpiY() const = 0;
    // Starts page `number` (1-based) and returns its painter, origin at the
    // paper's top-left corner; null when the page cannot be started.
    virtual QPainter *beginPage(int number) = 0;
    virtual void endPage() = 0;
    // Called once after the last page; false when the output failed.
    virtual bool finish() { return true; }
};

// White QImage pages of the report's paper size at the given resolution.
class ImagePageSink : public PageSink {
public:
    ImagePageSink(double widthMm, double heightMm, double dpiX, double dpiY);
    ~ImagePageSink() override;
    double dpiX() const override { return m_dpiX; }
    double dpiY() const override { return m_dpiY; }
    QPainter *beginPage(int number) override;
    void endPage() override;
    const QList<QImage> &pages() const { return m_pages; }

private:
    double m_widthMm, m_heightMm, m_dpiX, m_dpiY;
    QList<QImage> m_pages;
    std::unique_ptr<QPainter> m_painter;
};

// A PDF file with the report's paper size, no margins, at the given resolution.
class PdfPageSink : public PageSink {
public:
    PdfPageSink(const QString &path, double widthMm, double heightMm, int dpi, const QString &title = QString());
    ~PdfPageSink() override;
    double dpiX() const override;
    double dpiY() const override;
    QPainter *beginPage(int number) override;
    void endPage() override;
    bool finish() override;

private:
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    bool m_ok = true;
};

class Report {
public:
    Report(double pageWidthMm, double pageHeightMm);
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    double pageWidthMm() const { return m_pageWidth; }
    double pageHeightMm() const { return m_pageHeight; }
    void setPageSize(double widthMm, double heightMm);
    double leftMarginMm() const { return m_left; }
    double topMarginMm() const { return m_top; }
    double rightMarginMm() const { return m_right; }
    double bottomMarginMm() const { return m_bottom; }
    void setMargins(double leftMm, double topMm, double rightMm, double bottomMm);
    double printableWidthMm() const { return m_pageWidth - m_left - m_right; }

    // The default font of the report's text elements, at screen size.
    QFont font() const { return m_font; }
    void setFont(const QFont &f) { m_font = f; }

    // One band per kind; created on first request.
    Band &band(Band::Kind kind);
    Band *findBand(Band::Kind kind) const; // null when not created
    Band &detail() { return band(Band::Kind::Detail); }
    // Case-insensitive lookup over all bands.
    Printable *findElement(const QString &name) const;

    // Callbacks of a run: before generation, and each time a further detail
    // row is wanted (answer whether there is one).
    std::function<void()> beforePrint;
    std::function<bool()> needData;
    // The detail rows by position (optional, for PagedRun): how many there
    // are, and making row `row` (0-based) the current one (false: no such row).
    std::function<int()> rowCount;
    std::function<bool(int row)> seekRow;
    // The current row's position (optional; -1: none), so that PagedRun can
    // put it back after visiting the rows.
    std::function<int()> currentRow;
    // Told after each page of a run is finished (its number); false stops the
    // run there: it returns 0 and the output is not finished.
    std::function<bool(int page)> pageDone;

    // Runs the report onto `sink`; returns the number of pages (0 when a page
    // could not be started or the output failed).
    int run(PageSink &sink);

    // Short forms.
    QList<QImage> renderImages(double dpi) { return renderImages(dpi, dpi); }
    QList<QImage> renderImages(double dpiX, double dpiY);
    bool writePdf(const QString &path, int dpi = 300, const QString &title = QString());

private:
    friend class PagedRun;
    // The enabled bands of a run and where the footer's place begins.
    struct Layout {
        Band *header = nullptr, *title = nullptr, *columnHeader = nullptr;
        Band *detail = nullptr, *summary = nullptr, *footer = nullptr;
        double bottomLimit = 0;
        // Whether a band of `bandHeight` at cursor `y` goes onto a new page.
        bool startsNewPage(double y, double bandHeight, double pageStartY) const;
    };
    Layout layout() const;
    // The cursor below the bands at the top of page `page`.
    double pageStartY(const Layout &l, int page) const;
    // Starts page `page` on the sink and prints the bands at its top; `y` is
    // then the cursor below them. False when the page cannot be started.
    bool startPage(const Layout &l, PageSink &sink, ReportPrinter &printer, int page, double &y);
    void endPage(const Layout &l, PageSink &sink, ReportPrinter &printer);

    double m_pageWidth, m_pageHeight;
    double m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    QFont m_font;
    std::vector<std::unique_ptr<Band>> m_bands;
};

// Single pages of a report whose detail rows are reached by position
// (Report::rowCount and seekRow), for a preview that draws only the pages it
// shows. Without a detail beforePlace the bands have fixed heights, so the
// rows a page holds follow from the rows' count alone (the first page, under
// the title, may hold fewer); with one (rows whose height depends on their
// values) construction visits every row once, in order, to take its height.
// Page N is then laid out from its first row without the pages before it,
// and comes out as Report::run draws it. Construction prepares the elements,
// runs the report's beforePrint once (for all pages drawn later) and counts
// the rows; the current row is where it was afterwards.
class PagedRun {
public:
    explicit PagedRun(Report &report);
    int pageCount() const { return int(m_pages.size()); }
    // The rows on page `number` (1-based): the first one's position and how many.
    int firstRow(int number) const { return m_pages.at(size_t(number - 1)).firstRow; }
    int rowsOn(int number) const { return m_pages.at(size_t(number - 1)).rows; }
    // Draws page `number` as the only page of `sink` (moving the rows with
    // seekRow); false when there is no such page or it cannot be drawn.
    bool drawPage(int number, PageSink &sink);
    // The page as a white image at the given resolution; null when it cannot be drawn.
    QImage renderPage(int number, double dpiX, double dpiY);

private:
    struct Page {
        int firstRow;
        int rows;
        bool summary;
    };
    Report &m_report;
    std::vector<Page> m_pages;
};

} // namespace velmora::page
