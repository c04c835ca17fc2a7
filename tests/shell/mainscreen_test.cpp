// The main screen's shell part on its board, over a real embedded database:
// start-up, the start-up and clock timers, the areas, the keys, the windows it
// opens, and its failure path.
#include "recorder.h"
#include "station_db.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "shell/login.h"
#include "shell/mainscreen.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::PlatformRecorder;
using velmora::testing::StationDb;
using Event = ScreenBoard::Event;

namespace {

// Wires the login and main screens to two boards, scripted dialogs and recorded platform services
// over one filled database. A test logs in, clicks or fires events on the boards, and reads the
// outcome from the boards, the datasets and the recorder. Members are destroyed in reverse order,
// so the screens go before the boards, settings and data they were given; keep the screens
// declared last of these.
struct MainFixture {
    StationDb db;
    store::StationData data;
    ScriptedDialogs dialogs;
    PlatformRecorder rec;
    StationSettings settings;
    ScreenBoard loginBoard, board;
    std::unique_ptr<LoginScreen> login;
    std::unique_ptr<MainScreen> main;
    // Counted by control name, for the five buttons hooked in the constructor. A button that was
    // not clicked has no entry and reads as 0 through value().
    QMap<QString, int> clicks; // controller handlers the shell reaches

    MainFixture()
    {
        // The shop rows go in before a screen exists; the tests count on its five products, two of
        // them sold by weight.
        db.fillShop();
        login = std::make_unique<LoginScreen>(loginBoard, data, dialogs, rec.platform, settings);
        main = std::make_unique<MainScreen>(board, data, dialogs, rec.platform, settings, db.settings, *login);
        // The name is copied into each handler because the loop's own string is gone by the time a
        // click arrives.
        for (const char *name : {"Button5", "Button9", "Button10", "Button14", "Button16"}) {
            const QString n = QString::fromLatin1(name);
            board.on(Event::Click, n, [this, n] { ++clicks[n]; });
        }
        // Showing the main screen, as the window layer does.
        rec.platform.setWindowVisible = [this](const QString &w, bool on) {
            rec.visibility << w + (on ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
            // Replaces the recorder's handler, so it has to record the call itself. Showing
            // TfrmBarkod also fires its Show event, which a bare board has no window to do; hiding
            // it, or showing another window, is only recorded.
            if (w == QLatin1String("TfrmBarkod") && on)
                board.fire(Event::Show, QStringLiteral("TfrmBarkod"));
        };
    }
    // Takes the operator's route: open the login database, type both fields, click the open
    // button. Returns false before typing if the database does not open, otherwise whatever the
    // login screen reports after the click.
    bool logIn(const QString &user = QStringLiteral("ali"), const QString &password = QStringLiteral("Gizli1"))
    {
        if (!login->openLoginDatabase(db.settings))
            return false;
        loginBoard.setText(login::kUser, user);
        loginBoard.setText(login::kPassword, password);
        loginBoard.click(login::kOpen);
        return login->loggedIn();
    }
    // Walks the product dataset from its first row and leaves the cursor past the last one. Names
    // come in the order of the current query, so a test without an "order by" sorts them before
    // comparing.
    QStringList productNames()
    {
        QStringList names;
        for (data.qb.first(); !data.qb.eof(); data.qb.next())
            names << data.qb.text(QStringLiteral("STK_ADI"));
        return names;
    }
};

} // namespace

class MainScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void designTimeState()
    {
        // A bare board without fixture or database: what is read below can only come from the
        // seeded design.
        ScreenBoard board;
        MainScreen::seedBoard(board);
        // Captions are compared exactly, so the double space here and the leading or trailing
        // spaces further down are part of what is kept.
        QCOMPARE(board.text(QStringLiteral("TfrmBarkod")), QStringLiteral("Barkod  Yaz"));
        // Areas: only the working area shows at start.
        for (const char *area : {"Panel1", "Panel2", "Panel3", "GroupBox1", "GroupBox2"})
            QVERIFY2(!board.visible(QString::fromLatin1(area)), area);
        QVERIFY(board.visible(QStringLiteral("GroupBox3")));
        QCOMPARE(board.text(QStringLiteral("Label32")), QStringLiteral("prtkpl"));
        QCOMPARE(board.text(QStringLiteral("Label54")), QStringLiteral("Deger gönder kapalı"));
        QCOMPARE(board.text(QStringLiteral("ComboBox5")), QStringLiteral("3"));
        QVERIFY(board.checked(QStringLiteral("CheckBox5")));
        QVERIFY(board.checked(QStringLiteral("CheckBox6")));
        QCOMPARE(board.text(QStringLiteral("ComboBox4")), QStringLiteral("raf etiketi"));
        QCOMPARE(board.items(QStringLiteral("ComboBox3")),
                 (QStringList{QStringLiteral("Veritabanı"), QStringLiteral("Tartılı İşlem"), QStringLiteral("Sayım"),
                              QStringLiteral("Hepsi"), QStringLiteral("METRE")}));
        QCOMPARE(board.text(QStringLiteral("Button9")), QStringLiteral("&Teraziye Baglan  (f6)"));
        QCOMPARE(board.text(QStringLiteral("Button6")), QStringLiteral("Stok işlemleri "));
        QCOMPARE(board.text(QStringLiteral("Button5")), QStringLiteral("Etiket Yazmak İçin Aktar "));
        QCOMPARE(board.text(QStringLiteral("Button29")), QStringLiteral(" Gönderme ekranı gönder"));
        QCOMPARE(board.text(QStringLiteral("GroupBox1")), QStringLiteral("Alanlar"));
        QVERIFY(!board.visible(QStringLiteral("Label33")));
        QVERIFY(!board.visible(QStringLiteral("Button25")));
        QCOMPARE(findMainControl(QStringLiteral("Image1"))->hint, QStringLiteral("internet sitemize baglanmak  çift tıklayın"));
        QCOMPARE(findMainControl(QStringLiteral("BitBtn1"))->hint,
                 QStringLiteral("aktar tuşuna bastıktan sonra yazıcıya göndermek içn"));
        // Every component name once.
        QSet<QString> names;
        // Controls are looked up by name, on the board as in findMainControl(), so a second
        // control of the same name could not be told from the first. The check comes before the
        // insert and a failure prints the repeated name.
        for (const ControlDesign &c : mainScreenDesign()) {
            QVERIFY2(!names.contains(c.name), qPrintable(c.name));
            names.insert(c.name);
        }
    }

