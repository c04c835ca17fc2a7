#include "store/backup.h"

#include "core/textcodec.h"
#include "store/fbapi.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QRandomGenerator>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::store {

namespace {

// A service parameter or request buffer.
class Spb {
public:
    Spb &tag(char t)
    {
        m_bytes += t;
        return *this;
    }
    // A clumplet with a one-byte length (attach parameters).
    Spb &shortString(char t, const QByteArray &value)
    {
        if (value.size() > 255)
            throw DbError(QStringLiteral("Kullanıcı adı ya da parola çok uzun"));
        m_bytes += t;
        m_bytes += char(value.size());
        m_bytes += value;
        return *this;
    }
    // A clumplet with a two-byte length (start and query parameters).
    Spb &longString(char t, const QByteArray &value)
    {
        if (value.size() > 0xFFFF)
            throw DbError(QStringLiteral("Dosya adı çok uzun"));
        m_bytes += t;
        m_bytes += char(value.size() & 0xFF);
        m_bytes += char((value.size() >> 8) & 0xFF);
        m_bytes += value;
        return *this;
    }
    Spb &number(char t, quint32 value)
    {
        m_bytes += t;
        for (int i = 0; i < 4; ++i)
            m_bytes += char((value >> (8 * i)) & 0xFF);
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }
    ~Spb() { m_bytes.fill('\0'); } // it may hold a password

private:
    QByteArray m_bytes;
};

quint16 read16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint32 read32(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
           | (quint32(quint8(p[3])) << 24);
}

// One attachment to a service manager: the local engine's for a local
// database, the server's otherwise.
class ServiceManager {
public:
    ServiceManager(const ServerDatabaseName &where, const ConnectionSettings &settings)
    {
        const QByteArray name = QFile::encodeName(where.server) + QByteArrayLiteral("service_mgr");
        Spb spb;
        spb.tag(isc_spb_version).tag(isc_spb_current_version);
        QByteArray user, password;
        try {
            user = toCp1254(settings.user);
            password = toCp1254(settings.password);
        } catch (const EncodingError &e) {
            throw DbError(QString::fromUtf8(e.what()));
        }
        if (!user.isEmpty())
            spb.shortString(isc_spb_user_name, user);
        if (!password.isEmpty())
            spb.shortString(isc_spb_password, password);
        password.fill('\0');
        ISC_STATUS_ARRAY status;
        isc_service_attach(status, 0, name.constData(), &m_handle, quint16(spb.bytes().size()), spb.bytes().constData());
        if (status[0] == 1 && status[1]) {
            m_handle = 0;
            fb::check(status);
        }
    }
    ~ServiceManager()
    {
        if (m_handle) {
            ISC_STATUS_ARRAY status;
            isc_service_detach(status, &m_handle);
        }
    }
    ServiceManager(const ServiceManager &) = delete;
    ServiceManager &operator=(const ServiceManager &) = delete;

    void start(const Spb &request)
    {
        ISC_STATUS_ARRAY status;
        isc_service_start(status, &m_handle, nullptr, quint16(request.bytes().size()), request.bytes().constData());
        fb::check(status);
    }

    // One query: `send` carries the wait limit (and data for the service's
    // standard input), `items` what is asked for. The service's own failure
    // (a missing database, a damaged backup) comes back here as an error.
    const QByteArray &query(const QByteArray &send, const QByteArray &items)
    {
        m_answer.fill('\0', kAnswerSize);
        ISC_STATUS_ARRAY status;
        isc_service_query(status, &m_handle, nullptr, quint16(send.size()), send.constData(), quint16(items.size()),
                          items.constData(), quint16(m_answer.size()), m_answer.data());
        fb::check(status);
        return m_answer;
    }

