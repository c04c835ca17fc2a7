// The scale's pseudo-terminal closed under a running station (the simulator
// killed): no crash, the port closed with one message naming the device, F7
// refused as without a scale, and the station connected again by itself once
// the simulator is back on the same link.
#include "station_process.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>


#include "qt_gtest_print.h"

using namespace velmora::testing;

namespace {

bool startSimulator(ToolProcess &sim, const QString &link, const QProcessEnvironment &env)
{
    return sim.start({QStringLiteral("scale-sim"), QStringLiteral("--link"), link, QStringLiteral("--type"),
                      QStringLiteral("TEM"), QStringLiteral("--weight"), QStringLiteral("1.234"),
                      QStringLiteral("--interval"), QStringLiteral("100"), QStringLiteral("--no-stdin")},
                     env)
        && sim.waitForPrefix(QStringLiteral("ready "), 10000).startsWith(QLatin1String("ready "));
}

TEST(ScaleLoss, SimulatorKilledUnderTheStation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = stationEnvironment(dir.path());
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    // "comport No" holds 20 characters: the link gets a short folder of its own.
    QTemporaryDir linkDir(QStringLiteral("/tmp/vs-XXXXXX"));
    ASSERT_TRUE(linkDir.isValid());
    const QString link = linkDir.filePath(QStringLiteral("t"));
    ASSERT_LE(link.size(), 20);
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), db, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();

    auto sim = std::make_unique<ToolProcess>();
    ASSERT_TRUE(startSimulator(*sim, link, env));
    ToolProcess station;
    ASSERT_TRUE(station.start({QStringLiteral("station"), QStringLiteral("--db"), db, QStringLiteral("--product"),
                               QStringLiteral("00001"), QStringLiteral("--scale-link"), link,
                               QStringLiteral("--scale-type"), QStringLiteral("TEM")},
                              env));
    ASSERT_EQ(station.waitForPrefix(QStringLiteral("port "), 30000), QStringLiteral("port open"))
        << station.lines().join('\n').toStdString() << station.standardError().toStdString();
    station.send(QStringLiteral("reading"));
    ASSERT_EQ(station.waitForPrefix(QStringLiteral("reading "), 15000), QStringLiteral("reading 1.234"));
    station.send(QStringLiteral("save"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("stored "), 15000), QStringLiteral("stored KAY_IDN=1 AGIRLIK=1,234"));

    // The simulator dies: its side of the pseudo-terminal closes. The station
    // closes the port by itself and says so once, naming the device.
    sim->kill();
    sim.reset();
    EXPECT_TRUE(station.waitForPrefix(QStringLiteral("status "), 15000).startsWith(QStringLiteral("status Terazi bağlantısı koptu")));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("error "), 15000), QStringLiteral("error Terazi bağlantısı koptu: ") + link)
        << station.lines().join('\n').toStdString();
    EXPECT_TRUE(station.running()) << station.standardError().toStdString();
    // F7 now refuses as without a scale, and a send finds the port closed.
    station.send(QStringLiteral("save"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("error "), 15000),
              QStringLiteral("error lüften önce terazi bağlantınızı saglayın"));
    station.send(QStringLiteral("send 12"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("error "), 15000),
              QStringLiteral("error Önce comport ayarlarını yapın ve comportu açın"));

    // The simulator back on the same link: the station reconnects by itself.
    sim = std::make_unique<ToolProcess>();
    ASSERT_TRUE(startSimulator(*sim, link, env));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("status "), 15000), QStringLiteral("status Terazi yeniden bağlandı: ") + link)
        << station.lines().join('\n').toStdString();
    station.send(QStringLiteral("reading"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("reading "), 15000), QStringLiteral("reading 1.234"));
    station.send(QStringLiteral("save"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("stored "), 15000), QStringLiteral("stored KAY_IDN=2 AGIRLIK=1,234"));
    // No other message came meanwhile.
    EXPECT_EQ(station.lines().filter(QStringLiteral("error Terazi")).size(), 1);
    EXPECT_TRUE(station.running());

    station.send(QStringLiteral("quit"));
    EXPECT_TRUE(station.waitForFinished(15000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
}

} // namespace
