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

    // Creation: opens the login connection and its two datasets. On failure
    // shows the database message, starts the installer, asks the platform to
    // end the program and returns false.
    bool FormCreate(const store::ConnectionSettings &connection);

    void BitBtn1Click(); // "Programı Aç": log in
    void BitBtn2Click(); // "Kapat": the program ends
    void Button2Click(); // "VERİYOLU DÜZENLE"
    void Button1Click(); // the program's Caps Lock on

    // What the main screen reads here.
    QString databasePathText() const; // the "VERİ YOLU" field as shown
    QString userName() const;         // the "Kullanıcı" field
    bool loggedIn() const { return m_loggedIn; }

    ScreenBoard &board() { return m_board; }

Q_SIGNALS:
    void loginSucceeded();

private:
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

namespace login {
inline const QString kUser = QStringLiteral("DBComboBox1");
inline const QString kPassword = QStringLiteral("edit6");
inline const QString kOpen = QStringLiteral("BitBtn1");
inline const QString kClose = QStringLiteral("BitBtn2");
inline const QString kPathId = QStringLiteral("DBEdit1");
inline const QString kPath = QStringLiteral("DBEdit2");
inline const QString kEditPath = QStringLiteral("Button2");
} // namespace login

} // namespace velmora::shell
