#include "reports/weighingexport.h"

#include "core/textcodec.h"

#include <algorithm>
#include <string>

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
    // Each value goes from the fetched row to its cell as it is: no QVariant,
    // QDateTime or QString per cell.
    const int count = int(columns.size());
    std::string utf8;
    int row = 2;
    while (!weighings.eof()) {
        if (bar)
            bar->stepBy(1);
        for (int c = 0; c < count; ++c) {
            const store::CellValue v = weighings.cell(c);
            switch (v.kind) {
            case store::CellValue::Kind::Null:
                sheet.setEmpty(row, c + 1);
                break;
            case store::CellValue::Kind::Integer:
                sheet.setInteger(row, c + 1, v.integer);
                break;
            case store::CellValue::Kind::Number:
                sheet.setNumber(row, c + 1, v.number);
                break;
            case store::CellValue::Kind::DateTime:
                sheet.setDateTime(row, c + 1, v.date, v.msecsOfDay);
                break;
            case store::CellValue::Kind::Text:
                cp1254ToUtf8(v.text, v.textLength, utf8);
                sheet.setTextUtf8(row, c + 1, utf8.c_str());
                break;
            case store::CellValue::Kind::Other:
                sheet.setCell(row, c + 1, weighings.valueAt(c));
                break;
            }
        }
        ++row;
        weighings.next();
    }
}

} // namespace velmora::reports
