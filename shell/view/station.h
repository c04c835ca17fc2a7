// The running station: the data, the login screen, the main screen with the
// scale and label controllers on its board, the other windows, the program's
// keys, and the platform services the screens ask for. app/main.cpp creates
// one; the window tests create one with scripted dialogs.
#pragma once

#include "core/screenboard.h"
#include "shell/platform.h"
#include "shell/stationsettings.h"
#include "store/datasets.h"
#include "shell/view/loginwindow.h"
#include "shell/view/mainwindow.h"
#include "users/view/accountswindow.h"

#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <functional>
#include <memory>

namespace velmora {
class OperatorDialogs;
class QtDialogs;
namespace users {
class AccountsScreen;
class AccountsWindow;
} // namespace users
namespace scale {
class ScaleLink;
}
namespace label {
class Labelling;
class LabelOutput;
class QtLabelOutput;
} // namespace label
} // namespace velmora

namespace velmora::shell {

class LoginScreen;
class MainScreen;
class LoginWindow;
class MainWindow;
class ApplicationKeys;

// The program's name "Etiket" for the desktop: the menu entry, the task bar
// and the window class carry it (through the desktop file "velmora" and the
// application name), while every window's title stays exactly its own
// caption. Call once after the QApplication exists.
void prepareApplication(const QString &version);

class Station : public QObject {
    Q_OBJECT
public:
    // `dialogs` null: real Qt dialogs.
    Station(const store::ConnectionSettings &connection, const StationSettings &settings,
            OperatorDialogs *dialogs = nullptr, QObject *parent = nullptr);
    ~Station() override;

    // The start-up sequence: shows the login screen and draws it, then opens
    // the default database for it (the login screen's own checks). The main
    // screen and the other windows are made, hidden, from the event loop right
    // after, or at once when something needs them first (a login, an
    // accessor). False when the program must end (the database message was
    // shown).
    bool start();
    // Run by start() once the login window is shown and drawn, before its
    // database is opened.
    void setLoginWindowDrawnHandler(std::function<void()> handler) { m_loginWindowDrawn = std::move(handler); }
    // Runs until the program ends; the exit code.
    int exec();
    // True once the program was asked to end.
    bool ended() const { return m_ended; }
    // Ends the program at once, as "Kapat" does, from outside the screens (a
    // termination signal, the display gone): the work of both transactions is
    // committed and both attachments detached before anything else, then the
    // event loops end. A handler still waiting in a box or a window returns
    // and the program ends; a handler that opens another box after that ends
    // the process from there, within a second, everything already stored.
    void endNow();
    // Commits and detaches both connections now; true when it did (once).
    bool closeConnections();
    // The same from an exit handler, when the windows may already be gone:
    // the datasets are not told, so nothing is drawn.
    void closeConnectionsAtExit();

    store::StationData &data() { return m_data; }
    OperatorDialogs &dialogs() { return *m_dialogs; }
    ShellPlatform &platform() { return m_platform; }
    ScreenBoard &loginBoard() { return m_loginBoard; }
    ScreenBoard &mainBoard() { return m_mainBoard; }
    LoginScreen *loginScreen() const { return m_login.get(); }
    // The windows after the login screen (made now if they were not yet,
    // once start() succeeded).
    MainScreen *mainScreen() const;
    LoginWindow *loginWindow() const { return m_loginWindow; }
    MainWindow *mainWindow() const;
    users::AccountsWindow *accountsWindow() const;
    QWidget *window(const QString &name) const; // by class name, when created
    // The labelling part of the main screen, once the main screen exists.
    label::Labelling *labelling() const;
    // The printer chosen with "Printer Ayarları"; labels go there.
    QPrinter &labelPrinter();
    bool labelPrinterChosen() const { return m_printerChosen; }

private:
    // The main screen and the other windows, hidden; once, and only after the
    // login screen's database is open.
    void createWindows();
    void createWindowsLater();
    void createMainScreen();
    void showWindow(const QString &name, bool modal);
    void chooseLabelPrinter();
    void setWindowVisible(const QString &name, bool visible);
    void endProgram();

    store::ConnectionSettings m_connection;
    StationSettings m_settings;
    std::unique_ptr<QtDialogs> m_ownDialogs;
    OperatorDialogs *m_dialogs;
    ShellPlatform m_platform;
    store::StationData m_data;
    ScreenBoard m_loginBoard;
    ScreenBoard m_mainBoard;
    std::unique_ptr<LoginScreen> m_login;
    std::unique_ptr<MainScreen> m_main;
    std::unique_ptr<scale::ScaleLink> m_scale;
    std::unique_ptr<label::LabelOutput> m_labelOutput;
    std::unique_ptr<label::Labelling> m_labelling;
    std::unique_ptr<ApplicationKeys> m_keys;
    QPointer<LoginWindow> m_loginWindow;
    QPointer<MainWindow> m_mainWindow;
    QPointer<users::AccountsWindow> m_accountsWindow;
    QPointer<QWidget> m_productWindow;
    QPointer<QWidget> m_reportsWindow;
    std::unique_ptr<QPrinter> m_printer; // made when first asked for, without a label output
    QPrinter *m_labelPrinter = nullptr;  // the label output's printer once it exists
    label::QtLabelOutput *m_qtLabelOutput = nullptr;
    bool m_printerChosen = false;
    bool m_ended = false;
    bool m_loginReady = false;     // the login screen's database is open
    std::function<void()> m_loginWindowDrawn;
    bool m_windowsCreated = false;
    bool m_connectionsClosed = false;
    std::unique_ptr<QTimer> m_endWatchdog;
};

} // namespace velmora::shell
