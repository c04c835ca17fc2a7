// The port settings dialog of "Comport Setup Ayarları" as a real window
// (offscreen): it shows the port's settings, "Tamam" applies the chosen ones
// to the port for this run, "İptal" changes nothing.
#include "scale/scalelink.h"
#include "scale/scalenames.h"
#include "scale/view/portsettingsdialog.h"

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::scale;

class PortSettingsDialogTest : public QObject {
    Q_OBJECT
private:
    // Answers the next modal dialog: picks 7 data bits and two stop bits, then
    // presses "Tamam" or "İptal".
    static void answerNextDialog(bool ok)
    {
        QTimer::singleShot(0, [ok] {
            auto *dialog = qobject_cast<PortSettingsDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *dataBits = dialog->findChild<QComboBox *>(QStringLiteral("dataBits"));
            dataBits->setCurrentIndex(dataBits->findText(QStringLiteral("7")));
            auto *stopBits = dialog->findChild<QComboBox *>(QStringLiteral("stopBits"));
            stopBits->setCurrentIndex(stopBits->findText(QStringLiteral("2")));
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    }

private Q_SLOTS:
    void showsTheSettings()
    {
        PortSettings s;
        s.deviceName = QStringLiteral("/dev/ttyUSB0");
        s.baudRate = 115200;
        s.parity = QSerialPort::EvenParity;
        PortSettingsDialog dialog(s);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Comport Setup Ayarları"));
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("port"))->currentText(), s.deviceName);
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("baud"))->currentText(), QStringLiteral("115200"));
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("dataBits"))->currentText(), QStringLiteral("8"));
        QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("parity"))->currentText(), QStringLiteral("Çift"));
        QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("customBaud"))->value(), 9600);
        QVERIFY(dialog.settings() == s);
        dialog.findChild<QComboBox *>(QStringLiteral("baud"))->setEditText(QStringLiteral("abc"));
        QCOMPARE(dialog.settings().baudRate, 115200); // not a number: unchanged
    }

    void okAppliesCancelDoesNot()
    {
        store::StationData data; // not opened: the logic needs no database here
        ScreenBoard board;
        ScriptedDialogs dialogs;
        ScaleLink link(board, data, dialogs);
        QWidget window;
        installPortSettingsDialog(link, &window);

        answerNextDialog(false);
        QVERIFY(board.click(names::portSettings));
        QCOMPARE(link.port().settings().dataBits, QSerialPort::Data8);

        answerNextDialog(true);
        QVERIFY(board.click(names::portSettings));
        QCOMPARE(link.port().settings().dataBits, QSerialPort::Data7);
        QCOMPARE(link.port().settings().stopBits, QSerialPort::TwoStop);
        QCOMPARE(link.port().settings().baudRate, 9600);
    }
};

QTEST_MAIN(PortSettingsDialogTest)
#include "portsettingsdialog_test.moc"
