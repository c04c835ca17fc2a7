// Stations on one Firebird server on loopback: counters storing at once,
// and the server stopped under a running station.
#include "loopback_server.h"
#include "station_process.h"

#include "store/store.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

// Each test's database gets an alias of its own in the server's databases.conf.
QString nextAlias()
{
    // Counts on for the life of the process, so the tests that share the server get vrel1, vrel2
    // and so on, and none meets an alias already bound to an earlier test's file.
    static int n = 0;
    return QStringLiteral("vrel%1").arg(++n);
}

// The server is shared by the suite and the database is new for each test. A test that stops the
// server must therefore start it again, as the last one here does, for whatever runs after it.
class ServerStations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new LoopbackServer;
        // Empty when the server started; otherwise SetUp skips every test with this text.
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
        // Made embedded and closed; from here on only the server opens it.
        const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
        QString out;
        ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, stationEnvironment(dir.path()), &out),
                  0)
            << out.toStdString();
        const QString alias = nextAlias();
        server->addAlias(alias, file);
        // What each counter is given, and what VERI.YOL names (25 characters at most).
        path = QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(alias);
        ASSERT_LE(path.size(), 25);
        auto c = connection();
        // Set through the server, with the same path the stations get on their command line, so
        // that the path they open and the path stored in the database agree.
        c->execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), path}});
        c->close();
    }

    std::unique_ptr<store::Connection> connection()
    {
        auto c = std::make_unique<store::Connection>(store::TransactionKind::Working);
        c->setDatabaseName(path);
        c->open(server->settings());
        return c;
    }

    // The name picks a folder of its own under the test's directory, so stations running at the
    // same time do not share one. The password is the server's for all of them.
    QProcessEnvironment environment(const QString &name) const
    {
        return stationEnvironment(dir.filePath(name), server->settings().password);
    }

    // Without a number of weighings the station stores when it is sent "save", which the second
    // test relies on; the first test appends --weighings to make it run by itself.
    QStringList stationArgs(const QString &operatorName) const
    {
        return {QStringLiteral("station"), QStringLiteral("--db"), path, QStringLiteral("--operator"), operatorName,
                QStringLiteral("--product"), QStringLiteral("00001")};
    }

    static LoopbackServer *server;
    static QString skipReason;
    QTemporaryDir dir;
    QString path;
};

LoopbackServer *ServerStations::server = nullptr;
QString ServerStations::skipReason;

// How many counters store at once and how many weighings each stores: two
// of 2000 by default; scripts/durability-floor.sh asks for four of 3000.
int countFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    // An unset variable, text that is no number, zero and negative values all give the fallback:
    // with a fallback of 2, "4" gives 4, while "0" and "abc" give 2.
    return ok && n > 0 ? n : fallback;
}

TEST_F(ServerStations, CountersStoreAtOnceWithoutRepeatsOrLosses)
{
    const int kStations = countFromEnvironment("VELMORA_FLOOR_STATIONS", 2);
    const int kEach = countFromEnvironment("VELMORA_FLOOR_WEIGHINGS", 2000);
    std::vector<std::unique_ptr<ToolProcess>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<ToolProcess>());
        QStringList args = stationArgs(QStringLiteral("kasa%1").arg(i + 1));
        args << QStringLiteral("--weighings") << QString::number(kEach);
        // Every station is started before any is waited for, so that their storing overlaps.
        ASSERT_TRUE(stations.back()->start(args, environment(QStringLiteral("s%1").arg(i + 1))));
    }

    // Each station's rate from its "ready" to its "done".
    std::vector<double> rate(size_t(kStations), 0);
    std::vector<qint64> readyAt(size_t(kStations), -1);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kStations; ++i) {
        ToolProcess &st = *stations[size_t(i)];
        ASSERT_EQ(st.waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
            << st.lines().join('\n').toStdString() << st.standardError().toStdString();
        // The moment this test reads the line, not when the station wrote it. It only feeds the
        // printed rate; no check depends on it.
        readyAt[size_t(i)] = clock.elapsed();
    }
    // Allows 20 ms for each weighing of all stations together, but at least 90 s: two stations of
    // 2000 come to 80 s and get 90, four of 3000 get 240.
    const int doneWithinMs = std::max(90000, kEach * kStations * 20);
    for (int i = 0; i < kStations; ++i) {
        ToolProcess &st = *stations[size_t(i)];
        const QString done = st.waitForPrefix(QStringLiteral("done "), doneWithinMs);
        // Comparing the whole line checks two things at once: that every weighing was stored and
        // that none met an error.
        ASSERT_EQ(done, QStringLiteral("done stored=%1 errors=0").arg(kEach))
            << st.lines().filter(QStringLiteral("error")).join('\n').toStdString();
        // 2000 weighings in 10 s give 200 a second. The lower bound of a millisecond keeps the
        // division from meeting zero.
        rate[size_t(i)] = kEach / std::max(0.001, (clock.elapsed() - readyAt[size_t(i)]) / 1000.0);
        ASSERT_TRUE(st.waitForFinished(10000));
        EXPECT_EQ(st.exitCode(), 0);
    }

    // Every id once: within a station and across them.
    std::map<qint64, int> byWhom;
    int repeats = 0;
    for (int i = 0; i < kStations; ++i) {
        int count = 0;
        // The result is keyed by id, so a repeated id collapses into one entry, while count takes
        // in every stored line. 2000 lines with one id twice give a count of 2000 but a size of
        // 1999.
        const auto stored = storedWeighings(stations[size_t(i)]->lines(), &count);
        EXPECT_EQ(count, kEach) << "station " << i + 1;
        EXPECT_EQ(int(stored.size()), kEach) << "an id repeats within station " << i + 1;
        // emplace keeps the entry that is already there, so on a repeat byWhom still names the
        // station that reported the id first, and the message can show both.
        for (const auto &[id, kg] : stored)
            if (!byWhom.emplace(id, i).second) {
                ++repeats;
                ADD_FAILURE() << "KAY_IDN " << id << " stored by stations " << byWhom[id] + 1 << " and " << i + 1;
            }
    }

    auto c = connection();
    // Keeps who stored each row, so the loop below can check that an id belongs to the station
    // that reported it and not merely that it exists.
    std::map<qint64, QString> inDb;
    for (const QVariantMap &row : c->query(QStringLiteral("select KAY_IDN, PERSONEL from GUNLUKSATIS")))
        inDb[row.value(QStringLiteral("KAY_IDN")).toLongLong()] = row.value(QStringLiteral("PERSONEL")).toString();
    c->close();
    // Together with the check for lost ids this rules out extra rows: two stations of 2000 must
    // leave exactly 4000.
    EXPECT_EQ(inDb.size(), size_t(kStations) * size_t(kEach));
    int lost = 0;
    for (const auto &[id, who] : byWhom) {
        // Looked up with find, since the index operator would add an empty row for a lost id and
        // hide the loss.
        const auto it = inDb.find(id);
        // The station index counts from 0 and the operator names from 1, so index 0 has to match
        // kasa1.
        if (it == inDb.end())
            ++lost;
        else
            EXPECT_EQ(it->second, QStringLiteral("kasa%1").arg(who + 1)) << "KAY_IDN " << id;
    }
    EXPECT_EQ(lost, 0);
    std::cout << kStations << " stations on the loopback server: " << kEach << " weighings each; ";
    for (int i = 0; i < kStations; ++i)
        std::cout << "station " << i + 1 << " " << rate[size_t(i)] << " weighings/s; ";
    std::cout << inDb.size() << " rows, " << repeats << " ids repeated, " << lost << " lost" << std::endl;
}

