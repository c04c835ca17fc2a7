// Walks across the station's windows as an operator does, offscreen, with the
// station's real boxes answered by keys.
#include "station_window.h"

#include "store/view/dbnavigator.h"
#include "users/accounts.h"
#include "users/view/accountswindow.h"

#include <QPushButton>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::BoxDriver;
using velmora::testing::StationWindows;

class OperatorWalkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deleteAllWeighingsAsksForThePasswordAsStoredNow()
    {
        StationWindows f(true);
        const QString today = formatDate(QDate::currentDate());
        for (int id : {1, 2})
            f.db.sql(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                                    "values (:ID, :T, :S, 'ELMA', 1.5, 15, 'ali')"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("T"), QDateTime(QDate::currentDate(), QTime(0, 0))},
                      {QStringLiteral("S"), QDateTime::currentDateTime()}});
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
        password->selectAll();
        StationWindows::typeKeys(password, QStringLiteral("Yeni2"));
        QCOMPARE(password->text(), QStringLiteral("Yeni2"));
        QTest::mouseClick(accounts->findChild<QPushButton *>(users::accounts::kSave), Qt::LeftButton);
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
            QCOMPARE(boxes.seen()[0].echoed, QString(wrong.size(), QLatin1Char('*')));
            QCOMPARE(weighings(), 2);
            QVERIFY(!f.station->ended());
        }
        // The password as stored now deletes every weighing and ends the program.
        BoxDriver boxes;
        boxes.type(QStringLiteral("Yeni2")).enter();
        QTest::mouseClick(deleteAll, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("sifre"), QStringLiteral("kayıtların silinmesi için program kapatıcılacak ")}));
        QCOMPARE(weighings(), 0);
        QVERIFY(f.station->ended());
    }
};

QTEST_MAIN(OperatorWalkTest)
#include "operator_walk_test.moc"
