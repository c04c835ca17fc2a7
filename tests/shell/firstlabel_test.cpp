// The first F8 of the window program on a fresh install: this test program
// runs as a copy in a temporary folder of its own with no "Settings.ini" and a user
// configuration folder of its own; after the login, a typed weight and F8, the
// label goes to the printer (a PDF file here) with the factory layout, which
// is then in the program's folder. The label's barcode reads at 203 and 300
// dpi and its texts do not overlap.
#include "station_db.h"

#include "core/dialogs.h"
#include "label/layout.h"
#include "shell/capslock.h"
#include "shell/login.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "shell/view/station.h"

#include "labelsheet.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::shell;

namespace {

// Set in the copy of this program that runs the test in its fresh folder.
const char *const kInFreshFolder = "VELMORA_FIRSTLABEL_FRESH_FOLDER";

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class FirstLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstF8PrintsAScannableLabel()
    {
        // The test runs as a copy of this program in a fresh folder of its
        // own: the build folder's files are neither used nor touched.
        if (qEnvironmentVariableIsEmpty(kInFreshFolder)) {
            const QString buildLayout = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.ini");
            const bool buildHadLayout = QFileInfo::exists(buildLayout);
            const QByteArray buildContent = contentOf(buildLayout);
            QTemporaryDir folder;
            QVERIFY(folder.isValid());
            const QString copy = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
            QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kInFreshFolder), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(copy, {QStringLiteral("firstF8PrintsAScannableLabel")});
            QVERIFY(child.waitForFinished(180000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            // The factory layout was put in the fresh folder, the build folder left as it was.
            QCOMPARE(contentOf(folder.filePath(QStringLiteral("Settings.ini"))), label::factoryLayout());
            QCOMPARE(QFileInfo::exists(buildLayout), buildHadLayout);
            QCOMPARE(contentOf(buildLayout), buildContent);
            return;
        }
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        const QString layout = QCoreApplication::applicationDirPath() + QStringLiteral("/Settings.ini");
        QVERIFY2(!QFileInfo::exists(layout), "a fresh program folder holds no Settings.ini");
        QCOMPARE(label::defaultLayoutPath(), layout);

        testing::StationDb db;
        db.fillShop();
        CapsLock::setOn(false);
        ScriptedDialogs dialogs;
        StationSettings settings;
        Station station(db.settings, settings, &dialogs);
        station.platform().startDetached = [](const QString &) {};
        QVERIFY(station.start());
        QVERIFY(QTest::qWaitForWindowExposed(station.loginWindow()));

        auto *password = station.loginWindow()->findChild<QLineEdit *>(login::kPassword);
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("Gizli1"));
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY2(station.mainWindow()->isVisible(), qPrintable(dialogs.messages().join(QLatin1Char('|'))));
        QTRY_COMPARE_WITH_TIMEOUT(station.mainWindow()->findChild<QComboBox *>(QStringLiteral("ComboBox3"))->currentText(),
                                  QStringLiteral("Tartılı İşlem"), 5000);
        QCOMPARE(station.data().qb.text(QStringLiteral("STK_ADI")), QStringLiteral("ELMA"));

        const QString pdf = home.filePath(QStringLiteral("label.pdf"));
        station.labelPrinter().setOutputFormat(QPrinter::PdfFormat);
        station.labelPrinter().setOutputFileName(pdf);
        auto *grams = station.mainWindow()->findChild<QLineEdit *>(QStringLiteral("Edit6"));
        QVERIFY(grams);
        grams->setFocus();
        QTest::keyClicks(grams, QStringLiteral("1250"));
        dialogs.clear();
        QVERIFY(!QFileInfo::exists(layout));
        QTest::keyClick(grams, Qt::Key_F8);

        QTRY_VERIFY2(QFileInfo(pdf).size() > 0, qPrintable(dialogs.messages().join(QLatin1Char('|'))));
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(QLatin1Char('|'))));
        QCOMPARE(station.mainBoard().text(QStringLiteral("Edit1")).size(), 13);
        const QString value = station.mainBoard().text(QStringLiteral("Edit1"));
        QVERIFY2(value.startsWith(QStringLiteral("27")), qPrintable(value));
        const QStringList problems = testing::labelSheetProblems(pdf, value);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
        {
            QFile f(layout);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), label::factoryLayout());
        }
        CapsLock::setOn(false);
    }
};

QTEST_MAIN(FirstLabelTest)
#include "firstlabel_test.moc"
