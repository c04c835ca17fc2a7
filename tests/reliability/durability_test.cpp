// A station killed with SIGKILL while it stores weighings: every weighing it
// reported as stored is in the database afterwards, with its weight; and the
// same again and again, embedded and on a loopback server (a few times here,
// 520 and 150 times from scripts/durability-floor.sh).
#include "loopback_server.h"
#include "station_process.h"

#include "store/store.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// "1,234" (as the dataset shows it) in grams.
qint64 grams(const QString &text)
{
    return qRound64(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * 1000);
}

// One lock folder for the embedded engine of this process and of the
// stations it starts (never on one file at the same time): the engine keeps
// the folder it started with for the life of the process.
QString processLockFolder()
{
    static QTemporaryDir folder;
    static const bool prepared = [] {
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder.path()));
        store::prepareEmbeddedEngine();
        return true;
    }();
    (void)prepared;
    return folder.path();
}

QProcessEnvironment environmentIn(const QString &root, const QString &password = QString())
{
    QProcessEnvironment env = stationEnvironment(root, password);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), processLockFolder());
    return env;
}

TEST(Durability, EveryReportedWeighingSurvivesSigkill)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = environmentIn(dir.path());
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), db, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();

    // Killed at several points of its work: after the first weighing, and
    // after a few hundred (the kill lands anywhere in a save).
    for (const int reported : {1, 300}) {
        ToolProcess station;
        ASSERT_TRUE(station.start({QStringLiteral("station"), QStringLiteral("--db"), db, QStringLiteral("--product"),
                                   QStringLiteral("00001"), QStringLiteral("--weighings"), QStringLiteral("1000000")},
                                  env));
        QElapsedTimer t;
        t.start();
        int seen = 0;
        const QString last = station.waitForLine(
            [&](const QString &l) {
                if (l.startsWith(QLatin1String("error ")))
                    return true;
                return l.startsWith(QLatin1String("stored ")) && ++seen >= reported;
            },
            60000);
        ASSERT_TRUE(last.startsWith(QLatin1String("stored "))) << "station said: " << last.toStdString() << "\n"
                                                              << station.lines().join('\n').toStdString()
                                                              << station.standardError().toStdString();
        const double seconds = t.elapsed() / 1000.0;
        station.kill();
        ASSERT_EQ(station.exitStatus(), QProcess::CrashExit);

        int count = 0;
        const auto stored = storedWeighings(station.lines(), &count);
        EXPECT_EQ(int(stored.size()), count) << "an id was reported twice";
        ASSERT_GE(count, reported);

        // Opened after the kill, embedded, with the station's lock folder.
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(db);
        c.open(store::ConnectionSettings{});
        std::map<qint64, qint64> inDb;
        for (const QVariantMap &row : c.query(QStringLiteral("select KAY_IDN, AGIRLIK from GUNLUKSATIS")))
            inDb[row.value(QStringLiteral("KAY_IDN")).toLongLong()] =
                qRound64(row.value(QStringLiteral("AGIRLIK")).toDouble() * 1000);
        c.close();
        int missing = 0;
        for (const auto &[id, kg] : stored) {
            const auto it = inDb.find(id);
            if (it == inDb.end()) {
                ++missing;
                ADD_FAILURE() << "KAY_IDN " << id << " was reported stored and is not in the database";
            } else {
                EXPECT_EQ(it->second, grams(kg)) << "KAY_IDN " << id;
            }
        }
        std::cout << "durability: killed after " << count << " reported weighings (" << seconds << " s, "
                  << (count / std::max(seconds, 0.001)) << " weighings/s embedded); " << inDb.size()
                  << " rows in the database, " << missing << " reported rows missing" << std::endl;
    }
}

int countFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n >= 0 ? n : fallback;
}

// Starts a station on `path` `kills` times and kills it (SIGKILL) after a
// random number of reported weighings; then every weighing any of them
// reported stored must be in the table.
void killRepeatedly(const char *what, const QString &path, const QProcessEnvironment &env,
                    const store::ConnectionSettings &settings, int kills)
{
    std::map<qint64, QString> reported;
    int reports = 0;
    for (int k = 0; k < kills; ++k) {
        ToolProcess station;
        ASSERT_TRUE(station.start({QStringLiteral("station"), QStringLiteral("--db"), path, QStringLiteral("--product"),
                                   QStringLiteral("00001"), QStringLiteral("--weighings"), QStringLiteral("1000000")},
                                  env));
        const int after = 1 + int(QRandomGenerator::global()->bounded(40));
        int seen = 0;
        const QString last = station.waitForLine(
            [&](const QString &l) {
                return l.startsWith(QLatin1String("error ")) || (l.startsWith(QLatin1String("stored ")) && ++seen >= after);
            },
            60000);
        ASSERT_TRUE(last.startsWith(QLatin1String("stored "))) << what << ", kill " << k << ": " << last.toStdString()
                                                              << "\n" << station.standardError().toStdString();
        station.kill();
        int count = 0;
        for (const auto &[id, kg] : storedWeighings(station.lines(), &count))
            EXPECT_TRUE(reported.emplace(id, kg).second) << what << ": KAY_IDN " << id << " reported by two runs";
        reports += count;
    }
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(path);
    try {
        c.open(settings);
    } catch (const std::exception &e) {
        FAIL() << what << ": " << e.what();
    }
    std::map<qint64, qint64> inDb;
    for (const QVariantMap &row : c.query(QStringLiteral("select KAY_IDN, AGIRLIK from GUNLUKSATIS")))
        inDb[row.value(QStringLiteral("KAY_IDN")).toLongLong()] = qRound64(row.value(QStringLiteral("AGIRLIK")).toDouble() * 1000);
    c.close();
    int missing = 0;
    for (const auto &[id, kg] : reported) {
        const auto it = inDb.find(id);
        if (it == inDb.end())
            ++missing;
        else
            EXPECT_EQ(it->second, grams(kg)) << what << ": KAY_IDN " << id;
    }
    EXPECT_EQ(missing, 0) << what;
    std::cout << "durability, " << what << ": " << kills << " kill -9, " << reports
              << " weighings reported stored, " << missing << " missing" << std::endl;
}

TEST(Durability, RepeatedKillsEmbeddedAndOnAServerLoseNoReportedWeighing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = environmentIn(dir.path());
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), db, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();
    killRepeatedly("embedded", db, env, store::ConnectionSettings{}, countFromEnvironment("VELMORA_FLOOR_KILLS", 3));

    const int serverKills = countFromEnvironment("VELMORA_FLOOR_SERVER_KILLS", 2);
    if (serverKills == 0)
        return;
    store::testing::LoopbackServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString file = dir.filePath(QStringLiteral("Server.fdb"));
    ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();
    server.addAlias(QStringLiteral("vdur"), file);
    const QString path = QStringLiteral("127.0.0.1/%1:vdur").arg(server.port());
    {
        // The working database the counters are given: this one, through the server.
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(server.settings());
        c.execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), path}});
        c.close();
    }
    killRepeatedly("loopback server", path, environmentIn(dir.filePath(QStringLiteral("s")), server.settings().password),
                   server.settings(), serverKills);
}

} // namespace
