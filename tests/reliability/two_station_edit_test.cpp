// Two stations (two processes, each with its product entry and operator
// accounts screens) editing the same product and the same operator, on one
// embedded database file and on a loopback server: a change the other
// station made to other columns survives a save, and a change to the same
// column since the row was read is found, told in Turkish with the row's
// name, shown as stored now, and can be made again.
#include "loopback_server.h"

#include "store/schema.h"
#include "store/store.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qt_gtest_print.h"

using namespace velmora;
using velmora::store::testing::LoopbackServer;

namespace {

class EditStation {
public:
    ~EditStation()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.write("quit\n");
            if (!m_p.waitForFinished(10000))
                m_p.kill();
            m_p.waitForFinished(5000);
        }
    }
    bool start(const QString &database, const QProcessEnvironment &env)
    {
        m_p.setProcessEnvironment(env);
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(QStringLiteral(VELMORA_EDIT_STATION), {database});
        return m_p.waitForStarted(10000) && !next([](const QString &l) { return l == QLatin1String("ready"); }).isEmpty();
    }
    // Runs a command; returns the messages it showed.
    QStringList run(const QString &command)
    {
        m_p.write(command.toUtf8() + '\n');
        QStringList said;
        next([&](const QString &l) {
            if (l.startsWith(QLatin1String("message ")))
                said << l.mid(8);
            return l == QLatin1String("ok");
        });
        return said;
    }
    QString shown(const QString &screen, const QString &control)
    {
        m_p.write(QStringLiteral("show %1 %2\n").arg(screen, control).toUtf8());
        QString out;
        next([&](const QString &l) {
            if (l.startsWith(QLatin1String("shown ")))
                out = l.mid(6);
            return l == QLatin1String("ok");
        });
        return out;
    }

private:
    // Reads lines until one satisfies `match` (a minute at most); returns it.
    QString next(const std::function<bool(const QString &)> &match)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            while (m_p.canReadLine()) {
                const QString l = QString::fromUtf8(m_p.readLine()).chopped(1);
                m_lines << l;
                if (match(l))
                    return l;
            }
            if (m_p.state() == QProcess::NotRunning)
                break;
            m_p.waitForReadyRead(1000);
        }
        ADD_FAILURE() << "no answer; said so far: " << m_lines.join(QLatin1Char('\n')).toStdString();
        return QString();
    }
    QProcess m_p;
    QStringList m_lines;
};

class TwoStations : public ::testing::TestWithParam<bool> { // true: on a server
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store::prepareEmbeddedEngine();
        const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
        store::NewStation station;
        station.demo = true;
        station.operatorName = QStringLiteral("KASİYER");
        station.operatorPassword = QStringLiteral("Gizli1");
        store::createStationDatabase(file, station);
        env = QProcessEnvironment::systemEnvironment(); // the same engine folders as this process
        env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), dir.filePath(QStringLiteral("none.ini")));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        database = file;
        if (GetParam()) {
            static LoopbackServer *server = [] {
                auto *s = new LoopbackServer;
                if (!s->start().isEmpty()) {
                    delete s;
                    return static_cast<LoopbackServer *>(nullptr);
                }
                return s;
            }();
            if (!server)
                GTEST_SKIP() << "no Firebird server to start";
            static int n = 0;
            const QString alias = QStringLiteral("vedit%1").arg(++n);
            server->addAlias(alias, file);
            database = QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(alias);
            settings = server->settings();
            env.insert(QStringLiteral("ISC_PASSWORD"), settings.password);
            // VERI.YOL names the server's database, as a counter's does.
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(database);
            c.open(settings);
            c.execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), database}});
            c.close();
        }
        settings.defaultDatabase = database;
    }

    QVariantMap row(const QString &select)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(database);
        c.open(settings);
        const auto rows = c.query(select);
        c.close();
        return rows.empty() ? QVariantMap() : rows.front();
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QString database;
    store::ConnectionSettings settings;
};

