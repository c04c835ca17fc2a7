/*
 * Writes .xlsx workbooks through libxlsxwriter, whose functions are looked up at run time and
 * called through one process-wide table. A cell value goes from setCell to the setter for its
 * type, is checked against the sheet's limits and reaches the library with zero-based coordinates;
 * failures come back as SpreadsheetError. A workbook takes shape under a scratch path; saveAs
 * closes it there and moves it to its target, after which its library handle is null and its cells
 * are refused. The application object owns the workbooks and the scratch folder, and becoming
 * visible makes it save and open the workbooks still unsaved.
 */
#include "reports/spreadsheet.h"

#include "core/formats.h"
#include "core/libraryfunction.h"

#include "core/startprogram.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <xlsxwriter.h>

#include <dlfcn.h>

namespace velmora::reports {

namespace {
constexpr int kColumnLimit = 16384;
const char kXlsxMime[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// The spreadsheet library (and the compression and cryptography libraries it
// brings) is loaded when the first workbook is made, not with the program: a
// station that never exports does not load it, and the login window is not
// kept waiting while it is loaded and linked. The functions keep the types of
// their declarations in the library's header.
struct XlsxLibrary {
    decltype(&::workbook_new_opt) workbookNew = nullptr;
    decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&::workbook_add_format) addFormat = nullptr;
    decltype(&::workbook_close) close = nullptr;
    decltype(&::lxw_workbook_free) free = nullptr;
    decltype(&::format_set_num_format) setNumFormat = nullptr;
    decltype(&::worksheet_write_number) writeNumber = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::worksheet_write_datetime) writeDateTime = nullptr;
    decltype(&::lxw_strerror) strerror = nullptr;
    decltype(&::worksheet_set_column) setColumn = nullptr;
    QString error; // empty once every function was found
};

XlsxLibrary loadXlsxLibrary()
{
    XlsxLibrary x;
    // RTLD_NOW makes unresolved symbols show up here instead of in the middle of an export, and
    // RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded later.
    void *h = ::dlopen(VELMORA_XLSXWRITER_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        x.error = QString::fromLocal8Bit(::dlerror());
        return x;
    }
    // The chain stops at the first function that is not found. The table is then only partly
    // filled, and xlsxLibrary() throws instead of handing it out.
    const bool all = resolveLibraryFunction(h, "workbook_new_opt", x.workbookNew) && resolveLibraryFunction(h, "workbook_add_worksheet", x.addWorksheet)
                     && resolveLibraryFunction(h, "workbook_add_format", x.addFormat) && resolveLibraryFunction(h, "workbook_close", x.close)
                     && resolveLibraryFunction(h, "lxw_workbook_free", x.free) && resolveLibraryFunction(h, "format_set_num_format", x.setNumFormat)
                     && resolveLibraryFunction(h, "worksheet_write_number", x.writeNumber)
                     && resolveLibraryFunction(h, "worksheet_write_string", x.writeString)
                     && resolveLibraryFunction(h, "worksheet_write_datetime", x.writeDateTime) && resolveLibraryFunction(h, "lxw_strerror", x.strerror)
                     && resolveLibraryFunction(h, "worksheet_set_column", x.setColumn);
    if (!all)
        x.error = QString::fromLocal8Bit(::dlerror());
    return x; // the library stays loaded for the life of the process
}

// Set before the first workbook exists; worksheets only come from workbooks.
const XlsxLibrary *g_xlsx = nullptr;

// Loads on the first call and gives the same result afterwards. A failed load is remembered too:
// later calls throw the same message without trying dlopen again, so a library installed meanwhile
// is picked up at the next program start.
const XlsxLibrary &xlsxLibrary()
{
    static const XlsxLibrary *const library = [] {
        static const XlsxLibrary &loaded = *new XlsxLibrary(loadXlsxLibrary()); // kept to the end
        if (loaded.error.isEmpty())
            g_xlsx = &loaded;
        return &loaded;
    }();
    if (!library->error.isEmpty())
        throw SpreadsheetError(QStringLiteral("Excel dosyası yazılamıyor: %1 kitaplığı yüklenemedi (%2)")
                                   .arg(QLatin1String(VELMORA_XLSXWRITER_SONAME), library->error));
    return *library;
}

QString errorText(lxw_error err) { return QString::fromUtf8(g_xlsx->strerror(err)); }
} // namespace

