// The login screen's logic on its board, over a real embedded database.
#include "recorder.h"
#include "station_db.h"

#include "core/dialogs.h"
#include "shell/login.h"
#include "shell/stationsettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::PlatformRecorder;
using velmora::testing::StationDb;

namespace {

struct LoginFixture {
    StationDb db;
    store::StationData data;
    ScriptedDialogs dialogs;
    PlatformRecorder rec;
    StationSettings settings;
    ScreenBoard board;
    std::unique_ptr<LoginScreen> login;

    explicit LoginFixture(bool fill = true)
    {
        if (fill)
            db.fillShop();
        login = std::make_unique<LoginScreen>(board, data, dialogs, rec.platform, settings);
    }
    bool create() { return login->FormCreate(db.settings); }
    void chooseUser(const QString &name) { board.setText(login::kUser, name); }
    bool tryPassword(const QString &typed)
    {
        board.setText(login::kPassword, typed);
        QSignalSpy spy(login.get(), &LoginScreen::loginSucceeded);
        board.click(login::kOpen);
        return spy.count() == 1;
    }
};

} // namespace

class LoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsAccountsAndPath()
    {
        LoginFixture f;
        QVERIFY(f.db.valid());
        QVERIFY(f.create());
        QCOMPARE(f.board.text(QStringLiteral("TfrmGiris")), QStringLiteral("       "));
        QCOMPARE(f.board.items(login::kUser),
                 (QStringList{QStringLiteral("ali"), QStringLiteral("ayşe"), QStringLiteral("mehmet")}));
        QCOMPARE(f.board.text(login::kUser), QStringLiteral("ali"));
        QCOMPARE(f.board.text(login::kPathId), QStringLiteral("1"));
        QCOMPARE(f.board.text(login::kPath), QStringLiteral("Sunvora.fdb"));
        QCOMPARE(f.board.text(login::kPassword), QString());
        QCOMPARE(f.board.text(login::kOpen), QStringLiteral("Programı Aç"));
        QCOMPARE(f.board.text(login::kEditPath), QStringLiteral("VERİYOLU DÜZENLE"));
        // Choosing an account moves the user dataset, which the other screens share.
        f.chooseUser(QStringLiteral("mehmet"));
        QCOMPARE(f.data.users.text(QStringLiteral("SIFID")), QStringLiteral("3"));
        f.data.users.first();
        QCOMPARE(f.board.text(login::kUser), QStringLiteral("ali"));
        // The password never reaches the board.
        for (const QString &name : f.board.names())
            QVERIFY2(f.board.text(name) != QStringLiteral("Gizli1"), qPrintable(name));
    }

    void passwordComparison_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0 right") << "ali" << "Gizli1" << true;
        QTest::newRow("1 wrong") << "ali" << "gizli2" << false;
        QTest::newRow("2 case differs") << "ali" << "gizli1" << false;
        QTest::newRow("3 empty box, password set") << "ali" << "" << false;
        QTest::newRow("4 trailing space") << "ali" << "Gizli1 " << false;
        QTest::newRow("5 empty password, empty box") << "ayşe" << "" << true;
        QTest::newRow("6 empty password, something typed") << "ayşe" << "x" << false;
        QTest::newRow("7 another user's password") << "mehmet" << "Gizli1" << false;
    }
    void passwordComparison()
    {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        LoginFixture f;
        QVERIFY(f.create());
        f.chooseUser(user);
        QCOMPARE(f.tryPassword(typed), accepted);
        QCOMPARE(f.login->loggedIn(), accepted);
        QCOMPARE(f.rec.capsLock, 1); // the program's Caps Lock goes on at every attempt
        QVERIFY(f.dialogs.shown().empty()); // never a message
        if (accepted) {
            QCOMPARE(f.rec.visibility,
                     (QStringList{QStringLiteral("TfrmBarkod shown"), QStringLiteral("TfrmGiris hidden")}));
            QCOMPARE(f.login->userName(), user);
        } else {
            QCOMPARE(f.board.text(login::kPassword), QString());
            QCOMPARE(f.board.focus(), login::kPassword);
            QVERIFY(f.rec.visibility.isEmpty());
        }
    }

    void anyNumberOfAttempts()
    {
        LoginFixture f;
        QVERIFY(f.create());
        for (int i = 0; i < 5; ++i)
            QVERIFY(!f.tryPassword(QStringLiteral("yanlış%1").arg(i)));
        QVERIFY(f.tryPassword(QStringLiteral("Gizli1")));
    }

    void closeEndsTheProgram()
    {
        LoginFixture f;
        QVERIFY(f.create());
        f.board.click(login::kClose);
        QCOMPARE(f.rec.ended, 1);
    }

    void noAccountsNobodyLogsIn()
    {
        LoginFixture f(false);
        f.db.setPath(f.db.fileName);
        QVERIFY(f.create());
        QVERIFY(!f.tryPassword(QString()));
    }

    void defaultDatabaseMissing()
    {
        LoginFixture f;
        f.db.settings.defaultDatabase = f.db.path + QStringLiteral(".yok");
        f.settings.loginInstaller = QStringLiteral("/nowhere/fbcl.exe");
        QVERIFY(!f.create());
        QCOMPARE(f.dialogs.messages(),
                 QStringList{QStringLiteral("BİLGİSAYARINIZA ÖNCE FİREBİRD VERİ TABANI KURULACAK !!\r"
                                            "VERİTABANI KURULDUKTAN SONRA MARKET PROGRAMINI TEKRAR ÇALIŞTIRIN !!")});
        QCOMPARE(f.rec.started, QStringList{QStringLiteral("/nowhere/fbcl.exe")});
        QCOMPARE(f.rec.ended, 1);
        QCOMPARE(StationSettings().loginInstaller, QStringLiteral("C:\\orvel\\fbcl.exe"));
        QCOMPARE(StationSettings().mainInstaller, QStringLiteral("C:\\Market\\fbcl.exe"));
    }

    void pathChangeSavesTwentyFiveCharacters()
    {
        LoginFixture f;
        QVERIFY(f.create());
        const QString answer = QStringLiteral("abcdefghijklmnopqrstuvwxy12345"); // 30
        f.dialogs.answerText(answer);
        f.dialogs.answerYes();
        f.board.click(login::kEditPath);
        const auto &shown = f.dialogs.shown();
        QCOMPARE(int(shown.size()), 3);
        QCOMPARE(shown[0].caption, QStringLiteral("veriyolu girin"));
        QCOMPARE(shown[0].text, QStringLiteral("veri yolu"));
        QCOMPARE(shown[1].text, QStringLiteral("seçtiginiz veri yolu ") + answer);
        QCOMPARE(shown[2].caption, QStringLiteral("veri yolu onaylama"));
        QCOMPARE(shown[2].text, QStringLiteral("seçtiginiz veri yolunu onaylıyormusunuz"));
        QCOMPARE(f.board.text(login::kPath), answer.left(25));
        QVERIFY(!f.board.visible(login::kEditPath));
        // Durable at once: another connection reads it.
        const auto rows = f.db.query(QStringLiteral("select YOL from VERI"));
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].value(QStringLiteral("YOL")).toString(), answer.left(25));
    }

    void pathChangeRefused_data()
    {
        QTest::addColumn<int>("how"); // 0 No at the confirmation, 1 empty answer, 2 cancelled
        QTest::newRow("0 no") << 0;
        QTest::newRow("1 empty") << 1;
        QTest::newRow("2 cancelled") << 2;
    }
    void pathChangeRefused()
    {
        QFETCH(int, how);
        LoginFixture f;
        QVERIFY(f.create());
        if (how == 0) {
            f.dialogs.answerText(QStringLiteral("baska.fdb"));
            f.dialogs.answerNo();
        } else if (how == 1) {
            f.dialogs.answerText(QString());
        } else {
            f.dialogs.answerCancel();
        }
        f.board.click(login::kEditPath);
        if (how != 0)
            QCOMPARE(f.dialogs.messages(), QStringList{QStringLiteral("Veri yolunu boş gecemezsiniz işlem iptal edilecek")});
        QVERIFY(f.board.visible(login::kEditPath));
        QCOMPARE(f.board.text(login::kPath), QStringLiteral("Sunvora.fdb"));
        QCOMPARE(f.db.query(QStringLiteral("select YOL from VERI"))[0].value(QStringLiteral("YOL")).toString(),
                 QStringLiteral("Sunvora.fdb"));
    }

    void pathTypedIntoTheFieldIsUsed()
    {
        LoginFixture f;
        QVERIFY(f.create());
        f.board.setText(login::kPath, QStringLiteral("diger.fdb"));
        QCOMPARE(f.login->databasePathText(), QStringLiteral("diger.fdb"));
        QCOMPARE(f.data.databasePath.state(), store::Dataset::State::Edit);
    }
};

QTEST_GUILESS_MAIN(LoginTest)
#include "login_test.moc"
