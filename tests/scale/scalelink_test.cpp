// The scale link of the main screen end to end: a real embedded database with
// the scale settings row, ScaleLink on a ScreenBoard with scripted dialogs, and
// `velmora-tool scale-sim` on a real pseudo-terminal as the scale.
#include "hand_scale.h"
#include "scale/pty.h"
#include "scale/scalesim.h"
#include "scale_simulator.h"
#include "scale/scalelink.h"
#include "scale/scalenames.h"

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::scale;
namespace n = velmora::scale::names;

namespace {

using Simulator = velmora::testing::ScaleSimulator;

// For as long as it lives, this thread honours file permissions even when it
// runs as root (which otherwise opens any device): it drops the capabilities
// that override them from its effective set and puts them back at the end.
class FilePermissionsApply {
public:
    FilePermissionsApply()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_changed = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~FilePermissionsApply()
    {
        if (m_changed)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

// CPU time this process used so far, in seconds (all its threads).
double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

class ScaleLinkTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_dbPath;
    int m_counter = 0;

    std::unique_ptr<store::StationData> m_data;
    std::unique_ptr<ScreenBoard> m_board;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScaleLink> m_link;
    std::unique_ptr<velmora::testing::HandScale> m_hand;

    // A short device path: TAKAS.TOPTANCI holds 20 characters.
    QString newLink() { return QStringLiteral("/tmp/vsc%1-%2").arg(::getpid() % 100000).arg(++m_counter); }

    void settingsRow(const QString &device, const QString &baud = QStringLiteral("9600"),
                     const QString &type = QStringLiteral("TEM"), const QString &sendValue = QStringLiteral("1234"))
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(m_dbPath);
        c.open(store::ConnectionSettings{});
        c.execute(QStringLiteral("delete from TAKAS"));
        c.execute(QStringLiteral("insert into TAKAS (BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI) values (:B, 'TERAZİ 1', :G, :K, :T)"),
                  {{"B", sendValue}, {"G", type}, {"K", baud}, {"T", device}});
        c.close();
    }

    QString stored(const QString &column)
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(m_dbPath);
        c.open(store::ConnectionSettings{});
        const auto rows = c.query(QStringLiteral("select %1 from TAKAS").arg(column));
        c.close();
        return rows.empty() ? QStringLiteral("<no row>") : rows.front().value(column).toString();
    }

    // The station as the main screen holds it after login.
    void openStation()
    {
        m_data = std::make_unique<store::StationData>();
        m_data->openWorking(m_dbPath, store::ConnectionSettings{});
        m_board = std::make_unique<ScreenBoard>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_link = std::make_unique<ScaleLink>(*m_board, *m_data, *m_dialogs);
        m_board->setText(n::price, QStringLiteral("10"));
        m_board->setText(n::saleType, QStringLiteral("KİLO"));
        m_board->setText(n::productMode, QStringLiteral("Tartılı İşlem"));
    }

    // F6 with the simulator running on `link`.
    void connectScale()
    {
        m_dialogs->clear();
        QVERIFY(m_board->click(n::connect));
        QVERIFY2(m_link->isOpen(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    }

    // Writes `frame` every 200 ms, as a scale sends, until the display shows
    // `display` (3 s at most).
    bool sendUntilShown(PseudoTerminal &far, const QByteArray &frame, const QString &display)
    {
        for (int i = 0; i < 15; ++i) {
            if (!far.write(frame))
                return false;
            if (QTest::qWaitFor([&] { return m_board->text(n::weightDisplay) == display; }, 200))
                return true;
        }
        return false;
    }

    // The station connected (F6) to a scale the test writes by hand, on the
    // test's clock, with the silence limit given.
    void connectHandScale(const QString &type, qint64 silenceMs)
    {
        const QString link = newLink();
        m_hand = std::make_unique<velmora::testing::HandScale>();
        QVERIFY2(m_hand->open(link), qPrintable(m_hand->pty.error()));
        settingsRow(link, QStringLiteral("9600"), type);
        openStation();
        m_hand->drive(*m_link, *m_board);
        FreshnessRules rules;
        rules.silenceLimitMs = silenceMs;
        m_link->setFreshnessRules(rules);
        connectScale();
        m_dialogs->clear();
        // "TEM": a poll of a quiet line, so that what comes next begins with a
        // frame of its own ("CAS": the station's own request does that).
        if (type != kScaleTypeCas)
            QVERIFY(m_hand->send(0));
    }

    // "MS FRAME" (escapes as the simulator's: \r \n \xHH): the scale sends
    // FRAME at MS; "MS": a poll with nothing new; "MS ask": the "CAS" request.
    void runSteps(const QStringList &steps)
    {
        for (const QString &step : steps) {
            const qint64 ms = step.section(QLatin1Char(' '), 0, 0).toLongLong();
            const QString rest = step.section(QLatin1Char(' '), 1);
            if (rest == QLatin1String("ask")) {
                m_hand->now = ms;
                m_link->requestCasWeight();
                QByteArray sent;
                QVERIFY(QTest::qWaitFor([&] { return (sent += m_hand->received()).size() >= 1; }, 2000));
                QCOMPARE(sent, QByteArray("$"));
            } else {
                QVERIFY2(m_hand->send(ms, unescape(rest)), qPrintable(step));
            }
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        store::prepareEmbeddedEngine();
        store::createDatabase(m_dir.filePath(QStringLiteral("template.fdb")));
    }

    // A fresh copy of an empty station database for each test.
    void init()
    {
        m_dbPath = m_dir.filePath(QStringLiteral("station%1.fdb").arg(++m_counter));
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("template.fdb")), m_dbPath));
    }

    void cleanup()
    {
        m_link.reset();
        m_hand.reset();
        m_dialogs.reset();
        m_board.reset();
        m_data.reset();
        QFile::remove(m_dbPath);
    }

    // Frame sequences through the real link on a pseudo-terminal, on the
    // test's clock: what the weight display and the weight box show, whether
    // the display is greyed as old, the status line, the reading's state and
    // whether F7/F8 would take the weight at once (fresh and at rest).
    void frameSequences_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("silenceMs");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("old");
        QTest::addColumn<QString>("weightBox");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("takes");
        QTest::addColumn<QString>("status");
        const QString tem = QStringLiteral("TEM"), cas = QStringLiteral("CAS");
        const int fresh = int(ReadingState::Fresh), stale = int(ReadingState::Stale),
                  overload = int(ReadingState::Overload), unit = int(ReadingState::WrongUnit);
        const QString f1234 = QStringLiteral(" +  1.234\\r\\n");
        const auto every = [](int from, int to, int step, const QString &frame) {
            QStringList l;
            for (int t = from; t <= to; t += step)
                l << QString::number(t) + frame;
            return l;
        };
        const QString silent1 = text::scaleSilent(1000);

