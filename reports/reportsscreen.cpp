/*
 * Runs the reports window through named elements on a board: the constructor ties each button and
 * window event to a handler, and the handlers work on datasets shared with the rest of the
 * station. Listings go through runListing and totals through runTotal; both take their dates from
 * the two date labels, which are filled from the pickers when the window is shown and again by the
 * dated listings. Export and print take whatever listing the weighing records dataset holds at
 * that moment. Steps that can throw run inside guarded, which turns an exception into a message
 * for the operator.
 */
#include "reports/reportsscreen.h"

#include "core/formats.h"
#include "reports/weighingreport.h"
#include "store/errortext.h"

#include <QCoreApplication>

namespace velmora::reports {

namespace {
// These are lookup keys on the board, so they have to match the window's object names letter for
// letter.
const QString kForm = QStringLiteral("TForm2");
const QString kWeighingGrid = QStringLiteral("DBGrid1");
const QString kSummaryGrid = QStringLiteral("DBGrid2");
const QString kStartPicker = QStringLiteral("DateTimePicker1");
const QString kEndPicker = QStringLiteral("DateTimePicker2");
const QString kStartText = QStringLiteral("Label4");
const QString kCurrentText = QStringLiteral("Label6");
const QString kClock = QStringLiteral("Label7");
const QString kMode = QStringLiteral("Label8");
} // namespace

ReportsScreen::ReportsScreen(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                             QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs)
{
    using E = ScreenBoard::Event;
    m_board.on(E::Show, kForm, [this] { showTodaysWeighings(); });
    m_board.on(E::Close, kForm, [this] { closeSummaryAndCommit(); });
    m_board.on(E::Click, QStringLiteral("BitBtn1"), [this] { closeReports(); });
    m_board.on(E::Click, QStringLiteral("Button1"), [this] { listAllWeighings(); });
    m_board.on(E::Click, QStringLiteral("Button2"), [this] { listWeighingsOfDay(); });
    m_board.on(E::Click, QStringLiteral("Button3"), [this] { listWeighingsBetweenDates(); });
    m_board.on(E::Click, QStringLiteral("Button4"), [this] { totalByProductOfDay(); });
    m_board.on(E::Click, QStringLiteral("Button5"), [this] { totalByOperatorOfDay(); });
    m_board.on(E::Click, QStringLiteral("Button6"), [this] { totalByProductBetweenDates(); });
    m_board.on(E::Click, QStringLiteral("Button7"), [this] { totalByOperatorBetweenDates(); });
    m_board.on(E::Click, QStringLiteral("Button8"), [this] { deleteAllWeighings(); });
    m_board.on(E::Click, QStringLiteral("Button9"), [this] { openEmptySpreadsheet(); });
    m_board.on(E::Click, QStringLiteral("Button10"), [this] { exportToSpreadsheet(); });
    m_board.on(E::Click, QStringLiteral("Button11"), [this] { printWeighingReport(); });

    m_board.setVisible(kSummaryGrid, false);
    m_progress.setRange(0, 100);

    // The first tick comes one second after construction, so until then the clock text is whatever
    // the board already holds.
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &ReportsScreen::updateClock);
    m_timer1.start();
}

ReportsScreen::~ReportsScreen() = default;

void ReportsScreen::setOperator(const QString &name, const QVariant &userId)
{
    m_operatorName = name;
    m_operatorId = userId;
    // A separate flag, since neither an empty name nor a null id says whether a login took place.
    // With a null id the password query matches no row, so deletion is still refused.
    m_operatorKnown = true;
}

bool ReportsScreen::storedOperatorPassword(QString *password)
{
    // Read when asked, through the login connection that the accounts window
    // changes passwords on: a password changed since the login counts.
    const auto rows = m_data.login.query(QStringLiteral("select SIFRE from SIFRE where SIFID = :SIFID"),
                                         {{QStringLiteral("SIFID"), m_operatorId}});
    // With no row, *password is left untouched, so the caller has to test the result before
    // comparing. A database error is not caught here; deleteAllWeighings wraps the call in
    // guarded.
    if (rows.empty())
        return false;
    *password = rows.front().value(QStringLiteral("SIFRE")).toString();
    return true;
}

void ReportsScreen::guarded(const std::function<void()> &step)
{
    // A step stops at its first exception and what it did before stays done, so the order inside
    // each step matters. Callers that must know whether it finished set a flag as its last action.
    // The std::exception clause has to stay last, because clauses are tried in order and it would
    // take any derived type before its own handler.
    try {
        step();
    } catch (const store::DbError &e) {
        m_dialogs.showMessage(store::screenMessage(e));
    } catch (const ConversionError &e) {
        m_dialogs.showMessage(e.message());
    } catch (const SpreadsheetError &e) {
        m_dialogs.showMessage(e.message());
    } catch (const std::exception &e) {
        m_dialogs.showMessage(QString::fromUtf8(e.what()));
    }
}

