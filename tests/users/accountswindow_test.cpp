// The operator accounts window, offscreen: masked password, the navigator's
// insert and delete going through the window's own rules, durability.
#include "station_db.h"

#include "core/dialogs.h"
#include "store/view/dbnavigator.h"
#include "users/view/accountswindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace velmora::users;
using Nav = store::DbNavigator;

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
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Kullanıcı İşlemleri"));
        auto *password = w.findChild<QLineEdit *>(accounts::kPassword);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(password->text(), QStringLiteral("Gizli1"));
        QVERIFY(!w.findChild<QPushButton *>(accounts::kSave)->isVisible());

        // The navigator's insert asks for a name and gives the next free id.
        dialogs.answerText(QStringLiteral("zeynep"));
        w.navigator()->button(Nav::Insert)->click();
        QVERIFY(w.findChild<QPushButton *>(accounts::kSave)->isVisible());
        QTest::keyClicks(password, QStringLiteral("z3"));
        w.findChild<QPushButton *>(accounts::kSave)->click();
        QCOMPARE(db.query(QStringLiteral("select KULLANICIADI from SIFRE where SIFID = 3"))
                     .at(0).value(QStringLiteral("KULLANICIADI")).toString(),
                 QStringLiteral("zeynep"));
        // The navigator's delete keeps the last operator.
        w.navigator()->button(Nav::Delete)->click();
        w.navigator()->button(Nav::Delete)->click();
        QCOMPARE(db.query(QStringLiteral("select count(*) C from SIFRE")).at(0).value(QStringLiteral("C")).toInt(), 1);
        w.navigator()->button(Nav::Delete)->click();
        QCOMPARE(dialogs.messages(), QStringList{lastOperatorMessage()});
        QCOMPARE(db.query(QStringLiteral("select count(*) C from SIFRE")).at(0).value(QStringLiteral("C")).toInt(), 1);
        // "Kapat" closes it.
        w.findChild<QPushButton *>(accounts::kClose)->click();
        QTRY_VERIFY(!w.isVisible());
    }
};

QTEST_MAIN(AccountsWindowTest)
#include "accountswindow_test.moc"
