// A fresh station database with weighings over several days, opened the way
// the station opens it (login and working connections, the shared datasets).
#pragma once

#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace reportstest {

using namespace velmora;

// One GUI application for the whole test program (fonts, PDF writing).
inline void ensureApplication()
{
    // Safe to call from each test: Qt allows one application object per process, so later calls
    // keep the first one.
    if (QCoreApplication::instance())
        return;
    // A platform set in the environment wins; otherwise the offscreen plugin lets the tests run
    // without a display. This has to come before the constructor below, which loads the platform
    // plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // must outlive this function.
    static int argc = 1;
    static char name[] = "reports_test";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// The tests fill this by position in braces, so the order of the fields matters. kayIdn is given
// as 0 and gets its real value in addWeighings().
struct Weighing {
    int kayIdn;
    QDate day;
    QTime time;
    QString name;
    double kilograms;
    double amount;
    QString operatorName;

    QDateTime saat() const { return QDateTime(day, time); }
};

// Each object owns a database file in its own temporary directory, which is deleted with it. The
// helpers below open a connection per call and close it again, so they work apart from the
// connections of openStation().
class StationDb {
public:
    // A copy of an empty station database made once per test program.
    StationDb()
    {
        store::prepareEmbeddedEngine();
        // Declared before templatePath, whose initialiser uses it, and static so that the template
        // stays on disk for later objects to copy.
        static QTemporaryDir templateDir;
        static const QString templatePath = [] {
            const QString p = templateDir.filePath(QStringLiteral("template.fdb"));
            store::createDatabase(p);
            return p;
        }();
        path = dir.filePath(QStringLiteral("Sunvora.fdb"));
        if (!QFile::copy(templatePath, path))
            qFatal("cannot copy the template database");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // openLogin() is handed only the settings, not the path, so the database has to be named
        // here too.
        settings.defaultDatabase = path;
    }

    // Inserts and commits on a connection of its own, as another station would.
    void addWeighings(std::vector<Weighing> &rows)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(settings);
        for (Weighing &w : rows) {
            // The key is written back into the caller's row, hence the non-const reference; the
            // tests compare these keys with those the listings return.
            w.kayIdn = int(c.generatorValue(QStringLiteral("GUNLUKSATIS_KAY_IDN_GEN")));
            c.execute(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                                     "values (:KAY_IDN, :TARIH, :SAAT, :ADI, :AGIRLIK, :TUTAR, :PERSONEL)"),
                      {{QStringLiteral("KAY_IDN"), w.kayIdn},
                       {QStringLiteral("TARIH"), QDateTime(w.day, QTime(0, 0))},
                       {QStringLiteral("SAAT"), w.saat()},
                       {QStringLiteral("ADI"), w.name},
                       {QStringLiteral("AGIRLIK"), w.kilograms},
                       {QStringLiteral("TUTAR"), w.amount},
                       {QStringLiteral("PERSONEL"), w.operatorName}});
        }
        c.close();
    }

    // The id is the caller's choice, not a generator's, so that a test can pass the same number to
    // setOperator().
    void addUser(int id, const QString &name, const QString &password)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(settings);
        c.execute(QStringLiteral("insert into SIFRE (SIFID, KULLANICIADI, SIFRE) values (:SIFID, :KULLANICIADI, :SIFRE)"),
                  {{QStringLiteral("SIFID"), id}, {QStringLiteral("KULLANICIADI"), name}, {QStringLiteral("SIFRE"), password}});
        c.close();
    }

    // Being a separate connection, this does not see what the station has applied but not yet
    // committed; the tests use that to tell the two apart. The result is the first column of the
    // first row, or -1 without rows, which differs from a count of 0.
    int count(const QString &select)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(settings);
        const auto rows = c.query(select);
        c.close();
        return rows.empty() ? -1 : rows.front().first().toInt();
    }

    // Opens the station's connections and datasets on the database.
    std::unique_ptr<store::StationData> openStation()
    {
        auto data = std::make_unique<store::StationData>();
        data->openLogin(settings);
        data->openWorking(path, settings);
        return data;
    }

    QTemporaryDir dir;
    QString path;
    store::ConnectionSettings settings;
};

// Weighings over several days around `today`, 23:59 ones included, with
// product names that differ only in letter case and Turkish letters.
inline std::vector<Weighing> seedWeighings(StationDb &db, const QDate &today)
{
    // Tests address these rows by index and expect their exact sums, so append rather than
    // reorder. For example, today's rows are 2 and 4, and ELMA from day -3 to day -1 is 1.25 + 0.5
    // = 1.75.
    std::vector<Weighing> rows = {
        {0, today.addDays(-3), QTime(8, 0), QStringLiteral("ELMA"), 1.25, 12.5, QStringLiteral("Ayşe")},
        {0, today.addDays(-1), QTime(23, 59, 59), QStringLiteral("ELMA"), 0.5, 5, QStringLiteral("Ayşe")},
        {0, today, QTime(9, 15), QStringLiteral("Elma"), 2.0, 20, QStringLiteral("Mehmet")},
        {0, today.addDays(-1), QTime(10, 0), QStringLiteral("ŞEKER İĞDE"), 1.0, 30.75, QStringLiteral("Mehmet")},
        {0, today, QTime(23, 59), QStringLiteral("ELMA"), 0.75, 7.5, QStringLiteral("Ayşe")},
        {0, today.addDays(-10), QTime(12, 0), QStringLiteral("ARMUT"), 3.125, 27, QStringLiteral("Ayşe")},
    };
    db.addWeighings(rows);
    return rows;
}

// The KAY_IDN values of a dataset's rows, first to last (moves the dataset).
inline std::vector<int> keys(store::Dataset &ds)
{
    std::vector<int> out;
    if (!ds.isOpen() || !ds.first())
        return out;
    // first() already stands on a row, so it is read before next() moves on. The cursor ends up at
    // the end; read recNo() before calling this.
    do
        out.push_back(ds.value(QStringLiteral("KAY_IDN")).toInt());
    while (ds.next());
    return out;
}

// The text of a PDF, page by page (pdftotext -layout).
inline QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          pdf, QStringLiteral("-")});
    // Also false when pdftotext could not be started, so a missing tool shows up as an empty list.
    if (!p.waitForFinished(60000))
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so one page splits into two pieces, the last one
    // empty. Only that piece goes; a blank last page before it still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// One word of a PDF as pdftotext -bbox places it, in millimetres from the
// page's top-left corner.
struct PdfWord {
    // Counted from 1 by pdfWords().
    int page = 0;
    QString text;
    double left = 0, top = 0, right = 0, bottom = 0;
};

inline std::vector<PdfWord> pdfWords(const QString &pdf)
{
    std::vector<PdfWord> out;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return out;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRe(QStringLiteral("<page "));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // The boxes are in points, 72 to the inch: a right edge at 144 becomes 50.8 mm.
    const double mm = 25.4 / 72.0;
    int page = 0;
    // The piece before the first page tag is the document head, so it is dropped. Counting pieces
    // rather than words keeps the numbers right after a page without words.
    for (const QString &chunk : html.split(pageRe).mid(1)) {
        ++page;
        for (auto it = wordRe.globalMatch(chunk); it.hasNext();) {
            const auto m = it.next();
            PdfWord w;
            w.page = page;
            w.left = m.captured(1).toDouble() * mm;
            w.top = m.captured(2).toDouble() * mm;
            w.right = m.captured(3).toDouble() * mm;
            w.bottom = m.captured(4).toDouble() * mm;
            w.text = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                         .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                         .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                         .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            out.push_back(w);
        }
    }
    return out;
}

} // namespace reportstest
