/*
 * Builds Firebird database files from SQL scripts and lets them appear at their final path only
 * when complete. The engine creates an empty file in a private folder beside the target, a second
 * attachment runs the script on it, and a hard link then publishes it under the real name. A
 * station database goes one step further: it is opened again after publishing to receive its first
 * rows, and is deleted if that step raises a DbError. Scripts are cut into single statements here,
 * and their DDL is committed as it runs.
 */
#include "store/schema.h"

#include "store/fbapi.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::store {

// True means nothing is left to do, so a path that isLocalDatabase rejects also gives true, with
// no file touched. For a local file the mode becomes exactly 0600, whatever it was; false means
// chmod failed.
bool keepToOwner(const QString &path)
{
    if (!isLocalDatabase(path))
        return true; // the server's file: the server's setup owns it
    return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}

// m_dir is built from m_target, so m_target must stay declared first in the class. The folder sits
// next to the target because a hard link cannot cross file systems: /data/A.FDB is made as
// /data/.velmora-new-.../A.FDB.
PrivateDatabaseFile::PrivateDatabaseFile(const QString &target)
    : m_target(QFileInfo(target).absoluteFilePath())
    , m_dir(QFileInfo(m_target).absolutePath() + QStringLiteral("/.velmora-new-XXXXXX"))
{
    if (!m_dir.isValid())
        throw DbError(QStringLiteral("Veritabanı oluşturulamadı: %1 klasörüne yazılamıyor").arg(QFileInfo(m_target).absolutePath()));
    m_path = m_dir.filePath(QFileInfo(m_target).fileName());
}

PrivateDatabaseFile::~PrivateDatabaseFile() = default; // the folder goes, and an unpublished file with it