    static constexpr int kAnswerSize = 32768;

private:
    isc_svc_handle m_handle = 0;
    QByteArray m_answer;
};

// The wait limit of each query, in seconds: without output within it the
// service answers isc_info_svc_timeout and is asked again.
QByteArray waitBlock()
{
    QByteArray send;
    send += char(isc_info_svc_timeout);
    send += char(4);
    send += char(0);
    for (const char c : {char(1), char(0), char(0), char(0)})
        send += c;
    return send;
}

QString absoluteLocal(const QString &database)
{
    return isLocalDatabase(database) ? QFileInfo(database).absoluteFilePath() : database;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A private temporary file beside `target`, renamed into place only when whole.
class PendingFile {
public:
    explicit PendingFile(const QString &target)
        : m_target(target)
        , m_path(QStringLiteral("%1.%2.tmp").arg(target).arg(QRandomGenerator::global()->generate(), 0, 16))
    {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw DbError(QStringLiteral("Yedek dosyası yazılamadı: %1 (%2)").arg(m_path, errnoText()));
    }
    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_done)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    void write(const char *data, int size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw DbError(QStringLiteral("Yedek dosyası yazılamadı: %1 (%2)").arg(m_target, errnoText()));
            data += n;
            size -= int(n);
            m_size += n;
        }
    }
    // Everything on the disk, then the file under its name; link() refuses a
    // name that appeared meanwhile, so nothing is ever overwritten.
    void commit()
    {
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            m_fd = -1;
            throw DbError(QStringLiteral("Yedek dosyası yazılamadı: %1 (%2)").arg(m_target, errnoText()));
        }
        m_fd = -1;
        if (::link(QFile::encodeName(m_path).constData(), QFile::encodeName(m_target).constData()) != 0)
            throw DbError(QStringLiteral("Yedek dosyası kaydedilemedi: %1 (%2)").arg(m_target, errnoText()));
        ::unlink(QFile::encodeName(m_path).constData());
        m_done = true;
    }
    qint64 size() const { return m_size; }

private:
    QString m_target;
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_done = false;
};

void runBackup(const ServerDatabaseName &where, PendingFile &out, const ConnectionSettings &settings)
{
    ServiceManager service(where, settings);
    Spb request;
    request.tag(isc_action_svc_backup)
        .longString(isc_spb_dbname, QFile::encodeName(where.path))
        .longString(isc_spb_bkp_file, QByteArrayLiteral("stdout")); // the backup comes back to this machine
    service.start(request);

    const QByteArray send = waitBlock() + char(isc_info_end);
    const QByteArray items(1, char(isc_info_svc_to_eof));
    for (bool more = true; more;) {
        const QByteArray &answer = service.query(send, items);
        more = false;
        const char *p = answer.constData();
        const char *const end = p + answer.size();
        while (p < end && *p != char(isc_info_end)) {
            const char item = *p++;
            if (item == char(isc_info_svc_to_eof)) {
                if (end - p < 2)
                    throw DbError(QStringLiteral("Yedekleme hizmetinin cevabı okunamadı"));
                const int len = read16(p);
                p += 2;
                if (len > end - p)
                    throw DbError(QStringLiteral("Yedekleme hizmetinin cevabı okunamadı"));
                out.write(p, len);
                p += len;
                if (len > 0)
                    more = true;
            } else if (item == char(isc_info_truncated) || item == char(isc_info_svc_timeout)
                       || item == char(isc_info_data_not_ready)) {
                more = true; // the service runs on, or has more output than fitted
            } else {
                throw DbError(QStringLiteral("Yedekleme hizmetinden beklenmeyen cevap: %1").arg(int(quint8(item))));
            }
        }
    }
}

void runRestore(const ServerDatabaseName &where, QFile &in, const ConnectionSettings &settings)
{
    {
        ServiceManager service(where, settings);
        Spb request;
        request.tag(isc_action_svc_restore)
            .longString(isc_spb_bkp_file, QByteArrayLiteral("stdin")) // the backup is sent from this machine
            .longString(isc_spb_dbname, QFile::encodeName(where.path))
            .number(isc_spb_options, isc_spb_res_create); // create only, never replace
        service.start(request);

        const QByteArray wait = waitBlock();
        const QByteArray items = QByteArray(1, char(isc_info_svc_line)) + char(isc_info_svc_stdin);
        quint32 wanted = 0;
        for (bool more = true; more;) {
            QByteArray send = wait;
            if (wanted > 0) {
                // What the service asked for, as much as one request carries.
                const QByteArray chunk = in.read(qint64(std::min<quint32>(wanted, 0xFFFF - 16)));
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                    throw DbError(QStringLiteral("Yedek dosyası okunamadı: %1").arg(in.fileName()));
                send += char(isc_info_svc_line);
                send += char(chunk.size() & 0xFF);
                send += char((chunk.size() >> 8) & 0xFF);
                send += chunk; // empty at the end of the file
            }
            send += char(isc_info_end);
            const QByteArray &answer = service.query(send, items);
            more = false;
            wanted = 0;
            const char *p = answer.constData();
            const char *const end = p + answer.size();
            while (p < end && *p != char(isc_info_end)) {
                const char item = *p++;
                if (item == char(isc_info_svc_line)) {
                    if (end - p < 2)
                        throw DbError(QStringLiteral("Geri yükleme hizmetinin cevabı okunamadı"));
                    const int len = read16(p);
                    p += 2 + std::min<qint64>(len, end - p - 2);
                    if (len > 0)
                        more = true;
                } else if (item == char(isc_info_svc_stdin)) {
                    if (end - p < 4)
                        throw DbError(QStringLiteral("Geri yükleme hizmetinin cevabı okunamadı"));
                    wanted = read32(p);
                    p += 4;
                    if (wanted > 0)
                        more = true;
                } else if (item == char(isc_info_truncated) || item == char(isc_info_svc_timeout)
                           || item == char(isc_info_data_not_ready)) {
                    more = true;
                } else {
                    throw DbError(QStringLiteral("Geri yükleme hizmetinden beklenmeyen cevap: %1").arg(int(quint8(item))));
                }
            }
        }
    }
}

