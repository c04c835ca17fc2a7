// A counter that keeps selling while its server is away: with its journal,
// F7 stores into the journal while the server is killed, and the journal goes
// to the server when it is back, or at the next start of a counter killed
// with a full journal. Every weighing ends on the server exactly once, with
// its (station, sequence) pair.
#include "counters.h"
#include "loopback_server.h"

#include "store/store.h"

#include <gtest/gtest.h>

#include <csignal>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

class OfflineCounter : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = server.start();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
        QString out;
        ASSERT_EQ(runTool({"initdb", file, "--demo"}, stationEnvironment(dir.path()), &out), 0) << out.toStdString();
        server.addAlias(QStringLiteral("voff"), file);
        db = QStringLiteral("127.0.0.1/%1:voff").arg(server.port());
        auto a = admin();
        a->execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), db}});
        a->close();
        env = stationEnvironment(dir.filePath(QStringLiteral("s")), server.settings().password);
    }

    std::unique_ptr<store::Connection> admin()
    {
        auto c = std::make_unique<store::Connection>(store::TransactionKind::Working);
        c->setDatabaseName(QStringLiteral("127.0.0.1/%1:voff").arg(server.port()));
        c->open(server.settings());
        return c;
    }

    std::unique_ptr<Counter> startCounter()
    {
        auto c = std::make_unique<Counter>();
        EXPECT_TRUE(c->station.start({"station", "--db", db, "--product", "00001", "--journal"}, env));
        return c;
    }

    LoopbackServer server;
    QTemporaryDir dir;
    QString db;
    QProcessEnvironment env;
};

TEST_F(OfflineCounter, SellsWhileTheServerIsAwayAndSendsEachWeighingOnce)
{
    std::vector<std::unique_ptr<Counter>> counters;
    counters.push_back(startCounter());
    Counter &c = *counters.front();
    QElapsedTimer clock;
    clock.start();
    auto waitFor = [&](Counter &k, const QString &line, int ms = 30000) {
        return pumpUntil(counters, clock, ms, [&] { return k.has(line); });
    };
    auto save = [&](Counter &k, const QString &prefix) {
        const int before = k.count(prefix);
        k.station.send(QStringLiteral("save"));
        return pumpUntil(counters, clock, 30000, [&] { return k.count(prefix) > before; });
    };
    ASSERT_TRUE(waitFor(c, "ready")) << c.transcript().toStdString();
    ASSERT_TRUE(save(c, "stored ")) << c.transcript().toStdString();

    // The server goes: F7 goes on, into the journal, and the count is shown.
    server.kill();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(save(c, "journaled ")) << c.transcript().toStdString();
    // The count follows its weighing's line: waited for, not read at once.
    EXPECT_TRUE(waitFor(c, "waiting 3")) << c.transcript().toStdString();
    EXPECT_FALSE(c.has("refused ")) << c.transcript().toStdString();

    // Back: the journal is sent and the count goes to zero.
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitFor(c, "waiting 0")) << c.transcript().toStdString();
    ASSERT_TRUE(save(c, "stored ")) << c.transcript().toStdString();

    // Away again, and the counter killed with its journal full: the next
    // start sends it.
    server.kill();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(save(c, "journaled ")) << c.transcript().toStdString();
    c.station.kill(); // SIGKILL
    ASSERT_TRUE(server.restart());
    counters.push_back(startCounter());
    Counter &again = *counters.back();
    ASSERT_TRUE(waitFor(again, "waiting 0")) << again.transcript().toStdString();
    again.station.send(QStringLiteral("quit"));
    EXPECT_TRUE(again.station.waitForFinished(15000));

    auto a = admin();
    const auto rows = a->query(QStringLiteral("select g.KAY_IDN, t.SIRA from GUNLUKSATIS g "
                                              "left join KASA_TARTIM t on t.KAY_IDN = g.KAY_IDN order by g.KAY_IDN"));
    EXPECT_EQ(rows.size(), 7u); // 2 online, 5 journaled
    QSet<qint64> ids, seqs;
    for (const QVariantMap &r : rows) {
        ids.insert(r.value("KAY_IDN").toLongLong());
        EXPECT_FALSE(r.value("SIRA").isNull()) << "a weighing without its pair";
        seqs.insert(r.value("SIRA").toLongLong());
    }
    EXPECT_EQ(ids.size(), 7);
    EXPECT_EQ(seqs.size(), 7);
    EXPECT_EQ(a->query(QStringLiteral("select KASA from KASA")).size(), 1u);
    a->close();
}

} // namespace
