// The login screen `TfrmGiris`: an aqua ellipse of 451 × 538 without a title,
// the accounts with their navigator, the masked password, "Programı Aç",
// "Kapat" and the working database path.
#pragma once

#include "core/screenboard.h"

#include <QWidget>

namespace velmora {
class BoardBinding;
class OperatorDialogs;
namespace store {
class StationData;
class DbNavigator;
} // namespace store
} // namespace velmora

namespace velmora::shell {

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    LoginWindow(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                const QString &webAddress, QWidget *parent = nullptr);

    ScreenBoard &board() { return m_board; }
    store::DbNavigator *navigator() const { return m_navigator; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);

    ScreenBoard &m_board;
    BoardBinding *m_binding = nullptr;
    store::DbNavigator *m_navigator = nullptr;
};

} // namespace velmora::shell
