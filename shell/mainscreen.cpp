/*
 * Drives the main screen's shell logic through a ScreenBoard: a table of designed controls is
 * copied onto the board, and MainScreen registers handlers for the window, menu, panel and
 * navigation controls. Showing the window runs the start-up sequence, which opens the working
 * database, composes a label, optionally opens the journal and arms a one-shot timer that switches
 * to weighed products. Work owned by other parts is reached by clicking their buttons on the board
 * or through the Links callbacks, which may be unset. Two flags steer the life cycle: m_shown
 * keeps start-up from running twice, and m_ending marks that the end has begun.
 */
#include "shell/mainscreen.h"

#include "core/formats.h"
#include "shell/login.h"
#include "store/errortext.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace velmora::shell {

using Event = ScreenBoard::Event;
using namespace main;

namespace {

// The captions hold Turkish letters, so the literals are decoded explicitly as UTF-8; a Latin-1
// conversion would garble them.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Builds the table in creation order, which is also the order seedBoard follows. A control has to
// be listed here to get its starting text and state, and to be found by findMainControl.
std::vector<ControlDesign> buildDesign()
{
    // win is left empty on purpose: an empty area stands for the window itself, so the direct
    // children carry it rather than the name in kWindow.
    const QString win, menu = kMenuBar, work = kWorkingArea, send = kSendingPanel, scale = kScalePanel,
                       fields = kFieldsPanel, hidden = kHiddenGroup;
    // Shared by BitBtn1 and BitBtn5, so a change of wording reaches both buttons.
    const QString printHint = s("aktar tuşuna bastıktan sonra yazıcıya göndermek içn");
    // Columns are name, text, hint, area, visible, checked, items; columns left off at the end
    // mean visible, unchecked and no list. ComboBox5, for example, starts with text "3", visible,
    // unchecked, with the list 0 to 3. Visibility is given per control: Button25 is marked hidden
    // in its own row, apart from the hidden state of Panel2 that holds it.
    std::vector<ControlDesign> d = {
        // The window and its headings.
        {kWindow, s("Barkod  Yaz"), {}, {}},
        {s("Label1"), s("ORVEL BARKODLU ETİKET  VEREBİLEN KANTAR PROGRAMI"), {}, win},
        {s("Label2"), {}, {}, win}, // title line: set from the web address
        {s("Label3"), {}, {}, win}, // the web address in large type
        // Top menu bar.
        {menu, {}, {}, win, false},
        {s("Button28"), s("Kullanıcı İşlemler"), {}, menu},
        {s("Button6"), s("Stok işlemleri "), s("her türlü ürün girişi ve degişiklikler için"), menu},
        {s("Button7"), s("Printer Ayarları"), {}, menu},
        {s("Button13"), s("uzunluk/adet gir (cm olarak) "), {}, menu},
        {s("Button22"), s("Ağırlgı Etikete Aktar"), s("Tartı aletindeki agırlıgı programa aktarır"), menu},
        {s("Button5"), s("Etiket Yazmak İçin Aktar "), {}, menu},
        {s("Button32"), s("Menuyu kapat"), {}, menu},
        // Working area.
        {work, {}, {}, win},
        {s("Image1"), {}, s("internet sitemize baglanmak  çift tıklayın"), work},
        {s("Label32"), s("prtkpl"), {}, work},
        {s("Label11"), s("0,00"), {}, work},
        {s("Label37"), s("115200"), {}, work},
        {s("DBNavigator1"), {}, s("ürünleriniz arasında gezinebilirsiniz"), work},
        {s("DBEdit2"), {}, {}, work},
        {s("DBEdit1"), {}, {}, work},
        {s("DBEdit4"), {}, {}, work},
        {s("DBEdit5"), {}, s("KİLOİLE SATILAN ÜRÜNLERİÇN KİLO NORMAL ÜRÜNLER İÇİN ADETLİ PLMALI"), work},
        {s("DBEdit3"), {}, {}, work},
        {s("ComboBox3"), {}, s("AĞIRLIKLS ,ADETLİ ÜRÜNLERİNİZİN BARKODLU TERAZİ GİBİ ETİKETİNİ ALABİLİRSİNİZ"), work, true,
         false, {s("Veritabanı"), s("Tartılı İşlem"), s("Sayım"), s("Hepsi"), s("METRE")}},
        {s("Button1"), s("Ada Göre ürün ara"), s("tıklayın ürünün adını yazıp enterabasun"), work},
        {s("Button4"), s("Barkoda Göre ürün  Ara"), s("tıklayın etiketini  bastırmak istediginiz ürünün barkodunu okutun"), work},
        {s("Edit6"), {}, {}, work},
        {s("Edit15"), {}, {}, work},
        {s("Edit7"), {}, {}, work},
        {s("Edit8"), {}, {}, work},
        {s("Edit10"), {}, {}, work},
        {s("Button12"), s("Ağırlık Gir"), {}, work},
        {s("Button9"), s("&Teraziye Baglan  (f6)"), s("TERAZİNİZDEN VEYA HERHANGİ BİR ÇİHAZ GELEN BİLGİLERİ ALMAK İÇİN"), work},
        {s("Button10"), s("Bağlantıyı Kes"), {}, work},
        {s("Button36"), s("Terazi bağlantı ayar ekranını aç"), {}, work},
        {s("Button23"), s("Tartı  Ekranı Aç"), {}, work},
        {s("Label54"), s("Deger gönder kapalı"), {}, work},
        {s("Label55"), {}, {}, work}, // the scale line's state in words
        {s("Label56"), {}, {}, win},  // weighings waiting in the counter's journal, in place of the title
        {s("Button14"), s("&Yazdır  (f8)"), {}, work},
        {s("Button16"), s("&Kaydet  (f7)"), {}, work},
        {s("Button17"), s("Raporlar"), {}, work},
        {s("Button33"), s("Menüyü aç"), {}, work},
        {s("Button34"), s("Etiket ayar ekranı aç"), {}, work},
        {s("BitBtn3"), s("Kapat"), {}, work},
        {s("BitBtn1"), s("Yazdır"), printHint, work}, // beyond the right edge
        // Sending panel.
        {send, {}, {}, work, false},
        {s("Label33"), s("Terazi Gönderme ekranı"), {}, send, false},
        {s("Memo3"), {}, {}, send},
        {s("Button20"), s("Teraziye Değer Gönder"), {}, send},
        {s("Button29"), s(" Gönderme ekranı gönder"), {}, send},
        {s("Button21"), s("Teraziye Gönderme ekranını Ac-Kapat"), {}, send},
        {s("Button8"), s("Comport Setup Ayarları"), {}, send},
        {s("Button31"), s("PANELİ KAPAT"), {}, send},
        // Scale settings panel.
        {scale, {}, {}, work, false},
        {s("Label40"), s("önce düzenle tuşuna basın  sonra kaydedin"), {}, scale},
        {s("DBEdit6"), {}, {}, scale},  // "Gönder"  TAKAS.BARKODNO
        {s("DBEdit7"), {}, {}, scale},  // "Adı"     TAKAS.ADI
        {s("DBEdit8"), {}, {}, scale},  // "comport baudrate" TAKAS.KASIYER
        {s("DBEdit9"), {}, {}, scale},  // "comport No" TAKAS.TOPTANCI
        {s("DBComboBox2"), {}, {}, scale, true, false, {s("TEM"), s("CAS")}}, // "TERAZİ SEÇ" TAKAS.GRUBU
        {s("ComboBox6"), {}, s("Bu kasanın terazi portu; boşsa \"comport No\" kullanılır"), scale}, // "Bu kasanın portu" (station.ini)
        {s("Button24"), s("Düzenle"), {}, scale},
        {s("Button25"), s("Kaydet"), {}, scale, false},
        {s("Button26"), s("Kapat"), {}, scale},
        // Fields panel "Alanlar".
        {fields, s("Alanlar"), {}, win, false},
        {s("Edit1"), {}, {}, fields},
        {s("Edit2"), {}, {}, fields},
        {s("Edit3"), {}, {}, fields},
        {s("Edit4"), {}, {}, fields},
        {s("Edit5"), {}, {}, fields},
        {s("Edit18"), {}, {}, fields},
        {s("CheckBox1"), s("Saat Tarih"), {}, fields, true, true},
        {s("CheckBox2"), s("Stok Adı"), {}, fields, true, true},
        {s("CheckBox3"), s("Fiyat+mesaj"), {}, fields, true, true},
        {s("CheckBox4"), s("Ağırlık"), {}, fields, true, true},
        {s("BitBtn5"), s("Etiket önizleme"), printHint, fields},
        {s("Button3"), s("Bilgileri Sil"), {}, fields},
        {s("BitBtn2"), s("Etiket Ayar Ekranı"), {}, fields},
        {s("CheckBox6"), s("Sürekli gönder"), {}, fields, true, true},
        {s("DBEdit11"), {}, {}, fields},
        {s("ComboBox5"), s("3"), s("Tartı aletinizin nokta yerini girin"), fields, true, false,
         {s("0"), s("1"), s("2"), s("3")}},
        {s("ComLed1"), {}, {}, fields},
        {s("CheckBox5"), s("Terazili"), {}, fields, true, true},
        {s("Edit17"), {}, {}, fields},
        {s("Label44"), {}, {}, fields},
        {s("Label47"), {}, {}, fields},
        {s("Button35"), s("Paneli Kapat"), {}, fields},
        // Hidden settings group.
        {hidden, {}, {}, win, false},
        {s("ComboBox4"), s("raf etiketi"), {}, hidden, true, false, {s("raf etiketi"), s("40*58")}},
        {s("ComboBox1"), s("EAN13"), {}, hidden, true, false,
         {s("EAN13"), s("EAN8"), s("Code39"), s("Code128"), s("Int2of5"), s("Postnet")}},
        {s("SpinEdit1"), s("1"), {}, hidden},
        {s("SpinEdit2"), s("1"), {}, hidden},
        {s("Label52"), {}, {}, hidden},
        {s("Edit16"), {}, {}, hidden, false},
    };
    return d;
}

} // namespace

