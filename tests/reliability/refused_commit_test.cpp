// Commits that fail: the database refusing a commit (a commit trigger of the
// test's own, through a loopback server while a counter stores) and a full
// disk (a small tmpfs under an embedded counter). Whatever the counter
// reported refused is never stored later, not even by the next commit that
// succeeds; whatever it reported stored is there.
#include "counters.h"
#include "loopback_server.h"

#include "store/store.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

QString waitOutcome(ToolProcess &station)
{
    return station.waitForLine(
        [](const QString &l) {
            return l.startsWith(QLatin1String("stored ")) || l.startsWith(QLatin1String("refused "));
        },
        20000);
}

TEST(RefusedCommit, AWeighingWhoseCommitWasRefusedIsNeverStoredLater)
{
    LoopbackServer server;
    const QString why = server.start();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, stationEnvironment(dir.path()), &out), 0)
        << out.toStdString();
    server.addAlias(QStringLiteral("vref"), file);
    const QString path = QStringLiteral("127.0.0.1/%1:vref").arg(server.port());

    // The database refuses every commit but those of the attachment that
    // raised the flag, while the flag is up.
    store::Connection admin(store::TransactionKind::Working);
    admin.setDatabaseName(path);
    admin.open(server.settings());
    admin.execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), path}});
    admin.execute(QStringLiteral("create exception COMMIT_REFUSED 'commit refused'"));
    admin.execute(QStringLiteral("create table REFUSE_COMMITS (ATT_ID numeric(18,0))"));
    admin.commitRetaining();
    admin.execute(QStringLiteral("create trigger REFUSE_COMMITS_T on transaction commit as begin "
                                 "if (exists(select 1 from REFUSE_COMMITS where ATT_ID <> current_connection)) "
                                 "then exception COMMIT_REFUSED; end"));
    admin.commitRetaining();

    ToolProcess station;
    ASSERT_TRUE(station.start({QStringLiteral("station"), QStringLiteral("--db"), path, QStringLiteral("--product"),
                               QStringLiteral("00001")},
                              stationEnvironment(dir.filePath(QStringLiteral("s")), server.settings().password)));
    ASSERT_EQ(station.waitForPrefix(QStringLiteral("ready"), 30000), QStringLiteral("ready"))
        << station.lines().join('\n').toStdString();

    std::vector<std::pair<bool, QString>> steps; // refusing?, what the station said
    for (const bool refusing : {false, true, true, false, false}) {
        admin.execute(refusing ? QStringLiteral("insert into REFUSE_COMMITS values (current_connection)")
                               : QStringLiteral("delete from REFUSE_COMMITS"));
        admin.commitRetaining();
        station.send(QStringLiteral("save"));
        const QString said = waitOutcome(station);
        steps.emplace_back(refusing, said);
        EXPECT_TRUE(said.startsWith(refusing ? QLatin1String("refused ") : QLatin1String("stored ")))
            << (refusing ? "while commits are refused: " : "once commits pass: ") << said.toStdString() << "\n"
            << station.lines().join('\n').toStdString();
    }
    station.send(QStringLiteral("quit"));
    EXPECT_TRUE(station.waitForFinished(15000));
    // The operator reads that the weighing was not stored, then the
    // database's refusal for support.
    EXPECT_EQ(station.lines()
                  .filter(QStringLiteral("error Tartım kaydedilmedi. Veritabanı işlemi yapılamadı | "
                                         "exception 1 | COMMIT_REFUSED | commit refused"))
                  .size(),
              2)
        << "the operator is shown the database's refusal:\n"
        << station.lines().join('\n').toStdString();

    QSet<qint64> inDb;
    for (const QVariantMap &row : admin.query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")))
        inDb.insert(row.value(QStringLiteral("KAY_IDN")).toLongLong());
    admin.close();
    for (const auto &[refusing, said] : steps)
        EXPECT_EQ(inDb.contains(idOf(said)), !refusing) << said.toStdString();
}

