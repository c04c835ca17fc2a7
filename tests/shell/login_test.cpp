// The login screen's logic on its board, over a real embedded database.
#include "recorder.h"
#include "station_db.h"

#include "core/dialogs.h"
#include "shell/login.h"
#include "shell/stationsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::PlatformRecorder;
using velmora::testing::StationDb;

namespace {

// Gives each test its own database, scripted dialogs, recorded platform calls and board, so
// nothing carries over from one test or data row to the next. The login screen is declared last
// and so is destroyed first, while the objects handed to its constructor still exist; keep it
// below them when adding members.
struct LoginFixture {
    StationDb db;
    store::StationData data;
    ScriptedDialogs dialogs;
    PlatformRecorder rec;
    StationSettings settings;
    ScreenBoard board;
    std::unique_ptr<LoginScreen> login;

    // The screen is built here but opens no database until create(), so a test can still change
    // db.settings, the installer path or the queued answers in between. With fill false the shop's
    // accounts are left out, for the first start, damaged file and no-account cases.
    explicit LoginFixture(bool fill = true)
    {
        if (fill)
            db.fillShop();
        login = std::make_unique<LoginScreen>(board, data, dialogs, rec.platform, settings);
    }
    bool create() { return login->openLoginDatabase(db.settings); }
    void chooseUser(const QString &name) { board.setText(login::kUser, name); }
    // Makes one login attempt and reports whether it succeeded. The spy lives only for this click,
    // so earlier attempts don't count, and the signal has to come during the click itself because
    // no event loop is run afterwards. A signal sent twice would also read as false.
    bool tryPassword(const QString &typed)
    {
        board.setText(login::kPassword, typed);
        QSignalSpy spy(login.get(), &LoginScreen::loginSucceeded);
        board.click(login::kOpen);
        return spy.count() == 1;
    }
};

} // namespace

