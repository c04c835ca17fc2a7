// The serial-port layer on a real pseudo-terminal: line settings, reads that
// never wait, writes, Windows-1254 on the line, and the failures an operator
// meets (missing device, not a serial device, empty name).
#include "scale/pty.h"
#include "scale/serialport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <termios.h>

using namespace velmora::scale;

// Plays both ends of a serial line: a PseudoTerminal publishes its slave under a symlink, and a
// SerialPort opens that link like a device. Bytes written to one end are compared with what the
// other end reads, and the line settings are read back through the master descriptor. The
// pseudo-terminal has to be opened before the port, since the link exists only from then on. The
// failure cases open a port on bad names and need no pseudo-terminal.
class SerialPortTest : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so the cases share it and each one picks its own link
    // names.
    QTemporaryDir m_dir;
    QString link(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Polls until the marker shows up or the time is over and returns what has come so far, with
    // anything read after the marker. A timeout is no failure here; it shows as a short text in
    // the caller's comparison.
    static QByteArray readFor(SerialPort &port, const QByteArray &until, int timeoutMs = 3000)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.contains(until) && t.elapsed() < timeoutMs) {
            got += port.readAvailable();
            // The pause runs the event loop between polls and is skipped once the marker is there.
            if (!got.contains(until))
                QTest::qWait(5);
        }
        return got;
    }

