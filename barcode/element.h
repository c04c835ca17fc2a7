// TQRBarcode: the printable barcode element of a report band.
//
// It draws with DrawBarcode on two kinds of surface: its own on-screen
// surface (paint; origin 0,0, the invalid marker where a text cannot be
// drawn) and the page surface of a report run (print; placed by its size in
// mm and the band's offsets, converted to page pixels by the report printer;
// invalid texts draw nothing there). Around each draw the surface's outline
// colour, fill colour and font are saved and restored. While printing, the
// element's screen geometry (Left, Top, Width, Height) is replaced by its page
// geometry and put back afterwards.
//
// Text is a byte string (Windows-1254, as the station's barcodes are) of at
// most 280 characters. When bound to a field (DataSet + DataField), print
// takes the text from the field; bound EAN13 and ITF14 elements are padded
// with leading zeros to 12 characters, EAN8 to 7.
#pragma once

#include "barcode/barcode.h"
#include "page/fields.h"
#include "page/report.h"

#include <QImage>
#include <functional>

namespace velmora::barcode {

class TQRBarcode : public page::Printable {
public:
    static constexpr int kMaxTextLength = 280;
    static constexpr int kMinWidth = 120;

    explicit TQRBarcode(const QString &name = QString());
    ~TQRBarcode() override;

    // Text: Windows-1254 bytes; a character without a Windows-1254 form
    // becomes "?". Writing keeps the first 280 characters and requests a repaint.
    QString text() const;
    QByteArray textBytes() const { return m_text; }
    void setText(const QString &text);
    void setTextBytes(const QByteArray &bytes);

    TBarCodeType barCodeType() const { return m_type; }
    void setBarCodeType(TBarCodeType t);
    bool clearZone() const { return m_clearZone; }
    void setClearZone(bool on) { m_clearZone = on; }
    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor &c);
    // The element's colour: the background of the spaces.
    QColor color() const { return m_color; }
    void setColor(const QColor &c) { m_color = c; }

    // Inches at the screen's pixels per inch, to three decimals; writing
    // stores the nearest whole pixel. Halfway values go to the even neighbour.
    double heightInInches() const;
    double widthInInches() const;
    double topInInches() const;
    double leftInInches() const;
    void setHeightInInches(double inches);
    void setWidthInInches(double inches);
    void setTopInInches(double inches);
    void setLeftInInches(double inches);

    // Data binding.
    QString dataField() const { return m_dataField; }
    void setDataField(const QString &name); // stores, then binds
    page::FieldSource *dataSet() const { return m_dataSet; }
    void setDataSet(page::FieldSource *source) { m_dataSet = source; } // no binding
    bool hasField() const { return m_hasField; }
    void loaded(); // after reading from a stored form: binds

    // Repaint requests (text, type, bar colour, some inch properties).
    int repaintRequests() const { return m_repaints; }
    std::function<void()> onRepaint;

    // The own surface: draws at origin (0, 0) with W = Width, H = Height.
    void paint(BarcodeSurface &ownSurface);
    // The own surface as an image of Width x Height in the element's colour.
    QImage paintImage();

    void prepare() override; // binds
    // Prints onto printer.painter().
    void print(page::ReportPrinter &printer, double ox, double oy) override;
    // The same, onto any page surface with the printer's conversions.
    void printTo(BarcodeSurface &pageSurface, const page::ReportPrinter &printer, double ox, double oy);

private:
    void bind();
    void requestRepaint();
    void drawOnto(BarcodeSurface &surface, bool own);

    QByteArray m_text;
    TBarCodeType m_type = TBarCodeType::Code39;
    bool m_clearZone = true;
    QColor m_barColor = QColor(0, 0, 0);
    QColor m_color = QColor(255, 255, 255);
    QString m_dataField;
    page::FieldSource *m_dataSet = nullptr;
    bool m_hasField = false;
    page::FieldSource *m_boundSource = nullptr; // the bound field's dataset
    QString m_boundField;
    QFont m_fontStore;
    int m_repaints = 0;
};

// The nearest integer, halfway values to the even neighbour.
int roundHalfEven(double v);

} // namespace velmora::barcode
