#include "reports/weighingexport.h"

#include <algorithm>

namespace velmora::reports {

void ProgressBar::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (changed)
        changed();
}

void ProgressBar::setPosition(int position)
{
    const int p = std::clamp(position, m_min, m_max);
    if (p == m_pos)
        return;
    m_pos = p;
    if (changed)
        changed();
}

void writeWeighings(store::Dataset &weighings, Worksheet &sheet, ProgressBar *bar)
{
    weighings.first();
    const QStringList columns = weighings.columns();
    for (int c = 0; c < columns.size(); ++c) {
        sheet.setText(1, c + 1, columns[c]);
        if (bar)
            bar->stepBy(1);
    }
    if (weighings.isEmpty())
        return;
    int row = 2;
    while (!weighings.eof()) {
        if (bar)
            bar->stepBy(1);
        for (int c = 0; c < columns.size(); ++c)
            sheet.setCell(row, c + 1, weighings.value(columns[c]));
        ++row;
        weighings.next();
    }
}

} // namespace velmora::reports