// A tmpfs of `mib` MiB mounted on `where` for the life of the object.
class SmallDisk {
public:
    SmallDisk(const QString &where, int mib) : m_where(where)
    {
        QDir().mkpath(where);
        const QByteArray options = QStringLiteral("size=%1m,mode=0700").arg(mib).toUtf8();
        if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_where).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    qint64 freeBytes() const
    {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(m_where).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

private:
    QString m_where;
    bool m_mounted = false;
    QString m_error;
};

TEST(DiskFull, NothingRefusedWhileTheDiskIsFullIsStoredLater)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SmallDisk disk(dir.filePath(QStringLiteral("disk")), 3);
    if (!disk.mounted()) {
        std::cout << "disk full: NOT RUN - cannot mount a small tmpfs here (" << disk.error().toStdString()
                  << "); run the suite as root" << std::endl;
        GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error().toStdString();
    }
    const QString file = dir.filePath(QStringLiteral("disk/Sunvora.fdb"));
    const QProcessEnvironment env = stationEnvironment(dir.path());
    QString out;
    ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();

    // All but a few pages of the disk taken by another file.
    const QString filler = dir.filePath(QStringLiteral("disk/filler"));
    {
        QFile f(filler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (disk.freeBytes() > 48 * 1024 && f.write(block) == block.size())
            f.flush();
    }

    std::vector<std::unique_ptr<Counter>> counters;
    counters.push_back(std::make_unique<Counter>());
    Counter &c = *counters.front();
    ASSERT_TRUE(c.station.start({QStringLiteral("station"), QStringLiteral("--db"), file, QStringLiteral("--product"),
                                 QStringLiteral("00001"), QStringLiteral("--weighings"), QStringLiteral("1000000"),
                                 QStringLiteral("--interval-ms"), QStringLiteral("2")},
                                env));
    QElapsedTimer clock;
    clock.start();
    // Storing until the disk is full and a few saves more have been refused.
    const bool full = pumpUntil(counters, clock, 60000, [&] { return c.count(QStringLiteral("error ")) >= 20; });
    ASSERT_TRUE(full) << "the disk never filled:\n" << c.transcript().toStdString();
    const qint64 freedAt = clock.elapsed();
    ASSERT_TRUE(QFile::remove(filler));
    const bool storedAgain = pumpUntil(counters, clock, 30000, [&] {
        return c.count(QStringLiteral("stored ")) > 0 && c.firstAfter(QStringLiteral("stored "), freedAt) >= 0
               && c.lines.size() > 5 && c.lines.back().at > c.firstAfter(QStringLiteral("stored "), freedAt) + 300;
    });
    EXPECT_TRUE(storedAgain) << "the station did not store again once there was room:\n"
                             << c.transcript().toStdString();
    c.station.send(QStringLiteral("quit"));
    EXPECT_TRUE(c.station.waitForFinished(15000));
    c.pump(clock);
    EXPECT_EQ(c.station.exitCode(), 0);

    const Outcomes o = outcomes(c);
    qputenv("FIREBIRD_LOCK", env.value(QStringLiteral("FIREBIRD_LOCK")).toUtf8());
    store::prepareEmbeddedEngine();
    store::Connection db(store::TransactionKind::Working);
    db.setDatabaseName(file);
    db.open(store::ConnectionSettings{});
    QSet<qint64> inDb;
    for (const QVariantMap &row : db.query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")))
        inDb.insert(row.value(QStringLiteral("KAY_IDN")).toLongLong());
    db.close();
    int missing = 0, refusedButStored = 0, unreported = 0;
    for (const qint64 id : o.stored)
        missing += inDb.contains(id) ? 0 : 1;
    for (const qint64 id : o.refused)
        refusedButStored += inDb.contains(id) ? 1 : 0;
    for (const qint64 id : inDb)
        unreported += o.stored.contains(id) ? 0 : 1;
    QString firstError;
    for (const TimedLine &l : c.lines)
        if (l.text.startsWith(QLatin1String("error "))) {
            firstError = l.text;
            break;
        }
    EXPECT_GT(o.refused.size(), 0) << c.transcript().toStdString();
    // Told in Turkish, the engine's text after it.
    EXPECT_TRUE(firstError.startsWith(QStringLiteral("error Tartım kaydedilmedi. Veritabanının bulunduğu diskte yer "
                                                     "kalmadı: değişiklik kaydedilemedi | ")))
        << firstError.toStdString();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(refusedButStored, 0);
    EXPECT_EQ(unreported, 0);
    std::cout << "disk full (tmpfs of 3 MiB, embedded): " << o.stored.size() << " weighings reported stored, "
              << missing << " missing; " << c.count(QStringLiteral("error ")) << " saves refused while full ("
              << o.refused.size() << " with their KAY_IDN), " << refusedButStored
              << " of them stored later; storing again after space was freed; first refusal: "
              << firstError.toStdString() << std::endl;
}

} // namespace
