/*
 * Runs the login: it opens or first creates the database, lists the accounts, compares the
 * password and changes the stored database path. openLoginDatabase comes first and fills the
 * fields from the two datasets. From then on the current row of the user dataset is the chosen
 * account: choosing a name moves that row, and logIn compares the password with it. Failures are
 * shown through the dialogs, and starting or ending programs goes through the platform object.
 */
#include "shell/login.h"

#include "core/textcodec.h"
#include "shell/stderrdialogs.h"
#include "shell/termination.h"
#include "store/errortext.h"
#include "store/schema.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace velmora::shell {

using Event = ScreenBoard::Event;
using namespace login;

QString databaseMissingMessage()
{
    return QStringLiteral("BİLGİSAYARINIZA ÖNCE FİREBİRD VERİ TABANI KURULACAK !!\r"
                          "VERİTABANI KURULDUKTAN SONRA MARKET PROGRAMINI TEKRAR ÇALIŞTIRIN !!");
}

// Puts a Turkish sentence for the known causes in front of the engine's own text, separated by a
// carriage return. An exception that is not a DbError gives the engine's text alone.
QString databaseFailureCause(const std::exception &error)
{
    const QString engine = QString::fromUtf8(error.what()).trimmed();
    QString known;
    if (const auto *db = dynamic_cast<const store::DbError *>(&error)) {
        using Cause = store::DbError::Cause;
        switch (db->cause()) {
        case Cause::DamagedFile:
            known = QStringLiteral("Veritabanı dosyası bozuk ya da bir veritabanı dosyası değil.");
            break;
        case Cause::NewerFormat:
            known = QStringLiteral("Veritabanı dosyası daha yeni bir Firebird sürümüyle yapılmış; bu sürüm onu açamaz.");
            break;
        case Cause::ReadOnly:
            known = QStringLiteral("Veritabanı dosyası salt okunur: yazma izni yok.");
            break;
        case Cause::Unreachable:
            known = QStringLiteral("Veritabanı sunucusuna ulaşılamıyor.");
            break;
        case Cause::WrongPassword:
            known = QStringLiteral("Veritabanı kullanıcı adı ya da şifresi yanlış.");
            break;
        case Cause::DiskFull:
            known = QStringLiteral("Veritabanının bulunduğu diskte yer kalmadı.");
            break;
        case Cause::NotFound:
            known = QStringLiteral("Veritabanı dosyası bulunamadı.");
            break;
        // No sentence fits, so known stays empty and the engine's text is returned by itself.
        case Cause::Other:
            break;
        }
    }
    if (known.isEmpty())
        return engine;
    return engine.isEmpty() ? known : known + QLatin1Char('\r') + engine;
}

// Checks the two cases where the path tells more than the exception does, then leaves the rest to
// the overload without a path. An empty path goes straight there.
QString databaseFailureCause(const std::exception &error, const QString &path)
{
    // The engine says only that it cannot open the "file"; a folder named
    // where the database should be is said plainly.
    if (!path.isEmpty() && store::isLocalDatabase(path) && QFileInfo(path).isDir()) {
        const QString engine = QString::fromUtf8(error.what()).trimmed();
        const QString known = QStringLiteral("'%1' bir klasör, veritabanı dosyası değil.").arg(path);
        return engine.isEmpty() ? known : known + QLatin1Char('\r') + engine;
    }
    // The file system here cannot be asked about a database on a server, so this case rests on the
    // cause in the exception.
    if (!path.isEmpty() && !store::isLocalDatabase(path)) {
        const auto *db = dynamic_cast<const store::DbError *>(&error);
        if (db && db->cause() == store::DbError::Cause::NotFound) {
            const QString engine = QString::fromUtf8(error.what()).trimmed();
            const QString known = QStringLiteral("Veritabanı sunucuda bulunamadı.");
            return engine.isEmpty() ? known : known + QLatin1Char('\r') + engine;
        }
    }
    return databaseFailureCause(error);
}

// Builds the text for the message box and, as a side effect, writes the cause to standard error.
// Call it once for each failure shown, or the cause is logged again.
QString databaseFailureMessage(const QString &cause, const OperatorDialogs &dialogs)
{
    // Boxes that are themselves written to standard error say it there once.
    if (dynamic_cast<const StderrDialogs *>(&dialogs))
        return databaseMissingMessage() + QLatin1Char('\r') + cause;
    QString forLog = cause;
    // The boxes break lines with a carriage return; on a terminal that would write the next line
    // over the first, so the log gets line feeds.
    forLog.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", forLog.toUtf8().constData());
    std::fflush(stderr);
    return databaseMissingMessage() + QLatin1Char('\r') + cause;
}