TEST_F(ServerStations, ServerStoppedUnderARunningStation)
{
    ToolProcess station;
    ASSERT_TRUE(station.start(stationArgs(QStringLiteral("kasa1")), environment(QStringLiteral("s1"))));
    ASSERT_EQ(station.waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
        << station.lines().join('\n').toStdString() << station.standardError().toStdString();
    station.send(QStringLiteral("save"));
    // One weighing has to succeed first, so the errors that follow come from the stop and not from
    // a station that never worked.
    ASSERT_TRUE(station.waitForPrefix(QStringLiteral("stored "), 20000).startsWith(QLatin1String("stored ")));

    server->stop();
    // The next save shows the database error; the station keeps running and
    // answers the next save the same way.
    for (int i = 0; i < 2; ++i) {
        station.send(QStringLiteral("save"));
        // Either answer ends the wait, so a save that wrongly succeeds fails at the next check at
        // once instead of after 30 s of silence.
        const QString line = station.waitForLine(
            [](const QString &l) { return l.startsWith(QLatin1String("error ")) || l.startsWith(QLatin1String("stored ")); },
            30000);
        EXPECT_TRUE(line.startsWith(QLatin1String("error "))) << "save " << i << ": " << line.toStdString();
        EXPECT_TRUE(station.running());
        std::cout << "save with the server stopped: " << line.toStdString() << std::endl;
    }

    // The server back: a new start works and stores.
    QElapsedTimer t;
    // Started before the server is, so the printed figure covers the whole way back: server start,
    // station start and first weighing.
    t.start();
    ASSERT_TRUE(server->restart());
    ToolProcess again;
    // A folder of its own (s2), because the first station is still running in s1.
    ASSERT_TRUE(again.start(stationArgs(QStringLiteral("kasa1")), environment(QStringLiteral("s2"))));
    ASSERT_EQ(again.waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
        << again.lines().join('\n').toStdString() << again.standardError().toStdString();
    again.send(QStringLiteral("save"));
    const QString stored = again.waitForPrefix(QStringLiteral("stored "), 20000);
    ASSERT_TRUE(stored.startsWith(QLatin1String("stored "))) << again.lines().join('\n').toStdString();
    const qint64 recoverMs = t.elapsed();

    // The station that lived through the stop: still running; what its next save does.
    station.send(QStringLiteral("save"));
    // Both outcomes are accepted here: what is checked is that the station answers at all and is
    // still running. Which answer it gave is only printed.
    const QString after = station.waitForLine(
        [](const QString &l) { return l.startsWith(QLatin1String("error ")) || l.startsWith(QLatin1String("stored ")); },
        30000);
    EXPECT_FALSE(after.isEmpty());
    EXPECT_TRUE(station.running());
    std::cout << "time to recover (server start, new station start, first weighing stored): " << recoverMs
              << " ms; the old station's next save: " << after.toStdString() << std::endl;

    // Both must still obey quit, the one that lived through the stop included.
    for (ToolProcess *p : {&station, &again}) {
        p->send(QStringLiteral("quit"));
        EXPECT_TRUE(p->waitForFinished(15000));
    }
}

} // namespace
