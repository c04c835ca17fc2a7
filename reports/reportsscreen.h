// The reports screen (TForm2) without widgets: weighing listings by day or
// range, totals per product or operator, delete-all, spreadsheet export and the
// printed weighing report, all on the station's shared datasets.
//
// Components on the board (the window uses the same object names), with the
// handler each runs (ReportsScreen::...):
//
// | name            | element                                                    | handler                     |
// |-----------------|------------------------------------------------------------|-----------------------------|
// | TForm2          | the window: shown                                          | showTodaysWeighings         |
// |                 | the window: closed                                         | closeSummaryAndCommit       |
// | DBGrid1         | weighing grid (weighing records dataset)                   |                             |
// | DBGrid2         | summary grid (summary dataset), hidden at first            |                             |
// | DBNavigator1    | record navigator over the weighing records dataset         |                             |
// | DateTimePicker1 | start date picker, text "dd.MM.yyyy" ("Başlangıç Tarihi")  |                             |
// | DateTimePicker2 | end date picker, text "dd.MM.yyyy" ("Geçerli Tarih(Bitiş)")|                             |
// | Label4          | start-date text (caption Label3 "Başlangış Tarihi")        |                             |
// | Label6          | current-date text (caption Label5 "Geçerli Tarih")         |                             |
// | Label7          | clock text, every second (clockTimer())                    | updateClock                 |
// | Label8          | listing mode text                                          |                             |
// | BitBtn1         | "Kapat"                                                    | closeReports                |
// | Button1         | "Tüm Kayıtlar"                                             | listAllWeighings            |
// | Button2         | "Tarihe göre"                                              | listWeighingsOfDay          |
// | Button3         | "İki tarih arası"                                          | listWeighingsBetweenDates   |
// | Button4         | "Ürün adına göre"                                          | totalByProductOfDay         |
// | Button5         | "Personele Göre"                                           | totalByOperatorOfDay        |
// | Button6         | "Ürün adına göre İTA"                                      | totalByProductBetweenDates  |
// | Button7         | "Personele göre İTA"                                       | totalByOperatorBetweenDates |
// | Button8         | "Tüm Kayıtları Sil"                                        | deleteAllWeighings          |
// | Button9         | "Boş Excel Sayfası"                                        | openEmptySpreadsheet        |
// | Button10        | "Excele Aktar"                                             | exportToSpreadsheet         |
// | Button11        | "Yazdır"                                                   | printWeighingReport         |
// | ProgressBar1    | the export's progress bar (progressBar())                  |                             |
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "reports/listings.h"
#include "reports/spreadsheet.h"
#include "reports/weighingexport.h"
#include "store/datasets.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace velmora::reports {

class WeighingReport;

class ReportsScreen : public QObject {
    Q_OBJECT
public:
    ReportsScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                  QObject *parent = nullptr);
    ~ReportsScreen() override;

    // The operator who logged in (user name and SIFID): "Tüm Kayıtları Sil"
    // asks for this operator's password as stored at that moment. Until it is
    // set, no password deletes anything.
    void setOperator(const QString &name, const QVariant &userId);
    QString operatorName() const { return m_operatorName; }

    // Ends the program after the weighings were deleted. Default: close the
    // working connection (which commits) and quit the application.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    // "Kapat": brings the main screen to the front and closes this screen.
    // Default: fires the board's Close event.
    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }
    // "Yazdır": shows the report in a print preview and returns when it closes.
    void setPreviewHandler(std::function<void(WeighingReport &)> preview) { m_preview = std::move(preview); }
    // Where the spreadsheet workbooks go and what opens them.
    void setSpreadsheetDesktop(SpreadsheetDesktop desktop) { m_desktop = std::move(desktop); }

    ProgressBar &progressBar() { return m_progress; }
    QTimer &clockTimer() { return m_timer1; }

    // What "Raporlar" on the main screen does before it shows this screen:
    // reopen the weighing records, refresh, apply, move to the last row of a
    // listing (not of the plain select of the start: the window lists at once)
    // and commit (retaining) the working transaction.
    static void prepareWeighings(store::StationData &data);

    // Handlers, registered on the board under their controls' names (the
    // table above ties each control and caption to its handler).
    void showTodaysWeighings();         // the window shown: the last week's dates, today's list
    void closeSummaryAndCommit();       // the window closed
    void updateClock();                 // every second
    void closeReports();
    void listAllWeighings();
    void listWeighingsOfDay();          // the current date's weighings
    void listWeighingsBetweenDates();   // from the start date to the current date
    void totalByProductOfDay();
    void totalByOperatorOfDay();
    void totalByProductBetweenDates();
    void totalByOperatorBetweenDates();
    void deleteAllWeighings();          // after the operator's password; ends the program
    void openEmptySpreadsheet();
    void exportToSpreadsheet();         // the listed weighings into a new workbook
    void printWeighingReport();         // the printed report, in a print preview

private:
    void guarded(const std::function<void()> &step);
    void runListing(WeighingListing listing);
    void runTotal(WeighingTotal total);
    QDate dateText(const QString &name) const; // throws ConversionError
    // The logged-in operator's password as stored now; false when the
    // operator is gone.
    bool storedOperatorPassword(QString *password);
    void tellUnopened(const SpreadsheetApplication &app);

    ScreenBoard &m_board;
    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    QString m_operatorName;
    QVariant m_operatorId;
    bool m_operatorKnown = false;
    std::function<void()> m_quit;
    std::function<void()> m_close;
    std::function<void(WeighingReport &)> m_preview;
    SpreadsheetDesktop m_desktop;
    ProgressBar m_progress;
    QTimer m_timer1;
};

} // namespace velmora::reports