// One of the engine's own command-line tools (gbak, gfix), or empty.
QString engineTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// How long a tool may take with `file` before it counts as hung: a minute,
// and two seconds for every megabyte.
int toolLimitMs(const QString &file)
{
    const qint64 megabytes = QFileInfo(file).size() / (1024 * 1024);
    return int(std::min<qint64>(60000 + megabytes * 2000, 6 * 3600 * 1000));
}

// Runs an engine tool in a process of its own, on this user's private
// engine configuration (FIREBIRD and FIREBIRD_LOCK as this process has them)
// and the connection's user and password in its environment (never on its
// command line). Returns what it wrote; throws DbError with `failure` and
// that text when it fails, crashes or passes `limitMs`.
QString runEngineTool(const QString &tool, const QStringList &args, const ConnectionSettings &settings, int limitMs,
                      const QString &failure)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    if (!settings.user.isEmpty())
        env.insert(QStringLiteral("ISC_USER"), settings.user);
    if (!settings.password.isEmpty())
        env.insert(QStringLiteral("ISC_PASSWORD"), settings.password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, args);
    if (!p.waitForStarted(10000))
        throw DbError(QStringLiteral("%1: %2 başlatılamadı (%3)").arg(failure, tool, p.errorString()));
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished(10000);
        throw DbError(QStringLiteral("%1: %2 %3 saniyede bitmedi, durduruldu")
                          .arg(failure, QFileInfo(tool).fileName())
                          .arg(limitMs / 1000));
    }
    QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit)
        throw DbError(QStringLiteral("%1: %2 çöktü (%3)%4")
                          .arg(failure, QFileInfo(tool).fileName(), p.errorString(),
                               out.isEmpty() ? QString() : QStringLiteral(": ") + out));
    if (p.exitCode() != 0) {
        out.replace(QStringLiteral("gbak: ERROR:"), QString());
        out.replace(QStringLiteral("gbak:"), QString());
        out = out.simplified();
        throw DbError(QStringLiteral("%1: %2").arg(failure, out.isEmpty() ? QStringLiteral("çıkış kodu %1").arg(p.exitCode()) : out));
    }
    return out;
}

// A local restore in a process of its own: the engine's gbak, then a full
// validation of what it made by gfix. A damaged backup can make the engine
// crash or hang inside the process that runs it; here that process is the
// tool's, reported as a failure, and this process never runs the engine on
// the damaged data. False when gbak is not installed.
bool restoreInChildProcess(const QString &file, const QString &path, const ConnectionSettings &settings)
{
    const QString gbak = engineTool("gbak");
    const QString gfix = engineTool("gfix");
    if (gbak.isEmpty() || gfix.isEmpty())
        return false;
    const QString source = QFileInfo(file).absoluteFilePath(); // never read as an option
    const int limit = toolLimitMs(file);
    runEngineTool(gbak, {QStringLiteral("-c"), source, path}, settings, limit,
                  QStringLiteral("Geri yükleme yapılamadı"));
    const QString problems = runEngineTool(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), path}, settings,
                                           limit, QStringLiteral("Geri yüklenen veritabanı doğrulanamadı"));
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("Geri yüklenen veritabanı bozuk, kullanılmadı: %1").arg(problems.simplified()));
    return true;
}

// The backup's header: a record type byte, then attributes (a type byte, a
// length byte, the value) up to an end byte.
constexpr char kHeaderRecord = 0;     // the backup program's record
constexpr char kHeaderEnd = 0;
constexpr char kHeaderDatabase = 7;   // the database the backup was made of

