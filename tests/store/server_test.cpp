// Two stations sharing one database through a Firebird server on loopback,
// started and stopped by the test itself.
#include "loopback_server.h"
#include "store/datasets.h"
#include "store/schema.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "qt_gtest_print.h"

using namespace velmora::store;
using velmora::store::testing::LoopbackServer;

namespace {

// Runs several client connections at once against one real server and checks what each station
// sees when they add or change the same rows. The server is started once for the suite, and the
// text returned by its start decides whether the tests run or are skipped. Each test has its own
// database file, created in this process and closed before the server opens it, with one product
// already stored. Connections come from station(), and calls that may block on another station's
// lock go through attempt(), which runs them on a second thread with a time limit.
class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prepareEmbeddedEngine();
        // The object is kept even when start() fails, so the tear-down deletes it in both cases.
        server = new LoopbackServer;
        skipReason = server->start();
    }
    static void TearDownTestSuite()
    {
        delete server; // stops it
        server = nullptr;
    }
    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("Sunvora.fdb");
        createDatabase(file); // embedded, then closed: from here on only the server opens it
        name = server->databaseName(file);
        // Tests build on this row: the next free product id is 1 + 1 = 2, and the lock test
        // changes the price 20 of product 1.
        auto c = station(TransactionKind::Working);
        c->execute("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS) "
                   "values (1, '00001', 'DOMATES', 1, 10, 20)");
        c->close();
    }

    std::unique_ptr<Connection> station(TransactionKind kind)
    {
        auto c = std::make_unique<Connection>(kind);
        c->setDatabaseName(name);
        c->open(server->settings());
        return c;
    }

    // Leaves the new row pending in the dataset; the caller sends it with apply() or
    // applyAndCommit(). The barcode is made from the id, so two products with the same id also
    // share it.
    static void newProduct(Dataset &sm, int id, const QString &productName)
    {
        sm.append();
        sm.setValue("STK_IDN", id);
        sm.setValue("STOK_BARKOD", QString::number(id));
        sm.setValue("STK_ADI", productName);
        sm.setValue("KDV", 8);
        sm.setValue("STK_ALIS", 1);
        sm.setValue("STK_SATIS", 2);
        sm.post();
    }

    // Runs `f` on another thread and gives its error text ("" when none), or
    // "still waiting" when it has not finished within `limit`.
    template <typename F>
    static QString attempt(std::future<QString> &fut, F f, std::chrono::milliseconds limit)
    {
        // The future belongs to the caller because one made by std::async blocks in its destructor
        // until the task ends; a local one would turn the time limit into an endless wait. What
        // `f` captures by reference must outlive that future.
        fut = std::async(std::launch::async, [f]() -> QString {
            try {
                f();
                return QString();
            } catch (const DbError &e) {
                return e.message();
            }
        });
        // On this path the task goes on running and the future stays valid, so the caller can
        // collect the result later.
        if (fut.wait_for(limit) != std::future_status::ready)
            return QStringLiteral("still waiting");
        // Uses up the future, and rethrows an exception other than DbError in the calling test.
        return fut.get();
    }

    static LoopbackServer *server;
    static QString skipReason;
    QTemporaryDir dir;
    QString name;
};

LoopbackServer *ServerTest::server = nullptr;
QString ServerTest::skipReason;

TEST_F(ServerTest, ListensOnLoopbackOnlyAndNeedsThePassword)
{
    QFile tcp("/proc/net/tcp");
    // Where this table cannot be read, the address check is left out and the password check still
    // runs.
    if (tcp.open(QIODevice::ReadOnly)) {
        // The table shows ports as four upper-case hex digits: 3050 would be 0BEA.
        const QString portHex = QStringLiteral("%1").arg(server->port(), 4, 16, QLatin1Char('0')).toUpper();
        int listening = 0;
        for (const QByteArray &line : tcp.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // Field 1 is the local address and field 3 the state, where 0A means listening;
            // connections already open on the port have other states.
            if (f.size() > 3 && f[1].endsWith(":" + portHex.toLatin1()) && f[3] == "0A") {
                EXPECT_EQ(f[1], "0100007F:" + portHex.toLatin1());
                ++listening;
            }
        }
        EXPECT_EQ(listening, 1);
    }
    Connection c(TransactionKind::Working);
    c.setDatabaseName(name);
    ConnectionSettings wrong = server->settings();
    wrong.password = "wrong";
    EXPECT_THROW(c.open(wrong), DbError);
    wrong.password.clear();
    EXPECT_THROW(c.open(wrong), DbError);
}

