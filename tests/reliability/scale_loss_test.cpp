// The scale's pseudo-terminal closed under a running station (the simulator
// killed): no crash, the next write to the port reports the port error, and
// connecting works again once the simulator is back.
#include "station_process.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>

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

    // The simulator dies: its side of the pseudo-terminal closes.
    sim->kill();
    sim.reset();
    station.send(QStringLiteral("send 12"));
    const QString writeError = station.waitForPrefix(QStringLiteral("error "), 15000);
    EXPECT_FALSE(writeError.isEmpty()) << "the write to the lost port reported nothing:\n"
                                       << station.lines().join('\n').toStdString();
    EXPECT_TRUE(station.running()) << station.standardError().toStdString();
    std::cout << "write after the scale was lost: " << writeError.toStdString() << std::endl;

    // The simulator back on the same link: disconnect, connect, a reading, a weighing.
    sim = std::make_unique<ToolProcess>();
    ASSERT_TRUE(startSimulator(*sim, link, env));
    station.send(QStringLiteral("disconnect"));
    const QString disconnected = station.waitForPrefix(QStringLiteral("port "), 15000);
    std::cout << "disconnect after the loss: " << disconnected.toStdString() << std::endl;
    if (disconnected != QLatin1String("port closed")) {
        // The close failed and said so; the next connect finds the port open.
        station.send(QStringLiteral("disconnect"));
        ASSERT_EQ(station.waitForPrefix(QStringLiteral("port "), 15000), QStringLiteral("port closed"));
    }
    station.send(QStringLiteral("connect"));
    ASSERT_EQ(station.waitForPrefix(QStringLiteral("port "), 15000), QStringLiteral("port open"))
        << station.lines().join('\n').toStdString();
    station.send(QStringLiteral("reading"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("reading "), 15000), QStringLiteral("reading 1.234"));
    station.send(QStringLiteral("save"));
    EXPECT_EQ(station.waitForPrefix(QStringLiteral("stored "), 15000), QStringLiteral("stored KAY_IDN=2 AGIRLIK=1,234"));
    EXPECT_TRUE(station.running());

    station.send(QStringLiteral("quit"));
    EXPECT_TRUE(station.waitForFinished(15000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
}

} // namespace