QDate ReportsScreen::dateText(const QString &name) const
{
    const QString text = m_board.text(name);
    const QDate d = parseDate(text);
    // Throws instead of returning an invalid date, so that no statement is run with a null day.
    // Callers need to be inside guarded, which shows the message with the rejected text.
    if (!d.isValid())
        throw ConversionError(QStringLiteral("'%1' geçerli bir tarih değil").arg(text));
    return d;
}

void ReportsScreen::prepareWeighings(store::StationData &data)
{
    // Being static, this has no dialogs to report through: an exception goes to the caller, and
    // the commit at the end is then not reached.
    store::Dataset &kayg = data.kayg;
    kayg.close();
    kayg.open();
    kayg.refresh();
    kayg.apply();
    // A listing's select reads its end without the rows before it; the plain
    // select of the start (no order) is not read to its end: the window lists
    // at once and lands on its listing's newest row.
    if (!kayg.endReading().countSql.isEmpty())
        kayg.last();
    data.working.commitRetaining();
}

// ------------------------------------------------------------------ show, close

void ReportsScreen::showTodaysWeighings()
{
    // Today's listing only: a listing of every weighing first would be
    // replaced at once, never seen, and costs a count of the whole table.
    const QDate end = QDate::currentDate();
    // The pickers are filled first because the labels are copied from them. With today at 10.03
    // the start becomes 03.03, and since a range includes both ends it spans eight days.
    m_board.setText(kEndPicker, formatDate(end));
    m_board.setText(kStartPicker, formatDate(end.addDays(-7)));
    m_board.setText(kCurrentText, m_board.text(kEndPicker));
    m_board.setText(kStartText, m_board.text(kStartPicker));
    listWeighingsOfDay();
}

void ReportsScreen::closeSummaryAndCommit()
{
    guarded([this] {
        m_data.summary.close();
        m_data.working.commitRetaining();
    });
}

void ReportsScreen::updateClock()
{
    m_board.setText(kClock, formatDateTime(QDateTime::currentDateTime()));
}

void ReportsScreen::closeReports()
{
    // A close handler replaces the Close event here, so closeSummaryAndCommit then runs only if
    // the handler leads to that event itself.
    if (m_close)
        m_close();
    else
        m_board.fire(ScreenBoard::Event::Close, kForm);
}

// ------------------------------------------------------------------ listings

void ReportsScreen::runListing(WeighingListing listing)
{
    // The labels are copied before they are parsed, so a rejected date is visible in its label
    // while the previous listing stays open. Listing everything leaves both labels as they were.
    guarded([this, listing] {
        if (listing == WeighingListing::Day)
            m_board.setText(kCurrentText, m_board.text(kEndPicker));
        if (listing == WeighingListing::Range) {
            m_board.setText(kCurrentText, m_board.text(kEndPicker));
            m_board.setText(kStartText, m_board.text(kStartPicker));
        }
        m_board.setVisible(kWeighingGrid, true);
        m_board.setVisible(kSummaryGrid, false);
        // For the full listing both dates stay null, which is harmless because setWeighingListing
        // sets no date parameters for it.
        QDate start, current;
        if (listing != WeighingListing::All) {
            current = dateText(kCurrentText);
            if (listing == WeighingListing::Range)
                start = dateText(kStartText);
        }
        openWeighingListing(m_data.kayg, listing, start, current);
        // Set last, so the mode text changes only once the listing has really opened.
        m_board.setText(kMode, listingModeText(listing));
    });
}

void ReportsScreen::runTotal(WeighingTotal total)
{
    // Totals read the labels, not the pickers. If a day listing ran for 10.03 and the end picker
    // is then moved to 12.03, a day total still covers 10.03 until a dated listing copies the
    // picker again. The weighing records dataset stays open behind the hidden grid.
    guarded([this, total] {
        m_board.setVisible(kWeighingGrid, false);
        m_board.setVisible(kSummaryGrid, true);
        const bool range = total == WeighingTotal::ByProductRange || total == WeighingTotal::ByOperatorRange;
        const QDate current = dateText(kCurrentText);
        // A day total does not parse the start label, so an unreadable start date cannot stop it.
        const QDate start = range ? dateText(kStartText) : QDate();
        openWeighingTotal(m_data.summary, total, start, current);
    });
}

