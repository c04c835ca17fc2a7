// The real reports window, offscreen, on a real embedded database seeded with
// weighings over several days.
#include "reports/view/pagepreview.h"
#include "reports/view/reportswindow.h"
#include "reports/weighingreport.h"
#include "reports_fixture.h"
#include "xlsxread.h"

#include "core/formats.h"
#include "store/view/datasettablemodel.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace velmora;
using namespace velmora::reports;
using namespace reportstest;

// Drives the reports window the way an operator would, by mouse and keyboard, and checks the
// result in its grids, labels, exported sheets, print preview and the database behind it. Qt Test
// calls init before each test slot and cleanup after it, so every test starts from the same seeded
// weighings with the window already open on today. Widgets are reached by object name, answers to
// prompts are queued in the scripted dialogs before the click that needs them, and quit requests
// and opened spreadsheets are only recorded. Tests that open the modal preview queue a timer
// first, because the click returns only after the preview closes.
class ReportsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StationDb> db;
    // The seeded weighings; tests index into them for expected times and keys. Together they give
    // six records: two for today, two for yesterday, one three days ago and one that falls outside
    // that range.
    std::vector<Weighing> rows;
    std::unique_ptr<store::StationData> data;
    // Stands in for real message and password boxes. A password prompt is recorded in shown() but
    // not in messages(), so a test can tell a silent refusal from one that tells the operator
    // something.
    ScriptedDialogs dialogs;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<ReportsWindow> window;
    // Counts calls of the quit handler, so a test can see that the window asked to end the program
    // while the test process runs on.
    int quits = 0;
    QStringList opened;
    QDate today;

    template <class T> T *find(const char *name) const
    {
        // The search covers the whole widget tree under the window. A missing name ends the
        // process through qFatal, which is why callers use the result without a null check.
        T *w = window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    // The click is delivered synchronously: when the button opens a modal dialog, this returns
    // only once that dialog has closed.
    void click(const char *name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    QString cell(QTableView *v, int row, int column) const
    {
        return v->model()->index(row, column).data().toString();
    }
    QStringList headers(QTableView *v) const
    {
        QStringList out;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            out << v->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    QString docs() const { return db->dir.filePath(QStringLiteral("Belgeler")); }
    // The first cell of `columns` whose text the grid cuts (as "row,column:
    // text"), or "" when every one shows whole, headings included.
    static QString uncut(QTableView *v, const QList<int> &columns)
    {
        const QFontMetrics fm(v->font());
        // Item views draw text with the focus frame margin plus one pixel on each side. With a
        // margin of 2 the padding is 2 * (2 + 1) = 6, so a text 50 pixels wide needs a column of
        // at least 56.
        const int pad = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1);
        const int headPad = 2 * v->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, v);
        const QFontMetrics hm(v->horizontalHeader()->font());
        for (int c : columns) {
            const QString head = v->model()->headerData(c, Qt::Horizontal).toString();
            if (hm.horizontalAdvance(head) + headPad > v->columnWidth(c))
                return QStringLiteral("heading %1: %2").arg(c).arg(head);
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                const QString text = v->model()->index(r, c).data().toString();
                // Only a strictly greater need counts as cut; a text that fills its column exactly
                // still shows whole.
                if (fm.horizontalAdvance(text) + pad > v->columnWidth(c))
                    return QStringLiteral("%1,%2: %3").arg(r).arg(c).arg(text);
            }
        }
        return QString();
    }

