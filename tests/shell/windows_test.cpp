// The real windows of the station, offscreen, over a real embedded database:
// the elliptic login screen, keys before and after the login, the program's
// Caps Lock, the main screen's areas, and screenshots of both windows when
// VELMORA_SCREENSHOT_DIR names a folder.
#include "station_db.h"
#include "../label/label_layout_fixture.h"

#include "core/dialogs.h"
#include "label/labelling.h"
#include "core/capslockstate.h"
#include "shell/capslock.h"
#include "shell/login.h"
#include "shell/mainscreen.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "shell/view/station.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::shell;

namespace {

struct StationFixture {
    testing::StationDb db;
    ScriptedDialogs dialogs;
    StationSettings settings;
    std::unique_ptr<Station> station;
    QStringList opened;

    StationFixture()
    {
        db.fillShop();
        CapsLock::setOn(false);
        station = std::make_unique<Station>(db.settings, settings, &dialogs);
        station->platform().openUrl = [this](const QString &u) { opened << u; };
        station->platform().startDetached = [](const QString &) {};
    }
    ~StationFixture() { CapsLock::setOn(false); }

    LoginWindow *login() { return station->loginWindow(); }
    ScreenBoard &loginBoard() { return station->loginBoard(); }
    MainWindow *main() { return station->mainWindow(); }
    template <typename T = QWidget> T *loginControl(const QString &name) { return login()->findChild<T *>(name); }
    template <typename T = QWidget> T *mainControl(const QString &name) { return main()->findChild<T *>(name); }

    bool start()
    {
        if (!station->start())
            return false;
        return QTest::qWaitForWindowExposed(login());
    }
    void typePassword(const QString &text)
    {
        auto *box = loginControl<QLineEdit>(login::kPassword);
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void save(QWidget *w, const QString &file, bool ellipse = false)
    {
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QPixmap shot = w->grab();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // On a real (virtual) display: the screen as it shows the window.
            QTest::qWait(200);
            const QRect r = w->frameGeometry();
            shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
            shot.save(dir + QLatin1Char('/') + file);
            return;
        }
        if (ellipse) {
            QImage out(shot.size(), QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter p(&out);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addEllipse(QRectF(QPointF(0, 0), shot.deviceIndependentSize()));
            p.setClipPath(path);
            p.drawPixmap(0, 0, shot);
            p.end();
            out.save(dir + QLatin1Char('/') + file);
            return;
        }
        shot.save(dir + QLatin1Char('/') + file);
    }
};

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginScreenShape()
    {
        StationFixture f;
        QVERIFY(f.start());
        LoginWindow *w = f.login();
        QCOMPARE(w->size(), QSize(451, 538));
        QCOMPARE(w->windowTitle(), QStringLiteral("       "));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w->palette().color(QPalette::Window), QColor(0, 255, 255));
        const QRegion mask = w->mask();
        QVERIFY(mask.contains(QPoint(225, 269)));
        QVERIFY(!mask.contains(QPoint(3, 3)));
        QVERIFY(!mask.contains(QPoint(447, 534)));
        QVERIFY(mask.contains(QPoint(2, 269)));
        QCOMPARE(f.loginControl<QPushButton>(login::kOpen)->text(), QStringLiteral("Programı Aç"));
        QCOMPARE(f.loginControl<QPushButton>(login::kClose)->text(), QStringLiteral("Kapat"));
        QCOMPARE(f.loginControl<QLineEdit>(login::kPassword)->echoMode(), QLineEdit::Password);
        QCOMPARE(f.loginControl<QLineEdit>(login::kPath)->text(), QStringLiteral("Sunvora.fdb"));
        QCOMPARE(f.loginControl<QComboBox>(login::kUser)->count(), 3);
        QVERIFY(!f.main()->isVisible());
        f.save(w, QStringLiteral("velmora-login.png"), true);
    }

    void escOnLoginEnds()
    {
        StationFixture f;
        QVERIFY(f.start());
        QTest::keyClick(f.loginControl(login::kPassword), Qt::Key_Escape);
        QVERIFY(f.station->ended());
    }

    void closingTheLoginScreenEnds()
    {
        StationFixture f;
        QVERIFY(f.start());
        f.login()->close();
        QVERIFY(f.station->ended());
    }