    void startUpSequence()
    {
        // Everything below is read straight after the login without running the event loop, so
        // timer4 is still waiting and the product list is not yet narrowed to weighed goods.
        MainFixture f;
        QVERIFY(f.logIn(QStringLiteral("mehmet"), QStringLiteral("m3")));
        QVERIFY(f.main->isShown());
        QVERIFY(f.data.working.isOpen());
        for (auto *ds : {&f.data.sm, &f.data.qb, &f.data.scaleSettings, &f.data.kayg})
            QVERIFY(ds->isOpen());
        QCOMPARE(f.board.text(QStringLiteral("Edit17")), QStringLiteral("mehmet"));
        QCOMPARE(f.board.text(QStringLiteral("ComboBox1")), QStringLiteral("EAN13"));
        QCOMPARE(f.board.text(main::kCurrencySuffix), QStringLiteral("TL"));
        // The test clicks nothing on this board; both clicks come from the start-up itself.
        QCOMPARE(f.clicks.value(QStringLiteral("Button5")), 2); // composed twice
        for (const char *e : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
            QCOMPARE(f.board.text(QString::fromLatin1(e)), QString());
        QVERIFY(f.main->timer4().isActive());
        QVERIFY(f.dialogs.shown().empty());
        // At first every product, by name.
        QCOMPARE(f.productNames().size(), 5);
    }

    void workingPathBesideTheDefaultDatabase()
    {
        MainFixture f;
        const QString folder = QFileInfo(f.db.path).absolutePath();
        QCOMPARE(workingDatabasePath(QStringLiteral("Sunvora.fdb"), f.db.path), folder + QStringLiteral("/Sunvora.fdb"));
        // A bare name lies beside the database it was read from even when no file
        // is there yet (opening it then fails), never in the current folder.
        QCOMPARE(workingDatabasePath(QStringLiteral("yok.fdb"), f.db.path), folder + QStringLiteral("/yok.fdb"));
        QCOMPARE(workingDatabasePath(QStringLiteral("veri/x.fdb"), f.db.path), folder + QStringLiteral("/veri/x.fdb"));
        // A drive letter, a leading slash or a host prefix each make the name complete, and it
        // comes back unchanged. The cases above have none of these and are joined to the
        // database's folder, subfolder included.
        QCOMPARE(workingDatabasePath(QStringLiteral("C:\\Market\\veri.gdb"), f.db.path), QStringLiteral("C:\\Market\\veri.gdb"));
        QCOMPARE(workingDatabasePath(QStringLiteral("/srv/veri.fdb"), f.db.path), QStringLiteral("/srv/veri.fdb"));
        QCOMPARE(workingDatabasePath(QStringLiteral("kasa1:sunvora"), f.db.path), QStringLiteral("kasa1:sunvora"));
        // Read from a server's database: on that server, beside its file.
        QCOMPARE(workingDatabasePath(QStringLiteral("Sunvora.fdb"), QStringLiteral("sunucu:/srv/a.fdb")), QStringLiteral("sunucu:/srv/Sunvora.fdb"));
        // With an alias there is no folder to keep: everything after the colon is replaced. The
        // slash in "sunucu/3051" belongs to the host and port and must not be taken for a folder
        // separator.
        QCOMPARE(workingDatabasePath(QStringLiteral("Sunvora.fdb"), QStringLiteral("sunucu/3051:sunvora")), QStringLiteral("sunucu/3051:Sunvora.fdb"));
        // An empty name stays empty instead of turning into the bare folder.
        QCOMPARE(workingDatabasePath(QString(), f.db.path), QString());
        // Started from another folder, the station still finds its working database.
        QTemporaryDir elsewhere;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        // The result is kept and checked only after the folder is restored. A failing QVERIFY
        // leaves the test at once, and the current folder belongs to the whole process, so later
        // tests would otherwise run from a temporary folder that is gone.
        const bool loggedIn = f.logIn();
        QDir::setCurrent(previous);
        QVERIFY(loggedIn);
        QVERIFY(f.dialogs.messages().isEmpty());
        QVERIFY(f.data.working.isOpen());
    }

    void startUpTimerListsWeighedProducts()
    {
        MainFixture f;
        int transfers = 0;
        QStringList quietModes;
        // Both links are set before the login, so they are in place when the login starts the
        // timer.
        f.main->links().enableTransfer = [&] { ++transfers; };
        f.main->links().setModeQuietly = [&](const QString &mode) { quietModes << mode; };
        QVERIFY(f.logIn());
        QTRY_VERIFY_WITH_TIMEOUT(!quietModes.isEmpty(), 3000); // about one second after login
        QCOMPARE(quietModes, QStringList{QStringLiteral("Tartılı İşlem")});
        // The timer has replaced the list's query: of the five products only those sold by KİLO
        // remain.
        QCOMPARE(f.data.qb.selectSql(), QStringLiteral("select * from stok where SATISTURU='KİLO'"));
        QStringList names = f.productNames();
        // The query has no "order by", so the engine may return the rows in either order.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("ELMA"), QStringLiteral("PEYNİR")}));
        QCOMPARE(transfers, 1);
        QVERIFY(!f.main->timer4().isActive()); // once
        // Longer than the timer's one second: a timer that repeated would have raised the count to
        // 2 by now.
        QTest::qWait(1200);
        QCOMPARE(transfers, 1);
    }

    void startUpTimerWithoutLabelController()
    {
        // No links are set here, unlike in the test before. The timer then has to put the weighed
        // mode into ComboBox3 itself.
        MainFixture f;
        int changes = 0;
        f.board.on(Event::Change, QStringLiteral("ComboBox3"), [&] { ++changes; });
        QVERIFY(f.logIn());
        QTRY_COMPARE_WITH_TIMEOUT(f.board.text(QStringLiteral("ComboBox3")), QStringLiteral("Tartılı İşlem"), 3000);
    }

    void clocks()
    {
        // There is no login in this test: the clocks run from the moment the main screen is built.
        MainFixture f;
        // Each label is waited for by itself, and the waiting also runs the event loop that lets
        // the timers fire.
        QTRY_VERIFY_WITH_TIMEOUT(!f.board.text(QStringLiteral("Label52")).isEmpty(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.board.text(QStringLiteral("Label44")).isEmpty(), 3000);
        QVERIFY(parseTime(f.board.text(QStringLiteral("Label44"))).isValid());
        QCOMPARE(parseDate(f.board.text(QStringLiteral("Label47"))), QDate::currentDate());
        const QDateTime dt = parseDateTime(f.board.text(QStringLiteral("Label52")));
        QVERIFY(dt.isValid());
        // The label may be a little older than the moment it is read, so a gap of up to 4 whole
        // seconds in either direction passes and 5 fails.
        QVERIFY(qAbs(dt.secsTo(calendarDateTime(QDateTime::currentDateTime()))) < 5); // the clock read as the calendar shows it
    }

    void workingDatabaseCannotOpen()
    {
        MainFixture f;
        f.settings.mainInstaller = QStringLiteral("/nowhere/fbcl.exe");
        // The login database itself opens; only the working database, typed in next, is missing.
        // Typing has to follow the opening to replace the path it left in the field.
        QVERIFY(f.login->openLoginDatabase(f.db.settings));
        f.loginBoard.setText(login::kPath, QStringLiteral("yok.fdb")); // typed over the path
        f.loginBoard.setText(login::kPassword, QStringLiteral("Gizli1"));
        f.loginBoard.click(login::kOpen);
        // The message, then the engine's own words about the missing file.
        QCOMPARE(f.dialogs.messages().size(), 1);
        QVERIFY2(f.dialogs.messages().first().startsWith(
                     QStringLiteral("BİLGİSAYARINIZA ÖNCE FİREBİRD VERİ TABANI KURULACAK !!\r"
                                    "VERİTABANI KURULDUKTAN SONRA MARKET PROGRAMINI TEKRAR ÇALIŞTIRIN !!\r")),
                 qPrintable(f.dialogs.messages().first()));
        // The engine's wording is not pinned, only that it names the file that could not be
        // opened.
        QVERIFY2(f.dialogs.messages().first().contains(QStringLiteral("yok.fdb")), qPrintable(f.dialogs.messages().first()));
        QVERIFY(f.rec.started.isEmpty()); // no such installer here
        QVERIFY(f.rec.visibility.contains(QStringLiteral("TfrmGiris hidden")));
        // At least one request to end is asked for, not an exact number, since the failure path
        // may ask more than once.
        QVERIFY(f.rec.ended >= 1);
        QVERIFY(!f.main->timer4().isActive());
        // Having got past the login window is not enough: with no working database the function
        // keys stay refused.
        QVERIFY(!f.main->functionKey(7));
    }

    void firstCompositionFails()
    {
        MainFixture f;
        // Start-up clicks Button5 to compose the first label, so this handler throws in the middle
        // of the login click.
        f.board.on(Event::Click, QStringLiteral("Button5"), [] { throw ConversionError(QStringLiteral("'' geçerli bir sayı değil")); });
        // The login still counts as done and the exception does not escape from the click; the
        // failure shows only as a request to end the program.
        QVERIFY(f.logIn());
        QVERIFY(f.rec.started.isEmpty()); // "C:\Market\fbcl.exe" names no program here
        QVERIFY(f.rec.ended >= 1);
    }

    void functionKeysOnlyAfterLogin()
    {
        MainFixture f;
        QVERIFY(f.login->openLoginDatabase(f.db.settings));
        for (int n : {6, 7, 8})
            QVERIFY(!f.main->functionKey(n));
        // A refused key must not reach its button's handler either, not just return false.
        QVERIFY(f.clicks.value(QStringLiteral("Button9")) == 0);
        f.loginBoard.setText(login::kPassword, QStringLiteral("Gizli1"));
        f.loginBoard.click(login::kOpen);
        QVERIFY(f.main->functionKey(6));
        QVERIFY(f.main->functionKey(7));
        QVERIFY(f.main->functionKey(8));
        // The return value tells whether the key was taken: 5 has no action here and is refused
        // even after login.
        QVERIFY(!f.main->functionKey(5));
        QCOMPARE(f.clicks.value(QStringLiteral("Button9")), 1);
        QCOMPARE(f.clicks.value(QStringLiteral("Button16")), 1);
        QCOMPARE(f.clicks.value(QStringLiteral("Button14")), 1);
    }

    void areas()
    {
        MainFixture f;
        QVERIFY(f.logIn());
        const QString menu = QStringLiteral("Panel1"), fields = QStringLiteral("GroupBox1");
        f.board.click(QStringLiteral("Button32")); // closing what is hidden: nothing
        QVERIFY(!f.board.visible(menu));
        f.board.click(QStringLiteral("Button33"));
        // The second click is deliberate: Button33 only opens, so an open menu stays open. A
        // toggle would hide it again and fail the next check.
        f.board.click(QStringLiteral("Button33"));
        QVERIFY(f.board.visible(menu));
        f.board.click(QStringLiteral("Button32"));
        QVERIFY(!f.board.visible(menu));
        f.board.click(QStringLiteral("Button34"));
        QVERIFY(f.board.visible(fields));
        f.board.click(QStringLiteral("Button35"));
        QVERIFY(!f.board.visible(fields));
    }

    void windowsAndServices()
    {
        MainFixture f;
        f.settings.webAddress = QStringLiteral("https://www.example.com.tr");
        QVERIFY(f.logIn());
        f.board.click(QStringLiteral("Button28"));
        f.board.click(QStringLiteral("Button6"));
        f.board.click(QStringLiteral("BitBtn2"));
        f.board.click(QStringLiteral("BitBtn2"));
        f.board.click(QStringLiteral("Button7"));
        f.board.click(QStringLiteral("Image1"));
        // The list keeps the order of the clicks: Button28, Button6, then BitBtn2 twice, which
        // asks for its window each time. Only the stock window is modal. Button7 and Image1 add no
        // window; they account for the one printer dialog and the one opened address.
        QCOMPARE(f.rec.shown, (QStringList{QStringLiteral("TForm3"), QStringLiteral("TFrmStok modal"),
                                           QStringLiteral("TfrmAyar"), QStringLiteral("TfrmAyar")}));
        QCOMPARE(f.rec.printerDialogs, 1);
        QCOMPARE(f.rec.opened, QStringList{QStringLiteral("https://www.example.com.tr")});
    }

    void reportsMakeTheWorkDurable()
    {
        MainFixture f;
        QVERIFY(f.logIn());
        store::Dataset &kayg = f.data.kayg;
        kayg.append();
        kayg.setValue(QStringLiteral("ADI"), QStringLiteral("ELMA"));
        kayg.setValue(QStringLiteral("PERSONEL"), QStringLiteral("ali"));
        kayg.setValue(QStringLiteral("TARIH"), QDateTime(QDate::currentDate(), QTime()));
        kayg.post();
        kayg.apply();
        // After post() and apply() the row is still uncommitted, so a query through the fixture's
        // database counts 0. Opening the reports has to commit first, or they would lack the
        // latest weighings.
        QCOMPARE(f.db.query(QStringLiteral("select count(*) C from GUNLUKSATIS"))[0].value(QStringLiteral("C")).toInt(), 0);
        f.board.click(QStringLiteral("Button17"));
        QCOMPARE(f.rec.shown, QStringList{QStringLiteral("TForm2")});
        QCOMPARE(f.db.query(QStringLiteral("select count(*) C from GUNLUKSATIS"))[0].value(QStringLiteral("C")).toInt(), 1);
        // The dataset must stay usable after the commit, with its cursor on the row just written.
        QCOMPARE(kayg.text(QStringLiteral("ADI")), QStringLiteral("ELMA")); // on the last row
    }

    void kapatAndEscEnd()
    {
        MainFixture f;
        QVERIFY(f.logIn());
        f.main->escape();
        QVERIFY(!f.data.working.isOpen());
        // Exactly one request to end, unlike the failure paths above, which allow more.
        QCOMPARE(f.rec.ended, 1);
        QVERIFY(!f.main->functionKey(8)); // nothing after the end
    }

    void closeCleansUp()
    {
        MainFixture f;
        bool portOpen = true;
        // The main screen asks this link whether the scale's port is open and clicks Button10 to
        // disconnect only if it says yes.
        f.main->links().portOpen = [&] { return portOpen; };
        QVERIFY(f.logIn());
        f.board.fire(Event::Close, QStringLiteral("TfrmBarkod"));
        QVERIFY(!f.data.working.isOpen());
        QVERIFY(!f.data.kayg.isOpen());
        QCOMPARE(f.clicks.value(QStringLiteral("Button10")), 1); // "Bağlantıyı Kes"
        QCOMPARE(f.rec.ended, 1);
        // Closed port: no disconnect.
        MainFixture g;
        g.main->links().portOpen = [] { return false; };
        QVERIFY(g.logIn());
        g.board.fire(Event::Close, QStringLiteral("TfrmBarkod"));
        QCOMPARE(g.clicks.value(QStringLiteral("Button10")), 0);
    }
};

QTEST_GUILESS_MAIN(MainScreenTest)
#include "mainscreen_test.moc"