// Does nothing, without a message, when the path is empty or names no executable file, so callers
// need not check the setting first.
void startInstaller(const ShellPlatform &platform, const QString &program)
{
    const QFileInfo info(program);
    if (!program.isEmpty() && info.isFile() && info.isExecutable())
        platform.start(program);
}

// Keeps references to the board, data, dialogs, platform and settings, so these must outlive the
// screen. No database is touched here; the datasets may still be closed, and their signals fill
// the account list later.
LoginScreen::LoginScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                         const ShellPlatform &platform, const StationSettings &settings, QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs), m_platform(platform),
      m_settings(settings)
{
    seedBoard(board);
    board.on(Event::Click, kOpen, [this] { logIn(); });
    board.on(Event::Click, kClose, [this] { endProgram(); });
    board.on(Event::Click, kEditPath, [this] { editDatabasePath(); });
    board.on(Event::Change, kUser, [this] { accountChosen(); });
    // The login screen is the program's main window: closing it ends the program.
    board.on(Event::Close, QStringLiteral("TfrmGiris"), [this] { endProgram(); });

    // The account shown is the current row of the user dataset; the path
    // fields are the current VERI row, editable.
    m_pathFields = std::make_unique<store::FieldLink>(
        data.databasePath, board,
        store::FieldLink::Pairs{{kPathId, QStringLiteral("VERID")}, {kPath, QStringLiteral("YOL")}});
    connect(m_pathFields.get(), &store::FieldLink::editRefused, this,
            [this](const QString &control, const QString &message) {
                // A field left with a text its column cannot take keeps the
                // focus, as a number field does; an empty VERI keeps the
                // typed path for this run.
                if (!message.isEmpty()) {
                    m_board.setFocus(control);
                    m_dialogs.showMessage(message);
                }
            });
    // Each way the current account can change leads to the same refresh, so code that moves the
    // row or opens the dataset need not update the board itself.
    connect(&data.users, &store::Dataset::opened, this, &LoginScreen::refreshAccountList);
    connect(&data.users, &store::Dataset::closed, this, &LoginScreen::refreshAccountList);
    connect(&data.users, &store::Dataset::currentRowChanged, this, &LoginScreen::refreshAccountList);
    connect(&data.users, &store::Dataset::stateChanged, this, &LoginScreen::refreshAccountList);
}

LoginScreen::~LoginScreen() = default;

// Static, so a board can be given its captions without a login screen. The account and path fields
// are left out because their texts come from the datasets.
void LoginScreen::seedBoard(ScreenBoard &b)
{
    b.setText(QStringLiteral("TfrmGiris"), QStringLiteral("       ")); // seven spaces
    b.setText(QStringLiteral("Label1"), QStringLiteral("Kullanıcı"));
    b.setText(QStringLiteral("Label2"), QStringLiteral("Şifre"));
    b.setText(QStringLiteral("Label3"), QStringLiteral("Veritabanı"));
    b.setText(QStringLiteral("Label4"), QStringLiteral("VERİ ID"));
    b.setText(QStringLiteral("Label5"), QStringLiteral("VERİ YOLU"));
    b.setText(kOpen, QStringLiteral("Programı Aç"));
    b.setText(kClose, QStringLiteral("Kapat"));
    b.setText(kEditPath, QStringLiteral("VERİYOLU DÜZENLE"));
    b.setText(kPassword, QString());
}

bool LoginScreen::openLoginDatabase(const store::ConnectionSettings &connection)
{
    // A station without its database yet: offered to make it here.
    if (store::isLocalDatabase(connection.defaultDatabase) && !QFileInfo::exists(connection.defaultDatabase)
        && !createFirstDatabase(connection)) {
        // createFirstDatabase has already told the operator why there is no database, so the
        // program ends without a second message.
        m_platform.end();
        return false;
    }
    try {
        m_data.openLogin(connection);
        // Opened only if still closed, after the connection that both datasets need. An exception
        // from any of these calls takes the same way out: message, installer, end of program.
        if (!m_data.databasePath.isOpen())
            m_data.databasePath.open();
        if (!m_data.users.isOpen())
            m_data.users.open();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(databaseFailureMessage(databaseFailureCause(e, connection.defaultDatabase), m_dialogs));
        startInstaller(m_platform, m_settings.loginInstaller);
        m_platform.end();
        return false;
    }
    // Called directly so that the fields are filled even when the datasets were already open and
    // open() was skipped above.
    refreshAccountList();
    m_pathFields->showCurrentRow();
    return true;
}

