// The main screen `TfrmBarkod`, shell part, without widgets: its design-time
// controls, the start-up sequence, the start-up and clock timers, the areas
// shown and hidden by their buttons, the function keys, and the buttons that
// open the other windows. Scale, label and the other subsystems register their
// own handlers on the same board.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "shell/platform.h"
#include "shell/stationsettings.h"
#include "store/datasets.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace velmora::shell {

class LoginScreen;

// One control of the main screen as designed: component name, caption or
// text, hint, the area it sits in, and its state at creation.
struct ControlDesign {
    ControlDesign(QString n, QString t = {}, QString h = {}, QString a = {}, bool v = true, bool c = false,
                  QStringList i = {})
        : name(std::move(n)), text(std::move(t)), hint(std::move(h)), area(std::move(a)), visible(v), checked(c),
          items(std::move(i))
    {
    }
    QString name;
    QString text;
    QString hint;
    QString area; // the component that holds it ("GroupBox3", "Panel1", ...); empty: the window
    bool visible = true;
    bool checked = false;
    QStringList items;
};

// Every control of the main screen, in creation order.
const std::vector<ControlDesign> &mainScreenDesign();
const ControlDesign *findMainControl(const QString &name);

// Component names of the main screen that the shell part handles: object
// name, caption, and after "->" the handler a click runs. The controls of the
// labelling part and of the scale link, with their handlers, are in
// label/labelnames.h and scale/scalenames.h; every caption is in mainScreenDesign().
namespace main {
inline const QString kWindow = QStringLiteral("TfrmBarkod"); // shown -> MainScreen::startUp, closed -> shutDown
inline const QString kOpenMenu = QStringLiteral("Button33");        // "Menüyü aç"  -> MainScreen::showMenu
inline const QString kCloseMenu = QStringLiteral("Button32");       // "Menuyu kapat"  -> MainScreen::hideMenu
inline const QString kOpenFields = QStringLiteral("Button34");      // "Etiket ayar ekranı aç"  -> MainScreen::showFieldsPanel
inline const QString kCloseFields = QStringLiteral("Button35");     // "Paneli Kapat"  -> MainScreen::hideFieldsPanel
inline const QString kAccounts = QStringLiteral("Button28");        // "Kullanıcı İşlemler"  -> MainScreen::showAccounts
inline const QString kProducts = QStringLiteral("Button6");         // "Stok işlemleri "  -> MainScreen::showProductEntry
inline const QString kPrinterSettings = QStringLiteral("Button7");  // "Printer Ayarları"  -> MainScreen::showPrinterSettings
inline const QString kReports = QStringLiteral("Button17");         // "Raporlar"  -> MainScreen::showReports
inline const QString kLabelLayout = QStringLiteral("BitBtn2");      // "Etiket Ayar Ekranı"  -> MainScreen::showLabelLayout
inline const QString kClose = QStringLiteral("BitBtn3");            // "Kapat", Esc  -> MainScreen::closeStation
inline const QString kLogo = QStringLiteral("Image1");              // the logo  -> MainScreen::openWebSite
// The timers: Timer4 (once after start-up) -> startWeighedMode; Timer6 (clock
// Label44, date Label47) -> updateClock; Timer9 (Label52) -> updateDateTime.
inline const QString kMenuBar = QStringLiteral("Panel1");
inline const QString kWorkingArea = QStringLiteral("GroupBox3");
inline const QString kSendingPanel = QStringLiteral("Panel3");
inline const QString kScalePanel = QStringLiteral("Panel2");
inline const QString kFieldsPanel = QStringLiteral("GroupBox1");
inline const QString kHiddenGroup = QStringLiteral("GroupBox2");
// Not a control: the currency suffix held by the screen ("TL").
inline const QString kCurrencySuffix = QStringLiteral("CurrencySuffix");
inline const QString kProductsKilo = QStringLiteral("select * from stok where SATISTURU='KİLO'");
} // namespace main

// The database the working connection opens for the path the login screen
// shows: a bare file name lies beside the default database it was read from
// (store::resolveDatabasePath), never in the current folder.
QString workingDatabasePath(const QString &shown, const QString &defaultDatabase);

class MainScreen : public QObject {
    Q_OBJECT
public:
    MainScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
               const ShellPlatform &platform, const StationSettings &settings,
               const store::ConnectionSettings &connection, const LoginScreen &login,
               QObject *parent = nullptr);

    // Puts the design-time captions and states of every control on the board.
    static void seedBoard(ScreenBoard &board);

    // Set by the station when the scale and label controllers exist.
    struct Links {
        std::function<void()> enableTransfer;  // Timer5 on (the scale link)
        std::function<bool()> portOpen;        // the scale port is open
        // Sets the mode list's text without running the mode change; when not
        // set, the board text is set (and any mode change handler runs).
        std::function<void(const QString &mode)> setModeQuietly;
        // The currency suffix held by the screen; when not set it is kept on
        // the board under kCurrencySuffix.
        std::function<void(const QString &suffix)> setCurrencySuffix;
        // The counter's journal was opened with the working database.
        std::function<void()> journalOpened;
    };
    Links &links() { return m_links; }

    // Handlers, registered on the board (the names table above ties each
    // control and caption to its handler) and on the timers.
    void startUp();             // the window shown: the working database, the first label
    void shutDown();            // the window closed: connections closed, scale off, the end
    void startWeighedMode();    // once after start-up: weighed products, automatic transfer
    void updateClock();         // every second
    void updateDateTime();      // every second
    void showMenu();
    void hideMenu();
    void showFieldsPanel();
    void hideFieldsPanel();
    void showAccounts();
    void showProductEntry();
    void showPrinterSettings();
    void showReports();         // the weighings reread and committed first
    void showLabelLayout();
    void closeStation();        // the working connection closed, the end
    void openWebSite();

    // F6, F7, F8 from any window of the program: true when taken (only after
    // the main screen was shown).
    bool functionKey(int n);
    // Esc on the main screen.
    void escape() { closeStation(); }
    bool isShown() const { return m_shown; }

    QTimer &timer4() { return m_timer4; }
    QTimer &timer6() { return m_timer6; }
    QTimer &timer9() { return m_timer9; }

private:
    void startupFailed(const std::exception &error, const QString &path);
    void runComposer(); // "Etiket Yazmak İçin Aktar "
    void reportError(const std::exception &e);

    ScreenBoard &m_board;
    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    const ShellPlatform &m_platform;
    const StationSettings &m_settings;
    const store::ConnectionSettings &m_connection;
    const LoginScreen &m_login;
    Links m_links;
    QTimer m_timer4, m_timer6, m_timer9;
    bool m_shown = false;
    bool m_ending = false;
};

} // namespace velmora::shell