SpreadsheetError::SpreadsheetError(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

// ---------------------------------------------------------------- desktop

QString SpreadsheetDesktop::defaultDocumentsFolder()
{
    // Qt returns an empty path when it cannot determine the location; the home folder then serves.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

bool SpreadsheetDesktop::openWithDesktop(const QString &path)
{
    // Ask the desktop first whether anything handles .xlsx at all: the opener
    // itself reports success as soon as it has started.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kXlsxMime)});
        // Only an empty answer from a query that ended normally means that no application is
        // registered. A timeout after five seconds or a crash proves nothing, so the file still
        // goes to the opener.
        if (query.waitForFinished(5000) && query.exitStatus() == QProcess::NormalExit
            && query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    // Started without the station's password or files.
    const QString opener = desktopOpener();
    if (!opener.isEmpty())
        return startProgram(opener, {QFileInfo(path).absoluteFilePath()});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---------------------------------------------------------------- worksheet

Worksheet::Worksheet(Workbook &book, lxw_worksheet *sheet, int index, const QString &name)
    : m_book(book), m_sheet(sheet), m_index(index), m_name(name)
{
}

// Throws in every case. The callers rely on that: nothing after a fail() call runs, so they need
// no return behind it.
void Worksheet::fail(int row, int column, const QString &why) const
{
    throw SpreadsheetError(QStringLiteral("Hücre yazılamadı (satır %1, sütun %2): %3").arg(row).arg(column).arg(why));
}

// Runs before each library call on a cell. The saved test comes first because closing the workbook
// frees its sheets and leaves m_sheet dangling. The lower bound matters because the setters
// subtract 1 and cast to unsigned types, where row 0 would become 4294967295.
void Worksheet::check(int row, int column) const
{
    if (m_book.isSaved())
        fail(row, column, QStringLiteral("çalışma kitabı kapatıldı"));
    if (row < 1 || column < 1)
        fail(row, column, QStringLiteral("satır ve sütun 1'den başlar"));
    if (row > m_book.m_rowLimit)
        fail(row, column, QStringLiteral("sayfa en çok %1 satır alır").arg(m_book.m_rowLimit));
    if (column > kColumnLimit)
        fail(row, column, QStringLiteral("sayfa en çok %1 sütun alır").arg(kColumnLimit));
}

int Worksheet::rowLimit() const { return m_book.m_rowLimit; }

// The value travels as a double, so integers are exact up to 2^53: 9007199254740992 is kept, while
// 9007199254740993 is rounded to it.
void Worksheet::setInteger(int row, int column, qint64 value)
{
    check(row, column);
    const lxw_error err = g_xlsx->writeNumber(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), double(value), nullptr);
    if (err != LXW_NO_ERROR)
        fail(row, column, errorText(err));
}

void Worksheet::setNumber(int row, int column, double value)
{
    check(row, column);
    const lxw_error err = g_xlsx->writeNumber(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), value, nullptr);
    if (err != LXW_NO_ERROR)
        fail(row, column, errorText(err));
}

void Worksheet::setDateTime(int row, int column, const QDateTime &value)
{
    check(row, column);
    // An invalid date-time leaves the cell empty, but the position has been checked by then, so a
    // bad one is still reported.
    if (!value.isValid())
        return;
    const QDate d = value.date();
    const QTime t = value.time();
    if (d.year() < 1900 || d.year() > 9999)
        fail(row, column, QStringLiteral("tarih 1900 ile 9999 yılları arasında olmalı"));
    // The date and clock time go in as the value itself reads them, with no time zone conversion.
    // Milliseconds become a fraction of the second: 5 s and 250 ms give 5.25.
    lxw_datetime dt{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
    // Exact midnight counts as a date without a time and gets the date-only format, so no 00:00:00
    // is displayed.
    const bool withTime = t != QTime(0, 0);
    const lxw_error err = g_xlsx->writeDateTime(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), &dt,
                                                   m_book.dateTimeFormat(withTime));
    if (err != LXW_NO_ERROR)
        fail(row, column, errorText(err));
}

void Worksheet::setDateTime(int row, int column, const QDate &date, int msecsOfDay)
{
    // The calendar value as stored, on every day: no time zone moves it (a day
    // whose local midnight a clock change skips keeps its 00:00).
    if (msecsOfDay < 0 || msecsOfDay >= 86400000 || !date.isValid()) {
        // A time outside the day or an invalid date takes the QDateTime overload, so both ways of
        // writing a date treat such input alike. For -1 or 86400000, fromMSecsSinceStartOfDay
        // gives an invalid time.
        setDateTime(row, column, calendarDateTime(date, QTime::fromMSecsSinceStartOfDay(msecsOfDay)));
        return;
    }
    check(row, column);
    if (date.year() < 1900 || date.year() > 9999)
        fail(row, column, QStringLiteral("tarih 1900 ile 9999 yılları arasında olmalı"));
    // For 45296500 ms this is 45296 s: 45296 / 3600 = 12, 45296 / 60 % 60 = 34, and 45296 % 60 =
    // 56 plus 500 / 1000.0, so 12:34:56.5.
    const int seconds = msecsOfDay / 1000;
    lxw_datetime dt{date.year(), date.month(), date.day(), seconds / 3600, seconds / 60 % 60,
                    seconds % 60 + msecsOfDay % 1000 / 1000.0};
    const lxw_error err = g_xlsx->writeDateTime(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), &dt,
                                                   m_book.dateTimeFormat(msecsOfDay != 0));
    if (err != LXW_NO_ERROR)
        fail(row, column, errorText(err));
}

void Worksheet::setColumnWidth(int column, double characters)
{
    // Row 1 stands in for the row a width does not have, so the column gets the usual range test;
    // an error therefore names row 1.
    check(1, column);
    const lxw_error err =
        g_xlsx->setColumn(m_sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), characters, nullptr);
    if (err != LXW_NO_ERROR)
        fail(1, column, errorText(err));
}