void ReportsScreen::listAllWeighings() { runListing(WeighingListing::All); }
void ReportsScreen::listWeighingsOfDay() { runListing(WeighingListing::Day); }
void ReportsScreen::listWeighingsBetweenDates() { runListing(WeighingListing::Range); }
void ReportsScreen::totalByProductOfDay() { runTotal(WeighingTotal::ByProductDay); }
void ReportsScreen::totalByOperatorOfDay() { runTotal(WeighingTotal::ByOperatorDay); }
void ReportsScreen::totalByProductBetweenDates() { runTotal(WeighingTotal::ByProductRange); }
void ReportsScreen::totalByOperatorBetweenDates() { runTotal(WeighingTotal::ByOperatorRange); }

// ------------------------------------------------------------------ delete all

void ReportsScreen::deleteAllWeighings()
{
    const QString answer = m_dialogs.maskedInputBox(QStringLiteral(" sifre girin"), QStringLiteral("sifre"), QString());
    // The password of the operator who logged in, not of whichever account
    // the shared user list happens to point at.
    if (!m_operatorKnown)
        return;
    QString stored;
    bool known = false;
    // If the query throws, guarded shows the error and known stays false, so a password that could
    // not be read refuses the deletion.
    guarded([&] { known = storedOperatorPassword(&stored); });
    if (!known || answer != stored)
        return;
    store::Dataset &kayg = m_data.kayg;
    if (!kayg.isOpen() || kayg.isEmpty())
        return;
    bool done = false;
    guarded([this, &kayg, &done] {
        kayg.close();
        // Deletes every row of the table, whatever day or range the listing was limited to.
        kayg.execSql(QStringLiteral("delete from GUNLUKSATIS"));
        m_data.working.commitRetaining();
        // Reached only after the commit, so the closing message and the program's end never follow
        // a failed delete.
        done = true;
    });
    if (!done)
        return;
    m_dialogs.showMessage(QStringLiteral("kayıtların silinmesi için program kapatıcılacak "));
    if (m_quit) {
        m_quit();
    } else {
        // Guarded on its own so that an error while closing is shown and the exit below is still
        // requested. The exit call only tells the event loop to stop; this handler returns first.
        guarded([this] { m_data.working.close(); });
        QCoreApplication::exit(0);
    }
}

// ------------------------------------------------------------------ spreadsheet, report

void ReportsScreen::tellUnopened(const SpreadsheetApplication &app)
{
    // Call this after the application is made visible: books not shown are skipped, and each shown
    // book that nothing opened gets its own message with the saved path.
    for (const auto &book : app.workbooks())
        if (book->isShown() && !book->wasOpened())
            m_dialogs.showMessage(QStringLiteral("Çalışma kitabını açacak bir uygulama bulunamadı. Dosya kaydedildi: %1")
                                      .arg(book->savedPath()));
}

void ReportsScreen::openEmptySpreadsheet()
{
    guarded([this] {
        auto app = SpreadsheetApplication::create(QStringLiteral("EXCEL.APPLICATION"), m_desktop);
        app->setVisible(true);
        app->addWorkbook();
        tellUnopened(*app);
    });
}

void ReportsScreen::exportToSpreadsheet()
{
    guarded([this] {
        m_progress.setRange(0, 4000);
        // The workbook is built in the folder it is saved to, row by row.
        SpreadsheetDesktop desktop = m_desktop;
        // Works on a copy, so the fallback does not alter the stored settings. A work folder
        // already set wins, then the documents folder, then the default one.
        if (desktop.workFolder.isEmpty())
            desktop.workFolder = desktop.documentsFolder.isEmpty() ? SpreadsheetDesktop::defaultDocumentsFolder()
                                                                   : desktop.documentsFolder;
        auto app = SpreadsheetApplication::create(QStringLiteral("excel.application"), desktop);
        app->setRowsInOrder(true);
        app->addWorkbook();
        Worksheet &sheet = app->activeWorkbook()->worksheet(1);
        exportWeighings(m_data.kayg, sheet, &m_progress);
        m_progress.setPosition(0);
        // Shown only after the rows are written, so the operator does not get a half-filled
        // workbook; an exception during the export skips this step.
        app->setVisible(true);
        tellUnopened(*app);
    });
}

void ReportsScreen::printWeighingReport()
{
    guarded([this] {
        // The report lives on the stack and reads the shared dataset, so the preview handler must
        // finish with it before returning and must not keep the reference.
        WeighingReport report(m_data.kayg);
        if (m_preview)
            m_preview(report);
    });
}

} // namespace velmora::reports
