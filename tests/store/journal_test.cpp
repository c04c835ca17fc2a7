// The counter's journal and its sending: the journal file itself (owner-only,
// forced writes, one program at a time, sequence numbers never given twice,
// a copied installation noticed), the station tables on the server, and a
// journal sent exactly once whatever stops the sending.
#include "store/journal.h"

#include "loopback_server.h"
#include "store_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUuid>

#include <set>
#include <thread>

namespace velmora::store::testing {
namespace {

JournalEntry weighing(int i, const QString &destination)
{
    JournalEntry e;
    e.destination = destination;
    e.tarih = QDateTime(QDate(2026, 12, 18), QTime(0, 0), Qt::UTC);
    e.saat = QDateTime(QDate(2026, 12, 18), QTime(9, 0).addSecs(i), Qt::UTC);
    e.adi = QStringLiteral("ÇİLEK %1").arg(i);
    e.agirlik = 0.001 * (1000 + i);
    e.tutar = 12.5 + i;
    e.personel = QStringLiteral("ayşe");
    return e;
}

class JournalTest : public FreshDatabase {
protected:
    QString journalPath() const { return dir.filePath(QStringLiteral("journal.fdb")); }

    // Every weighing of the server with its pair, as "ADI|SAAT" -> count.
    std::map<QString, int> storedWeighings(Connection &c)
    {
        std::map<QString, int> out;
        for (const QVariantMap &r : c.query(QStringLiteral("select g.ADI, g.SAAT from GUNLUKSATIS g")))
            ++out[r.value("ADI").toString() + QLatin1Char('|') + r.value("SAAT").toDateTime().toString(Qt::ISODate)];
        return out;
    }
    static QString key(const JournalEntry &e) { return e.adi + QLatin1Char('|') + e.saat.toString(Qt::ISODate); }

