// The station user stops the shared server: on Firebird 3.0.11 one nbackup
// request to the service manager from that user (refused for want of the
// right) leaves the server running without listening. Set up as
// setup-server.sh sets it up (under `fbguard -forever`, with the watcher
// scripts/fbwatch.sh beside it), four counters store weighings while one of
// them sends that request: the server listens again within seconds, every
// counter finds the connection lost, attaches again by itself and stores
// again, and exactly the weighings the counters reported stored are in the
// table.
#include "counters.h"
#include "loopback_server.h"

#include "store/store.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

constexpr int kCounters = 4;
// Used twice: as the longest time from the request until the server listens again, and as the
// longest wait after that for every counter to store.
constexpr int kBackWithinMs = 15000;
// The same name goes into the SQL that creates the user, each counter's settings file and the
// request's environment; the test depends on all three being one user.
const QString kStationUser = QStringLiteral("VELMORA");

// Probes by opening a TCP connection and closing it at once, without sending anything. A refused
// connection gives false, which is how a server that runs but no longer listens shows itself.
bool listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port and address go into the structure in network byte order.
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

TEST(ServiceRequest, TheStationUsersNbackupRequestLeavesFourCountersStoringWithNothingLost)
{
    const QString fbsvcmgr = QStandardPaths::findExecutable(QStringLiteral("fbsvcmgr"));
    if (fbsvcmgr.isEmpty())
        GTEST_SKIP() << "fbsvcmgr is not installed";
    // The guard tells the program that started it, with SIGUSR1, that the
    // server is up (an init script waits for it); here that is this test.
    struct sigaction told {};
    // SIGUSR1 ends a process that has no handler for it, so this empty one must be in place before
    // the server is started.
    told.sa_handler = [](int) {};
    sigemptyset(&told.sa_mask);
    ::sigaction(SIGUSR1, &told, nullptr);
    LoopbackServer server;
    // Has to come before start, which brings the server up in the way chosen here.
    server.runUnderGuard();
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << "no guarded loopback server: " << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, stationEnvironment(dir.path()), &out), 0)
        << out.toStdString();
    server.addAlias(QStringLiteral("vsvc"), file);
    const QString path = QStringLiteral("127.0.0.1/%1:vsvc").arg(server.port());
    const QString stationPassword = QStringLiteral("Kasa%1x").arg(server.port());
    {
        // The station user and its rights, as setup-server.sh gives them.
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(server.settings());
        // The statement takes its password as quoted text, not as a parameter. Letters and digits
        // alone make up the password, so the quotes stay intact.
        c.execute(QStringLiteral("create or alter user %1 password '%2' using plugin Srp").arg(kStationUser, stationPassword));
        for (const char *table : {"STOK", "GUNLUKSATIS", "TAKAS", "SIFRE", "VERI"})
            c.execute(QStringLiteral("grant select, insert, update, delete on %1 to %2").arg(QLatin1String(table), kStationUser));
        // Rights on a table do not cover its generator: without this one the station user could
        // not draw new KAY_IDN values.
        c.execute(QStringLiteral("grant usage on generator GUNLUKSATIS_KAY_IDN_GEN to %1").arg(kStationUser));
        c.execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), path}});
        c.close();
    }
    // The watcher beside the guard.
    QProcess watcher;
    // Gets the address, the port and the server's pid file. It starts after the server is up, so
    // the port is already being listened on when it first looks.
    watcher.start(QStringLiteral("bash"), {QStringLiteral(VELMORA_SOURCE_DIR "/scripts/fbwatch.sh"), QStringLiteral("127.0.0.1"),
                                           QString::number(server.port()), server.serverPidFile()});
    ASSERT_TRUE(watcher.waitForStarted(10000));

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Counter>> counters;
    for (int n = 1; n <= kCounters; ++n) {
        counters.push_back(std::make_unique<Counter>());
        const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("c%1").arg(n)), stationPassword);
        QFile ini(env.value(QStringLiteral("VELMORA_CONNECTION_FILE")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Only the user and the answer limit go into the file; the password reaches the station
        // through its environment.
        ini.write(QStringLiteral("[connection]\nuser=%1\nanswerTimeout=3\n").arg(kStationUser).toUtf8());
        // Closed by hand because the QFile lives until the end of the loop body, and the text must
        // be on disk before the station starts.
        ini.close();
        ASSERT_TRUE(counters.back()->station.start(
            {QStringLiteral("station"), QStringLiteral("--db"), path, QStringLiteral("--operator"),
             QStringLiteral("kasa%1").arg(n), QStringLiteral("--product"), QStringLiteral("00001"),
             QStringLiteral("--weighings"), QStringLiteral("1000000"), QStringLiteral("--interval-ms"), QStringLiteral("40")},
            env));
    }
    // True once each counter has a stored line after t. The value is copied into the inner lambda,
    // which outlives this call.
    auto allStoredAfter = [&](qint64 t) {
        return [&counters, t] {
            for (auto &c : counters)
                if (!c->has(QStringLiteral("stored "), t))
                    return false;
            return true;
        };
    };
    ASSERT_TRUE(pumpUntil(counters, clock, 60000, allStoredAfter(-1))) << counters.front()->transcript().toStdString();

    // The request, as the station user, with the password every counter holds.
    const qint64 sent = clock.elapsed();
    QProcess request;
    QProcessEnvironment requestEnv = QProcessEnvironment::systemEnvironment();
    // Lets fbsvcmgr use its installed settings instead of a Firebird folder this process may have
    // been pointed at.
    requestEnv.remove(QStringLiteral("FIREBIRD"));
    // The client library takes user and password from these variables, so they need not stand on
    // the command line.
    requestEnv.insert(QStringLiteral("ISC_USER"), kStationUser);
    requestEnv.insert(QStringLiteral("ISC_PASSWORD"), stationPassword);
    request.setProcessEnvironment(requestEnv);
    request.setProcessChannelMode(QProcess::MergedChannels);
    // Level 0 asks for a full backup of the database behind the alias.
    request.start(fbsvcmgr, {QStringLiteral("127.0.0.1/%1:service_mgr").arg(server.port()), QStringLiteral("action_nbak"),
                             QStringLiteral("dbname"), QStringLiteral("vsvc"), QStringLiteral("nbk_file"),
                             dir.filePath(QStringLiteral("x.nbk")), QStringLiteral("nbk_level"), QStringLiteral("0")});
    ASSERT_TRUE(request.waitForFinished(30000));
    // A refusal is part of the setup: if the request were allowed, the test would be exercising
    // something else.
    EXPECT_NE(request.exitCode(), 0) << "the station user's nbackup request was not refused";

    // Down (the fault), then listening again, while the counters go on.
    qint64 down = -1, back = -1;
    // Works in two stages: the first failed probe sets down, and only a later successful one sets
    // back. Probes that answer up at 400, down at 450 and up at 5000 give down 450 and back 5000.
    // The result of the wait is not needed, since back stays -1 when either stage is missed.
    pumpUntil(counters, clock, 30000, [&] {
        const bool up = listening(server.port());
        if (!up && down < 0)
            down = clock.elapsed();
        if (up && down >= 0)
            back = clock.elapsed();
        return back >= 0;
    });
    ASSERT_GE(back, 0) << "the server did not listen again";
    const bool stored = pumpUntil(counters, clock, kBackWithinMs, allStoredAfter(back));
    qint64 slowest = 0;
    for (auto &c : counters) {
        const qint64 at = c->firstAfter(QStringLiteral("stored "), back);
        // Counted from the request, not from the server's return, so it includes the time the
        // server was away: sent at 3000 and stored at 9500 give 6500. A counter that never stored
        // is entered with the full limit.
        slowest = std::max(slowest, at < 0 ? qint64(kBackWithinMs) : at - sent);
        // Searched from the request on, as the loss is noticed while the server is still away.
        EXPECT_TRUE(c->has(QStringLiteral("connection lost"), sent)) << c->transcript().toStdString();
    }
    EXPECT_TRUE(stored);
    EXPECT_LE(back - sent, kBackWithinMs);
    pumpFor(counters, clock, 500);

    for (auto &c : counters)
        c->station.send(QStringLiteral("quit"));
    for (auto &c : counters) {
        EXPECT_TRUE(c->station.waitForFinished(15000));
        // Takes in the lines written just before the end; otherwise the last weighings would count
        // as rows nobody reported.
        c->pump(clock);
        EXPECT_EQ(c->station.exitCode(), 0);
    }
    // The watcher is ended while the server is still up, and waited for, so that no running
    // process is left when its QProcess is destroyed.
    watcher.kill();
    watcher.waitForFinished(5000);

    std::map<QString, QSet<qint64>> inDb;
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(server.settings());
        // Takes only the rows of operators whose name begins with kasa, the names the counters
        // were started with.
        for (const QVariantMap &row : c.query(QStringLiteral("select KAY_IDN, PERSONEL from GUNLUKSATIS where PERSONEL starting 'kasa'")))
            inDb[row.value(QStringLiteral("PERSONEL")).toString()].insert(row.value(QStringLiteral("KAY_IDN")).toLongLong());
        c.close();
    }
    int reported = 0, missing = 0, neverReported = 0, unsettled = 0;
    for (int i = 0; i < kCounters; ++i) {
        const Outcomes o = outcomes(*counters[size_t(i)]);
        // A counter with no rows gets an empty set, so all it reported would count as missing.
        const QSet<qint64> &rows = inDb[QStringLiteral("kasa%1").arg(i + 1)];
        reported += int(o.stored.size());
        // Both directions are needed for an exact match: this loop finds reports without a row,
        // the next one rows without a report.
        for (const qint64 id : o.stored)
            missing += rows.contains(id) ? 0 : 1;
        for (const qint64 id : rows)
            neverReported += o.stored.contains(id) ? 0 : 1;
        // Commits whose outcome the counter never settled. They are added up over all counters and
        // must come to zero.
        unsettled += o.unsettled;
        // Compared for each counter, so one that lost its connection for good cannot be hidden by
        // the others.
        EXPECT_EQ(o.lostCount, o.backCount) << "counter " << i + 1 << " was left without its connection";
    }
    EXPECT_EQ(missing, 0) << "weighings reported stored are not in the table";
    EXPECT_EQ(neverReported, 0) << "rows in the table were never reported stored";
    EXPECT_EQ(unsettled, 0);
    std::cout << "station user's nbackup request under " << kCounters << " counters: the server stopped listening after "
              << (down - sent) << " ms, listened again after " << (back - sent)
              << " ms (guard and watcher), every counter storing again within " << slowest << " ms of the request; "
              << reported << " weighings reported stored, " << missing << " missing, " << neverReported
              << " in the table unreported" << std::endl;
}

} // namespace
