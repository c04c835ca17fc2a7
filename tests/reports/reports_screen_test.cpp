// The reports screen's logic on its board, on a real embedded database seeded
// with weighings over several days.
#include "reports/reportsscreen.h"
#include "reports/weighingreport.h"
#include "reports_fixture.h"
#include "xlsxread.h"

#include "core/formats.h"

#include "qt_gtest_print.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::reports;
using namespace reportstest;

namespace {

class ReportsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        today = QDate::currentDate();
        rows = seedWeighings(db, today);
        db.addUser(1, QStringLiteral("ayşe"), QStringLiteral("Gizli1"));
        db.addUser(2, QStringLiteral("mehmet"), QStringLiteral("baska"));
        data = db.openStation();
        screen = std::make_unique<ReportsScreen>(board, *data, dialogs);
        screen->setOperator(QStringLiteral("ayşe"), 1);
        screen->setQuitHandler([this] { ++quits; });
        SpreadsheetDesktop desk;
        desk.documentsFolder = docs();
        desk.open = [this](const QString &path) {
            opened << path;
            return canOpen;
        };
        screen->setSpreadsheetDesktop(desk);
        board.fire(ScreenBoard::Event::Show, QStringLiteral("TForm2"));
    }
    void TearDown() override
    {
        screen.reset();
        data.reset();
    }

    QString docs() const { return db.dir.filePath(QStringLiteral("Belgeler")); }
    QStringList docFiles() const { return QDir(docs()).entryList(QDir::Files, QDir::Name); }
    int id(int n) const { return rows[size_t(n)].kayIdn; } // n: index in the seed
    QString day(int offset) const { return formatDate(today.addDays(offset)); }
    void setPickers(int startOffset, int endOffset)
    {
        board.setText(QStringLiteral("DateTimePicker1"), day(startOffset));
        board.setText(QStringLiteral("DateTimePicker2"), day(endOffset));
    }
    // Totals as "name=kilograms", in the order the database returns them.
    QStringList totals(const QString &nameColumn)
    {
        QStringList out;
        store::Dataset &s = data->summary;
        if (!s.first())
            return out;
        do
            out << s.value(nameColumn).toString() + QLatin1Char('=') + numberToText(s.value(QStringLiteral("TOPLAM_AGIRLIK")).toDouble());
        while (s.next());
        out.sort();
        return out;
    }

    StationDb db;
    QDate today;
    std::vector<Weighing> rows;
    std::unique_ptr<store::StationData> data;
    ScreenBoard board;
    ScriptedDialogs dialogs;
    std::unique_ptr<ReportsScreen> screen;
    int quits = 0;
    QStringList opened;
    bool canOpen = true;
};

