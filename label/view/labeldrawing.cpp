/*
 * Shows the preview's page scaled into the widget and turns mouse drags into element moves.
 * labelRect() is the one source of the scale: toMm() and toWidget() both derive from it, so the
 * drawing, the marks and the mouse agree at any widget size. The mouse handlers pass millimetres
 * to the preview, which holds the drag state; its changed() signal then brings the repaint.
 */
#include "label/view/labeldrawing.h"

#include "label/labelnames.h"
#include "label/layoutpreview.h"

#include <QMouseEvent>
#include <QPainter>

namespace velmora::label {

namespace {
constexpr double kPixelsPerMmHint = 6.0; // the size offered: 348 x 240 for the 58 x 40 mm label
constexpr int kFrame = 8;               // room around the label
} // namespace

LabelDrawing::LabelDrawing(LayoutPreview &preview, QWidget *parent) : QWidget(parent), m_preview(preview)
{
    setObjectName(names::layoutDrawing);
    // Without tracking, moves arrive only while a button is held, and the cursor could not show
    // what can be picked up.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&m_preview, &LayoutPreview::changed, this, qOverload<>(&QWidget::update));
}

QSize LabelDrawing::sizeHint() const
{
    const QRectF l = m_preview.labelRectMm();
    return QSize(int(l.width() * kPixelsPerMmHint) + 2 * kFrame, int(l.height() * kPixelsPerMmHint) + 2 * kFrame);
}

QSize LabelDrawing::minimumSizeHint() const
{
    const QRectF l = m_preview.labelRectMm();
    return QSize(int(l.width() * 3) + 2 * kFrame, int(l.height() * 3) + 2 * kFrame);
}

QRectF LabelDrawing::labelRect() const
{
    const QRectF l = m_preview.labelRectMm();
    const QRectF room = QRectF(rect()).adjusted(kFrame, kFrame, -kFrame, -kFrame);
    // The smaller ratio keeps the proportions: a 364 x 256 widget leaves 348 x 240 inside the
    // frame, so a 58 x 40 mm label gets 6 pixels a millimetre. A widget smaller than its frame has
    // negative room, which the lower bound turns into scale 0.
    const double scale = std::max(0.0, std::min(room.width() / l.width(), room.height() / l.height()));
    QRectF r(0, 0, l.width() * scale, l.height() * scale);
    r.moveCenter(room.center());
    return r;
}

QPointF LabelDrawing::toMm(QPointF p) const
{
    const QRectF r = labelRect();
    const double perMm = r.width() / m_preview.labelRectMm().width();
    // At scale 0 there is nothing to divide by, so every point maps to the label's corner. At 6
    // pixels a millimetre, a point 60 pixels right of the label's left edge is 10 mm.
    return perMm > 0 ? (p - r.topLeft()) / perMm : QPointF();
}

QPointF LabelDrawing::toWidget(QPointF mm) const
{
    const QRectF r = labelRect();
    return r.topLeft() + mm * (r.width() / m_preview.labelRectMm().width());
}

void LabelDrawing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    const QRectF label = labelRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(label, m_preview.page());
    const auto widgetRect = [this](const QRectF &mm) { return QRectF(toWidget(mm.topLeft()), toWidget(mm.bottomRight())); };
    // The label's edge and the printer's margins.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(label.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    p.drawRect(widgetRect(m_preview.printedAreaMm()));
    // What would not print.
    p.setRenderHint(QPainter::Antialiasing);
    for (const LayoutPreview::Mark &m : m_preview.marks()) {
        // A mark without a place has nothing to outline here.
        if (m.rectMm.isNull())
            continue;
        QRectF r = widgetRect(m.rectMm);
        // Too thin to see otherwise: a mark 3 pixels wide and 30 high is drawn 9 by 36.
        if (r.width() < 4 || r.height() < 4)
            r = r.adjusted(-3, -3, 3, 3);
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.setBrush(QColor(220, 0, 0, 40));
        p.drawRect(r);
    }
}

void LabelDrawing::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_preview.beginDrag(toMm(event->position()))) {
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LabelDrawing::mouseMoveEvent(QMouseEvent *event)
{
    if (m_preview.dragging()) {
        m_preview.dragTo(toMm(event->position()));
        return;
    }
    // No drag is running, so the open hand only tells that a press here would pick an element.
    setCursor(m_preview.itemAt(toMm(event->position())) >= 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void LabelDrawing::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_preview.dragging()) {
        // The release point may differ from the last move, so it is applied before the drag ends.
        m_preview.dragTo(toMm(event->position()));
        m_preview.endDrag();
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmora::label
