// The login window as an operator meets it, offscreen, with the station's real
// boxes answered by keys: the path change and where the focus goes after it,
// the masked password, the Caps Lock notice and the "VERİ ID" check.
#include "box_driver.h"
#include "station_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::BoxDriver;
using velmora::testing::StationWindows;

class LoginWindowTest : public QObject {
    Q_OBJECT

    // After the path change's boxes: the focus is in the password box and
    // stays there when the window gets its activation back; the password
    // typed there and Enter open the station.
    static void typePasswordAfterTheBoxes(StationWindows &f)
    {
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        QCOMPARE(f.login()->focusWidget(), password);
        f.login()->activateWindow();
        QTRY_VERIFY(f.login()->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), password);
        StationWindows::typeKeys(StationWindows::keyTarget(f.login()), QStringLiteral("Gizli1"));
        QCOMPARE(password->text(), QStringLiteral("Gizli1"));
        StationWindows::pressKey(f.login(), Qt::Key_Return);
        QTRY_VERIFY(f.main()->isVisible());
    }
private Q_SLOTS:
    // The login window is on the screen, drawn, before its database is
    // attached; the other windows come after. A login straight after the
    // start, before the event loop ran, finds them made and opens the main
    // window.
    void loginWindowIsShownBeforeTheDatabaseIsAttached()
    {
        StationWindows f;
        bool shownAtAttach = false, mainMadeAtAttach = true;
        int attachments = 0;
        store::setAttachObserver([&] {
            if (attachments++ == 0) {
                QWidget *login = f.station->loginWindow();
                shownAtAttach = login && login->isVisible() && login->windowHandle()->isExposed();
                mainMadeAtAttach = f.station->window(QStringLiteral("TfrmBarkod")) != nullptr;
            }
        });
        const bool started = f.station->start();
        store::setAttachObserver(nullptr);
        QVERIFY(started);
        QVERIFY(attachments > 0);
        QVERIFY(shownAtAttach);
        QVERIFY(!mainMadeAtAttach);
        // The accounts are listed once the database is open.
        QCOMPARE(f.loginControl<QComboBox>(login::kUser)->currentText(), f.station->loginBoard().text(login::kUser));
        QVERIFY(!f.station->loginBoard().text(login::kUser).isEmpty());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        password->setText(QStringLiteral("Gizli1"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(f.main()->isVisible());
        QVERIFY(!f.login()->isVisible());
    }

    void passwordTypedAfterAPathChangeReachesThePasswordBox()
    {
        StationWindows f(true);
        QVERIFY(f.start());
        BoxDriver boxes;
        boxes.type(QStringLiteral("./Sunvora.fdb")).enter().press(QStringLiteral("Evet"));
        auto *edit = f.loginControl<QPushButton>(login::kEditPath);
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(boxes.done());
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("veri yolu"), QStringLiteral("seçtiginiz veri yolu ./Sunvora.fdb"),
                                             QStringLiteral("seçtiginiz veri yolunu onaylıyormusunuz")}));
        QCOMPARE(boxes.seen().at(2).title, QStringLiteral("veri yolu onaylama"));
        QVERIFY(!edit->isVisible());
        // The focus is in the password box, and stays there when the window
        // manager gives the window back its activation after the boxes; the
        // operator types the password and presses Enter: the station opens,
        // and the path saved is the one confirmed, not the password.
        typePasswordAfterTheBoxes(f);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes.seen().size(), size_t(3)); // the hidden button never ran again
        const auto rows = f.db.query(QStringLiteral("select YOL from VERI"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.at(0).value(QStringLiteral("YOL")).toString().trimmed(), QStringLiteral("./Sunvora.fdb"));
    }

    // Every other way out of the path change leaves the path as it was and
    // the focus in the password box: answered Hayır, the question left with
    // Escape, the input box left with Escape. Enter then opens the program
    // and never runs "VERİYOLU DÜZENLE" again.
    void everyWayOutOfThePathChangeGoesBackToThePassword_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("texts");
        const QString typed = QStringLiteral("seçtiginiz veri yolu ./Baska.fdb");
        QTest::newRow("0 Hayır") << "no"
                                 << QStringList{QStringLiteral("veri yolu"), typed,
                                                QStringLiteral("seçtiginiz veri yolunu onaylıyormusunuz")};
        QTest::newRow("1 Escape on the question")
            << "escape question"
            << QStringList{QStringLiteral("veri yolu"), typed, QStringLiteral("seçtiginiz veri yolunu onaylıyormusunuz")};
        QTest::newRow("2 Escape on the input box")
            << "escape input"
            << QStringList{QStringLiteral("veri yolu"), QStringLiteral("Veri yolunu boş gecemezsiniz işlem iptal edilecek")};
    }
    void everyWayOutOfThePathChangeGoesBackToThePassword()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, texts);
        StationWindows f(true);
        QVERIFY(f.start());
        auto *edit = f.loginControl<QPushButton>(login::kEditPath);
        BoxDriver boxes;
        if (how == QLatin1String("no"))
            boxes.type(QStringLiteral("./Baska.fdb")).enter().press(QStringLiteral("Hayır"));
        else if (how == QLatin1String("escape question"))
            boxes.type(QStringLiteral("./Baska.fdb")).enter(); // the question then gets Escape
        // "escape input": every box gets Escape.
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(boxes.texts(), texts);
        QVERIFY(edit->isVisible());
        typePasswordAfterTheBoxes(f);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(boxes.texts(), texts); // no box again
        QCOMPARE(f.db.query(QStringLiteral("select YOL from VERI")).at(0).value(QStringLiteral("YOL")).toString().trimmed(),
                 f.db.fileName);
    }

    // Answered Hayır, then pressed again and confirmed: the path typed the
    // second time is stored, the button goes, and the focus is in the password box.
    void aSecondPressAfterHayirChangesThePath()
    {
        StationWindows f(true);
        QVERIFY(f.start());
        auto *edit = f.loginControl<QPushButton>(login::kEditPath);
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        {
            BoxDriver boxes;
            boxes.type(QStringLiteral("./Birinci.fdb")).enter().press(QStringLiteral("Hayır"));
            QTest::mouseClick(edit, Qt::LeftButton);
            QVERIFY(boxes.done());
        }
        QCOMPARE(f.login()->focusWidget(), password);
        // The second press from the keyboard: Tab round to the button, Space.
        edit->setFocus();
        BoxDriver boxes;
        boxes.type(QStringLiteral("./Sunvora.fdb")).enter().press(QStringLiteral("Evet"));
        QTest::keyClick(edit, Qt::Key_Space);
        QVERIFY(boxes.done());
        QCOMPARE(boxes.seen().size(), size_t(3));
        QVERIFY(!edit->isVisible());
        QCOMPARE(f.login()->focusWidget(), password);
        StationWindows::typeKeys(StationWindows::keyTarget(f.login()), QStringLiteral("Gizli1"));
        StationWindows::pressKey(f.login(), Qt::Key_Return);
        QTRY_VERIFY(f.main()->isVisible());
        QCOMPARE(boxes.seen().size(), size_t(3));
        QCOMPARE(f.db.query(QStringLiteral("select YOL from VERI")).at(0).value(QStringLiteral("YOL")).toString().trimmed(),
                 QStringLiteral("./Sunvora.fdb"));
    }

    void aHiddenOrDisabledButtonNeverActsOnEnter()
    {
        StationWindows f;
        QVERIFY(f.start());
        auto *edit = f.loginControl<QPushButton>(login::kEditPath);
        int runs = 0;
        f.station->loginBoard().on(ScreenBoard::Event::Click, login::kEditPath, [&] { ++runs; });
        for (const bool hide : {true, false}) {
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            // Hidden (or disabled) while another window is active, as a box is.
            QWidget other;
            other.show();
            other.activateWindow();
            QTRY_VERIFY(other.isActiveWindow());
            if (hide)
                f.station->loginBoard().setVisible(login::kEditPath, false);
            else
                f.station->loginBoard().setEnabled(login::kEditPath, false);
            other.close();
            f.login()->activateWindow();
            QTRY_VERIFY(f.login()->isActiveWindow());
            QVERIFY(f.login()->focusWidget() != edit);
            QTest::keyClick(edit, Qt::Key_Return); // even sent to it directly
            QTest::keyClick(edit, Qt::Key_Space);
            QCOMPARE(runs, 0);
            f.station->loginBoard().setVisible(login::kEditPath, true);
            f.station->loginBoard().setEnabled(login::kEditPath, true);
        }
        QVERIFY(!f.main()->isVisible());
    }

    void passwordShowsAStarForEachCharacter()
    {
        StationWindows f;
        QVERIFY(f.start());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        password->setFocus();
        StationWindows::typeKeys(password, QStringLiteral("Gizli1ş"));
        QCOMPARE(password->text(), QStringLiteral("Gizli1ş"));
        QCOMPARE(password->displayText(), QStringLiteral("*******"));
    }

    void capsLockNoticeShowsOnceTheLoginSwitchedItOn()
    {
        StationWindows f;
        QVERIFY(f.start());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        auto *notice = f.loginControl<QLabel>(QStringLiteral("CapsLockNotice"));
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
        // A wrong password: no message, the box emptied, Caps Lock on and shown.
        password->setFocus();
        StationWindows::typeKeys(password, QStringLiteral("yanlis"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(f.scripted.shown().empty());
        QCOMPARE(password->text(), QString());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("BÜYÜK HARF AÇIK"));
        // Beside the box, on the same line, inside the ellipse, its text not cut.
        const QRect box = password->geometry(), at = notice->geometry();
        QVERIFY(at.left() >= box.right());
        QVERIFY(at.top() <= box.center().y() && box.center().y() <= at.bottom());
        QVERIFY(notice->fontMetrics().horizontalAdvance(notice->text()) <= notice->contentsRect().width());
        const QRegion shape(f.login()->rect(), QRegion::Ellipse);
        QVERIFY(shape.contains(at.topRight()) && shape.contains(at.bottomRight()));
        // Letters now come out as with Caps Lock on: "i" typed gives "İ".
        QTest::keyClicks(password, QStringLiteral("i"));
        QCOMPARE(password->text(), QStringLiteral("İ"));
    }

    // The path asked by "VERİYOLU DÜZENLE" after a login attempt: typed plain,
    // its letters stay as typed (Linux paths are case-sensitive).
    void pathTypedAfterALoginAttemptKeepsItsLetters()
    {
        StationWindows f(true);
        QVERIFY(f.start());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Return); // a wrong try
        QVERIFY(CapsLock::isOn());
        BoxDriver boxes;
        QString typed;
        boxes.inspect([&typed](QWidget *box) {
                 auto *line = box->findChild<QLineEdit *>();
                 QTest::keyClicks(line, QStringLiteral("/srv/istanbul/Sunvora.fdb"));
                 typed = line->text();
             })
            .enter()  // the input box
            .enter()  // "seçtiginiz veri yolu …"
            .press(QStringLiteral("Hayır"));
        QTest::mouseClick(f.loginControl<QPushButton>(login::kEditPath), Qt::LeftButton);
        QVERIFY(boxes.done());
        QCOMPARE(typed, QStringLiteral("/srv/istanbul/Sunvora.fdb"));
        QCOMPARE(boxes.texts().value(1), QStringLiteral("seçtiginiz veri yolu /srv/istanbul/Sunvora.fdb"));
    }

    // A password holding an i, typed after a wrong try as a US keyboard types
    // it: with the program's capitals on (Shift for small letters), or with
    // Caps Lock switched off by its key and typed exactly as before the try.
    void passwordWithAnIAfterAWrongTry_data()
    {
        QTest::addColumn<bool>("capsKeyFirst");
        QTest::newRow("Shift for small letters") << false;
        QTest::newRow("Caps Lock key, then as before") << true;
    }
    void passwordWithAnIAfterAWrongTry()
    {
        QFETCH(bool, capsKeyFirst);
        StationWindows f;
        QVERIFY(f.start());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        password->setFocus();
        StationWindows::typeKeys(password, QStringLiteral("yanlis"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(CapsLock::isOn());
        if (capsKeyFirst) {
            QTest::keyClick(password, Qt::Key_CapsLock);
            QVERIFY(!CapsLock::isOn());
        }
        // What a US keyboard sends for "Gizli1": its letters' case comes from
        // Shift and its own Caps Lock.
        const bool keyboardCaps = CapsLockState::instance().keyboardOn();
        const bool upperWanted[] = {true, false, false, false, false, false};
        const QString word = QStringLiteral("gizli1");
        for (int i = 0; i < word.size(); ++i) {
            const bool shift = capsKeyFirst ? upperWanted[i] : !upperWanted[i] && word[i].isLetter();
            const QString sent = shift != keyboardCaps ? word.mid(i, 1).toUpper() : word.mid(i, 1);
            QTest::sendKeyEvent(QTest::Click, password, Qt::Key(word[i].toUpper().unicode()), sent,
                                shift ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QCOMPARE(password->text(), QStringLiteral("Gizli1"));
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(f.main()->isVisible());
    }

    // The keyboard's own Caps Lock shows too: its key pressed in the window,
    // and its state as the platform tells it when the window is activated
    // (switched in another program). After the login's switch, the key
    // switches it off again and letters come out small.
    void capsLockNoticeFollowsTheKeyboardsCapsLock()
    {
        StationWindows f;
        QVERIFY(f.start());
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        auto *notice = f.loginControl<QLabel>(QStringLiteral("CapsLockNotice"));
        QVERIFY(!notice->isVisible());
        password->setFocus();
        QTest::keyClick(password, Qt::Key_CapsLock);
        QVERIFY(notice->isVisible());
        QTest::keyClick(password, Qt::Key_CapsLock);
        QVERIFY(!notice->isVisible());

        // Switched on by a wrong password, off by the key: small letters again.
        StationWindows::typeKeys(password, QStringLiteral("yanlis"));
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(notice->isVisible());
        QTest::keyClick(password, Qt::Key_CapsLock);
        QVERIFY(!notice->isVisible());
        QTest::keyClicks(password, QStringLiteral("i"));
        QCOMPARE(password->text(), QStringLiteral("i"));
        QTest::keyClick(password, Qt::Key_CapsLock);
        QVERIFY(notice->isVisible());
        QTest::keyClicks(password, QStringLiteral("i"));
        QCOMPARE(password->text(), QStringLiteral("iİ"));
        QTest::keyClick(password, Qt::Key_CapsLock);
        QVERIFY(!notice->isVisible());

        // The window activated again after the keyboard's Caps Lock was
        // switched elsewhere: the notice shows what the keyboard now has.
        bool keyboard = !CapsLockState::instance().keyboardOn();
        CapsLockState::instance().setKeyboardReader([&keyboard] { return std::optional<bool>(keyboard); });
        for (int i = 0; i < 2; ++i) {
            QWidget other;
            other.show();
            other.activateWindow();
            QTRY_VERIFY(other.isActiveWindow());
            other.close();
            f.login()->activateWindow();
            QTRY_VERIFY(f.login()->isActiveWindow());
            QCOMPARE(notice->isVisible(), i == 0);
            keyboard = !keyboard;
        }
        CapsLockState::instance().setKeyboardReader({});
    }

    void pathIdIsCheckedWhenTheFieldIsLeft()
    {
        StationWindows f;
        QVERIFY(f.start());
        auto *id = f.loginControl<QLineEdit>(login::kPathId);
        auto *path = f.loginControl<QLineEdit>(login::kPath);
        QCOMPARE(id->text(), QStringLiteral("1"));
        id->setFocus();
        id->selectAll();
        // Typing a number through a letter shows nothing while typing.
        QTest::keyClicks(id, QStringLiteral("1x"));
        QCOMPARE(id->text(), QStringLiteral("1x"));
        QVERIFY(f.scripted.shown().empty());
        // Leaving it: the conversion error once, the focus kept in the field.
        QTest::keyClick(id, Qt::Key_Tab);
        QCOMPARE(f.scripted.messages(), QStringList{QStringLiteral("'1x' geçerli bir sayı değil")});
        QTRY_COMPARE(QApplication::focusWidget(), id);
        QCOMPARE(id->text(), QStringLiteral("1x"));
        // Corrected and left: stored in the row, no further message.
        QTest::keyClick(id, Qt::Key_Backspace);
        QTest::keyClicks(id, QStringLiteral("2"));
        QTest::keyClick(id, Qt::Key_Tab);
        QCOMPARE(f.scripted.messages().size(), 1);
        QCOMPARE(QApplication::focusWidget(), path);
        QCOMPARE(f.station->data().databasePath.text(QStringLiteral("VERID")), QStringLiteral("12"));
    }
};

QTEST_MAIN(LoginWindowTest)
#include "login_window_test.moc"
