// The working database that VERI.YOL names with a bare file name lies beside
// the database it was read from, whatever folder the program is started
// from: a station started elsewhere (next to another "Sunvora.fdb") stores
// its weighings beside its own database, refuses to start when that file is
// missing rather than take the other one, and the export and the report read
// the weighings from the working database.
#include "loopback_server.h"
#include "station_process.h"

#include "store/store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

// velmora-tool run from `folder`; returns its exit code, its output in `output`.
int runToolIn(const QString &folder, const QStringList &args, const QProcessEnvironment &env, QString *output)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELMORA_TOOL), args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int weighingsIn(const QString &database)
{
    store::prepareEmbeddedEngine();
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(database);
    c.open({});
    const int n = c.query(QStringLiteral("select count(*) N from GUNLUKSATIS")).front().value(QStringLiteral("N")).toInt();
    c.close();
    return n;
}

void setYol(const QString &database, const QString &yol)
{
    store::prepareEmbeddedEngine();
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(database);
    c.open({});
    c.execute(QStringLiteral("update VERI set YOL = :Y"), {{QStringLiteral("Y"), yol}});
    c.close();
}

TEST(WorkingPath, ABareNameInVeriLiesBesideItsDatabaseWhereverTheProgramStarts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("env")));
    const QString shop = dir.filePath(QStringLiteral("dukkan")), elsewhere = dir.filePath(QStringLiteral("baska"));
    QDir().mkpath(shop);
    QDir().mkpath(elsewhere);
    QString out;
    // The shop's database (VERI.YOL = "Sunvora.fdb", itself) and, in the folder
    // the station is started from, another database of the same name.
    ASSERT_EQ(runToolIn(shop, {QStringLiteral("initdb"), QStringLiteral("Sunvora.fdb"), QStringLiteral("--demo")}, env, &out), 0)
        << out.toStdString();
    ASSERT_EQ(runToolIn(elsewhere, {QStringLiteral("initdb"), QStringLiteral("Sunvora.fdb"), QStringLiteral("--demo")}, env, &out), 0)
        << out.toStdString();
    const QString ours = shop + QStringLiteral("/Sunvora.fdb"), decoy = elsewhere + QStringLiteral("/Sunvora.fdb");
    const QString relative = QStringLiteral("../dukkan/Sunvora.fdb");
    const int weighings = 5;
    const QStringList station{QStringLiteral("station"), QStringLiteral("--db"), relative, QStringLiteral("--product"),
                              QStringLiteral("00001"), QStringLiteral("--weighings"), QString::number(weighings)};

    // 1. Started elsewhere, by a relative path: the weighings go beside the database.
    ASSERT_EQ(runToolIn(elsewhere, station, env, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("done stored=%1 errors=0").arg(weighings))) << out.toStdString();
    EXPECT_EQ(weighingsIn(ours), weighings);
    EXPECT_EQ(weighingsIn(decoy), 0);

    // 2. The export and the report read the working database VERI.YOL names:
    // a login database whose VERI.YOL names the shop's file beside it.
    const QString login = shop + QStringLiteral("/giris.fdb");
    ASSERT_EQ(runToolIn(shop, {QStringLiteral("initdb"), QStringLiteral("giris.fdb")}, env, &out), 0) << out.toStdString();
    setYol(login, QStringLiteral("Sunvora.fdb"));
    ASSERT_EQ(runToolIn(elsewhere, {QStringLiteral("export"), QStringLiteral("--db"), QStringLiteral("../dukkan/giris.fdb"),
                                    QStringLiteral("--all"), QStringLiteral("--xlsx"), dir.filePath(QStringLiteral("a.xlsx"))},
                        env, &out),
              0)
        << out.toStdString();
    const int exported = out.trimmed().toInt();
    ASSERT_EQ(runToolIn(elsewhere, {QStringLiteral("report"), QStringLiteral("--db"), QStringLiteral("../dukkan/giris.fdb"),
                                    QStringLiteral("--all"), QStringLiteral("--pdf"), dir.filePath(QStringLiteral("a.pdf"))},
                        env, &out),
              0)
        << out.toStdString();
    const int printed = out.trimmed().toInt();
    EXPECT_EQ(exported, weighings);
    EXPECT_EQ(printed, weighings);

    // 3. VERI.YOL names a file that is not beside the database: the station
    // says so and stops; it does not take the one in its current folder.
    setYol(ours, QStringLiteral("kasa.fdb"));
    ASSERT_TRUE(QFile::copy(decoy, elsewhere + QStringLiteral("/kasa.fdb")));
    const int code = runToolIn(elsewhere, station, env, &out);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("dukkan/kasa.fdb"))) << out.toStdString();
    EXPECT_EQ(weighingsIn(elsewhere + QStringLiteral("/kasa.fdb")), 0);
    EXPECT_EQ(weighingsIn(ours), weighings);

    std::cout << "working database from VERI.YOL: a station started from another folder stored " << weighingsIn(ours) << "/"
              << weighings << " beside its database and " << weighingsIn(decoy) << " in the other folder's; export "
              << exported << "/" << weighings << " and report " << printed << "/" << weighings
              << " from the working database; a missing one refused (exit " << code << ")" << std::endl;
}

// Read from a server's database, a bare name is a database beside it on that
// server, never a local file of the counter.
TEST(WorkingPath, ABareNameReadFromAServersDatabaseStaysOnThatServer)
{
    LoopbackServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString serverFolder = dir.filePath(QStringLiteral("sunucu")), counter = dir.filePath(QStringLiteral("kasa"));
    QDir().mkpath(serverFolder);
    QDir().mkpath(counter);
    const QProcessEnvironment local = stationEnvironment(dir.filePath(QStringLiteral("env")));
    QString out;
    // On the server: the login database, and beside it the working one its
    // VERI.YOL names by a bare name; on the counter, a local file of that name.
    for (const QString &name : {QStringLiteral("giris.fdb"), QStringLiteral("Sunvora.fdb")})
        ASSERT_EQ(runToolIn(serverFolder, {QStringLiteral("initdb"), name, QStringLiteral("--demo")}, local, &out), 0) << out.toStdString();
    ASSERT_EQ(runToolIn(counter, {QStringLiteral("initdb"), QStringLiteral("Sunvora.fdb"), QStringLiteral("--demo")}, local, &out), 0)
        << out.toStdString();
    setYol(serverFolder + QStringLiteral("/giris.fdb"), QStringLiteral("Sunvora.fdb"));

    const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("env")), server.settings().password);
    const int weighings = 3;
    ASSERT_EQ(runToolIn(counter,
                        {QStringLiteral("station"), QStringLiteral("--db"), server.databaseName(serverFolder + QStringLiteral("/giris.fdb")),
                         QStringLiteral("--product"), QStringLiteral("00001"), QStringLiteral("--weighings"), QString::number(weighings)},
                        env, &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("done stored=%1 errors=0").arg(weighings))) << out.toStdString();
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(server.databaseName(serverFolder + QStringLiteral("/Sunvora.fdb")));
    c.open(server.settings());
    EXPECT_EQ(c.query(QStringLiteral("select count(*) N from GUNLUKSATIS")).front().value(QStringLiteral("N")).toInt(), weighings);
    c.close();
    EXPECT_EQ(weighingsIn(counter + QStringLiteral("/Sunvora.fdb")), 0);
}

} // namespace