    void loginWithKeysAndFunctionKeys()
    {
        StationFixture f;
        int saves = 0, prints = 0, connects = 0;
        f.station->mainBoard().on(ScreenBoard::Event::Click, QStringLiteral("Button16"), [&] { ++saves; });
        f.station->mainBoard().on(ScreenBoard::Event::Click, QStringLiteral("Button14"), [&] { ++prints; });
        f.station->mainBoard().on(ScreenBoard::Event::Click, QStringLiteral("Button9"), [&] { ++connects; });
        QVERIFY(f.start());
        // Before the login the function keys do nothing.
        QWidget *password = f.loginControl(login::kPassword);
        for (Qt::Key k : {Qt::Key_F6, Qt::Key_F7, Qt::Key_F8})
            QTest::keyClick(password, k);
        QCOMPARE(saves + prints + connects, 0);
        // A wrong password: the box is emptied and nothing opens.
        f.typePassword(QStringLiteral("gizli1"));
        QVERIFY(f.login()->isVisible());
        QVERIFY(!f.main()->isVisible());
        QCOMPARE(f.loginControl<QLineEdit>(login::kPassword)->text(), QString());
        // The program's Caps Lock is on now: "Gizli1" is typed as a Turkish
        // keyboard gives it with Caps Lock on (g, then Shift for the small letters).
        auto *box = f.loginControl<QLineEdit>(login::kPassword);
        const struct {
            const char *text;
            bool shift;
        } keys[] = {{"g", false}, {"İ", true}, {"Z", true}, {"L", true}, {"İ", true}, {"1", false}};
        for (const auto &k : keys)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUtf8(k.text),
                                k.shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(box->text().size(), 6);
        // The right one with Enter: the main screen replaces the login screen.
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY2(f.main()->isVisible(), qPrintable(f.dialogs.messages().join(QLatin1Char('|'))));
        QVERIFY(!f.login()->isVisible());
        QCOMPARE(f.mainControl<QLineEdit>(QStringLiteral("Edit17"))->text(), QStringLiteral("ali"));
        // About a second later: weighed products, weighed mode.
        QTRY_COMPARE_WITH_TIMEOUT(f.mainControl<QComboBox>(QStringLiteral("ComboBox3"))->currentText(),
                                  QStringLiteral("Tartılı İşlem"), 3000);
        QCOMPARE(f.station->data().qb.selectSql(), main::kProductsKilo);
        // From another window: F7 reaches the main screen.
        f.mainControl<QPushButton>(QStringLiteral("Button33"))->click();
        f.mainControl<QPushButton>(QStringLiteral("Button28"))->click();
        QWidget *accounts = f.station->accountsWindow();
        QTRY_VERIFY(accounts->isVisible());
        QWidget *name = accounts->findChild<QWidget *>(QStringLiteral("DBEdit1"));
        QTest::keyClick(name, Qt::Key_F7);
        QCOMPARE(saves, 1);
        QTest::keyClick(name, Qt::Key_F8);
        QCOMPARE(prints, 1);
        QTest::keyClick(f.mainControl(QStringLiteral("Edit6")), Qt::Key_F6);
        QCOMPARE(connects, 1);
        accounts->close();
    }

