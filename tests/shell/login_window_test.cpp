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
private Q_SLOTS:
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
        // manager gives the window back its activation after the boxes.
        auto *password = f.loginControl<QLineEdit>(login::kPassword);
        QCOMPARE(f.login()->focusWidget(), password);
        f.login()->activateWindow();
        QTRY_VERIFY(f.login()->isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), password);
        // The operator types the password and presses Enter: the station opens,
        // and the path saved is the one confirmed, not the password.
        StationWindows::typeKeys(StationWindows::keyTarget(f.login()), QStringLiteral("Gizli1"));
        QCOMPARE(password->text(), QStringLiteral("Gizli1"));
        StationWindows::pressKey(f.login(), Qt::Key_Return);
        QTRY_VERIFY(f.main()->isVisible());
        QCOMPARE(boxes.seen().size(), size_t(3)); // the hidden button never ran again
        const auto rows = f.db.query(QStringLiteral("select YOL from VERI"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.at(0).value(QStringLiteral("YOL")).toString().trimmed(), QStringLiteral("./Sunvora.fdb"));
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
};

QTEST_MAIN(LoginWindowTest)
#include "login_window_test.moc"