TEST_F(ReportsScreenTest, ShowingListsTodayWithTheLastWeekPrepared)
{
    EXPECT_EQ(board.text("DateTimePicker2"), day(0));
    EXPECT_EQ(board.text("DateTimePicker1"), day(-7));
    EXPECT_EQ(board.text("Label6"), day(0));
    EXPECT_EQ(board.text("Label4"), day(-7));
    EXPECT_EQ(board.text("Label8"), QStringLiteral("İslem sekli tarihe gore"));
    EXPECT_TRUE(board.visible("DBGrid1"));
    EXPECT_FALSE(board.visible("DBGrid2"));
    // Today's rows in KAY_IDN order, the 23:59 one included, on the last row.
    EXPECT_EQ(data->kayg.recNo(), 2);
    EXPECT_EQ(keys(data->kayg), (std::vector<int>{id(2), id(4)}));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ReportsScreenTest, ListingsByAllDayAndRange)
{
    struct Case {
        const char *button;
        int start, end; // picker offsets from today
        std::vector<int> seeds;
        const char *mode;
    };
    const Case cases[] = {
        {"Button1", 0, 0, {0, 1, 2, 3, 4, 5}, "İslem sekli tum kayitlar"},      // 0: every row by KAY_IDN
        {"Button2", 0, -1, {1, 3}, "İslem sekli tarihe gore"},                  // 1: yesterday, 23:59:59 included
        {"Button2", 0, -2, {}, "İslem sekli tarihe gore"},                      // 2: a day without weighings
        {"Button3", -3, -1, {0, 1, 3}, "İslem sekli iki tarih arası"},          // 3: both ends included
        {"Button3", -10, 0, {0, 1, 2, 3, 4, 5}, "İslem sekli iki tarih arası"}, // 4: first and last day on the ends
        {"Button3", 0, -3, {}, "İslem sekli iki tarih arası"},                  // 5: reversed range is empty
        {"Button3", -1, -1, {1, 3}, "İslem sekli iki tarih arası"},             // 6: one-day range
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        setPickers(c.start, c.end);
        board.click(QString::fromLatin1(c.button));
        std::vector<int> expected;
        for (int s : c.seeds)
            expected.push_back(id(s));
        EXPECT_EQ(data->kayg.recNo(), int(expected.size())) << "case " << i; // on the last row
        EXPECT_EQ(keys(data->kayg), expected) << "case " << i;
        EXPECT_EQ(board.text("Label8"), QString::fromUtf8(c.mode)) << "case " << i;
        EXPECT_EQ(board.text("Label6"), c.button == std::string("Button1") ? day(0) : day(c.end)) << "case " << i;
        EXPECT_TRUE(board.visible("DBGrid1"));
        EXPECT_FALSE(board.visible("DBGrid2"));
    }
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ReportsScreenTest, TotalsUseTheShownDatesNotThePickers)
{
    // The pickers move, but the totals keep the day shown in the current-date text.
    setPickers(-10, -1);
    board.click("Button4");
    EXPECT_EQ(board.text("Label6"), day(0));
    EXPECT_FALSE(board.visible("DBGrid1"));
    EXPECT_TRUE(board.visible("DBGrid2"));
    EXPECT_EQ(board.text("Label8"), QStringLiteral("İslem sekli tarihe gore")); // left as it was
    EXPECT_EQ(data->summary.columns(), (QStringList{"URUN_ADI", "TOPLAM_AGIRLIK"}));
    // Names differing only in case are different products.
    EXPECT_EQ(totals("URUN_ADI"), (QStringList{"ELMA=0,75", "Elma=2"}));
    EXPECT_EQ(data->summary.recNo(), data->summary.rowCount());

    board.click("Button5");
    EXPECT_EQ(data->summary.columns(), (QStringList{"PERSONEL", "TOPLAM_AGIRLIK"}));
    EXPECT_EQ(totals("PERSONEL"), (QStringList{"Ayşe=0,75", "Mehmet=2"}));

    // The range totals use the texts copied by "İki tarih arası".
    setPickers(-3, -1);
    board.click("Button3");
    setPickers(0, 0);
    board.click("Button6");
    EXPECT_EQ(totals("URUN_ADI"), (QStringList{"ELMA=1,75", "ŞEKER İĞDE=1"}));
    board.click("Button7");
    EXPECT_EQ(totals("PERSONEL"), (QStringList{"Ayşe=1,75", "Mehmet=1"}));
    // The weighing listing is untouched by the totals.
    EXPECT_EQ(keys(data->kayg), (std::vector<int>{id(0), id(1), id(3)}));

    // A reversed range totals nothing.
    setPickers(0, -3);
    board.click("Button3");
    board.click("Button6");
    EXPECT_TRUE(totals("URUN_ADI").isEmpty());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ReportsScreenTest, DeleteAllNeedsTheLoggedInOperatorsPassword)
{
    // The shared user list points at another account: its password deletes nothing.
    ASSERT_TRUE(data->users.locate(QStringLiteral("SIFID"), 2));
    struct Case {
        const char *answer;
        bool cancel;
    };
    const Case wrong[] = {
        {"baska", false},  // 0: the password of the user list's current row
        {"gizli1", false}, // 1: case matters
        {"", false},       // 2: empty
        {nullptr, true},   // 3: cancelled
    };
    for (const Case &c : wrong) {
        if (c.cancel)
            dialogs.answerCancel();
        else
            dialogs.answerText(QString::fromUtf8(c.answer));
        board.click("Button8");
    }
    ASSERT_EQ(dialogs.shown().size(), 4u);
    for (const ShownDialog &d : dialogs.shown()) {
        EXPECT_EQ(d.kind, ShownDialog::MaskedInput);
        EXPECT_EQ(d.caption, QStringLiteral(" sifre girin"));
        EXPECT_EQ(d.text, QStringLiteral("sifre"));
        EXPECT_EQ(d.defaultText, QString());
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 6);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(data->kayg.rowCount(), 2);
}