// Collects every answer before touching the disk, so cancelling at any question leaves no folder
// or file behind. Each false return comes after a message, and only declining the first question
// also starts the installer.
bool LoginScreen::createFirstDatabase(const store::ConnectionSettings &connection)
{
    const QString path = connection.defaultDatabase;
    if (!m_dialogs.askYesNo(firstStart::question(path), firstStart::caption)) {
        m_dialogs.showMessage(databaseFailureMessage(QStringLiteral("Veritabanı dosyası yok: %1").arg(path), m_dialogs));
        startInstaller(m_platform, m_settings.loginInstaller);
        return false;
    }
    // The first operator: a name, then a password typed twice and never shown.
    // An empty answer is a cancelled box.
    QString name, password;
    // A refused name leaves name empty, which brings the question back, up to three times in all.
    // A name of 21 characters uses up one attempt; one of 20 is taken and ends the loop.
    for (int attempt = 0; attempt < firstStart::attempts && name.isEmpty(); ++attempt) {
        const QString answer =
            composedText(m_dialogs.inputBox(firstStart::caption, firstStart::namePrompt, QString()).trimmed());
        if (answer.isEmpty()) {
            m_dialogs.showMessage(firstStart::cancelled);
            return false;
        }
        // Names the first character that code page 1254 lacks, so the operator knows which one to
        // replace.
        const QString refused = firstCharacterWithoutCp1254(answer);
        if (!refused.isEmpty())
            m_dialogs.showMessage(characterNotStorableMessage(firstStart::namePrompt, refused));
        else if (answer.size() > 20)
            m_dialogs.showMessage(firstStart::nameTooLong);
        else
            name = answer;
    }
    for (int attempt = 0; attempt < firstStart::attempts && password.isEmpty(); ++attempt) {
        // Not trimmed, unlike the name: spaces at either end belong to the password.
        QString first = composedText(m_dialogs.maskedInputBox(firstStart::caption, firstStart::passwordPrompt, QString()));
        if (first.isEmpty()) {
            m_dialogs.showMessage(firstStart::cancelled);
            return false;
        }
        QString again = composedText(m_dialogs.maskedInputBox(firstStart::caption, firstStart::repeatPrompt, QString()));
        // Checked after both boxes, so any refusal means typing the password twice again. The
        // message is given no character, unlike the name's, and so shows no part of the password.
        if (!fitsCp1254(first))
            m_dialogs.showMessage(characterNotStorableMessage(firstStart::passwordPrompt, QString(), true));
        else if (first.size() > 20)
            m_dialogs.showMessage(firstStart::passwordTooLong);
        else if (first != again)
            m_dialogs.showMessage(firstStart::passwordsDiffer);
        else
            password = first;
        // password may share its buffer with first. QString detaches before fill writes, so the
        // accepted password keeps its text while the local strings are overwritten.
        first.fill(QLatin1Char('\0'));
        again.fill(QLatin1Char('\0'));
    }
    // Reached with an empty value when all three attempts at the name or the password were
    // refused. After a refused name the password questions have still been asked.
    if (name.isEmpty() || password.isEmpty()) {
        m_dialogs.showMessage(firstStart::cancelled);
        return false;
    }
    store::NewStation station;
    station.operatorName = name;
    station.operatorPassword = password;
    // The station's own copy keeps its text, as QString is copied on write; createStationDatabase
    // still needs it below.
    password.fill(QLatin1Char('\0'));
    // The folders must exist before the file can be made. The guard that holds back signals is
    // local to this block, so it is released before the catch shows its message.
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A signal now waits for the file to be complete.
        const TerminationSignals::DeferEnd whileMade;
        store::createStationDatabase(path, station, connection);
    } catch (const std::exception &e) {
        station.operatorPassword.fill(QLatin1Char('\0'));
        m_dialogs.showMessage(firstStart::notCreated + QLatin1Char('\r') + QString::fromUtf8(e.what()));
        return false;
    }
    station.operatorPassword.fill(QLatin1Char('\0'));
    return true;
}

// Reads all names by walking the dataset and then returns to the row it started from. The walk
// moves the current row, whose signal calls this method again; m_listing makes those inner calls
// return at once.
void LoginScreen::refreshAccountList()
{
    if (m_listing)
        return;
    ++m_listing;
    QStringList names;
    QString current;
    store::Dataset &users = m_data.users;
    try {
        if (users.isOpen() && !users.isEmpty()) {
            current = users.text(QStringLiteral("KULLANICIADI"));
            // Walking is done in Browse only. During an edit or insert, moving would leave the
            // unfinished row, so the list then holds just the current name.
            if (users.state() == store::Dataset::State::Browse) {
                const int at = users.recNo();
                users.first();
                while (!users.eof()) {
                    names << users.text(QStringLiteral("KULLANICIADI"));
                    users.next();
                }
                // recNo counts from 1, so row 3 is reached again with first() and two calls of
                // next().
                users.first();
                for (int i = 1; i < at; ++i)
                    users.next();
            } else {
                names << current;
            }
        }
    } catch (const std::exception &) {
        // The list stays as it was; the field shows the current row below.
    }
    if (names != m_board.items(kUser))
        m_board.setItems(kUser, names);
    // Still inside the m_listing guard: a Change raised by this text reaches accountChosen, which
    // must not take it for the operator's choice.
    m_board.setText(kUser, current);
    --m_listing;
}

