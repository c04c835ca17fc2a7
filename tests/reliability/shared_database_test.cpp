// The database shared while a station works on it: velmora-tool export,
// report and backup beside a station storing weighings (embedded engine and
// loopback server), and the backup restored into a new database that passes
// gfix -v -full and holds every weighing reported stored before the backup
// started, with every product and operator.
#include "loopback_server.h"
#include "station_process.h"

#include "store/store.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

qint64 grams(const QString &text)
{
    return qRound64(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * 1000);
}

// Reads what the station said so far, without waiting for anything.
void drain(ToolProcess &station)
{
    station.waitForLine([](const QString &) { return false; }, 50);
}

// Waits until the station has reported `n` more weighings than `from`; false
// when it reports an error first or does not get there in a minute.
bool waitForStored(ToolProcess &station, int n, QString *said)
{
    int seen = 0;
    *said = station.waitForLine(
        [&](const QString &l) {
            return l.startsWith(QLatin1String("error ")) || (l.startsWith(QLatin1String("stored ")) && ++seen >= n);
        },
        60000);
    return said->startsWith(QLatin1String("stored "));
}

// gfix -v -full on `database`; returns its exit code and puts its output in `output`.
int gfixFull(const QString &database, const QProcessEnvironment &env, QString *output)
{
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty()) {
        *output = QStringLiteral("gfix is not installed");
        return -2;
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), database});
    if (!p.waitForFinished(120000))
        return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

struct Contents {
    std::map<qint64, qint64> weighings; // KAY_IDN -> grams
    int products = 0;
    int operators = 0;
};

Contents contentsOf(const QString &database, const store::ConnectionSettings &settings)
{
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(database);
    c.open(settings);
    Contents out;
    for (const QVariantMap &row : c.query(QStringLiteral("select KAY_IDN, AGIRLIK from GUNLUKSATIS")))
        out.weighings[row.value(QStringLiteral("KAY_IDN")).toLongLong()] =
            qRound64(row.value(QStringLiteral("AGIRLIK")).toDouble() * 1000);
    out.products = c.query(QStringLiteral("select count(*) N from STOK")).front().value(QStringLiteral("N")).toInt();
    out.operators = c.query(QStringLiteral("select count(*) N from SIFRE")).front().value(QStringLiteral("N")).toInt();
    c.close();
    return out;
}

// How many of the weighings reported before the backup started are in `restored`
// with their weight.
int presentOf(const std::map<qint64, QString> &reported, const Contents &restored)
{
    int present = 0;
    for (const auto &[id, kg] : reported) {
        const auto it = restored.weighings.find(id);
        if (it == restored.weighings.end())
            ADD_FAILURE() << "KAY_IDN " << id << " was reported stored before the backup and is not in the restored database";
        else if (it->second != grams(kg))
            ADD_FAILURE() << "KAY_IDN " << id << " has another weight in the restored database";
        else
            ++present;
    }
    return present;
}

QStringList stationArgs(const QString &database)
{
    return {QStringLiteral("station"), QStringLiteral("--db"), database, QStringLiteral("--product"), QStringLiteral("00001"),
            QStringLiteral("--weighings"), QStringLiteral("100000000")};
}