TEST_F(ReportsScreenTest, DeleteAllTakesThePasswordAsStoredNow)
{
    // The operator's password changed on the accounts screen after the login
    // (posted on the shared user list, not yet committed): the old one deletes
    // nothing, the new one deletes. An operator who is gone deletes nothing.
    store::Dataset &users = data->users;
    ASSERT_TRUE(users.locate(QStringLiteral("SIFID"), 1));
    users.edit();
    users.setValue(QStringLiteral("SIFRE"), QStringLiteral("Yeni2"));
    users.post();
    ASSERT_TRUE(users.locate(QStringLiteral("SIFID"), 2));
    dialogs.answerText(QStringLiteral("Gizli1"));
    board.click("Button8");
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 6);
    screen->setOperator(QStringLiteral("kimse"), 9);
    dialogs.answerText(QString());
    board.click("Button8");
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 6);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    screen->setOperator(QStringLiteral("ayşe"), 1);
    dialogs.answerText(QStringLiteral("Yeni2"));
    board.click("Button8");
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(ReportsScreenTest, DeleteAllOnAnEmptyListingDoesNothing)
{
    setPickers(0, -2);
    board.click("Button2");
    ASSERT_TRUE(data->kayg.isEmpty());
    dialogs.answerText(QStringLiteral("Gizli1"));
    board.click("Button8");
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 6);
    EXPECT_EQ(quits, 0);
}

TEST_F(ReportsScreenTest, DeleteAllDeletesEveryDayCommitsAndEnds)
{
    // Today's listing holds two rows; every day goes.
    dialogs.answerText(QStringLiteral("Gizli1"));
    board.click("Button8");
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("kayıtların silinmesi için program kapatıcılacak ")});
    // Seen by another connection: committed.
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 0);
    EXPECT_EQ(quits, 1);
}

TEST(ReportsScreenOperator, WithoutAnOperatorNothingIsDeleted)
{
    ensureApplication();
    StationDb db;
    seedWeighings(db, QDate::currentDate());
    db.addUser(1, QStringLiteral("boş"), QString());
    auto data = db.openStation();
    ScreenBoard board;
    ScriptedDialogs dialogs;
    ReportsScreen screen(board, *data, dialogs);
    int quits = 0;
    screen.setQuitHandler([&] { ++quits; });
    board.fire(ScreenBoard::Event::Show, QStringLiteral("TForm2"));
    dialogs.answerCancel(); // an empty answer would match an empty password
    board.click("Button8");
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 6);

    // An operator whose password is empty: cancelling counts as the empty answer.
    screen.setOperator(QStringLiteral("boş"), 1);
    dialogs.answerCancel();
    board.click("Button8");
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(ReportsScreenTest, ClosingCommitsAndClosesTheSummary)
{
    board.click("Button4");
    ASSERT_TRUE(data->summary.isOpen());
    // A weighing stored on the main screen and applied, not yet committed.
    store::Dataset &kayg = data->kayg;
    kayg.append();
    kayg.setValue(QStringLiteral("TARIH"), QDateTime(today, QTime(0, 0)));
    kayg.setValue(QStringLiteral("SAAT"), QDateTime::currentDateTime());
    kayg.setValue(QStringLiteral("ADI"), QStringLiteral("KİRAZ"));
    kayg.post();
    kayg.apply();
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 6);
    int closes = 0;
    screen->setCloseHandler([&] {
        ++closes;
        board.fire(ScreenBoard::Event::Close, QStringLiteral("TForm2"));
    });
    board.click("BitBtn1");
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(data->summary.isOpen());
    EXPECT_TRUE(kayg.isOpen()); // the weighing listing stays
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 7);
}

