// The session bus as libdbus would find it, and what the station tells
// libdbus where it would find none: a table of environments (an address, the
// user's bus socket, an X display with or without dbus-launch), and the
// environment put back afterwards.
#include "shell/sessionbus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora::shell;

namespace {

// The variables the tests change. init() and cleanup() walk them by index together with m_saved
// and m_had, and the count 4 is written out in both arrays and both loops, so a name added here
// needs all four widened.
const char *const kVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "PATH"};

// A listening unix socket at `path`, closed with the object.
class UnixSocket {
public:
    // When bind or listen fails, the descriptor is closed and m_fd goes back to -1, which is what
    // ok() reports. A failed socket() call ends the same way, since bind refuses -1.
    explicit UnixSocket(const QByteArray &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // qstrncpy writes at most the size of sun_path, closing zero included, so the path must be
        // shorter than that array to be bound under its full name.
        qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 1) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~UnixSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A failed QVERIFY in here returns from this helper alone: the failure is recorded, but the
// calling test runs on.
void makeExecutable(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 1\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class SessionBusTest : public QObject {
    Q_OBJECT

    QByteArray m_saved[4];
    // Tells an unset variable from an empty one, which qgetenv does not: it gives an empty array
    // for both.
    bool m_had[4] = {};

private Q_SLOTS:
    void init()
    {
        for (int i = 0; i < 4; ++i) {
            m_had[i] = qEnvironmentVariableIsSet(kVariables[i]);
            m_saved[i] = qgetenv(kVariables[i]);
        }
    }
    // Qt Test calls this after each row, also after one that a failed check ended early, so no
    // row's environment reaches the next.
    void cleanup()
    {
        for (int i = 0; i < 4; ++i) {
            if (m_had[i])
                qputenv(kVariables[i], m_saved[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }

    void reach_data()
    {
        QTest::addColumn<QByteArray>("address"); // "-": unset
        QTest::addColumn<QString>("runtimeBus"); // "socket", "file" or ""
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QString>("dbusLaunch"); // "fixed", "path" or ""
        QTest::addColumn<bool>("reachable");

        QTest::newRow("an address") << QByteArray("unix:path=/somewhere/bus") << "" << QByteArray(":0") << "" << true;
        QTest::newRow("the user's bus socket") << QByteArray("-") << "socket" << QByteArray(":0") << "" << true;
        QTest::newRow("a file where the socket would be") << QByteArray("-") << "file" << QByteArray(":0") << "" << false; // left alone
        QTest::newRow("dbus-launch at its own path") << QByteArray("-") << "" << QByteArray(":0") << "fixed" << true;
        QTest::newRow("dbus-launch on the PATH") << QByteArray("-") << "" << QByteArray(":0") << "path" << true;
        QTest::newRow("no dbus-launch") << QByteArray("-") << "" << QByteArray(":0") << "" << false;
        // Empty counts as no address: the guard names the runtime folder's socket, and afterwards
        // the variable must be set and empty again, not unset.
        QTest::newRow("an empty address, no dbus-launch") << QByteArray("") << "" << QByteArray(":0") << "" << false;
        QTest::newRow("dbus-launch but no display") << QByteArray("-") << "" << QByteArray("-") << "path" << false;
    }

    void reach()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, runtimeBus);
        QFETCH(QByteArray, display);
        QFETCH(QString, dbusLaunch);
        QFETCH(bool, reachable);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(bin));
        // Declared after dir, so the socket is closed before its folder is removed.
        std::unique_ptr<UnixSocket> socket;
        if (runtimeBus == QLatin1String("socket")) {
            socket = std::make_unique<UnixSocket>(QFile::encodeName(runtime + QStringLiteral("/bus")));
            QVERIFY(socket->ok());
        } else if (runtimeBus == QLatin1String("file")) {
            QFile f(runtime + QStringLiteral("/bus"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Lies beside bin, not in it, so the PATH does not lead here; the "fixed" row is reachable
        // only through the path passed as argument.
        const QString fixed = dir.filePath(QStringLiteral("dbus-launch"));
        if (dbusLaunch == QLatin1String("fixed"))
            makeExecutable(fixed);
        else if (dbusLaunch == QLatin1String("path"))
            makeExecutable(bin + QStringLiteral("/dbus-launch"));

        if (address == "-")
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        if (display == "-")
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
        // The first entry is a folder that is never made, so the search has to go on to bin.
        // Replacing the whole PATH keeps a dbus-launch installed on the machine out of the result.
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("empty")) + QLatin1Char(':') + bin));
        const QByteArray fixedPath = QFile::encodeName(fixed);

        // Asked before the guard exists: where the guard speaks it sets an address, and a set
        // address alone counts as within reach, as the first row shows.
        QCOMPARE(sessionBusWithinReach(fixedPath.constData()), reachable);
        {
            // Said only where nothing is at the socket's path.
            const bool says = !reachable && runtimeBus.isEmpty();
            // With "file" nothing is reachable, yet runtimeBus is not empty, so says is false and
            // the address must stay unset.
            const UnreachableSessionBus guard(fixedPath.constData());
            QCOMPARE(guard.said(), says);
            if (!says)
                QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), address == "-" ? QByteArray() : address);
            else // the user's bus socket, which is not there
                QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + QFile::encodeName(runtime) + "/bus");
        }
        // Put back as it was: unset stays unset, empty stays empty.
        QCOMPARE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), address != "-");
        if (address != "-")
            QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), address);
    }

    // Without a runtime folder the address names the standard one, unless
    // something is there (a bus libdbus would not have used).
    void standardRuntimeFolder()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("DISPLAY", ":0");
        qputenv("PATH", "/nonexistent");
        const QByteArray standard = "/run/user/" + QByteArray::number(uint(::getuid())) + "/bus";
        // exists() follows links and gives false for one whose target is gone; the second test
        // counts such a link as occupied too.
        const bool occupied = QFileInfo::exists(QFile::decodeName(standard)) || QFileInfo(QFile::decodeName(standard)).isSymLink();
        const UnreachableSessionBus guard("/nonexistent/dbus-launch");
        QCOMPARE(guard.said(), !occupied);
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), occupied ? QByteArray() : "unix:path=" + standard);
    }
};

QTEST_GUILESS_MAIN(SessionBusTest)
#include "sessionbus_test.moc"