// The table is built on the first call and then kept for the life of the program. Callers share
// the one constant vector, so references and pointers into it stay valid.
const std::vector<ControlDesign> &mainScreenDesign()
{
    static const std::vector<ControlDesign> design = buildDesign();
    return design;
}

// Scans the table for an exact, case-sensitive match and returns a pointer into the shared vector,
// which the caller must not delete. A name that is not a designed control, such as
// kCurrencySuffix, gives nullptr, so the result has to be checked.
const ControlDesign *findMainControl(const QString &name)
{
    for (const ControlDesign &c : mainScreenDesign())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Overwrites text, visibility and checked state for every designed control, so it belongs before
// any code that sets live values. Hints and areas are not copied; whoever needs them reads the
// table.
void MainScreen::seedBoard(ScreenBoard &board)
{
    for (const ControlDesign &c : mainScreenDesign()) {
        // The list goes in before the text, so a combo box has its choices when its text is set:
        // ComboBox1 gets its six barcode types first and "EAN13" after them.
        if (!c.items.isEmpty())
            board.setItems(c.name, c.items);
        board.setText(c.name, c.text);
        board.setVisible(c.name, c.visible);
        board.setChecked(c.name, c.checked);
    }
    // The suffix has no row in the table, so it gets its blank start here; startUp later supplies
    // "TL".
    board.setText(kCurrencySuffix, QString());
}

// The collaborators are kept as references and must outlive this object. The board handlers
// capture this as well, so the board must not raise their events once the screen is destroyed.
MainScreen::MainScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                       const ShellPlatform &platform, const StationSettings &settings,
                       const store::ConnectionSettings &connection, const LoginScreen &login, QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs), m_platform(platform),
      m_settings(settings), m_connection(connection), m_login(login)
{
    // Has to come first: seeding writes Label2, Label3 and Label56 too, and would wipe the titles
    // and the visibility set below.
    seedBoard(board);
    const QString address = settings.webAddress;
    QString shortAddress = address;
    // Only the shown text loses the scheme; openWebSite still passes on the full address from the
    // settings. An address without a scheme comes through unchanged.
    shortAddress.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));
    board.setText(QStringLiteral("Label2"),
                  QStringLiteral("Velmora Barkodlu Etiket ve Kantar Programı  —  ") + shortAddress);
    board.setText(QStringLiteral("Label3"), shortAddress);
    // The journal's line takes the title's place while weighings wait for the server.
    board.setVisible(QStringLiteral("Label56"), false);
    // Label56 and Label1 take turns: a non-empty journal line shows Label56 and hides the title,
    // an empty one does the reverse. The connection is made after seeding, so the seeded texts do
    // not trigger it.
    connect(&board, &ScreenBoard::textChanged, this, [this](const QString &name, const QString &text) {
        if (name != QLatin1String("Label56"))
            return;
        m_board.setVisible(name, !text.isEmpty());
        m_board.setVisible(QStringLiteral("Label1"), text.isEmpty());
    });

    // Timers: the start-up timer waits for the start-up sequence; the clocks run.
    m_timer4.setInterval(1000);
    m_timer6.setInterval(1000);
    m_timer9.setInterval(1000);
    connect(&m_timer4, &QTimer::timeout, this, &MainScreen::startWeighedMode);
    connect(&m_timer6, &QTimer::timeout, this, &MainScreen::updateClock);
    connect(&m_timer9, &QTimer::timeout, this, &MainScreen::updateDateTime);
    // A QTimer first fires after a full interval, so Label44, Label47 and Label52 keep their blank
    // seeded text for about a second.
    m_timer6.start();
    m_timer9.start();

    board.on(Event::Show, kWindow, [this] { startUp(); });
    board.on(Event::Close, kWindow, [this] { shutDown(); });
    board.on(Event::Click, kOpenMenu, [this] { showMenu(); });
    board.on(Event::Click, kCloseMenu, [this] { hideMenu(); });
    board.on(Event::Click, kOpenFields, [this] { showFieldsPanel(); });
    board.on(Event::Click, kCloseFields, [this] { hideFieldsPanel(); });
    board.on(Event::Click, kAccounts, [this] { showAccounts(); });
    board.on(Event::Click, kProducts, [this] { showProductEntry(); });
    board.on(Event::Click, kPrinterSettings, [this] { showPrinterSettings(); });
    board.on(Event::Click, kReports, [this] { showReports(); });
    board.on(Event::Click, kLabelLayout, [this] { showLabelLayout(); });
    board.on(Event::Click, kClose, [this] { closeStation(); });
    board.on(Event::Click, kLogo, [this] { openWebSite(); });
}