TEST_F(ReportsScreenTest, RaporlarReopensAndCommits)
{
    // The listing shown last (today) is reopened with a weighing applied but
    // not committed; it becomes durable and the listing ends on it.
    store::Dataset &kayg = data->kayg;
    kayg.append();
    kayg.setValue(QStringLiteral("TARIH"), QDateTime(today, QTime(0, 0)));
    kayg.setValue(QStringLiteral("ADI"), QStringLiteral("KİRAZ"));
    kayg.post();
    kayg.apply();
    ReportsScreen::prepareWeighings(*data);
    EXPECT_EQ(db.count("select count(*) from GUNLUKSATIS"), 7);
    EXPECT_EQ(kayg.recNo(), kayg.rowCount());
    EXPECT_EQ(kayg.value(QStringLiteral("ADI")).toString(), QStringLiteral("KİRAZ"));
}

// ------------------------------------------------------------------ spreadsheet

TEST_F(ReportsScreenTest, ExportWritesTheWeighingListing)
{
    setPickers(-3, -1);
    board.click("Button3");
    board.click("Button4"); // a total in between changes nothing
    std::vector<std::pair<int, int>> progress;
    screen->progressBar().changed = [&] {
        progress.emplace_back(screen->progressBar().maximum(), screen->progressBar().position());
    };
    board.click("Button10");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
    ASSERT_EQ(docFiles().size(), 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QDir(docs()).filePath(docFiles().first()));
    // Range 0..4000, seven heading steps, three row steps, back to 0.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(4000, 0));
    EXPECT_EQ(progress[progress.size() - 2], std::make_pair(4000, 10));
    EXPECT_EQ(progress.back(), std::make_pair(4000, 0));

    const xlsxread::Sheet s = xlsxread::readFirstSheet(opened.first());
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    const QStringList heading{"KAY_IDN", "TARIH", "SAAT", "ADI", "AGIRLIK", "TUTAR", "PERSONEL"};
    for (int c = 1; c <= 7; ++c) {
        EXPECT_EQ(s.cell(1, c).type, xlsxread::Cell::Text);
        EXPECT_EQ(s.cell(1, c).text, heading[c - 1]);
    }
    ASSERT_EQ(s.rowCount(), 4);
    const int seeds[] = {0, 1, 3};
    for (int r = 0; r < 3; ++r) {
        const Weighing &w = rows[size_t(seeds[r])];
        const int row = r + 2;
        EXPECT_EQ(s.cell(row, 1).type, xlsxread::Cell::Number);
        EXPECT_EQ(s.cell(row, 1).number, w.kayIdn);
        EXPECT_FALSE(s.cell(row, 1).isDateTime());
        ASSERT_TRUE(s.cell(row, 2).isDateTime());
        EXPECT_EQ(s.cell(row, 2).dateTime(), QDateTime(w.day, QTime(0, 0)));
        ASSERT_TRUE(s.cell(row, 3).isDateTime());
        EXPECT_EQ(s.cell(row, 3).dateTime(), w.saat());
        EXPECT_EQ(s.cell(row, 4).text, w.name);
        EXPECT_DOUBLE_EQ(s.cell(row, 5).number, w.kilograms);
        EXPECT_DOUBLE_EQ(s.cell(row, 6).number, w.amount);
        EXPECT_EQ(s.cell(row, 7).text, w.operatorName);
    }
}

