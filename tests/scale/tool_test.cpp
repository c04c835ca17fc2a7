// velmora-tool weigh and scale-sim, run as processes the way scripts use them.
#include "scale/serialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Runs the built tool as a child process and checks what a script can see of it: exit code, output
// and the published link. The weigh cases send one JSON document on standard input and compare the
// "states" array that comes back, one entry for each step, with the screen carried from step to
// step. The simulator case keeps its process running, follows its status lines, sends it a command
// and talks to it through a SerialPort on its link. Input or options that the tool refuses end in
// exit code 2.
class ScaleToolTest : public QObject {
    Q_OBJECT
private:
    // Returns the tool's output as an object. Output that is no JSON object gives an empty one, so
    // the callers' checks on "states" then fail too.
    static QJsonObject weigh(const QByteArray &json, int expectedExit = 0)
    {
        QProcess p;
        p.start(QStringLiteral(VELMORA_TOOL), {QStringLiteral("weigh")});
        p.write(json);
        // Marks the end of the input; a reader that takes everything up to the end would otherwise
        // keep waiting.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        if (p.exitCode() != expectedExit)
            qWarning() << p.readAllStandardError();
        // QCOMPARE leaves its function with a plain return, which does not compile in one that
        // returns a value; the lambda gives it a void function. A mismatch marks the test as
        // failed, but weigh() still goes on to return the output.
        [&] { QCOMPARE(p.exitCode(), expectedExit); }();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

private Q_SLOTS:
    void weighRunsTheStepsOfTheIssue()
    {
        const QJsonObject o = weigh(R"({"scaleType":"TEM","decimals":"3","price":"10","saleType":"KİLO",
            "mode":"Tartılı İşlem","state":{"weightDisplay":"prtkpl","amountDisplay":"5,00"},
            "steps":[{"poll":"+  1.234\r\n"},{"poll":"+  1.2"},{"transfer":{}},{"enterWeight":{"answer":"9"}}]})");
        const QJsonArray states = o.value(QLatin1String("states")).toArray();
        QCOMPARE(states.size(), 4);
        const QJsonObject first = states[0].toObject();
        QCOMPARE(first.value("weightDisplay").toString(), QStringLiteral("1.234"));
        // 1.234 times the price 10, in the two-decimal mask with a comma.
        QCOMPARE(first.value("amountDisplay").toString(), QStringLiteral("12,34"));
        QCOMPARE(first.value("weightBox").toString(), QStringLiteral("1234"));
        // The box takes the amount shown before the poll, here the 5,00 of the starting state, and
        // not the new 12,34.
        QCOMPARE(first.value("amountBox").toString(), QStringLiteral("5,00"));
        // A plus frame leaves the manual box alone; the transfer step fills it.
        QCOMPARE(first.value("manualWeightBox").toString(), QString());
        QCOMPARE(first.value("rawChunk").toString(), QStringLiteral("+  1.234\r\n"));
        QCOMPARE(first.value("messages").toArray(), QJsonArray());
        const QJsonObject second = states[1].toObject(); // a split frame: only the raw chunk changes
        QCOMPARE(second.value("rawChunk").toString(), QStringLiteral("+  1.2"));
        QCOMPARE(second.value("weightDisplay").toString(), QStringLiteral("1.234"));
        // The cut frame left 1.234 on the display, and the transfer turns that into 1234 grams.
        QCOMPARE(states[2].toObject().value("manualWeightBox").toString(), QStringLiteral("1234"));
        // the scale path: the answer is not asked for
        QCOMPARE(states[3].toObject().value("manualWeightBox").toString(), QStringLiteral("1234"));
    }

    void weighManualPathAndDefaults()
    {
        // Port closed, no reading: the manual path; "decimals" defaults to empty, so no kilograms.
        QJsonObject o = weigh(R"({"saleType":"KİLO","portOpen":false,"state":{"weightDisplay":"prtkpl"},
            "steps":[{"enterWeight":{"answer":"1.250"}},{"poll":"+  1.234\r\n"}]})");
        QJsonArray states = o.value("states").toArray();
        QCOMPARE(states[0].toObject().value("manualWeightBox").toString(), QStringLiteral("1250"));
        // Kilograms are worked out only for the decimal setting "3". The run below sets it, and
        // the same 1250 grams give 1,25.
        QCOMPARE(states[0].toObject().value("weightBox").toString(), QStringLiteral("0"));
        QCOMPARE(states[1].toObject().value("weightDisplay").toString(), QStringLiteral("prtkpl")); // closed port
        QCOMPARE(states[1].toObject().value("rawChunk").toString(), QString());

