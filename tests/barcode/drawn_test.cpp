// What the drawing routines draw, guarded two ways:
//  - the recorded operations, reduced to what is drawn (each rectangle with the
//    outline and fill colours in force, each text with its place, font and
//    background), equal a stored reference for every symbology, so that a
//    faster routine or recording cannot change a bar, a space or a digit;
//  - the QPainter surface puts on an image exactly the pixels that a plain
//    reading of the operations gives (outline in the outline colour, inside in
//    the fill colour, text measured and backed each time), whatever it does to
//    draw them faster.
// VELMORA_WRITE_GOLDEN=1 writes the reference file anew (review the diff).
#include "support.h"

#include "qt_gtest_print.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QTextStream>
#include <gtest/gtest.h>
#include <optional>

using namespace velmora::barcode;
using namespace testing_support;

namespace {

struct Case {
    const char *name;
    TBarCodeType kind;
    QByteArray text;
    int w, h, x0, y0;
    QColor bar = QColor(0, 0, 0);
    QColor background = QColor(255, 255, 255);
    bool own = false;
    // The painter as the surface finds it, and the digits' colour if set.
    QPen pen = QPen(QColor(0, 0, 0));
    QBrush brush = QBrush(QColor(255, 255, 255), Qt::SolidPattern);
    std::optional<QColor> fontColor = std::nullopt;
};

// Every symbology, the station's label barcode at page size, colours, the own
// surface with its invalid marker, a text longer than its space.
std::vector<Case> cases()
{
    return {
        /* 0 */ {"ean13 label", TBarCodeType::EAN13, "2700001012504", 472, 142, 94, 236},
        /* 1 */ {"ean13 12 digits", TBarCodeType::EAN13, "590123412345", 339, 100, 10, 20},
        /* 2 */ {"ean13 colours", TBarCodeType::EAN13, "590123412345", 339, 100, 0, 0, QColor(0x11, 0x22, 0x33),
                 QColor(0xFF, 0xFF, 0xF0)},
        /* 3 */ {"ean13 own surface", TBarCodeType::EAN13, "590123412345", 339, 100, 0, 0, QColor(0, 0, 0),
                 QColor(0xFF, 0xFF, 0xCC), true},
        /* 4 */ {"ean8", TBarCodeType::EAN8, "5512345", 243, 90, 4, 0},
        /* 5 */ {"ean invalid own", TBarCodeType::EAN13, "123", 200, 80, 0, 0, QColor(0, 0, 0),
                 QColor(255, 255, 255), true},
        /* 6 */ {"code39", TBarCodeType::Code39, "AB12", 400, 60, 3, 5},
        /* 7 */ {"code39 lower", TBarCodeType::Code39, "ab", 400, 50, 0, 0},
        /* 8 */ {"i2of5", TBarCodeType::Interleaved2Of5, "1234", 300, 60, 0, 0},
        /* 9 */ {"itf14", TBarCodeType::ITF14, "590123412345", 600, 100, 0, 0},
        /* 10 */ {"code128", TBarCodeType::Code128, "AB1234cd", 354, 177, 7, 9},
        /* 11 */ {"ean128", TBarCodeType::EAN128, "0112345678901231", 500, 80, 0, 0},
        /* 12 */ {"postnet", TBarCodeType::PostNet, "12345", 400, 40, 2, 2},
        /* 13 */ {"fima", TBarCodeType::FIMA, "", 100, 100, 0, 0},
        /* 14 */ {"code128 too narrow", TBarCodeType::Code128, "12345678", 78, 40, 0, 0},
        /* 15 */ {"ean13 translucent bars", TBarCodeType::EAN13, "271234501250", 354, 177, 0, 0,
                  QColor(0, 0, 0, 128), QColor(255, 255, 255, 200)},
        /* 16 */ {"ean13 dashed pen, patterned brush, red digits", TBarCodeType::EAN13, "590123412345", 339, 100, 0,
                  0, QColor(0, 0, 0), QColor(255, 255, 255), false, QPen(QColor(0xAA, 0, 0), 3, Qt::DashLine),
                  QBrush(QColor(0, 0, 0xBB), Qt::Dense4Pattern), QColor(0x80, 0, 0)},
    };
}

BarcodeRequest requestOf(const Case &c, BarcodeSurface &surface)
{
    BarcodeRequest r = request(c.kind, c.text, c.w, c.h, c.x0, c.y0);
    r.barColor = c.bar;
    r.background = c.background;
    r.ownSurface = c.own;
    r.surface = &surface;
    return r;
}

QString hex(const QColor &c)
{
    return QStringLiteral("%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

// The operations reduced to what they draw.
QStringList drawn(const RecordingSurface &rec)
{
    QStringList out;
    QColor outline(0, 0, 0), fill(255, 255, 255);
    QString font;
    int height = 0;
    bool bold = false;
    for (const RecordingSurface::Op &op : rec.ops()) {
        switch (op.kind) {
        case RecordingSurface::Op::Pen: outline = op.color; break;
        case RecordingSurface::Op::Brush: fill = op.color; break;
        case RecordingSurface::Op::FontName: font = op.text; break;
        case RecordingSurface::Op::FontHeight: height = op.x1; break;
        case RecordingSurface::Op::FontBold: bold = op.x1 != 0; break;
        case RecordingSurface::Op::Font:
            font = op.text;
            height = op.x1;
            bold = op.y1 != 0;
            break;
        case RecordingSurface::Op::Rect:
            out << QStringLiteral("rect %1 %2 %3 %4 %5 %6")
                       .arg(op.x1).arg(op.y1).arg(op.x2).arg(op.y2).arg(hex(outline), hex(fill));
            break;
        case RecordingSurface::Op::Text:
            out << QStringLiteral("text %1 %2 %3 %4 %5 %6 %7")
                       .arg(op.x1).arg(op.y1).arg(op.text, font).arg(height).arg(bold ? 1 : 0).arg(hex(fill));
            break;
        }
    }
    return out;
}

QString goldenPath()
{
    return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tests/barcode/golden/drawn.txt");
}

TEST(Drawn, EverySymbologyDrawsWhatItDrewBefore)
{
    ensureGuiApp();
    QStringList lines;
    for (const Case &c : cases()) {
        RecordingSurface rec;
        DrawBarcode(requestOf(c, rec));
        lines << QStringLiteral("# %1").arg(QLatin1String(c.name));
        lines << drawn(rec);
    }
    QFile f(goldenPath());
    if (qEnvironmentVariableIntValue("VELMORA_WRITE_GOLDEN") == 1) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << goldenPath().toStdString();
    const QStringList golden = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), golden.size());
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], golden[i]) << "line " << i + 1;
}

