#include "reports/weighingexport.h"

#include "core/textcodec.h"

#include <QLocale>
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

double columnWidth(const store::ColumnShape &shape, const QString &heading)
{
    double characters = 0;
    switch (shape.kind) {
    case store::CellValue::Kind::Integer:
        // The sign and every digit of the largest integer of its size.
        characters = shape.bytes == 2 ? 6 : shape.bytes == 4 ? 11 : 20;
        break;
    case store::CellValue::Kind::Number:
        // A scaled numeric: its sign, digits and decimal comma; a floating
        // point number: the eleven characters the general format shows at most.
        if (shape.scale < 0)
            characters = (shape.bytes == 2 ? 5 : shape.bytes == 4 ? 10 : 19) + 2;
        else
            characters = 12;
        break;
    case store::CellValue::Kind::DateTime:
        characters = 19; // "dd.mm.yyyy hh:mm:ss"
        break;
    case store::CellValue::Kind::Text:
        // Capital letters are about a fifth wider than the digits the width counts.
        characters = shape.length * 1.2;
        break;
    default:
        characters = 8.43; // the spreadsheet's own default
        break;
    }
    return std::max<double>(characters, heading.size()) + 1; // and the cell's margins
}

QString tooManyRowsText(qint64 rows, int rowLimit)
{
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    return QStringLiteral("Excel'e aktarılamadı: listede %1 tartım var, bir çalışma sayfası başlık satırıyla birlikte en çok %2 satır alır.")
        .arg(turkish.toString(rows), turkish.toString(rowLimit));
}

int exportWeighings(store::Dataset &weighings, Worksheet &sheet, ProgressBar *bar)
{
    const int rows = weighings.isOpen() ? weighings.countAllRows() : 0;
    if (qint64(rows) + 1 > sheet.rowLimit())
        throw SpreadsheetError(tooManyRowsText(rows, sheet.rowLimit()));
    if (!weighings.isOpen() || weighings.isForwardOnly() || weighings.hasPendingChanges()
        || weighings.state() != store::Dataset::State::Browse) {
        writeWeighings(weighings, sheet, bar);
        return rows;
    }
    store::Dataset copy(weighings.connection(), weighings.definition());
    copy.setSelectSql(weighings.selectSql());
    copy.setEndReading(weighings.endReading());
    const QVariantMap params = weighings.params();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        copy.setParam(it.key(), it.value());
    copy.setForwardOnly(true);
    copy.open();
    writeWeighings(copy, sheet, bar);
    return rows;
}

void writeWeighings(store::Dataset &weighings, Worksheet &sheet, ProgressBar *bar)
{
    weighings.first();
    const QStringList columns = weighings.columns();
    // Widths from what each column can hold, so that its longest possible
    // value shows whole: no row is read for them.
    for (int c = 0; c < columns.size(); ++c)
        sheet.setColumnWidth(c + 1, columnWidth(weighings.columnShape(c), columns[c]));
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
