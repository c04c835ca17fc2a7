// Stations on one Firebird server on loopback: two counters storing at once,
// and the server stopped under a running station.
#include "loopback_server.h"
#include "station_process.h"

#include "store/store.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

// Each test's database gets an alias of its own in the server's databases.conf.
QString nextAlias()
{
    static int n = 0;
    return QStringLiteral("vrel%1").arg(++n);
}

class ServerStations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new LoopbackServer;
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

    QProcessEnvironment environment(const QString &name) const
    {
        return stationEnvironment(dir.filePath(name), server->settings().password);
    }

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

TEST_F(ServerStations, TwoCountersStoreAtOnceWithoutRepeatsOrLosses)
{
    constexpr int kEach = 2000;
    ToolProcess a, b;
    QStringList argsA = stationArgs(QStringLiteral("kasa1")), argsB = stationArgs(QStringLiteral("kasa2"));
    for (QStringList *args : {&argsA, &argsB})
        *args << QStringLiteral("--weighings") << QString::number(kEach);
    ASSERT_TRUE(a.start(argsA, environment(QStringLiteral("a"))));
    ASSERT_TRUE(b.start(argsB, environment(QStringLiteral("b"))));

    // Each station's rate from its "ready" to its "done".
    double rate[2] = {0, 0};
    ToolProcess *stations[2] = {&a, &b};
    QElapsedTimer clock;
    clock.start();
    qint64 readyAt[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(stations[i]->waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
            << stations[i]->lines().join('\n').toStdString() << stations[i]->standardError().toStdString();
        readyAt[i] = clock.elapsed();
    }
    for (int i = 0; i < 2; ++i) {
        const QString done = stations[i]->waitForPrefix(QStringLiteral("done "), 90000);
        ASSERT_EQ(done, QStringLiteral("done stored=%1 errors=0").arg(kEach))
            << stations[i]->lines().filter(QStringLiteral("error")).join('\n').toStdString();
        rate[i] = kEach / std::max(0.001, (clock.elapsed() - readyAt[i]) / 1000.0);
        ASSERT_TRUE(stations[i]->waitForFinished(10000));
        EXPECT_EQ(stations[i]->exitCode(), 0);
    }

    int countA = 0, countB = 0;
    const auto storedA = storedWeighings(a.lines(), &countA);
    const auto storedB = storedWeighings(b.lines(), &countB);
    EXPECT_EQ(countA, kEach);
    EXPECT_EQ(countB, kEach);
    EXPECT_EQ(int(storedA.size()), kEach) << "an id repeats within station A";
    EXPECT_EQ(int(storedB.size()), kEach) << "an id repeats within station B";
    for (const auto &[id, kg] : storedA)
        EXPECT_EQ(storedB.count(id), 0u) << "KAY_IDN " << id << " stored by both stations";

    auto c = connection();
    std::map<qint64, QString> inDb;
    for (const QVariantMap &row : c->query(QStringLiteral("select KAY_IDN, PERSONEL from GUNLUKSATIS")))
        inDb[row.value(QStringLiteral("KAY_IDN")).toLongLong()] = row.value(QStringLiteral("PERSONEL")).toString();
    c->close();
    EXPECT_EQ(inDb.size(), size_t(2 * kEach));
    int lost = 0;
    for (const auto *stored : {&storedA, &storedB})
        for (const auto &[id, kg] : *stored) {
            const auto it = inDb.find(id);
            if (it == inDb.end())
                ++lost;
            else
                EXPECT_EQ(it->second, stored == &storedA ? QStringLiteral("kasa1") : QStringLiteral("kasa2"))
                    << "KAY_IDN " << id;
        }
    EXPECT_EQ(lost, 0);
    std::cout << "two stations on the loopback server: " << kEach << " weighings each; station 1 " << rate[0]
              << " weighings/s, station 2 " << rate[1] << " weighings/s; " << inDb.size() << " rows, " << lost
              << " lost" << std::endl;
}

TEST_F(ServerStations, ServerStoppedUnderARunningStation)
{
    ToolProcess station;
    ASSERT_TRUE(station.start(stationArgs(QStringLiteral("kasa1")), environment(QStringLiteral("s1"))));
    ASSERT_EQ(station.waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
        << station.lines().join('\n').toStdString() << station.standardError().toStdString();
    station.send(QStringLiteral("save"));
    ASSERT_TRUE(station.waitForPrefix(QStringLiteral("stored "), 20000).startsWith(QLatin1String("stored ")));

    server->stop();
    // The next save shows the database error; the station keeps running and
    // answers the next save the same way.
    for (int i = 0; i < 2; ++i) {
        station.send(QStringLiteral("save"));
        const QString line = station.waitForLine(
            [](const QString &l) { return l.startsWith(QLatin1String("error ")) || l.startsWith(QLatin1String("stored ")); },
            30000);
        EXPECT_TRUE(line.startsWith(QLatin1String("error "))) << "save " << i << ": " << line.toStdString();
        EXPECT_TRUE(station.running());
        std::cout << "save with the server stopped: " << line.toStdString() << std::endl;
    }

    // The server back: a new start works and stores.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(server->restart());
    ToolProcess again;
    ASSERT_TRUE(again.start(stationArgs(QStringLiteral("kasa1")), environment(QStringLiteral("s2"))));
    ASSERT_EQ(again.waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
        << again.lines().join('\n').toStdString() << again.standardError().toStdString();
    again.send(QStringLiteral("save"));
    const QString stored = again.waitForPrefix(QStringLiteral("stored "), 20000);
    ASSERT_TRUE(stored.startsWith(QLatin1String("stored "))) << again.lines().join('\n').toStdString();
    const qint64 recoverMs = t.elapsed();

    // The station that lived through the stop: still running; what its next save does.
    station.send(QStringLiteral("save"));
    const QString after = station.waitForLine(
        [](const QString &l) { return l.startsWith(QLatin1String("error ")) || l.startsWith(QLatin1String("stored ")); },
        30000);
    EXPECT_FALSE(after.isEmpty());
    EXPECT_TRUE(station.running());
    std::cout << "time to recover (server start, new station start, first weighing stored): " << recoverMs
              << " ms; the old station's next save: " << after.toStdString() << std::endl;

    for (ToolProcess *p : {&station, &again}) {
        p->send(QStringLiteral("quit"));
        EXPECT_TRUE(p->waitForFinished(15000));
    }
}

} // namespace
