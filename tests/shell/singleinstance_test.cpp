// The single-instance lock "Velmora": in one process, and between real
// `velmora-single` processes, the second refused while the first runs and the
// next one starting after the first was killed with SIGKILL.
#include "station_db.h"

#include "shell/capslock.h"
#include "shell/singleinstance.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

using namespace velmora;
using namespace velmora::shell;

namespace {

// The pid holding a flock on `path`, from /proc/locks; 0 when none.
qint64 lockHolder(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray inodeSuffix = ':' + QByteArray::number(qulonglong(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF"
        if (f.size() >= 6 && f[1] == "FLOCK" && f[5].endsWith(inodeSuffix))
            return f[4].toLongLong();
    }
    return 0;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lockInOneProcess()
    {
        QTemporaryDir dir;
        SingleInstanceLock first(QStringLiteral("Velmora"), dir.path());
        QVERIFY(first.tryLock());
        QCOMPARE(first.path(), dir.filePath(QStringLiteral("Velmora")));
        {
            SingleInstanceLock second(QStringLiteral("Velmora"), dir.path());
            QVERIFY(!second.tryLock());
        }
        QVERIFY(first.isLocked());
    }

    void lockReleasedWithItsOwner()
    {
        QTemporaryDir dir;
        {
            SingleInstanceLock first(QStringLiteral("Velmora"), dir.path());
            QVERIFY(first.tryLock());
        }
        SingleInstanceLock next(QStringLiteral("Velmora"), dir.path());
        QVERIFY(next.tryLock());
    }

    // The i keys follow Turkish rules: the dotted key gives İ and i, the
    // dotless one I and ı. An "I" is the dotless key's only where the platform
    // says its key gives ı (a Turkish keyboard); a US keyboard's i key gives
    // "I" with Shift or its own Caps Lock, and stays the dotted i.
    void capsLockText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("keyboardCaps");
        QTest::addColumn<QString>("keyLetter"); // what the key gives plain, where known
        QTest::addColumn<QString>("result");
        const QString dotless = QStringLiteral("ı");
        QTest::newRow("0 i") << "i" << false << false << "" << QStringLiteral("İ");
        QTest::newRow("1 ı") << dotless << false << false << "" << "I";
        QTest::newRow("2 ş ğ ü ö ç") << QStringLiteral("şğüöç") << false << false << "" << QStringLiteral("ŞĞÜÖÇ");
        QTest::newRow("3 shift, Turkish i key") << QStringLiteral("İ") << true << false << "i" << "i";
        QTest::newRow("4 shift, US i key") << "I" << true << false << "" << "i";
        QTest::newRow("4b shift, US i key named") << "I" << true << false << "i" << "i";
        QTest::newRow("4c shift, Turkish ı key") << "I" << true << false << dotless << dotless;
        QTest::newRow("5 digits stay") << "7" << false << false << "" << "7";
        // The keyboard's own Caps Lock on too: the operator switched it off
        // with the key, and letters come out small, capitals with Shift.
        QTest::newRow("6 keyboard caps on too, US i key") << "I" << false << true << "" << "i";
        QTest::newRow("6a keyboard caps on too, Turkish ı key") << "I" << false << true << dotless << dotless;
        QTest::newRow("6b keyboard caps on too, shift") << "i" << true << true << "" << QStringLiteral("İ");
        QTest::newRow("6c keyboard caps on too, other letters") << "KAR" << false << true << "" << "kar";
        QTest::newRow("7 empty") << "" << false << false << "" << "";
        QTest::newRow("8 a word") << "kasiyer" << false << false << "" << QStringLiteral("KASİYER");
    }
    void capsLockText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, shift);
        QFETCH(bool, keyboardCaps);
        QFETCH(QString, keyLetter);
        QFETCH(QString, result);
        QCOMPARE(CapsLock::apply(typed, shift, keyboardCaps, keyLetter.isEmpty() ? QChar() : keyLetter[0]), result);
    }

    void secondStationRefusedUntilTheFirstIsKilled()
    {
        testing::StationDb db;
        db.fillShop();
        QTemporaryDir home;
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMORA_DIALOGS"), QStringLiteral("stderr"));
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        const QString lockFile = runtime + QStringLiteral("/velmora/Velmora");
        const QStringList args{QStringLiteral("--database"), db.path};

        auto start = [&](QProcess &p) {
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(QFileInfo(db.path).absolutePath());
            p.start(QStringLiteral(VELMORA_SINGLE_BINARY), args);
            return p.waitForStarted(10000);
        };

        QProcess first;
        QVERIFY(start(first));
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lockFile), first.processId(), 20000);

        QProcess second;
        QVERIFY(start(second));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(QString::fromUtf8(second.readAllStandardError())
                     .contains(QStringLiteral("Etiket Programı Çalışıyor programı ikinci defa açmaya çalışıyorsunuz")),
                 "the second copy did not show the message");
        QCOMPARE(first.state(), QProcess::Running); // the first is unaffected

        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));

        QProcess third;
        QVERIFY(start(third));
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lockFile), third.processId(), 20000);
        QTest::qWait(1500); // past the opening of its database
        QCOMPARE(third.state(), QProcess::Running);
        const QString said = QString::fromUtf8(third.readAllStandardError());
        QVERIFY2(!said.contains(QStringLiteral("Çalışıyor")) && !said.contains(QStringLiteral("FİREBİRD")),
                 qPrintable(said));
        third.kill();
        third.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "singleinstance_test.moc"