// Shows the error and returns normally, so callers carry on with their next step; code that must
// stop after a failure has to return by itself.
void MainScreen::reportError(const std::exception &e)
{
    m_dialogs.showMessage(store::operatorMessage(e));
}

// The click handler of Button5 is registered by another part, so the board is the only tie to it
// here. startUp wraps both of its calls in try, since composing a label may throw.
void MainScreen::runComposer()
{
    m_board.click(QStringLiteral("Button5"));
}

QString workingDatabasePath(const QString &shown, const QString &defaultDatabase)
{
    // A bare file name in VERI.YOL names a file beside the default database it
    // was read from, whatever the current folder; anything else goes to the
    // client as it is.
    return store::resolveDatabasePath(shown, defaultDatabase);
}

// Failures are treated in two ways. Until the first label is composed, an exception goes to
// startupFailed and ends the program; after that, a journal or composing error is shown and the
// start goes on.
void MainScreen::startUp()
{
    // The flag is set before the work begins, so a second Show event, even one arriving while a
    // message box is open, does not start the sequence again. It stays set after a failure too.
    if (m_shown)
        return;
    m_shown = true;
    // The working database as the login screen shows it, the product list and
    // the first label; a failure here ends the station.
    const QString working = workingDatabasePath(m_login.databasePathText(), m_connection.defaultDatabase);
    try {
        // The working connection comes first because the product list is read next and the
        // composer runs after that. Composing shares this try, so a failure there also counts as a
        // failed start.
        m_data.openWorking(working, m_connection);
        if (!m_data.qb.isOpen())
            m_data.qb.open();
        runComposer();
    } catch (const std::exception &e) {
        // Returning here leaves the start-up timer unarmed, so startWeighedMode does not run by
        // timer in a station that is ending.
        startupFailed(e, working);
        return;
    }
    // A server's counter keeps selling while the server is away: its journal.
    if (!m_settings.journalPath.isEmpty() && !store::isLocalDatabase(working) && !m_data.journal) {
        // Reached only with a journal path configured, a database that is not local and no journal
        // yet. If constructing the Journal throws, the assignment does not happen and
        // m_data.journal stays empty. The journalOpened link is called after the assignment, so it
        // finds the pointer in place.
        try {
            m_data.journal = std::make_unique<store::Journal>(m_settings.journalPath);
            if (m_links.journalOpened)
                m_links.journalOpened();
        } catch (const store::DbError &e) {
            m_dialogs.showMessage(e.message());
        }
    }
    // Empty label fields, the operator's name, the first barcode type, the
    // currency suffix; then the start-up timer, and the label composed again.
    for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"})
        m_board.setText(QString::fromLatin1(name), QString());
    m_board.setText(QStringLiteral("Edit17"), m_login.userName());
    // value(0, ...) falls back to "EAN13" when the list is empty, where at(0) would be out of
    // range.
    const QStringList types = m_board.items(QStringLiteral("ComboBox1"));
    m_board.setText(QStringLiteral("ComboBox1"), types.value(0, QStringLiteral("EAN13")));
    // The suffix goes to one place only: to the link's holder when the link is set, otherwise to
    // the board.
    if (m_links.setCurrencySuffix)
        m_links.setCurrencySuffix(QStringLiteral("TL"));
    else
        m_board.setText(kCurrencySuffix, QStringLiteral("TL"));
    // Armed before the second composing, so an error there cannot keep weighed mode from starting.
    // The timer fires from an event loop, normally after this function has returned.
    m_timer4.start();
    try {
        // The first label was composed before the fields were cleared and the operator's name,
        // barcode type and suffix were set, so it is composed again with those values.
        runComposer();
    } catch (const std::exception &e) {
        reportError(e);
    }
}

