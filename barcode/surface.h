// Where barcodes are drawn. The drawing routines use only these operations;
// QPainterSurface maps them onto a QPainter (screen, QImage, PDF, printer),
// RecordingSurface keeps them as a list (tests, velmora-tool barcode --trace).
#pragma once

#include <QColor>
#include <QFont>
#include <QBrush>
#include <QFontMetrics>
#include <QPen>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;

namespace velmora::barcode {

class BarcodeSurface {
public:
    virtual ~BarcodeSurface();

    virtual QColor outlineColor() const = 0;
    virtual void setOutlineColor(const QColor &c) = 0;
    virtual QColor fillColor() const = 0;
    virtual void setFillColor(const QColor &c) = 0;
    // Outline in the outline colour, inside in the fill colour, covering
    // columns x1 .. x2 - 1 and rows y1 .. y2 - 1.
    virtual void rectangle(int x1, int y1, int x2, int y2) = 0;

    virtual void setFontName(const QString &name) = 0;
    // A positive height is the character cell height in pixels.
    virtual void setFontHeight(int height) = 0;
    virtual void setFontBold(bool bold) = 0;
    // s with the top-left of its cell at (x, y), on a background of the fill
    // colour, in the surface's font colour.
    virtual void textOut(int x, int y, const QString &s) = 0;

    // The whole font (name, cell height as pixel size, bold), for saving and
    // restoring it around a draw.
    virtual QFont font() const = 0;
    virtual void setFont(const QFont &f) = 0;
};

// Draws onto a QPainter without antialiasing; rectangles are filled pixel
// boxes. The outline and fill colours start as the painter's pen and brush
// colours and are the painter's again when the surface is destroyed; the font
// is the painter's font; text is drawn in the font colour (black unless set); a
// painter without a brush gets a white one. The painter must outlive the
// surface, which must be the only one drawing with it or changing its font
// meanwhile (the font's metrics are looked up when the surface changes it).
class QPainterSurface : public BarcodeSurface {
public:
    explicit QPainterSurface(QPainter &painter);
    ~QPainterSurface() override;

    QColor outlineColor() const override;
    void setOutlineColor(const QColor &c) override;
    QColor fillColor() const override;
    void setFillColor(const QColor &c) override;
    void rectangle(int x1, int y1, int x2, int y2) override;
    void setFontName(const QString &name) override;
    void setFontHeight(int height) override;
    void setFontBold(bool bold) override;
    void textOut(int x, int y, const QString &s) override;
    QFont font() const override;
    void setFont(const QFont &f) override;

    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c) { m_fontColor = c; }

private:
    // A rectangle filled in one colour, as QPainter::fillRect fills it.
    void fill(const QRect &r, const QColor &c);
    // A solid brush of `c`, made once per colour and surface.
    const QBrush &solidBrush(const QColor &c);
    const QPen &textPen();
    void fontChanged() { m_facts.reset(); }

    QPainter &m_p;
    // The surface's outline and fill colours. On a paint engine that fills
    // rectangles through the painter's pen and brush (PDF, printers), the
    // painter keeps the state of the last drawing instead, so that a row of
    // bars changes it once per colour rather than four times per bar; the
    // colours are then plain values until the painter gets them back.
    bool m_deferState = false;
    QPen m_pen;     // the painter's pen, its colour the outline colour once set
    QBrush m_brush; // the painter's brush until a fill colour is set
    QColor m_outline;
    QColor m_fill;
    bool m_outlineSet = false;
    bool m_fillSet = false;
    QColor m_fontColor = Qt::black;
    QPen m_noPen{Qt::NoPen};
    QPen m_textPen{QColor(Qt::black)}; // a pen of m_textPenColor
    QColor m_textPenColor = Qt::black;
    std::vector<std::pair<QColor, QBrush>> m_brushes;
    // What is known of the painter's font (its metrics, the advances of the
    // digits), shared by the surfaces of this thread: every label of a run
    // draws its digits in the same font. Kept by font and by the resolution
    // of the painter's device (a font in points measures by it).
    struct FontFacts;
    std::shared_ptr<FontFacts> m_facts; // the painter's font's; none until asked for
    int m_dpi = 0;             // the painter's device's, for the surface's life
    static std::shared_ptr<FontFacts> factsOf(const QFont &font, int dpi);
    FontFacts &facts();
};

// Keeps every operation in call order. Starts with outline 000000, fill FFFFFF
// and an empty font of height 0, not bold.
class RecordingSurface : public BarcodeSurface {
public:
    struct Op {
        enum Kind { Pen, Brush, Rect, FontName, FontHeight, FontBold, Text, Font } kind = Rect;
        QColor color;                   // Pen, Brush
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // Rect; Text uses x1, y1; FontHeight/FontBold use x1
        QString text;                   // FontName, Text, Font (the family)
        // One trace line: "pen RRGGBB", "brush RRGGBB", "rect X1 Y1 X2 Y2",
        // "fontname NAME", "fontheight H", "fontbold 0|1", "text X Y S",
        // "font NAME H 0|1".
        QString toString() const;
    };

    QColor outlineColor() const override { return m_outline; }
    void setOutlineColor(const QColor &c) override;
    QColor fillColor() const override { return m_fill; }
    void setFillColor(const QColor &c) override;
    void rectangle(int x1, int y1, int x2, int y2) override;
    void setFontName(const QString &name) override;
    void setFontHeight(int height) override;
    void setFontBold(bool bold) override;
    void textOut(int x, int y, const QString &s) override;
    QFont font() const override;
    void setFont(const QFont &f) override;

    const std::vector<Op> &ops() const { return m_ops; }
    QStringList trace() const;
    void clear() { m_ops.clear(); }
    // Replays the operations onto another surface.
    void replay(BarcodeSurface &target) const;

private:
    static constexpr size_t kInitialCapacity = 384;
    Op &add(Op::Kind kind);

    std::vector<Op> m_ops;
    QColor m_outline = QColor(0, 0, 0);
    QColor m_fill = QColor(255, 255, 255);
    QString m_fontName;
    int m_fontHeight = 0;
    bool m_fontBold = false;
};

// "RRGGBB", upper case.
QString colorHex(const QColor &c);

} // namespace velmora::barcode