// The operations as their definition reads, without shortcuts.
class PlainPainterSurface : public BarcodeSurface {
public:
    explicit PlainPainterSurface(QPainter &p) : m_p(p)
    {
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        if (m_p.brush().style() == Qt::NoBrush)
            m_p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
    }
    QColor outlineColor() const override { return m_p.pen().color(); }
    void setOutlineColor(const QColor &c) override
    {
        QPen pen = m_p.pen();
        pen.setColor(c);
        m_p.setPen(pen);
    }
    QColor fillColor() const override { return m_p.brush().color(); }
    void setFillColor(const QColor &c) override { m_p.setBrush(QBrush(c, Qt::SolidPattern)); }
    void rectangle(int x1, int y1, int x2, int y2) override
    {
        const QRect r(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
        if (r.width() <= 0 || r.height() <= 0 || x1 == x2 || y1 == y2)
            return;
        m_p.fillRect(r, outlineColor());
        if (r.width() > 2 && r.height() > 2)
            m_p.fillRect(r.adjusted(1, 1, -1, -1), fillColor());
    }
    void setFontName(const QString &name) override
    {
        QFont f = m_p.font();
        f.setFamily(name);
        m_p.setFont(f);
    }
    void setFontHeight(int height) override
    {
        if (height <= 0)
            return;
        QFont f = m_p.font();
        f.setPixelSize(height);
        const int cell = QFontMetrics(f).height();
        if (cell > height)
            f.setPixelSize(std::max(1, height * height / cell));
        m_p.setFont(f);
    }
    void setFontBold(bool bold) override
    {
        QFont f = m_p.font();
        f.setBold(bold);
        m_p.setFont(f);
    }
    void textOut(int x, int y, const QString &s) override
    {
        const QFontMetrics fm(m_p.font());
        m_p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), fillColor());
        const QPen pen = m_p.pen();
        m_p.setPen(m_fontColor);
        m_p.drawText(QPoint(x, y + fm.ascent()), s);
        m_p.setPen(pen);
    }
    QFont font() const override { return m_p.font(); }
    void setFont(const QFont &f) override { m_p.setFont(f); }
    void setFontColor(const QColor &c) { m_fontColor = c; }

