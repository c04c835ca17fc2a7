// The journal's durability floor: four counters (`velmora-tool station
// --journal`, each saving a weighing every 150 ms) on a loopback server that is
// killed and started again at random moments and frozen (SIGSTOP) past the
// answer limit, each counter killed with kill -9 at random moments and started
// again. At the end every weighing a counter reported "stored" or "journaled"
// is on the server exactly once: none lost, none doubled, no KAY_IDN given
// twice.
//
// Counts (small by default; scripts/durability-floor.sh runs the full ones):
// VELMORA_FLOOR_JOURNAL_COUNTERS (4), VELMORA_FLOOR_JOURNAL_SERVER_KILLS (2),
// VELMORA_FLOOR_JOURNAL_FREEZES (1), VELMORA_FLOOR_JOURNAL_COUNTER_KILLS (2 per
// counter); VELMORA_FLOOR_SEED repeats a run.
#include "counters.h"
#include "loopback_server.h"

#include "store/store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <map>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

int count(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n >= 0 ? n : fallback;
}

constexpr int kAnswerLimitSeconds = 2;

TEST(JournalFloor, EveryReportedWeighingIsOnTheServerOnce)
{
    const int counters = std::max(1, count("VELMORA_FLOOR_JOURNAL_COUNTERS", 4));
    int serverKills = count("VELMORA_FLOOR_JOURNAL_SERVER_KILLS", 2);
    int freezes = count("VELMORA_FLOOR_JOURNAL_FREEZES", 1);
    const int counterKills = count("VELMORA_FLOOR_JOURNAL_COUNTER_KILLS", 2);
    const quint32 seed = qEnvironmentVariableIsSet("VELMORA_FLOOR_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VELMORA_FLOOR_SEED"))
                             : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    std::printf("journal floor: seed %u\n", seed);

    LoopbackServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
    QString out;
    ASSERT_EQ(runTool({"initdb", file, "--demo"}, stationEnvironment(dir.path()), &out), 0) << out.toStdString();
    server.addAlias(QStringLiteral("vfloor"), file);
    const QString db = QStringLiteral("127.0.0.1/%1:vfloor").arg(server.port());

    QSet<qint64> before; // the demo shop's own weighings (the login database is the working one)
    {
        store::Connection a(store::TransactionKind::Working);
        a.setDatabaseName(db);
        a.open(server.settings());
        a.execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), db}});
        for (const QVariantMap &r : a.query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")))
            before.insert(r.value("KAY_IDN").toLongLong());
        a.close();
    }
    // Each counter keeps its folders (and so its journal and station id) across its restarts.
    std::vector<QProcessEnvironment> envs;
    for (int i = 0; i < counters; ++i) {
        envs.push_back(stationEnvironment(dir.filePath(QStringLiteral("c%1").arg(i)), server.settings().password));
        QFile ini(envs.back().value(QStringLiteral("VELMORA_CONNECTION_FILE")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[connection]\nanswerTimeout=%1\n").arg(kAnswerLimitSeconds).toUtf8());
    }
    // Every process each counter ran, the killed ones kept for their lines.
    std::vector<std::vector<std::unique_ptr<Counter>>> runs(counters);
    std::vector<std::unique_ptr<Counter>> live(counters);
    std::vector<int> killsLeft(counters, counterKills);
    auto start = [&](int i) {
        auto c = std::make_unique<Counter>();
        EXPECT_TRUE(c->station.start({"station", "--db", db, "--product", "00001", "--journal", "--weighings",
                                      "1000000", "--interval-ms", "150"},
                                     envs[i]));
        live[i] = std::move(c);
    };
    for (int i = 0; i < counters; ++i)
        start(i);
    QElapsedTimer clock;
    clock.start();
    auto pumpAll = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            for (auto &c : live)
                if (c)
                    c->pump(clock);
    };
    auto retire = [&](int i) {
        live[i]->station.kill(); // SIGKILL
        live[i]->pump(clock);
        runs[i].push_back(std::move(live[i]));
    };

    int serverKillsDone = 0, freezesDone = 0, counterKillsDone = 0;
    for (;;) {
        std::vector<int> choices; // 0: the server killed, 1: frozen, 2+i: counter i killed
        if (serverKills > 0)
            choices.push_back(0);
        if (freezes > 0)
            choices.push_back(1);
        for (int i = 0; i < counters; ++i)
            if (killsLeft[i] > 0)
                choices.push_back(2 + i);
        if (choices.empty())
            break;
        pumpAll(200 + int(random.bounded(1800)));
        const int what = choices[random.bounded(int(choices.size()))];
        if (what == 0) {
            --serverKills;
            ++serverKillsDone;
            server.kill();
            pumpAll(int(random.bounded(3000)));
            ASSERT_TRUE(server.restart());
        } else if (what == 1) {
            --freezes;
            ++freezesDone;
            server.pause();
            pumpAll(kAnswerLimitSeconds * 1000 + 500 + int(random.bounded(2000)));
            server.resume();
        } else {
            const int i = what - 2;
            --killsLeft[i];
            ++counterKillsDone;
            retire(i);
            start(i);
        }
    }
    // Time for the last outage's weighings to go, then every counter ends.
    pumpAll(3000);
    for (int i = 0; i < counters; ++i)
        retire(i);
    // What a killed counter left in its journal is sent by the next program of its user.
    for (int i = 0; i < counters; ++i) {
        int rc = -1;
        for (int attempt = 0; attempt < 5 && rc != 0; ++attempt)
            rc = runTool({"journal", "--send"}, envs[i], &out);
        ASSERT_EQ(rc, 0) << out.toStdString();
    }

    store::Connection a(store::TransactionKind::Working);
    a.setDatabaseName(db);
    a.open(server.settings());
    std::map<qint64, int> rowsById;
    for (const QVariantMap &r : a.query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")))
        if (!before.contains(r.value("KAY_IDN").toLongLong()))
            ++rowsById[r.value("KAY_IDN").toLongLong()];
    std::map<QString, std::map<qint64, qint64>> pairs; // KASA -> SIRA -> KAY_IDN
    std::map<qint64, QString> stationOf;               // KAY_IDN -> KASA
    int pairsNamingOneId = 0;
    for (const QVariantMap &r : a.query(QStringLiteral("select KASA, SIRA, KAY_IDN from KASA_TARTIM"))) {
        const qint64 id = r.value("KAY_IDN").toLongLong();
        pairs[r.value("KASA").toString()][r.value("SIRA").toLongLong()] = id;
        pairsNamingOneId += stationOf.count(id) ? 1 : 0;
        stationOf[id] = r.value("KASA").toString();
    }
    a.close();

    int stored = 0, journaled = 0, lost = 0, repeatedIds = 0;
    QSet<qint64> storedIds;
    static const QRegularExpression journaledLine(QStringLiteral("^journaled SIRA=(\\d+)$"));
    for (int i = 0; i < counters; ++i) {
        QSet<QString> stations;
        std::vector<qint64> sequences;
        for (const auto &c : runs[i])
            for (const TimedLine &l : c->lines) {
                if (l.text.startsWith(QLatin1String("stored "))) {
                    const qint64 id = idOf(l.text);
                    ++stored;
                    repeatedIds += storedIds.contains(id) ? 1 : 0;
                    storedIds.insert(id);
                    if (!rowsById.count(id))
                        ++lost;
                    if (stationOf.count(id))
                        stations.insert(stationOf[id]);
                } else if (const auto m = journaledLine.match(l.text); m.hasMatch()) {
                    ++journaled;
                    sequences.push_back(m.captured(1).toLongLong());
                }
            }
        // The counter's station id: the one its online weighings were paired with.
        ASSERT_LE(stations.size(), 1) << "counter " << i << " under several station ids";
        if (stations.isEmpty()) {
            lost += int(sequences.size());
            continue;
        }
        const auto &mine = pairs[*stations.begin()];
        for (qint64 s : sequences) {
            const auto p = mine.find(s);
            if (p == mine.end() || !rowsById.count(p->second))
                ++lost;
        }
    }
    int doubled = 0, unpaired = 0;
    for (const auto &[id, n] : rowsById) {
        doubled += n - 1;
        unpaired += stationOf.count(id) ? 0 : 1;
    }
    std::printf("journal floor: %d counters, %d server kills, %d freezes past %d s, %d counter kills (kill -9); "
                "%d weighings reported stored, %d journaled; %zu rows on the server; %d lost, %d doubled, "
                "%d KAY_IDN repeated, %d rows without their pair\n",
                counters, serverKillsDone, freezesDone, kAnswerLimitSeconds, counterKillsDone, stored, journaled,
                rowsById.size(), lost, doubled + pairsNamingOneId, repeatedIds, unpaired);
    EXPECT_GT(stored, 0) << runs[0].front()->transcript().toStdString()
                         << runs[0].front()->station.standardError().toStdString();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(pairsNamingOneId, 0);
    EXPECT_EQ(repeatedIds, 0);
    EXPECT_EQ(unpaired, 0);
    if (serverKillsDone + freezesDone > 0)
        EXPECT_GT(journaled, 0);
}

} // namespace
