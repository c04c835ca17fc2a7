// The label report `QuickRep1`: a 58 x 40 mm page with one detail band, on
// which each print command builds its text and barcode elements per column
// from the layout, fills them for every row and destroys them afterwards.
#pragma once

#include "label/composer.h"
#include "label/layout.h"
#include "page/report.h"

#include <QString>
#include <functional>
#include <vector>

namespace velmora::label {

// Label formats of the hidden "Etiket boyu" list.
inline const QString kShelfFormat = QStringLiteral("raf etiketi");
inline const QString kFormat4058 = QStringLiteral("40*58");

// The hidden print parameters of the main screen; the defaults are those in use.
struct LabelPrintParams {
    QString format = kShelfFormat;        // ComboBox4 "Etiket boyu"
    QString symbology = QStringLiteral("EAN13"); // ComboBox1 "Barkod Tipi"
    int columns = 1;                      // SpinEdit1 "Kolon Sayısı", 1-10
    int rows = 1;                         // SpinEdit2 "Adet", 1-1000
};

// The four element switches of the fields panel.
struct LabelSwitches {
    bool dateTime = true; // "Saat Tarih"
    bool name = true;     // "Stok Adı"
    bool price = true;    // "Fiyat+mesaj"
    bool amount = true;   // "Ağırlık"
};

// What a row prints: the label fields and the clock and date texts.
struct LabelRow {
    LabelFields fields;
    QString clock;
    QString date;
};

// The symbology names of the list and their barcode kinds; -1 for a name not in the list.
const QStringList &symbologyNames();
int symbologyKind(const QString &name);
// Whether a symbology gets the text line under the barcode.
bool hasTextLine(const QString &symbology);

class LabelReport {
public:
    static constexpr double kPageWidthMm = 58.0;
    static constexpr double kPageHeightMm = 40.0;
    static constexpr double kMarginMm = 2.0;
    static constexpr int kBandHeightPixels = 115; // 30.43 mm
    static constexpr double kBandWidthMm = 53.98;
    // The smallest type a fitted text is drawn in (screen pixels; 6 points).
    static constexpr int kMinimumTextPixels = 8;
    // What a scanner still reads: the narrowest bar, the bar height.
    static constexpr double kMinimumBarMm = 0.127; // 5 mil
    static constexpr double kMinimumBarHeightMm = 3.0;

    LabelReport();

    page::Report &report() { return m_report; }
    page::Band &band() { return m_report.detail(); }

    // Builds the elements of every column (names, creation size, place). Texts
    // are fitted to the label's width from their place (see TextElement).
    void buildElements(const LabelLayout &layout, const LabelPrintParams &params, const LabelSwitches &switches);
    // Why the built label cannot print the texts of `row` at `dpi`: an element
    // outside the printed area of the label (inside its margins), wherever a
    // row of the run lands on the page, or a barcode value that its symbology
    // cannot draw there as a readable symbol. Empty when it can be printed.
    QString checkPrintable(const LabelRow &row, double dpi);
    // Destroys the elements built by buildElements.
    void destroyElements();
    const std::vector<page::Printable *> &builtElements() const { return m_built; }

    // The "40*58" format: band height from `EtiketY` screen pixels.
    void setBandHeightPixels(int pixels);

    // The report's callbacks: before a run the rows count from the first
    // again; each further row wanted fills the texts from rowSource, until
    // the label's rows are printed (false then).
    void restartRows();
    bool fillNextRow();
    // Supplies the texts of the current row; set by the print command.
    std::function<LabelRow()> rowSource;
    int rowCounter() const { return m_rowCounter; }

private:
    void setRowTexts(const LabelRow &row);

    page::Report m_report;
    std::vector<page::Printable *> m_built;
    int m_columns = 0;
    int m_rows = 1;
    QString m_symbology;
    int m_rowCounter = 0;
};

} // namespace velmora::label
