// "Excele Aktar" without the screen: the weighing listing written into a
// worksheet, heading row first, with the progress bar's steps.
#pragma once

#include "reports/spreadsheet.h"
#include "store/store.h"

#include <functional>

namespace velmora::reports {

// The reports screen's progress bar: a range and a position that never leaves
// it (a step past the maximum stays at the maximum).
class ProgressBar {
public:
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int position() const { return m_pos; }
    void setRange(int minimum, int maximum);
    void setPosition(int position);
    void stepBy(int delta) { setPosition(m_pos + delta); }
    // Called after every change.
    std::function<void()> changed;

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
};

// Writes the column names of `weighings` into row 1 (one step each), then
// from its first row to its last one sheet row per weighing from row 2 (a step
// before each), the values typed by their column (integer, date-time, floating
// point, text). The dataset ends after its last row. Throws SpreadsheetError
// or store::DbError at the failing cell; the cells before it stay written.
void writeWeighings(store::Dataset &weighings, Worksheet &sheet, ProgressBar *bar = nullptr);

// The width (in the spreadsheet's characters) that shows the longest value a
// column of this shape can hold, and its heading, whole.
double columnWidth(const store::ColumnShape &shape, const QString &heading);

// The message of a listing that does not fit on a sheet under its heading.
QString tooManyRowsText(qint64 rows, int rowLimit);

// "Excele Aktar" for a listing of any length: counts the listed weighings
// first and refuses (SpreadsheetError, before any cell is written) more than
// the sheet takes under its heading; then writes them as writeWeighings does,
// read once from first to last through a cursor of their own that keeps one
// row at a time, while the dataset keeps its rows and its current row (a
// dataset that is itself forward only, or holds changes not stored yet, is
// read directly). Returns the number of weighings written.
int exportWeighings(store::Dataset &weighings, Worksheet &sheet, ProgressBar *bar = nullptr);

} // namespace velmora::reports
