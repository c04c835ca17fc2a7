// A small .xlsx reader for the tests: unpacks the first worksheet, the shared
// strings and the cell formats with unzip and parses their XML.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <cmath>

namespace xlsxread {

// Reads an .xlsx file by having the unzip program extract single members and parsing their XML
// into a sparse map of cells. readFirstSheet loads the shared strings and the styles before the
// worksheet, because cells refer to both by index. A missing worksheet or broken worksheet XML
// leaves ok false with a message in error, so callers check ok before trusting the cells. Missing
// strings or styles are accepted.
struct Cell {
    enum Type { Empty, Number, Text, Other };
    Type type = Empty;
    QString text;       // Text cells
    double number = 0;  // Number cells
    QString format;     // the number format code ("General" when none)

    // The file has no date type, so the format code decides: a y, a d or "h:" marks a date or
    // time. "General" contains none of them.
    bool isDateTime() const
    {
        if (type != Number)
            return false;
        const QString f = format.toLower();
        return f.contains(QLatin1Char('y')) || f.contains(QLatin1Char('d')) || f.contains(QLatin1String("h:"));
    }
    // Date-time cells: the serial number as a local date and time.
    QDateTime dateTime() const
    {
        // The whole part counts days from 1899-12-30 and the fraction is the time of day: 46370.5
        // is 2026-12-14 12:00. Rounding to the nearest millisecond removes the error of the binary
        // fraction, which would otherwise make exact comparisons fail.
        const double days = std::floor(number);
        const qint64 ms = qint64(std::llround((number - days) * 86400000.0));
        return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
    }
};

struct Sheet {
    bool ok = false;
    QString error;
    QMap<int, QMap<int, Cell>> rows; // 1-based row -> 1-based column -> cell

    // This is the highest row number that has a cell, not how many rows are stored: cells in rows
    // 1 and 5 alone give 5.
    int rowCount() const { return rows.isEmpty() ? 0 : rows.lastKey(); }
    // A position with no cell gives a default Cell of type Empty, so callers need no range check.
    Cell cell(int row, int column) const { return rows.value(row).value(column); }
    int columnCount(int row) const { return rows.value(row).isEmpty() ? 0 : rows.value(row).lastKey(); }
};

// ok turns false when unzip cannot start, takes over 60 seconds, crashes or reports an error such
// as a member that is not in the archive. It must not be null.
inline QByteArray unzipMember(const QString &file, const QString &member, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return p.readAllStandardOutput();
}

// Gives one entry name per line of output, and an empty list when unzip does not run.
inline QStringList zipMembers(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "AB12" -> column 28.
inline int columnOf(const QString &ref)
{
    int col = 0;
    for (QChar c : ref) {
        if (!c.isLetter())
            break;
        // The letters are digits from 1 to 26 with no zero, so Z is 26 and AA is 1 * 26 + 1 = 27.
        col = col * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return col;
}

// Built-in formats are known by id alone and need no entry in the styles, so their codes are
// supplied here. Other ids stay visible as "builtin:<id>".
inline QString builtinFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 14: return QStringLiteral("m/d/yyyy");
    case 22: return QStringLiteral("m/d/yyyy h:mm");
    default: return QStringLiteral("builtin:%1").arg(id);
    }
}

inline Sheet readFirstSheet(const QString &file)
{
    Sheet sheet;
    bool ok = false;
    const QByteArray sheetXml = unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml"), &ok);
    if (!ok) {
        sheet.error = QStringLiteral("no xl/worksheets/sheet1.xml in ") + file;
        return sheet;
    }

    QStringList shared;
    const QByteArray sst = unzipMember(file, QStringLiteral("xl/sharedStrings.xml"), &ok);
    // A workbook without text may have no shared strings, so a failure here is not an error.
    if (ok) {
        QXmlStreamReader x(sst);
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                // Formatted text is split into several t elements within one si; they are joined
                // into one string.
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                inSi = false;
                // Cells refer to strings by position, so an empty si is added as well; skipping it
                // would shift all later ones.
                shared << current;
            }
        }
    }

    QMap<int, QString> numFmts;
    QVector<int> xfFormat;
    const QByteArray styles = unzipMember(file, QStringLiteral("xl/styles.xml"), &ok);
    if (ok) {
        QXmlStreamReader x(styles);
        // xf elements also appear under cellStyleXfs. Only those in cellXfs are what a cell's s
        // attribute counts, so the rest must stay out of the list.
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt"))
                numFmts.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                               x.attributes().value(QLatin1String("formatCode")).toString());
            else if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
                xfFormat << x.attributes().value(QLatin1String("numFmtId")).toInt();
        }
    }

    QXmlStreamReader x(sheetXml);
    int row = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            row = x.attributes().value(QLatin1String("r")).toInt();
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            const QString t = x.attributes().value(QLatin1String("t")).toString();
            const int style = x.attributes().value(QLatin1String("s")).toInt();
            Cell cell;
            // A cell without an s attribute uses style 0, and an index beyond the list falls back
            // to format 0, "General".
            const int fmtId = style < xfFormat.size() ? xfFormat[style] : 0;
            cell.format = numFmts.value(fmtId, builtinFormat(fmtId));
            QString value, inlineText;
            bool hasValue = false;
            // Reads up to the cell's own end tag; the atEnd test stops the loop when the XML
            // breaks off inside a cell.
            while (!(x.isEndElement() && x.name() == QLatin1String("c")) && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.isStartElement() && x.name() == QLatin1String("t")) {
                    inlineText += x.readElementText();
                    hasValue = true;
                }
            }
            // A blank cell that only carries a style has no value. It is stored as Empty all the
            // same and counts towards rowCount and columnCount.
            if (!hasValue)
                cell.type = Cell::Empty;
            else if (t == QLatin1String("s")) {
                cell.type = Cell::Text;
                // Here the value is an index: 0 means the first shared string. An index out of
                // range gives an empty text.
                cell.text = shared.value(value.toInt());
            } else if (t == QLatin1String("inlineStr") || t == QLatin1String("str")) {
                cell.type = Cell::Text;
                // Type str, a formula's text result, keeps its text in v, while inlineStr keeps it
                // in t elements.
                cell.text = t == QLatin1String("str") ? value : inlineText;
            } else if (t.isEmpty() || t == QLatin1String("n")) {
                cell.type = Cell::Number;
                cell.number = value.toDouble();
            } else {
                // Remaining types, such as booleans and errors, keep their raw value as text.
                cell.type = Cell::Other;
                cell.text = value;
            }
            // Rows enter the map only through their cells, so a sheet with no cells has a rowCount
            // of 0.
            sheet.rows[row][columnOf(ref)] = cell;
        }
    }
    // Cells read before the error stay in rows, but ok remains false.
    if (x.hasError()) {
        sheet.error = x.errorString();
        return sheet;
    }
    sheet.ok = true;
    return sheet;
}

} // namespace xlsxread