        o = weigh(R"({"saleType":"KİLO","decimals":"3","state":{"weightDisplay":"prtkpl"},"terazili":false,
            "steps":[{"enterWeight":{"answer":"1.250"}},{"enterWeight":{"answer":"kilo"}},{"enterWeight":{}}]})");
        states = o.value("states").toArray();
        QCOMPARE(states[0].toObject().value("manualWeightBox").toString(), QStringLiteral("1250"));
        QCOMPARE(states[0].toObject().value("weightBox").toString(), QStringLiteral("1,25"));
        QCOMPARE(states[1].toObject().value("messages").toArray(),
                 QJsonArray{QStringLiteral("'kilo' geçerli bir sayı değil")});
        // The refused answer changes no box, so the 1250 of the step before is still there.
        QCOMPARE(states[1].toObject().value("manualWeightBox").toString(), QStringLiteral("1250"));
        // A step without an "answer" counts as an empty one. The list holds this step's message
        // only, not the one about 'kilo'.
        QCOMPARE(states[2].toObject().value("messages").toArray(),
                 QJsonArray{QStringLiteral("'' geçerli bir sayı değil")});
    }

    // An array where an object is expected, broken JSON and an unknown step name are all refused
    // with the same code.
    void weighRefusesMalformedInput()
    {
        weigh("[1,2]", 2);
        weigh("{", 2);
        weigh(R"({"steps":[{"jump":1}]})", 2);
    }

    void simulatorStreamsAnswersAndReports()
    {
        // The process id keeps test runs going on at the same time from sharing a link.
        const QString link = QStringLiteral("/tmp/vst%1").arg(::getpid());
        QTemporaryDir dir;
        QFile script(dir.filePath(QStringLiteral("weights.txt")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("# ms command\n0 0.500\n300 -1.5\n");
        // Closing flushes the script to disk before the simulator is started on it.
        script.close();

        QProcess sim;
        sim.start(QStringLiteral(VELMORA_TOOL), {QStringLiteral("scale-sim"), QStringLiteral("--link"), link,
                                                 QStringLiteral("--type"), QStringLiteral("CAS"),
                                                 QStringLiteral("--script"), script.fileName()});
        QString out;
        // The output is gathered and never cleared, so a text printed earlier also satisfies a
        // later wait. The order matters: "disconnected" contains "connected", so the connection
        // has to be awaited before the port is closed.
        const auto waitFor = [&](const QString &text) {
            return QTest::qWaitFor([&] {
                out += QString::fromUtf8(sim.readAllStandardOutput());
                return out.contains(text);
            }, 5000);
        };
        // The link can be opened only after this line has been printed.
        QVERIFY(waitFor(QStringLiteral("ready ") + link));
        QVERIFY(QFileInfo(link).isSymLink());
        // Waits for the script's last weight, so that the answer to "$" below is -1.5 and not the
        // earlier 0.500.
        QVERIFY(waitFor(QStringLiteral("weight -1.500")));

        velmora::scale::SerialPort port;
        port.setDeviceName(link);
        QVERIFY2(port.open(), qPrintable(port.lastError()));
        QVERIFY(waitFor(QStringLiteral("connected")));
        QVERIFY(port.write("$"));
        QByteArray got;
        QVERIFY(QTest::qWaitFor([&] { return (got += port.readAvailable()).contains('\n'); }, 5000));
        // The minus stands right before the number, which has two integer digits and three
        // decimals: -1.5 becomes -01.500.
        QCOMPARE(got, QByteArray(" -01.500\r\n")); // the default frame of a "CAS" scale
        QVERIFY(waitFor(QStringLiteral("received $")));
        QVERIFY(port.write("1234\r\n\xDD"));
        // Control and non-ASCII bytes are reported as escapes, so a received line end does not
        // break the status line.
        QVERIFY(waitFor(QStringLiteral("received 1234\\r\\n\\xdd")));
        // The tool gets the backslash escapes as text and decodes them; only the last \n is a real
        // line end and closes the command. \x20 is a space, which with the one after it gives the
        // two spaces of the frame.
        sim.write("raw +\\x20 7.000\\r\\n\n");
        // Without this the line end of the earlier frame would end the wait at once.
        got.clear();
        QVERIFY(QTest::qWaitFor([&] { return (got += port.readAvailable()).contains('\n'); }, 5000));
        QCOMPARE(got, QByteArray("+  7.000\r\n"));
        port.close();
        QVERIFY(waitFor(QStringLiteral("disconnected")));

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        // terminate() sends SIGTERM on Unix, so the simulator has to remove its link on that
        // signal too.
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    void simulatorRefusesBadOptions()
    {
        QProcess p;
        p.start(QStringLiteral(VELMORA_TOOL), {QStringLiteral("scale-sim"), QStringLiteral("--type"), QStringLiteral("XYZ"),
                                               QStringLiteral("--link"), QStringLiteral("/tmp/x")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        // A QProcess can be started again only after its last run has ended, which the wait above
        // ensures. This run names no link at all.
        p.start(QStringLiteral(VELMORA_TOOL), {QStringLiteral("scale-sim")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(ScaleToolTest)
#include "tool_test.moc"
