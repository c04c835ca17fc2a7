// A station killed with SIGKILL while it stores weighings: every weighing it
// reported as stored is in the database afterwards, with its weight.
#include "station_process.h"

#include "store/store.h"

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

TEST(Durability, EveryReportedWeighingSurvivesSigkill)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = stationEnvironment(dir.path());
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
        qputenv("FIREBIRD_LOCK", env.value(QStringLiteral("FIREBIRD_LOCK")).toUtf8());
        store::prepareEmbeddedEngine();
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

} // namespace