// Hands the bytes over without going through QString. They must be UTF-8 and end with a zero byte.
void Worksheet::setTextUtf8(int row, int column, const char *utf8)
{
    check(row, column);
    const lxw_error err = g_xlsx->writeString(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), utf8, nullptr);
    if (err != LXW_NO_ERROR)
        fail(row, column, errorText(err));
}

// A text beyond the library's limit of 32767 characters comes back as an error and is reported for
// this cell. An empty text without a format writes no cell.
void Worksheet::setText(int row, int column, const QString &text)
{
    check(row, column);
    const QByteArray utf8 = text.toUtf8();
    const lxw_error err = g_xlsx->writeString(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), utf8.constData(), nullptr);
    if (err != LXW_NO_ERROR)
        fail(row, column, errorText(err));
}

void Worksheet::setCell(int row, int column, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        check(row, column);
        return;
    }
    // The stored type decides, not what the text looks like: the string "42" stays text. A type
    // not listed, such as bool or QTime, takes the default branch and is written in its string
    // form.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        setInteger(row, column, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        setNumber(row, column, value.toDouble());
        break;
    case QMetaType::QDateTime:
        setDateTime(row, column, value.toDateTime());
        break;
    case QMetaType::QDate:
        setDateTime(row, column, calendarDateTime(value.toDate()));
        break;
    default:
        setText(row, column, value.toString());
        break;
    }
}

// ---------------------------------------------------------------- workbook