private:
    QPainter &m_p;
    QColor m_fontColor = Qt::black;
};

template <class Surface> QImage render(const Case &c)
{
    QImage img(c.x0 + c.w + 20, c.y0 + c.h + 20, QImage::Format_ARGB32);
    img.fill(QColor(200, 230, 255)); // not white: a missed fill shows
    QPainter p(&img);
    p.setPen(c.pen);
    p.setBrush(c.brush);
    Surface s(p);
    if (c.fontColor)
        s.setFontColor(*c.fontColor);
    DrawBarcode(requestOf(c, s));
    p.end();
    return img;
}

// The same drawing through a paint engine that fills rectangles with the
// painter's pen and brush (a picture here; PDF and printers are such engines),
// played back onto an image. The painter's pen and brush are the surface's
// colours again once the surface is gone.
template <class Surface>
QImage renderThroughPicture(const Case &c, bool setColoursAfter, QPen *penAfter = nullptr, QBrush *brushAfter = nullptr)
{
    QPicture picture;
    {
        QPainter p(&picture);
        p.setPen(c.pen);
        p.setBrush(c.brush);
        {
            Surface s(p);
            if (c.fontColor)
                s.setFontColor(*c.fontColor);
            DrawBarcode(requestOf(c, s));
            if (setColoursAfter) {
                s.setOutlineColor(QColor(1, 2, 3));
                s.setFillColor(QColor(4, 5, 6));
            }
        }
        if (penAfter)
            *penAfter = p.pen();
        if (brushAfter)
            *brushAfter = p.brush();
        p.end();
    }
    QImage img(c.x0 + c.w + 20, c.y0 + c.h + 20, QImage::Format_ARGB32);
    img.fill(QColor(200, 230, 255));
    QPainter p(&img);
    p.drawPicture(0, 0, picture);
    p.end();
    return img;
}

TEST(Drawn, PainterSurfaceThroughAPenAndBrushEngineGivesThePixelsOfThePlainReading)
{
    ensureGuiApp();
    for (const Case &c : cases()) {
        for (const bool setAfter : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (setAfter ? ", colours set after" : ""));
            QPen pen, plainPen;
            QBrush brush, plainBrush;
            const QImage fast = renderThroughPicture<QPainterSurface>(c, setAfter, &pen, &brush);
            const QImage plain = renderThroughPicture<PlainPainterSurface>(c, setAfter, &plainPen, &plainBrush);
            EXPECT_TRUE(fast == plain);
            // The painter's pen and brush as the plain reading leaves them.
            EXPECT_EQ(pen.color(), plainPen.color());
            EXPECT_EQ(pen.style(), plainPen.style());
            EXPECT_EQ(pen.widthF(), plainPen.widthF());
            EXPECT_EQ(brush.color(), plainBrush.color());
            EXPECT_EQ(brush.style(), plainBrush.style());
            if (setAfter) {
                EXPECT_EQ(pen.color(), QColor(1, 2, 3));
                EXPECT_EQ(brush.color(), QColor(4, 5, 6));
                EXPECT_EQ(brush.style(), Qt::SolidPattern);
            }
        }
    }
}

TEST(Drawn, PainterSurfaceGivesThePixelsOfThePlainReading)
{
    ensureGuiApp();
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const QImage fast = render<QPainterSurface>(c);
        const QImage plain = render<PlainPainterSurface>(c);
        EXPECT_TRUE(fast == plain);
    }
}

// A text in a point size measures by the painter's device: the same font on
// devices of other resolutions, one after the other on one thread, gives the
// plain reading's pixels on each.
template <class Surface> QImage textAt(int dpi)
{
    QImage img(900, 300, QImage::Format_ARGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(QColor(200, 230, 255));
    QPainter p(&img);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(10);
    p.setFont(f);
    {
        Surface s(p);
        s.textOut(10, 10, QStringLiteral("4"));
        s.textOut(60, 10, QStringLiteral("Tartım 1234567890"));
    }
    p.end();
    return img;
}

TEST(Drawn, PainterSurfaceMeasuresTextByItsDevice)
{
    ensureGuiApp();
    for (const int dpi : {96, 600, 96, 300}) {
        SCOPED_TRACE(dpi);
        EXPECT_TRUE(textAt<QPainterSurface>(dpi) == textAt<PlainPainterSurface>(dpi));
    }
}

} // namespace
