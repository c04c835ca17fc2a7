// "station.ini" read back: the scale's silence limit as a shop writes it.
#include "shell/stationsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora::shell;

// Checks how the silence limit in seconds becomes milliseconds, through real files in a temporary
// folder. The table-driven test writes each row's text and loads it, and the last test goes
// through save and load instead.
class StationSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void silenceLimit_data()
    {
        // Column names must match the QFETCH variable and the name given to QTEST, and each value
        // must have exactly the column's type, hence the qint64 casts.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<qint64>("limitMs");
        QTest::newRow("no file section: one second") << QByteArray() << qint64(1000);
        QTest::newRow("whole seconds") << QByteArray("[scale]\nsilenceSeconds=3\n") << qint64(3000);
        QTest::newRow("a decimal comma") << QByteArray("[scale]\nsilenceSeconds=2,5\n") << qint64(2500);
        QTest::newRow("a decimal point") << QByteArray("[scale]\nsilenceSeconds=0.5\n") << qint64(500);
        QTest::newRow("0 turns it off") << QByteArray("[scale]\nsilenceSeconds=0\n") << qint64(0);
        QTest::newRow("not a number: the default") << QByteArray("[scale]\nsilenceSeconds=bir\n") << qint64(1000);
        QTest::newRow("negative: the default") << QByteArray("[scale]\nsilenceSeconds=-2\n") << qint64(1000);
    }
    void silenceLimit()
    {
        QFETCH(QByteArray, ini);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("station.ini"));
        // An empty row creates no file, so load gets a path where nothing exists. Otherwise f
        // closes at the end of this block, which flushes the text before load reads it.
        if (!ini.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        QTEST(StationSettings::load(path).scaleSilenceLimitMs(), "limitMs");
    }

    void savedAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("station.ini"));
        StationSettings s;
        // A fraction shows that saving keeps the decimals: 1.5 seconds must return as 1500 ms.
        s.scaleSilenceSeconds = 1.5;
        s.save(path);
        QCOMPARE(StationSettings::load(path).scaleSilenceLimitMs(), qint64(1500));
    }
};

QTEST_GUILESS_MAIN(StationSettingsTest)
#include "stationsettings_test.moc"
