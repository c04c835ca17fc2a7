// Window titles as the window system shows them: on a virtual X display (Xvfb)
// every window's title (_NET_WM_NAME) is exactly its caption, while the
// program's name "Etiket" travels in its window class for menus and task bars.
#include "station_window.h"

#include "catalogue/view/frmstok.h"
#include "core/view/qtdialogs.h"

#include <QPushButton>
#include <QProcess>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace velmora;
using namespace velmora::shell;
using velmora::testing::StationWindows;

namespace {

QString g_noDisplay; // why there is no virtual display, when there is none

// A property of a window as the X server holds it.
QByteArray xProperty(QWidget *w, const char *name)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t *c = x11->connection();
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(w->winId()), atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::free(atom);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

QString shownTitle(QWidget *w) { return QString::fromUtf8(xProperty(w, "_NET_WM_NAME")); }

} // namespace

class WindowTitlesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!g_noDisplay.isEmpty())
            QSKIP(qPrintable(g_noDisplay));
    }

    void everyTitleIsItsCaptionExactly()
    {
        StationWindows f;
        QVERIFY(f.start());
        QCOMPARE(shownTitle(f.login()), QStringLiteral("       "));
        // The program's name for the desktop: the window class.
        QVERIFY2(xProperty(f.login(), "WM_CLASS").split('\0').contains("Etiket"), xProperty(f.login(), "WM_CLASS").constData());
        QVERIFY(f.logIn());
        QTRY_COMPARE(shownTitle(f.main()), QStringLiteral("Barkod  Yaz"));

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button33")), Qt::LeftButton);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button28")), Qt::LeftButton);
        QWidget *accounts = f.station->window(QStringLiteral("TForm3"));
        QTRY_VERIFY(accounts->isVisible());
        QCOMPARE(shownTitle(accounts), QStringLiteral("Kullanıcı İşlemleri"));
        accounts->close();

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button17")), Qt::LeftButton);
        QWidget *reports = f.station->window(QStringLiteral("TForm2"));
        QTRY_VERIFY(reports->isVisible());
        QCOMPARE(shownTitle(reports), QStringLiteral("Raporlar"));

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button34")), Qt::LeftButton);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        QWidget *layout = f.main()->findChild<QWidget *>(QStringLiteral("TfrmAyar"));
        QVERIFY(layout);
        QTRY_VERIFY(layout->isVisible());
        QCOMPARE(shownTitle(layout), QStringLiteral("Ayarlar"));

        // The product window is modal: looked at while it is open.
        QString productTitle;
        QTimer::singleShot(0, this, [&] {
            QWidget *product = f.station->window(QStringLiteral("TFrmStok"));
            QTRY_VERIFY(product->isVisible());
            productTitle = shownTitle(product);
            product->close();
        });
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button6")), Qt::LeftButton);
        QCOMPARE(productTitle, QStringLiteral("YENİ ÜRÜN GİR ORVEL YAZILIM "));

        // The boxes too: a question captioned "DİKKAT" shows just that.
        QtDialogs boxes(f.main());
        velmora::testing::BoxDriver driver;
        QString boxTitle;
        driver.inspect([&](QWidget *box) { boxTitle = shownTitle(box); });
        boxes.askYesNo(QStringLiteral("Kayıt silinsin mi?"), QStringLiteral("DİKKAT"));
        QCOMPARE(boxTitle, QStringLiteral("DİKKAT"));
    }
};

int main(int argc, char **argv)
{
    // A virtual X display of the test's own: Xvfb picks a free display number
    // and writes it when it is ready.
    QProcess xvfb;
    {
        QCoreApplication probe(argc, argv);
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(10000)) {
            g_noDisplay = QStringLiteral("Xvfb is not available");
        } else {
            QByteArray number;
            while (!number.contains('\n') && xvfb.waitForReadyRead(15000))
                number += xvfb.readAllStandardOutput();
            if (number.trimmed().isEmpty())
                g_noDisplay = QStringLiteral("Xvfb did not start");
            else {
                qputenv("DISPLAY", ":" + number.trimmed());
                qputenv("QT_QPA_PLATFORM", "xcb");
            }
        }
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        prepareApplication(QStringLiteral("test"));
        WindowTitlesTest test;
        code = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return code;
}

#include "window_titles_test.moc"
