// The operator accounts window `TForm3` ("Kullanıcı İşlemleri"), not modal:
// the name and the masked password of the current operator, the navigator and
// the buttons of AccountsScreen.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"
#include "users/accounts.h"

#include <QWidget>
#include <memory>

namespace velmora {
class BoardBinding;
namespace store {
class DbNavigator;
}
} // namespace velmora

namespace velmora::users {

class AccountsWindow : public QWidget {
    Q_OBJECT
public:
    AccountsWindow(store::StationData &data, OperatorDialogs &dialogs, QWidget *parent = nullptr);
    ~AccountsWindow() override;

    ScreenBoard &board() { return m_board; }
    AccountsScreen &logic() { return *m_logic; }
    store::DbNavigator *navigator() const { return m_navigator; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScreenBoard m_board;
    std::unique_ptr<AccountsScreen> m_logic;
    BoardBinding *m_binding = nullptr;
    store::DbNavigator *m_navigator = nullptr;
};

} // namespace velmora::users