// The message comes first, so the operator has read the cause before the installer starts and the
// login window disappears.
void MainScreen::startupFailed(const std::exception &error, const QString &path)
{
    m_dialogs.showMessage(databaseFailureMessage(databaseFailureCause(error, path), m_dialogs));
    startInstaller(m_platform, m_settings.mainInstaller);
    m_platform.visible(QStringLiteral("TfrmGiris"), false);
    // Set before end(), so that a Close event caused by ending makes shutDown return at once
    // instead of closing things and ending a second time.
    m_ending = true;
    m_platform.end();
}

// Narrows the product list to rows sold by weight, sets the mode list to match and switches on
// automatic transfer. A failed query is reported, but the mode and the transfer are still set.
void MainScreen::startWeighedMode()
{
    // QTimer repeats by default, so stopping it makes this a one-time step. It is stopped first
    // because a message box below may run an event loop, in which the timer could fire again.
    m_timer4.stop();
    try {
        // The list is already open from startUp; it is closed so the new select takes effect when
        // it is opened again.
        m_data.qb.close();
        m_data.qb.setSelectSql(kProductsKilo);
        m_data.qb.open();
    } catch (const std::exception &e) {
        reportError(e);
    }
    // Index 1 is the weighed entry of the seeded list, so the order of ComboBox3's items in the
    // table matters: putting a new item in front would select "Veritabanı" here.
    const QString weighed = m_board.items(QStringLiteral("ComboBox3")).value(1, QStringLiteral("Tartılı İşlem"));
    if (m_links.setModeQuietly)
        m_links.setModeQuietly(weighed);
    else
        m_board.setText(QStringLiteral("ComboBox3"), weighed);
    if (m_links.enableTransfer)
        m_links.enableTransfer();
}