private Q_SLOTS:
    void baudTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rate");
        QTest::newRow("115200") << "115200" << 115200;
        QTest::newRow("110") << "110" << 110;
        QTest::newRow("14400") << "14400" << 14400;
        QTest::newRow("256000") << "256000" << 256000;
        QTest::newRow("not a rate") << "abc" << 9600;
        QTest::newRow("empty") << "" << 9600;
        QTest::newRow("unknown number") << "12345" << 9600;
        // The text is not trimmed, so the leading space makes it an unknown rate.
        QTest::newRow("padded") << " 115200" << 9600;
        QTest::newRow("custom any case") << "cUSTOM" << 31250;
    }
    void baudTable()
    {
        QFETCH(QString, text);
        QFETCH(int, rate);
        // 31250 is the custom rate handed in, which only the "Custom" text may give back. Texts
        // that are no listed rate end at 9600 instead, even when they are numbers, as 12345 is.
        QCOMPARE(baudRateFromText(text, 31250), rate);
    }

    void baudTextsAndWriteTimeout()
    {
        QCOMPARE(baudRateTexts().size(), 16);
        QCOMPARE(baudRateTexts().last(), QStringLiteral("Custom"));
        // A fixed 1000 ms plus 100 ms for each unit of the argument: 13 gives 1000 + 1300 = 2300.
        QCOMPARE(writeTimeoutMs(0), 1000);
        QCOMPARE(writeTimeoutMs(1), 1100);
        QCOMPARE(writeTimeoutMs(13), 2300);
    }

    void fixedLineSettingsOnOpen()
    {
        PseudoTerminal pty;
        QVERIFY2(pty.open(link("line")), qPrintable(pty.error()));
        SerialPort port;
        const PortSettings defaults;
        QCOMPARE(defaults.deviceName, QStringLiteral("COM1"));
        QCOMPARE(defaults.baudRate, 9600);
        port.setDeviceName(pty.linkPath());
        port.setBaudRate(115200);
        // Set up before open() so that it sees the first change. It counts one signal for opening
        // and one for closing; the setSettings() call in between adds none.
        QSignalSpy opened(&port, &SerialPort::openChanged);
        QVERIFY2(port.open(), qPrintable(port.lastError()));
        QVERIFY(port.isOpen());
        QCOMPARE(opened.size(), 1);
        QVERIFY(pty.peerConnected());

        termios t{};
        // On Linux the master descriptor reports the same termios that the port set on the slave,
        // so this sees the line itself and not what the port remembers.
        QCOMPARE(::tcgetattr(pty.masterFd(), &t), 0);
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
        QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
        QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
        QCOMPARE(cfgetospeed(&t), speed_t(B115200));

        // The port settings dialog's values apply to the open port at once.
        // (A pseudo-terminal keeps 8 bits without parity whatever is asked,
        // so the stop bits and the speed show it here.)
        PortSettings s = port.settings();
        s.dataBits = QSerialPort::Data7;
        s.stopBits = QSerialPort::TwoStop;
        s.baudRate = 2400;
        port.setSettings(s);
        QCOMPARE(port.settings().dataBits, QSerialPort::Data7);
        QCOMPARE(::tcgetattr(pty.masterFd(), &t), 0);
        QVERIFY(t.c_cflag & CSTOPB);
        QCOMPARE(cfgetospeed(&t), speed_t(B2400));

        QVERIFY(port.close());
        QVERIFY(!port.isOpen());
        QCOMPARE(opened.size(), 2);
        QVERIFY(port.close()); // closing a closed port does nothing
        // The hang-up reaches the master side on its own time, so it is waited for and not checked
        // at once.
        QTRY_VERIFY_WITH_TIMEOUT(!pty.peerConnected(), 2000);
    }

    void readsWithoutWaitingAndWrites()
    {
        PseudoTerminal pty;
        QVERIFY(pty.open(link("rw")));
        SerialPort port;
        port.setDeviceName(pty.linkPath());
        QVERIFY(port.open());

        QElapsedTimer t;
        t.start();
        QCOMPARE(port.readAvailable(), QByteArray()); // nothing on the line: returns at once
        // Nothing has been written yet, so a read that waited for data would have nothing to end
        // it.
        QVERIFY(t.elapsed() < 100);

        QVERIFY(pty.write("+  1.234\r\n"));
        QCOMPARE(readFor(port, "\n"), QByteArray("+  1.234\r\n"));

        QVERIFY(port.write("$"));
        QCOMPARE(pty.read(2000), QByteArray("$"));
        QVERIFY(port.write(QByteArray())); // empty: nothing written
        QCOMPARE(pty.read(50), QByteArray());

        // Windows-1254 both ways
        QVERIFY(port.writeText(QStringLiteral("Ğİş")));
        // One byte for each letter: Ğ is D0, İ is DD, ş is FE. UTF-8 would send two bytes for
        // each.
        QCOMPARE(pty.read(2000), QByteArray("\xD0\xDD\xFE"));
        // DD is İ and FD is ı; 81 has no character in Windows-1254 and comes out as U+FFFD, the
        // replacement character.
        QVERIFY(pty.write("\xDD\xFD\x81"));
        QString text;
        // The macro evaluates its expression again and again, so the += gathers characters that
        // arrive in separate reads.
        QTRY_VERIFY_WITH_TIMEOUT((text += port.readText()).size() >= 3, 3000);
        QCOMPARE(text, QString::fromUtf8("İı\xEF\xBF\xBD"));

        // The check mark has no Windows-1254 code: the write fails, the error names the character
        // and no byte reaches the line.
        QVERIFY(!port.writeText(QStringLiteral("✓")));
        QVERIFY(port.lastError().contains(QStringLiteral("✓")));
        QCOMPARE(pty.read(50), QByteArray());

        QVERIFY(!port.open()); // already open
        QVERIFY(!port.lastError().isEmpty());
        port.close();
        QVERIFY(!port.write("$"));
        QVERIFY(!port.lastError().isEmpty());
        // A closed port reads as empty, just like a quiet line, so an empty read alone does not
        // tell the two apart.
        QCOMPARE(port.readAvailable(), QByteArray());
    }

    void reopensAfterClose()
    {
        PseudoTerminal pty;
        QVERIFY(pty.open(link("again")));
        SerialPort port;
        port.setDeviceName(pty.linkPath());
        // The same port and pseudo-terminal serve all rounds, so the link must outlast each close.
        // Every round reads its frame to the end and leaves nothing for the next.
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(port.open(), qPrintable(port.lastError()));
            QVERIFY(pty.write("+  0.500\r\n"));
            QCOMPARE(readFor(port, "\n"), QByteArray("+  0.500\r\n"));
            QVERIFY(port.close());
        }
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such-device"));
        QTest::newRow("number only") << "3";
        QTest::newRow("windows name") << "COM3";
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "  ";
        // This one exists and can be opened, but it is no terminal and has no line settings to
        // change.
        QTest::newRow("not a serial device") << "/dev/null";
        QTest::newRow("a folder") << m_dir.path();
    }
    void openFailures()
    {
        QFETCH(QString, device);
        SerialPort port;
        port.setDeviceName(device);
        QSignalSpy opened(&port, &SerialPort::openChanged);
        QVERIFY(!port.open());
        QVERIFY(!port.isOpen());
        QVERIFY(!port.lastError().isEmpty());
        // The port never became open, so there is no change to signal.
        QCOMPARE(opened.size(), 0);
    }

    void ptyLinkIsPublishedAndRemoved()
    {
        const QString path = link("published");
        {
            PseudoTerminal pty;
            QVERIFY(pty.open(path));
            QCOMPARE(QFileInfo(path).symLinkTarget(), pty.slavePath());
            // The first terminal is still open when its link is taken over. At the end of the
            // block the second is destroyed before the first, and after both the link must be
            // gone.
            PseudoTerminal second; // replaces a symlink
            QVERIFY(second.open(path));
            QCOMPARE(QFileInfo(path).symLinkTarget(), second.slavePath());
        }
        QVERIFY(!QFileInfo(path).isSymLink());
        QFile regular(link("regular"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.close();
        PseudoTerminal pty;
        QVERIFY(!pty.open(regular.fileName())); // never replaces a file that is not a symlink
        QVERIFY(QFileInfo(regular.fileName()).isFile());
    }
};

QTEST_GUILESS_MAIN(SerialPortTest)
#include "serialport_test.moc"
