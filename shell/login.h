// The login screen `TfrmGiris` without widgets: the accounts of SIFRE, the
// working database path of VERI, the login and the path change. Its controls
// live on its own ScreenBoard by component name.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "shell/platform.h"
#include "shell/stationsettings.h"
#include "store/datasets.h"
#include "store/fieldlink.h"

#include <QObject>
#include <memory>
#include <vector>

namespace velmora::shell {


class LoginScreen : public QObject {
    Q_OBJECT
public:
    LoginScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                const ShellPlatform &platform, const StationSettings &settings,
                QObject *parent = nullptr);
    ~LoginScreen() override;

    // Puts the design-time captions and states on the board.
    static void seedBoard(ScreenBoard &board);

    // Creation: opens the login connection and its two datasets. A local
    // default database that does not exist yet is offered to be made first
    // (createFirstDatabase). On failure shows the database message with its
    // cause, starts the installer where it exists, asks the platform to end
    // the program and returns false.
    bool openLoginDatabase(const store::ConnectionSettings &connection);

    // Handlers (the names table below ties each control and caption to its handler).
    void logIn();            // the typed password against the chosen account
    void endProgram();       // the program ends
    void editDatabasePath(); // asks for the working database's path and stores it in VERI
    void turnCapsLockOn();   // the program's Caps Lock on

    // What the main screen reads here.
    QString databasePathText() const; // the "VERİ YOLU" field as shown
    QString userName() const;         // the "Kullanıcı" field
    bool loggedIn() const { return m_loggedIn; }

    ScreenBoard &board() { return m_board; }

Q_SIGNALS:
    void loginSucceeded();

private:
    // The first start: one question, the first operator's name and password
    // (typed twice), then the database made as `velmora-tool initdb` makes it.
    // False when the operator declined or it could not be made (shown).
    bool createFirstDatabase(const store::ConnectionSettings &connection);
    void refreshAccountList();
    void accountChosen();

    ScreenBoard &m_board;
    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    const ShellPlatform &m_platform;
    const StationSettings &m_settings;
    std::unique_ptr<store::FieldLink> m_pathFields; // "VERİ ID", "VERİ YOLU"
    bool m_loggedIn = false;
    int m_listing = 0;
};

// Component names of the login screen: object name, caption, and after "->"
// the handler a click runs. The window "TfrmGiris" created -> openLoginDatabase.
namespace login {
inline const QString kUser = QStringLiteral("DBComboBox1"); // "Kullanıcı" (KULLANICIADI)
inline const QString kPassword = QStringLiteral("edit6"); // "Şifre", masked
inline const QString kOpen = QStringLiteral("BitBtn1"); // "Programı Aç"  -> LoginScreen::logIn
inline const QString kClose = QStringLiteral("BitBtn2"); // "Kapat"  -> LoginScreen::endProgram (also the window closed)
inline const QString kPathId = QStringLiteral("DBEdit1"); // "VERİ ID" (VERID)
inline const QString kPath = QStringLiteral("DBEdit2"); // "VERİ YOLU" (YOL)
inline const QString kEditPath = QStringLiteral("Button2"); // "VERİYOLU DÜZENLE"  -> LoginScreen::editDatabasePath
} // namespace login

// The texts of the first start without a database.
namespace firstStart {
inline const QString caption = QStringLiteral("Yeni veritabanı");
inline QString question(const QString &path)
{
    return QStringLiteral("Veritabanı bulunamadı:\r%1\rBu bilgisayarda yeni bir veritabanı oluşturulsun mu?").arg(path);
}
inline const QString namePrompt = QStringLiteral("İlk kullanıcının adı");
inline const QString passwordPrompt = QStringLiteral("İlk kullanıcının şifresi");
inline const QString repeatPrompt = QStringLiteral("Şifreyi tekrar yazın");
inline const QString nameTooLong = QStringLiteral("Kullanıcı adı en çok 20 karakter olabilir");
inline const QString passwordTooLong = QStringLiteral("Şifre en çok 20 karakter olabilir");
inline const QString passwordsDiffer = QStringLiteral("Yazılan iki şifre aynı değil");
inline const QString cancelled = QStringLiteral("Veritabanı oluşturulmadı");
inline const QString notCreated = QStringLiteral("Veritabanı oluşturulamadı");
inline constexpr int attempts = 3;
} // namespace firstStart

} // namespace velmora::shell
