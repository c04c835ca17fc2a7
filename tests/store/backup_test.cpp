// Backup and restore through Firebird's backup service: a station database
// back whole from its backup file, files that only their owner may use, the
// engine's own gbak reading our files and the other way round, and the
// refusals (an existing file or database, a file that is not a backup).
#include "store_fixture.h"

#include "store/backup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace velmora::store;
using velmora::store::testing::FreshDatabase;

namespace {

int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every row of the five tables, as text, in key order; without VERI with
// `withVeri` false (a restore points VERI.YOL at the restored database).
QStringList contents(const QString &database, bool withVeri = true)
{
    Connection c(TransactionKind::Working);
    c.setDatabaseName(database);
    c.open(ConnectionSettings{});
    QStringList out;
    for (const char *select : {"select * from STOK order by STK_IDN", "select * from GUNLUKSATIS order by KAY_IDN",
                               "select * from SIFRE order by SIFID", "select * from VERI order by VERID",
                               "select * from TAKAS order by BARKODNO"}) {
        if (!withVeri && QByteArray(select).contains("VERI "))
            continue;
        for (const QVariantMap &row : c.query(QString::fromLatin1(select))) {
            QStringList fields;
            for (auto it = row.begin(); it != row.end(); ++it)
                fields << it.key() + QLatin1Char('=') + it.value().toString();
            out << fields.join(QLatin1Char('|'));
        }
    }
    c.close();
    return out;
}

// The files a folder holds (hidden ones included), without . and ..
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString yolOf(const QString &database)
{
    Connection c(TransactionKind::Working);
    c.setDatabaseName(database);
    c.open(ConnectionSettings{});
    const auto rows = c.query(QStringLiteral("select YOL from VERI order by VERID"));
    c.close();
    return rows.empty() ? QStringLiteral("(no row)") : rows.front().value(QStringLiteral("YOL")).toString();
}

int runEngineTool(const QString &name, const QStringList &args, QString *output)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return -2;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitCode();
}

class BackupTest : public FreshDatabase {
protected:
    void SetUp() override
    {
        FreshDatabase::SetUp();
        sql("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, SATISTURU, STK_SATIS, KDV, STK_ALIS) "
            "values (1, '00001', 'BEYAZ PEYNİR', 'KİLO', 120.5, 8, 90)");
        sql("insert into SIFRE (SIFID, KULLANICIADI, SIFRE) values (1, 'ayşe', 'Şifre1')");
        sql("insert into VERI (VERID, YOL) values (1, 'Sunvora.fdb')");
        sql("insert into TAKAS (BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI) values ('1', 'Terazi', 'CAS', '9600', '/dev/ttyS0')");
        for (int i = 1; i <= 25; ++i)
            sql("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                "values (gen_id(GUNLUKSATIS_KAY_IDN_GEN, 1), :T, :S, 'BEYAZ PEYNİR', :A, :U, 'ayşe')",
                {{"T", QDate(2026, 9, 6)}, {"S", QDateTime(QDate(2026, 9, 6), QTime(10, 0).addSecs(i))},
                 {"A", i * 0.125}, {"U", i * 15.0625}});
        working->close();
    }
};

TEST_F(BackupTest, RestoredDatabaseHoldsEveryRowAndTheGeneratorAndOnlyItsOwnerMayUseTheFiles)
{
    const QString backup = dir.filePath("yedek.fbk");
    const qint64 bytes = backupDatabase(path, backup, ConnectionSettings{});
    EXPECT_EQ(bytes, QFileInfo(backup).size());
    EXPECT_EQ(mode(backup), 0600); // it holds the operators' passwords

    const QString restored = dir.filePath("geri.fdb");
    restoreDatabase(backup, restored, ConnectionSettings{});
    EXPECT_EQ(mode(restored), 0600);
    EXPECT_EQ(contents(restored, false), contents(path, false));
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"Sunvora.fdb", "geri.fdb", "yedek.fbk"})); // no work files left

    Connection c(TransactionKind::Working);
    c.setDatabaseName(restored);
    c.open(ConnectionSettings{});
    EXPECT_EQ(c.generatorValue("GUNLUKSATIS_KAY_IDN_GEN"), 26); // ids go on after the last one
    c.close();
}

