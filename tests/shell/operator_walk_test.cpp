// Walks across the station's windows as an operator does, offscreen, with the
// station's real boxes answered by keys.
#include "scale_simulator.h"
#include "station_window.h"

#include "label/labelling.h"
#include "label/labelnames.h"
#include "label/layout.h"
#include "store/view/dbnavigator.h"
#include "users/accounts.h"
#include "users/view/accountswindow.h"

#include <QComboBox>
#include <QLabel>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <unistd.h>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::BoxDriver;
using velmora::testing::StationWindows;

// Each test prepares its database and, where needed, a simulated scale before start(), since the
// station reads its settings from there. It then logs in and works through real key presses and
// clicks. Answers are queued on a BoxDriver before the press that opens a box, because a modal box
// can hold the pressing call until it is answered. Outcomes are read from the boxes, the boards,
// the PDF file and the GUNLUKSATIS table.
class OperatorWalkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A database that takes no writes (set read-only with the engine's own
    // tool): F8 with the scale's weight and F7 tell the operator in Turkish
    // that the weighing was not stored and why, the engine's text after it.
    void aRefusedWeighingIsToldInTurkish()
    {
        StationWindows f(true);
        // The process number keeps two runs at the same time from sharing a link; the remainder
        // limits it to five digits, so 1234567 gives /tmp/vlwalk34567.
        const QString link = QStringLiteral("/tmp/vlwalk%1").arg(::getpid() % 100000);
        // Written while the database still takes writes, so it has to come before the switch to
        // read-only. TOPTANCI gets the same link that the simulator is started on; that is how the
        // station finds it.
        f.db.sql(QStringLiteral("update TAKAS set GRUBU = 'TEM', KASIYER = '9600', TOPTANCI = :T"),
                 {{QStringLiteral("T"), link}});
        QProcess gfix;
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                           QStringLiteral("SYSDBA"), f.db.path});
        QVERIFY(gfix.waitForFinished(30000));
        // waitForFinished() is also true for a tool that ran and failed, so the exit code is
        // checked separately, with the tool's own message shown.
        QVERIFY2(gfix.exitCode() == 0, gfix.readAllStandardError().constData());
        testing::ScaleSimulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--type"), QStringLiteral("TEM"), QStringLiteral("--weight"),
                                 QStringLiteral("1.234"), QStringLiteral("--no-stdin")}));

        QVERIFY(f.start());
        QVERIFY(f.logIn());
        // The start-up timer switches the mode about a second after login. Waiting for it here
        // keeps the switch from falling into the middle of the weighing.
        QTRY_COMPARE_WITH_TIMEOUT(f.mainControl<QComboBox>(QStringLiteral("ComboBox3"))->currentText(),
                                  QStringLiteral("Tartılı İşlem"), 5000);
        QTemporaryDir layoutDir;
        const QString layout = layoutDir.filePath(QStringLiteral("Settings.ini"));
        {
            // The inner block closes the file, which puts the whole layout on disk before the
            // station is pointed at it.
            QFile file(layout);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(label::factoryLayout());
        }
        f.station->labelling()->setLayoutPath(layout);
        const QString pdf = layoutDir.filePath(QStringLiteral("label.pdf"));
        // Printing into a PDF gives a label a visible trace: the file must not exist at the end.
        f.station->labelPrinter().setOutputFormat(QPrinter::PdfFormat);
        f.station->labelPrinter().setOutputFileName(pdf);

        // F6: the scale's weight arrives.
        {
            BoxDriver boxes;
            StationWindows::pressKey(f.main(), Qt::Key_F6);
            QTRY_COMPARE_WITH_TIMEOUT(f.station->mainBoard().text(label::names::weightDisplay), QStringLiteral("1.234"),
                                      10000);
            // The display keeps the decimal point and the box holds the same weight without it:
            // 1.234 becomes 1234. The box is waited for by itself as it may fill after the
            // display.
            QTRY_COMPARE_WITH_TIMEOUT(f.station->mainBoard().text(label::names::weightBox), QStringLiteral("1234"), 5000);
        }
        const QString lead = QStringLiteral("Tartım kaydedilmedi. Veritabanı salt okunur: değişiklik kaydedilemedi\n");
        for (const Qt::Key key : {Qt::Key_F8, Qt::Key_F7}) {
            // A new driver for each key, so the single box counted below belongs to this key
            // alone.
            BoxDriver boxes;
            boxes.enter();
            StationWindows::pressKey(f.main(), key);
            QTRY_VERIFY(boxes.done());
            QCOMPARE(boxes.seen().size(), size_t(1));
            const QString text = boxes.seen().at(0).text;
            QVERIFY2(text.startsWith(lead), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("read-only database")), qPrintable(text)); // for support
            // A refused weighing must not disturb the scale: its weight is still shown, ready for
            // the next key.
            QTRY_VERIFY(f.station->mainBoard().text(label::names::weightDisplay) == QStringLiteral("1.234"));
        }
        QVERIFY(!QFileInfo::exists(pdf)); // no label for a weighing the books lack
        sim.stop();
        // The station has to let go of the database first: the engine changes the access mode only
        // when no one else is connected.
        f.station->closeConnections();
        QProcess back;
        back.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_write"), QStringLiteral("-user"),
                                           QStringLiteral("SYSDBA"), f.db.path});
        QVERIFY(back.waitForFinished(30000));
        QCOMPARE(f.db.query(QStringLiteral("select count(*) C from GUNLUKSATIS")).at(0).value(QStringLiteral("C")).toInt(), 0);
    }

    // A scale that falls silent on the real window: after a second the weight
    // display shows the last weight greyed, the status line and F8's box say
    // why, nothing is printed or stored; the first new frames bring it back.
    void aSilentScaleIsShownAsOldAndRefused()
    {
        StationWindows f(true);
        const QString link = QStringLiteral("/tmp/vlsilent%1").arg(::getpid() % 100000);
        f.db.sql(QStringLiteral("update TAKAS set GRUBU = 'TEM', KASIYER = '9600', TOPTANCI = :T"),
                 {{QStringLiteral("T"), link}});
        testing::ScaleSimulator sim;
        // Frames come often enough to stay well inside the one-second limit. Unlike the first test
        // this one leaves out --no-stdin, because the simulator is given commands while it runs.
        QVERIFY(sim.start(link, {QStringLiteral("--type"), QStringLiteral("TEM"), QStringLiteral("--weight"),
                                 QStringLiteral("1.234"), QStringLiteral("--interval"), QStringLiteral("100")}));
        QVERIFY(f.start());
        QVERIFY(f.logIn());
        QTemporaryDir layoutDir;
        const QString pdf = layoutDir.filePath(QStringLiteral("label.pdf"));
        f.station->labelPrinter().setOutputFormat(QPrinter::PdfFormat);
        f.station->labelPrinter().setOutputFileName(pdf);
        ScreenBoard &board = f.station->mainBoard();
        auto *display = f.mainControl<QLabel>(QStringLiteral("Label32"));
        QVERIFY(display);
        {
            BoxDriver boxes;
            StationWindows::pressKey(f.main(), Qt::Key_F6);
            QTRY_COMPARE_WITH_TIMEOUT(board.text(label::names::weightDisplay), QStringLiteral("1.234"), 10000);
        }
        QVERIFY(display->isEnabled());
        // One pixel of the live display, kept for comparison. The same point is read again while
        // the text is still 1.234, so a difference comes from the greyed look and not from other
        // digits.
        const QColor fresh = display->grab().toImage().pixelColor(20, 20);

        sim.say("interval 600000"); // the scale stops sending, the line stays open
        // The disabled label is the sign of an old weight. The limit is one second; the longer
        // wait only allows for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!display->isEnabled(), 5000);
        QCOMPARE(display->text(), QStringLiteral("1.234"));
        QVERIFY(display->grab().toImage().pixelColor(20, 20) != fresh); // drawn as old
        // The old weight stays readable on the display, but the box is emptied, so it no longer
        // stands as the current weight.
        QCOMPARE(board.text(label::names::weightBox), QString());
        QCOMPARE(board.text(QStringLiteral("Label55")),
                 QStringLiteral("Terazi yanıt vermiyor: 1 saniyeden uzun süredir ağırlık gelmiyor"));
        {
            BoxDriver boxes;
            boxes.enter();
            StationWindows::pressKey(f.main(), Qt::Key_F8);
            QTRY_VERIFY(boxes.done());
            QCOMPARE(boxes.seen().size(), size_t(1));
            // Only the start is compared: the box opens with the same words as the status line,
            // and the rest of its text is left open.
            QVERIFY2(boxes.seen().at(0).text.startsWith(QStringLiteral("Terazi yanıt vermiyor")),
                     qPrintable(boxes.seen().at(0).text));
        }
        QVERIFY(!QFileInfo::exists(pdf));

        sim.say("interval 100");
        // Asks for a frame now, so recovery does not hang on the long interval set before.
        sim.say("send");
        QTRY_VERIFY_WITH_TIMEOUT(display->isEnabled(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(board.text(label::names::weightBox), QStringLiteral("1234"), 5000);
        // The warning has to go by itself once frames arrive; the operator does not press F6
        // again.
        QCOMPARE(board.text(QStringLiteral("Label55")), QString());
        sim.stop();
        f.station->closeConnections();
        // Neither the refused F8 nor the recovery may leave a row behind.
        QCOMPARE(f.db.query(QStringLiteral("select count(*) C from GUNLUKSATIS")).at(0).value(QStringLiteral("C")).toInt(), 0);
    }

    // Sets three passwords against each other: Gizli1, with which ali logged in, m3, which belongs
    // to the operator the accounts list points at, and Yeni2, which is stored for ali now. Only
    // the last may delete, so the check can rely neither on a value remembered from login nor on
    // the list's current row.
    void deleteAllWeighingsAsksForThePasswordAsStoredNow()
    {
        StationWindows f(true);
        const QString today = formatDate(QDate::currentDate());
        // Two rows, so that deleting all can be told from deleting just one.
        for (int id : {1, 2})
            f.db.sql(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                                    "values (:ID, :T, :S, 'ELMA', 1.5, 15, 'ali')"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("T"), QDateTime(QDate::currentDate(), QTime(0, 0))},
                      {QStringLiteral("S"), QDateTime::currentDateTime()}});
        // Queries the table again at each call, so it shows what is stored at that moment and not
        // what a window displays.
        auto weighings = [&f] {
            return f.db.query(QStringLiteral("select count(*) C from GUNLUKSATIS")).at(0).value(QStringLiteral("C")).toInt();
        };
        QVERIFY(f.start());
        QVERIFY(f.logIn());

        // ali changes his password on the accounts window, then moves its list
        // to another operator.
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button33")), Qt::LeftButton);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button28")), Qt::LeftButton);
        users::AccountsWindow *accounts = f.station->accountsWindow();
        QTRY_VERIFY(accounts->isVisible());
        QCOMPARE(accounts->findChild<QLineEdit *>(users::accounts::kName)->text(), QStringLiteral("ali"));
        QTest::mouseClick(accounts->findChild<QPushButton *>(users::accounts::kEdit), Qt::LeftButton);
        auto *password = accounts->findChild<QLineEdit *>(users::accounts::kPassword);
        QTest::mouseClick(password, Qt::LeftButton);
        // Without the selection the typed keys would be added to the old password instead of
        // replacing it.
        password->selectAll();
        StationWindows::typeKeys(password, QStringLiteral("Yeni2"));
        QCOMPARE(password->text(), QStringLiteral("Yeni2"));
        QTest::mouseClick(accounts->findChild<QPushButton *>(users::accounts::kSave), Qt::LeftButton);
        // Moved only after saving. The list now stands on mehmet while ali is still the one logged
        // in, which is what makes m3 a tempting wrong answer.
        accounts->navigator()->press(store::DbNavigator::Last);
        QCOMPARE(accounts->findChild<QLineEdit *>(users::accounts::kName)->text(), QStringLiteral("mehmet"));

        // "Raporlar", then "Tüm Kayıtları Sil": the old password, and the
        // password of the operator the list points at, delete nothing.
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button17")), Qt::LeftButton);
        QWidget *reports = f.station->window(QStringLiteral("TForm2"));
        QTRY_VERIFY(reports->isVisible());
        auto *deleteAll = reports->findChild<QPushButton *>(QStringLiteral("Button8"));
        for (const QString &wrong : {QStringLiteral("Gizli1"), QStringLiteral("m3")}) {
            BoxDriver boxes;
            boxes.type(wrong);
            QTest::mouseClick(deleteAll, Qt::LeftButton);
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("sifre")});
            QCOMPARE(boxes.seen()[0].title, QStringLiteral(" sifre girin"));
            // The box must echo one star for each character: six for Gizli1, two for m3.
            QCOMPARE(boxes.seen()[0].echoed, QString(wrong.size(), QLatin1Char('*')));
            // Checked after each wrong answer, together with the program still running, so a
            // failure shows which password was let through.
            QCOMPARE(weighings(), 2);
            QVERIFY(!f.station->ended());
        }
        // The password as stored now deletes every weighing and ends the program.
        BoxDriver boxes;
        // Two answers for two boxes in a row: the password, then Enter for the notice that the
        // program will close.
        boxes.type(QStringLiteral("Yeni2")).enter();
        QTest::mouseClick(deleteAll, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("sifre"), QStringLiteral("kayıtların silinmesi için program kapatıcılacak ")}));
        QCOMPARE(weighings(), 0);
        QVERIFY(f.station->ended());
    }
};

QTEST_MAIN(OperatorWalkTest)
#include "operator_walk_test.moc"
