// Four counters on one Firebird server on loopback, each storing a weighing and
// printing its label (F8 with the scale connected) every few tens of
// milliseconds, while the server is stopped for three seconds, later killed,
// and last frozen (SIGSTOP: its sockets open, nothing answering) for longer
// than the counters' answer limit: every counter finds the connection lost
// (the frozen server's while it is still frozen), says so, attaches again by itself
// and stores again soon after the server is back; no label leaves while its
// weighing could not be stored; every weighing reported stored is in the
// table, none reported refused is, and every row in the table was reported.
#include "counters.h"
#include "loopback_server.h"

#include "store/store.h"

#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

// Also sets how many losses the test expects at the end: three outages times four counters is at
// least twelve.
constexpr int kCounters = 4;
// Limit for the slowest counter in each outage, from the server's return to its first stored
// weighing. The wait itself runs for 20 seconds, so a late counter is reported with its measured
// time.
constexpr int kBackWithinMs = 5000;
// The counters' answer limit, and how long the server stays frozen.
constexpr int kAnswerTimeoutSeconds = 3;
// Must stay longer than the answer limit. With a limit of 3 s and a freeze of 6 s, a counter has
// about 3 s left to report the loss before the server is resumed.
constexpr int kFrozenMs = 6000;

// One server process serves the whole suite, while each test gets its own folders and database,
// since gtest builds a new fixture object for every test.
class ServerRestart : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new LoopbackServer;
        // An empty reason means the server runs. It is kept in a static so that SetUp can skip
        // each test with the same text.
        skipReason = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(linkDir.isValid());
        const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
        QString out;
        // The database is made straight from its file before the server gets an alias for it, so
        // the tool and the server do not have it open together.
        ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, stationEnvironment(dir.path()), &out),
                  0)
            << out.toStdString();
        server->addAlias(QStringLiteral("vrest"), file);
        path = QStringLiteral("127.0.0.1/%1:vrest").arg(server->port());
        ASSERT_LE(path.size(), 25); // VERI.YOL holds 25 characters
        auto c = connection();
        // YOL has to name the same server path the counters are started with, or their weighings
        // could go to a database other than the one read back at the end.
        c->execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), path}});
        c->close();
    }

    // A connection of the test's own, apart from the counters'. It is opened afresh for each use,
    // so the one that reads the table at the end does not depend on one that lived through the
    // outages.
    std::unique_ptr<store::Connection> connection()
    {
        auto c = std::make_unique<store::Connection>(store::TransactionKind::Working);
        c->setDatabaseName(path);
        c->open(server->settings());
        return c;
    }

    // A counter with its own scale: the simulator, then the station printing
    // (and so storing) a label every `intervalMs`.
    void startCounter(Counter &counter, int n, int intervalMs)
    {
        // Each counter has a folder of its own (c1 to c4), so its settings file is not shared with
        // the others.
        const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("c%1").arg(n)),
                                                           server->settings().password);
        {
            // The connection settings file the environment names.
            QFile ini(env.value(QStringLiteral("VELMORA_CONNECTION_FILE")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file is closed, and so flushed, when the QFile leaves this block, before the
            // station that reads it is started.
            ini.write(QStringLiteral("[connection]\nanswerTimeout=%1\n").arg(kAnswerTimeoutSeconds).toUtf8());
        }
        const QString link = linkDir.filePath(QStringLiteral("t%1").arg(n));
        ASSERT_LE(link.size(), 20); // "comport No" holds 20 characters
        counter.scale = std::make_unique<ToolProcess>();
        ASSERT_TRUE(counter.scale->start({QStringLiteral("scale-sim"), QStringLiteral("--link"), link,
                                          QStringLiteral("--type"), QStringLiteral("TEM"), QStringLiteral("--weight"),
                                          QStringLiteral("1.234"), QStringLiteral("--interval"), QStringLiteral("50"),
                                          QStringLiteral("--no-stdin")},
                                         env));
        // The station is handed the link's path below, so the simulator has to report itself ready
        // first.
        ASSERT_TRUE(counter.scale->waitForPrefix(QStringLiteral("ready "), 10000).startsWith(QLatin1String("ready ")));
        // A million weighings at 40 ms each would take about eleven hours, so the station is still
        // storing through every outage and ends only when told to quit.
        ASSERT_TRUE(counter.station.start(
            {QStringLiteral("station"), QStringLiteral("--db"), path, QStringLiteral("--operator"),
             QStringLiteral("kasa%1").arg(n), QStringLiteral("--product"), QStringLiteral("00001"),
             QStringLiteral("--scale-link"), link, QStringLiteral("--scale-type"), QStringLiteral("TEM"),
             QStringLiteral("--weighings"), QStringLiteral("1000000"), QStringLiteral("--interval-ms"),
             QString::number(intervalMs), QStringLiteral("--print")},
            env));
    }

    static LoopbackServer *server;
    static QString skipReason;
    QTemporaryDir dir;
    // A short template directly under /tmp: its 14 characters and a name such as /t1 make 17,
    // within the 20 that startCounter allows. The default temporary folder could be longer.
    QTemporaryDir linkDir{QStringLiteral("/tmp/vs-XXXXXX")};
    QString path;
};