// The file name part of a database path as the engine saw it ("/srv/a.fdb",
// "C:\orvel\a.gdb" or a bare name).
QString fileNamePart(const QString &path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// True when `yol`, read from a database restored from a backup of `source`,
// names `source` itself: its bare file name, or its path.
bool namesBackedUpDatabase(const QString &yol, const QString &source)
{
    const QString name = yol.trimmed();
    if (name.isEmpty() || source.isEmpty())
        return false;
    if (name == source)
        return true;
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')))
        return name == fileNamePart(source); // a bare name lies beside the database
    if (name.startsWith(QLatin1Char('/')) && source.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name) == QDir::cleanPath(source);
    return false;
}

// Rewrites, in the freshly restored database at `restoredPath` (not yet in
// place), every VERI.YOL that names the backed-up database so that it names
// `target`, the restored database's own path.
void pointAtRestoredDatabase(const QString &restoredPath, const QString &target, const ConnectionSettings &settings,
                             RestoredDatabase *outcome)
{
    Connection c(TransactionKind::Working);
    openOwnDatabase(c, restoredPath, settings);
    const bool hasVeri = !c.query(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'VERI'")).empty();
    if (hasVeri) {
        for (const QVariantMap &row : c.query(QStringLiteral("select VERID, YOL from VERI"))) {
            const QString yol = row.value(QStringLiteral("YOL")).toString();
            if (!namesBackedUpDatabase(yol, outcome->source))
                continue;
            outcome->yolBefore = yol.trimmed();
            QString wanted = QFileInfo(target).fileName();
            if (wanted.size() > kVeriYolSize)
                wanted = target;
            if (wanted.size() > kVeriYolSize) {
                outcome->wantedYol = target;
                continue;
            }
            if (wanted == yol.trimmed())
                continue; // restored under the same name: it names itself already
            try {
                c.execute(QStringLiteral("update VERI set YOL = :YOL where VERID = :VERID and YOL = :OLD"),
                          {{QStringLiteral("YOL"), wanted},
                           {QStringLiteral("VERID"), row.value(QStringLiteral("VERID"))},
                           {QStringLiteral("OLD"), yol}});
                outcome->yolAfter = wanted;
            } catch (const DbError &) {
                outcome->wantedYol = target; // a name the column's character set cannot hold
            }
        }
    }
    c.close();
}

} // namespace

QString backedUpDatabase(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = in.read(4096);
    if (head.isEmpty() || head.at(0) != kHeaderRecord)
        return QString();
    for (int i = 1; i + 1 < head.size() && head.at(i) != kHeaderEnd;) {
        const char type = head.at(i);
        const int len = quint8(head.at(i + 1));
        if (i + 2 + len > head.size())
            break;
        if (type == kHeaderDatabase)
            return QFile::decodeName(head.mid(i + 2, len));
        i += 2 + len;
    }
    return QString();
}

qint64 backupDatabase(const QString &database, const QString &file, const ConnectionSettings &settings)
{
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
        throw DbError(QStringLiteral("Yedek dosyası zaten var, üzerine yazılmaz: %1").arg(file));
    const QString source = absoluteLocal(database);
    refuseForeignDatabaseFile(source);
    const ServerDatabaseName where = splitDatabaseName(source);
    PendingFile out(file);
    try {
        runBackup(where, out, settings);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Yedekleme yapılamadı: %1").arg(e.message()), e.sqlCode(), e.gdsCode());
    }
    if (out.size() == 0)
        throw DbError(QStringLiteral("Yedekleme hizmeti veri göndermedi: %1").arg(database));
    out.commit();
    return out.size();
}

RestoredDatabase restoreDatabase(const QString &file, const QString &database, const ConnectionSettings &settings)
{
    RestoredDatabase outcome;
    outcome.source = backedUpDatabase(file);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Yedek dosyası okunamadı: %1").arg(file));
    const QString target = absoluteLocal(database);
    const bool local = isLocalDatabase(target);
    if (local && (QFileInfo::exists(target) || QFileInfo(target).isSymLink()))
        throw DbError(QStringLiteral("Veritabanı zaten var, üzerine yazılmaz: %1").arg(database));
    // A local database is restored where nobody else can reach it and put in
    // place whole, its owner's only; a failed one leaves nothing behind.
    std::unique_ptr<PrivateDatabaseFile> privateFile;
    if (local)
        privateFile = std::make_unique<PrivateDatabaseFile>(target);
    const ServerDatabaseName where = splitDatabaseName(local ? privateFile->path() : target);
    if (!local || !restoreInChildProcess(file, privateFile->path(), settings)) {
        try {
            runRestore(where, in, settings);
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("Geri yükleme yapılamadı: %1").arg(e.message()), e.sqlCode(), e.gdsCode());
        }
    }
    if (privateFile) {
        // Before it is in place, so that no station ever opens it pointing elsewhere.
        try {
            pointAtRestoredDatabase(privateFile->path(), target, settings, &outcome);
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("Geri yüklenen veritabanının VERI.YOL değeri düzeltilemedi: %1").arg(e.message()),
                          e.sqlCode(), e.gdsCode());
        }
        privateFile->publish();
    }
    return outcome;
}

} // namespace velmora::store
