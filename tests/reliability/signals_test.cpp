// The programs ended from outside: SIGTERM, SIGINT and SIGHUP sent to
// `velmora-tool station` while it stores weighings, to `velmora` and
// `velmora-single` with their attachments open, on the embedded engine and on
// a loopback server, and the X server killed under `velmora` on a real
// (virtual) display. Each must end within two seconds with exit status 0 and
// no crash; every weighing the station reported stored is in the table and
// nothing else is; the server holds no attachment of the ended process.
#include "loopback_server.h"
#include "station_process.h"
#include "x_display.h"

#include "store/store.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

constexpr qint64 kLimitMs = 2000;

const char *signalName(int s)
{
    return s == SIGTERM ? "SIGTERM" : s == SIGINT ? "SIGINT" : s == SIGHUP ? "SIGHUP" : "SIGKILL";
}

// What every ending is measured by, for the figures at the end.
struct Figures {
    int runs = 0;
    qint64 slowestMs = 0;
    int badExits = 0;
    qint64 reported = 0, lost = 0, unreported = 0;
    ~Figures()
    {
        if (runs)
            std::cout << "signals: " << runs << " programs ended (SIGTERM, SIGINT, SIGHUP, the X server killed; "
                      << "embedded and loopback server): slowest " << slowestMs << " ms (limit " << kLimitMs
                      << " ms), " << badExits << " not ending with status 0; " << reported
                      << " weighings reported stored, " << lost << " lost, " << unreported
                      << " stored unreported" << std::endl;
    }
};
Figures figures;

// A core file anywhere under `dir`.
bool coreIn(const QString &dir)
{
    QDirIterator it(dir, {QStringLiteral("core*")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

class Signals : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One lock folder for the embedded engine of this process and of the
        // programs it starts (never at the same time on one file).
        lockDir = new QTemporaryDir;
        qputenv("FIREBIRD_LOCK", lockDir->path().toUtf8());
        store::prepareEmbeddedEngine();
        server = new LoopbackServer;
        serverSkip = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        delete lockDir;
        lockDir = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A fresh database: embedded (its file) or through the loopback server
    // (an alias); VERI.YOL names it as the counters are given it.
    QString database(bool onServer, const QString &name)
    {
        const QString file = dir.filePath(name + QStringLiteral(".fdb"));
        QString out;
        EXPECT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, stationEnvironment(dir.path()), &out),
                  0)
            << out.toStdString();
        QString path = file;
        if (onServer) {
            server->addAlias(name, file);
            path = QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(name);
        }
        auto c = connection(path, onServer);
        // A bare file name is taken beside the database it was read from.
        c->execute(QStringLiteral("update VERI set YOL = :YOL"),
                   {{QStringLiteral("YOL"), onServer ? path : QFileInfo(file).fileName()}});
        c->close();
        return path;
    }

    std::unique_ptr<store::Connection> connection(const QString &path, bool onServer)
    {
        auto c = std::make_unique<store::Connection>(store::TransactionKind::Working);
        c->setDatabaseName(path);
        c->open(onServer ? server->settings() : store::ConnectionSettings{});
        return c;
    }

    QProcessEnvironment environment(const QString &name, bool onServer) const
    {
        QProcessEnvironment env =
            stationEnvironment(dir.path(), onServer ? server->settings().password : QString());
        env.insert(QStringLiteral("VELMORA_DIALOGS"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lockDir->path());
        // Each program its own runtime folder (the single-instance lock lives there).
        const QString runtime = dir.filePath(QStringLiteral("run-") + name);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // A variable added to the environment while other threads run ends
        // the program with a message (a reader could crash on it).
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELMORA_ENVGUARD)
                                                     + (preload.isEmpty() ? QString() : QLatin1Char(':') + preload));
        return env;
    }

    // The attachments a process holds on the server.
    int serverAttachments(const QString &path, qint64 pid)
    {
        auto c = connection(path, true);
        const auto rows = c->query(QStringLiteral("select count(*) N from MON$ATTACHMENTS where MON$REMOTE_PID = :P"),
                                   {{QStringLiteral("P"), pid}});
        c->close();
        return rows.empty() ? -1 : rows.front().value(QStringLiteral("N")).toInt();
    }

    // True when process `pid` has `file` open (the embedded engine attached).
    static bool hasOpen(qint64 pid, const QString &file)
    {
        const QString target = QFileInfo(file).canonicalFilePath();
        QDirIterator it(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            if (it.fileInfo().symLinkTarget() == target)
                return true;
        }
        return false;
    }

    // Waits until the station program holds its attachments.
    bool waitAttached(QProcess &p, const QString &path, bool onServer)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && p.state() == QProcess::Running) {
            if (onServer ? serverAttachments(path, p.processId()) >= 2 : hasOpen(p.processId(), path))
                return true;
            p.waitForFinished(100);
        }
        return false;
    }

    // Ends `p` by `signal` sent to `pid` (the program, or the X server under
    // it) and checks how it ended.
    void expectCleanEnd(QProcess &p, qint64 pid, int signal, const std::string &what)
    {
        QElapsedTimer t;
        t.start();
        ASSERT_GT(pid, 0) << what;
        ::kill(pid_t(pid), signal);
        const bool ended = p.waitForFinished(int(kLimitMs) + 3000);
        const qint64 ms = t.elapsed();
        ++figures.runs;
        figures.slowestMs = std::max(figures.slowestMs, ms);
        const bool clean = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        figures.badExits += clean ? 0 : 1;
        EXPECT_TRUE(ended) << what;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what << ": " << p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << what << ": " << p.readAllStandardError().toStdString();
        EXPECT_LE(ms, kLimitMs) << what;
        EXPECT_FALSE(coreIn(dir.path())) << what << " left a core file";
    }

    static LoopbackServer *server;
    static QString serverSkip;
    static QTemporaryDir *lockDir;
    QTemporaryDir dir;
};