private Q_SLOTS:
    void init()
    {
        // Read once per test, so the seeded dates and the expected ones are derived from the same
        // day.
        today = QDate::currentDate();
        db = std::make_unique<StationDb>();
        rows = seedWeighings(*db, today);
        // The same name and number go to setOperator below, so this is the password that the
        // delete button accepts in the tests.
        db->addUser(1, QStringLiteral("Ayşe"), QStringLiteral("Gizli1"));
        data = db->openStation();
        dialogs.clear();
        quits = 0;
        opened.clear();
        mainWindow = std::make_unique<QWidget>();
        mainWindow->setObjectName(QStringLiteral("TfrmBarkod"));
        mainWindow->show();
        window = std::make_unique<ReportsWindow>(*data, dialogs, mainWindow.get());
        window->setOperator(QStringLiteral("Ayşe"), 1);
        window->setQuitHandler([this] { ++quits; });
        // Exports go to a folder below the database's own directory, and the open callback notes
        // the path and reports success instead of starting a spreadsheet program.
        SpreadsheetDesktop desk;
        desk.documentsFolder = docs();
        desk.open = [this](const QString &p) {
            opened << p;
            return true;
        };
        window->logic().setSpreadsheetDesktop(desk);
        QVERIFY(window->showFromMainScreen());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // Teardown runs against the order of init: the window was built on the data, the dialogs
        // and the main window, and the data was opened from the database, so each goes before what
        // it was made from.
        window.reset();
        mainWindow.reset();
        data.reset();
        db.reset();
    }

    void opensOnTodayWithTitledReadOnlyColumns()
    {
        QTableView *g1 = find<QTableView>("DBGrid1");
        QTableView *g2 = find<QTableView>("DBGrid2");
        QVERIFY(g1->isVisible());
        QVERIFY(!g2->isVisible());
        QCOMPARE(headers(g1), (QStringList{"TARIH", "SAAT", "ÜRÜN ADI", "AĞIRLIK", "TUTARI", "KULLANICI"}));
        QCOMPARE(g1->model()->rowCount(), 2);
        QCOMPARE(cell(g1, 0, 2), QStringLiteral("Elma"));
        QCOMPARE(cell(g1, 1, 1), formatDateTime(rows[4].saat())); // the 23:59 weighing
        QCOMPARE(g1->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The grid shows the dataset's current row: the last one.
        QCOMPARE(g1->currentIndex().row(), 1);
        QCOMPARE(find<QDateEdit>("DateTimePicker2")->date(), today);
        QCOMPARE(find<QDateEdit>("DateTimePicker1")->date(), today.addDays(-7));
        QCOMPARE(find<QLabel>("Label6")->text(), formatDate(today));
        QCOMPARE(find<QLabel>("Label4")->text(), formatDate(today.addDays(-7)));
        QCOMPARE(find<QLabel>("Label8")->text(), QStringLiteral("İslem sekli tarihe gore"));
        // The clock runs.
        QTRY_VERIFY_WITH_TIMEOUT(!find<QLabel>("Label7")->text().isEmpty(), 3000);
        QVERIFY(dialogs.shown().empty());
    }

    void picksDaysAndTotalsWithTheShownDate()
    {
        find<QDateEdit>("DateTimePicker2")->setDate(today.addDays(-1));
        click("Button2");
        QTableView *g1 = find<QTableView>("DBGrid1");
        QCOMPARE(g1->model()->rowCount(), 2);
        QCOMPARE(cell(g1, 0, 1), formatDateTime(rows[1].saat())); // 23:59:59 the day before
        QCOMPARE(find<QLabel>("Label6")->text(), formatDate(today.addDays(-1)));

        // The picker moves on; the totals keep the day shown.
        find<QDateEdit>("DateTimePicker2")->setDate(today);
        click("Button4");
        QTableView *g2 = find<QTableView>("DBGrid2");
        QVERIFY(!g1->isVisible());
        QVERIFY(g2->isVisible());
        QCOMPARE(headers(g2), (QStringList{"URUN_ADI", "TOPLAM_AGIRLIK"}));
        QCOMPARE(g2->model()->rowCount(), 2); // ELMA and ŞEKER İĞDE
        click("Button5");
        // The messages are joined into one string so that a failure prints their text and not just
        // a count.
        QCOMPARE(dialogs.messages().join(QLatin1Char('|')), QString());
        QCOMPARE(headers(g2), (QStringList{"PERSONEL", "TOPLAM_AGIRLIK"}));
        QCOMPARE(g2->model()->rowCount(), 2);

        // The end picker still stands on today, so the range covers four days with both ends
        // included: one weighing three days ago, none two days ago, two yesterday and two today
        // make the 5 below. Button1 ignores the dates and brings in the sixth.
        find<QDateEdit>("DateTimePicker1")->setDate(today.addDays(-3));
        click("Button3");
        QVERIFY(g1->isVisible());
        QVERIFY(!g2->isVisible());
        QCOMPARE(g1->model()->rowCount(), 5);
        QCOMPARE(find<QLabel>("Label8")->text(), QStringLiteral("İslem sekli iki tarih arası"));
        click("Button1");
        QCOMPARE(g1->model()->rowCount(), 6);
        QVERIFY(dialogs.shown().empty());
    }

    void selectingARowMovesTheDataset()
    {
        QTableView *g1 = find<QTableView>("DBGrid1");
        g1->selectRow(0);
        // recNo counts from 1 while grid rows count from 0, so row 0 is record 1.
        QCOMPARE(data->kayg.recNo(), 1);
        QCOMPARE(data->kayg.value(QStringLiteral("ADI")).toString(), QStringLiteral("Elma"));
    }

    // A long listing is not read whole: the grid lands on the newest row with
    // every row counted, and the rows between are fetched as they come into
    // sight, each in its place.
    void longListingIsFetchedAsTheGridScrolls()
    {
        std::vector<Weighing> more;
        // Thirty seconds apart from 06:00, the 400 weighings end at 09:19:30 and all stay within
        // today. With the two seeded ones the listing has 402 rows, so last is 401 and middle is
        // 200.
        for (int i = 0; i < 400; ++i)
            more.push_back({0, today, QTime(6, 0).addSecs(i * 30), QStringLiteral("ÜRÜN %1").arg(i), 0.5, 5,
                            QStringLiteral("Ayşe")});
        db->addWeighings(more);
        // A block this small keeps the rows read around the newest one far away from the middle of
        // the listing. It has to be set before Button2, which opens the listing.
        data->kayg.setFetchBlock(8);
        click("Button2");
        QStringList expected;
        // The expected names come from a separate query that reads everything at once, so they
        // don't depend on the piecemeal fetching under test.
        for (const QVariantMap &row : data->working.query(
                 QStringLiteral("select ADI from GUNLUKSATIS where TARIH = :T order by KAY_IDN"),
                 {{QStringLiteral("T"), calendarDateTime(today)}}))
            expected << row.value(QStringLiteral("ADI")).toString();
        QTableView *g1 = find<QTableView>("DBGrid1");
        QAbstractItemModel *m = g1->model();
        QCOMPARE(m->rowCount(), int(expected.size()));
        const int last = m->rowCount() - 1;
        QCOMPARE(g1->currentIndex().row(), last);
        QCOMPARE(data->kayg.recNo(), last + 1);
        QCOMPARE(cell(g1, last, 2), QStringLiteral("ÜRÜN 399"));
        const int adi = data->kayg.columnIndex(QStringLiteral("ADI"));
        const int middle = last / 2;
        // This must come before the scroll and must ask the dataset, not the model: the names are
        // never blank here, so an empty text means that the row has not been read yet.
        QVERIFY2(data->kayg.textAt(middle, adi).isEmpty(), "the middle of the listing was read before it was shown");
        g1->scrollTo(m->index(middle, 0), QAbstractItemView::PositionAtCenter);
        g1->viewport()->repaint(); // drawn now: the rows in sight are asked for
        QTRY_COMPARE(data->kayg.textAt(middle, adi), expected.at(middle));
        g1->selectRow(middle);
        QCOMPARE(data->kayg.recNo(), middle + 1);
        QCOMPARE(data->kayg.value(QStringLiteral("ADI")).toString(), expected.at(middle));
        QStringList shown;
        // Walks every row through the model, including those that were never in sight. Comparing
        // the whole list in order would reveal a block that landed in the wrong place, a repeated
        // row or a gap.
        for (int r = 0; r <= last; ++r)
            shown << cell(g1, r, 2);
        QCOMPARE(shown, expected);
        QCOMPARE(m->rowCount(), int(expected.size()));
    }

    void exportsWithTheProgressBar()
    {
        QProgressBar *bar = find<QProgressBar>("ProgressBar1");
        click("Button10");
        QCOMPARE(bar->maximum(), 4000);
        // The bar is back at zero once the export is done, while its maximum keeps the value set
        // for it.
        QCOMPARE(bar->value(), 0);
        QCOMPARE(opened.size(), 1);
        const xlsxread::Sheet s = xlsxread::readFirstSheet(opened.first());
        QVERIFY(s.ok);
        // One heading row plus today's two weighings. Sheet rows and columns count from 1, so the
        // first weighing is in row 2 with its key in column 1 and its name in column 4.
        QCOMPARE(s.rowCount(), 3);
        QCOMPARE(int(s.cell(2, 1).number), rows[2].kayIdn);
        QCOMPARE(s.cell(3, 4).text, QStringLiteral("ELMA"));
        click("Button9");
        QCOMPARE(opened.size(), 2);
        // The second export must get a file of its own; had it overwritten the first, the folder
        // would hold one file.
        QCOMPARE(QDir(docs()).entryList(QDir::Files).size(), 2);
    }

    void printPreviewOpensAndCloses()
    {
        bool previewSeen = false;
        // Queued before the click because the click blocks in the preview's event loop, and that
        // loop is what runs this lambda. The reject is made even if the title is wrong, since
        // otherwise the click would never return.
        QTimer::singleShot(0, this, [&] {
            auto *dlg = qobject_cast<PagePreview *>(QApplication::activeModalWidget());
            previewSeen = dlg != nullptr && dlg->windowTitle() == QStringLiteral("TARTIM RAPORU");
            if (dlg)
                dlg->reject();
        });
        click("Button11");
        QVERIFY(previewSeen);
        QVERIFY(dialogs.shown().empty());
    }

    void deleteAllWithTheOperatorsPassword()
    {
        // Another account's password, and a day without weighings: nothing.
        dialogs.answerText(QStringLiteral("baska"));
        click("Button8");
        // The password is right this time, but the listing is empty: that alone must stop the
        // deletion, with no message and no quit request.
        find<QDateEdit>("DateTimePicker2")->setDate(today.addDays(-2));
        click("Button2");
        dialogs.answerText(QStringLiteral("Gizli1"));
        click("Button8");
        QCOMPARE(db->count(QStringLiteral("select count(*) from GUNLUKSATIS")), 6);
        QVERIFY(dialogs.messages().isEmpty());
        QCOMPARE(quits, 0);

        click("Button1");
        dialogs.answerText(QStringLiteral("Gizli1"));
        click("Button8");
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("kayıtların silinmesi için program kapatıcılacak ")});
        QCOMPARE(db->count(QStringLiteral("select count(*) from GUNLUKSATIS")), 0);
        QCOMPARE(quits, 1);
    }

    void kapatClosesCommitsAndRaisesTheMainScreen()
    {
        // Opens the totals first, so that the later check that the summary is closed has something
        // to prove.
        click("Button4");
        QVERIFY(data->summary.isOpen());
        store::Dataset &kayg = data->kayg;
        kayg.append();
        kayg.setValue(QStringLiteral("TARIH"), QDateTime(today, QTime(0, 0)));
        kayg.setValue(QStringLiteral("ADI"), QStringLiteral("KİRAZ"));
        kayg.post();
        // After post and apply the grid already shows the third row. The count in the table, six
        // seeded plus this one, is checked after BitBtn1 has closed the window.
        kayg.apply();
        // A weighing stored meanwhile appears at the end of the grid.
        QCOMPARE(find<QTableView>("DBGrid1")->model()->rowCount(), 3);
        click("BitBtn1");
        QVERIFY(!window->isVisible());
        QVERIFY(!data->summary.isOpen());
        // Closing the window ends the summary but leaves the weighings dataset open.
        QVERIFY(data->kayg.isOpen());
        QCOMPARE(db->count(QStringLiteral("select count(*) from GUNLUKSATIS")), 7);
        // Opened again: the screen starts over on today's weighings.
        QVERIFY(window->showFromMainScreen());
        QCOMPARE(find<QTableView>("DBGrid1")->model()->rowCount(), 3);
        QCOMPARE(find<QLabel>("Label8")->text(), QStringLiteral("İslem sekli tarihe gore"));
    }

    // A long day: the newest weighing (the current row) is in view, every
    // column as wide as its content within the window, numbers in their formats.
    void gridShowsTheCurrentRowAndWholeColumns()
    {
        std::vector<Weighing> more;
        for (int i = 0; i < 80; ++i)
            more.push_back({0, today, QTime(10, 0).addSecs(i * 60), QStringLiteral("ELMA"), 0.5 + i, 5 + i,
                            QStringLiteral("Ayşe")});
        more.push_back({0, today, QTime(22, 0), QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1. KALİTE"), 1.25,
                        12.3456789, QStringLiteral("Abdurrahman Şimşekoğ")});
        db->addWeighings(more);
        click("Button2");
        QTableView *g1 = find<QTableView>("DBGrid1");
        QAbstractItemModel *m = g1->model();
        const int last = m->rowCount() - 1;
        // Two seeded weighings, 80 from the loop and the long-named one make 83 rows, so the last
        // index is 82.
        QCOMPARE(last, 82);
        QCOMPARE(g1->currentIndex().row(), last);
        auto inView = [g1](int row) {
            // The row counts as in view only when its first cell lies wholly inside the viewport;
            // a half-visible row fails.
            return g1->viewport()->rect().contains(g1->visualRect(g1->model()->index(row, 0)));
        };
        QVERIFY(inView(last));
        QVERIFY(!inView(0));

        // The Part's formats: kilograms with three decimals, amounts with two, right-aligned.
        const int zeytin = last; // stored last: the newest by KAY_IDN
        QCOMPARE(cell(g1, zeytin, 2), QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1. KALİTE"));
        QCOMPARE(cell(g1, zeytin, 3), QStringLiteral("1,250"));
        QCOMPARE(cell(g1, zeytin, 4), QStringLiteral("12,35"));
        QCOMPARE(cell(g1, 2, 3), QStringLiteral("0,500")); // after today's two from the seed
        QCOMPARE(cell(g1, 2, 4), QStringLiteral("5,00"));
        // The role may carry a vertical flag as well, so only the right-align bit is compared.
        QCOMPARE(m->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

        // Wide enough: no text is cut and the grid needs no sideways scrolling.
        QCOMPARE(uncut(g1, {0, 1, 2, 3, 4, 5}), QString());
        QVERIFY(!g1->horizontalScrollBar()->isVisible());
        // Narrow: dates and numbers stay whole, the names give way, still no
        // sideways scrolling.
        const int nameWide = g1->columnWidth(2);
        window->resize(window->minimumSizeHint().width(), window->height());
        // The columns are laid out again after the resize, so the test waits for the narrow
        // viewport before measuring.
        QTRY_VERIFY(g1->viewport()->width() < 700);
        QCOMPARE(uncut(g1, {0, 1, 3, 4}), QString());
        QVERIFY(g1->columnWidth(2) < nameWide);
        // The name column must really cut a text here; if all names still fitted, the window would
        // not be narrow enough to test which column gives way.
        QVERIFY(!uncut(g1, {2}).isEmpty());
        QVERIFY(!g1->horizontalScrollBar()->isVisible());
        QVERIFY(inView(g1->currentIndex().row()));
        // The totals below are checked for cut texts too, and the long product name needs the
        // width back.
        window->resize(900, 600);

        // Totals: kilograms with three decimals.
        click("Button4");
        QTableView *g2 = find<QTableView>("DBGrid2");
        QStringList totals;
        for (int r = 0; r < g2->model()->rowCount(); ++r)
            totals << cell(g2, r, 0) + QLatin1Char('=') + cell(g2, r, 1);
        QVERIFY2(totals.contains(QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1. KALİTE=1,250")), qPrintable(totals.join(QLatin1Char('|'))));
        QCOMPARE(uncut(g2, {0, 1}), QString());
    }

    // The preview of a long listing counts its pages and draws only the ones
    // in sight (and keeps a few); the operator's row stays current.
    void previewDrawsOnlyThePagesInSight()
    {
        std::vector<Weighing> more;
        for (int i = 0; i < 400; ++i)
            more.push_back({0, today, QTime(8, 0).addSecs(i * 60), QStringLiteral("ELMA"), 1.0 + i, 10.0 + i,
                            QStringLiteral("Ayşe")});
        db->addWeighings(more);
        click("Button2");
        store::Dataset &kayg = data->kayg;
        // moveTo counts from 0 and recNo from 1, so this is record 4, which must still be current
        // after the preview has walked the listing.
        QVERIFY(kayg.moveTo(3));
        // If the lambda leaves early these stay zero, and the check for at least 7 pages then
        // fails.
        int pages = 0, drawnAtFirst = 0, drawnAtLast = 0, kept = 0, shownLast = 0;
        QTimer::singleShot(0, this, [&] {
            auto *dlg = qobject_cast<PagePreview *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            PageView *view = dlg->view();
            if (!QTest::qWaitForWindowExposed(dlg))
                return;
            view->viewport()->repaint();
            pages = dlg->pageCount();
            drawnAtFirst = view->pagesDrawn();
            for (int n = 2; n <= pages; ++n) {
                view->showPage(n);
                // Repaints at once, so that the page is drawn and counted before the next one is
                // shown.
                view->viewport()->repaint();
            }
            drawnAtLast = view->pagesDrawn();
            kept = view->pagesKept();
            shownLast = view->currentPage();
            dlg->reject();
        });
        click("Button11");
        QVERIFY2(pages >= 7, qPrintable(QString::number(pages)));
        QVERIFY2(drawnAtFirst >= 1 && drawnAtFirst <= 2, qPrintable(QString::number(drawnAtFirst)));
        // Each page is drawn about once on the way through: with 10 pages, 10 to 12 drawings pass.
        // As at most 6 may be kept out of 7 or more, earlier pages must have been dropped.
        QVERIFY2(drawnAtLast >= pages && drawnAtLast <= pages + 2, qPrintable(QString::number(drawnAtLast)));
        QVERIFY(kept <= 6);
        QCOMPARE(shownLast, pages);
        QCOMPARE(kayg.recNo(), 4);
    }

    // "Yazdır" through the print preview's own printer, into a PDF: the long
    // texts keep to their columns and the margins there too.
    void printedReportKeepsToItsColumnsThroughThePreview()
    {
        std::vector<Weighing> more = {{0, today, QTime(11, 0), QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1"), 1.25,
                                       12.3456789, QStringLiteral("Abdurrahman Şimşekoğ")}};
        db->addWeighings(more);
        click("Button2");
        const QString pdf = db->dir.filePath(QStringLiteral("onizleme.pdf"));
        bool printed = false;
        QTimer::singleShot(0, this, [&] {
            auto *dlg = qobject_cast<PagePreview *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            QPrinter *printer = dlg->printer();
            // Redirects the preview's own printer to a file, so the report takes the preview's
            // printing path without needing a real device.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            printed = dlg->printTo(*printer);
            dlg->reject();
        });
        click("Button11");
        QVERIFY(printed);
        const std::vector<PdfWord> words = pdfWords(pdf);
        // Guards the loops below, which would pass on an empty page without checking anything.
        QVERIFY(words.size() > 20);
        QStringList lines;
        for (const PdfWord &w : words) {
            // The limits match an A4 sheet of 210 by 297 mm with 10 mm margins and a tolerance of
            // 0.15: 10 - 0.15 = 9.85, 200 + 0.15 and 287 + 0.15.
            QVERIFY2(w.left >= 9.85 && w.right <= 200.15 && w.top >= 9.85 && w.bottom <= 287.15, qPrintable(w.text));
            lines << w.text;
        }
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i + 1; j < words.size(); ++j) {
                const PdfWord &a = words[i], &b = words[j];
                // Two words collide only if they share a page and their boxes overlap by more than
                // 0.15 in both directions. If a ends at 50.1 and b starts at 50.0, then 50.1 <=
                // 50.15 and the pair passes.
                QVERIFY2(a.page != b.page || a.right <= b.left + 0.15 || b.right <= a.left + 0.15
                             || a.bottom <= b.top + 0.15 || b.bottom <= a.top + 0.15,
                         qPrintable(a.text + QStringLiteral(" / ") + b.text));
            }
        // The name whole in smaller type, the operator whole over two lines.
        QVERIFY(lines.join(QLatin1Char(' ')).contains(QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1")));
        // An ellipsis would mean that a text was shortened to fit its column.
        QVERIFY2(std::none_of(words.begin(), words.end(),
                              [](const PdfWord &w) { return w.text.contains(QStringLiteral("…")); }),
                 qPrintable(lines.join(QLatin1Char(' '))));
        QVERIFY2(std::any_of(words.begin(), words.end(),
                             [](const PdfWord &w) { return w.text == QStringLiteral("Şimşekoğ") && w.left > 175; }),
                 qPrintable(lines.join(QLatin1Char(' '))));
    }

    // The operator with the keyboard: dates typed into the pickers, Tab to
    // a button and Enter (or Space) presses it; a listing moves the focus to
    // no hidden control.
    void keyboardWalkTypesDatesAndPressesWithEnter()
    {
        // Keyboard focus is only given to widgets of the active window, so the focus checks below
        // depend on this.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto typeDate = [this](const char *name, const QDate &d) {
            auto *picker = find<QDateEdit>(name);
            picker->setFocus(Qt::TabFocusReason); // the day is selected, as when tabbed into
            QTRY_COMPARE(QApplication::focusWidget(), picker);
            // Typed without separators but with leading zeros: 5 March 2024 goes in as 05032024,
            // and each two-digit part is full before the next begins.
            QTest::keyClicks(picker, d.toString(QStringLiteral("ddMMyyyy"))); // each full part moves on
            QCOMPARE(picker->date(), d);
        };
        auto press = [this](const char *name, Qt::Key key) {
            auto *b = find<QPushButton>(name);
            b->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), b);
            QTest::keyClick(b, key);
        };
        QTableView *g1 = find<QTableView>("DBGrid1");
        QTableView *g2 = find<QTableView>("DBGrid2");

        typeDate("DateTimePicker1", today.addDays(-3));
        typeDate("DateTimePicker2", today.addDays(-1));
        press("Button3", Qt::Key_Return);
        QCOMPARE(find<QLabel>("Label4")->text(), formatDate(today.addDays(-3)));
        QCOMPARE(find<QLabel>("Label6")->text(), formatDate(today.addDays(-1)));
        QCOMPARE(find<QLabel>("Label8")->text(), QStringLiteral("İslem sekli iki tarih arası"));
        // One weighing three days ago and two yesterday; today's two lie past the end date.
        QCOMPARE(g1->model()->rowCount(), 3);
        QCOMPARE(g1->currentIndex().row(), 2);

        press("Button4", Qt::Key_Enter);
        QVERIFY(g2->isVisible());
        QVERIFY(!g1->isVisible());
        QCOMPARE(g2->model()->rowCount(), 2); // the end day: ELMA and ŞEKER İĞDE
        QCOMPARE(g2->currentIndex().row(), 1);

        // Focus in the summary grid, then a weighing listing hides it: the
        // focus goes on with a control the operator sees.
        g2->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), g2);
        press("Button2", Qt::Key_Space);
        QVERIFY(g1->isVisible());
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());
        QCOMPARE(g1->model()->rowCount(), 2);

        dialogs.answerText(QStringLiteral("yanlis"));
        press("Button8", Qt::Key_Return);
        QCOMPARE(int(dialogs.shown().size()), 1);
        QCOMPARE(dialogs.shown().back().caption, QStringLiteral(" sifre girin"));
        QCOMPARE(db->count(QStringLiteral("select count(*) from GUNLUKSATIS")), 6);

        press("BitBtn1", Qt::Key_Return);
        QVERIFY(!window->isVisible());
        QVERIFY(dialogs.messages().isEmpty());
    }

    // The preview from the keyboard: Enter on "Yazdır" opens it, Ctrl+P asks
    // for the printer, Esc closes it.
    void previewPrintsAndClosesFromTheKeyboard()
    {
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *print = find<QPushButton>("Button11");
        print->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), print);
        bool previewSeen = false, focusInside = false, printerAsked = false, closed = false;
        QTimer::singleShot(0, this, [&] {
            auto *preview = qobject_cast<PagePreview *>(QApplication::activeModalWidget());
            if (!preview)
                return;
            previewSeen = QTest::qWaitForWindowActive(preview);
            QDeadlineTimer limit(5000);
            // A plain polling loop, because a QTRY macro would return from the lambda on failure
            // and leave the modal preview open. The flag is set inside the condition and keeps the
            // last result.
            while (!(focusInside = preview->isAncestorOf(QApplication::focusWidget())) && !limit.hasExpired())
                QTest::qWait(10);
            if (focusInside) {
                // The printer dialog is modal as well, so its closer is queued before Ctrl+P; it
                // runs inside that dialog's loop, nested in the preview's own.
                QTimer::singleShot(0, this, [&] {
                    if (auto *asked = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
                        printerAsked = true;
                        asked->reject();
                    }
                });
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
                QTest::keyClick(preview, Qt::Key_Escape);
            }
            // Recorded before the fallback below, so a preview that ignored Esc is still closed
            // and the test fails instead of hanging.
            closed = !preview->isVisible();
            if (!closed)
                preview->reject();
        });
        QTest::keyClick(print, Qt::Key_Return);
        QVERIFY(previewSeen);
        QVERIFY(focusInside);
        QVERIFY(printerAsked);
        QVERIFY(closed);
        QVERIFY(dialogs.shown().empty());
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The moc include below is
// needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ReportsWindowTest)
#include "reports_window_test.moc"
