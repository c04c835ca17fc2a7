// The scale on a real pseudo-terminal (the simulator), the scale link and the
// labelling part on one main-screen board over a real database, the label
// drawn at 300 dpi and read back by zbarimg: what the scale sends is what the
// label, its barcode and the weighing row carry, or nothing is printed.
#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelling.h"
#include "label/labelnames.h"
#include "label/output.h"
#include "scale/scalelink.h"
#include "scale/scalenames.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include "demo_database.h"
#include "hand_scale.h"
#include "label_layout_fixture.h"
#include "scale_simulator.h"

#include <QHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

using namespace velmora;
namespace names = velmora::label::names;

namespace {

using Simulator = velmora::testing::ScaleSimulator;

// The barcode value of a weighing of DOMATES (code 00001): "27", the code, the
// grams, the check digit, written out.
QString weighedValue(int grams)
{
    static const QHash<int, QString> values{{750, QStringLiteral("2700001007500")},
                                            {1000, QStringLiteral("2700001010005")},
                                            {1234, QStringLiteral("2700001012344")},
                                            {1240, QStringLiteral("2700001012405")},
                                            {12345, QStringLiteral("2700001123453")}};
    return values.value(grams, QStringLiteral("no value written out for %1 g").arg(grams));
}

} // namespace

class ScalePrintTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;
    QString m_link;
    int m_counter = 0;
    std::unique_ptr<store::StationData> m_data;
    std::unique_ptr<ScreenBoard> m_board;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<scale::ScaleLink> m_scale;
    std::unique_ptr<label::ImageOutput> m_output;
    std::unique_ptr<label::Labelling> m_labelling;
    std::unique_ptr<velmora::testing::HandScale> m_hand;

    std::vector<QVariantMap> rows()
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(m_db);
        c.open(store::ConnectionSettings{});
        auto r = c.query(QStringLiteral("select AGIRLIK, TUTAR from GUNLUKSATIS order by KAY_IDN"));
        c.close();
        return r;
    }

    // The main screen after login with the scale settings row of `type`.
    void openStation(const QString &type, const std::function<void()> &beforeConnect = {})
    {
        {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(m_db);
            c.open(store::ConnectionSettings{});
            c.execute(QStringLiteral("update TAKAS set GRUBU = :G, KASIYER = '9600', TOPTANCI = :T"),
                      {{"G", type}, {"T", m_link}});
            c.close();
        }
        m_data = std::make_unique<store::StationData>();
        m_data->openWorking(m_db, store::ConnectionSettings{});
        m_board = std::make_unique<ScreenBoard>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_scale = std::make_unique<scale::ScaleLink>(*m_board, *m_data, *m_dialogs);
        m_output = std::make_unique<label::ImageOutput>(300);
        m_labelling = std::make_unique<label::Labelling>(*m_board, *m_data, *m_dialogs, *m_scale, *m_output);
        m_labelling->setLayoutPath(m_dir.filePath(QStringLiteral("Settings.ini")));
        const QDateTime now = QDateTime::currentDateTime();
        m_board->setText(names::operatorName, QStringLiteral("ali"));
        m_board->setText(names::clock, formatTime(now.time()));
        m_board->setText(names::date, formatDate(now.date()));
        m_board->setText(names::dateTime, formatDateTime(now));
        m_board->setText(names::mode, velmora::mode::weighed);
        m_dialogs->answerText(QStringLiteral("00001")); // DOMATES, 22,9 a kilogram
        m_board->click(names::searchByBarcode);
        QCOMPARE(m_board->text(names::productName), QStringLiteral("DOMATES"));
        m_dialogs->clear();
        if (beforeConnect)
            beforeConnect();
        m_board->click(names::connect); // F6
        QVERIFY2(m_scale->isOpen(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        m_dialogs->clear();
    }

    // The station on a scale the test writes by hand, on the test's clock.
    void openHandStation(const QString &type)
    {
        m_hand = std::make_unique<velmora::testing::HandScale>();
        QVERIFY2(m_hand->open(m_link), qPrintable(m_hand->pty.error()));
        openStation(type, [this] { m_hand->drive(*m_scale, *m_board); });
        if (type != scale::kScaleTypeCas)
            QVERIFY(m_hand->send(0)); // a quiet line: the next frame is whole
    }

    // The scale sends `frame` every `stepMs` from `fromMs` to `toMs`.
    void sendEvery(int fromMs, int toMs, int stepMs, const QByteArray &frame)
    {
        for (int t = fromMs; t <= toMs; t += stepMs)
            QVERIFY(m_hand->send(t, frame));
    }

    // A key at `ms` of the test's clock.
    void press(qint64 ms, const QString &key)
    {
        m_hand->now = ms;
        m_board->click(key);
    }

    QString messages() const { return m_dialogs->messages().join(QLatin1Char('|')); }

    // zbarimg's reading of the last label printed.
    QString printedBarcode()
    {
        if (m_output->runs().isEmpty() || m_output->runs().last().pages.isEmpty())
            return QString();
        const QString png = m_dir.filePath(QStringLiteral("label.png"));
        m_output->runs().last().pages.first().save(png);
        QProcess z;
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
        z.waitForFinished(30000);
        return QString::fromUtf8(z.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        store::prepareEmbeddedEngine();
        QFile layout(m_dir.filePath(QStringLiteral("Settings.ini")));
        QVERIFY(layout.open(QIODevice::WriteOnly));
        layout.write(label::testing::labelLayoutIni());
    }

    void init()
    {
        m_db = m_dir.filePath(QStringLiteral("Sunvora%1.fdb").arg(++m_counter));
        velmora::testing::createDemoDatabase(m_db);
        // "comport No" holds 20 characters.
        m_link = QStringLiteral("/tmp/vsp%1-%2").arg(::getpid() % 100000).arg(m_counter);
    }

    void cleanup()
    {
        m_labelling.reset();
        m_output.reset();
        m_scale.reset();
        m_hand.reset();
        m_dialogs.reset();
        m_board.reset();
        m_data.reset();
    }

    // F7 and F8 with the frames each scale type sends: the point form without
    // a sign of a "TEM" scale prints its grams, and the simulator's default
    // frame of either type is one its station stores.
    void framesOfBothTypesPrintAndStore_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("simulator");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("grams");
        QTest::newRow("TEM, point form without a sign")
            << "TEM" << QStringList{"--weight", "0.750", "--format", "  %w\\r\\n"} << "0.750" << 750;
        QTest::newRow("TEM, point form, negative: shown, not printed")
            << "TEM" << QStringList{"--weight", "-0.750", "--format", "-  %w\\r\\n"} << "-0.750" << -750;
        QTest::newRow("TEM, the simulator's default") << "TEM" << QStringList{"--weight", "1.234"} << "1.234" << 1234;
        QTest::newRow("CAS, the simulator's default") << "CAS" << QStringList{"--weight", "1.234"} << "01234" << 1234;
    }
    void framesOfBothTypesPrintAndStore()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, simulator);
        QFETCH(QString, display);
        QFETCH(int, grams);
        Simulator sim;
        QVERIFY(sim.start(m_link, QStringList{"--type", type, "--interval", "100"} + simulator));
        openStation(type);
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(names::weightDisplay), display, 5000);
        // F7 and F8 take a weight at rest at once (a moving one is waited for).
        QTRY_VERIFY_WITH_TIMEOUT(m_scale->weightAtRest(), 5000);

        // F7: the reading as the weighing record.
        m_board->click(names::save);
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QCOMPARE(int(rows().size()), 1);
        QCOMPARE(rows().back().value(QStringLiteral("AGIRLIK")).toDouble(), grams / 1000.0);

        // F8: a label of those grams and one more record, or, for a negative
        // reading, a refusal and nothing.
        m_board->click(names::print);
        QVERIFY(m_scale->isOpen()); // open again after the print
        if (grams < 0) {
            QCOMPARE(m_dialogs->messages(),
                     QStringList{QStringLiteral("Ağırlık -0,750 kg ile etiket basılmaz: en az 0,001 kg")});
            QVERIFY(m_output->runs().isEmpty());
            QCOMPARE(int(rows().size()), 1);
            return;
        }
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QCOMPARE(printedBarcode(), QStringLiteral("EAN-13:") + weighedValue(grams));
        const auto r = rows();
        QCOMPARE(int(r.size()), 2);
        QCOMPARE(r.back().value(QStringLiteral("AGIRLIK")).toDouble(), grams / 1000.0);
        QCOMPARE(r.back().value(QStringLiteral("TUTAR")).toDouble(),
                 textToNumber(formatNumber(grams * 22.9 / 1000.0, QStringLiteral("0.00"))));
    }

    // Goods put on the pan: F8 pressed while the weight moves waits, says so
    // on the status line, ignores F7 meanwhile, and prints the weight the
    // scale came to rest at, never a frame it had already left.
    void f8WaitsForRestAndTakesTheWeightAtRest()
    {
        openHandStation(QStringLiteral("TEM"));
        const char *moving[] = {"0.000", "0.380", "1.237", "0.912", "1.064", "0.987", "1.004"};
        for (int i = 0; i < 7; ++i)
            QVERIFY(m_hand->send(100 + i * 100, QByteArray("+  ") + moving[i] + "\r\n"));
        press(750, names::print);
        QVERIFY(m_labelling->takingWeighing());
        QCOMPARE(m_board->text(scale::names::scaleStatus), QStringLiteral("Ağırlık sabitleniyor…"));
        sendEvery(800, 1000, 100, "+  1.000\r\n");
        QCOMPARE(m_board->text(scale::names::scaleStatus), QStringLiteral("Ağırlık sabitleniyor…"));
        press(1050, names::save); // F7 while F8 waits: nothing
        sendEvery(1100, 1200, 100, "+  1.000\r\n");
        QVERIFY(m_output->runs().isEmpty());
        QCOMPARE(int(rows().size()), 0);
        QVERIFY(m_hand->send(1300, "+  1.000\r\n")); // half a second at rest
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(messages()));
        QVERIFY(!m_labelling->takingWeighing());
        QCOMPARE(printedBarcode(), QStringLiteral("EAN-13:") + weighedValue(1000));
        const auto r = rows();
        QCOMPARE(int(r.size()), 1);
        QCOMPARE(r[0].value(QStringLiteral("AGIRLIK")).toDouble(), 1.0);
        QCOMPARE(r[0].value(QStringLiteral("TUTAR")).toDouble(), 22.9);
        QCOMPARE(m_board->text(scale::names::scaleStatus), QString());
        QVERIFY(m_scale->isOpen());
    }

    // A weight that never comes to rest within 3 s is refused, by F8 and by
    // F7, and nothing is printed or stored.
    void aWeightThatNeverSettlesIsRefused()
    {
        openHandStation(QStringLiteral("TEM"));
        for (const QString &key : {names::print, names::save}) {
            const int start = int(m_hand->now) + 100;
            press(start, key);
            QVERIFY(m_labelling->takingWeighing());
            for (int t = start; t < start + 3000; t += 100)
                QVERIFY(m_hand->send(t, (t / 100) % 2 ? "+  1.000\r\n" : "+  1.100\r\n"));
            QVERIFY(m_labelling->takingWeighing());
            QVERIFY(m_dialogs->messages().isEmpty());
            QVERIFY(m_hand->send(start + 3000, "+  1.000\r\n"));
            QCOMPARE(m_dialogs->messages(), QStringList{scale::text::notSettled});
            QVERIFY(!m_labelling->takingWeighing());
            m_dialogs->clear();
        }
        QVERIFY(m_output->runs().isEmpty());
        QCOMPARE(int(rows().size()), 0);
    }

    // What is no weight (the scale silent, over its range, another unit):
    // F7 and F8 refuse at once naming the cause; the first new frames bring
    // everything back by themselves.
    void f7AndF8RefuseWhatIsNoWeight_data()
    {
        QTest::addColumn<QByteArray>("last");   // the scale's last frame (none: it falls silent)
        QTest::addColumn<QString>("message");
        QTest::newRow("silent") << QByteArray()
                                << scale::text::scaleSilent(1000) + QLatin1Char('\n') + scale::text::checkTheScale;
        QTest::newRow("overload") << QByteArray("+  OL\r\n") << scale::text::overload(QStringLiteral("OL"));
        QTest::newRow("error") << QByteArray("  -OL-\r\n") << scale::text::overload(QStringLiteral("-OL-"));
        QTest::newRow("pounds") << QByteArray("+ 12.345 lb\r\n") << scale::text::wrongUnit(QStringLiteral("lb"));
    }
    void f7AndF8RefuseWhatIsNoWeight()
    {
        QFETCH(QByteArray, last);
        QFETCH(QString, message);
        openHandStation(QStringLiteral("TEM"));
        sendEvery(100, 700, 200, "+  1.234\r\n");
        QVERIFY(m_hand->send(800, last));
        if (last.isEmpty())
            QVERIFY(m_hand->send(1801)); // more than a second without a frame
        for (const QString &key : {names::save, names::print}) {
            m_dialogs->clear();
            press(m_hand->now, key);
            QCOMPARE(m_dialogs->messages(), QStringList{message});
            QVERIFY(!m_labelling->takingWeighing());
        }
        QVERIFY(m_output->runs().isEmpty());
        QCOMPARE(int(rows().size()), 0);
        QCOMPARE(m_board->text(names::weightBox), QString());

        // Good frames again: nothing to do but weigh.
        m_dialogs->clear();
        sendEvery(5000, 5600, 200, "+  1.234\r\n");
        QCOMPARE(m_board->text(scale::names::scaleStatus), QString());
        QVERIFY(m_board->enabled(names::weightDisplay));
        press(5600, names::print);
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(messages()));
        QCOMPARE(printedBarcode(), QStringLiteral("EAN-13:") + weighedValue(1234));
        QCOMPARE(int(rows().size()), 1);
    }

    // "CAS": F8 finds the last two answers different, asks again at once
    // (before the next request of the second), and takes the weight once two
    // answers agree.
    void casAsksAgainAtOnceUntilTwoAnswersAgree()
    {
        openHandStation(QStringLiteral("CAS"));
        const auto ask = [this](qint64 ms) {
            m_hand->now = ms;
            m_scale->requestCasWeight();
            QByteArray sent;
            QVERIFY(QTest::qWaitFor([&] { return !(sent += m_hand->received()).isEmpty(); }, 2000));
            QCOMPARE(sent, QByteArray("$"));
        };
        ask(0);
        QVERIFY(m_hand->send(50, "  01.234\r\n"));
        ask(1000);
        QVERIFY(m_hand->send(1050, "  01.240\r\n"));
        press(1100, names::print);
        QVERIFY(m_labelling->takingWeighing());
        QByteArray sent;
        QVERIFY(QTest::qWaitFor([&] { return !(sent += m_hand->received()).isEmpty(); }, 2000));
        QCOMPARE(sent, QByteArray("$")); // asked again at once
        QVERIFY(m_hand->send(1150, "  01.240\r\n"));
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(messages()));
        QCOMPARE(printedBarcode(), QStringLiteral("EAN-13:") + weighedValue(1240));
        QCOMPARE(rows().back().value(QStringLiteral("AGIRLIK")).toDouble(), 1.24);
    }

    // One weighing, one amount: F8 and then F7 on the same weight store the
    // same TUTAR, rounded once to kuruş, as the amount display shows it.
    void f8AndF7OfOneWeightStoreOneAmount()
    {
        openHandStation(QStringLiteral("TEM"));
        sendEvery(100, 700, 200, "+  1.234\r\n");
        press(700, names::print);
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(messages()));
        QCOMPARE(m_board->text(names::amountDisplay), QStringLiteral("28,26"));
        QVERIFY(m_board->text(names::amountLine).startsWith(QStringLiteral("Tutar 28,26 ")));
        press(700, names::save); // the port was opened again: F7 waits for the scale
        QVERIFY(m_hand->send(800)); // a quiet poll after reopening
        sendEvery(900, 1500, 200, "+  1.234\r\n");
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(messages()));
        const auto r = rows();
        QCOMPARE(int(r.size()), 2);
        QCOMPARE(r[0].value(QStringLiteral("TUTAR")).toDouble(), 28.26);
        QCOMPARE(r[1].value(QStringLiteral("TUTAR")).toDouble(), 28.26);
        QCOMPARE(r[1].value(QStringLiteral("AGIRLIK")).toDouble(), 1.234);
    }

    // A reading cut by the poll is missed, never taken for another weight: the
    // simulator sends each reading in two writes 400 ms apart, the first ending
    // in "+  12.34", so that a poll between them sees 12.34 of 12.345.
    void aReadingCutByThePollIsNeverAnotherWeight()
    {
        Simulator sim;
        QVERIFY(sim.start(m_link, {"--type", "TEM", "--weight", "12.345", "--interval", "700", "--split", "400",
                                   "--format", "%s  %w     \\r\\n"}));
        openStation(QStringLiteral("TEM"));
        QSet<QString> shown;
        QTest::qWaitFor([&] {
            shown << m_board->text(names::weightDisplay);
            return false;
        }, 2500);
        QVERIFY2(!shown.contains(QStringLiteral("12.34")), qPrintable(QStringList(shown.values()).join(QLatin1Char('|'))));
        QCOMPARE(m_board->text(names::weightDisplay), QString()); // nothing whole has come yet
        // Whole readings again: taken.
        sim.say("split 0");
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(names::weightDisplay), QStringLiteral("12.345"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_scale->weightAtRest(), 5000);
        m_board->click(names::print);
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QCOMPARE(printedBarcode(), QStringLiteral("EAN-13:") + weighedValue(12345));
    }

    // The scale lost under the open port: F7 and F8 refuse as without a scale,
    // nothing is stored or printed; back on the same link, F8 prints again.
    void aLostScaleRefusesF7AndF8UntilItIsBack()
    {
        auto sim = std::make_unique<Simulator>();
        QVERIFY(sim->start(m_link, {"--type", "TEM", "--weight", "1.234", "--interval", "100"}));
        openStation(QStringLiteral("TEM"));
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(names::weightDisplay), QStringLiteral("1.234"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(names::weightBox), QStringLiteral("1234"), 5000);
        m_board->setText(names::manualWeightBox, QStringLiteral("1234"));

        sim->kill();
        sim.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!m_scale->isOpen(), 1000);
        QCOMPARE(m_dialogs->messages(), QStringList{scale::text::lineLost(m_link)});
        QCOMPARE(m_board->text(names::weightDisplay), label::kNoReading);
        QCOMPARE(m_board->text(names::weightBox), QString());
        QCOMPARE(m_board->text(names::manualWeightBox), QString());

        m_dialogs->clear();
        m_board->click(names::save); // F7
        QCOMPARE(m_dialogs->messages(), QStringList{label::kConnectFirst});
        m_dialogs->clear();
        m_board->click(names::print); // F8: the weight that was on the screen is gone, said in words
        QCOMPARE(m_dialogs->messages(),
                 QStringList{scale::text::waitingForLine(m_link) + QLatin1Char('\r') + scale::text::noScale});
        QVERIFY(m_output->runs().isEmpty());
        QCOMPARE(int(rows().size()), 0);

        sim = std::make_unique<Simulator>();
        QVERIFY(sim->start(m_link, {"--type", "TEM", "--weight", "1.234", "--interval", "100"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_scale->isOpen(), 2500);
        QTRY_COMPARE_WITH_TIMEOUT(m_board->text(names::weightDisplay), QStringLiteral("1.234"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_scale->weightAtRest(), 5000);
        m_dialogs->clear();
        m_board->click(names::print);
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(QLatin1Char('|'))));
        QCOMPARE(printedBarcode(), QStringLiteral("EAN-13:") + weighedValue(1234));
        QCOMPARE(int(rows().size()), 1);
    }
};

QTEST_MAIN(ScalePrintTest)
#include "scale_print_test.moc"