TEST(SharedDatabase, ExportReportAndBackupBesideAStoringEmbeddedStation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = stationEnvironment(dir.path());
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), db, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();

    ToolProcess station;
    ASSERT_TRUE(station.start(stationArgs(db), env));
    QString said;
    ASSERT_TRUE(waitForStored(station, 30, &said)) << said.toStdString() << station.standardError().toStdString();

    // Beside it, while it goes on storing: the export and the report read the day's
    // weighings from the same file.
    ASSERT_EQ(runTool({QStringLiteral("export"), QStringLiteral("--db"), db, QStringLiteral("--all"), QStringLiteral("--xlsx"),
                       dir.filePath(QStringLiteral("hepsi.xlsx"))},
                      env, &out),
              0)
        << out.toStdString();
    const int exported = out.trimmed().toInt();
    ASSERT_EQ(runTool({QStringLiteral("report"), QStringLiteral("--db"), db, QStringLiteral("--all"), QStringLiteral("--pdf"),
                       dir.filePath(QStringLiteral("rapor.pdf"))},
                      env, &out),
              0)
        << out.toStdString();
    const int printed = out.trimmed().toInt();
    EXPECT_GE(exported, 30);
    EXPECT_GE(printed, exported);

    // The backup: everything reported before it starts must come back.
    drain(station);
    const auto before = storedWeighings(station.lines());
    const QString backup = dir.filePath(QStringLiteral("yedek.fbk"));
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(runTool({QStringLiteral("backup"), QStringLiteral("--db"), db, backup}, env, &out), 0) << out.toStdString();
    const double seconds = t.elapsed() / 1000.0;
    EXPECT_EQ(mode(backup), 0600);
    // The station was not held up: it stores on after the backup.
    ASSERT_TRUE(waitForStored(station, 20, &said)) << said.toStdString();
    station.send(QStringLiteral("quit"));
    ASSERT_TRUE(station.waitForFinished(30000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);
    int total = 0;
    storedWeighings(station.lines(), &total);

    const QString restored = dir.filePath(QStringLiteral("geri.fdb"));
    ASSERT_EQ(runTool({QStringLiteral("restore"), backup, QStringLiteral("--db"), restored}, env, &out), 0) << out.toStdString();
    EXPECT_EQ(mode(restored), 0600);
    ASSERT_EQ(gfixFull(restored, env, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();

    // The database's VERI.YOL named itself ("Sunvora.fdb"); the restored one
    // names itself too, so a station started on it stores into it (and not
    // into the backed-up database: all it holds is what the first station
    // reported, counted below).
    ToolProcess onRestored;
    ASSERT_TRUE(onRestored.start(stationArgs(restored), env));
    ASSERT_TRUE(waitForStored(onRestored, 5, &said)) << said.toStdString() << onRestored.standardError().toStdString();
    onRestored.send(QStringLiteral("quit"));
    ASSERT_TRUE(onRestored.waitForFinished(30000));
    EXPECT_EQ(onRestored.exitCode(), 0);
    const auto storedThere = storedWeighings(onRestored.lines());

    store::prepareEmbeddedEngine(); // the station has ended: any lock folder will do
    const Contents original = contentsOf(db, {});
    const Contents back = contentsOf(restored, {});
    for (const auto &[id, kg] : storedThere) {
        const auto it = back.weighings.find(id);
        EXPECT_TRUE(it != back.weighings.end() && it->second == grams(kg))
            << "KAY_IDN " << id << " reported stored by the station on the restored file is not in it";
    }
    const int present = presentOf(before, back);
    EXPECT_EQ(back.products, original.products);
    EXPECT_EQ(back.operators, original.operators);
    EXPECT_GT(original.products, 0);
    EXPECT_EQ(int(original.weighings.size()), total);

    std::cout << "backup beside a storing embedded station: " << before.size() << " weighings reported before it started, "
              << present << " in the restored database (gfix -v -full clean), " << back.products << "/" << original.products
              << " products, " << back.operators << "/" << original.operators << " operators; backup " << seconds
              << " s; export " << exported << " and report " << printed << " rows beside the station, which stored "
              << total << " in all" << std::endl;
}

TEST(SharedDatabase, BackupAndRestoreOnTheServerBesideAStoringStation)
{
    LoopbackServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
    const QProcessEnvironment local = stationEnvironment(dir.path());
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, local, &out), 0) << out.toStdString();
    const QString db = server.databaseName(file); // from here on only the server opens it
    const QString password = server.settings().password;
    const QProcessEnvironment env = stationEnvironment(dir.path(), password);

    ToolProcess station;
    ASSERT_TRUE(station.start(stationArgs(db), env));
    QString said;
    ASSERT_TRUE(waitForStored(station, 30, &said)) << said.toStdString() << station.standardError().toStdString();
    drain(station);
    const auto before = storedWeighings(station.lines());
    const QString backup = dir.filePath(QStringLiteral("sunucu.fbk")); // on this machine, not the server's folder
    ASSERT_EQ(runTool({QStringLiteral("backup"), QStringLiteral("--db"), db, backup}, env, &out), 0) << out.toStdString();
    EXPECT_EQ(mode(backup), 0600);
    ASSERT_TRUE(waitForStored(station, 10, &said)) << said.toStdString();
    station.send(QStringLiteral("quit"));
    ASSERT_TRUE(station.waitForFinished(30000));

    // Into a new database on the server, and into a local file.
    const QString onServer = server.databaseName(dir.filePath(QStringLiteral("geri-sunucu.fdb")));
    ASSERT_EQ(runTool({QStringLiteral("restore"), backup, QStringLiteral("--db"), onServer}, env, &out), 0) << out.toStdString();
    EXPECT_NE(runTool({QStringLiteral("restore"), backup, QStringLiteral("--db"), onServer}, env, &out), 0)
        << "a second restore overwrote the database";
    EXPECT_TRUE(out.contains(QStringLiteral("already exists"))) << out.toStdString();
    const QString localCopy = dir.filePath(QStringLiteral("geri-yerel.fdb"));
    ASSERT_EQ(runTool({QStringLiteral("restore"), backup, QStringLiteral("--db"), localCopy}, local, &out), 0) << out.toStdString();

    QProcessEnvironment gfixEnv = env;
    gfixEnv.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    ASSERT_EQ(gfixFull(onServer, gfixEnv, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
    ASSERT_EQ(gfixFull(localCopy, local, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();

    const Contents original = contentsOf(db, server.settings());
    const Contents backOnServer = contentsOf(onServer, server.settings());
    store::prepareEmbeddedEngine();
    const Contents backLocal = contentsOf(localCopy, {});
    const int present = presentOf(before, backOnServer);
    EXPECT_EQ(presentOf(before, backLocal), int(before.size()));
    EXPECT_EQ(backOnServer.products, original.products);
    EXPECT_EQ(backOnServer.operators, original.operators);
    EXPECT_EQ(backLocal.weighings, backOnServer.weighings);
    std::cout << "backup beside a storing station on the loopback server: " << before.size()
              << " weighings reported before it started, " << present
              << " in the database restored on the server and in a local one (both gfix -v -full clean)" << std::endl;
}

} // namespace
