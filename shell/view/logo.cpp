/*
 * Paints the logo in code, without an image file, and gives two small widgets their behaviour. The
 * logo is laid out in fractions of the requested size and painted from back to front, so later
 * shapes cover earlier ones. The picture label turns a left click into a signal, while the lamp
 * takes no input and shows its checked state.
 */
#include "shell/view/logo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace velmora::shell {

QPixmap stationLogo(const QSize &size)
{
    // Twice the pixels per side: 130 × 86 gives 260 × 172. The ratio is set before the painter
    // opens, so the drawing below keeps to logical coordinates.
    const qreal ratio = 2.0;
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content; this keeps the corners outside the badge clear.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    // Rounded badge.
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(0x1f, 0x5f, 0x8b));
    bg.setColorAt(1, QColor(0x0d, 0x3b, 0x5c));
    p.setPen(QPen(QColor(0x0a, 0x2a, 0x40), 1.5));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), h * 0.14, h * 0.14);

    // The scale: a platter on a column and a base with a display.
    const QColor steel(0xe8, 0xee, 0xf2);
    p.setPen(Qt::NoPen);
    p.setBrush(steel);
    const qreal sx = w * 0.08, sw = w * 0.42;
    p.drawRoundedRect(QRectF(sx, h * 0.30, sw, h * 0.07), 2, 2);               // platter
    p.drawRect(QRectF(sx + sw * 0.44, h * 0.37, sw * 0.12, h * 0.22));        // column
    p.drawRoundedRect(QRectF(sx - w * 0.01, h * 0.58, sw + w * 0.02, h * 0.26), 3, 3); // base
    p.setBrush(QColor(0x11, 0x11, 0x11));
    const QRectF display(sx + sw * 0.12, h * 0.63, sw * 0.76, h * 0.14);
    p.drawRect(display);
    p.setPen(QColor(0xff, 0xd8, 0x2a));
    QFont f(QStringLiteral("Liberation Mono"));
    // At a height of 86 the display is about 12 high and the digits 9 pixels; 6 is the floor for
    // small logos.
    f.setPixelSize(qMax(6, int(display.height() * 0.8)));
    f.setBold(true);
    p.setFont(f);
    p.drawText(display, Qt::AlignCenter, QStringLiteral("1,250"));

    // The label with a barcode.
    const QRectF label(w * 0.56, h * 0.16, w * 0.36, h * 0.66);
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(label, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    static const int bars[] = {2, 1, 1, 2, 3, 1, 1, 1, 2, 2, 1, 3, 1, 1, 2, 1, 1, 2, 3, 1, 1, 2};
    qreal x = label.left() + label.width() * 0.1;
    const qreal unit = label.width() * 0.8 / 48.0;
    bool bar = true;
    for (int b : bars) {
        // Widths alternate between bar and gap: the first 2 units are painted, the next 1 stays
        // white.
        if (bar)
            p.drawRect(QRectF(x, label.top() + label.height() * 0.38, b * unit, label.height() * 0.42));
        x += b * unit;
        bar = !bar;
    }
    p.setBrush(QColor(0x1f, 0x5f, 0x8b));
    p.drawRect(QRectF(label.left() + label.width() * 0.1, label.top() + label.height() * 0.1,
                      label.width() * 0.8, label.height() * 0.08));
    p.drawRect(QRectF(label.left() + label.width() * 0.1, label.top() + label.height() * 0.22,
                      label.width() * 0.5, label.height() * 0.06));
    return pm;
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed widget even when the pointer has left it, hence the test
    // that it is still inside.
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

Lamp::Lamp(QWidget *parent) : QAbstractButton(parent)
{
    // Without this setChecked() has no effect and the lamp stays dark.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Lamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = qMin(width(), height()) - 2;
    const QRectF r((width() - d) / 2, (height() - d) / 2, d, d);
    QRadialGradient g(r.center() - QPointF(d * 0.15, d * 0.15), d * 0.6);
    if (isChecked()) {
        g.setColorAt(0, QColor(0xb8, 0xff, 0xb0));
        g.setColorAt(1, QColor(0x10, 0xa0, 0x10));
    } else {
        g.setColorAt(0, QColor(0x70, 0x70, 0x70));
        g.setColorAt(1, QColor(0x20, 0x28, 0x20));
    }
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}

} // namespace velmora::shell