TEST_F(ReportsScreenTest, ExportOfAnEmptyListingHasTheHeadingOnly)
{
    setPickers(0, -2);
    board.click("Button2");
    canOpen = false; // and no application opens it: the operator learns where it is
    board.click("Button10");
    ASSERT_EQ(docFiles().size(), 1);
    const QString file = QDir(docs()).filePath(docFiles().first());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(file)) << dialogs.messages().first().toStdString();
    const xlsxread::Sheet s = xlsxread::readFirstSheet(file);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.rowCount(), 1);
    EXPECT_EQ(s.columnCount(1), 7);
}

TEST_F(ReportsScreenTest, ExportFailureLeavesNothingVisible)
{
    // A time the spreadsheet cannot hold stops the export at its cell.
    data->working.execute(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI) values (99, :T, :S, 'ESKİ')"),
                          {{QStringLiteral("T"), QDateTime(today, QTime(0, 0))},
                           {QStringLiteral("S"), QDateTime(QDate(1899, 12, 31), QTime(12, 0))}});
    data->working.commitRetaining();
    board.click("Button2"); // today: two weighings, then this one
    board.click("Button10");
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("satır 4, sütun 3")))
        << dialogs.messages().first().toStdString();
    EXPECT_TRUE(docFiles().isEmpty());
    EXPECT_TRUE(QDir(docs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(screen->progressBar().position(), 10); // kept where it stopped
}

// More weighings than a sheet takes under its heading: refused with the count
// and the limit before any cell is written.
TEST_F(ReportsScreenTest, ExportOfMoreRowsThanASheetTakesIsRefusedFirst)
{
    SpreadsheetDesktop desk;
    desk.documentsFolder = docs();
    desk.open = [this](const QString &path) {
        opened << path;
        return true;
    };
    std::vector<int> progress;
    screen->progressBar().changed = [&] { progress.push_back(screen->progressBar().position()); };
    for (int limit : {2, 3}) {
        SCOPED_TRACE(limit);
        desk.rowLimit = limit;
        screen->setSpreadsheetDesktop(desk);
        dialogs.clear();
        progress.clear();
        board.click("Button10"); // today: two weighings
        if (limit == 2) {
            ASSERT_EQ(dialogs.messages(), QStringList{tooManyRowsText(2, 2)});
            EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("2 tartım"))); // the count and the limit
            EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("en çok 2 satır")));
            EXPECT_TRUE(docFiles().isEmpty());
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](int p) { return p > 0; }), 0);
        } else {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('\n').toStdString();
            EXPECT_EQ(docFiles().size(), 1); // heading and two rows: exactly full
        }
    }
}

TEST_F(ReportsScreenTest, BlankSheetOpensAnEmptyWorkbook)
{
    board.click("Button9");
    board.click("Button9");
    ASSERT_EQ(docFiles().size(), 2); // a new workbook, under a new name, each time
    EXPECT_EQ(opened.size(), 2);
    const xlsxread::Sheet s = xlsxread::readFirstSheet(opened.first());
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// ------------------------------------------------------------------ printed report

TEST_F(ReportsScreenTest, PrintedReportListsTheWeighings)
{
    setPickers(-3, -1);
    board.click("Button3");
    QString pdf = db.dir.filePath(QStringLiteral("rapor.pdf"));
    bool ok = false;
    screen->setPreviewHandler([&](WeighingReport &r) {
        r.setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(14, 30, 5)); });
        ok = r.writePdf(pdf);
    });
    board.click("Button11");
    ASSERT_TRUE(ok);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString &p = pages.first();
    for (const char *t : {"TARTIM RAPORU", "TARIH", "SAAT", "URUN ADI", "AGIRLIK", "TUTAR", "PERSONEL", "saat",
                          "17.12.2026 14:30:05", "sayfa no"})
        EXPECT_TRUE(p.contains(QString::fromUtf8(t))) << t << "\n" << p.toStdString();
    // One line per weighing: time, name, weight, amount, operator.
    const int seeds[] = {0, 1, 3};
    for (int s : seeds) {
        const Weighing &w = rows[size_t(s)];
        const QString line = formatDateTime(w.saat());
        bool found = false;
        for (const QString &l : p.split(QLatin1Char('\n'))) {
            if (!l.contains(line))
                continue;
            found = true;
            EXPECT_TRUE(l.contains(w.name)) << l.toStdString();
            EXPECT_TRUE(l.contains(numberToText(w.kilograms))) << l.toStdString();
            EXPECT_TRUE(l.contains(numberToText(w.amount))) << l.toStdString();
            EXPECT_TRUE(l.contains(w.operatorName)) << l.toStdString();
        }
        EXPECT_TRUE(found) << line.toStdString() << "\n" << p.toStdString();
    }
}