void MainScreen::updateClock()
{
    // The clock is read once for both labels. With two readings around midnight, Label44 could
    // show 23:59:59 beside the next day's date in Label47.
    const QDateTime now = QDateTime::currentDateTime();
    m_board.setText(QStringLiteral("Label44"), formatTime(now.time()));
    m_board.setText(QStringLiteral("Label47"), formatDate(now.date()));
}

void MainScreen::updateDateTime()
{
    m_board.setText(QStringLiteral("Label52"), formatDateTime(QDateTime::currentDateTime()));
}

void MainScreen::showMenu() { m_board.setVisible(kMenuBar, true); }
void MainScreen::hideMenu() { m_board.setVisible(kMenuBar, false); }
void MainScreen::showFieldsPanel() { m_board.setVisible(kFieldsPanel, true); }
void MainScreen::hideFieldsPanel() { m_board.setVisible(kFieldsPanel, false); }
void MainScreen::showAccounts() { m_platform.show(QStringLiteral("TForm3"), false); }
// Opened modal, so this call waits until the product window closes; the accounts, reports and
// label layout windows are opened without waiting.
void MainScreen::showProductEntry()
{
    // The catalogue is the server's: nothing to show or change while it is away.
    if (m_data.working.isLost()) {
        m_dialogs.showMessage(store::kScreenWaitsForServer);
        return;
    }
    m_platform.show(QStringLiteral("TFrmStok"), true);
}
void MainScreen::showPrinterSettings() { m_platform.printDialog(); }
void MainScreen::showLabelLayout() { m_platform.show(QStringLiteral("TfrmAyar"), false); }
void MainScreen::openWebSite() { m_platform.open(m_settings.webAddress); }

