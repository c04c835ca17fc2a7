// The operator accounts window `TForm3` ("Kullanıcı İşlemleri") without
// widgets: adds, renames, re-passwords and deletes the operators of SIFRE on
// the login screen's user dataset. Passwords are only ever on the masked
// field; nothing here logs or shows them.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"

#include <QObject>
#include <memory>
#include <vector>

namespace velmora::users {

// Component names of the accounts window: object name, caption, and after
// "->" the handler a click runs.
namespace accounts {
inline const QString kWindow = QStringLiteral("TForm3"); // -> AccountsScreen::commitAccountChanges (closed)
inline const QString kName = QStringLiteral("DBEdit1");     // "Kullanıcı adı"
inline const QString kPassword = QStringLiteral("DBEdit2"); // "Şifre", masked
inline const QString kNew = QStringLiteral("Button1");      // "Yeni Kayıt"  -> AccountsScreen::addOperator
inline const QString kEdit = QStringLiteral("Button2");     // "Düzenle"  -> AccountsScreen::editOperator
inline const QString kDelete = QStringLiteral("Button3");   // "Sil"  -> AccountsScreen::deleteOperator
inline const QString kSave = QStringLiteral("Button4");     // "Kaydet"  -> AccountsScreen::saveOperator
inline const QString kClose = QStringLiteral("Button5");    // "Kapat"  -> AccountsScreen::closeAccounts
inline const QString kNavigator = QStringLiteral("DBNavigator1");
} // namespace accounts

// The message shown when "Sil" would remove the last operator.
QString lastOperatorMessage();

class AccountsScreen : public QObject {
    Q_OBJECT
public:
    AccountsScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                   QObject *parent = nullptr);
    ~AccountsScreen() override;

    static void seedBoard(ScreenBoard &board);

    // Handlers (the names table above ties each control and caption to its handler).
    void addOperator();          // asks for the name; a new row with a fresh id
    void editOperator();
    void deleteOperator();       // never the last operator
    void saveOperator();         // the row stored and committed at once
    void closeAccounts();        // closeRequested
    void commitAccountChanges(); // the window closed: the login transaction commits

    // The id a new operator gets: the highest SIFID + 1 (1 for none).
    int nextUserId();

Q_SIGNALS:
    void closeRequested();

private:
    void showRow();
    void typed(const QString &control, const QString &column);

    ScreenBoard &m_board;
    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    int m_pushing = 0;
};

} // namespace velmora::users
