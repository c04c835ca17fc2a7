// End to end: the scale simulator on a real pseudo-terminal, the scale link
// and the labelling part on one main-screen board over a real database, and a
// real CUPS queue (set up by e2e_print.sh). F6, the weight arrives, F8: one
// weighing row, the port open again, and a printed PDF whose barcode carries
// the weight.
#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelling.h"
#include "label/labelnames.h"
#include "label/view/labeloutput.h"
#include "scale/scalelink.h"
#include "store/datasets.h"
#include "store/schema.h"
#include "store/store.h"

#include "demo_database.h"
#include "label_layout_fixture.h"
#include "scale_simulator.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace velmora;
namespace names = velmora::label::names;

class LabelEndToEnd : public QObject {
    Q_OBJECT

    QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private Q_SLOTS:
    void weighedLabelFromTheScaleToThePrinter()
    {
        const QString printerName = qEnvironmentVariable("VELMORA_E2E_PRINTER");
        const QString printed = qEnvironmentVariable("VELMORA_E2E_OUTPUT");
        if (printerName.isEmpty())
            QSKIP("run through e2e_print.sh, which sets up the CUPS queue");
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(printerName),
                 qPrintable(QPrinterInfo::availablePrinterNames().join(QLatin1Char(','))));

        // The database: the demo shop, the scale on the simulator's link.
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
        const QString link = QStringLiteral("/tmp/vle2e%1").arg(::getpid() % 100000);
        velmora::testing::createDemoDatabase(db, [&](store::Connection &c) {
            c.execute(QStringLiteral("update TAKAS set GRUBU = 'TEM', KASIYER = '9600', TOPTANCI = :T"), {{"T", link}});
        });

        // The scale: a TEM scale sending 1.234 kg.
        testing::ScaleSimulator sim;
        QVERIFY(sim.start(link, {QStringLiteral("--type"), QStringLiteral("TEM"), QStringLiteral("--weight"),
                                 QStringLiteral("1.234"), QStringLiteral("--no-stdin")}));

        // The main screen after login: the scale link and the labelling part on one board.
        store::StationData data;
        data.openWorking(db, store::ConnectionSettings{});
        ScreenBoard board;
        ScriptedDialogs dialogs;
        scale::ScaleLink scaleLink(board, data, dialogs);
        label::QtLabelOutput output;
        output.printer().setPrinterName(printerName);
        label::Labelling labelling(board, data, dialogs, scaleLink, output);
        labelling.setLayoutPath(dir.filePath(QStringLiteral("Settings.ini")));
        {
            QFile f(labelling.layoutPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(label::testing::labelLayoutIni());
        }
        const QDateTime now = QDateTime::currentDateTime();
        board.setText(names::operatorName, QStringLiteral("ali"));
        board.setText(names::clock, formatTime(now.time()));
        board.setText(names::date, formatDate(now.date()));
        board.setText(names::dateTime, formatDateTime(now));
        board.setText(names::mode, velmora::mode::weighed);
        dialogs.answerText(QStringLiteral("00001"));
        board.click(names::searchByBarcode);
        QCOMPARE(board.text(names::productName), QStringLiteral("DOMATES"));
        QCOMPARE(board.text(names::productSaleType), QStringLiteral("KİLO"));

        // F6, then the weight arrives.
        dialogs.clear();
        board.click(names::connect);
        QVERIFY2(scaleLink.isOpen(), qPrintable(dialogs.messages().join(QLatin1Char('|'))));
        QTRY_COMPARE_WITH_TIMEOUT(board.text(names::weightDisplay), QStringLiteral("1.234"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(board.text(names::weightBox), QStringLiteral("1234"), 5000);
        QCOMPARE(board.text(names::amountDisplay), QStringLiteral("28,26"));
        QTRY_VERIFY_WITH_TIMEOUT(scaleLink.weightAtRest(), 5000); // F8 takes a weight at rest at once

        // F8.
        dialogs.clear();
        QFile::remove(printed);
        board.click(names::print);
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('|'))));
        QVERIFY(scaleLink.isOpen());

        // Exactly one weighing row with the scale's weight and the product's amount.
        {
            store::Connection c(store::TransactionKind::Working);
            c.setDatabaseName(db);
            c.open(store::ConnectionSettings{});
            const auto rows = c.query(QStringLiteral("select ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS"));
            c.close();
            QCOMPARE(int(rows.size()), 1);
            QCOMPARE(rows[0].value(QStringLiteral("ADI")).toString(), QStringLiteral("DOMATES"));
            QCOMPARE(rows[0].value(QStringLiteral("AGIRLIK")).toDouble(), 1.234);
            QCOMPARE(rows[0].value(QStringLiteral("TUTAR")).toDouble(), 28.26);
            QCOMPARE(rows[0].value(QStringLiteral("PERSONEL")).toString(), QStringLiteral("ali"));
        }

        // The printed PDF, rasterised at 300 dpi, carries "27" + code + grams + check digit.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(printed).size() > 0; }, 30000));
        qint64 size = -1;
        QVERIFY(QTest::qWaitFor([&] { // written completely
            const qint64 s = QFileInfo(printed).size();
            const bool stable = s == size;
            size = s;
            return stable;
        }, 10000));
        const QString page = dir.filePath(QStringLiteral("printed"));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), printed, page});
        // "27", code 00001, 1234 g, check digit 4
        QCOMPARE(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), page + QStringLiteral(".png")}).trimmed(),
                 QStringLiteral("EAN-13:2700001012344"));

        // The weight keeps coming after the print: the port really is open again.
        board.setText(names::weightDisplay, QString());
        QTRY_COMPARE_WITH_TIMEOUT(board.text(names::weightDisplay), QStringLiteral("1.234"), 10000);

        sim.stop();
    }
};

QTEST_MAIN(LabelEndToEnd)
#include "e2e_test.moc"
