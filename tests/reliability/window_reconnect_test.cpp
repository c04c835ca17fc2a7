// The station's windows (offscreen) on a loopback Firebird server that stops
// under them: F7 tells the operator the connection is lost, F7 and F8 refuse
// while it is, the station attaches again by itself once the server is back,
// says so, and the next F7 stores.
#include "loopback_server.h"
#include "station_db.h"

#include "core/dialogs.h"
#include "store/errortext.h"
#include "label/labelnames.h"
#include "shell/login.h"
#include "shell/mainscreen.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "shell/view/station.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::shell;

class WindowReconnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverStoppedUnderTheWindow()
    {
        store::testing::LoopbackServer server;
        const QString why = server.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        testing::StationDb db;
        QVERIFY(db.valid());
        db.fillShop();
        server.addAlias(QStringLiteral("vwin"), db.path);
        const QString path = QStringLiteral("127.0.0.1/%1:vwin").arg(server.port());
        db.sql(QStringLiteral("update VERI set YOL = :Y"), {{QStringLiteral("Y"), path}});
        // From here on only the server opens the file.
        store::ConnectionSettings settings = server.settings();
        settings.defaultDatabase = path;
        auto rows = [&] {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(path);
            c.open(server.settings());
            const int n = c.query(QStringLiteral("select count(*) N from GUNLUKSATIS")).front().first().toInt();
            c.close();
            return n;
        };

        ScriptedDialogs dialogs;
        StationSettings stationSettings;
        Station station(settings, stationSettings, &dialogs);
        station.platform().startDetached = [](const QString &) {};
        QVERIFY(station.start());
        auto *password = station.loginWindow()->findChild<QLineEdit *>(login::kPassword);
        password->setText(QStringLiteral("Gizli1"));
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(station.mainWindow()->isVisible());
        QTRY_VERIFY(station.data().kayg.isOpen());
        ScreenBoard &board = station.mainBoard();
        QTRY_VERIFY(!board.text(label::names::dateTime).isEmpty()); // the clock has ticked
        QTRY_VERIFY(!station.mainScreen()->timer4().isActive());     // the start-up timer has run
        board.setText(label::names::weightDisplay, QStringLiteral("1.234"));
        dialogs.clear();

        board.click(label::names::save);
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('\n'))));
        QCOMPARE(rows(), 1);

        // The datasets' rows before the loss: the product list on its second
        // weighed product, the product maintenance dataset on a counted one.
        store::Dataset &qb = station.data().qb, &sm = station.data().sm;
        QVERIFY(qb.locate(QStringLiteral("STK_ADI"), QStringLiteral("PEYNİR")));
        QVERIFY(sm.locate(QStringLiteral("STK_ADI"), QStringLiteral("YUMURTA")));
        const int qbRow = qb.recNo(), smRow = sm.recNo();

        server.stop();
        board.click(label::names::save);
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages().front().startsWith(store::kConnectionLost + QLatin1Char('\n')),
                 qPrintable(dialogs.messages().front()));
        // While it is down F7 and F8 refuse with the same words.
        QTRY_VERIFY(station.data().reconnector.attempts() >= 1);
        board.click(label::names::save);
        board.click(label::names::print);
        QVERIFY2(dialogs.messages().size() == 3, qPrintable(dialogs.messages().join(QStringLiteral("\n--\n"))));
        for (const QString &m : dialogs.messages())
            QVERIFY2(m.startsWith(store::kConnectionLost), qPrintable(m));

        QVERIFY(server.restart());
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.messages().contains(store::kConnectionRestored), 5000);
        QVERIFY(!station.data().working.isLost());
        QVERIFY(station.data().kayg.isOpen());
        // Back on the new attachment at the rows they were on.
        QVERIFY(qb.isOpen() && sm.isOpen());
        QCOMPARE(qb.text(QStringLiteral("STK_ADI")), QStringLiteral("PEYNİR"));
        QCOMPARE(qb.recNo(), qbRow);
        QCOMPARE(sm.text(QStringLiteral("STK_ADI")), QStringLiteral("YUMURTA"));
        QCOMPARE(sm.recNo(), smRow);
        dialogs.clear();
        board.click(label::names::save);
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('\n'))));
        QCOMPARE(rows(), 2);
        station.closeConnections();
    }

    // With the counter's journal: F7 goes on while the server is away, the
    // main screen says how many weighings wait, and the line goes once they
    // are sent.
    void journalKeepsTheCounterSelling()
    {
        store::testing::LoopbackServer server;
        const QString why = server.start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        testing::StationDb db;
        QVERIFY(db.valid());
        db.fillShop();
        server.addAlias(QStringLiteral("vjou"), db.path);
        const QString path = QStringLiteral("127.0.0.1/%1:vjou").arg(server.port());
        db.sql(QStringLiteral("update VERI set YOL = :Y"), {{QStringLiteral("Y"), path}});
        store::ConnectionSettings settings = server.settings();
        settings.defaultDatabase = path;
        auto rows = [&] {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(path);
            c.open(server.settings());
            const int n = c.query(QStringLiteral("select count(*) N from GUNLUKSATIS g join KASA_TARTIM t "
                                                 "on t.KAY_IDN = g.KAY_IDN"))
                              .front()
                              .first()
                              .toInt();
            c.close();
            return n;
        };
        QTemporaryDir journalDir;
        ScriptedDialogs dialogs;
        StationSettings stationSettings;
        stationSettings.journalPath = journalDir.filePath(QStringLiteral("journal.fdb"));
        Station station(settings, stationSettings, &dialogs);
        station.platform().startDetached = [](const QString &) {};
        QVERIFY(station.start());
        auto *password = station.loginWindow()->findChild<QLineEdit *>(login::kPassword);
        password->setText(QStringLiteral("Gizli1"));
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(station.mainWindow()->isVisible());
        QTRY_VERIFY(station.data().journal);
        ScreenBoard &board = station.mainBoard();
        QTRY_VERIFY(!board.text(label::names::dateTime).isEmpty());
        QTRY_VERIFY(!station.mainScreen()->timer4().isActive());
        board.setText(label::names::weightDisplay, QStringLiteral("1.234"));
        dialogs.clear();
        board.click(label::names::save);
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('\n'))));
        QCOMPARE(rows(), 1);

        QWidget *line = station.mainWindow()->control(QStringLiteral("Label56"));
        QWidget *title = station.mainWindow()->control(QStringLiteral("Label1"));
        server.stop();
        board.click(label::names::save);
        board.click(label::names::save);
        QCOMPARE(station.data().journal->count(), 2);
        QCOMPARE(board.text(QStringLiteral("Label56")), QStringLiteral("Sunucuya ulaşılamıyor: 2 tartım bu kasada bekliyor"));
        QVERIFY(line->isVisible() && !title->isVisible());
        for (const QString &m : dialogs.messages())
            QVERIFY2(!m.contains(QStringLiteral("Tartım kaydedilmedi")), qPrintable(m));
        // The screens that need the server say that they wait for it.
        dialogs.clear();
        board.click(QStringLiteral("Button17")); // "Raporlar"
        board.click(QStringLiteral("Button6"));  // "Stok işlemleri "
        QCOMPARE(dialogs.messages(), QStringList({store::kScreenWaitsForServer, store::kScreenWaitsForServer}));

        QVERIFY(server.restart());
        QTRY_VERIFY_WITH_TIMEOUT(board.text(QStringLiteral("Label56")).isEmpty(), 15000);
        QVERIFY(!line->isVisible() && title->isVisible());
        QCOMPARE(station.data().journal->count(), 0);
        QCOMPARE(rows(), 3);
        station.closeConnections();
    }
};

QTEST_MAIN(WindowReconnect)
#include "window_reconnect_test.moc"