Workbook::Workbook(const QString &scratchPath, int rowLimit, bool rowsInOrder)
    : m_scratchPath(scratchPath), m_rowLimit(rowLimit)
{
    const XlsxLibrary &x = xlsxLibrary();
    const QByteArray path = QFile::encodeName(scratchPath);
    // The library's temporary files beside the workbook, in its work folder.
    m_tmpdir = QFile::encodeName(QFileInfo(scratchPath).absolutePath());
    lxw_workbook_options options{};
    // The mode is fixed when the workbook is created, which is why setRowsInOrder() has no effect
    // on workbooks already added.
    options.constant_memory = rowsInOrder ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = m_tmpdir.data();
    options.use_zip64 = LXW_FALSE;
    m_book = x.workbookNew(path.constData(), &options);
    if (!m_book)
        throw SpreadsheetError(QStringLiteral("Yeni çalışma kitabı açılamadı: %1").arg(scratchPath));
    // One worksheet, as a new workbook of the Turkish spreadsheet has.
    lxw_worksheet *sheet = x.addWorksheet(m_book, "Sayfa1");
    if (!sheet) {
        // A destructor does not run when its constructor throws, so the handle has to be freed
        // here.
        x.free(m_book);
        m_book = nullptr;
        throw SpreadsheetError(QStringLiteral("Yeni çalışma kitabı açılamadı: %1").arg(scratchPath));
    }
    m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(*this, sheet, 1, QStringLiteral("Sayfa1"))));
}

Workbook::~Workbook()
{
    if (m_book)
        g_xlsx->free(m_book); // never shown: dropped without a file
}

// Each of the two formats is made on first use and then shared by the workbook's cells, instead of
// one format object per cell.
lxw_format *Workbook::dateTimeFormat(bool withTime)
{
    // A reference to the member pointer, so the assignment below stores the new format for later
    // calls.
    lxw_format *&f = withTime ? m_dateTimeFormat : m_dateFormat;
    if (!f) {
        f = g_xlsx->addFormat(m_book);
        g_xlsx->setNumFormat(f, withTime ? "dd.mm.yyyy hh:mm:ss" : "dd.mm.yyyy");
    }
    return f;
}

Worksheet &Workbook::worksheet(int index)
{
    if (index < 1 || index > int(m_sheets.size()))
        throw SpreadsheetError(QStringLiteral("Çalışma kitabında %1. sayfa yok").arg(index));
    return *m_sheets[size_t(index - 1)];
}

// Ends the workbook whether or not it succeeds: after a failed save isSaved() is true, savedPath()
// is still empty and another call throws. The failure paths below remove the scratch file, so a
// partial workbook does not stay behind.
void Workbook::saveAs(const QString &path)
{
    if (!m_book)
        throw SpreadsheetError(QStringLiteral("Çalışma kitabı zaten kaydedildi: %1").arg(m_savedPath));
    // Taken out of the member first, so the destructor cannot free the same workbook a second
    // time.
    lxw_workbook *book = m_book;
    m_book = nullptr; // workbook_close frees it, also on failure
    const lxw_error err = g_xlsx->close(book);
    if (err != LXW_NO_ERROR) {
        QFile::remove(m_scratchPath);
        throw SpreadsheetError(QStringLiteral("Çalışma kitabı kaydedilemedi: %1 (%2)")
                                   .arg(path, errorText(err)));
    }
    // QFile::rename does not overwrite, so a file at the target has to go first. This waits until
    // the new workbook is closed without error, so a failure to write it leaves the old file
    // untouched.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(m_scratchPath);
        throw SpreadsheetError(QStringLiteral("Çalışma kitabı kaydedilemedi: %1 (dosya değiştirilemiyor)").arg(path));
    }
    QFile scratch(m_scratchPath);
    // The work folder may be on another disk than the target; QFile::rename then copies the file
    // and deletes the source.
    if (!scratch.rename(path)) {
        const QString why = scratch.errorString();
        QFile::remove(m_scratchPath);
        throw SpreadsheetError(QStringLiteral("Çalışma kitabı kaydedilemedi: %1 (%2)").arg(path, why));
    }
    m_savedPath = QFileInfo(path).absoluteFilePath();
}

// ---------------------------------------------------------------- application

const char *const SpreadsheetApplication::programId = "excel.application";

SpreadsheetApplication::SpreadsheetApplication(SpreadsheetDesktop desktop)
    : m_desktop(std::move(desktop))
{
}