TEST_F(ReportsScreenTest, PrintedReportKeepsEveryTextInItsColumn)
{
    // The longest texts the columns can hold: a 32-character product name, a
    // 40-character one, a 20-character operator, long decimals.
    const QString name32 = QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1");
    const QString name40 = QStringLiteral("SİYAH ZEYTİN GEMLİK YAĞLI SELE 1. KALİTE");
    const QString operator20 = QStringLiteral("Abdurrahman Şimşekoğ");
    std::vector<Weighing> more = {
        {0, today, QTime(11, 0), name32, 1234.567, 98765.4321, operator20},
        {0, today, QTime(11, 5), name40, 0.125, 12.3456789, QStringLiteral("WWWWWWWWWWWWWWWWWWWW")},
    };
    db.addWeighings(more);
    board.click("Button2");
    const QString pdf = db.dir.filePath(QStringLiteral("sutunlar.pdf"));
    screen->setPreviewHandler([&](WeighingReport &r) { ASSERT_TRUE(r.writePdf(pdf, 300)); });
    board.click("Button11");
    const std::vector<PdfWord> words = pdfWords(pdf);
    ASSERT_GT(words.size(), 30u);

    const double tol = 0.15; // mm
    // Nothing crosses the margins (10 mm on every side of the A4 page).
    for (const PdfWord &w : words) {
        EXPECT_GE(w.left, 10.0 - tol) << w.text.toStdString();
        EXPECT_LE(w.right, 200.0 + tol) << w.text.toStdString();
        EXPECT_GE(w.top, 10.0 - tol) << w.text.toStdString();
        EXPECT_LE(w.bottom, 287.0 + tol) << w.text.toStdString();
    }
    // Nothing overprints: no two words share ink.
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j) {
            const PdfWord &a = words[i], &b = words[j];
            const bool apart = a.page != b.page || a.right <= b.left + tol || b.right <= a.left + tol
                || a.bottom <= b.top + tol || b.bottom <= a.top + tol;
            EXPECT_TRUE(apart) << a.text.toStdString() << " / " << b.text.toStdString();
        }
    // Each detail text stays in its column: from its left edge to the next
    // column's (the detail columns start 2.12, 42.33, 97.37, 120.65 and 165.10
    // mm into the band, the band 10 mm from the paper's edge).
    const double starts[] = {12.12, 52.33, 107.37, 130.65, 175.10, 199.97};
    auto columnOf = [&](double left) {
        for (int c = 4; c >= 0; --c)
            if (left >= starts[c] - tol)
                return c;
        return -1;
    };
    // The lines of the two long weighings, by their time.
    for (const QTime t : {QTime(11, 0), QTime(11, 5)}) {
        const QString stamp = formatDateTime(QDateTime(today, t));
        const auto dateWord = std::find_if(words.begin(), words.end(),
                                           [&](const PdfWord &w) { return w.text == stamp.section(QLatin1Char(' '), 0, 0)
                                                                        && std::any_of(words.begin(), words.end(), [&](const PdfWord &o) {
                                                                               return o.text == stamp.section(QLatin1Char(' '), 1) && std::abs(o.top - w.top) < 0.5;
                                                                           }); });
        ASSERT_NE(dateWord, words.end()) << stamp.toStdString();
        QStringList columns[5];
        for (const PdfWord &w : words) {
            // The row's words: its first line and, for a value that wraps,
            // the line under it.
            const double below = (w.top + w.bottom) / 2 - (dateWord->top + dateWord->bottom) / 2;
            if (w.page != dateWord->page || below < -1.2 || below > 4.2)
                continue;
            const int c = columnOf(w.left);
            ASSERT_GE(c, 0) << w.text.toStdString();
            EXPECT_LE(w.right, starts[c + 1] + tol) << w.text.toStdString() << " runs out of column " << c;
            columns[c] << w.text;
        }
        const QString printedName = columns[1].join(QLatin1Char(' '));
        const QString printedOperator = columns[4].join(QLatin1Char(' '));
        // Every value whole: a name or operator too long for its column
        // in the smallest type goes on over a second line (twenty wide
        // letters break inside the word); the numbers are whole.
        if (t == QTime(11, 0)) {
            EXPECT_EQ(printedName, name32);
            EXPECT_EQ(printedOperator, operator20);
            EXPECT_EQ(columns[2].join(QString()), numberToText(1234.567));
            EXPECT_EQ(columns[3].join(QString()), numberToText(98765.4321));
        } else {
            EXPECT_EQ(printedName, name40);
            EXPECT_EQ(columns[4].join(QString()), QStringLiteral("WWWWWWWWWWWWWWWWWWWW"));
            EXPECT_EQ(columns[3].join(QString()), numberToText(12.3456789));
        }
    }
}