// Moves the user dataset to the account picked in the list. A row that already has this name is
// not searched for again.
void LoginScreen::accountChosen()
{
    if (m_listing)
        return;
    store::Dataset &users = m_data.users;
    const QString name = m_board.text(kUser);
    try {
        if (users.isOpen() && users.state() == store::Dataset::State::Browse
            && users.text(QStringLiteral("KULLANICIADI")) != name)
            users.locate(QStringLiteral("KULLANICIADI"), name);
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
    }
    // Puts the current row's name back in the field, also when the name was not found or the
    // dataset is being edited. The name shown thus matches the account whose password logIn
    // compares.
    refreshAccountList();
}

void LoginScreen::turnCapsLockOn()
{
    m_platform.caps();
}

// Caps Lock is turned on before the comparison, so a failed attempt leaves it on as well.
void LoginScreen::logIn()
{
    turnCapsLockOn();
    // Stored passwords are in composed form, as every typed text the station stores.
    const QString typed = composedText(m_board.text(kPassword));
    store::Dataset &users = m_data.users;
    // No account selected (an empty SIFRE table): nobody can log in.
    const bool haveAccount = users.isOpen() && !users.isEmpty();
    // The password stays in the dataset; it is never put on a board or a log.
    if (haveAccount && typed == users.text(QStringLiteral("SIFRE"))) {
        // Set before the signal, so that slots of loginSucceeded already find loggedIn() true and
        // the password field empty.
        m_loggedIn = true;
        m_board.setText(kPassword, QString());
        Q_EMIT loginSucceeded();
        m_platform.visible(QStringLiteral("TfrmBarkod"), true);
        m_platform.visible(QStringLiteral("TfrmGiris"), false);
        return;
    }
    // A wrong password and a missing account end alike: no message, an emptied field and the focus
    // back in it.
    m_board.setText(kPassword, QString());
    m_board.setFocus(kPassword);
}

void LoginScreen::endProgram()
{
    m_platform.end();
}

void LoginScreen::editDatabasePath()
{
    // However the path change ends (confirmed, answered Hayır, left with
    // Escape or empty, refused by the database), the operator goes on with
    // the password: Enter then opens the program and never runs this button
    // again.
    struct BackToPassword {
        // The destructor runs at every return below, after the last message box has closed, so a
        // new early return needs no focus call of its own.
        ScreenBoard &board;
        ~BackToPassword() { board.setFocus(kPassword); }
    } backToPassword{m_board};
    const QString answer = m_dialogs.pathInputBox(QStringLiteral("veriyolu girin"), QStringLiteral("veri yolu"), QString());
    if (answer.isEmpty()) {
        m_dialogs.showMessage(QStringLiteral("Veri yolunu boş gecemezsiniz işlem iptal edilecek"));
        return;
    }
    m_dialogs.showMessage(QStringLiteral("seçtiginiz veri yolu ") + answer);
    if (!m_dialogs.askYesNo(QStringLiteral("seçtiginiz veri yolunu onaylıyormusunuz"),
                            QStringLiteral("veri yolu onaylama")))
        return;
    store::Dataset &path = m_data.databasePath;
    try {
        // An empty VERI gets its first row and an existing row is edited. If the path fields have
        // already put the dataset into edit or insert, the answer joins that pending change.
        if (path.state() == store::Dataset::State::Browse) {
            if (path.isEmpty())
                path.append();
            else
                path.edit();
        }
        // At most the first 25 characters of the answer go into YOL.
        path.setValue(QStringLiteral("YOL"), answer.left(25));
        // The row must be posted before applyAndCommit can write it to the database.
        path.post();
        path.applyAndCommit();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
        return;
    }
    // Reached only after the commit; after a cancelled or failed change the button stays visible
    // for another try.
    m_board.setVisible(kEditPath, false);
}

// Taken from the field and not from the dataset, so a path typed while VERI has no row is returned
// too.
QString LoginScreen::databasePathText() const { return m_board.text(kPath); }
QString LoginScreen::userName() const { return m_board.text(kUser); }

} // namespace velmora::shell