// Defined here because the header only forward-declares QTemporaryDir, and unique_ptr needs the
// full type to delete it. Members are destroyed in reverse order of declaration, so the workbooks
// are freed before the folder holding their files is removed.
SpreadsheetApplication::~SpreadsheetApplication() = default;

std::unique_ptr<SpreadsheetApplication> SpreadsheetApplication::create(const QString &id, SpreadsheetDesktop desktop)
{
    if (id.compare(QLatin1String(programId), Qt::CaseInsensitive) != 0)
        throw SpreadsheetError(QStringLiteral("\"%1\" adıyla kayıtlı bir hesap tablosu uygulaması yok").arg(id));
    std::unique_ptr<SpreadsheetApplication> app(new SpreadsheetApplication(std::move(desktop)));
    const QString work = app->m_desktop.workFolder.isEmpty() ? QDir::tempPath() : app->m_desktop.workFolder;
    QDir().mkpath(work);
    app->m_scratch = std::make_unique<QTemporaryDir>(work + QStringLiteral("/.velmora-xlsx-XXXXXX"));
    if (!app->m_scratch->isValid())
        throw SpreadsheetError(QStringLiteral("Hesap tablosu uygulaması başlatılamadı: %1 (%2)")
                                   .arg(app->m_scratch->path(), app->m_scratch->errorString()));
    return app;
}

Workbook &SpreadsheetApplication::addWorkbook()
{
    // The growing counter keeps the names apart in the shared folder: kitap1.xlsx, kitap2.xlsx and
    // so on.
    const QString scratch = m_scratch->filePath(QStringLiteral("kitap%1.xlsx").arg(++m_scratchCounter));
    // Stored before it is shown, so it keeps its owner if saving throws. Held by pointer, so the
    // returned reference survives growth of the vector.
    m_books.push_back(std::unique_ptr<Workbook>(new Workbook(scratch, m_desktop.rowLimit, m_rowsInOrder)));
    Workbook &book = *m_books.back();
    // On a visible application the caller gets a workbook that is already saved and takes no
    // cells; one that is to be filled has to be added while invisible.
    if (m_visible)
        show(book);
    return book;
}

Workbook *SpreadsheetApplication::activeWorkbook() const
{
    return m_books.empty() ? nullptr : m_books.back().get();
}

void SpreadsheetApplication::setVisible(bool on)
{
    // Set before the loop, so it stays on when show() throws. Workbooks after the failing one are
    // then still open, and another setVisible(true) takes them up.
    m_visible = on;
    if (!on)
        return;
    for (auto &book : m_books)
        if (!book->isShown() && !book->isSaved())
            show(*book);
}

QString SpreadsheetApplication::newDatedPath(const QString &folder) const
{
    const QDateTime now = m_desktop.now ? m_desktop.now() : QDateTime::currentDateTime();
    const QString stem = QStringLiteral("Velmora_") + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".xlsx"));
    // Workbooks saved within the same second share the stem: the first takes the plain name, the
    // next gets _2, then _3. Each is on disk before the next name is chosen, so the existence test
    // sees it.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1_%2.xlsx").arg(stem).arg(n));
    return path;
}

void SpreadsheetApplication::show(Workbook &book)
{
    const QString folder = m_desktop.documentsFolder.isEmpty() ? SpreadsheetDesktop::defaultDocumentsFolder()
                                                               : m_desktop.documentsFolder;
    if (!QDir().mkpath(folder))
        throw SpreadsheetError(QStringLiteral("Çalışma kitabı kaydedilemedi: %1 (klasör oluşturulamadı)").arg(folder));
    book.saveAs(newDatedPath(folder));
    // Reached only after a successful save. A false answer from the opener is recorded, not
    // thrown, since the file exists and can be opened by hand.
    book.m_shown = true;
    book.m_opened = m_desktop.open ? m_desktop.open(book.savedPath())
                                   : SpreadsheetDesktop::openWithDesktop(book.savedPath());
}

} // namespace velmora::reports
