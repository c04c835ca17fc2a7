#include "shell/view/station.h"

#include "core/capslockstate.h"
#include "core/startprogram.h"
#include "core/view/qtdialogs.h"
#include "shell/capslock.h"
#include "shell/login.h"
#include "shell/mainscreen.h"
#include "shell/view/applicationkeys.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "users/view/accountswindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPrintDialog>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

#if VELMORA_HAVE_SCALELINK
#include "scale/scalelink.h"
#include "scale/scalenames.h"
#endif
#if VELMORA_HAVE_PORTDIALOG
#include "scale/view/portsettingsdialog.h"
#endif
#if VELMORA_HAVE_LABELLING
#include "label/labelling.h"
#include "label/output.h"
#endif
#if VELMORA_HAVE_LABELOUTPUT
#include "label/view/labeloutput.h"
#endif
#if VELMORA_HAVE_LAYOUTWINDOW
#include "label/view/layoutwindow.h"
#endif
#if VELMORA_HAVE_FRMSTOK
#include "catalogue/view/frmstok.h"
#endif
#if VELMORA_HAVE_REPORTSVIEW
#include "reports/view/reportswindow.h"
#endif

namespace velmora::shell {

namespace {
void centre(QWidget *w)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}
} // namespace

void prepareApplication(const QString &version)
{
    QApplication::setApplicationName(QStringLiteral("Etiket"));
    QApplication::setApplicationVersion(version);
    // Not an application display name: Qt appends that to every window title.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
}

Station::Station(const store::ConnectionSettings &connection, const StationSettings &settings,
                 OperatorDialogs *dialogs, QObject *parent)
    : QObject(parent), m_connection(connection), m_settings(settings), m_dialogs(dialogs)
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<QtDialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    m_platform.endProgram = [this] { endProgram(); };
    m_platform.startDetached = [](const QString &program) {
        // Started in its own session without waiting; a missing file is not reported.
        startProgram(program);
    };
    m_platform.openUrl = [](const QString &url) {
        const QString opener = desktopOpener();
        if (opener.isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(url));
        else
            startProgram(opener, {QUrl::fromUserInput(url).toString()});
    };
    m_platform.showWindow = [this](const QString &name, bool modal) { showWindow(name, modal); };
    m_platform.printerDialog = [this] { chooseLabelPrinter(); };
    m_platform.capsLockOn = [] { CapsLock::setOn(true); };
    m_platform.setWindowVisible = [this](const QString &name, bool on) { setWindowVisible(name, on); };
    if (QApplication::instance())
        QApplication::setQuitOnLastWindowClosed(false);
    // The operator was told of the loss by the call that found it; the return is told here.
    connect(&m_data.reconnector, &store::Reconnector::restored, this,
            [this] { m_dialogs->showMessage(store::kConnectionRestored); });
}

Station::~Station()
{
    m_keys.reset();
    delete m_accountsWindow;
    delete m_productWindow;
    delete m_reportsWindow;
    delete m_mainWindow;
    delete m_loginWindow;
    m_labelling.reset();
    m_scale.reset();
    m_main.reset();
    m_login.reset();
}

namespace {

// Lets the window system show `w` (a moment at most) and draws it at once, so
// that it is on the screen with its controls while the program goes on with
// work that keeps the event loop busy.
void drawNow(QWidget *w)
{
    QWindow *handle = w->windowHandle();
    if (!handle)
        return;
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!handle->isExposed() && waited.elapsed() < 250) {
        QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (handle->isExposed())
        w->repaint();
}

} // namespace

bool Station::start()
{
    // The login screen, shown and drawn before its database is opened.
    m_login = std::make_unique<LoginScreen>(m_loginBoard, m_data, *m_dialogs, m_platform, m_settings);
    m_loginWindow = new LoginWindow(m_loginBoard, m_data, *m_dialogs, m_settings.webAddress);
    m_loginWindow->setWindowTitle(m_loginBoard.text(QStringLiteral("TfrmGiris"))); // seven spaces
    if (m_ownDialogs)
        m_ownDialogs->setParent(m_loginWindow);
    centre(m_loginWindow);
    // A login makes the other windows first if the event loop has not yet;
    // "Tüm Kayıtları Sil" asks for the password of the operator who logged in.
    connect(m_login.get(), &LoginScreen::loginSucceeded, this, [this] {
        createWindows();
#if VELMORA_HAVE_REPORTSVIEW
        if (auto *reports = qobject_cast<reports::ReportsWindow *>(m_reportsWindow.data()))
            reports->setOperator(m_login->userName(), m_data.users.value(QStringLiteral("SIFID")));
#endif
    });
    // F6, F7, F8 from any window, once the main screen is shown.
    m_keys = std::make_unique<ApplicationKeys>([this](int n) { return m_main && m_main->functionKey(n); });
    m_loginWindow->show();
    m_loginWindow->activateWindow();
    drawNow(m_loginWindow);
    if (m_loginWindowDrawn)
        m_loginWindowDrawn();

    // Its database: the accounts and the working database path.
    if (!m_login->openLoginDatabase(m_connection))
        return false;
    m_loginReady = true;

    // The main screen with its controllers and the other windows, hidden,
    // as soon as the login screen is up.
    createWindowsLater();
    return !m_ended;
}