// Each private slot is a test, and Qt Test pairs a slot with the one of the same name plus
// "_data", running it once per row. The pairing goes by name alone, so rename both together. The
// same LoginTest object serves all rows, which is why state belongs in a local LoginFixture and
// not in members here.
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
        // The link has to work both ways: the choice on the board moved the dataset to row 3, and
        // now moving the dataset back to its first row must bring "ali" back to the board.
        f.data.users.first();
        QCOMPARE(f.board.text(login::kUser), QStringLiteral("ali"));
        // The password never reaches the board.
        for (const QString &name : f.board.names())
            QVERIFY2(f.board.text(name) != QStringLiteral("Gizli1"), qPrintable(name));
    }

    // "ali" has the password "Gizli1" and "ayşe" an empty one. The rows demand an exact match:
    // case and a trailing space count, and an empty box is accepted only where the stored password
    // is empty too. Row 7 types ali's password for mehmet, so a check against all accounts instead
    // of the chosen one would fail.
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
            // The lists are compared in order, so the main window must be shown before the login
            // window is hidden; the other way round there would be a moment with no window
            // visible.
            QCOMPARE(f.rec.visibility,
                     (QStringList{QStringLiteral("TfrmBarkod shown"), QStringLiteral("TfrmGiris hidden")}));
            QCOMPARE(f.login->userName(), user);
        } else {
            // After a refusal the box is emptied and takes the focus again, so the next try starts
            // from nothing. No window may have been shown or hidden.
            QCOMPARE(f.board.text(login::kPassword), QString());
            QCOMPARE(f.board.focus(), login::kPassword);
            QVERIFY(f.rec.visibility.isEmpty());
        }
    }

    void anyNumberOfAttempts()
    {
        LoginFixture f;
        QVERIFY(f.create());
        // Five different wrong passwords, "yanlış0" to "yanlış4", and then the right one on the
        // same screen: refusals must neither lock the account nor leave anything behind that
        // spoils a later attempt.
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
        // An empty password is enough for an account that has none, as "ayşe" shows above. With no
        // account at all it must still be refused, so an absent row may not pass for a row with an
        // empty password.
        QVERIFY(!f.tryPassword(QString()));
    }

    // The first start without a database: one question, the first operator's
    // name and password (asked twice, masked), then the database and the login.
    void firstStartWithoutDatabase_data()
    {
        QTest::addColumn<QStringList>("answers"); // "yes", "no", "cancel" or the text typed
        QTest::addColumn<QString>("password");    // the operator's password once made; empty: not made
        QTest::addColumn<QStringList>("messages");
        const QString differ = firstStart::passwordsDiffer, cancelled = firstStart::cancelled;
        QTest::newRow("declined") << QStringList{"no"} << QString()
                                  << QStringList{"<missing>"};
        QTest::newRow("name cancelled") << QStringList{"yes", "cancel"} << QString() << QStringList{cancelled};
        QTest::newRow("password cancelled") << QStringList{"yes", "kasa", "cancel"} << QString()
                                            << QStringList{cancelled};
        QTest::newRow("agreed at once") << QStringList{"yes", "kasa", "Gizli1", "Gizli1"} << "Gizli1" << QStringList{};
        QTest::newRow("differ, then agree") << QStringList{"yes", "kasa", "Gizli1", "gizli1", "Gizli2", "Gizli2"}
                                            << "Gizli2" << QStringList{differ};
        // Two answers for the name step and three pairs that differ make eight answers. The third
        // mismatch ends the first start by itself: its message is followed by the cancelled one
        // although no "cancel" is queued.
        QTest::newRow("differ three times") << QStringList{"yes", "kasa", "a", "b", "a", "b", "a", "b"} << QString()
                                            << QStringList{differ, differ, differ, cancelled};
        // The limit is 20 characters, tested on both sides: 21 are refused and the name is asked
        // again, 20 are taken. A long name uses up one answer, while in the next row a long
        // password uses up two, since it is repeated before its length is refused.
        QTest::newRow("name too long, then one of 20") << QStringList{"yes", QString(21, 'k'), QString(20, 'k'), "p", "p"}
                                                       << "p" << QStringList{firstStart::nameTooLong};
        QTest::newRow("password too long, then one of 20") << QStringList{"yes", "kasa", QString(21, 'p'), QString(21, 'p'), QString(20, 'p'), QString(20, 'p')}
                                                           << QString(20, 'p') << QStringList{firstStart::passwordTooLong};
    }
    void firstStartWithoutDatabase()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, password);
        QFETCH(QStringList, messages);
        LoginFixture f(false);
        const QString path = f.db.path + QStringLiteral(".yeni/Sunvora.fdb"); // its folder is made too
        f.db.settings.defaultDatabase = path;
        f.settings.loginInstaller = QStringLiteral("/nowhere/fbcl.exe");
        // The answers are queued before create(), which asks its questions and returns within the
        // one call. "yes", "no" and "cancel" are reserved here, so a row can't use them as a typed
        // name or password.
        for (const QString &a : answers) {
            if (a == QLatin1String("yes"))
                f.dialogs.answerYes();
            else if (a == QLatin1String("no"))
                f.dialogs.answerNo();
            else if (a == QLatin1String("cancel"))
                f.dialogs.answerCancel();
            else
                f.dialogs.answerText(a);
        }
        const bool made = f.create();
        // An empty password column stands for a start that makes no database. The file must then
        // be absent as well, so giving up halfway may not leave a partial database that the next
        // start would find.
        QCOMPARE(made, !password.isEmpty());
        QCOMPARE(QFileInfo::exists(path), made);
        // Every queued answer must have been used. Without this check a question that was skipped,
        // such as the repeat of the password, could go unnoticed.
        QCOMPARE(f.dialogs.pendingAnswers(), size_t(0));
        const auto &shown = f.dialogs.shown();
        QCOMPARE(shown.front().kind, ShownDialog::YesNo);
        QCOMPARE(shown.front().text, firstStart::question(path));
        for (const ShownDialog &d : shown) {
            if (d.kind == ShownDialog::Input)
                QCOMPARE(d.text, firstStart::namePrompt);
            if (d.text == firstStart::passwordPrompt || d.text == firstStart::repeatPrompt)
                QCOMPARE(d.kind, ShownDialog::MaskedInput); // never shown as typed
        }
        // The placeholder is replaced only now because the message holds the path, which depends
        // on this run's fixture and isn't known when the rows are made.
        for (QString &m : messages)
            if (m == QLatin1String("<missing>"))
                m = databaseMissingMessage() + QStringLiteral("\rVeritabanı dosyası yok: ") + path;
        QCOMPARE(f.dialogs.messages(), messages);
        QVERIFY(f.rec.started.isEmpty()); // the default installer names no program here
        // A start that made no database ends the program exactly once, and there is no login
        // screen left to check.
        if (!made) {
            QCOMPARE(f.rec.ended, 1);
            return;
        }
        // The login screen on the new database: its one operator and the path.
        QCOMPARE(f.rec.ended, 0);
        QCOMPARE(f.board.items(login::kUser).size(), 1);
        // The rows that get this far name the operator "kasa" or twenty times "k", so the first
        // letter is enough to tell that the typed name was stored.
        QVERIFY(f.board.text(login::kUser).startsWith(QStringLiteral("k")));
        QCOMPARE(f.board.text(login::kPath), QStringLiteral("Sunvora.fdb"));
        // The password with one more letter is refused before the right one is accepted, which
        // shows that the new account really has a password and that a 20-character one was stored
        // whole.
        QVERIFY(!f.tryPassword(password + QStringLiteral("x")));
        QVERIFY(f.tryPassword(password));
    }

    // The same database as `velmora-tool initdb PATH --operator NAME` makes.
    void firstStartDatabaseIsTheOneInitdbMakes()
    {
        QTemporaryDir dir;
        const QString byTool = dir.filePath(QStringLiteral("tool/Sunvora.fdb"));
        QDir().mkpath(dir.filePath(QStringLiteral("tool")));
        QProcess tool;
        // The tool gets the operator's password through its environment, not as an argument. The
        // variable is added to a copy of the current environment, so the tool keeps the settings
        // it needs to run, and this process's own environment is unchanged.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_DEMO_PASSWORD"), QStringLiteral("Gizli1"));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(VELMORA_TOOL), {QStringLiteral("initdb"), byTool, QStringLiteral("--operator"), QStringLiteral("kasa")});
        // False if the tool could not be started or is still running after a minute, so the exit
        // code below is read only from a finished run.
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        LoginFixture f(false);
        const QString byStation = dir.filePath(QStringLiteral("station/Sunvora.fdb"));
        f.db.settings.defaultDatabase = byStation;
        f.dialogs.answerYes();
        f.dialogs.answerText(QStringLiteral("kasa"));
        f.dialogs.answerText(QStringLiteral("Gizli1"));
        f.dialogs.answerText(QStringLiteral("Gizli1"));
        QVERIFY(f.create());
        // Both are closed before describe() attaches to the same file through a connection of its
        // own, so the comparison sees a database the station has let go.
        f.data.working.close();
        f.data.login.close();

        // Turns a database into a list of lines, one per row, such as "VERID=1 YOL=Sunvora.fdb". A
        // QVariantMap runs in key order, so the columns come out alphabetically whatever the
        // select says. Values are trimmed because CHAR columns are padded with spaces; a null and
        // an empty text both leave nothing after the equals sign. Firebird's own tables, fields
        // and generators are left out by the system flag.
        auto describe = [](const QString &path) {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(path);
            c.open(store::ConnectionSettings{});
            QStringList out;
            const QStringList selects{
                QStringLiteral("select MON$SQL_DIALECT, MON$PAGE_SIZE, MON$ODS_MAJOR from MON$DATABASE"),
                QStringLiteral("select RDB$CHARACTER_SET_NAME from RDB$DATABASE"),
                QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 order by 1"),
                QStringLiteral("select RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$FIELD_POSITION, RDB$NULL_FLAG from RDB$RELATION_FIELDS "
                               "where RDB$SYSTEM_FLAG = 0 order by 1, 2"),
                QStringLiteral("select RDB$GENERATOR_NAME from RDB$GENERATORS where RDB$SYSTEM_FLAG = 0 order by 1"),
                QStringLiteral("select VERID, YOL from VERI"),
                QStringLiteral("select SIFID, KULLANICIADI, SIFRE from SIFRE"),
                QStringLiteral("select count(*) from STOK"),
                QStringLiteral("select BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI from TAKAS"),
            };
            for (const QString &select : selects)
                for (const QVariantMap &row : c.query(select)) {
                    QStringList values;
                    for (auto it = row.begin(); it != row.end(); ++it)
                        values << it.key() + QLatin1Char('=') + it.value().toString().trimmed();
                    out << values.join(QLatin1Char(' '));
                }
            c.close();
            return out;
        };
        const QStringList tool_ = describe(byTool), station = describe(byStation);
        // Two empty lists would compare as equal, so this first makes sure that describe() really
        // read something.
        QVERIFY(tool_.size() > 10);
        QCOMPARE(station, tool_);
        // The scale settings row a new shop starts with, as the demo's.
        QVERIFY2(station.contains(QStringLiteral("ADI=TERAZİ 1 BARKODNO= GRUBU=TEM KASIYER=9600 TOPTANCI=/dev/ttyUSB0")),
                 qPrintable(station.join(QLatin1Char('\n'))));
    }

    // A database that exists but cannot be opened: the message, its cause
    // under it, and the installer only where it names a program.
    void damagedDatabaseShowsItsCause()
    {
        QTemporaryDir dir;
        const QString installer = dir.filePath(QStringLiteral("fbcl"));
        {
            // The inner block closes the file, and so writes it out, before its permissions are
            // set and its path is used as an installer.
            QFile script(installer);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexit 0\n");
        }
        QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The installer counts only if it is an existing, executable file. Case 0 is the default
        // Windows path, case 1 a name that isn't in the folder, case 2 the folder itself; only
        // case 3, the script made above, may be started.
        const struct {
            QString installer;
            bool started;
        } cases[] = {
            /* 0 */ {QStringLiteral("C:\\orvel\\fbcl.exe"), false},
            /* 1 */ {dir.filePath(QStringLiteral("yok")), false},
            /* 2 */ {dir.path(), false}, // a folder is no program
            /* 3 */ {installer, true},
        };
        for (const auto &c : cases) {
            LoginFixture f(false);
            QFile damaged(f.db.path);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file exists, so this is not a first start and no question may come, but its
            // 20000 bytes are no database. That is why exactly one message is expected below.
            damaged.write(QByteArray(20000, 'x'));
            damaged.close();
            f.settings.loginInstaller = c.installer;
            QVERIFY(!f.create());
            QCOMPARE(f.dialogs.messages().size(), 1);
            // The message's lines are separated by carriage returns: two lines of the usual text,
            // then the cause, then a detail that names the file. value() gives an empty string for
            // a line that isn't there, so a shorter message fails the check instead of reading
            // past the list.
            const QStringList lines = f.dialogs.messages().first().split(QLatin1Char('\r'));
            QCOMPARE(lines.mid(0, 2), databaseMissingMessage().split(QLatin1Char('\r')));
            QCOMPARE(lines.value(2), QStringLiteral("Veritabanı dosyası bozuk ya da bir veritabanı dosyası değil."));
            QVERIFY2(lines.value(3).contains(f.db.path), qPrintable(lines.join(QLatin1Char('|'))));
            QCOMPARE(f.rec.started, c.started ? QStringList{c.installer} : QStringList{});
            // The program ends in all four cases, also when the installer was started.
            QCOMPARE(f.rec.ended, 1);
        }
        QCOMPARE(StationSettings().loginInstaller, QStringLiteral("C:\\orvel\\fbcl.exe"));
        QCOMPARE(StationSettings().mainInstaller, QStringLiteral("C:\\Market\\fbcl.exe"));
    }

    void pathChangeSavesTwentyFiveCharacters()
    {
        LoginFixture f;
        QVERIFY(f.create());
        const QString answer = QStringLiteral("abcdefghijklmnopqrstuvwxy12345"); // 30
        // Two answers serve three boxes: the text goes to the input box and Yes to the
        // confirmation, while the message between them needs none.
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
        // The answer has 30 characters, the letters a to y and then 12345. The message repeats all
        // of it, but the field and the table keep the first 25, which are just the letters.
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
        // Each case queues only the answers its boxes take. No at the confirmation needs a text
        // first, while an empty or cancelled input ends with a message and never reaches the
        // confirmation.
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
        // Read from the table as well as from the board, so a path that was written and only put
        // back on the screen would be noticed.
        QCOMPARE(f.db.query(QStringLiteral("select YOL from VERI"))[0].value(QStringLiteral("YOL")).toString(),
                 QStringLiteral("Sunvora.fdb"));
    }

    void pathTypedIntoTheFieldIsUsed()
    {
        LoginFixture f;
        QVERIFY(f.create());
        f.board.setText(login::kPath, QStringLiteral("diger.fdb"));
        // The typed path is what the screen reports although the dataset is still in its Edit
        // state, so the change is used before it has been posted.
        QCOMPARE(f.login->databasePathText(), QStringLiteral("diger.fdb"));
        QCOMPARE(f.data.databasePath.state(), store::Dataset::State::Edit);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed and no widget may be created
// here; the screen is reached only through its board. The moc file is included below because a
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(LoginTest)
#include "login_test.moc"
