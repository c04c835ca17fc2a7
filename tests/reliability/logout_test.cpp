// A desktop that logs out or shuts down under the station: the X server and
// the station are sent SIGTERM at about the same moment, in either order, or
// the X server is killed outright; at the login window and on the main screen
// (logged in with keys typed on the display), round after round. Each time
// the station must end within two seconds with exit status 0 and no crash,
// and right after it another program of the user (velmora-tool, on the same
// database and the same engine lock folder) must run at once: nothing of the
// ended station may hold the engine's shared locks. And a station whose
// engine call does not return at all (its server frozen, with no answer
// limit) ends within the same two seconds.
#include "loopback_server.h"
#include "station_process.h"
#include "x_display.h"

#include "store/store.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>
#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr qint64 kEndLimitMs = 2000;
// How long the next program may take; far more than it needs, far less than a wedged lock.
constexpr int kNextProgramLimitMs = 20000;
const QByteArray kPassword = QByteArrayLiteral("2468");

enum class Order { XKilled, XThenStation, StationThenX };

const char *orderName(Order o)
{
    switch (o) {
    case Order::XKilled: return "X server killed";
    case Order::XThenStation: return "SIGTERM to the X server, then to the station";
    case Order::StationThenX: return "SIGTERM to the station, then to the X server";
    }
    return "";
}

int rounds()
{
    const int n = qEnvironmentVariableIntValue("VELMORA_LOGOUT_ROUNDS");
    return n > 0 ? n : 3;
}

struct Figures {
    int ends = 0, bad = 0, waited = 0;
    qint64 slowestMs = 0, slowestNextMs = 0;
    ~Figures()
    {
        if (ends)
            std::cout << "logout: " << ends << " station ends (display and station signalled in every order; some with the server frozen): slowest "
                      << slowestMs << " ms (limit " << kEndLimitMs << " ms), " << bad
                      << " not ending cleanly; the next program slowest " << slowestNextMs << " ms, " << waited
                      << " kept waiting" << std::endl;
    }
};
Figures figures;