void Station::createWindowsLater()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_ended)
            createWindows();
    });
}

void Station::createWindows()
{
    if (m_windowsCreated || !m_loginReady)
        return;
    m_windowsCreated = true;
    createMainScreen();
#if VELMORA_HAVE_FRMSTOK
    m_productWindow = new catalogue::TFrmStok(m_data, *m_dialogs, m_mainWindow);
    m_productWindow->hide();
#endif
#if VELMORA_HAVE_REPORTSVIEW
    auto *reports = new reports::ReportsWindow(m_data, *m_dialogs);
    reports->setMainWindow(m_mainWindow);
    reports->setQuitHandler([this] {
        m_data.working.close();
        endProgram();
    });
    reports->hide();
    m_reportsWindow = reports;
#endif
    m_accountsWindow = new users::AccountsWindow(m_data, *m_dialogs);
    m_accountsWindow->hide();
}

MainScreen *Station::mainScreen() const
{
    const_cast<Station *>(this)->createWindows();
    return m_main.get();
}

MainWindow *Station::mainWindow() const
{
    const_cast<Station *>(this)->createWindows();
    return m_mainWindow;
}

users::AccountsWindow *Station::accountsWindow() const
{
    const_cast<Station *>(this)->createWindows();
    return m_accountsWindow;
}

label::Labelling *Station::labelling() const
{
    const_cast<Station *>(this)->createWindows();
    return m_labelling.get();
}

QPrinter &Station::labelPrinter()
{
    createWindows();
    if (!m_labelPrinter) {
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>();
        m_labelPrinter = m_printer.get();
    }
    return *m_labelPrinter;
}

void Station::createMainScreen()
{
    m_main = std::make_unique<MainScreen>(m_mainBoard, m_data, *m_dialogs, m_platform, m_settings, m_connection,
                                          *m_login);
    MainScreen::Links &links = m_main->links();
#if VELMORA_HAVE_SCALELINK
    m_scale = std::make_unique<scale::ScaleLink>(m_mainBoard, m_data, *m_dialogs);
    scale::FreshnessRules rules;
    rules.silenceLimitMs = m_settings.scaleSilenceLimitMs();
    m_scale->setFreshnessRules(rules);
    links.enableTransfer = [this] { m_scale->resumeTransfer(); };
    links.portOpen = [this] { return m_scale->isOpen(); };
#endif
#if VELMORA_HAVE_LABELLING && VELMORA_HAVE_SCALELINK
#if VELMORA_HAVE_LABELOUTPUT
    auto output = std::make_unique<label::QtLabelOutput>();
    m_labelPrinter = &output->printer();
    m_qtLabelOutput = output.get();
    m_labelOutput = std::move(output);
#else
    m_labelOutput = std::make_unique<label::ImageOutput>();
#endif
    m_labelling = std::make_unique<label::Labelling>(m_mainBoard, m_data, *m_dialogs, *m_scale, *m_labelOutput);
    links.setModeQuietly = [this](const QString &mode) { m_labelling->setModeWithoutChange(mode); };
    links.setCurrencySuffix = [this](const QString &suffix) { m_labelling->setCurrencySuffix(suffix); };
    connect(m_labelling.get(), &label::Labelling::journalWaiting, this,
            [this](int n) { m_mainBoard.setText(QStringLiteral("Label56"), label::journalWaitingLine(n)); });
    // A journal left full by the last run goes to the server first.
    links.journalOpened = [this] {
        m_mainBoard.setText(QStringLiteral("Label56"), label::journalWaitingLine(m_labelling->journalWaitingCount()));
        QTimer::singleShot(0, m_labelling.get(), &label::Labelling::sendJournal);
    };
#endif
    m_mainWindow = new MainWindow(m_mainBoard, m_data, *m_dialogs);
    centre(m_mainWindow);
#if VELMORA_HAVE_LABELOUTPUT && VELMORA_HAVE_LABELLING && VELMORA_HAVE_SCALELINK
    m_qtLabelOutput->setParent(m_mainWindow);
#endif
#if VELMORA_HAVE_SCALELINK
    // This counter's own port, kept in station.ini.
    m_scale->setStationPort(m_settings.scalePort, [this](const QString &port) {
        const QString failure = StationSettings::saveScalePort(port, m_settings.file);
        if (failure.isEmpty())
            m_settings.scalePort = port;
        return failure;
    });
    // The settings fields take at most their column's width; a key past it is
    // refused once, by the field's caption. Device names keep their letters.
    for (const scale::SettingsField &f : scale::settingsFields()) {
        QWidget *w = m_mainWindow->control(f.name);
        auto *combo = qobject_cast<QComboBox *>(w);
        QLineEdit *line = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(w);
        if (!line)
            continue;
        line->setMaxLength(f.width);
        const QString name = f.name;
        connect(line, &QLineEdit::inputRejected, m_scale.get(), [this, name] { m_scale->refuseLongText(name); });
    }
    for (const QString &name : {scale::names::deviceField, scale::names::stationPortField})
        if (QWidget *w = m_mainWindow->control(name))
            keepLetterCase(w);
#endif
#if VELMORA_HAVE_SCALELINK && VELMORA_HAVE_PORTDIALOG
    m_scale->setPortSettingsEditor([this](scale::PortSettings &settings) {
        scale::PortSettingsDialog dialog(settings, m_mainWindow);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        settings = dialog.settings();
        return true;
    });
#endif
}