        // Silence.
        QTest::newRow("steady frames") << tem << 1000 << every(0, 600, 200, f1234) << "1.234" << false << "1234"
                                       << fresh << true << "";
        QTest::newRow("silent for exactly the limit: still fresh")
            << tem << 1000 << every(0, 600, 300, f1234) + QStringList{"1600"} << "1.234" << false << "1234" << fresh
            << true << "";
        QTest::newRow("silent past the limit: stale, greyed, weight box empty")
            << tem << 1000 << every(0, 600, 300, f1234) + QStringList{"1601"} << "1.234" << true << "" << stale
            << false << silent1;
        QTest::newRow("the first new frame brings it back (at rest anew)")
            << tem << 1000 << every(0, 600, 300, f1234) + QStringList{"5000", "5100 +  1.240\\r\\n"} << "1.240"
            << false << "1240" << fresh << false << "";
        QTest::newRow("a minute of silence with the limit off: taken as it is")
            << tem << 0 << QStringList{"0" + f1234, "60000"} << "1.234" << false << "1234" << fresh << true << "";
        QTest::newRow("a limit of 2,5 seconds")
            << tem << 2500 << every(0, 600, 300, f1234) + QStringList{"3101"} << "1.234" << true << "" << stale
            << false << text::scaleSilent(2500);
        QTest::newRow("silent since the port opened") << tem << 1000 << QStringList{"1001"} << "" << true << ""
                                                      << stale << false << silent1;

        // Rest.
        QStringList settling;
        const char *moving[] = {"0.000", "0.380", "1.237", "0.912", "1.064", "0.987", "1.004"};
        for (int i = 0; i < 7; ++i)
            settling << QStringLiteral("%1 +  %2\\r\\n").arg(i * 100).arg(QLatin1String(moving[i]));
        QTest::newRow("goods put on the pan: moving")
            << tem << 1000 << settling << "1.004" << false << "1004" << fresh << false << "";
        QTest::newRow("settled for less than half a second")
            << tem << 1000 << settling + every(700, 1100, 100, QStringLiteral(" +  1.000\\r\\n")) << "1.000" << false
            << "1000" << fresh << false << "";
        QTest::newRow("settled for half a second")
            << tem << 1000 << settling + every(700, 1200, 100, QStringLiteral(" +  1.000\\r\\n")) << "1.000" << false
            << "1000" << fresh << true << "";
        QTest::newRow("one step of the last digit is rest")
            << tem << 1000 << QStringList{"0 +  1.000\\r\\n", "200 +  1.001\\r\\n", "400 +  1.000\\r\\n", "600 +  1.001\\r\\n"}
            << "1.001" << false << "1001" << fresh << true << "";
        QTest::newRow("two steps is not")
            << tem << 1000 << QStringList{"0 +  1.000\\r\\n", "200 +  1.002\\r\\n", "400 +  1.000\\r\\n", "600 +  1.002\\r\\n"}
            << "1.002" << false << "1002" << fresh << false << "";
        QTest::newRow("twice a second: at rest after about a second")
            << tem << 1000 << every(0, 1000, 500, f1234) << "1.234" << false << "1234" << fresh << true << "";
        QTest::newRow("the scale's unstable mark")
            << tem << 1000 << every(0, 800, 200, QStringLiteral(" US,GS,+  1.064\\r\\n")) << "1.064" << false << "1064"
            << fresh << false << "";
        QTest::newRow("the scale's stable mark is rest by itself")
            << tem << 1000 << QStringList{"0 ST,GS,+  1.000\\r\\n"} << "1.000" << false << "1000" << fresh << true << "";
        QTest::newRow("frames of one poll span no time")
            << tem << 1000 << QStringList{"0 " + QStringLiteral("+  1.000\\r\\n").repeated(14)} << "1.000" << false
            << "1000" << fresh << false << "";
        QTest::newRow("several frames a poll: the newest shown, rest over the polls")
            << tem << 1000
            << QStringList{"0 " + QStringLiteral("+  1.000\\r\\n").repeated(13) + "+  1.001\\r\\n",
                           "600 " + QStringLiteral("+  1.000\\r\\n").repeated(13) + "+  1.001\\r\\n"}
            << "1.001" << false << "1001" << fresh << true << "";
        QTest::newRow("mixed signs in one poll: sign and number of the newest frame")
            << tem << 1000 << QStringList{"0 -  0.002\\r\\n+  0.250\\r\\n+  0.500\\r\\n"} << "0.500" << false << "0500"
            << fresh << false << "";
        QTest::newRow("a negative newest frame keeps its own sign")
            << tem << 1000 << QStringList{"0 +  0.250\\r\\n-  0.002\\r\\n"} << "-0.002" << false << "0002" << fresh
            << false << "";

        // Overload and error marks.
        QTest::newRow("OL") << tem << 1000 << QStringList{"0" + f1234, "100 +  OL\\r\\n"} << "OL" << false << ""
                            << overload << false << text::overload(QStringLiteral("OL"));
        QTest::newRow("-OL-") << tem << 1000 << QStringList{"0" + f1234, "100   -OL-\\r\\n"} << "-OL-" << false << ""
                              << overload << false << text::overload(QStringLiteral("-OL-"));
        QTest::newRow("a number with OL") << tem << 1000 << QStringList{"0" + f1234, "100 +  9.999 OL\\r\\n"} << "OL"
                                          << false << "" << overload << false << text::overload(QStringLiteral("OL"));
        QTest::newRow("ERR") << tem << 1000 << QStringList{"0 +  ERR\\r\\n"} << "ERR" << false << "" << overload
                             << false << text::overload(QStringLiteral("ERR"));
        QTest::newRow("letters in place of the number")
            << tem << 1000 << QStringList{"0 +  HHHHH\\r\\n"} << "HHHHH" << false << "" << overload << false
            << text::overload(QStringLiteral("HHHHH"));
        QTest::newRow("the next good frame brings the weight back")
            << tem << 1000 << QStringList{"0 +  OL\\r\\n", "100" + f1234} << "1.234" << false << "1234" << fresh
            << false << "";

        // Units.
        QTest::newRow("pounds") << tem << 1000 << QStringList{"0" + f1234, "100 + 12.345 lb\\r\\n"} << "12.345 lb"
                                << false << "" << unit << false << text::wrongUnit(QStringLiteral("lb"));
        QTest::newRow("grams") << tem << 1000 << QStringList{"0 + 1234.5 g\\r\\n"} << "1234.5 g" << false << ""
                               << unit << false << text::wrongUnit(QStringLiteral("g"));
        QTest::newRow("ounces") << tem << 1000 << QStringList{"0 +  43.53oz\\r\\n"} << "43.53 oz" << false << ""
                                << unit << false << text::wrongUnit(QStringLiteral("oz"));
        QTest::newRow("kilograms") << tem << 1000 << every(0, 600, 300, QStringLiteral(" + 12.345 kg\\r\\n"))
                                   << "12.345" << false << "12345" << fresh << true << "";

