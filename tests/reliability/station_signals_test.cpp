// The station's windows (offscreen, embedded database) ended by SIGTERM,
// SIGINT and SIGHUP after a login, with work sent through both connections
// and not yet committed: the event loop ends with 0 well within two seconds,
// both connections are closed, and the work is in the database afterwards.
// The signal is raised in this process, so it meets the client library's own
// handlers as the real program does.
#include "station_db.h"

#include "core/dialogs.h"
#include "shell/login.h"
#include "shell/mainscreen.h"
#include "shell/termination.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "shell/view/station.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace velmora;
using namespace velmora::shell;

class StationSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsWithTheWorkCommitted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void endsWithTheWorkCommitted()
    {
        QFETCH(int, signal);
        testing::StationDb db;
        QVERIFY(db.valid());
        db.fillShop();
        ScriptedDialogs dialogs;
        StationSettings settings;
        Station station(db.settings, settings, &dialogs);
        station.platform().startDetached = [](const QString &) {};
        TerminationSignals termination([&station](int) { station.endNow(); });
        QVERIFY(station.start());
        auto *password = station.loginWindow()->findChild<QLineEdit *>(login::kPassword);
        QVERIFY(password);
        password->setFocus();
        password->setText(QStringLiteral("Gizli1")); // as typed (a login turns the program's Caps Lock on)
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(station.mainWindow()->isVisible());
        QTRY_VERIFY(station.data().kayg.isOpen());

        // Sent, not committed: a price on the working connection, an
        // operator's name on the login connection.
        station.data().working.execute(QStringLiteral("update STOK set STK_SATIS = 99 where STK_IDN = 1"));
        station.data().login.execute(QStringLiteral("update SIFRE set AD = 'Ali' where SIFID = 1"));

        QElapsedTimer t;
        QTimer::singleShot(200, [&t, signal] {
            t.start();
            std::raise(signal);
        });
        const int code = station.exec();
        const qint64 ms = t.elapsed();
        QCOMPARE(code, 0);
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("ended after %1 ms").arg(ms)));
        QVERIFY(station.ended());
        QVERIFY(!station.data().working.isOpen());
        QVERIFY(!station.data().login.isOpen());
        QCOMPARE(db.query(QStringLiteral("select STK_SATIS from STOK where STK_IDN = 1")).front().first().toDouble(), 99.0);
        QCOMPARE(db.query(QStringLiteral("select AD from SIFRE where SIFID = 1")).front().first().toString(),
                 QStringLiteral("Ali"));
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(StationSignals)
#include "station_signals_test.moc"
