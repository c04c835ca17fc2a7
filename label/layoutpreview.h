// The label drawn beside the fields of the layout window, without widgets:
// the layout the fields hold, read as the print reads the saved file, built
// on a label report of its own with the print command's own code
// (LabelReport::buildElements) and drawn by the page model at the printer's
// resolution, so that the drawing is the page F8 prints, pixel for pixel.
// Beside the page: where each element lands (for the marks and for dragging),
// the label's edge and its printed area, and what would not print (an element
// outside the printed area, a barcode whose narrowest bar is under two
// printer dots, or what the print command itself would refuse), named in the
// operator's words.
//
// The drawing follows the layout window's board: every change of one of the
// fourteen fields redraws it (changed()). A drag moves an element by whole
// millimetres, the unit "Settings.ini" keeps, and writes its place into the
// fields; the file is written only by "Kaydet".
#pragma once

#include "label/composer.h"
#include "label/labelreport.h"
#include "label/layout.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmora {
class ScreenBoard;
}

namespace velmora::label {

// The resolution the drawing is made at when the printer does not say:
// the usual label printer's 8 dots a millimetre.
constexpr double kUnknownPrinterDpi = 203.0;
// A barcode bar narrower than this many printer dots does not scan.
constexpr int kMinimumModuleDots = 2;

// The label of a sample product, for a layout window opened before any
// product is selected: a weighed product of 1,250 kg.
LabelRow sampleLabelRow(const QString &clock, const QString &date);
// The label of the product the main screen shows, composed as the print
// command composes it from the screen's values (`screen`; for a piece product
// whose own barcode is not 13 characters, the fields as they stand, as the
// print takes them), without touching the screen: when those do not
// compose a label yet (no weight taken), with a weight of 1 kg, a length of
// 1 m or a single piece. The sample product's label when there is no product
// or it composes no label at all. Empty clock or date texts: the time now.
LabelRow layoutLabelRow(const ComposeInput &screen, const QString &currencySuffix, const QString &clock,
                        const QString &date);

// What the drawing needs of the main screen, asked at each redraw.
struct LayoutPreviewSource {
    std::function<LabelRow()> row;               // the label's texts; unset: the sample product
    std::function<LabelPrintParams()> params;    // unset: the parameters in use
    std::function<LabelSwitches()> switches;     // unset: every element
    std::function<double()> printerDpi;          // unset or 0: unknown, kUnknownPrinterDpi
    // The band height of the main screen's report outside the "40*58" format,
    // where F8 leaves the band as the last "40*58" print set it; unset: the
    // report's own height.
    std::function<double()> bandHeightMm;
};

class LayoutPreview : public QObject {
    Q_OBJECT
public:
    // An element the operator can move, as drawn.
    struct Item {
        QString element;  // its name on the band ("QrLabelb0")
        QString title;    // the operator's name ("Stok Adı")
        QRectF rectMm;    // where it prints, in mm from the label's top-left corner
        QString xField;   // the spin fields that place it (SpinEdit5, SpinEdit6)
        QString yField;
    };
    // Something that would not print: which element (empty for the label as
    // a whole), where it is, and what is wrong in the operator's words.
    struct Mark {
        QString element;
        QRectF rectMm;
        QString text;
    };

    // `board` is the layout window's; the drawing is made at once.
    explicit LayoutPreview(ScreenBoard &board, LayoutPreviewSource source = {}, QObject *parent = nullptr);

    // Rebuilds and redraws from the fields (each field change does it).
    void refresh();

    // The label page at the printer's resolution, as F8 prints its first page.
    const QImage &page() const { return m_page; }
    double dpi() const { return m_dpi; }
    // The layout the fields make, as the print reads it once saved.
    const LabelLayout &layout() const { return m_layout; }
    // The label's edge and the area inside its margins, in mm.
    QRectF labelRectMm() const;
    QRectF printedAreaMm() const;
    const std::vector<Item> &items() const { return m_items; }
    const std::vector<Mark> &marks() const { return m_marks; }
    // The marks' texts, one a line, for under the drawing.
    QString markText() const;

    // The movable element at `mm` (from the label's top-left corner): its
    // index in items(), or -1.
    int itemAt(QPointF mm) const;
    // Dragging: the element picked at `mm`, then each move to `mm`; the
    // element's place goes into its fields in whole millimetres. False when
    // nothing movable is there.
    bool beginDrag(QPointF mm);
    void dragTo(QPointF mm);
    void endDrag();
    bool dragging() const { return m_drag.active; }

Q_SIGNALS:
    // The drawing, the items or the marks changed.
    void changed();

private:
    LabelLayout layoutFromFields() const;
    void render(const LabelRow &row);
    void findItems();
    void findMarks(const LabelRow &row);

    ScreenBoard &m_board;
    LayoutPreviewSource m_source;
    LabelReport m_report;
    LabelLayout m_layout;
    double m_dpi = kUnknownPrinterDpi;
    QImage m_page;
    std::vector<Item> m_items;
    std::vector<Mark> m_marks;
    struct Drag {
        bool active = false;
        Item item; // what is dragged, as it was picked
        QPointF start;
        int x = 0; // the element's fields when the drag started
        int y = 0;
    } m_drag;
    bool m_refreshing = false;
};

} // namespace velmora::label