LoopbackServer *Signals::server = nullptr;
QString Signals::serverSkip;
QTemporaryDir *Signals::lockDir = nullptr;

struct Case {
    bool onServer;
    int signal;
};

TEST_F(Signals, StationToolEndsCommittedAndDetached)
{
    const Case cases[] = {
        {false, SIGTERM}, {false, SIGINT}, {false, SIGHUP}, // 0-2: embedded
        {true, SIGTERM},  {true, SIGINT},  {true, SIGHUP},  // 3-5: loopback server
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string what = std::string("velmora-tool station, ") + (c.onServer ? "server, " : "embedded, ")
                                 + signalName(c.signal);
        SCOPED_TRACE(what);
        if (c.onServer && !serverSkip.isEmpty()) {
            ADD_FAILURE() << "no loopback server: " << serverSkip.toStdString();
            continue;
        }
        const QString name = QStringLiteral("sig%1").arg(++n);
        const QString path = database(c.onServer, name);
        ToolProcess station;
        ASSERT_TRUE(station.start({QStringLiteral("station"), QStringLiteral("--db"), path, QStringLiteral("--product"),
                                   QStringLiteral("00001"), QStringLiteral("--weighings"), QStringLiteral("1000000"),
                                   QStringLiteral("--interval-ms"), QStringLiteral("5")},
                                  environment(name, c.onServer)));
        int seen = 0;
        const QString line = station.waitForLine(
            [&](const QString &l) { return l.startsWith(QLatin1String("error ")) || (l.startsWith(QLatin1String("stored ")) && ++seen >= 30); },
            60000);
        ASSERT_TRUE(line.startsWith(QLatin1String("stored "))) << line.toStdString() << "\n"
                                                              << station.lines().join('\n').toStdString();
        const qint64 pid = station.pid();
        QElapsedTimer t;
        t.start();
        ::kill(pid_t(pid), c.signal);
        const bool ended = station.waitForFinished(int(kLimitMs) + 3000);
        const qint64 ms = t.elapsed();
        ++figures.runs;
        figures.slowestMs = std::max(figures.slowestMs, ms);
        const bool clean = ended && station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0;
        figures.badExits += clean ? 0 : 1;
        EXPECT_TRUE(clean) << station.standardError().toStdString();
        EXPECT_LE(ms, kLimitMs);
        EXPECT_TRUE(station.lines().contains(QStringLiteral("ended by %1").arg(QLatin1String(signalName(c.signal)))))
            << station.lines().mid(std::max(0, int(station.lines().size()) - 3)).join('\n').toStdString();
        EXPECT_FALSE(coreIn(dir.path()));

        // Exactly the reported weighings are stored: the signal never cuts a
        // save, and what a save reported is committed.
        int count = 0;
        const auto stored = storedWeighings(station.lines(), &count);
        auto db = connection(path, c.onServer);
        QSet<qint64> inDb;
        for (const QVariantMap &row : db->query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")))
            inDb.insert(row.value(QStringLiteral("KAY_IDN")).toLongLong());
        int attachments = 0;
        if (c.onServer) {
            const auto rows = db->query(QStringLiteral("select count(*) N from MON$ATTACHMENTS where MON$REMOTE_PID = :P"),
                                        {{QStringLiteral("P"), pid}});
            attachments = rows.front().value(QStringLiteral("N")).toInt();
        }
        db->close();
        int lost = 0;
        for (const auto &[id, kg] : stored)
            lost += inDb.contains(id) ? 0 : 1;
        const int unreported = int(inDb.size()) - (int(stored.size()) - lost);
        figures.reported += count;
        figures.lost += lost;
        figures.unreported += unreported;
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(unreported, 0);
        EXPECT_EQ(attachments, 0);
    }
}

TEST_F(Signals, StationProgramsEndCleanly)
{
    struct ProgramCase {
        const char *program;
        bool onServer;
        int signal;
    };
    const ProgramCase cases[] = {
        {"velmora", false, SIGTERM},        // 0
        {"velmora", false, SIGINT},         // 1
        {"velmora-single", false, SIGHUP},  // 2
        {"velmora", true, SIGTERM},         // 3
        {"velmora-single", true, SIGINT},   // 4
        {"velmora", true, SIGHUP},          // 5
    };
    int n = 0;
    for (const ProgramCase &c : cases) {
        const std::string what = std::string(c.program) + (c.onServer ? ", server, " : ", embedded, ")
                                 + signalName(c.signal);
        SCOPED_TRACE(what);
        if (c.onServer && !serverSkip.isEmpty()) {
            ADD_FAILURE() << "no loopback server: " << serverSkip.toStdString();
            continue;
        }
        const QString name = QStringLiteral("prog%1").arg(++n);
        const QString path = database(c.onServer, name);
        QProcess p;
        p.setProcessEnvironment(environment(name, c.onServer));
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(VELMORA_BIN_DIR "/") + QLatin1String(c.program), {QStringLiteral("--database"), path});
        ASSERT_TRUE(p.waitForStarted(10000));
        ASSERT_TRUE(waitAttached(p, path, c.onServer)) << p.readAllStandardError().toStdString();
        const qint64 pid = p.processId();
        expectCleanEnd(p, pid, c.signal, what);
        if (c.onServer) {
            EXPECT_EQ(serverAttachments(path, pid), 0);
        }
    }
}