TEST_F(ServerTest, TwoStationsStoreWeighingsConcurrentlyWithDistinctIds)
{
    constexpr int perStation = 60;
    // Runs on two threads, each with its own connection, dataset and id list, so they share no
    // connection; the lists are read after both tasks have ended.
    auto weigh = [this](std::vector<int> *ids) {
        auto c = station(TransactionKind::Working);
        Dataset kayg(*c, weighingRecordsDefinition());
        kayg.open();
        for (int i = 0; i < perStation; ++i) {
            kayg.append();
            kayg.setValue("TARIH", QDate(2026, 12, 17));
            kayg.setValue("SAAT", QDateTime::currentDateTime());
            kayg.setValue("ADI", "ELMA");
            kayg.setValue("AGIRLIK", 0.5 + i / 1000.0);
            kayg.setValue("PERSONEL", "kasa");
            kayg.post();
            // Read between post() and applyAndCommit(): the id must already be assigned before the
            // row is sent.
            ids->push_back(kayg.value("KAY_IDN").toInt());
            kayg.applyAndCommit();
            kayg.refresh();
        }
        c->close();
    };
    std::vector<int> a, b;
    auto fa = std::async(std::launch::async, weigh, &a);
    auto fb = std::async(std::launch::async, weigh, &b);
    ASSERT_EQ(fa.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    ASSERT_EQ(fb.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // A task that ended with an exception also counts as ready above; get() rethrows it here and
    // fails the test.
    fa.get();
    fb.get();
    QSet<int> all;
    for (int id : a)
        all.insert(id);
    for (int id : b)
        all.insert(id);
    // The set drops duplicates, so 60 + 60 = 120 entries remain only if no id was given twice.
    EXPECT_EQ(all.size(), 2 * perStation);
    // Each station's own ids must rise, though the other station's may lie between them.
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    auto c = station(TransactionKind::Working);
    EXPECT_EQ(c->query("select count(distinct KAY_IDN) from GUNLUKSATIS").front().first().toInt(), 2 * perStation);
}

TEST_F(ServerTest, SameNewProductIdFromTwoStationsIsRejectedForTheSecond)
{
    auto c1 = station(TransactionKind::Working);
    auto c2 = station(TransactionKind::Working);
    Dataset sm1(*c1, productMaintenanceDefinition());
    Dataset sm2(*c2, productMaintenanceDefinition());
    sm1.open();
    sm2.open();
    // Both compute "highest id + 1" from the rows they loaded.
    sm1.last();
    sm2.last();
    const int next = sm1.value("STK_IDN").toInt() + 1;
    ASSERT_EQ(next, sm2.value("STK_IDN").toInt() + 1);
    newProduct(sm1, next, "ARMUT");
    newProduct(sm2, next, "AYVA");

    // While the first row is not committed the second station fails at once.
    sm1.apply();
    std::future<QString> f;
    // Twenty seconds is only an upper bound: an apply that waited for the first station would come
    // back as "still waiting".
    QString error = attempt(f, [&sm2] { sm2.apply(); }, std::chrono::seconds(20));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, "still waiting");
    // A refused apply keeps the row pending, which lets the same row be sent again below.
    EXPECT_EQ(sm2.pendingCount(), 1);

    // Once it is committed the key rejects the second row.
    c1->commitRetaining();
    EXPECT_FALSE(sm2.locate("STK_ADI", "ARMUT")); // not seen until reopened
    try {
        sm2.applyAndCommit();
        FAIL() << "the second row was stored";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("PRIMARY", Qt::CaseInsensitive)) << e.message().toStdString();
    }
    EXPECT_EQ(sm2.pendingCount(), 1);
    // A direct query on the second connection already finds the committed row, while its dataset
    // still holds the rows it loaded earlier.
    EXPECT_EQ(c2->query("select STK_ADI from STOK where STK_IDN = :I", {{"I", next}}).front().first().toString(), "ARMUT");
    sm2.open(); // drops the refused row and shows the other station's product
    EXPECT_EQ(sm2.pendingCount(), 0);
    EXPECT_TRUE(sm2.locate("STK_ADI", "ARMUT"));
}

TEST_F(ServerTest, WorkingTransactionFailsAtOnceOnALockConflictWhileTheLoginOneWaits)
{
    auto c1 = station(TransactionKind::Working);
    auto c2 = station(TransactionKind::Working);
    Dataset sm1(*c1, productMaintenanceDefinition());
    Dataset sm2(*c2, productMaintenanceDefinition());
    sm1.open();
    sm2.open();
    // Both datasets stand on the single stored product and have read its price as 20.
    sm1.edit();
    sm1.setValue("STK_SATIS", 21);
    sm1.apply(); // holds the row
    sm2.edit();
    sm2.setValue("STK_SATIS", 22);
    std::future<QString> f;
    const QString error = attempt(f, [&sm2] { sm2.apply(); }, std::chrono::seconds(20));
    EXPECT_TRUE(error.contains("lock conflict", Qt::CaseInsensitive)
                || error.contains("update conflicts", Qt::CaseInsensitive))
        << error.toStdString();
    EXPECT_EQ(sm2.pendingCount(), 1);

    // The login transaction (the client's default) waits for the holder instead.
    auto login = station(TransactionKind::Login);
    // Declared after `login`, so it is destroyed first and its thread has ended before the
    // connection goes.
    std::future<QString> waiting;
    EXPECT_EQ(attempt(waiting, [&login] { login->execute("update STOK set STK_SATIS = 23 where STK_IDN = 1"); },
                      std::chrono::milliseconds(500)),
              "still waiting");
    // Ends the first station's hold on the row, which lets the waiting update go on to its result.
    c1->commitRetaining();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const QString loginError = waiting.get();
    // A snapshot transaction cannot update a row committed after it started.
    EXPECT_TRUE(loginError.contains("update conflicts", Qt::CaseInsensitive)) << loginError.toStdString();
    login->close();

    // Committed, the first station's price is no longer the one the second
    // read: its change is refused and the row shown as stored; made again on
    // that row, it is stored.
    EXPECT_THROW(sm2.applyAndCommit(), DbError);
    // The second station read 20 and wanted 22, but 21 was stored meanwhile; the refusal replaces
    // its 22 with the stored 21, so the next edit starts from the current price.
    EXPECT_EQ(sm2.value("STK_SATIS").toDouble(), 21.0);
    sm2.edit();
    sm2.setValue("STK_SATIS", 22);
    sm2.applyAndCommit();
    // The first station sees 22 on the connection it already had, without opening a new one.
    EXPECT_EQ(c1->query("select STK_SATIS from STOK where STK_IDN = 1").front().first().toDouble(), 22.0);
}

} // namespace