// Permissions are narrowed before the link, so the file is never visible at the target with wider
// ones. link() fails when the name is taken, which makes it the final guard against overwriting,
// where a rename would replace the file. Removing the first name afterwards leaves the data
// reachable through the target.
void PrivateDatabaseFile::publish()
{
    if (!keepToOwner(m_path))
        throw DbError(QStringLiteral("Veritabanı dosyasının izinleri yalnız sahibine açılamadı: %1").arg(m_target));
    if (::link(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
        throw DbError(QStringLiteral("Veritabanı kaydedilemedi (zaten var ya da yazılamıyor): %1").arg(m_target));
    QFile::remove(m_path);
}

namespace detail {
// Const objects have internal linkage by default in C++, so the definitions of these pointers need
// extern as well.
extern const char *const schemaSqlText;
extern const char *const demoSqlText;
} // namespace detail

QString schemaSql() { return QString::fromUtf8(detail::schemaSqlText); }
QString demoSql() { return QString::fromUtf8(detail::demoSqlText); }

// Every semicolon outside quotes and comments ends a statement, so a script cannot hold a trigger
// or procedure body with semicolons of its own. Empty pieces are dropped, and the last statement
// needs no semicolon.
QStringList splitSqlScript(const QString &script)
{
    QStringList out;
    QString current;
    const int n = script.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            // A doubled quote is an escaped one and is stepped over as a pair. In A 'x;''y'; B the
            // literal runs from index 2 to 8, so the first semicolon stays inside it and the
            // results are A 'x;''y' and B.
            while (j < n && !(script[j] == c && !(j + 1 < n && script[j + 1] == c)))
                j += (script[j] == c) ? 2 : 1;
            current += script.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            const int j = script.indexOf(QStringLiteral("*/"), i + 2);
            // Stops on the closing slash, which the loop's increment then passes; an unclosed
            // comment swallows the rest of the script.
            i = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            const int j = script.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// The prefix tests rely on the splitter returning statements trimmed and without comments. A
// commit after DDL also commits the data statements before it, so a script that fails halfway
// keeps its earlier part.
void runScript(Connection &connection, const QString &script)
{
    for (const QString &statement : splitSqlScript(script)) {
        // DDL must be committed before later statements can use its objects.
        const bool ddl = statement.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)
                         || statement.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive)
                         || statement.startsWith(QLatin1String("SET GENERATOR"), Qt::CaseInsensitive);
        connection.execute(statement);
        if (ddl)
            connection.commitRetaining();
    }
    connection.commitRetaining();
}

// The fallback user matches the one createDatabaseFromScript puts in the parameter block, so a new
// file is reopened under the name that created it.
void openOwnDatabase(Connection &c, const QString &path, const ConnectionSettings &settings)
{
    c.setDatabaseName(path);
    ConnectionSettings s = settings;
    if (s.user.isEmpty())
        s.user = QStringLiteral("SYSDBA");
    c.open(s);
}

void createDatabase(const QString &path, const ConnectionSettings &settings)
{
    createDatabaseFromScript(path, schemaSql(), settings);
}

void createDatabaseFromScript(const QString &path, const QString &script, const ConnectionSettings &settings)
{
    // exists() follows links and is false for a dangling one, hence the separate symlink test.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw DbError(QStringLiteral("Dosya zaten var, üzerine yazılmaz: %1").arg(path));
    prepareEmbeddedEngine();
    // Made in a private folder and put in place whole: the engine gives new
    // files group access whatever the umask, and the file will hold the
    // operators' passwords.
    PrivateDatabaseFile file(path);
    // After the version byte, each parameter is a tag, a one-byte length and the value: SYSDBA
    // goes in as its tag, 6 and six letters. A changed value needs its length byte changed too.
    QByteArray dpb;
    dpb += char(isc_dpb_version1);
    const QByteArray user = settings.user.isEmpty() ? QByteArrayLiteral("SYSDBA") : settings.user.toUtf8();
    dpb += char(isc_dpb_user_name);
    dpb += char(user.size());
    dpb += user;
    dpb += char(isc_dpb_page_size);
    dpb += char(4);
    const int pageSize = 8192;
    dpb.append(reinterpret_cast<const char *>(&pageSize), 4);
    dpb += char(isc_dpb_set_db_charset);
    dpb += char(7);
    dpb += QByteArrayLiteral("WIN1254");
    dpb += char(isc_dpb_lc_ctype);
    dpb += char(7);
    dpb += QByteArrayLiteral("WIN1254");
    dpb += char(isc_dpb_sql_dialect);
    dpb += char(1);
    dpb += char(1);
    dpb += char(isc_dpb_set_db_sql_dialect);
    dpb += char(1);
    dpb += char(1);
    // Every commit is on the disk when it returns.
    dpb += char(isc_dpb_force_write);
    dpb += char(1);
    dpb += char(1);
    const QByteArray name = QFile::encodeName(file.path());
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_create_database(status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.constData(), 1);
    fb::check(status);
    isc_detach_database(status, &db);
    fb::check(status);

    Connection c(TransactionKind::Working);
    openOwnDatabase(c, file.path(), settings);
    runScript(c, script);
    // Closed before publishing, because publish() removes the name this attachment was opened
    // under.
    c.close();
    file.publish();
}

// The length checks come before anything is created, so a refused name or password leaves no file
// behind.
void createStationDatabase(const QString &path, const NewStation &station, const ConnectionSettings &settings)
{
    const QString yol = QFileInfo(path).fileName();
    if (yol.size() > kVeriYolSize)
        throw DbError(QStringLiteral("VERI.YOL en çok 25 karakter alır, dosya adı daha uzun: %1").arg(yol));
    if (station.operatorName.size() > 20 || station.operatorPassword.size() > 20)
        throw DbError(QStringLiteral("Kullanıcı adı ve şifre en çok 20 karakter olabilir"));
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("Dosya zaten var, üzerine yazılmaz: %1").arg(path));
    createDatabase(path, settings); // never over a file: what follows may remove only this one
    // The connection lives inside the try block, so it is destroyed before the handler deletes the
    // file.
    try {
        Connection c(TransactionKind::Working);
        openOwnDatabase(c, path, settings);
        c.execute(QStringLiteral("insert into VERI (VERID, YOL) values (:VERID, :YOL)"),
                  {{QStringLiteral("VERID"), 1}, {QStringLiteral("YOL"), yol}});
        // Every station database holds the one scale settings row: the demo
        // shop's own, or the same one for a new shop.
        if (station.demo)
            runScript(c, demoSql());
        else
            c.execute(QStringLiteral("insert into TAKAS (BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI, TARIH) "
                                     "values ('', :ADI, 'TEM', '9600', '/dev/ttyUSB0', '')"),
                      {{QStringLiteral("ADI"), QStringLiteral("TERAZİ 1")}});
        // With no operator name, no SIFRE row is written and a given password is ignored.
        if (!station.operatorName.isEmpty())
            c.execute(QStringLiteral("insert into SIFRE (SIFID, KULLANICIADI, SIFRE) values (:SIFID, :KULLANICIADI, :SIFRE)"),
                      {{QStringLiteral("SIFID"), 1},
                       {QStringLiteral("KULLANICIADI"), station.operatorName},
                       {QStringLiteral("SIFRE"), station.operatorPassword}});
        c.commitRetaining();
        c.close();
    } catch (const DbError &) {
        QFile::remove(path); // a half-made database is of no use
        throw;
    }
}

} // namespace velmora::store