        // "CAS": asked once a second.
        const QString answer = QStringLiteral("   01.234\\r\\n");
        QTest::newRow("CAS: the first answer after F6 is read")
            << cas << 1000 << QStringList{"0 ask", "50" + answer} << "01234" << false << "01234" << fresh << false
            << "";
        QTest::newRow("CAS: two equal answers are rest")
            << cas << 1000 << QStringList{"0 ask", "50" + answer, "1000 ask", "1050" + answer} << "01234" << false
            << "01234" << fresh << true << "";
        QTest::newRow("CAS: two different answers are not")
            << cas << 1000 << QStringList{"0 ask", "50" + answer, "1000 ask", "1050   01.240\\r\\n"} << "01240" << false
            << "01240" << fresh << false << "";
        QTest::newRow("CAS: one request unanswered is not stale")
            << cas << 1000 << QStringList{"0 ask", "50" + answer, "1000 ask", "2000 ask", "2100"} << "01234" << false
            << "01234" << fresh << false << "";
        QTest::newRow("CAS: two requests in a row unanswered are stale")
            << cas << 1000 << QStringList{"0 ask", "50" + answer, "1000 ask", "2000 ask", "3000 ask", "3100"}
            << "01234" << true << "" << stale << false << text::casUnanswered;
        QTest::newRow("CAS: an answer brings it back")
            << cas << 1000 << QStringList{"0 ask", "50" + answer, "1000 ask", "2000 ask", "3000 ask", "3050" + answer}
            << "01234" << false << "01234" << fresh << false << "";
        QTest::newRow("CAS: with the limit off, unanswered requests change nothing")
            << cas << 0 << QStringList{"0 ask", "50" + answer, "1000 ask", "2000 ask", "3000 ask", "3100"} << "01234"
            << false << "01234" << fresh << true << "";
    }

    void frameSequences()
    {
        QFETCH(QString, type);
        QFETCH(int, silenceMs);
        QFETCH(QStringList, steps);
        connectHandScale(type, silenceMs);
        runSteps(steps);
        QTEST(m_board->text(n::weightDisplay), "display");
        QTEST(!m_board->enabled(n::weightDisplay), "old");
        QTEST(m_board->text(n::weightBox), "weightBox");
        QTEST(int(m_link->readingState()), "state");
        QTEST(m_link->readingState() == ReadingState::Fresh && m_link->weightAtRest(), "takes");
        QTEST(m_board->text(n::scaleStatus), "status");
        // "Ağırlık Gir" takes no weight that is not one.
        m_board->setText(n::manualWeightBox, QStringLiteral("777"));
        m_board->click(n::enterWeight);
        if (m_link->readingState() != ReadingState::Fresh)
            QCOMPARE(m_board->text(n::manualWeightBox), QString());
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
    }

    void designStateOfTheControls()
    {
        settingsRow(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600"), QStringLiteral("CAS"));
        openStation();
        QCOMPARE(m_board->text(n::weightDisplay), kNoReading);
        QVERIFY(m_board->checked(n::terazili));
        QCOMPARE(m_board->text(n::decimals), QStringLiteral("3"));
        QCOMPARE(m_board->text(n::sendState), QStringLiteral("Deger gönder kapalı"));
        QCOMPARE(m_board->text(n::baudDisplay), QStringLiteral("115200"));
        QVERIFY(!m_board->checked(n::lamp));
        QVERIFY(!m_board->visible(n::settingsPanel));
        QVERIFY(!m_board->visible(n::sendingPanel));
        QVERIFY(m_board->checked(n::continuousSwitch));
        // The settings row is on the screen.
        QCOMPARE(m_board->text(n::scaleType), QStringLiteral("CAS"));
        QCOMPARE(m_board->text(n::deviceField), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(m_board->text(n::sendValueField), QStringLiteral("1234"));
        QVERIFY(!m_link->transferRunning());
    }

    void connectReadsWeightsAndAmounts()
    {
        const QString link = newLink();
        Simulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--weight"), QStringLiteral("1.234"), QStringLiteral("--interval"),
                                 QStringLiteral("100")}));
        settingsRow(link, QStringLiteral("115200"));
        openStation();
        m_board->setText(n::manualWeightBox, QStringLiteral("777"));
        m_board->setChecked(n::terazili, false);

        connectScale();
        QCOMPARE(m_dialogs->messages(),
                 (QStringList{QStringLiteral("baudrate 115200"), QStringLiteral("comport com ") + link}));
        QCOMPARE(m_board->text(n::baudDisplay), QStringLiteral("115200"));
        QCOMPARE(m_link->port().settings().baudRate, 115200);
        QVERIFY(m_board->checked(n::lamp));
        QVERIFY(m_board->checked(n::terazili));
        QCOMPARE(m_board->text(n::manualWeightBox), QString()); // "Terazili" was off: its click empties the box
        QCOMPARE(m_board->text(n::weightDisplay), QString());   // opening empties the display

        QVERIFY(sim.waitFor(QStringLiteral("connected")));
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("1.234"), 3000);
        QCOMPARE(m_board->text(n::amountDisplay), QStringLiteral("12,34"));
        QCOMPARE(m_board->text(n::weightBox), QStringLiteral("1234"));

        // The weight changes on the scale; the amount follows the price.
        sim.say("-0.250");
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("-0.250"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::amountDisplay), QStringLiteral("-2,50"), 3000);
        sim.say("2.5");
        m_board->setText(n::price, QStringLiteral("4,5"));
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::amountDisplay), QStringLiteral("11,25"), 3000);
        QCOMPARE(m_board->text(n::weightDisplay), QStringLiteral("2.500"));
        QCOMPARE(m_board->text(n::weightBox), QStringLiteral("2500"));
        QVERIFY(m_board->text(n::rawChunkBox).contains(QStringLiteral("2.500")) || m_board->text(n::rawChunkBox).isEmpty());

        // The automatic transfer puts the grams into the manual weight box
        // (the point reading of -0.250 had put its grams, 0250, there).
        QCOMPARE(m_board->text(n::manualWeightBox), QStringLiteral("0250"));
        m_link->resumeTransfer();
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::manualWeightBox), QStringLiteral("2500"), 3000);
        // "Ağırlgı Etikete Aktar" and "Ağırlık Gir" by hand
        m_board->setText(n::manualWeightBox, QStringLiteral("1"));
        QVERIFY(m_board->click(n::transferWeight));
        QCOMPARE(m_board->text(n::manualWeightBox), QStringLiteral("2500"));
        QVERIFY(m_board->click(n::terazili));
        QCOMPARE(m_board->text(n::manualWeightBox), QString());
        m_link->pauseTransfer();
        QVERIFY(m_board->click(n::enterWeight));
        QCOMPARE(m_board->text(n::manualWeightBox), QStringLiteral("2500"));
        QVERIFY(m_dialogs->shown().size() == 2); // only the two boxes of the connect
    }

    void splitFramesAreMissedWholeOnesRead()
    {
        const QString link = newLink();
        Simulator sim;
        // Every reading arrives in two halves 200 ms apart, so no poll sees a whole one...
        QVERIFY(sim.start(link, {QStringLiteral("--weight"), QStringLiteral("1.234"), QStringLiteral("--interval"),
                                 QStringLiteral("1000"), QStringLiteral("--split"), QStringLiteral("400")}));
        settingsRow(link);
        openStation();
        connectScale();
        QVERIFY(sim.waitFor(QStringLiteral("connected")));
        // Polls read the halves: wait until two frame ends were read.
        QString read, last;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString chunk = m_board->text(n::rawChunkBox);
                if (chunk != last)
                    read += (last = chunk);
                return read.count(QLatin1Char('\n')) >= 2;
            },
            5000));
        QCOMPARE(m_board->text(n::weightDisplay), QString());
        // ...until the scale sends whole readings again.
        sim.say("split 0");
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("1.234"), 3000);
    }

    // A frame whose start the station did not see is no reading: the rest of
    // "+  12.345" after a poll took "+  1" is "2.345", a whole other weight.
    void framesCutAtTheirFrontAreMissed_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("plus frame") << QByteArray("+  1") << QByteArray("2.345\r\n");
        QTest::newRow("point frame") << QByteArray("  1") << QByteArray("2.345\r\n");
        QTest::newRow("minus frame, sign only") << QByteArray("-") << QByteArray("  12.345\r\n");
    }
    void framesCutAtTheirFrontAreMissed()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        // Each write is read by a poll of its own (the hand scale polls until
        // the bytes are read), so the head is surely read alone.
        connectHandScale(QStringLiteral("TEM"), 60000);
        QVERIFY(m_hand->send(150, head));
        QVERIFY(m_hand->send(300, tail));
        QCOMPARE(m_board->text(n::weightDisplay), QString());
        QCOMPARE(m_board->text(n::weightBox), QString());
        QCOMPARE(m_board->text(n::manualWeightBox), QString());
        // The next whole frame is read.
        QVERIFY(m_hand->send(450, QByteArrayLiteral("+  12.345\r\n")));
        QCOMPARE(m_board->text(n::weightDisplay), QStringLiteral("12.345"));
        QCOMPARE(m_board->text(n::weightBox), QStringLiteral("12345"));
    }

    void casIsAskedOncePerSecondTemNever()
    {
        for (const QString &type : {QStringLiteral("CAS"), QStringLiteral("TEM")}) {
            const QString link = newLink();
            Simulator sim;
            QVERIFY(sim.start(link, {QStringLiteral("--type"), type, QStringLiteral("--weight"), QStringLiteral("1.234"),
                                     QStringLiteral("--format"), QStringLiteral("  %W\\r\\n")}));
            if (m_link) { // a fresh station for the second type
                cleanup();
                init();
            }
            settingsRow(link, QStringLiteral("9600"), type);
            openStation();
            connectScale();
            QVERIFY(sim.waitFor(QStringLiteral("connected")));
            // Two ticks of the "CAS" request timer: a "CAS" scale was asked
            // at each, a "TEM" one never.
            QSignalSpy asked(&m_link->casRequestTimer(), &QTimer::timeout);
            QVERIFY(QTest::qWaitFor([&] { return asked.size() >= 2; }, 5000));
            if (type == QLatin1String("CAS")) {
                // The scale reads the requests a moment after they are written.
                QVERIFY(QTest::qWaitFor([&] { return sim.received().count(QLatin1Char('$')) >= 2; }, 3000));
                QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("01234"), 3000);
                const int requests = int(sim.received().count(QLatin1Char('$')));
                QVERIFY2(requests >= 2 && requests <= 4, qPrintable(QString::number(requests)));
                QCOMPARE(sim.received(), QString(requests, QLatin1Char('$')));
                QCOMPARE(m_board->text(n::weightDisplay), QStringLiteral("01234")); // a "CAS" reading loses its point
                QCOMPARE(m_board->text(n::manualWeightBox), QStringLiteral("01234"));
            } else {
                QCOMPARE(sim.received(), QString());
                QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("01.234"), 3000);
            }
            QCOMPARE(m_board->text(n::amountDisplay), QStringLiteral("12,34"));
        }
    }

    void continuousSendingEveryHalfSecondUntilSwitchedOff()
    {
        const QString link = newLink();
        Simulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--type"), QStringLiteral("CAS")}));
        settingsRow(link, QStringLiteral("9600"), QStringLiteral("TEM"), QStringLiteral("1234"));
        openStation();

        // Port closed: both buttons refuse.
        QVERIFY(m_board->click(n::sendValue));
        QVERIFY(m_board->click(n::sendBox));
        QCOMPARE(m_dialogs->messages(), QStringList(2, QStringLiteral("Önce comport ayarlarını yapın ve comportu açın")));
        QCOMPARE(m_board->text(n::sendState), QStringLiteral("Deger gönder kapalı"));

        connectScale();
        QVERIFY(sim.waitFor(QStringLiteral("connected")));
        QVERIFY(m_board->click(n::sendValue));
        QCOMPARE(m_board->text(n::sendingBox), QStringLiteral("1234"));
        QCOMPARE(m_board->text(n::sendState), QStringLiteral("Deger gönder acık"));
        QVERIFY(m_link->continuousSending());
        QVERIFY(sim.waitFor(QStringLiteral("received 1234"), 1000)); // at once
        QElapsedTimer t;
        t.start();
        QVERIFY(QTest::qWaitFor([&] { return sim.received().count(QStringLiteral("1234")) >= 5; }, 5000));
        const qint64 fourTicks = t.elapsed();
        QVERIFY2(fourTicks >= 1500 && fourTicks <= 3500, qPrintable(QString::number(fourTicks)));

        // The operator edits the box while it runs; lines go out with CR LF.
        m_board->setText(n::sendingBox, QStringLiteral("A\nB"));
        QVERIFY(sim.waitFor(QStringLiteral("A\\r\\nB")));

        // A disconnect pauses it silently; a connect resumes it.
        QVERIFY(m_board->click(n::disconnect));
        m_dialogs->clear();
        const QString before = sim.received();
        QSignalSpy ticks(&m_link->sendingTimer(), &QTimer::timeout);
        QVERIFY(QTest::qWaitFor([&] { return ticks.size() >= 2; }, 3000));
        QCOMPARE(sim.received(), before);
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(m_link->continuousSending());
        connectScale();
        QVERIFY(QTest::qWaitFor([&] { return sim.received().size() > before.size(); }, 3000));

        // The second click stops it.
        QVERIFY(m_board->click(n::sendValue));
        QCOMPARE(m_board->text(n::sendState), QStringLiteral("Deger gönder kapalı"));
        QVERIFY(!m_link->continuousSending());
        QTest::qWait(200); // what was already on its way
        const QString stopped = sim.received();
        QTest::qWait(1200);
        QCOMPARE(sim.received(), stopped);
    }

    void sendingWithoutTheContinuousSwitch()
    {
        const QString link = newLink();
        Simulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--type"), QStringLiteral("CAS")}));
        settingsRow(link, QStringLiteral("9600"), QStringLiteral("TEM"), QStringLiteral("5678"));
        openStation();
        connectScale();
        QVERIFY(sim.waitFor(QStringLiteral("connected")));
        m_board->setChecked(n::continuousSwitch, false);
        QVERIFY(m_board->click(n::sendValue)); // fills the box, writes nothing
        QCOMPARE(m_board->text(n::sendingBox), QStringLiteral("5678"));
        QTest::qWait(700);
        QCOMPARE(sim.received(), QString());
        QVERIFY(m_board->click(n::sendBox)); // once
        QVERIFY(sim.waitFor(QStringLiteral("received 5678")));
        QTest::qWait(1200);
        QCOMPARE(sim.received(), QStringLiteral("5678"));
        QCOMPARE(m_board->text(n::sendState), QStringLiteral("Deger gönder kapalı"));
        // With the switch on, " Gönderme ekranı gönder" starts continuous sending.
        m_board->setChecked(n::continuousSwitch, true);
        m_board->setText(n::sendingBox, QStringLiteral("X"));
        QVERIFY(m_board->click(n::sendBox));
        QCOMPARE(m_board->text(n::sendState), QStringLiteral("Deger Gönder açık"));
        QCOMPARE(m_board->text(n::sendingBox), QStringLiteral("5678"));
        QVERIFY(QTest::qWaitFor([&] { return sim.received().count(QStringLiteral("5678")) >= 3; }, 3000));
        QVERIFY(sim.received().startsWith(QStringLiteral("5678X5678")));
    }

    void disconnectAndItsMessages()
    {
        const QString link = newLink();
        Simulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--weight"), QStringLiteral("0.750")}));
        settingsRow(link);
        openStation();
        QVERIFY(m_board->click(n::disconnect));
        QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Comport Bağlı Durumda Değil")});

        connectScale();
        // Connect twice: only the message.
        m_dialogs->clear();
        QVERIFY(m_board->click(n::connect));
        QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Comport Bağlı Durumda")});
        QVERIFY(m_link->isOpen());

        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("0.750"), 3000);
        m_board->setText(n::manualWeightBox, QStringLiteral("750"));
        m_dialogs->clear();
        QVERIFY(m_board->click(n::disconnect));
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(!m_link->isOpen());
        QCOMPARE(m_board->text(n::weightDisplay), kNoReading);
        QVERIFY(!m_board->checked(n::terazili));
        QCOMPARE(m_board->text(n::manualWeightBox), QString());
        QVERIFY(!m_board->checked(n::lamp));
        QVERIFY(sim.waitFor(QStringLiteral("disconnected")));
        // The poll reads nothing now; the display stays.
        QSignalSpy polls(&m_link->pollTimer(), &QTimer::timeout);
        QVERIFY(QTest::qWaitFor([&] { return polls.size() >= 2; }, 2000));
        QCOMPARE(m_board->text(n::weightDisplay), kNoReading);
    }

    // The far end of the line hangs up under the open port (a scale switched
    // off, an adapter pulled): the port closes as "Bağlantıyı Kes" closes it,
    // one message names the device, nothing is burnt while the station waits,
    // and the same device path appearing again reconnects by itself.
    void lostLineClosesThePortAndComesBack_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("display");
        QTest::addColumn<bool>("terazili");
        QTest::newRow("TEM, only listened to") << "TEM" << QByteArray("+  1.234\r\n") << "1.234" << true;
        QTest::newRow("CAS, asked every second") << "CAS" << QByteArray("  01.234\r\n") << "01234" << true;
        // "Terazili" off: clearing the switch empties nothing, the loss itself
        // must empty the manual weight box, or F8 would print the last weight.
        QTest::newRow("TEM, Terazili off") << "TEM" << QByteArray("+  1.234\r\n") << "1.234" << false;
    }
    void lostLineClosesThePortAndComesBack()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, frame);
        QFETCH(QString, display);
        QFETCH(bool, terazili);
        const QString link = newLink();
        auto far = std::make_unique<PseudoTerminal>();
        QVERIFY2(far->open(link), qPrintable(far->error()));
        settingsRow(link, QStringLiteral("9600"), type);
        openStation();
        connectScale();
        // A scale sends again and again: the first read after opening may
        // begin inside a frame and is only read from its first line end.
        QVERIFY(sendUntilShown(*far, frame, display));
        QTRY_VERIFY_WITH_TIMEOUT(!m_board->text(n::weightBox).isEmpty(), 3000);
        if (!terazili)
            m_board->setChecked(n::terazili, false); // the operator took it off
        QCOMPARE(m_board->checked(n::terazili), terazili);
        m_board->setText(n::manualWeightBox, QStringLiteral("1234"));
        m_dialogs->clear();

        QElapsedTimer t;
        t.start();
        far->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_link->isOpen(), 1000);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_board->text(n::weightDisplay), kNoReading);
        QCOMPARE(m_board->text(n::weightBox), QString());
        QCOMPARE(m_board->text(n::manualWeightBox), QString());
        QVERIFY(!m_board->checked(n::terazili));
        QVERIFY(!m_board->checked(n::lamp));
        QCOMPARE(m_link->lostDevice(), link);
        QCOMPARE(m_board->text(n::scaleStatus), text::waitingForLine(link));

        // Waiting costs nothing: over a few polls the process is all but
        // idle, and the message was shown once.
        const double before = cpuSeconds();
        QSignalSpy polls(&m_link->pollTimer(), &QTimer::timeout);
        QVERIFY(QTest::qWaitFor([&] { return polls.size() >= 5; }, 5000));
        const double used = cpuSeconds() - before;
        QVERIFY2(used < 0.1, qPrintable(QStringLiteral("%1 s of CPU over %2 polls").arg(used).arg(polls.size())));
        QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Terazi bağlantısı koptu: ") + link});
        QVERIFY(!m_link->isOpen());

        // The same path again: connected within two seconds, and readings come.
        far = std::make_unique<PseudoTerminal>();
        QVERIFY2(far->open(link), qPrintable(far->error()));
        t.restart();
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isOpen(), 2000);
        QVERIFY2(t.elapsed() <= 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_board->text(n::scaleStatus), text::lineBack(link));
        QVERIFY(m_board->checked(n::lamp));
        QVERIFY(m_board->checked(n::terazili));
        QCOMPARE(m_link->lostDevice(), QString());
        QVERIFY(sendUntilShown(*far, frame, display));
        QCOMPARE(m_dialogs->messages().size(), 1);

        // Lost again, then "Bağlantıyı Kes": the operator took the scale off,
        // so the station no longer waits for it.
        far->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_link->isOpen(), 1000);
        QVERIFY(m_board->click(n::disconnect));
        QCOMPARE(m_link->lostDevice(), QString());
        QCOMPARE(m_board->text(n::scaleStatus), QString());
        far = std::make_unique<PseudoTerminal>();
        QVERIFY(far->open(link));
        QTest::qWait(1200);
        QVERIFY(!m_link->isOpen());
    }

    // F6's failure keeps its one line and says the cause under it.
    void missingDeviceLeavesThePortClosed_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "/tmp/vsc-none" << "115200" << 115200 << text::deviceMissing("/tmp/vsc-none");
        QTest::newRow("number only, rate abc") << "3" << "abc" << 9600 << text::deviceMissing("3");
        QTest::newRow("empty") << "" << "" << 9600 << text::noDeviceName;
    }
    void missingDeviceLeavesThePortClosed()
    {
        QFETCH(QString, device);
        QFETCH(QString, baud);
        QFETCH(int, rate);
        QFETCH(QString, cause);
        settingsRow(device, baud);
        openStation();
        m_board->setChecked(n::terazili, false);
        QVERIFY(m_board->click(n::connect));
        QCOMPARE(m_dialogs->messages(),
                 (QStringList{QStringLiteral("baudrate ") + baud, QStringLiteral("comport com ") + device,
                              QStringLiteral(" Terazi Bağlantınız hatalı lütfen kontrol edin\r") + cause}));
        QVERIFY(!m_link->isOpen());
        QCOMPARE(m_link->port().settings().baudRate, rate);
        QCOMPARE(m_board->text(n::baudDisplay), baud);
        QCOMPARE(m_board->text(n::weightDisplay), QString());
        QVERIFY(!m_board->checked(n::terazili));
        QVERIFY(!m_board->checked(n::lamp));
    }

    // A device this user may not open gets a second line naming the cause and
    // the remedy; a device that is only busy keeps the one line.
    void deviceWithoutPermissionNamesTheDialoutGroup()
    {
        PseudoTerminal pty;
        QVERIFY2(pty.open(newLink()), qPrintable(pty.error()));
        settingsRow(pty.linkPath());
        openStation();
        const QByteArray slave = QFile::encodeName(pty.slavePath());
        QCOMPARE(::chmod(slave.constData(), 0), 0); // as a tty of root:dialout is to a user outside the group
        {
            FilePermissionsApply permissions;
            QVERIFY(m_board->click(n::connect));
        }
        ::chmod(slave.constData(), 0620);
        QCOMPARE(m_dialogs->messages(),
                 (QStringList{QStringLiteral("baudrate 9600"), QStringLiteral("comport com ") + pty.linkPath(),
                              QStringLiteral(" Terazi Bağlantınız hatalı lütfen kontrol edin\r"
                                             "Seri porta erişim izni yok: kullanıcıyı dialout grubuna ekleyin")}));
        QVERIFY(!m_link->isOpen());
        QVERIFY(m_link->port().permissionDenied());

        // With the permission back, the same device opens.
        m_dialogs->clear();
        QVERIFY(m_board->click(n::connect));
        QVERIFY2(m_link->isOpen(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QVERIFY(!m_link->port().permissionDenied());

        // Busy: a second station on the same device is told another program holds it.
        ScreenBoard otherBoard;
        ScriptedDialogs otherDialogs;
        ScaleLink other(otherBoard, *m_data, otherDialogs);
        QVERIFY(otherBoard.click(n::connect));
        QVERIFY(!other.isOpen());
        QCOMPARE(otherDialogs.messages().last(), QStringLiteral(" Terazi Bağlantınız hatalı lütfen kontrol edin\r")
                                                     + text::deviceBusy(pty.linkPath()));
        QVERIFY(!other.port().permissionDenied());
    }

    void emptySettingsTable()
    {
        openStation();
        QVERIFY(m_board->click(n::connect));
        QCOMPARE(m_dialogs->messages(),
                 (QStringList{QStringLiteral("baudrate "), QStringLiteral("comport com "),
                              QStringLiteral(" Terazi Bağlantınız hatalı lütfen kontrol edin\r") + text::noDeviceName}));
        QCOMPARE(m_link->port().settings().baudRate, 9600);
        // "Düzenle" on an empty table starts a new row.
        QVERIFY(m_board->click(n::settingsEdit));
        QCOMPARE(m_data->scaleSettings.state(), store::Dataset::State::Insert);
        m_board->setText(n::nameField, QStringLiteral("YENİ TERAZİ"));
        m_board->setText(n::deviceField, QStringLiteral("/dev/ttyS1"));
        QVERIFY(m_board->click(n::settingsSave));
        QCOMPARE(stored(QStringLiteral("TOPTANCI")), QStringLiteral("/dev/ttyS1"));
        QCOMPARE(stored(QStringLiteral("ADI")), QStringLiteral("YENİ TERAZİ"));
    }

    void settingsPanelSavesAtOnce()
    {
        settingsRow(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600"), QStringLiteral("TEM"), QStringLiteral("1"));
        openStation();
        QVERIFY(m_board->click(n::openSettingsPanel));
        QVERIFY(m_board->visible(n::settingsPanel));
        QVERIFY(!m_board->visible(n::settingsSave));
        QVERIFY(m_board->click(n::settingsEdit));
        QVERIFY(m_board->visible(n::settingsSave));
        QCOMPARE(m_board->focus(), n::deviceField);
        m_board->setText(n::deviceField, QStringLiteral("/dev/ttyUSB1"));
        m_board->setText(n::baudField, QStringLiteral("115200"));
        m_board->setText(n::typeField, QStringLiteral("CAS"));
        m_board->setText(n::sendValueField, QStringLiteral("42"));
        QCOMPARE(m_board->text(n::scaleType), QStringLiteral("CAS")); // "Bağlı Terazi" shows the same column
        QVERIFY(m_board->click(n::settingsSave));
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(!m_board->visible(n::settingsSave));
        // Durable at once: another connection sees it.
        QCOMPARE(stored(QStringLiteral("TOPTANCI")), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(stored(QStringLiteral("KASIYER")), QStringLiteral("115200"));
        QCOMPARE(stored(QStringLiteral("GRUBU")), QStringLiteral("CAS"));
        QCOMPARE(stored(QStringLiteral("BARKODNO")), QStringLiteral("42"));
        // The next connect uses the saved values.
        QVERIFY(m_board->click(n::connect));
        QCOMPARE(m_dialogs->messages().mid(0, 2),
                 (QStringList{QStringLiteral("baudrate 115200"), QStringLiteral("comport com /dev/ttyUSB1")}));

        // An empty "Adı" is refused by the dataset; the row stays in edit.
        m_dialogs->clear();
        QVERIFY(m_board->click(n::settingsEdit));
        m_board->setText(n::nameField, QString());
        QVERIFY(m_board->click(n::settingsSave));
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->messages().first().contains(QStringLiteral("ADI")));
        QCOMPARE(m_data->scaleSettings.state(), store::Dataset::State::Edit);
        QVERIFY(m_board->visible(n::settingsSave));
        // "Kapat" during an edit: the panel hides, the edit stays pending.
        QVERIFY(m_board->click(n::settingsClose));
        QVERIFY(!m_board->visible(n::settingsPanel));
        QCOMPARE(m_data->scaleSettings.state(), store::Dataset::State::Edit);
        QCOMPARE(stored(QStringLiteral("ADI")), QStringLiteral("TERAZİ 1"));
    }

    void printingClosesAndReopensThePort()
    {
        const QString link = newLink();
        Simulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--weight"), QStringLiteral("1.000")}));
        settingsRow(link);
        openStation();
        m_link->resumeTransfer();
        connectScale();
        QVERIFY(sim.waitFor(QStringLiteral("connected")));
        m_link->pauseTransfer();
        QVERIFY(!m_link->transferRunning());
        QVERIFY(m_link->closePort());
        QVERIFY(!m_link->isOpen());
        QVERIFY(!m_board->checked(n::lamp));
        QVERIFY(m_board->checked(n::terazili)); // only an explicit disconnect clears it
        QVERIFY(sim.waitFor(QStringLiteral("disconnected")));
        sim.say("2.000");
        QVERIFY(m_link->openPort());
        QVERIFY(m_board->checked(n::lamp));
        m_link->resumeTransfer();
        QVERIFY(m_link->transferRunning());
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("2.000"), 3000);
        QVERIFY(m_dialogs->messages().size() == 2);

        // Reopening fails when the scale has gone: the port's error is shown.
        QVERIFY(m_link->closePort());
        sim.say("quit");
        QVERIFY(sim.waitFor(QStringLiteral("stopped")));
        m_dialogs->clear();
        QVERIFY(!m_link->openPort());
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->messages().first().contains(link));
        // The device is gone: the station waits for it and connects once it is back.
        QCOMPARE(m_link->lostDevice(), link);
        QCOMPARE(m_board->text(n::scaleStatus), text::waitingForLine(link));
        Simulator back;
        QVERIFY(back.start(link, {QStringLiteral("--weight"), QStringLiteral("3.000")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isOpen(), 2000);
        QCOMPARE(m_board->text(n::scaleStatus), text::lineBack(link));
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(n::weightDisplay), QStringLiteral("3.000"), 3000);
        QCOMPARE(m_dialogs->messages().size(), 1);
    }

    void portSettingsDialogAppliesForTheRun()
    {
        const QString link = newLink();
        Simulator sim;
        QVERIFY(sim.start(link, {}));
        settingsRow(link, QStringLiteral("4800"));
        openStation();
        QVERIFY(m_board->click(n::portSettings)); // no dialog installed: nothing happens
        bool confirm = false;
        m_link->setPortSettingsEditor([&](PortSettings &s) {
            s.stopBits = QSerialPort::TwoStop;
            s.deviceName = QStringLiteral("/dev/elsewhere");
            return confirm;
        });
        QVERIFY(m_board->click(n::portSettings)); // "İptal"
        QCOMPARE(m_link->port().settings().stopBits, QSerialPort::OneStop);
        confirm = true;
        QVERIFY(m_board->click(n::portSettings)); // "Tamam"
        QCOMPARE(m_link->port().settings().stopBits, QSerialPort::TwoStop);
        connectScale(); // the device name and baud rate come from the settings row again
        QCOMPARE(m_link->port().settings().deviceName, link);
        QCOMPARE(m_link->port().settings().baudRate, 4800);
        QCOMPARE(m_link->port().settings().stopBits, QSerialPort::TwoStop);
    }

    // F6 while the station waits for a lost line tries at once and says how
    // it went; a failure keeps the waiting, so the device coming back is
    // still connected by itself.
    void f6WhileWaitingTriesAtOnce()
    {
        const QString link = newLink();
        auto far = std::make_unique<PseudoTerminal>();
        QVERIFY2(far->open(link), qPrintable(far->error()));
        settingsRow(link);
        openStation();
        connectScale();
        far->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_link->lostDevice().isEmpty(), 2000);

        m_dialogs->clear();
        QVERIFY(m_board->click(n::connect));
        QCOMPARE(m_dialogs->messages().size(), 3);
        QCOMPARE(m_dialogs->messages().last(), QStringLiteral(" Terazi Bağlantınız hatalı lütfen kontrol edin\r")
                                                   + text::deviceMissing(link) + QLatin1Char('\r')
                                                   + text::stillWaiting(link));
        QCOMPARE(m_link->lostDevice(), link);
        QCOMPARE(m_board->text(n::scaleStatus), text::waitingForLine(link));
        QCOMPARE(m_board->text(n::weightDisplay), kNoReading);
        // The device back: still found by itself.
        far = std::make_unique<PseudoTerminal>();
        QVERIFY(far->open(link));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isOpen(), 2000);
        QCOMPARE(m_board->text(n::scaleStatus), text::lineBack(link));

        // Lost again, and F6 once the device is back: connected at once.
        far->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_link->lostDevice().isEmpty(), 2000);
        far = std::make_unique<PseudoTerminal>();
        QVERIFY(far->open(link));
        m_dialogs->clear();
        QVERIFY(m_board->click(n::connect));
        QVERIFY2(m_link->isOpen(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QCOMPARE(m_dialogs->messages().size(), 2); // the two information boxes only
        QCOMPARE(m_board->text(n::scaleStatus), text::lineBack(link));
        QCOMPARE(m_link->lostDevice(), QString());
        QVERIFY(m_board->checked(n::terazili));
    }

    // An adapter pulled and plugged into another socket comes back under
    // another kernel name; its stable name follows it, and the station finds
    // it there by itself. A folder of links stands in for /dev/serial/by-id.
    void replugUnderAnotherNameIsFoundByItsStableName()
    {
        QTemporaryDir byId;
        QVERIFY(byId.isValid());
        setStableNameFolder(byId.path());
        const QString stable = byId.filePath(QStringLiteral("usb-Terazi_FT232R_A50285BI-if00-port0"));
        const QString first = newLink(), second = newLink();
        auto plugIn = [&](PseudoTerminal &pty, const QString &kernelName) {
            QFile::remove(stable);
            return pty.open(kernelName) && QFile::link(kernelName, stable);
        };
        auto adapter = std::make_unique<PseudoTerminal>();
        QVERIFY(plugIn(*adapter, first));
        settingsRow(first);
        openStation();
        connectScale();
        QCOMPARE(m_link->stableName(), stable);
        QVERIFY(sendUntilShown(*adapter, "+  1.234\r\n", QStringLiteral("1.234")));
        m_dialogs->clear();

        // Pulled: the kernel name and the stable name go.
        adapter->close();
        QFile::remove(stable);
        QTRY_VERIFY_WITH_TIMEOUT(!m_link->isOpen(), 2000);
        QCOMPARE(m_link->lostDevice(), first);
        // Plugged into another socket: another kernel name.
        adapter = std::make_unique<PseudoTerminal>();
        QVERIFY(plugIn(*adapter, second));
        QTRY_VERIFY_WITH_TIMEOUT(m_link->isOpen(), 2000);
        QCOMPARE(m_board->text(n::scaleStatus), text::lineBack(stable));
        QCOMPARE(m_link->port().settings().deviceName, stable);
        QVERIFY(sendUntilShown(*adapter, "+  2.345\r\n", QStringLiteral("2.345")));
        QCOMPARE(m_dialogs->messages(), QStringList{text::lineLost(first)});
        setStableNameFolder(QStringLiteral("/dev/serial/by-id"));
    }

    // A counter's own port (station.ini) is opened instead of "comport No";
    // the settings panel offers the ports present by their stable names, and
    // "Kaydet" keeps the one chosen through the station's store.
    void stationPortAndThePortsOffered()
    {
        QTemporaryDir byId;
        setStableNameFolder(byId.path());
        const QString stable = byId.filePath(QStringLiteral("usb-Terazi_CH340-if00-port0"));
        PseudoTerminal adapter;
        QVERIFY(adapter.open(newLink()));
        QVERIFY(QFile::link(adapter.slavePath(), stable));
        settingsRow(QStringLiteral("/dev/ttyUSB9"));
        openStation();
        QStringList kept;
        QString refusal;
        m_link->setStationPort(QString(), [&](const QString &port) {
            kept << port;
            return refusal;
        });
        QVERIFY(m_board->click(n::openSettingsPanel));
        QVERIFY2(m_board->items(n::stationPortField).contains(stable),
                 qPrintable(m_board->items(n::stationPortField).join(QLatin1Char('|'))));
        QCOMPARE(m_board->items(n::stationPortField).first(), QString()); // none: "comport No"
        QVERIFY(m_board->click(n::settingsEdit));
        m_board->setText(n::stationPortField, stable);
        QVERIFY(m_board->click(n::settingsSave));
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(kept, QStringList{stable});
        QCOMPARE(m_link->stationPort(), stable);
        QCOMPARE(stored(QStringLiteral("TOPTANCI")), QStringLiteral("/dev/ttyUSB9")); // the shared row keeps its own
        connectScale();
        QCOMPARE(m_dialogs->messages().at(1), QStringLiteral("comport com ") + stable);

        // A store that fails: said, and "Kaydet" stays.
        QVERIFY(m_board->click(n::disconnect));
        refusal = QStringLiteral("station.ini yazılamadı");
        m_dialogs->clear();
        QVERIFY(m_board->click(n::settingsEdit));
        m_board->setText(n::stationPortField, QString());
        QVERIFY(m_board->click(n::settingsSave));
        QCOMPARE(m_dialogs->messages(), QStringList{text::settingsNotSaved + QStringLiteral("\rstation.ini yazılamadı")});
        QVERIFY(m_board->visible(n::settingsSave));
        QCOMPARE(m_link->stationPort(), stable);
        setStableNameFolder(QStringLiteral("/dev/serial/by-id"));
    }

    // "Kaydet" updates the one settings row whatever "Gönder" (its key)
    // holds, NULL too; a save that reaches no row is said and stays pending.
    void settingsSaveWhateverTheKey_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::newRow("NULL") << QVariant();
        QTest::newRow("empty") << QVariant(QString());
        QTest::newRow("a value") << QVariant(QStringLiteral("42"));
    }
    void settingsSaveWhateverTheKey()
    {
        QFETCH(QVariant, key);
        {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(m_dbPath);
            c.open(store::ConnectionSettings{});
            c.execute(QStringLiteral("insert into TAKAS (BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI) "
                                     "values (:B, 'TERAZİ 1', 'TEM', '9600', '/dev/ttyUSB0')"),
                      {{"B", key}});
            c.close();
        }
        openStation();
        for (const QString &port : {QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/ttyS0")}) {
            QVERIFY(m_board->click(n::settingsEdit));
            m_board->setText(n::deviceField, port);
            QVERIFY(m_board->click(n::settingsSave));
            QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
            QCOMPARE(stored(QStringLiteral("TOPTANCI")), port);
        }
        // The row gone under the panel (removed from another counter): the
        // save reaches nothing, is said, and "Kaydet" stays.
        QVERIFY(m_board->click(n::settingsEdit));
        m_board->setText(n::deviceField, QStringLiteral("/dev/ttyS1"));
        {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(m_dbPath);
            c.open(store::ConnectionSettings{});
            c.execute(QStringLiteral("delete from TAKAS"));
            c.close();
        }
        QVERIFY(m_board->click(n::settingsSave));
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY2(m_dialogs->messages().first().startsWith(text::settingsNotSaved + QLatin1Char('\r')),
                 qPrintable(m_dialogs->messages().first()));
        QVERIFY(m_board->visible(n::settingsSave));
        QVERIFY(m_data->scaleSettings.hasPendingChanges());
    }

    // The first start's way: an empty table, "Düzenle" makes the row with
    // "Gönder" empty (NULL), and a later correction is stored too.
    void correctedPortOnARowMadeByDuzenle()
    {
        openStation();
        QVERIFY(m_board->click(n::settingsEdit));
        m_board->setText(n::nameField, QStringLiteral("TERAZİ"));
        m_board->setText(n::deviceField, QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(m_board->click(n::settingsSave));
        QCOMPARE(stored(QStringLiteral("BARKODNO")), QString());
        QVERIFY(m_board->click(n::settingsEdit));
        m_board->setText(n::deviceField, QStringLiteral("/tmp/terazi"));
        QVERIFY(m_board->click(n::settingsSave));
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QCOMPARE(stored(QStringLiteral("TOPTANCI")), QStringLiteral("/tmp/terazi"));
    }

    // A text longer than its column is cut to the width and refused once,
    // by the field's caption.
    void settingsFieldsTakeTheirColumnsWidth()
    {
        settingsRow(QStringLiteral("/dev/ttyUSB0"));
        openStation();
        QVERIFY(m_board->click(n::settingsEdit));
        const QString stable = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        for (int cut = 21; cut <= stable.size(); ++cut) // typed key by key
            m_board->setText(n::deviceField, stable.left(cut));
        QCOMPARE(m_board->text(n::deviceField), stable.left(20));
        m_board->setText(n::baudField, QStringLiteral("12345678901"));
        QCOMPARE(m_board->text(n::baudField), QStringLiteral("1234567890"));
        QCOMPARE(m_dialogs->messages(), (QStringList{QStringLiteral("comport No alanı en çok 20 karakter alır"),
                                                     QStringLiteral("comport baudrate alanı en çok 10 karakter alır")}));
        QVERIFY(m_board->click(n::settingsSave));
        QCOMPARE(m_dialogs->messages().size(), 2);
        QCOMPARE(stored(QStringLiteral("TOPTANCI")), stable.left(20));
    }

    void sendingPanelAndBox()
    {
        openStation();
        QVERIFY(m_board->click(n::openSendingPanel));
        QVERIFY(m_board->visible(n::sendingPanel));
        QVERIFY(m_board->click(n::closeSendingPanel));
        QVERIFY(!m_board->visible(n::sendingPanel));
        // Three clicks from the start: both shown, both hidden, both shown.
        const bool expected[] = {true, false, true};
        for (const bool shown : expected) {
            QVERIFY(m_board->click(n::toggleSendingBox));
            QCOMPARE(m_board->visible(n::sendingBox), shown);
            QCOMPARE(m_board->visible(n::sendingBoxTitle), shown);
        }
    }
};

QTEST_GUILESS_MAIN(ScaleLinkTest)
#include "scalelink_test.moc"