QWidget *Station::window(const QString &name) const
{
    if (name == QLatin1String("TfrmGiris"))
        return m_loginWindow;
    const_cast<Station *>(this)->createWindows();
    if (name == QLatin1String("TfrmBarkod"))
        return m_mainWindow;
    if (name == QLatin1String("TForm3"))
        return m_accountsWindow;
    if (name == QLatin1String("TFrmStok"))
        return m_productWindow;
    if (name == QLatin1String("TForm2"))
        return m_reportsWindow;
    return nullptr;
}

void Station::showWindow(const QString &name, bool modal)
{
    createWindows();
    if (name == QLatin1String("TfrmAyar")) {
#if VELMORA_HAVE_LAYOUTWINDOW && VELMORA_HAVE_LABELLING && VELMORA_HAVE_SCALELINK
        // Each opening makes a new window showing what the file holds.
        label::TfrmAyar::open(*m_labelling, *m_dialogs, m_mainWindow);
#endif
        return;
    }
    QWidget *w = window(name);
    if (!w)
        return;
    if (modal) {
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->exec();
            return;
        }
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void Station::chooseLabelPrinter()
{
    QPrintDialog dialog(&labelPrinter(), m_mainWindow);
    dialog.setWindowTitle(QStringLiteral("Printer Ayarları"));
    if (dialog.exec() == QDialog::Accepted)
        m_printerChosen = true;
}

void Station::setWindowVisible(const QString &name, bool on)
{
    QWidget *w = window(name);
    if (!w)
        return;
    if (on) {
        w->show();
        w->raise();
        w->activateWindow();
        if (w == m_mainWindow && m_ownDialogs)
            m_ownDialogs->setParent(m_mainWindow);
    } else {
        w->hide();
    }
}

void Station::endProgram()
{
    if (m_ended)
        return;
    m_ended = true;
    // After the running handler returns; before the loop runs, exec() sees it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

bool Station::closeConnections()
{
    if (m_connectionsClosed)
        return false;
    m_connectionsClosed = true;
    // What the program's end does: the working connection first, then the login connection.
    for (store::Connection *c : {&m_data.working, &m_data.login}) {
        try {
            c->close();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
    return true;
}

void Station::closeConnectionsAtExit()
{
    if (m_connectionsClosed)
        return;
    m_connectionsClosed = true;
    m_data.working.commitAndDetachAtExit();
    m_data.login.commitAndDetachAtExit();
}

void Station::endNow()
{
    closeConnections();
    m_ended = true;
    QCoreApplication::exit(0); // every event loop, the waiting boxes' too
    if (!m_endWatchdog) {
        m_endWatchdog = std::make_unique<QTimer>();
        m_endWatchdog->setSingleShot(true);
        QObject::connect(m_endWatchdog.get(), &QTimer::timeout, [] {
            std::fflush(nullptr);
            ::_exit(0);
        });
    }
    m_endWatchdog->start(1000);
}

int Station::exec()
{
    const int code = m_ended ? 0 : QApplication::exec();
    if (m_endWatchdog)
        m_endWatchdog->stop(); // the loop ended: the program ends normally
    return code;
}

} // namespace velmora::shell
