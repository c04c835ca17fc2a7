// The embedded engine's setting on this machine: a private Firebird root whose
// configuration runs the engine in SuperClassic mode, so that several
// processes of the user (the station, velmora-tool export, report, backup)
// share a database file, and one lock folder that all of them use.
#include "store/fbapi.h"

#include "core/appdirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::store {

namespace {

// The configuration of the private root. SuperClassic: the database file is
// opened shared (the engine takes a shared file lock and coordinates through
// the lock folder) instead of exclusively, as the default Super mode does.
const char kEngineConf[] = "# Written by Velmora: the embedded engine shares database files between\n"
                           "# the processes of this user (station, velmora-tool).\n"
                           "ServerMode = SuperClassic\n";

// The Firebird 3 folder of the installed client library (plugins, messages,
// character sets), found from where the library itself was loaded.
QString firebirdLibraryFolder()
{
    QStringList candidates;
    // Where the client was loaded from, when it is loaded; otherwise where it
    // was found at build time (the client is opened at the first attachment,
    // after this).
    QString client;
    if (fbclient::loaded())
        client = fbclient::library().file;
    else if (void *h = ::dlopen(fbclient::soname(), RTLD_LAZY | RTLD_NOLOAD)) {
        Dl_info info{};
        if (::dladdr(::dlsym(h, "isc_attach_database"), &info) && info.dli_fname)
            client = QFile::decodeName(info.dli_fname);
        ::dlclose(h);
    }
    if (!client.isEmpty())
        candidates << QFileInfo(client).canonicalPath() + QStringLiteral("/firebird/3.0");
    candidates << QStringLiteral(VELMORA_FBCLIENT_BUILD_FOLDER "/firebird/3.0");
    candidates << QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0") << QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0")
               << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    for (const QString &c : candidates)
        if (QFileInfo::exists(c + QStringLiteral("/plugins/libEngine12.so")) && QFileInfo::exists(c + QStringLiteral("/firebird.msg"))
            && QFileInfo::exists(c + QStringLiteral("/intl/libfbintl.so")))
            return c;
    return QString();
}

QString temporaryName(const QString &path)
{
    return QStringLiteral("%1.%2.%3").arg(path).arg(::getpid()).arg(QRandomGenerator::global()->generate(), 0, 16);
}

// Puts `content` at `path` unless it is there already; other processes may do
// the same at the same moment, so the file appears whole or not at all.
bool placeFile(const QString &path, const QByteArray &content)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return true;
    const QString tmp = temporaryName(path);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush()) {
        f.remove();
        return false;
    }
    f.close();
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

// A copy of `source` at `path`, made the same way; a copy of the same size and
// time is taken for the same file (an updated engine brings a new one).
bool placeCopy(const QString &source, const QString &path)
{
    const QFileInfo have(path), want(source);
    const QDateTime stamp = want.lastModified();
    if (have.exists() && !have.isSymLink() && have.size() == want.size() && have.lastModified() == stamp)
        return true;
    const QString tmp = temporaryName(path);
    if (!QFile::copy(source, tmp))
        return false;
    QFile copy(tmp);
    if (!copy.open(QIODevice::ReadWrite) || !copy.setFileTime(stamp, QFileDevice::FileModificationTime)) {
        copy.remove();
        return false;
    }
    copy.close();
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

bool placeLink(const QString &target, const QString &path)
{
    if (QFileInfo(path).symLinkTarget() == QFileInfo(target).absoluteFilePath())
        return true;
    const QString tmp = temporaryName(path);
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tmp).constData()) != 0)
        return false;
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

// The private root: firebird.conf, links to the installed plugins and message
// file, and a copy of the character set module (the engine loads it only from
// the root's own intl folder, and not through a link). Empty when the engine is
// not installed here, or the root cannot be made.
QString prepareEngineRoot(const QString &base)
{
    const QString lib = firebirdLibraryFolder();
    if (lib.isEmpty())
        return QString();
    const QString root = base + QStringLiteral("/engine");
    ::mkdir(QFile::encodeName(root).constData(), 0700);
    ::mkdir(QFile::encodeName(root + QStringLiteral("/intl")).constData(), 0700);
    if (!unsafeFolderReason(root).isEmpty())
        return QString();
    const bool ok = placeFile(root + QStringLiteral("/firebird.conf"), QByteArray(kEngineConf))
                    && placeLink(lib + QStringLiteral("/plugins"), root + QStringLiteral("/plugins"))
                    && placeLink(lib + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg"))
                    && placeCopy(lib + QStringLiteral("/intl/libfbintl.so"), root + QStringLiteral("/intl/libfbintl.so"));
    return ok ? root : QString();
}

} // namespace

void prepareEmbeddedEngine()
{
    const bool haveLock = !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK");
    const bool haveRoot = !qEnvironmentVariableIsEmpty("FIREBIRD");
    if (haveLock && haveRoot)
        return;
    QString base;
    try {
        base = privateTempFolder();
    } catch (const UnsafeFolderError &e) {
        throw DbError(e.message());
    }
    if (!haveLock) {
        // One lock folder per user, whatever the session: a station started in a
        // desktop session and a backup started by cron must meet in it.
        const QString dir = base + QStringLiteral("/firebird");
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
        const QString reason = unsafeFolderReason(dir);
        if (!reason.isEmpty())
            throw DbError(QStringLiteral("Veritabanı kilit klasörü güvenli değil, kullanılmadı: %1").arg(reason));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    }
    if (!haveRoot) {
        // Without the engine installed (a counter of a server setup) the client
        // keeps the system's configuration; a local file is then opened exclusively.
        const QString root = prepareEngineRoot(base);
        if (!root.isEmpty())
            qputenv("FIREBIRD", QFile::encodeName(root));
    }
}

void refuseForeignDatabaseFile(const QString &name)
{
    if (!isLocalDatabase(name))
        return;
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return; // not a file (an alias, or missing): the engine says what it finds
    if (st.st_uid != ::geteuid())
        throw DbError(QStringLiteral("Veritabanı dosyası başka bir kullanıcıya ait, açılmadı: %1. "
                                     "Gömülü veritabanını yalnız dosyanın sahibi açar (ortak kilitleri onunla paylaşmak için).")
                          .arg(name));
}

} // namespace velmora::store
