// The station's spreadsheet application: what the reports screen drives to hand
// weighings to a spreadsheet. It follows the small automation model the screen
// uses (an application object, its workbooks, the first worksheet of the active
// workbook, one cell at a time) and writes real .xlsx workbooks with
// libxlsxwriter.
//
// A workbook is built in memory while the application is invisible. Making the
// application visible saves every workbook under a new, dated name in the
// user's documents folder and opens it with the desktop's default application
// for .xlsx files; a workbook added to an application that is already visible
// is saved and opened at once. A workbook that was never shown (or saved with
// saveAs) is dropped with the application object: nothing half-written stays
// on disk.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QTemporaryDir;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace velmora::reports {

// A failure of the spreadsheet application; what() is the text the operator sees.
class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Where shown workbooks go and what opens them.
struct SpreadsheetDesktop {
    // Folder of the saved workbooks; empty: the user's documents folder.
    QString documentsFolder;
    // Opens a saved file; false when no application could open it. Empty: the
    // desktop's default application for .xlsx files.
    std::function<bool(const QString &path)> open;
    // The time in the dated name; empty: now.
    std::function<QDateTime()> now;
    // The most rows a worksheet takes (the format's limit unless told).
    int rowLimit = 1048576;
    // Where workbooks are built before they are shown or saved, and where the
    // spreadsheet library keeps its temporary files: a disk folder, so that a
    // long export does not fill memory (a tmpfs). Empty: the system's
    // temporary folder.
    QString workFolder;

    static QString defaultDocumentsFolder();
    static bool openWithDesktop(const QString &path);
};

class Workbook;

class Worksheet {
public:
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    int index() const { return m_index; } // 1-based
    QString name() const { return m_name; }

    // "cells(row, column) = value", rows and columns counted from 1. The value
    // type chooses the cell type: int and long long -> integer number, double
    // -> floating-point number, QDateTime and QDate -> date-time number with a
    // date-time format, anything else -> text; NULL leaves the cell empty.
    // Throws SpreadsheetError naming the cell.
    void setCell(int row, int column, const QVariant &value);
    void setInteger(int row, int column, qint64 value);
    void setNumber(int row, int column, double value);
    void setDateTime(int row, int column, const QDateTime &value);
    void setText(int row, int column, const QString &text);
    // The same cells from plain values, for copying many rows: a calendar date
    // and time of day (as setDateTime(calendarDateTime(date, time)) writes it),
    // a text as UTF-8, and a cell left empty (checked like any other).
    void setDateTime(int row, int column, const QDate &date, int msecsOfDay);
    void setTextUtf8(int row, int column, const char *utf8);
    void setEmpty(int row, int column) { check(row, column); }
    // The width of a column in characters of the default font's digits, as
    // the spreadsheet counts it. Needs no row: set before the rows are written.
    void setColumnWidth(int column, double characters);
    // The most rows the sheet takes.
    int rowLimit() const;

private:
    friend class Workbook;
    Worksheet(Workbook &book, lxw_worksheet *sheet, int index, const QString &name);
    void check(int row, int column) const;
    void fail(int row, int column, const QString &why) const;

    Workbook &m_book;
    lxw_worksheet *m_sheet;
    int m_index;
    QString m_name;
};

class Workbook {
public:
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // "worksheets(index)", 1-based. Throws when there is no such sheet.
    Worksheet &worksheet(int index);
    int worksheetCount() const { return int(m_sheets.size()); }

    // Writes the workbook to `path` (replacing a file there) and ends it: no
    // cell can be written afterwards. Throws SpreadsheetError naming the path.
    void saveAs(const QString &path);
    bool isSaved() const { return m_book == nullptr; }
    // Where the workbook was saved; empty before.
    QString savedPath() const { return m_savedPath; }
    // Shown by a visible application: whether an application opened it.
    bool isShown() const { return m_shown; }
    bool wasOpened() const { return m_opened; }

private:
    friend class SpreadsheetApplication;
    friend class Worksheet;
    Workbook(const QString &scratchPath, int rowLimit, bool rowsInOrder);
    lxw_format *dateTimeFormat(bool withTime);

    lxw_workbook *m_book = nullptr;
    QString m_scratchPath;
    QByteArray m_tmpdir; // the library's temporary files (kept for it)
    QString m_savedPath;
    int m_rowLimit;
    bool m_shown = false;
    bool m_opened = false;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_dateTimeFormat = nullptr;
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
};

class SpreadsheetApplication {
public:
    // The program identifier the screens ask for ("excel.application", in any
    // letter case).
    static const char *const programId;

    // "Create the application object": throws SpreadsheetError when no
    // spreadsheet application is known under `programId`, or when it cannot
    // start (its scratch folder cannot be made).
    static std::unique_ptr<SpreadsheetApplication> create(const QString &programId,
                                                          SpreadsheetDesktop desktop = {});
    ~SpreadsheetApplication();
    SpreadsheetApplication(const SpreadsheetApplication &) = delete;
    SpreadsheetApplication &operator=(const SpreadsheetApplication &) = delete;

    // "workbooks.add": a new workbook with one worksheet; it becomes the active
    // workbook. When the application is visible it is shown at once.
    Workbook &addWorkbook();
    // Workbooks added from now on are written row by row, in order: each row
    // goes to a temporary file in the work folder when the next one begins,
    // so that memory stays the same for any number of rows; a cell of an
    // earlier row is refused.
    void setRowsInOrder(bool on) { m_rowsInOrder = on; }
    // "activeworkbook": null before the first add.
    Workbook *activeWorkbook() const;
    const std::vector<std::unique_ptr<Workbook>> &workbooks() const { return m_books; }

    // "visible": making the application visible shows every workbook not yet
    // shown (saved under a new dated name in the documents folder and opened).
    // Throws SpreadsheetError naming the file when one cannot be saved.
    void setVisible(bool on);
    bool isVisible() const { return m_visible; }

private:
    explicit SpreadsheetApplication(SpreadsheetDesktop desktop);
    void show(Workbook &book);
    QString newDatedPath(const QString &folder) const;

    SpreadsheetDesktop m_desktop;
    std::unique_ptr<QTemporaryDir> m_scratch;
    int m_scratchCounter = 0;
    bool m_visible = false;
    bool m_rowsInOrder = false;
    std::vector<std::unique_ptr<Workbook>> m_books;
};

} // namespace velmora::reports
