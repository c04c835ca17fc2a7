#include "store/store.h"

#include "core/appdirs.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace velmora::store {

QString ConnectionSettings::settingsFilePath()
{
    const QString named = qEnvironmentVariable("VELMORA_CONNECTION_FILE");
    if (!named.isEmpty())
        return named;
    return userConfigFolder() + QStringLiteral("/connection.ini");
}

QString ConnectionSettings::defaultDatabasePath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\orvel\\Sunvora.gdb");
#else
    return userDataFolder() + QStringLiteral("/Sunvora.fdb");
#endif
}

// connection.ini:
//   [connection]
//   database=/path/to/Sunvora.fdb   (or host:/path for a server)
//   user=SYSDBA
//   credentials=/path/to/file       (optional; default: "credentials" beside the ini)
//   answerTimeout=10                (seconds a server may leave a call unanswered; 0: no limit)
// The password is never read from the ini. It comes from ISC_PASSWORD, or from
// the first line of the credentials file, to which only its owner has any access.
namespace {

// ISC_PASSWORD as the program found it, once taken out of the environment.
struct TakenPassword {
    bool taken = false;
    bool present = false;
    QString value;
};

TakenPassword &takenPassword()
{
    static TakenPassword t;
    return t;
}

} // namespace

void ConnectionSettings::takePasswordFromEnvironment()
{
    TakenPassword &t = takenPassword();
    if (t.taken)
        return;
    t.taken = true;
    if (char *value = ::getenv("ISC_PASSWORD")) {
        t.present = true;
        t.value = QString::fromLocal8Bit(value);
        // The text itself, so that it is not left where the environment was.
        std::memset(value, 0, std::strlen(value));
    }
    ::unsetenv("ISC_PASSWORD");
    ::unsetenv("ISC_USER");
}

ConnectionSettings ConnectionSettings::load()
{
    ConnectionSettings s;
    s.defaultDatabase = defaultDatabasePath();
    const QString iniPath = settingsFilePath();
    QString credentials = QFileInfo(iniPath).absolutePath() + QStringLiteral("/credentials");
    if (QFileInfo::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("connection"));
        const QString db = ini.value(QStringLiteral("database")).toString().trimmed();
        if (!db.isEmpty())
            s.defaultDatabase = db;
        const QString user = ini.value(QStringLiteral("user")).toString().trimmed();
        if (!user.isEmpty())
            s.user = user;
        bool numeric = false;
        const int answer = ini.value(QStringLiteral("answerTimeout")).toString().trimmed().toInt(&numeric);
        if (numeric && answer >= 0)
            s.answerTimeoutSeconds = answer;
        const QString cred = ini.value(QStringLiteral("credentials")).toString().trimmed();
        if (!cred.isEmpty())
            credentials = cred;
        ini.endGroup();
    }
    if (takenPassword().present) {
        s.password = takenPassword().value;
        return s;
    }
    if (!takenPassword().taken && qEnvironmentVariableIsSet("ISC_PASSWORD")) {
        s.password = qEnvironmentVariable("ISC_PASSWORD");
        return s;
    }
    const QByteArray path = QFile::encodeName(credentials);
    struct stat st;
    if (::stat(path.constData(), &st) == 0) {
        // Any right of the group or of others (writing included: whoever may
        // write it chooses the password the station sends) refuses the file.
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            throw DbError(QStringLiteral("Parola dosyasına başkalarının da erişimi var, kullanılmadı: %1 "
                                         "(chmod 600 ile yalnız sahibine açın)")
                              .arg(credentials));
        QFile f(credentials);
        if (!f.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("Parola dosyası okunamadı: %1").arg(credentials));
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        s.password = QString::fromUtf8(line);
        line.fill('\0');
    }
    return s;
}

} // namespace velmora::store