// VERI.YOL names the working database, a bare name beside the database it is
// read from. Naming the backed-up database itself, it must name the restored
// one afterwards, or a station started on the restored file stores elsewhere.
TEST_F(BackupTest, RestoredDatabaseNamesItselfWhereTheBackedUpOneNamedItself)
{
    const QString longName = QStringLiteral("geri-yuklenen-veritabani.fdb"); // 28 characters
    struct Case {
        const char *yol;       // VERI.YOL in the backed-up database
        QString target;        // where it is restored
        QString yolAfter;      // VERI.YOL of the restored database
        QString wanted;        // what restore asks to change it to
    };
    const QString other = dir.filePath("baska");
    ASSERT_TRUE(QDir().mkpath(other));
    const Case cases[] = {
        /*0*/ {"Sunvora.fdb", dir.filePath("geri.fdb"), "geri.fdb", {}},
        /*1*/ {"Baska.fdb", dir.filePath("geri2.fdb"), "Baska.fdb", {}},                  // another database: left
        /*2*/ {"C:\\orvel\\Sunvora.gdb", dir.filePath("geri3.fdb"), "C:\\orvel\\Sunvora.gdb", {}},
        /*3*/ {"Sunvora.fdb", QDir(other).filePath("Sunvora.fdb"), "Sunvora.fdb", {}}, // same name elsewhere
        /*4*/ {"Sunvora.fdb", dir.filePath(longName), "Sunvora.fdb", dir.filePath(longName)}, // does not fit
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &k = cases[i];
        sql("update VERI set YOL = :Y", {{"Y", QString::fromUtf8(k.yol)}});
        const QString backup = dir.filePath(QStringLiteral("yedek%1.fbk").arg(i));
        backupDatabase(path, backup, ConnectionSettings{});
        EXPECT_EQ(backedUpDatabase(backup), path) << "case " << i;
        const RestoredDatabase r = restoreDatabase(backup, k.target, ConnectionSettings{});
        EXPECT_EQ(yolOf(k.target), k.yolAfter) << "case " << i;
        EXPECT_EQ(r.wantedYol, k.wanted) << "case " << i;
        EXPECT_EQ(r.yolAfter, k.yolAfter == QString::fromUtf8(k.yol) ? QString() : k.yolAfter) << "case " << i;
        EXPECT_EQ(contents(k.target, false), contents(path, false)) << "case " << i;
    }

    // A station started on the restored database works in it: the working
    // connection goes to the restored file and what it stores is there, not
    // in the backed-up database.
    const QString restored = cases[0].target;
    Connection login(TransactionKind::Login);
    login.setDatabaseName(restored);
    login.open(ConnectionSettings{});
    const QString workingPath = workingDatabaseOf(login);
    login.close();
    EXPECT_TRUE(sameDatabase(workingPath, restored)) << workingPath.toStdString();
    Connection c(TransactionKind::Working);
    c.setDatabaseName(workingPath);
    c.open(ConnectionSettings{});
    c.execute(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                             "values (gen_id(GUNLUKSATIS_KAY_IDN_GEN, 1), '2026-09-07', '2026-09-07 09:00:00', 'BEYAZ PEYNİR', 1.5, 180.75, 'ayşe')"));
    c.close();
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 25); // the backed-up database is untouched
    Connection r(TransactionKind::Working);
    r.setDatabaseName(restored);
    r.open(ConnectionSettings{});
    EXPECT_EQ(r.query(QStringLiteral("select count(*) N from GUNLUKSATIS")).front().value(QStringLiteral("N")).toInt(), 26);
    r.close();
}

TEST_F(BackupTest, TheEnginesOwnToolsReadOurBackupAndWeReadTheirs)
{
    QString out;
    // Our backup, restored by gbak.
    const QString ours = dir.filePath("ours.fbk");
    backupDatabase(path, ours, ConnectionSettings{});
    const QString byGbak = dir.filePath("by-gbak.fdb");
    const int rc = runEngineTool("gbak", {"-c", ours, byGbak}, &out);
    if (rc == -2)
        GTEST_SKIP() << "gbak is not installed";
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_EQ(contents(byGbak), contents(path));

    // gbak's backup, restored by us.
    const QString theirs = dir.filePath("theirs.fbk");
    ASSERT_EQ(runEngineTool("gbak", {"-b", path, theirs}, &out), 0) << out.toStdString();
    const QString restored = dir.filePath("from-gbak.fdb");
    restoreDatabase(theirs, restored, ConnectionSettings{});
    EXPECT_EQ(contents(restored, false), contents(path, false));
    EXPECT_EQ(yolOf(restored), "from-gbak.fdb"); // gbak's header names the database too
    ASSERT_EQ(runEngineTool("gfix", {"-v", "-full", restored}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
}

TEST_F(BackupTest, NothingIsOverwrittenAndAFailureLeavesNothingBehind)
{
    const QString backup = dir.filePath("yedek.fbk");
    backupDatabase(path, backup, ConnectionSettings{});
    QFile notBackup(dir.filePath("not-a-backup.fbk"));
    ASSERT_TRUE(notBackup.open(QIODevice::WriteOnly));
    notBackup.write(QByteArray(4096, 'x'));
    notBackup.close();
    QFile occupied(dir.filePath("occupied.fbk"));
    ASSERT_TRUE(occupied.open(QIODevice::WriteOnly));
    occupied.write("yesterday's backup");
    occupied.close();

    struct Case {
        const char *what;
        std::function<void()> run;
        const char *said; // a part of the error's text
    };
    const Case cases[] = {
        /*0*/ {"backup onto an existing file", [&] { backupDatabase(path, occupied.fileName(), {}); }, "zaten var"},
        /*1*/ {"restore onto an existing database", [&] { restoreDatabase(backup, path, {}); }, "zaten var"},
        /*2*/ {"restore of a file that is no backup", [&] { restoreDatabase(notBackup.fileName(), dir.filePath("x.fdb"), {}); }, "backup"},
        /*3*/ {"restore of a missing file", [&] { restoreDatabase(dir.filePath("none.fbk"), dir.filePath("y.fdb"), {}); }, "none.fbk"},
        /*4*/ {"backup of a missing database", [&] { backupDatabase(dir.filePath("none.fdb"), dir.filePath("z.fbk"), {}); }, "none.fdb"},
    };
    const QStringList before = contents(path);
    const QStringList files = filesIn(dir.path());
    for (size_t i = 0; i < std::size(cases); ++i) {
        try {
            cases[i].run();
            ADD_FAILURE() << "case " << i << " (" << cases[i].what << ") did not fail";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(cases[i].said))) << "case " << i << ": " << e.message().toStdString();
        }
        EXPECT_EQ(filesIn(dir.path()), files) << "case " << i << " (" << cases[i].what << ")";
    }
    QFile again(occupied.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "yesterday's backup");
    EXPECT_EQ(contents(path), before);
}

} // namespace
