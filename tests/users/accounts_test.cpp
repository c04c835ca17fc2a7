// The operator accounts window's logic on its board, over the login screen's
// user dataset in a real embedded database.
#include "station_db.h"

#include "core/dialogs.h"
#include "users/accounts.h"

#include <QTest>

using namespace velmora;
using namespace velmora::users;
using namespace velmora::users::accounts;
using velmora::testing::StationDb;

namespace {

// Members are destroyed in reverse order, so the screen, declared last, goes before the board, the
// data and the dialogs it was given by reference, and the database goes last.
struct AccountsFixture {
    StationDb db;
    store::StationData data;
    ScriptedDialogs dialogs;
    ScreenBoard board;
    std::unique_ptr<AccountsScreen> screen;

    explicit AccountsFixture(const QList<int> &ids = {1, 2, 3})
    {
        // The users are stored before openLogin(), so the dataset finds them when it opens. User
        // 2, for example, is "user2" with the password "pw2".
        for (int id : ids)
            db.addUser(id, QStringLiteral("user%1").arg(id), QStringLiteral("pw%1").arg(id));
        db.setPath(db.fileName);
        data.openLogin(db.settings);
        screen = std::make_unique<AccountsScreen>(board, data, dialogs);
    }
    // "Yeni Kayıt" with a name, the password typed, "Kaydet".
    void addUser(const QString &name, const QString &password)
    {
        // The answer has to be queued before the click, because the click handler asks for the
        // name before it returns. The password is set after it, since only then is there a new row
        // to take it.
        dialogs.answerText(name);
        board.click(kNew);
        board.setText(kPassword, password);
        board.click(kSave);
    }
    QMap<int, QString> stored() // SIFID -> KULLANICIADI, as another program reads them
    {
        // A QMap keeps its keys sorted, so tests can compare keys() with a list in ascending order
        // whatever order the query returns.
        QMap<int, QString> m;
        for (const QVariantMap &row : db.query(QStringLiteral("select SIFID, KULLANICIADI from SIFRE")))
            m.insert(row.value(QStringLiteral("SIFID")).toInt(), row.value(QStringLiteral("KULLANICIADI")).toString());
        return m;
    }
    QString storedPassword(int id)
    {
        // at(0) needs the user to exist; ask only for an id the test knows to be stored.
        return db.query(QStringLiteral("select SIFRE from SIFRE where SIFID = :ID"), {{QStringLiteral("ID"), id}})
            .at(0).value(QStringLiteral("SIFRE")).toString();
    }
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. Each test slot builds
// its own AccountsFixture, once per row, so users renamed or deleted by one test are not in the
// next one's fixture.
class AccountsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void designTimeState()
    {
        AccountsFixture f;
        QCOMPARE(f.board.text(kWindow), QStringLiteral("Kullanıcı İşlemleri"));
        QCOMPARE(f.board.text(kNew), QStringLiteral("Yeni Kayıt"));
        QCOMPARE(f.board.text(kEdit), QStringLiteral("Düzenle"));
        QCOMPARE(f.board.text(kDelete), QStringLiteral("Sil"));
        QCOMPARE(f.board.text(kSave), QStringLiteral("Kaydet"));
        QCOMPARE(f.board.text(kClose), QStringLiteral("Kapat"));
        QVERIFY(!f.board.visible(kSave));
        // No event has been fired yet: the screen's constructor itself shows the first row of the
        // dataset, which was already open.
        QCOMPARE(f.board.text(kName), QStringLiteral("user1"));
    }

