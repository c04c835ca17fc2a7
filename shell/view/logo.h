// The station's logo and small widgets of its windows.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>

namespace velmora::shell {

// The logo: a counter scale with a label and its barcode, drawn at `size`.
QPixmap stationLogo(const QSize &size);

// A picture that reports clicks (the logo).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The connection lamp: green while checked, dark otherwise; not clickable.
class Lamp : public QAbstractButton {
    Q_OBJECT
public:
    explicit Lamp(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }
protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora::shell