class Logout : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed: the display cannot be taken from under the station here";
        ASSERT_TRUE(dir.isValid());
        env = stationEnvironment(dir.path());
        env.insert(QStringLiteral("VELMORA_DEMO_PASSWORD"), QString::fromLatin1(kPassword));
        env.insert(QStringLiteral("VELMORA_DIALOGS"), QStringLiteral("stderr"));
        database = dir.filePath(QStringLiteral("Sunvora.fdb"));
        QString out;
        ASSERT_EQ(runTool({QStringLiteral("initdb"), database, QStringLiteral("--demo")}, env, &out), 0)
            << out.toStdString();
        stationDatabase = database;
    }

    // The station's attachment is made: the embedded engine has the file
    // open, or the server lists it.
    bool attached(qint64 pid)
    {
        if (stationDatabase == database)
            return hasOpen(pid, database);
        // The login screen's database open: its user dataset read.
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(stationDatabase);
        c.open(server->settings());
        const auto rows = c.query(QStringLiteral("select count(*) N from MON$STATEMENTS s join MON$ATTACHMENTS a "
                                                 "on a.MON$ATTACHMENT_ID = s.MON$ATTACHMENT_ID "
                                                 "where a.MON$REMOTE_PID = :P and s.MON$SQL_TEXT containing 'SIFRE'"),
                                  {{QStringLiteral("P"), pid}});
        c.close();
        return !rows.empty() && rows.front().value(QStringLiteral("N")).toInt() >= 1;
    }

    int serverAttachments(qint64 pid)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(stationDatabase);
        c.open(server->settings());
        const auto rows = c.query(QStringLiteral("select count(*) N from MON$ATTACHMENTS where MON$REMOTE_PID = :P"),
                                  {{QStringLiteral("P"), pid}});
        c.close();
        return rows.empty() ? -1 : rows.front().value(QStringLiteral("N")).toInt();
    }

    // One station on its own X server, ended as `order` says; then the next
    // program. `beforeEnd` runs right before the signals.
    void endOnce(Order order, bool mainScreen, const std::string &what, const std::function<void()> &beforeEnd = {},
                 qint64 *stationPid = nullptr)
    {
        QProcess x;
        const int display = startXvfb(x, xvfb);
        ASSERT_GT(display, 0) << "Xvfb did not start";
        const qint64 xPid = x.processId();
        struct Cleanup {
            QProcess &x;
            int display;
            qint64 pid;
            ~Cleanup()
            {
                if (x.state() != QProcess::NotRunning) {
                    x.kill();
                    x.waitForFinished(5000);
                }
                removeLeftovers(display, pid);
            }
        } cleanup{x, display, xPid};

        QProcessEnvironment stationEnv = env;
        stationEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        stationEnv.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        QProcess station;
        station.setProcessEnvironment(stationEnv);
        station.setWorkingDirectory(dir.path());
        station.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), {QStringLiteral("--database"), stationDatabase});
        ASSERT_TRUE(station.waitForStarted(10000));
        const qint64 pid = station.processId();
        if (stationPid)
            *stationPid = pid;

        XClient client(display);
        ASSERT_TRUE(client.valid());
        // The login window on the screen, its database open.
        std::vector<xcb_window_t> windows;
        QString loginTitle;
        QElapsedTimer t;
        t.start();
        while (station.state() == QProcess::Running && t.elapsed() < 30000) {
            windows = client.windowsOf(pid);
            if (windows.size() == 1 && attached(pid)) {
                loginTitle = client.title(windows.front());
                break;
            }
            station.waitForFinished(50);
        }
        ASSERT_EQ(windows.size(), 1u) << what << ": no login window: " << station.readAllStandardError().toStdString();
        if (mainScreen) {
            ASSERT_TRUE(client.typeLine(windows.front(), kPassword));
            bool shown = false;
            while (!shown && station.state() == QProcess::Running && t.elapsed() < 30000) {
                for (const xcb_window_t w : client.windowsOf(pid))
                    shown = shown || client.title(w) != loginTitle;
                if (!shown)
                    station.waitForFinished(50);
            }
            ASSERT_TRUE(shown) << what << ": the main screen did not open: "
                               << station.readAllStandardError().toStdString();
        }

        if (beforeEnd)
            beforeEnd();
        QElapsedTimer ending;
        ending.start();
        switch (order) {
        case Order::XKilled: ::kill(pid_t(xPid), SIGKILL); break;
        case Order::XThenStation:
            ::kill(pid_t(xPid), SIGTERM);
            ::kill(pid_t(pid), SIGTERM);
            break;
        case Order::StationThenX:
            ::kill(pid_t(pid), SIGTERM);
            ::kill(pid_t(xPid), SIGTERM);
            break;
        }
        const bool ended = station.waitForFinished(int(kEndLimitMs) + 3000);
        const qint64 ms = ending.elapsed();
        if (!ended) {
            station.kill(); // so that the next program is not kept waiting by this test
            station.waitForFinished(5000);
        }
        const bool clean = ended && station.exitStatus() == QProcess::NormalExit && station.exitCode() == 0;
        ++figures.ends;
        figures.bad += clean ? 0 : 1;
        figures.slowestMs = std::max(figures.slowestMs, ms);
        EXPECT_TRUE(clean) << what << ": " << (ended ? "" : "still running; ") << "status " << station.exitCode()
                           << (station.exitStatus() == QProcess::NormalExit ? "" : " (crashed)") << ": "
                           << station.readAllStandardError().toStdString();
        EXPECT_LE(ms, kEndLimitMs) << what;
        EXPECT_FALSE(coreIn(dir.path())) << what << " left a core file";

        if (stationDatabase != database)
            return;
        // Another program of the user, on the same database and lock folder.
        QElapsedTimer next;
        next.start();
        QString out;
        const int rc = runTool({QStringLiteral("stock"), QStringLiteral("--db"), database, QStringLiteral("value")}, env,
                               &out, kNextProgramLimitMs);
        const qint64 nextMs = next.elapsed();
        figures.slowestNextMs = std::max(figures.slowestNextMs, nextMs);
        figures.waited += rc == 0 ? 0 : 1;
        EXPECT_EQ(rc, 0) << what << ": the next program " << (rc == -1 ? "was kept waiting" : "failed") << ": "
                         << out.toStdString();
    }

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

    static bool coreIn(const QString &folder)
    {
        QDirIterator it(folder, {QStringLiteral("core*")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    }

    QString xvfb;
    QTemporaryDir dir;
    QProcessEnvironment env;
    QString database;        // the embedded database
    QString stationDatabase; // what the station opens
    std::unique_ptr<store::testing::LoopbackServer> server;
};

TEST_F(Logout, TheStationEndsAndLeavesTheEngineFreeInEveryOrder)
{
    const int n = rounds();
    for (const bool mainScreen : {false, true}) {
        for (const Order order : {Order::XKilled, Order::XThenStation, Order::StationThenX}) {
            for (int round = 1; round <= n; ++round) {
                const std::string what = std::string(mainScreen ? "main screen, " : "login window, ") + orderName(order)
                                         + ", round " + std::to_string(round);
                SCOPED_TRACE(what);
                ASSERT_NO_FATAL_FAILURE(endOnce(order, mainScreen, what));
                if (HasFailure())
                    return; // one wedged end tells the story; the rest would repeat it
            }
        }
    }
}

} // namespace