    // Names and passwords as the operator types or pastes them: stored in
    // composed form, and a character the database cannot hold refused as a
    // whole, naming the field (never a password's character).
    void namesAndPasswordsStoreAsTheyShow_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("said"); // part of the message; empty: none
        // S followed by the combining cedilla U+0327 is two code units that look like one letter;
        // the stored form is the single letter Ş.
        QTest::newRow("decomposed name") << kName << QStringLiteral("AYS\u0327E") << QStringLiteral("AYŞE") << QString();
        // 11 + 1 + 8 = 20 characters, but 24 bytes in UTF-8, as Ü, Ç, Ü and Ş take two each. A
        // limit counted in bytes would turn this name away.
        QTest::newRow("20 letters, the most the field takes") << kName << QStringLiteral("ABDURRAHMAN KÜÇÜKŞEN")
                                                              << QStringLiteral("ABDURRAHMAN KÜÇÜKŞEN") << QString();
        // Where a message is expected, the "stored" column holds the old value, because a refused
        // text leaves the row as it was.
        QTest::newRow("emoji in the name") << kName << QStringLiteral("ALİ 🙂") << QStringLiteral("user1")
                                           << QStringLiteral("\"Kullanıcı adı\" alanına yazılan \"🙂\" (U+1F642)");
        // The Greek capital alpha looks just like a Latin A, so the code point in the message is
        // what tells them apart. Only the first character refused is named.
        QTest::newRow("Greek in the name") << kName << QStringLiteral("ΑΛΦΑ") << QStringLiteral("user1")
                                           << QStringLiteral("\"Α\" (U+0391)");
        QTest::newRow("decomposed password") << kPassword << QStringLiteral("s\u0327ifre") << QStringLiteral("şifre") << QString();
        QTest::newRow("emoji in the password, not shown") << kPassword << QStringLiteral("gizli🔑") << QStringLiteral("pw1")
                                                          << QStringLiteral("\"Şifre\" alanına yazılan bir karakter");
    }
    void namesAndPasswordsStoreAsTheyShow()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, said);
        AccountsFixture f;
        // The fixture's first user is current, so the edit and the checks at the end concern id 1.
        f.board.click(kEdit);
        f.board.setText(control, typed);
        QCOMPARE(f.board.text(control), stored); // what the field shows is what is stored
        // Saved in the refused cases too: the row is still in edit state, so the save goes through
        // with the old value and adds no second message.
        f.board.click(kSave);
        const QStringList messages = f.dialogs.messages();
        if (said.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(said), qPrintable(messages[0]));
            // Holds for the name rows trivially; it matters for the password row, whose message
            // must not reveal what was typed.
            QVERIFY(!messages[0].contains(QStringLiteral("🔑")));
        }
        if (control == kName)
            QCOMPARE(f.stored().value(1), stored);
        else
            QCOMPARE(f.storedPassword(1), stored);
    }

    void newOperatorGetsHighestIdPlusOne_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("deleted"); // 0: none
        QTest::addColumn<int>("expected");
        QTest::newRow("0 ids 1,2,3") << QList<int>{1, 2, 3} << 0 << 4;
        // After deleting 1 the ids 2 and 3 are left. A count plus one would give 3, which is
        // taken; the highest plus one gives 4.
        QTest::newRow("1 ids 1,2,3, user 1 deleted") << QList<int>{1, 2, 3} << 1 << 4;
        QTest::newRow("2 gaps 2,7") << QList<int>{2, 7} << 0 << 8;
        // With 3 gone the highest id left is 2, so 3 is given out again: an id is unique among the
        // present users, not over time.
        QTest::newRow("3 highest deleted") << QList<int>{1, 2, 3} << 3 << 3;
    }
    void newOperatorGetsHighestIdPlusOne()
    {
        QFETCH(QList<int>, ids);
        QFETCH(int, deleted);
        QFETCH(int, expected);
        AccountsFixture f(ids);
        if (deleted) {
            // Delete works on the dataset's current row, so the user has to be located first.
            QVERIFY(f.data.users.locate(QStringLiteral("SIFID"), deleted));
            f.board.click(kDelete);
        }
        f.addUser(QStringLiteral("yeni"), QStringLiteral("Şifre9"));
        QVERIFY(f.dialogs.messages().isEmpty());
        QCOMPARE(f.stored().value(expected), QStringLiteral("yeni")); // durable at once
        QCOMPARE(f.storedPassword(expected), QStringLiteral("Şifre9"));
        QVERIFY(!f.board.visible(kSave));
    }

    void newUserSteps()
    {
        AccountsFixture f;
        // The existing user is "user1", so this passes only as long as the duplicate search
        // compares case exactly.
        f.dialogs.answerText(QStringLiteral("USER1")); // differs in case only: accepted
        f.board.click(kNew);
        const ShownDialog &ask = f.dialogs.shown().at(0);
        QCOMPARE(ask.caption, QStringLiteral("ismi giriniz"));
        QCOMPARE(ask.text, QStringLiteral("isim"));
        QCOMPARE(ask.defaultText, QString());
        // The new row exists only in the dataset at this point; Save is what stores it.
        QCOMPARE(f.data.users.state(), store::Dataset::State::Insert);
        QCOMPARE(f.board.text(kName), QStringLiteral("USER1"));
        QCOMPARE(f.board.focus(), kPassword);
        QVERIFY(f.board.visible(kSave));
        f.board.setText(kPassword, QStringLiteral("x"));
        f.board.click(kSave);
        QCOMPARE(f.stored().value(4), QStringLiteral("USER1"));
    }

    void newUserRefused_data()
    {
        QTest::addColumn<int>("how"); // 0 existing name, 1 empty answer, 2 cancelled
        QTest::addColumn<QString>("message");
        QTest::newRow("0 existing") << 0 << QStringLiteral("Aynı isimde kullanıcı var");
        // An empty answer and a cancelled box share one message, since the screen looks only at
        // whether the resulting name is empty.
        QTest::newRow("1 empty") << 1 << QStringLiteral("ismi boş geçemezsiniz");
        QTest::newRow("2 cancelled") << 2 << QStringLiteral("ismi boş geçemezsiniz");
    }
    void newUserRefused()
    {
        QFETCH(int, how);
        QFETCH(QString, message);
        AccountsFixture f;
        if (how == 0)
            f.dialogs.answerText(QStringLiteral("user2"));
        else if (how == 1)
            f.dialogs.answerText(QString());
        else
            f.dialogs.answerCancel();
        f.board.click(kNew);
        // messages() leaves out the name prompt, which shown() does list, so exactly one entry is
        // expected.
        QCOMPARE(f.dialogs.messages(), QStringList{message});
        QCOMPARE(f.board.focus(), kNew);
        // The refusal comes before a row is appended, so the dataset is still browsing and there
        // is nothing to cancel.
        QCOMPARE(f.data.users.state(), store::Dataset::State::Browse);
        QVERIFY(!f.board.visible(kSave));
        QCOMPARE(f.stored().size(), 3);
        if (how == 0)
            QCOMPARE(f.board.text(kName), QStringLiteral("user2")); // the found user is current
    }

    void renameAndRepassword()
    {
        AccountsFixture f;
        QVERIFY(f.data.users.locate(QStringLiteral("SIFID"), 2));
        f.board.click(kEdit);
        QVERIFY(f.board.visible(kSave));
        QCOMPARE(f.board.focus(), kName);
        // The duplicate search belongs to adding alone. After this save two users are called
        // "user3", with ids 2 and 3.
        f.board.setText(kName, QStringLiteral("user3")); // renaming is not compared with others
        f.board.setText(kPassword, QStringLiteral("yeni"));
        f.board.click(kSave);
        QVERIFY(f.dialogs.messages().isEmpty());
        QCOMPARE(f.stored().value(2), QStringLiteral("user3"));
        QCOMPARE(f.storedPassword(2), QStringLiteral("yeni"));
        QVERIFY(!f.board.visible(kSave));
    }

    void saveWithoutEditingIsRefused()
    {
        AccountsFixture f;
        // The Save button is hidden here, but the board still runs its handler. The dataset is in
        // Browse state, so the handler reports an error instead of posting.
        f.board.click(kSave);
        QCOMPARE(f.dialogs.messages().size(), 1);
        QCOMPARE(f.stored().size(), 3);
    }

    void deleteKeepsTheLastOperator()
    {
        AccountsFixture f;
        QVERIFY(f.data.users.locate(QStringLiteral("SIFID"), 1)); // the logged-in one may go too
        f.board.click(kDelete);
        QVERIFY(f.dialogs.messages().isEmpty()); // no question
        QCOMPARE(f.stored().keys(), (QList<int>{2, 3}));
        // Which of the two users is current now does not matter; the test only needs one to be
        // left.
        f.board.click(kDelete);
        QCOMPARE(f.stored().size(), 1);
        f.board.click(kDelete);
        QCOMPARE(f.dialogs.messages(), QStringList{lastOperatorMessage()});
        QCOMPARE(f.stored().size(), 1);
        // The refused delete has walked through the rows to count them and must end on a row that
        // can still be shown.
        QVERIFY(!f.board.text(kName).isEmpty());
    }

    void closingCommits()
    {
        AccountsFixture f;
        // A change typed into the fields and posted by other means still
        // becomes durable when the window closes.
        f.data.users.edit();
        f.board.setText(kPassword, QStringLiteral("kapanış"));
        // Posting directly skips the Save handler and with it applyAndCommit(), so the commit made
        // on the Close event is what this test exercises.
        f.data.users.post();
        f.board.fire(ScreenBoard::Event::Close, kWindow);
        QCOMPARE(f.storedPassword(1), QStringLiteral("kapanış"));
    }
};

// The tests drive a ScreenBoard and build no widgets, so an application object without a GUI is
// enough.
QTEST_GUILESS_MAIN(AccountsTest)
#include "accounts_test.moc"
