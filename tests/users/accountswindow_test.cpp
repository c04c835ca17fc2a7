// The operator accounts window, offscreen: masked password, the navigator's
// insert and delete going through the window's own rules, durability.
#include "station_db.h"

#include "core/capslockstate.h"
#include "core/dialogs.h"
#include "store/view/dbnavigator.h"
#include "users/view/accountswindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace velmora::users;
using Nav = store::DbNavigator;

// Works on the real widgets, found by the same control names the board uses. The window is
// declared after the data and the dialogs, so it is destroyed before them.
class AccountsWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowAndNavigator()
    {
        testing::StationDb db;
        db.addUser(1, QStringLiteral("ali"), QStringLiteral("Gizli1"));
        db.addUser(2, QStringLiteral("veli"), QStringLiteral("v2"));
        db.setPath(db.fileName);
        store::StationData data;
        data.openLogin(db.settings);
        ScriptedDialogs dialogs;
        AccountsWindow w(data, dialogs);
        w.show();
        // isVisible() is false for a child of a window not yet shown, so without this wait the
        // check that Save is hidden would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Kullanıcı İşlemleri"));
        auto *password = w.findChild<QLineEdit *>(accounts::kPassword);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QStringLiteral("Gizli1"));
        QVERIFY(!w.findChild<QPushButton *>(accounts::kSave)->isVisible());

        // The navigator's insert asks for a name and gives the next free id.
        dialogs.answerText(QStringLiteral("zeynep"));
        // Has to take the same path as the window's own new-user button: a name prompt, the next
        // id, then Save appearing. With ids 1 and 2 stored, the new user gets 3.
        w.navigator()->button(Nav::Insert)->click();
        QVERIFY(w.findChild<QPushButton *>(accounts::kSave)->isVisible());
        // The keys are sent straight to the password box. The new row has no password yet, so the
        // box ends up holding just "z3".
        QTest::keyClicks(password, QStringLiteral("z3"));
        w.findChild<QPushButton *>(accounts::kSave)->click();
        QCOMPARE(db.query(QStringLiteral("select KULLANICIADI from SIFRE where SIFID = 3"))
                     .at(0).value(QStringLiteral("KULLANICIADI")).toString(),
                 QStringLiteral("zeynep"));
        // The navigator's delete asks first; No keeps the operator.
        auto count = [&db] {
            // Queries the database on each call, so it sees what was really deleted and not what
            // the window shows.
            return db.query(QStringLiteral("select count(*) C from SIFRE")).at(0).value(QStringLiteral("C")).toInt();
        };
        // The answer must be queued before the click, as the question is asked while the click is
        // being handled.
        dialogs.answerNo();
        QTest::mouseClick(w.navigator()->button(Nav::Delete), Qt::LeftButton);
        QCOMPARE(count(), 3);
        const ShownDialog &asked = dialogs.shown().back();
        QCOMPARE(asked.kind, ShownDialog::YesNo);
        QCOMPARE(asked.text, QStringLiteral("Kayıt silinsin mi?"));
        QCOMPARE(asked.caption, QStringLiteral("DİKKAT"));
        // Yes deletes, and the last operator stays.
        for (int i = 0; i < 3; ++i) {
            // One Yes per round, the last included: the question comes before the check for the
            // last operator. Three users become two, then one, and the third round gives the
            // refusal expected below.
            dialogs.answerYes();
            QTest::mouseClick(w.navigator()->button(Nav::Delete), Qt::LeftButton);
        }
        QCOMPARE(dialogs.messages(), QStringList{lastOperatorMessage()});
        QCOMPARE(count(), 1);
        // "Kapat" closes it.
        w.findChild<QPushButton *>(accounts::kClose)->click();
        // Processes events and tries again for a while, so the window need not be hidden the
        // moment the click returns.
        QTRY_VERIFY(!w.isVisible());
    }

    void passwordIsMaskedWithStarsAndCapsLockIsShown()
    {
        testing::StationDb db;
        db.addUser(1, QStringLiteral("ali"), QStringLiteral("Gizli1"));
        store::StationData data;
        data.openLogin(db.settings);
        ScriptedDialogs dialogs;
        // The Caps Lock state is one object for the whole process. It is set before the window is
        // built, so the starting state does not depend on an earlier test, and switched off again
        // at the end.
        CapsLockState::instance().setOn(false);
        AccountsWindow w(data, dialogs);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *password = w.findChild<QLineEdit *>(accounts::kPassword);
        // "Gizli1" has six characters, hence six stars. The echo mode alone would not settle this,
        // as the mask character otherwise comes from the style.
        QCOMPARE(password->displayText(), QStringLiteral("******"));
        auto *notice = w.findChild<QLabel *>(QStringLiteral("CapsLockNotice"));
        QVERIFY(notice);
        QVERIFY(!notice->isVisible());
        // The login switched the program's Caps Lock on: the window says so,
        // beside the password box.
        CapsLockState::instance().setOn(true);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("BÜYÜK HARF AÇIK"));
        // These four checks cover the layout: right of the box, on its centre line, text not cut
        // off, and within the window.
        QVERIFY(notice->geometry().left() >= password->geometry().right());
        QCOMPARE(notice->geometry().center().y(), password->geometry().center().y());
        QVERIFY(notice->fontMetrics().horizontalAdvance(notice->text()) <= notice->contentsRect().width());
        QVERIFY(w.rect().contains(notice->geometry()));
        // A new password typed shows as stars.
        password->setFocus();
        // Typing replaces a selection. Without it the five keys would be added to the old six
        // characters and show eleven stars.
        password->selectAll();
        QTest::keyClicks(password, QStringLiteral("YENI9"));
        QCOMPARE(password->displayText(), QStringLiteral("*****"));
        CapsLockState::instance().setOn(false);
        QVERIFY(!notice->isVisible());
    }
};

// Real widgets need a full QApplication, which this macro creates when Qt Widgets is in use.
QTEST_MAIN(AccountsWindowTest)
#include "accountswindow_test.moc"
