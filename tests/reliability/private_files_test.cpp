// Files that only their owner may use: a new database (whatever the umask),
// the credentials file (any right of the group or others refuses it), and the
// runtime folder under /tmp, which another user must not own or be able to
// write into (a station of that user refuses to start with the reason).
#include "station_process.h"

#include "core/appdirs.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "qt_gtest_print.h"

#ifndef VELMORA_SINGLE
#error "VELMORA_SINGLE names the velmora-single executable"
#endif

using namespace velmora;
using namespace velmora::testing;

namespace {

int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs `program` with `args` through `sh -c` with `umask` set, or as `uid`
// (setpriv) when uid >= 0; returns the exit code and the output.
int runAs(const QString &program, const QStringList &args, const QProcessEnvironment &env, QString *output,
          const QString &umask = QString(), int uid = -1)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (uid >= 0) {
        p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                                                      QStringLiteral("--clear-groups"), program}
                                               + args);
    } else {
        QStringList quoted;
        for (const QString &a : QStringList{program} + args)
            quoted << QLatin1Char('\'') + QString(a).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("umask %1; exec %2").arg(umask, quoted.join(' '))});
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(PrivateFiles, ANewDatabaseIsItsOwnersOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("env")));
    QString out;
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    ASSERT_EQ(runAs(QStringLiteral(VELMORA_TOOL), {QStringLiteral("initdb"), db, QStringLiteral("--demo")}, env, &out,
                    QStringLiteral("000")),
              0)
        << out.toStdString();
    EXPECT_EQ(mode(db), 0600);
    const QString backup = dir.filePath(QStringLiteral("yedek.fbk")), restored = dir.filePath(QStringLiteral("geri.fdb"));
    ASSERT_EQ(runAs(QStringLiteral(VELMORA_TOOL), {QStringLiteral("backup"), QStringLiteral("--db"), db, backup}, env, &out,
                    QStringLiteral("000")),
              0)
        << out.toStdString();
    ASSERT_EQ(runAs(QStringLiteral(VELMORA_TOOL), {QStringLiteral("restore"), backup, QStringLiteral("--db"), restored}, env, &out,
                    QStringLiteral("000")),
              0)
        << out.toStdString();
    EXPECT_EQ(mode(backup), 0600);
    EXPECT_EQ(mode(restored), 0600);
    // Nothing else was left in the folder on the way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("Sunvora.fdb"), QStringLiteral("env"), QStringLiteral("geri.fdb"), QStringLiteral("yedek.fbk")}));
    std::cout << "private files: a database made under umask 000 has mode " << QString::number(mode(db), 8).toStdString()
              << ", its backup " << QString::number(mode(backup), 8).toStdString() << ", the restored database "
              << QString::number(mode(restored), 8).toStdString() << std::endl;
}

TEST(PrivateFiles, TheCredentialsFileIsRefusedForAnyRightOfTheGroupOrOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("env")));
    QString out;
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    ASSERT_EQ(runTool({QStringLiteral("initdb"), db}, env, &out), 0) << out.toStdString();
    const QString ini = dir.filePath(QStringLiteral("connection.ini")), credentials = dir.filePath(QStringLiteral("credentials"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[connection]\nuser=SYSDBA\n");
        QFile c(credentials);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("parola\n");
    }
    env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), ini);
    struct Case {
        int mode;
        bool refused;
    };
    const Case cases[] = {
        /*0*/ {0600, false}, /*1*/ {0400, false}, /*2*/ {0640, true}, /*3*/ {0604, true},
        /*4*/ {0620, true},  /*5*/ {0602, true},  /*6*/ {0610, true}, /*7*/ {0660, true},
    };
    int refused = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(::chmod(QFile::encodeName(credentials).constData(), mode_t(cases[i].mode)), 0);
        const int code = runTool({QStringLiteral("export"), QStringLiteral("--db"), db, QStringLiteral("--all"), QStringLiteral("--xlsx"),
                                  dir.filePath(QStringLiteral("x%1.xlsx").arg(i))},
                                 env, &out);
        if (cases[i].refused) {
            EXPECT_EQ(code, 1) << "case " << i << ": " << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Parola dosyasına başkalarının da erişimi var"))) << "case " << i << ": " << out.toStdString();
            refused += int(code == 1);
        } else {
            EXPECT_EQ(code, 0) << "case " << i << ": " << out.toStdString();
        }
    }
    std::cout << "private files: the credentials file refused in " << refused << " of 6 modes giving the group or others a right"
              << std::endl;
}

TEST(PrivateFiles, AFolderTheUserMayNotTrustIsNoPrivateFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own"));
    QDir().mkpath(own);
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(own, dir.filePath(QStringLiteral("link"))));
    struct Case {
        const char *name;
        int mode; // -1: as it is
        bool trusted;
    };
    const Case cases[] = {
        /*0*/ {"own", 0700, true},
        /*1*/ {"own", 0755, true},  // others read, nobody else writes
        /*2*/ {"own", 0770, false}, // the group writes
        /*3*/ {"own", 0703, false}, // others write
        /*4*/ {"own", 01777, false},
        /*5*/ {"link", -1, false},  // a link, even to a good folder
        /*6*/ {"file", -1, false},
        /*7*/ {"missing", -1, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].mode >= 0)
            ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), mode_t(cases[i].mode)), 0);
        const QString reason = unsafeFolderReason(dir.filePath(QString::fromLatin1(cases[i].name)));
        EXPECT_EQ(reason.isEmpty(), cases[i].trusted) << "case " << i << ": " << reason.toStdString();
    }
    ::chmod(QFile::encodeName(own).constData(), 0700);
}

