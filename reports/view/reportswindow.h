// The reports window (TForm2): weighing and summary grids, the record
// navigator, the date pickers and the buttons of the reports screen, bound to
// its logic (reports/reportsscreen.h). A separate, non-modal window.
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "reports/reportsscreen.h"
#include "store/datasets.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QDateEdit;
class QProgressBar;
class QTableView;

namespace velmora {
class BoardBinding;
namespace store {
class DatasetTableModel;
class DbNavigator;
} // namespace store
} // namespace velmora

namespace velmora::reports {

class ReportsWindow : public QWidget {
    Q_OBJECT
public:
    ReportsWindow(store::StationData &data, OperatorDialogs &dialogs, QWidget *parent = nullptr);
    ~ReportsWindow() override;

    // The operator who logged in (user name and SIFID): "Tüm Kayıtları Sil"
    // asks for this operator's password as stored at that moment.
    void setOperator(const QString &name, const QVariant &userId) { m_logic.setOperator(name, userId); }
    // Ends the program after all weighings were deleted (default: close the
    // working connection and quit the application).
    void setQuitHandler(std::function<void()> quit) { m_logic.setQuitHandler(std::move(quit)); }
    // The window "Kapat" brings to the front (default: the parent's window).
    void setMainWindow(QWidget *main) { m_mainWindow = main; }

    // What "Raporlar" does: reopen the weighing records, make the work so far
    // durable, and show this window (not modal). Returns false, after telling
    // the operator, when the database refused.
    bool showFromMainScreen();

    ScreenBoard &board() { return m_board; }
    ReportsScreen &logic() { return m_logic; }
    QTableView *weighingGrid() const { return m_weighingGrid; }
    QTableView *summaryGrid() const { return m_summaryGrid; }
    store::DatasetTableModel *weighingModel() const { return m_weighingModel; }
    store::DatasetTableModel *summaryModel() const { return m_summaryModel; }

private:
    void buildWidgets();
    void followPicker(QDateEdit *picker, const QString &name, const QString &text);
    void showPreview(WeighingReport &report);

    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    ScreenBoard m_board;
    ReportsScreen m_logic;
    QPointer<QWidget> m_mainWindow;
    QTableView *m_weighingGrid = nullptr;
    QTableView *m_summaryGrid = nullptr;
    store::DatasetTableModel *m_weighingModel = nullptr;
    store::DatasetTableModel *m_summaryModel = nullptr;
    store::DbNavigator *m_navigator = nullptr;
    QDateEdit *m_startPicker = nullptr;
    QDateEdit *m_endPicker = nullptr;
    QProgressBar *m_progress = nullptr;
    BoardBinding *m_binding = nullptr;
};

// The window under the name the station gives it.
using TForm2 = ReportsWindow;

} // namespace velmora::reports