TEST_P(TwoStations, ProductEditsKeepTheOtherStationsChangeAndFindTheSameColumnChanged)
{
    EditStation a, b;
    ASSERT_TRUE(a.start(database, env));
    ASSERT_TRUE(b.start(database, env));
    // Both load "DOMATES" (sale price 22,90) before either changes it.
    EXPECT_TRUE(a.run(QStringLiteral("product 00001")).isEmpty());
    EXPECT_TRUE(b.run(QStringLiteral("product 00001")).isEmpty());

    // A: the price; B, from its older copy: the name. Both stay.
    a.run(QStringLiteral("type p DBEdit4 99,5"));
    EXPECT_EQ(a.run(QStringLiteral("click p Button5")), QStringList{});
    b.run(QStringLiteral("type p DBEdit2 DOMATES SALKIM"));
    EXPECT_EQ(b.run(QStringLiteral("click p Button5")), QStringList{});
    QVariantMap stored = row(QStringLiteral("select STK_ADI, STK_SATIS from STOK where STK_IDN = 1"));
    EXPECT_EQ(stored.value(QStringLiteral("STK_ADI")).toString(), QStringLiteral("DOMATES SALKIM"));
    EXPECT_EQ(stored.value(QStringLiteral("STK_SATIS")).toDouble(), 99.5);
    EXPECT_EQ(b.shown(QStringLiteral("p"), QStringLiteral("DBEdit4")), QStringLiteral("99,5")); // B re-read its row

    // The same column on both: A's 50 is stored first; B's 60 is refused
    // with the product's name, and B then shows the 50 stored.
    a.run(QStringLiteral("type p DBEdit4 50"));
    EXPECT_EQ(a.run(QStringLiteral("click p Button5")), QStringList{});
    b.run(QStringLiteral("type p DBEdit4 60"));
    const QStringList said = b.run(QStringLiteral("click p Button5"));
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("\"DOMATES SALKIM\" adlı ürün siz değiştirirken başka bir yerde de değiştirildi")))
        << said[0].toStdString();
    EXPECT_EQ(b.shown(QStringLiteral("p"), QStringLiteral("DBEdit4")), QStringLiteral("50"));
    EXPECT_EQ(row(QStringLiteral("select STK_SATIS from STOK where STK_IDN = 1")).value(QStringLiteral("STK_SATIS")).toDouble(), 50.0);

    // Made again, the change is stored.
    b.run(QStringLiteral("type p DBEdit4 60"));
    EXPECT_EQ(b.run(QStringLiteral("click p Button5")), QStringList{});
    EXPECT_EQ(row(QStringLiteral("select STK_SATIS from STOK where STK_IDN = 1")).value(QStringLiteral("STK_SATIS")).toDouble(), 60.0);
}

TEST_P(TwoStations, OperatorEditsKeepTheOtherStationsChangeAndFindTheSameColumnChanged)
{
    EditStation a, b;
    ASSERT_TRUE(a.start(database, env));
    ASSERT_TRUE(b.start(database, env));
    EXPECT_TRUE(a.run(QStringLiteral("user KASİYER")).isEmpty());
    EXPECT_TRUE(b.run(QStringLiteral("user KASİYER")).isEmpty());

    // A: the password; B, from its older copy: the name. Both stay.
    a.run(QStringLiteral("click u Button2"));
    a.run(QStringLiteral("type u DBEdit2 Yeni2"));
    EXPECT_EQ(a.run(QStringLiteral("click u Button4")), QStringList{});
    b.run(QStringLiteral("click u Button2"));
    b.run(QStringLiteral("type u DBEdit1 AYŞE"));
    EXPECT_EQ(b.run(QStringLiteral("click u Button4")), QStringList{});
    QVariantMap stored = row(QStringLiteral("select KULLANICIADI, SIFRE from SIFRE where SIFID = 1"));
    EXPECT_EQ(stored.value(QStringLiteral("KULLANICIADI")).toString(), QStringLiteral("AYŞE"));
    EXPECT_EQ(stored.value(QStringLiteral("SIFRE")).toString(), QStringLiteral("Yeni2"));

    // The same column: A, still on the copy it read first, renames the
    // operator B renamed meanwhile; refused with the name A knew, and A then
    // shows B's.
    a.run(QStringLiteral("click u Button2"));
    a.run(QStringLiteral("type u DBEdit1 ZEYNEP"));
    const QStringList said = a.run(QStringLiteral("click u Button4"));
    ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("\"KASİYER\" adlı kullanıcı siz değiştirirken başka bir yerde de değiştirildi")))
        << said[0].toStdString();
    EXPECT_FALSE(said[0].contains(QStringLiteral("deadlock")));
    EXPECT_EQ(a.shown(QStringLiteral("u"), QStringLiteral("DBEdit1")), QStringLiteral("AYŞE"));
    EXPECT_EQ(row(QStringLiteral("select KULLANICIADI from SIFRE where SIFID = 1")).value(QStringLiteral("KULLANICIADI")).toString(),
              QStringLiteral("AYŞE"));

    // Made again, the change is stored.
    a.run(QStringLiteral("click u Button2"));
    a.run(QStringLiteral("type u DBEdit1 ZEYNEP"));
    EXPECT_EQ(a.run(QStringLiteral("click u Button4")), QStringList{});
    stored = row(QStringLiteral("select KULLANICIADI, SIFRE from SIFRE where SIFID = 1"));
    EXPECT_EQ(stored.value(QStringLiteral("KULLANICIADI")).toString(), QStringLiteral("ZEYNEP"));
    EXPECT_EQ(stored.value(QStringLiteral("SIFRE")).toString(), QStringLiteral("Yeni2"));
}

INSTANTIATE_TEST_SUITE_P(Database, TwoStations, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Server" : "EmbeddedFile"; });

} // namespace