    // Every weighing of `made` is on the server exactly once, with its pair,
    // and no KAY_IDN repeats.
    void expectExactlyOnce(Connection &c, const std::vector<JournalEntry> &made)
    {
        const auto stored = storedWeighings(c);
        for (const JournalEntry &e : made) {
            const auto it = stored.find(key(e));
            ASSERT_NE(it, stored.end()) << qPrintable(key(e)) << " lost";
            EXPECT_EQ(it->second, 1) << qPrintable(key(e)) << " doubled";
        }
        EXPECT_EQ(c.query("select KAY_IDN from GUNLUKSATIS").size(), made.size());
        EXPECT_EQ(c.query("select count(*) N from KASA_TARTIM t join GUNLUKSATIS g on g.KAY_IDN = t.KAY_IDN")
                      .front()
                      .value("N")
                      .toInt(),
                  int(made.size()));
    }
};

TEST_F(JournalTest, IsPrivateDurableAndHeldByOneProgram)
{
    QString station;
    qint64 last = 0;
    {
        Journal j(journalPath());
        station = j.stationId();
        EXPECT_EQ(QUuid::fromString(station).isNull(), false);
        EXPECT_EQ(QFileInfo(journalPath()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
        // A second program of the user (a second open of the file) is refused.
        try {
            Journal second(journalPath());
            ADD_FAILURE() << "a second journal opened";
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), kJournalInUse.arg(journalPath()));
        }
        for (int i = 0; i < 70; ++i) // past one reserved block
            last = j.nextSequence();
        Connection c(TransactionKind::Working);
        c.setDatabaseName(journalPath());
        c.open(ConnectionSettings{});
        EXPECT_EQ(c.query("select MON$FORCED_WRITES F from MON$DATABASE").front().value("F").toInt(), 1);
        c.close();
    }
    // Opened again (or after a crash): the same station, numbers after every
    // number given before.
    Journal j(journalPath());
    EXPECT_EQ(j.stationId(), station);
    EXPECT_FALSE(j.wasCopied());
    EXPECT_GT(j.nextSequence(), last);
}

TEST_F(JournalTest, KeepsWeighingsInOrderUntilRemoved)
{
    Journal j(journalPath());
    std::vector<qint64> seqs;
    for (int i = 0; i < 3; ++i)
        seqs.push_back(j.add(weighing(i, path)));
    j.add(weighing(3, QStringLiteral("other:db")));
    EXPECT_EQ(j.count(), 4);
    const auto mine = j.entries(path);
    ASSERT_EQ(mine.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mine[i].sequence, seqs[i]);
        EXPECT_EQ(mine[i].station, j.stationId());
        EXPECT_EQ(mine[i].adi, weighing(i, path).adi);
        EXPECT_EQ(mine[i].saat, weighing(i, path).saat);
        EXPECT_DOUBLE_EQ(mine[i].agirlik.toDouble(), weighing(i, path).agirlik.toDouble());
    }
    // A renumbered weighing keeps its place.
    const qint64 fresh = j.renumber(seqs[0]);
    EXPECT_GT(fresh, seqs[2]);
    EXPECT_EQ(j.entries(path).front().sequence, fresh);
    j.remove(std::vector<qint64>{fresh, seqs[1]});
    EXPECT_EQ(j.count(), 2);
}

TEST_F(JournalTest, CopyMadeOnAnotherMachineTakesANewStationId)
{
    QString station;
    {
        Journal j(journalPath());
        station = j.stationId();
        j.add(weighing(0, path));
    }
    Connection c(TransactionKind::Working);
    c.setDatabaseName(journalPath());
    c.open(ConnectionSettings{});
    c.execute("update KASA_BILGI set MAKINE = 'another-machine'");
    c.close();
    Journal j(journalPath());
    EXPECT_TRUE(j.wasCopied());
    EXPECT_NE(j.stationId(), station);
    // Its weighing keeps the pair it was made with.
    EXPECT_EQ(j.entries().front().station, station);
}

TEST_F(JournalTest, OlderServerGetsTheStationTablesAtFirstUse)
{
    working->execute("drop table KASA_TARTIM");
    working->execute("drop table KASA");
    working->commitRetaining();
    Journal j(journalPath());
    const auto made = std::vector<JournalEntry>{weighing(0, path), weighing(1, path)};
    for (const auto &e : made)
        j.add(e);
    const SendResult r = sendJournal(j, *working, path);
    EXPECT_EQ(r.sent, 2) << qPrintable(r.stoppedBy);
    EXPECT_EQ(j.count(), 0);
    expectExactlyOnce(*working, made);
    EXPECT_EQ(working->query("select KASA from KASA").size(), 1u);
}

TEST_F(JournalTest, SendsInOrderWithTheServersIdsAndNeverTwice)
{
    sql("set generator GUNLUKSATIS_KAY_IDN_GEN to 500");
    sql("insert into GUNLUKSATIS (KAY_IDN, ADI) values (501, 'meanwhile')");
    sql("set generator GUNLUKSATIS_KAY_IDN_GEN to 501");
    std::vector<JournalEntry> made;
    {
        Journal j(journalPath());
        for (int i = 0; i < 120; ++i) // more than one transaction's worth
            made.push_back(weighing(i, path)), j.add(made.back());
    }
    // The journal as it was before the sending: what a station killed after
    // the server's commits and before the journal's removals holds.
    const QString before = dir.filePath("journal-before.fdb");
    ASSERT_TRUE(QFile::copy(journalPath(), before));
    {
        Journal j(journalPath());
        std::vector<int> lefts;
        const SendResult r = sendJournal(j, *working, QString(), [&](int left) { lefts.push_back(left); });
        EXPECT_EQ(r.sent, 120) << qPrintable(r.stoppedBy);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(lefts.back(), 0);
        EXPECT_TRUE(std::is_sorted(lefts.rbegin(), lefts.rend()));
    }
    // In order: the KAY_IDNs follow the order the weighings were made in,
    // after those stored meanwhile.
    const auto rows = working->query("select KAY_IDN, ADI from GUNLUKSATIS where KAY_IDN > 501 order by KAY_IDN");
    ASSERT_EQ(rows.size(), 120u);
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(rows[i].value("ADI").toString(), made[i].adi);
        EXPECT_EQ(rows[i].value("KAY_IDN").toInt(), 502 + i);
    }
    // The old copy sent again: every weighing found by its pair, none stored twice.
    QFile::remove(journalPath());
    ASSERT_TRUE(QFile::rename(before, journalPath()));
    Journal j(journalPath());
    const SendResult again = sendJournal(j, *working);
    EXPECT_EQ(again.sent, 0);
    EXPECT_EQ(again.alreadyStored, 120);
    EXPECT_EQ(j.count(), 0);
    made.insert(made.begin(), JournalEntry{});
    made.front().adi = QStringLiteral("meanwhile");
    EXPECT_EQ(working->query("select KAY_IDN from GUNLUKSATIS").size(), 121u);
}

TEST_F(JournalTest, CopiedInstallationsWeighingsAreAllStored)
{
    // A disk copied whole (the machine id too): both copies hold the same
    // station id and the same weighing made before the copy; each then makes
    // a different weighing under the same next number.
    std::vector<JournalEntry> made{weighing(0, path), weighing(1, path), weighing(2, path)};
    {
        Journal j(journalPath());
        EXPECT_FALSE(registerStation(j, *working));
        j.add(made[0]);
    }
    const QString copy = dir.filePath("copy.fdb");
    ASSERT_TRUE(QFile::copy(journalPath(), copy));
    {
        Journal original(journalPath());
        original.add(made[1]);
        const SendResult r = sendJournal(original, *working);
        EXPECT_EQ(r.sent, 2) << qPrintable(r.stoppedBy);
    }
    Journal clone(copy);
    const qint64 seq = clone.add(made[2]);
    const QString oldId = clone.stationId();
    const SendResult r = sendJournal(clone, *working);
    EXPECT_NE(clone.stationId(), oldId); // noticed by its token
    EXPECT_EQ(r.alreadyStored, 1);       // the weighing made before the copy
    EXPECT_EQ(r.renumbered, 1);          // its own, whose pair the original used
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(working->query("select SIRA from KASA_TARTIM where KASA = :K and SIRA > :S",
                             {{"K", clone.stationId()}, {"S", seq}})
                  .size(),
              1u);
    expectExactlyOnce(*working, made);
}