// Rereads the weighings so the reports window starts from current rows. If a step throws, the
// message is shown and the window stays closed.
void MainScreen::showReports()
{
    try {
        store::Dataset &kayg = m_data.kayg;
        // Closing first makes open() run the select anew instead of keeping the rows already held.
        kayg.close();
        kayg.open();
        kayg.refresh();
        kayg.apply();
        // A listing's select reads its end without the rows before it; the
        // plain select of the start is not read to its end: the reports
        // window lists at once and lands on its listing's newest row.
        if (!kayg.endReading().countSql.isEmpty())
            kayg.last();
        // Last step inside the try, so a failed commit also keeps the reports window from opening.
        m_data.working.commitRetaining();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::screenMessage(e));
        return;
    }
    m_platform.show(QStringLiteral("TForm2"), false);
}

// Runs for the close button and, through escape(), for Esc. An error while closing the connection
// is shown but does not stop the program from ending.
void MainScreen::closeStation()
{
    try {
        m_data.working.close();
    } catch (const std::exception &e) {
        reportError(e);
    }
    // Marks the end before asking for it, so a window Close event that follows finds shutDown with
    // nothing to do.
    m_ending = true;
    m_platform.end();
}

// Handles the window being closed directly. After closeStation or startupFailed it returns at
// once, because they have already asked the platform to end.
void MainScreen::shutDown()
{
    if (m_ending)
        return;
    // Set before the connections are closed, because an error box below could let another Close
    // event in while this one is still running.
    m_ending = true;
    try {
        // Both closes share one try: if the working connection throws, kayg.close() is skipped,
        // while the scale step and end() below still run.
        m_data.working.close();
        m_data.kayg.close();
    } catch (const std::exception &e) {
        reportError(e);
    }
    // Button10 is the disconnect button, so the scale is released through its usual handler, and
    // only when the link is set and reports an open port.
    if (m_links.portOpen && m_links.portOpen())
        m_board.click(QStringLiteral("Button10"));
    m_platform.end();
}

// Keys 6, 7 and 8 click the buttons whose captions show f6, f7 and f8, so key and mouse run the
// same handlers. True means the key was taken, not that the action succeeded.
bool MainScreen::functionKey(int n)
{
    // Before the window is first shown, or once the end has begun, keys are refused and false lets
    // the caller treat them as unhandled. A failed start is covered too: m_shown is true by then,
    // but so is m_ending.
    if (!m_shown || m_ending)
        return false;
    switch (n) {
    case 6:
        m_board.click(QStringLiteral("Button9"));
        return true;
    case 7:
        m_board.click(QStringLiteral("Button16"));
        return true;
    case 8:
        m_board.click(QStringLiteral("Button14"));
        return true;
    default:
        return false;
    }
}

} // namespace velmora::shell