    // After a login attempt letters come out in Turkish capitals; the i key
    // follows Turkish rules (İ, and i with Shift), ı comes only from a key
    // that gives ı; paths and device names keep their letters.
    void capsLockAfterLogin()
    {
        StationFixture f;
        QVERIFY(f.start());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("istanbul"));
        QCOMPARE(password->text(), QStringLiteral("istanbul")); // not before the login
        f.typePassword(QStringLiteral("wrong")); // any login attempt switches it on
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("i"));
        QTest::sendKeyEvent(QTest::Click, password, Qt::Key_unknown, QStringLiteral("ı"), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, password, Qt::Key_I, QStringLiteral("I"), Qt::ShiftModifier);
        QCOMPARE(password->text(), QStringLiteral("İIi"));
        password->clear();
        // "VERİ YOLU" holds a path: never turned.
        auto *path = f.loginControl<QLineEdit>(login::kPath);
        path->setFocus();
        path->clear();
        QTest::keyClicks(path, QStringLiteral("/tmp/istanbul.fdb"));
        QCOMPARE(path->text(), QStringLiteral("/tmp/istanbul.fdb"));
        f.loginBoard().setText(login::kUser, QStringLiteral("ayşe")); // an empty password
        f.typePassword(QString());
        QTRY_VERIFY(f.main()->isVisible());
        f.mainControl<QPushButton>(QStringLiteral("Button34"))->click();
        auto *message = f.mainControl<QLineEdit>(QStringLiteral("Edit18"));
        message->setFocus();
        QTest::keyClicks(message, QStringLiteral("taze peynir 1"));
        // Shift with the i key of a US keyboard: i. Shift with the ı key of a
        // Turkish keyboard (which also gives "I"): ı; the platform names the key.
        QTest::sendKeyEvent(QTest::Click, message, Qt::Key_I, QStringLiteral("I"), Qt::ShiftModifier);
        const quint32 dotlessKey = 23;
        CapsLockState::instance().setKeyLetterReader(
            [&](quint32 code, quint32) { return code == dotlessKey ? QChar(0x0131) : QChar(QLatin1Char('i')); });
        QKeyEvent dotless(QEvent::KeyPress, Qt::Key_I, Qt::ShiftModifier, dotlessKey, 0x49, 0, QStringLiteral("I"));
        QApplication::sendEvent(message, &dotless);
        CapsLockState::instance().setKeyLetterReader({});
        QCOMPARE(message->text(), QStringLiteral("TAZE PEYNİR 1iı"));
        // "comport No" holds a device name: never turned.
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button36")), Qt::LeftButton);
        auto *device = f.mainControl<QLineEdit>(QStringLiteral("DBEdit9"));
        device->setFocus();
        device->clear();
        QTest::keyClicks(device, QStringLiteral("/tmp/terazi"));
        QCOMPARE(device->text(), QStringLiteral("/tmp/terazi"));
    }

    // The scale settings through the window: a device name typed after a
    // login attempt keeps its letters, a field takes at most its column's
    // width with one refusal by its caption, "Kaydet" stores the row and the
    // counter's own port goes to its station.ini.
    void scaleSettingsSavedFromTheWindow()
    {
        QTemporaryDir config;
        StationFixture f;
        f.settings.file = config.filePath(QStringLiteral("station.ini"));
        f.station = std::make_unique<Station>(f.db.settings, f.settings, &f.dialogs);
        f.station->platform().startDetached = [](const QString &) {};
        QVERIFY(f.start());
        f.typePassword(QStringLiteral("Gizli1")); // the login switches the program's Caps Lock on
        QTRY_VERIFY(f.main()->isVisible());
        QVERIFY(CapsLock::isOn());
        f.dialogs.clear();
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button36")), Qt::LeftButton);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button24")), Qt::LeftButton); // "Düzenle"
        auto *device = f.mainControl<QLineEdit>(QStringLiteral("DBEdit9"));
        QTRY_COMPARE(QApplication::focusWidget(), device);
        device->selectAll();
        const QString stable = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        QTest::keyClicks(device, stable);
        QCOMPARE(device->text(), stable.left(20));
        QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("comport No alanı en çok 20 karakter alır")});
        device->selectAll();
        QTest::keyClicks(device, QStringLiteral("/tmp/terazi"));
        QCOMPARE(device->text(), QStringLiteral("/tmp/terazi"));
        // This counter's own port: the stable name in full.
        auto *own = f.mainControl<QComboBox>(QStringLiteral("ComboBox6"));
        own->lineEdit()->setFocus();
        own->lineEdit()->selectAll();
        QTest::keyClicks(own->lineEdit(), stable);
        QCOMPARE(own->currentText(), stable);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button25")), Qt::LeftButton); // "Kaydet"
        QCOMPARE(f.dialogs.messages().size(), 1);
        QCOMPARE(f.db.query(QStringLiteral("select TOPTANCI from TAKAS")).front().value(QStringLiteral("TOPTANCI")).toString(),
                 QStringLiteral("/tmp/terazi"));
        QCOMPARE(StationSettings::load(f.settings.file).scalePort, stable);
        // F6 opens the counter's own port.
        f.dialogs.clear();
        QTest::keyClick(device, Qt::Key_F6);
        QCOMPARE(f.dialogs.messages().value(1), QStringLiteral("comport com ") + stable);
    }

    // F8 in the window with a weight typed into "Elle girilen agırlık": blanks
    // around it are ignored, and a weight that is not whole grams, or one the
    // barcode cannot carry, is refused before anything is printed.
    void f8PrintsTheTypedWeightOrRefusesIt()
    {
        StationFixture f;
        QVERIFY(f.start());
        f.typePassword(QStringLiteral("Gizli1"));
        QTRY_VERIFY(f.main()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(f.mainControl<QComboBox>(QStringLiteral("ComboBox3"))->currentText(),
                                  QStringLiteral("Tartılı İşlem"), 3000);
        QCOMPARE(f.mainControl<QLineEdit>(QStringLiteral("DBEdit1"))->text(), QStringLiteral("12345")); // ELMA, 10 a kilogram
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString layout = dir.filePath(QStringLiteral("Settings.ini"));
        {
            QFile file(layout);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(label::testing::labelLayoutIni());
        }
        f.station->labelling()->setLayoutPath(layout);
        const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
        f.station->labelPrinter().setOutputFormat(QPrinter::PdfFormat);
        f.station->labelPrinter().setOutputFileName(pdf);

        const struct {
            const char *typed;
            const char *message; // nullptr: printed
        } cases[] = {
            /* 0 */ {"1250,5", "Ağırlık '1250,5' tam gram değil: gram olarak küsuratsız girin"},
            /* 1 */ {"100000", "Ağırlık 100,000 kg etikete sığmıyor: en çok 99,999 kg"},
            /* 2 */ {"1250 ", nullptr},
        };
        auto *weight = f.mainControl<QLineEdit>(QStringLiteral("Edit6"));
        for (const auto &c : cases) {
            f.dialogs.clear();
            QFile::remove(pdf);
            weight->setFocus();
            weight->clear();
            QTest::keyClicks(weight, QString::fromUtf8(c.typed));
            QTest::keyClick(weight, Qt::Key_F8);
            if (c.message) {
                QCOMPARE(f.dialogs.messages(), QStringList{QString::fromUtf8(c.message)});
                QVERIFY(!QFile::exists(pdf));
                QCOMPARE(weight->text(), QString::fromUtf8(c.typed)); // left for the operator to correct
                continue;
            }
            QVERIFY2(f.dialogs.messages().isEmpty(), qPrintable(f.dialogs.messages().join(QLatin1Char('|'))));
            QTRY_VERIFY(QFile::exists(pdf));
            QProcess p;
            p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, pdf});
            QVERIFY(p.waitForFinished(30000));
            p.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), pdf + QStringLiteral(".png")});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("EAN-13:2712345012508"));
            QCOMPARE(f.mainControl<QLineEdit>(QStringLiteral("Edit5"))->text(),
                     QStringLiteral("Tutar 12,5  TL Ag 1,25  Kg")); // the same 1250 g as the barcode
        }
        // Without the scale no weighing is stored.
        QCOMPARE(f.db.query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")).size(), size_t(0));
    }

    void mainScreenAreasAndScreenshot()
    {
        StationFixture f;
        QVERIFY(f.start());
        f.typePassword(QStringLiteral("Gizli1"));
        QTRY_VERIFY(f.main()->isVisible());
        MainWindow *w = f.main();
        QCOMPARE(w->size(), QSize(901, 678));
        QCOMPARE(w->windowTitle(), QStringLiteral("Barkod  Yaz"));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(0xc0, 0xdc, 0xc0));
        for (const ControlDesign &c : mainScreenDesign()) {
            if (c.name == main::kWindow)
                continue;
            QWidget *control = f.mainControl(c.name);
            QVERIFY2(control, qPrintable(c.name));
            if (!c.hint.isEmpty())
                QCOMPARE(control->toolTip(), c.hint);
            if (auto *b = qobject_cast<QPushButton *>(control))
                QCOMPARE(b->text(), c.text);
        }
        for (const char *area : {"Panel1", "Panel2", "Panel3", "GroupBox1", "GroupBox2"})
            QVERIFY2(!f.mainControl(QString::fromLatin1(area))->isVisible(), area);
        QTRY_VERIFY_WITH_TIMEOUT(!f.mainControl<QLabel>(QStringLiteral("Label44"))->text().isEmpty(), 3000);
        f.save(w, QStringLiteral("velmora-main.png"));
        // Every panel open.
        for (const char *button : {"Button33", "Button34", "Button36", "Button23"})
            f.mainControl<QPushButton>(QString::fromLatin1(button))->click();
        for (const char *area : {"Panel1", "GroupBox1"})
            QVERIFY2(f.mainControl(QString::fromLatin1(area))->isVisible(), area);
        f.save(w, QStringLiteral("velmora-main-panels.png"));
        f.mainControl<QPushButton>(QStringLiteral("Button32"))->click();
        f.mainControl<QPushButton>(QStringLiteral("Button35"))->click();
        QVERIFY(!f.mainControl(QStringLiteral("Panel1"))->isVisible());
        QVERIFY(!f.mainControl(QStringLiteral("GroupBox1"))->isVisible());
        // The other windows: reports and accounts not modal, a new layout window per click.
        f.mainControl<QPushButton>(QStringLiteral("Button17"))->click();
        if (QWidget *reports = f.station->window(QStringLiteral("TForm2")))
            QTRY_VERIFY(reports->isVisible());
        const int layoutsBefore = int(w->findChildren<QWidget *>(QStringLiteral("TfrmAyar")).size());
        f.mainControl<QPushButton>(QStringLiteral("BitBtn2"))->click();
        f.mainControl<QPushButton>(QStringLiteral("BitBtn2"))->click();
        QCOMPARE(int(w->findChildren<QWidget *>(QStringLiteral("TfrmAyar")).size()), layoutsBefore + 2);
        QVERIFY(f.dialogs.messages().isEmpty());
        // The logo opens the maker's page.
        QTest::mouseClick(f.mainControl(QStringLiteral("Image1")), Qt::LeftButton);
        QCOMPARE(f.opened, QStringList{f.settings.webAddress});
        // Esc with the focus in a field ends the program.
        QWidget *field = f.mainControl(QStringLiteral("Edit6"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(f.station->ended());
        QVERIFY(!f.station->data().working.isOpen());
    }
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
