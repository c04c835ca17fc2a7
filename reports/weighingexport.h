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

} // namespace velmora::reports
