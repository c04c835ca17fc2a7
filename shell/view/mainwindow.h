// The main screen `TfrmBarkod`: a fixed 901 × 678 tool window in money green
// with every area and control of the station, bound to the main board.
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

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
               QWidget *parent = nullptr);

    ScreenBoard &board() { return m_board; }
    QWidget *control(const QString &name) const;
    store::DbNavigator *productNavigator() const { return m_navigator; }
    BoardBinding *binding() const { return m_binding; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool handleKey(QWidget *focus, QKeyEvent *event);

    ScreenBoard &m_board;
    BoardBinding *m_binding = nullptr;
    store::DbNavigator *m_navigator = nullptr;
};

} // namespace velmora::shell