TEST_F(JournalTest, AToolSendingKilledAtRandomMomentsStoresEachWeighingOnce)
{
    const QString data = dir.filePath("data");
    QDir().mkpath(data + "/velmora");
    std::vector<JournalEntry> made;
    {
        Journal j(data + "/velmora/journal.fdb");
        for (int i = 0; i < 400; ++i)
            made.push_back(weighing(i, path)), j.add(made.back());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.remove("VELMORA_CONNECTION_FILE");
    auto *rng = QRandomGenerator::global();
    for (int round = 0; round < 8; ++round) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(VELMORA_TOOL, {"journal", "--send"});
        ASSERT_TRUE(p.waitForStarted());
        // Killed after a random part of its work (or at its end).
        p.waitForFinished(int(rng->bounded(50, 600)));
        if (p.state() != QProcess::NotRunning) {
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
        }
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VELMORA_TOOL, {"journal", "--send"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("left 0"));
    expectExactlyOnce(*working, made);
}

class JournalServerTest : public JournalTest {
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        // The server (in its own mode) holds the file alone.
        working->close();
        working.reset();
        const QString why = server.start();
        if (!why.isEmpty())
            GTEST_SKIP() << qPrintable(why);
        name = server.databaseName(path);
    }

    std::unique_ptr<Connection> serverConnection(int answerTimeout = 10)
    {
        auto c = std::make_unique<Connection>(TransactionKind::Working);
        c->setDatabaseName(name);
        ConnectionSettings s = server.settings();
        s.answerTimeoutSeconds = answerTimeout;
        c->open(s);
        return c;
    }

    LoopbackServer server;
    QString name;
};

TEST_F(JournalServerTest, ServerLostOrFrozenMidWayStoresEachWeighingOnce)
{
    std::vector<JournalEntry> made;
    Journal j(journalPath());
    for (int i = 0; i < 200; ++i)
        made.push_back(weighing(i, name)), j.add(made.back());

    // Killed after the first transaction's commit.
    {
        auto c = serverConnection();
        const SendResult r = sendJournal(j, *c, name, [&](int) { server.kill(); });
        EXPECT_TRUE(r.connectionLost);
        EXPECT_GT(r.left, 0);
        EXPECT_LT(r.left, 200);
        EXPECT_EQ(j.count(), r.left);
    }
    ASSERT_TRUE(server.restart());
    // Frozen past the answer limit in the middle of the next transaction: its
    // commit's answer never comes; resumed, it may commit after all.
    {
        auto c = serverConnection(2);
        int batches = 0;
        const SendResult r = sendJournal(j, *c, name, [&](int) {
            if (++batches == 1)
                server.pause();
        });
        EXPECT_TRUE(r.connectionLost) << qPrintable(r.stoppedBy);
        server.resume();
    }
    auto c = serverConnection();
    const SendResult r = sendJournal(j, *c, name);
    EXPECT_EQ(r.left, 0) << qPrintable(r.stoppedBy);
    EXPECT_EQ(j.count(), 0);
    expectExactlyOnce(*c, made);
}

TEST_F(JournalServerTest, TwoCountersSendingAtOnceGetDistinctIds)
{
    std::vector<JournalEntry> made;
    Journal a(journalPath()), b(dir.filePath("b.fdb"));
    for (int i = 0; i < 300; ++i) {
        made.push_back(weighing(i, name));
        (i % 2 ? a : b).add(made.back());
    }
    SendResult ra, rb;
    std::thread ta([&] {
        auto c = serverConnection();
        ra = sendJournal(a, *c, name);
    });
    std::thread tb([&] {
        auto c = serverConnection();
        rb = sendJournal(b, *c, name);
    });
    ta.join();
    tb.join();
    EXPECT_EQ(ra.sent + rb.sent, 300) << qPrintable(ra.stoppedBy) << qPrintable(rb.stoppedBy);
    auto c = serverConnection();
    expectExactlyOnce(*c, made);
    EXPECT_EQ(c->query("select KASA from KASA").size(), 2u);
}

} // namespace
} // namespace velmora::store::testing