// As root the test owns a database of another user: the embedded engine must
// not open it, since that user's programs keep their locks elsewhere and the
// two would write the file without knowing of each other.
TEST(PrivateFiles, AnotherUsersDatabaseFileIsNotOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("env")));
    QString out;
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    ASSERT_EQ(runTool({QStringLiteral("initdb"), db, QStringLiteral("--demo")}, env, &out), 0) << out.toStdString();
    ASSERT_EQ(::chown(QFile::encodeName(db).constData(), 65534, 65534), 0);
    for (const QStringList &args : {QStringList{QStringLiteral("export"), QStringLiteral("--db"), db, QStringLiteral("--all"),
                                                QStringLiteral("--xlsx"), dir.filePath(QStringLiteral("x.xlsx"))},
                                    QStringList{QStringLiteral("backup"), QStringLiteral("--db"), db, dir.filePath(QStringLiteral("y.fbk"))}}) {
        EXPECT_EQ(runTool(args, env, &out), 1) << args.first().toStdString() << ": " << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("başka bir kullanıcıya ait"))) << out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.xlsx"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("y.fbk"))));
}

// As root the test plays the other user: a station of uid 65534 without
// XDG_RUNTIME_DIR finds /tmp/velmora-65534 prepared for it by someone else.
TEST(PrivateFiles, AStationRefusesARuntimeFolderUnderTmpThatIsNotItsOwn)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    const int uid = 65534;
    const QString folder = QStringLiteral("/tmp/velmora-%1").arg(uid);
    const QByteArray nativeFolder = QFile::encodeName(folder);
    QTemporaryDir dir; // for uid's configuration and the database
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), uid, uid), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_RUNTIME_DIR", "FIREBIRD", "FIREBIRD_LOCK", "ISC_USER", "ISC_PASSWORD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_DIALOGS"), QStringLiteral("stderr"));
    const QString db = home + QStringLiteral("/Sunvora.fdb");

    auto reset = [&] {
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder});
    };
    const QString other = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    ASSERT_EQ(::chown(QFile::encodeName(other).constData(), uid, uid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0700), 0);
    struct Case {
        const char *what;
        std::function<bool()> prepare;
        bool refused;
    };
    const Case cases[] = {
        /*0*/ {"another user's folder", [&] { return ::mkdir(nativeFolder.constData(), 0700) == 0; }, true},
        /*1*/ {"its own folder that others may write into",
               [&] {
                   return ::mkdir(nativeFolder.constData(), 0700) == 0 && ::chown(nativeFolder.constData(), uid, uid) == 0
                          && ::chmod(nativeFolder.constData(), 0777) == 0;
               },
               true},
        /*2*/ {"a link to its own folder", [&] { return ::symlink(QFile::encodeName(other).constData(), nativeFolder.constData()) == 0; }, true},
        /*3*/ {"no folder yet", [&] { return true; }, false},
    };
    int refusals = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        reset();
        ASSERT_TRUE(cases[i].prepare()) << "case " << i;
        QString out;
        // The station itself: the single-instance lock's folder.
        int station = -1;
        if (cases[i].refused) {
            station = runAs(QStringLiteral(VELMORA_SINGLE), {QStringLiteral("--database"), db}, env, &out, QString(), uid);
            EXPECT_EQ(station, 1) << "case " << i << " (" << cases[i].what << "): " << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Çalışma klasörü güvenli değil"))) << "case " << i << ": " << out.toStdString();
            EXPECT_FALSE(out.contains(QStringLiteral("ikinci defa"))) << "case " << i << ": " << out.toStdString();
        }
        // velmora-tool: the engine's lock folder lives there too.
        const int tool = runAs(QStringLiteral(VELMORA_TOOL), {QStringLiteral("initdb"), db}, env, &out, QString(), uid);
        if (cases[i].refused) {
            EXPECT_EQ(tool, 1) << "case " << i << ": " << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Çalışma klasörü güvenli değil"))) << "case " << i << ": " << out.toStdString();
            EXPECT_FALSE(QFile::exists(db)) << "case " << i;
            refusals += int(station == 1 && tool == 1);
        } else {
            EXPECT_EQ(tool, 0) << "case " << i << ": " << out.toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(nativeFolder.constData(), &st), 0);
            EXPECT_EQ(int(st.st_uid), uid);
            EXPECT_EQ(int(st.st_mode & 0777), 0700);
            QFile::remove(db);
        }
    }
    reset();
    std::cout << "private files: a runtime folder under /tmp refused by the station and velmora-tool in " << refusals
              << " of 3 unsafe cases" << std::endl;
}

} // namespace
