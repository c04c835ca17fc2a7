// A private Firebird server on 127.0.0.1 for tests and benchmarks: its own
// root folder (configuration, security database with a fresh SYSDBA password,
// lock folder), a free port, started as a child process and stopped with it.
#pragma once

#include "store/store.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace velmora::store::testing {

class LoopbackServer {
public:
    ~LoopbackServer() { stop(); }

    // Before start(): the server runs under Firebird's guard (`fbguard
    // -forever`), which starts it again whenever it ends and writes its pid to
    // serverPidFile(), as the server set-up runs it.
    void runUnderGuard() { m_guarded = true; }
    QString serverPidFile() const { return m_root.path() + QStringLiteral("/server.pid"); }

    // Starts the server; returns an empty text, or why it could not start.
    QString start()
    {
        if (!m_root.isValid())
            return QStringLiteral("no temporary folder");
        const QString server = findFirst({QStringLiteral("/usr/sbin/firebird"), QStandardPaths::findExecutable(QStringLiteral("firebird"))});
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        const QString libDir = findFirst({QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0"),
                                          QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0"),
                                          QStringLiteral("/usr/lib/firebird/3.0")},
                                         QStringLiteral("/plugins/libEngine12.so"));
        const QString securitySql = findFirst({QStringLiteral("/usr/share/firebird/3.0/security.sql")});
        if (server.isEmpty() || isql.isEmpty() || libDir.isEmpty() || securitySql.isEmpty())
            return QStringLiteral("the Firebird 3 server, its utilities or its files are not installed");

        const QString root = m_root.path();
        QDir().mkpath(root + QStringLiteral("/lock"));
        for (const char *entry : {"plugins", "firebird.msg", "UDF", "lib"})
            QFile::link(libDir + QLatin1Char('/') + QLatin1String(entry), root + QLatin1Char('/') + QLatin1String(entry));
        // The character set module is used only when it lies in the root's own
        // intl folder (a link there is not enough), so it is copied.
        QDir().mkpath(root + QStringLiteral("/intl"));
        for (const char *entry : {"intl/libfbintl.so", "intl/fbintl.conf"})
            QFile::copy(libDir + QLatin1Char('/') + QLatin1String(entry), root + QLatin1Char('/') + QLatin1String(entry));
        QFile::copy(libDir + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf"));
        writeFile(root + QStringLiteral("/databases.conf"), QByteArray());

        static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        m_password.clear();
        for (int i = 0; i < 16; ++i)
            m_password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);

        QString why;
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = freePort();
            if (m_port <= 0)
                return QStringLiteral("no free port on 127.0.0.1");
            writeFile(root + QStringLiteral("/firebird.conf"),
                      QStringLiteral("RemoteServicePort = %1\n"
                                     "RemoteBindAddress = 127.0.0.1\n"
                                     "SecurityDatabase = %2/security3.fdb\n"
                                     "ServerMode = Super\n"
                                     "AuthServer = Srp\n"
                                     "UserManager = Srp\n")
                          .arg(m_port)
                          .arg(root)
                          .toUtf8());
            if (attempt == 0) {
                why = makeSecurityDatabase(isql, securitySql);
                if (!why.isEmpty())
                    return why;
            }
            m_server.setProcessEnvironment(environment());
            m_server.setProcessChannelMode(QProcess::MergedChannels);
            const QString guard = QStringLiteral("/usr/sbin/fbguard");
            if (m_guarded && !QFileInfo::exists(guard))
                return QStringLiteral("fbguard is not installed");
            if (m_guarded)
                m_server.start(guard, {QStringLiteral("-forever"), QStringLiteral("-pidfile"), serverPidFile()});
            else
                m_server.start(server, {});
            if (!m_server.waitForStarted(10000))
                return QStringLiteral("the server did not start: %1").arg(m_server.errorString());
            if (waitForPort())
                return QString();
            why = QString::fromUtf8(m_server.readAll());
            stop(); // the port was taken meanwhile, or the server failed: try another
        }
        return QStringLiteral("the server did not listen: %1").arg(why);
    }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume(); // a stopped process would not see the request to end
        m_server.terminate();
        if (!m_server.waitForFinished(15000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // Kills the server at once (SIGKILL): no attachment is told, nothing is flushed.
    void kill()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    bool running() const { return m_server.state() != QProcess::NotRunning; }

    // Freezes the server (SIGSTOP): its sockets stay open and nothing answers,
    // as with a server whose network drops every packet. resume() (SIGCONT)
    // lets it go on where it stood.
    void pause()
    {
        if (m_server.state() != QProcess::NotRunning)
            ::kill(pid_t(m_server.processId()), SIGSTOP);
    }
    void resume()
    {
        if (m_server.state() != QProcess::NotRunning)
            ::kill(pid_t(m_server.processId()), SIGCONT);
    }

    // Starts the server again after stop(), on the same port with the same
    // configuration and password; false when it does not listen within ten seconds.
    bool restart()
    {
        stop();
        m_server.start(m_server.program(), m_server.arguments());
        return m_server.waitForStarted(10000) && waitForPort();
    }

    // Adds "alias = path" to the server's databases.conf (read again by the
    // server when it changes), so that a short name reaches the file.
    void addAlias(const QString &alias, const QString &localPath)
    {
        QFile f(m_root.path() + QStringLiteral("/databases.conf"));
        // The time the server may have seen last: the file's own, in whole
        // seconds (written when the server was set up, perhaps in this very
        // second, or by the previous alias).
        const QDateTime seen = QDateTime::fromSecsSinceEpoch(
            QFileInfo(f.fileName()).lastModified().toSecsSinceEpoch(), Qt::UTC);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        f.write(QStringLiteral("%1 = %2\n").arg(alias, QFileInfo(localPath).absoluteFilePath()).toUtf8());
        // The line must reach the file before its time is set: a write
        // flushed at close would give it the current second again.
        f.flush();
        // The server reads the file again when its modification time changes,
        // which it sees in whole seconds: a change within the second it last
        // read the file (the file made at set-up, or the previous alias)
        // would stay unseen. Each change gets a second later than any the
        // file had before.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        QDateTime stamp = now;
        if (seen.isValid() && stamp <= seen)
            stamp = seen.addSecs(1);
        if (m_aliasStamp.isValid() && stamp <= m_aliasStamp)
            stamp = m_aliasStamp.addSecs(1);
        m_aliasStamp = stamp;
        f.setFileTime(m_aliasStamp, QFileDevice::FileModificationTime);
        f.close();
    }

    int port() const { return m_port; }
    // The connection string of a database file through this server.
    QString databaseName(const QString &localPath) const
    {
        return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(QFileInfo(localPath).absoluteFilePath());
    }
    ConnectionSettings settings() const
    {
        ConnectionSettings s;
        s.user = QStringLiteral("SYSDBA");
        s.password = m_password;
        return s;
    }

private:
    QDateTime m_aliasStamp; // the last modification time given to databases.conf

    static QString findFirst(const QStringList &candidates, const QString &mustHold = QString())
    {
        for (const QString &c : candidates)
            if (!c.isEmpty() && QFileInfo::exists(c + mustHold))
                return c;
        return QString();
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(content);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), m_root.path());
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_root.path() + QStringLiteral("/lock"));
        env.remove(QStringLiteral("ISC_USER"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        return env;
    }

    // Runs isql (embedded, with this root's configuration); stdin carries the
    // statements, so the password never shows on a command line.
    QString isql(const QString &program, const QStringList &args, const QByteArray &input) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return QStringLiteral("isql did not finish");
        }
        const QByteArray out = p.readAll();
        if (p.exitCode() != 0 || out.contains("Statement failed"))
            return QString::fromUtf8(out);
        return QString();
    }

    QString makeSecurityDatabase(const QString &isqlProgram, const QString &securitySql) const
    {
        const QString db = m_root.path() + QStringLiteral("/security3.fdb");
        QString why = isql(isqlProgram, {QStringLiteral("-q")},
                           QStringLiteral("create database '%1';\n").arg(db).toUtf8());
        if (why.isEmpty())
            why = isql(isqlProgram, {QStringLiteral("-q"), db, QStringLiteral("-i"), securitySql}, QByteArray());
        if (why.isEmpty())
            why = isql(isqlProgram, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), db},
                       QStringLiteral("create user SYSDBA password '%1' using plugin Srp;\ncommit;\n")
                           .arg(m_password)
                           .toUtf8());
        return why.isEmpty() ? QString() : QStringLiteral("security database: %1").arg(why);
    }

    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = -1;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    // Polls the port until the server accepts, at most ten seconds.
    bool waitForPort()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_server.state() == QProcess::NotRunning)
                return false;
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(quint16(m_port));
            const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            ::close(s);
            if (ok)
                return true;
            m_server.waitForFinished(50); // returns at once if it exits
        }
        return false;
    }

    bool m_guarded = false;
    QTemporaryDir m_root;
    QProcess m_server;
    QString m_password;
    int m_port = 0;
};

} // namespace velmora::store::testing
