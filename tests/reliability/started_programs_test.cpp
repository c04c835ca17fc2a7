// Programs the station starts get nothing of its secrets: with the database
// password in ISC_PASSWORD (as the README's server setup gives it) and a user
// in ISC_USER, the database client installer that the station starts when
// its database cannot be opened, and any program started the way the browser
// and the spreadsheet application are, see neither variable in their
// environment and hold none of the station's open files (the database, the
// engine's lock files). Each started program writes what it got to a file,
// which the test reads back.
#include "core/startprogram.h"
#include "station_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

const QString kSecret = QStringLiteral("gizli-Parola-7319");

// A program that writes its environment and its open files to `out` (whole,
// by a rename) and ends.
QString reportingProgram(const QString &folder, const QString &name, const QString &out)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QStringLiteral("#!/bin/sh\n"
                           "{ echo '== environment'; env; echo '== files'; ls -l /proc/$$/fd/; echo \"== arguments $*\"; } > '%1.tmp'\n"
                           "mv '%1.tmp' '%1'\n")
                .arg(out)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the program wrote, once it is there (empty after 30 s).
QString readReport(const QString &out)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(out) && t.elapsed() < 30000)
        QThread::msleep(20);
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The report holds no secret, no database file and no lock file of `folder`.
void expectNothingOfTheStation(const QString &report, const QString &folder, const std::string &what)
{
    ASSERT_FALSE(report.isEmpty()) << what << ": the program did not run";
    const QString environment = report.section(QStringLiteral("== files"), 0, 0);
    const QString files = report.section(QStringLiteral("== files"), 1);
    EXPECT_FALSE(environment.contains(QLatin1String("\nISC_PASSWORD="))) << what << "\n" << report.toStdString();
    EXPECT_FALSE(environment.contains(QLatin1String("\nISC_USER="))) << what << "\n" << report.toStdString();
    EXPECT_FALSE(report.contains(kSecret)) << what << "\n" << report.toStdString();
    // The program's own files (its script, its output) lie in the folder too.
    EXPECT_FALSE(files.contains(QLatin1String(".fdb")) || files.contains(folder + QStringLiteral("/lock/")))
        << what << ": the station's files are open in it\n" << files.toStdString();
}

// The station program with its database password in the environment and a
// database it cannot open: the login screen starts the installer.
TEST(StartedPrograms, TheInstallerGetsNeitherThePasswordNorTheStationsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = stationEnvironment(dir.path(), kSecret);
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("VELMORA"));
    env.insert(QStringLiteral("VELMORA_DIALOGS"), QStringLiteral("stderr"));
    const QString out = dir.filePath(QStringLiteral("installer.out"));
    const QString installer = reportingProgram(dir.path(), QStringLiteral("kurulum"), out);
    QDir().mkpath(dir.filePath(QStringLiteral("config/velmora")));
    QFile ini(dir.filePath(QStringLiteral("config/velmora/station.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[installer]\nlogin=%1\nmain=%1\n").arg(installer).toUtf8());
    ini.close();
    // Not a database: the engine opens its lock files and the file, and fails.
    const QString database = dir.filePath(QStringLiteral("bozuk.fdb"));
    QFile bad(database);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(16384, 'x'));
    bad.close();

    QProcess station;
    station.setProcessEnvironment(env);
    station.setWorkingDirectory(dir.path());
    station.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), {QStringLiteral("--database"), database});
    ASSERT_TRUE(station.waitForStarted(10000));
    const QString report = readReport(out);
    station.waitForFinished(30000);
    expectNothingOfTheStation(report, dir.path(), "installer");
}

// The browser and the spreadsheet application are started through the
// desktop's opener the same way: here a program in its place, started from
// a process that has the password in its environment and a file of the
// folder open without close-on-exec.
TEST(StartedPrograms, TheDesktopOpenerGetsNeitherThePasswordNorOpenFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("opener.out"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    reportingProgram(bin, QStringLiteral("xdg-open"), out);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    qputenv("ISC_PASSWORD", kSecret.toUtf8());
    qputenv("ISC_USER", "VELMORA");
    const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("acik.fdb"))).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);

    const QString opener = desktopOpener();
    EXPECT_EQ(opener, QDir(bin).filePath(QStringLiteral("xdg-open")));
    EXPECT_TRUE(startProgram(opener, {QStringLiteral("http://www.orvel.com.tr")}));
    const QString report = readReport(out);
    ::close(fd);
    qunsetenv("ISC_PASSWORD");
    qunsetenv("ISC_USER");
    qputenv("PATH", path);
    expectNothingOfTheStation(report, dir.path(), "desktop opener");
    EXPECT_TRUE(report.contains(QLatin1String("== arguments http://www.orvel.com.tr"))) << report.toStdString();
}

} // namespace