namespace {

// The station on a server that stops answering (frozen: its sockets open,
// nothing coming back) with no answer limit set: its commit and detach never
// return, and it still ends within the limit, at the login window and on the
// main screen, by a signal or by its display going (its exit handler then
// stuck in the commit).
TEST_F(Logout, TheStationEndsWhenItsDatabaseCallsDoNotReturn)
{
    server = std::make_unique<store::testing::LoopbackServer>();
    const QString why = server->start();
    if (!why.isEmpty())
        GTEST_SKIP() << "no loopback server: " << why.toStdString();
    server->addAlias(QStringLiteral("vout"), database);
    stationDatabase = QStringLiteral("127.0.0.1/%1:vout").arg(server->port());
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(stationDatabase);
        c.open(server->settings());
        c.execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), stationDatabase}});
        c.close();
    }
    QFile ini(env.value(QStringLiteral("VELMORA_CONNECTION_FILE")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[connection]\nuser=SYSDBA\nanswerTimeout=0\n"); // wait for the server for ever
    ini.close();
    env.insert(QStringLiteral("ISC_PASSWORD"), server->settings().password);

    struct Case {
        bool mainScreen;
        Order order;
    };
    // The display killed alone only where the station waits for nothing
    // (the main screen's start-up timer reads the database soon after it
    // opens); a logout signals the station too.
    const Case cases[] = {{false, Order::XKilled}, {false, Order::StationThenX}, {true, Order::XThenStation},
                          {true, Order::StationThenX}};
    for (const Case &k : cases) {
        const bool mainScreen = k.mainScreen;
        const Order order = k.order;
        {
            const std::string what = std::string(mainScreen ? "main screen, " : "login window, ") + orderName(order)
                                     + ", the server frozen";
            SCOPED_TRACE(what);
            qint64 pid = 0;
            ASSERT_NO_FATAL_FAILURE(endOnce(order, mainScreen, what, [this] { server->pause(); }, &pid));
            server->resume();
            // The server drops what the ended station held once it sees the sockets closed.
            QElapsedTimer t;
            t.start();
            while (serverAttachments(pid) > 0 && t.elapsed() < 15000)
                QThread::msleep(100);
            EXPECT_EQ(serverAttachments(pid), 0) << what;
        }
    }
}

} // namespace
