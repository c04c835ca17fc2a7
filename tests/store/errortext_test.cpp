// The operator's texts for database errors, from real errors of the real
// engine: each fault an operator can cause is told in Turkish, chosen by the
// engine's error codes, with the engine's own text after it, and after the
// sentence that says what did not happen when there is one; the store's own
// messages name no internal names.
#include "loopback_server.h"
#include "store_fixture.h"

#include "store/errortext.h"

#include <QProcess>
#include <functional>

using namespace velmora::store;
using namespace velmora::store::testing;

namespace {

class ErrorTextTest : public FreshDatabase {
protected:
    // The error `f` throws.
    static DbError errorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const DbError &e) {
            return e;
        }
        ADD_FAILURE() << "no error";
        return DbError(QString());
    }
    // The message is the fault's sentence, then the engine's text on the next line.
    static void expectMessage(const DbError &e, DbFault fault, const QString &engineWords)
    {
        EXPECT_EQ(faultOf(e), fault) << e.message().toStdString();
        const QStringList lines = operatorMessage(e).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << operatorMessage(e).toStdString();
        EXPECT_EQ(lines[0], faultText(fault));
        EXPECT_FALSE(lines[0].isEmpty());
        EXPECT_TRUE(operatorMessage(e).contains(engineWords)) << operatorMessage(e).toStdString();
        EXPECT_EQ(lines.mid(1).join(QLatin1Char('\n')), e.message());
        // After what did not happen: that sentence first, then the same text.
        const QString outcome = QStringLiteral("Tartım kaydedilmedi.");
        EXPECT_EQ(operatorMessage(outcome, e), outcome + QLatin1Char(' ') + operatorMessage(e));
        EXPECT_TRUE(operatorMessage(outcome, e).startsWith(outcome + QLatin1Char(' ') + faultText(fault) + QLatin1Char('\n')));
    }
};

TEST_F(ErrorTextTest, EngineFaultsAnOperatorCanCause)
{
    sql(QStringLiteral("insert into SIFRE (SIFID, KULLANICIADI, SIFRE) values (1, 'ali', 'x')"));
    sql(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS) "
                       "values (1, '10101', 'ELMA', 8, 1, 2)"));

    // A row another station is changing: the working transaction does not wait.
    auto other = openConnection(TransactionKind::Working);
    other->execute(QStringLiteral("update STOK set STK_SATIS = 3 where STK_IDN = 1"));
    expectMessage(errorOf([&] { working->execute(QStringLiteral("update STOK set STK_SATIS = 4 where STK_IDN = 1")); }),
                  DbFault::LockConflict, QStringLiteral("concurrent update"));
    other->close();
    working->commit();

    // A text longer than its column, sent as it is.
    expectMessage(errorOf([&] {
                      working->execute(QStringLiteral("update STOK set STK_ADI = :N where STK_IDN = 1"),
                                       {{QStringLiteral("N"), QString(40, QLatin1Char('A'))}});
                  }),
                  DbFault::ValueTooLong, QStringLiteral("truncation"));
    // A key another row has.
    expectMessage(errorOf([&] {
                      working->execute(QStringLiteral("insert into SIFRE (SIFID, KULLANICIADI) values (1, 'veli')"));
                  }),
                  DbFault::DuplicateKey, QStringLiteral("PRIMARY"));
    working->close();

    // The database set read-only with the engine's own tool.
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                       QStringLiteral("SYSDBA"), path});
    ASSERT_TRUE(gfix.waitForFinished(30000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    working = openConnection(TransactionKind::Working);
    expectMessage(errorOf([&] { working->execute(QStringLiteral("update STOK set STK_SATIS = 5")); }),
                  DbFault::ReadOnlyDatabase, QStringLiteral("read-only database"));
}

TEST_F(ErrorTextTest, TheStoresOwnMessagesNameNoInternalNames)
{
    sql(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS) "
                       "values (1, '10101', 'ELMA', 8, 1, 2)"));
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    // A change to a row that is only browsed.
    const DbError notEditing = errorOf([&] { sm.setValue(QStringLiteral("STK_ALIS"), 3); });
    EXPECT_EQ(faultOf(notEditing), DbFault::NotEditing);
    EXPECT_EQ(operatorMessage(notEditing), QStringLiteral("Kayıt düzenleme durumunda değil"));
    // A name longer than its column, refused before it is sent, as the engine would.
    sm.edit();
    const DbError tooLong = errorOf([&] { sm.setValue(QStringLiteral("STK_ADI"), QString(33, QLatin1Char('A'))); });
    EXPECT_EQ(faultOf(tooLong), DbFault::ValueTooLong);
    EXPECT_TRUE(operatorMessage(tooLong).startsWith(faultText(DbFault::ValueTooLong) + QLatin1Char('\n')));
    EXPECT_TRUE(operatorMessage(tooLong).contains(QStringLiteral("en çok 32 karakter")));
    sm.cancel();
    sm.close();
    EXPECT_EQ(operatorMessage(errorOf([&] { sm.edit(); })), QStringLiteral("Veriler açık değil"));
    EXPECT_EQ(operatorMessage(errorOf([&] { sm.value(QStringLiteral("YOK")); })), QStringLiteral("'YOK' alanı yok"));
    // Anything else passes as it is.
    EXPECT_EQ(operatorMessage(std::runtime_error("başka")), QStringLiteral("başka"));
}

TEST(ErrorTextServer, ALostServerIsTold)
{
    prepareEmbeddedEngine();
    LoopbackServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
    createDatabase(file);
    Connection c(TransactionKind::Working);
    c.setDatabaseName(server.databaseName(file));
    c.open(server.settings());
    c.query(QStringLiteral("select count(*) from STOK"));
    server.stop();
    DbError lost{QString()};
    try {
        c.query(QStringLiteral("select count(*) from STOK"));
        ADD_FAILURE() << "the query ran without its server";
    } catch (const DbError &e) {
        lost = e;
    }
    EXPECT_EQ(faultOf(lost), DbFault::ConnectionLost) << lost.message().toStdString();
    EXPECT_TRUE(operatorMessage(lost).startsWith(kConnectionLost + QLatin1Char('\n'))) << operatorMessage(lost).toStdString();
    EXPECT_TRUE(operatorMessage(lost).endsWith(lost.message()));
    try {
        c.close();
    } catch (const DbError &) {
    }
}

} // namespace