TEST_F(ReportsScreenTest, PrintedReportRunsOverPagesAndPrintsEmptyListings)
{
    // 150 more weighings today: several pages, each numbered.
    std::vector<Weighing> more;
    for (int i = 0; i < 150; ++i)
        more.push_back({0, today, QTime(12, 0).addSecs(i), QStringLiteral("ÜRÜN %1").arg(i, 3, 10, QLatin1Char('0')),
                        0.001 * (i + 1), double(i), QStringLiteral("Çağrı")});
    db.addWeighings(more);
    board.click("Button2");
    const QString pdf = db.dir.filePath(QStringLiteral("uzun.pdf"));
    screen->setPreviewHandler([&](WeighingReport &r) { ASSERT_TRUE(r.writePdf(pdf, 150)); });
    board.click("Button11");
    const QStringList pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 3);
    int lines = 0;
    for (int n = 0; n < pages.size(); ++n) {
        EXPECT_TRUE(pages[n].contains(QStringLiteral("TARTIM RAPORU"))) << "page " << n;
        EXPECT_EQ(pages[n].contains(QStringLiteral("URUN ADI")), n == 0) << "page " << n; // title once
        EXPECT_TRUE(QRegularExpression(QStringLiteral("sayfa no\\s*%1\\b").arg(n + 1)).match(pages[n]).hasMatch())
            << "page " << n << "\n" << pages[n].toStdString();
        lines += pages[n].count(QStringLiteral("ÜRÜN "));
    }
    EXPECT_EQ(lines, 150);

    // An empty listing: one page with header, title and footer only.
    setPickers(0, -2);
    board.click("Button2");
    const QString empty = db.dir.filePath(QStringLiteral("bos.pdf"));
    screen->setPreviewHandler([&](WeighingReport &r) { ASSERT_TRUE(r.writePdf(empty, 150)); });
    board.click("Button11");
    const QStringList emptyPages = pdfPages(empty);
    ASSERT_EQ(emptyPages.size(), 1);
    EXPECT_TRUE(emptyPages[0].contains(QStringLiteral("URUN ADI")));
    EXPECT_TRUE(emptyPages[0].contains(QStringLiteral("sayfa no")));
    EXPECT_FALSE(emptyPages[0].contains(QStringLiteral("ELMA")));
}

} // namespace