LoopbackServer *ServerRestart::server = nullptr;
QString ServerRestart::skipReason;

TEST_F(ServerRestart, FourCountersStoreAgainAfterTheServerStopsAndAfterItIsKilled)
{
    // The one clock behind every time in this test: the counters' lines are stamped with it as
    // they are pumped, so they can be compared with the moments the server went down and came
    // back.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < kCounters; ++i) {
        counters.push_back(std::make_unique<Counter>());
        // An ASSERT inside startCounter only leaves that function. This wrapper ends the test as
        // well, so it does not go on with a counter that never started.
        ASSERT_NO_FATAL_FAILURE(startCounter(*counters.back(), i + 1, 40));
    }
    // Builds the condition for pumpUntil: true once every counter has a stored line after t. The
    // inner lambda copies t, because the parameter is gone by the time the condition runs. With t
    // = -1 any stored line since the start counts.
    auto allStoredAfter = [&](qint64 t) {
        return [&counters, t] {
            for (auto &c : counters)
                if (!c->has(QStringLiteral("stored "), t))
                    return false;
            return true;
        };
    };
    if (!pumpUntil(counters, clock, 60000, allStoredAfter(-1))) {
        for (auto &c : counters)
            ADD_FAILURE() << c->transcript().toStdString() << "\n" << c->station.standardError().toStdString();
        FAIL() << "the counters did not all store within a minute of their start";
    }
    pumpFor(counters, clock, 500);

    // The two outages: the server stopped (it closes its attachments) for
    // three seconds, then killed outright and started again.
    struct Outage {
        const char *what;
        qint64 down = 0, back = 0;
        qint64 slowest = -1; // ms from the server's return to the last counter's first weighing
    };
    // The order matters: the loop picks what to do to the server by an element's place here, not
    // by its text. Each entry starts with both times at 0 and slowest at -1.
    Outage outages[] = {{"stopped for 3 s"}, {"killed"}, {"frozen for 6 s"}};
    for (Outage &o : outages) {
        // Taken before the server is touched, so every line the outage causes carries a later
        // time.
        o.down = clock.elapsed();
        if (&o == &outages[0]) {
            server->stop();
            pumpFor(counters, clock, 3000);
        } else if (&o == &outages[1]) {
            server->kill();
            pumpFor(counters, clock, 300);
        } else {
            server->pause();
            pumpFor(counters, clock, kFrozenMs);
            for (auto &c : counters) {
                // Looked up before the server is resumed, so a loss noticed only after the thaw
                // cannot satisfy the check. A negative result means there was no such line.
                const qint64 at = c->firstAfter(QStringLiteral("connection lost"), o.down);
                EXPECT_TRUE(at >= 0 && at < clock.elapsed())
                    << "a counter did not notice the frozen server while it was frozen:\n"
                    << c->transcript().toStdString();
                // The operator's notice, then why: the server left a call unanswered.
                bool told = false;
                // One matching line is enough. It must hold both the notice and the reason with
                // the configured limit, here "Sunucu 3 saniye", so a loss with another cause does
                // not pass.
                for (const TimedLine &l : c->lines)
                    told = told
                        || (l.at > o.down
                            && l.text.startsWith(QStringLiteral("connection lost ") + store::kConnectionLost + QStringLiteral(" | Sunucu %1 saniye içinde yanıt vermedi.").arg(kAnswerTimeoutSeconds)));
                EXPECT_TRUE(told) << c->transcript().toStdString();
            }
        }
        // A frozen server is still the same process and only has to continue; after a stop or a
        // kill a new one has to be started.
        if (&o == &outages[2])
            server->resume();
        else
            ASSERT_TRUE(server->restart()) << "the server did not come back";
        // Taken once the server is up again, so its own start time does not count against the
        // counters.
        o.back = clock.elapsed();
        const bool stored = pumpUntil(counters, clock, 20000, allStoredAfter(o.back));
        for (auto &c : counters) {
            const qint64 at = c->firstAfter(QStringLiteral("stored "), o.back);
            // The slowest counter decides: a return at 10000 and a first weighing at 10850 give
            // 850. A counter that never stored counts as 20000, which also breaks the limit below.
            o.slowest = std::max(o.slowest, at < 0 ? qint64(20000) : at - o.back);
            EXPECT_GE(at, 0) << "a counter never stored again after the server was " << o.what << ":\n"
                             << c->transcript().toStdString();
            // Searched from the start of the outage, because a counter may notice the loss well
            // before the server returns.
            EXPECT_TRUE(c->has(QStringLiteral("connection lost"), o.down))
                << "the loss was not noticed (" << o.what << ")";
        }
        EXPECT_TRUE(stored);
        EXPECT_LE(o.slowest, kBackWithinMs) << "server " << o.what;
        // A second of ordinary work, so that the next outage meets counters that are storing
        // again.
        pumpFor(counters, clock, 1000);
    }

    // All are told to quit before any is waited for, so they finish side by side.
    for (auto &c : counters)
        c->station.send(QStringLiteral("quit"));
    for (auto &c : counters) {
        EXPECT_TRUE(c->station.waitForFinished(15000));
        // Collects what the station wrote before it ended. Without it the last weighings would be
        // in the table but look unreported.
        c->pump(clock);
        EXPECT_EQ(c->station.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c->station.exitCode(), 0);
    }

    // The table's rows by counter (PERSONEL is "kasa<n>").
    auto c = connection();
    std::map<QString, QSet<qint64>> inDb;
    // Read after every station has ended, so no row can be added between the reports and this
    // query.
    for (const QVariantMap &row : c->query(QStringLiteral("select KAY_IDN, PERSONEL from GUNLUKSATIS")))
        inDb[row.value(QStringLiteral("PERSONEL")).toString()].insert(row.value(QStringLiteral("KAY_IDN")).toLongLong());
    c->close();

    Outcomes total;
    int missing = 0, refusedButStored = 0, neverReported = 0, uncertainStored = 0;
    for (int i = 0; i < kCounters; ++i) {
        const Outcomes o = outcomes(*counters[size_t(i)]);
        // A counter without rows gets an empty set here, so everything it reported stored is then
        // counted as missing.
        const QSet<qint64> &rows = inDb[QStringLiteral("kasa%1").arg(i + 1)];
        // Reports against rows: with 1, 2 and 3 reported and only 1 and 2 in the table, missing
        // grows by one.
        for (const qint64 id : o.stored)
            missing += rows.contains(id) ? 0 : 1;
        for (const qint64 id : o.refused)
            refusedButStored += rows.contains(id) ? 1 : 0;
        // The opposite direction, which finds rows the counter kept silent about.
        for (const qint64 id : rows)
            neverReported += o.stored.contains(id) ? 0 : 1;
        // Only for the summary: how many of the commits left unanswered turned out to be stored.
        for (const qint64 id : o.uncertain)
            uncertainStored += o.stored.contains(id) ? 1 : 0;
        // Prints the transcript of the counter concerned, since the checks on the totals below
        // cannot tell which one it was.
        if (o.storedTwice || o.printedWithoutWeighing || o.printedWhileDown || o.unsettled)
            ADD_FAILURE() << "counter " << i + 1 << ":\n" << counters[size_t(i)]->transcript().toStdString();
        total.stored += o.stored;
        total.refused += o.refused;
        total.uncertain += o.uncertain;
        total.storedTwice += o.storedTwice;
        total.printed += o.printed;
        total.printedWithoutWeighing += o.printedWithoutWeighing;
        total.printedWhileDown += o.printedWhileDown;
        total.unsettled += o.unsettled;
        total.lostCount += o.lostCount;
        total.backCount += o.backCount;
        // Every loss must be matched by a return, checked per counter because totals could balance
        // out between counters.
        EXPECT_EQ(o.lostCount, o.backCount) << "counter " << i + 1 << " was left without its connection";
    }
    const Outcomes &o = total;
    EXPECT_EQ(o.storedTwice, 0) << "a weighing was reported stored twice";
    EXPECT_EQ(missing, 0) << "weighings reported stored are not in the table";
    EXPECT_EQ(refusedButStored, 0) << "weighings reported refused are in the table";
    EXPECT_EQ(neverReported, 0) << "rows in the table were never reported stored";
    EXPECT_EQ(o.unsettled, 0) << "unanswered commits were never looked up";
    EXPECT_EQ(o.printedWithoutWeighing, 0) << "labels left without their stored weighing";
    EXPECT_EQ(o.printedWhileDown, 0) << "labels printed while the connection was lost";
    // A lower bound, as a counter may lose its connection more than once in one outage.
    EXPECT_GE(o.lostCount, 3 * kCounters);

    for (const Outage &out : outages)
        std::cout << "server " << out.what << " under " << kCounters
                  << " counters: every counter storing again within " << out.slowest
                  << " ms of the server's return (limit " << kBackWithinMs << " ms)" << std::endl;
    std::cout << "server restarts, " << kCounters << " counters: " << o.stored.size()
              << " weighings reported stored, " << missing << " missing; " << o.refused.size()
              << " reported refused, " << refusedButStored << " of them stored; " << o.uncertain.size()
              << " unanswered commits looked up (" << uncertainStored << " stored); " << o.printed
              << " labels printed, " << o.printedWithoutWeighing << " without a stored weighing, "
              << o.printedWhileDown << " while the connection was lost" << std::endl;
}

} // namespace
