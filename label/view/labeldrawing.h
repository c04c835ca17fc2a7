// The label drawn beside the layout window's fields (`PaintBox1`): the page
// of a LayoutPreview scaled into the widget at the label's proportions, its
// edge, the printer's margins and the marks of what would not print. A drag
// with the left button moves an element (LayoutPreview::beginDrag, dragTo).
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace velmora::label {

class LayoutPreview;

class LabelDrawing : public QWidget {
    Q_OBJECT
public:
    explicit LabelDrawing(LayoutPreview &preview, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the label sits in the widget, and a widget point in mm from the
    // label's top-left corner and back.
    QRectF labelRect() const;
    QPointF toMm(QPointF widgetPoint) const;
    QPointF toWidget(QPointF mm) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LayoutPreview &m_preview;
};

} // namespace velmora::label