// Before the first attachment there is nothing to save, and the client
// library has not put its own handlers in yet: a signal while the first
// start's question is on the screen (no database yet), or while the database
// is being opened on a server that does not answer (frozen), ends the program
// at once with status 0.
TEST_F(Signals, StationProgramsEndBeforeTheirFirstAttachment)
{
    struct EarlyCase {
        const char *program;
        bool frozenServer; // else: the first start's question
        int signal;
    };
    const EarlyCase cases[] = {
        {"velmora", false, SIGTERM},
        {"velmora-single", false, SIGHUP},
        {"velmora", true, SIGINT},
        {"velmora-single", true, SIGTERM},
    };
    int n = 0;
    for (const EarlyCase &c : cases) {
        const std::string what = std::string(c.program) + (c.frozenServer ? ", opening on a frozen server, " : ", first start's question, ")
                                 + signalName(c.signal);
        SCOPED_TRACE(what);
        if (c.frozenServer && !serverSkip.isEmpty()) {
            ADD_FAILURE() << "no loopback server: " << serverSkip.toStdString();
            continue;
        }
        const QString name = QStringLiteral("early%1").arg(++n);
        const QString path = c.frozenServer ? database(true, name) : dir.filePath(name + QStringLiteral(".fdb"));
        QProcessEnvironment env = environment(name, c.frozenServer);
        env.remove(QStringLiteral("VELMORA_DIALOGS")); // the real question box, waiting for an answer
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        if (c.frozenServer)
            server->pause();
        p.start(QStringLiteral(VELMORA_BIN_DIR "/") + QLatin1String(c.program), {QStringLiteral("--database"), path});
        ASSERT_TRUE(p.waitForStarted(10000));
        p.waitForFinished(1500); // the box is up, or the attachment is waiting for the server
        ASSERT_EQ(p.state(), QProcess::Running) << "ended with status " << p.exitCode() << " ("
                                                << (p.exitStatus() == QProcess::NormalExit ? "exit" : "crash")
                                                << "): " << p.readAllStandardError().toStdString()
                                                << p.readAllStandardOutput().toStdString();
        expectCleanEnd(p, p.processId(), c.signal, what);
        if (c.frozenServer) {
            server->resume();
            // Nothing of the ended process stays on the server.
            QElapsedTimer t;
            t.start();
            while (serverAttachments(path, p.processId()) > 0 && t.elapsed() < 10000)
                QThread::msleep(100);
            EXPECT_EQ(serverAttachments(path, p.processId()), 0);
        } else {
            EXPECT_FALSE(QFileInfo::exists(path)) << "a database was made without an answer";
        }
    }
}

TEST_F(Signals, XServerKilledUnderTheStation)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed: the X server cannot be taken from under the station here";
    for (const bool onServer : {false, true}) {
        const std::string what = std::string("velmora on Xvfb, X server killed, ") + (onServer ? "server" : "embedded");
        SCOPED_TRACE(what);
        if (onServer && !serverSkip.isEmpty()) {
            ADD_FAILURE() << "no loopback server: " << serverSkip.toStdString();
            continue;
        }
        QProcess x;
        const int display = startXvfb(x, xvfb);
        ASSERT_GT(display, 0) << "Xvfb did not start";

        const QString name = onServer ? QStringLiteral("xsrv") : QStringLiteral("xemb");
        const QString path = database(onServer, name);
        QProcessEnvironment env = environment(name, onServer);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), {QStringLiteral("--database"), path});
        ASSERT_TRUE(p.waitForStarted(10000));
        ASSERT_TRUE(waitAttached(p, path, onServer)) << p.readAllStandardError().toStdString();
        // The station up and showing its login window (the display going
        // during the first attachment ends it as the X library does).
        p.waitForFinished(1000);
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        const qint64 pid = p.processId();
        const qint64 xPid = x.processId();
        expectCleanEnd(p, xPid, SIGKILL, what);
        x.waitForFinished(5000);
        removeLeftovers(display, xPid);
        if (onServer) {
            EXPECT_EQ(serverAttachments(path, pid), 0);
        }
    }
}

} // namespace
