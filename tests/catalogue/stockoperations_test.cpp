// The four whole-catalogue operations on a real embedded database.
#include "catalogue/stockoperations.h"
#include "catalogue_db.h"
#include "core/dialogs.h"
#include "qt_gtest_print.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::catalogue;

namespace {

// Members are built in the order they are declared, so db and dialogs must stay above ops, which
// is constructed from both.
class StockOperationsTest : public ::testing::Test {
protected:
    CatalogueDb db;
    ScriptedDialogs dialogs;
    StockOperations ops{db.data->sm, dialogs};
    // Each call of the busy hook in order: {true, false} means one operation started and finished,
    // empty means that no work began.
    std::vector<bool> busy;

    void SetUp() override
    {
        ops.setBusyHook([this](bool b) { busy.push_back(b); });
    }

    // Reads the levels through db.committed() and not from the data set under test, so a change
    // that was made but not committed does not count.
    std::vector<double> committedStock()
    {
        std::vector<double> out;
        for (const QVariantMap &row : db.committed())
            out.push_back(row.value(QStringLiteral("STOK_MEVCUTU")).toDouble());
        return out;
    }
};

TEST_F(StockOperationsTest, StockValueFollowsSaleTypeExactly)
{
    // The expected total is compared with EXPECT_DOUBLE_EQ, which tolerates the last few bits of a
    // floating-point sum.
    struct Case {
        std::vector<Product> products;
        double total;
    };
    const Case cases[] = {
        // 0: 2500 g of a weighed product at 10 and 3 pieces at 2
        {{{1, "10101", "ELMA", "KİLO", 2500, 10}, {2, "8690000000001", "SU", "ADET", 3, 2}}, 31},
        // 1: sale types written otherwise add nothing (lower case, dotless I, trailing blank)
        {{{1, "1", "A", "kilo", 2500, 10}, {2, "2", "B", "KILO", 2500, 10}, {3, "3", "C", "adet", 3, 2},
          {4, "4", "D", "ADET ", 3, 2}},
         0},
        // 2: counted and length products, zero and negative levels add nothing
        {{{1, "1", "A", "SAYIM", 300, 1}, {2, "2", "B", "METRE", 5, 4}, {3, "3", "C", "KİLO", 0, 10},
          {4, "4", "D", "ADET", -3, 2}, {5, "5", "E", "ADET", 1, 0.5}},
         0.5},
        // 3: an empty catalogue
        {{}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets its own database, dialogs and operations, because the cases reuse the
        // same product ids and must not add to each other's totals.
        CatalogueDb fresh;
        fresh.addProducts(cases[i].products);
        ScriptedDialogs d;
        StockOperations o(fresh.data->sm, d);
        EXPECT_DOUBLE_EQ(o.stockValue(), cases[i].total) << "case " << i;
        // Computing the value is a pure read: it shows no box and leaves no pending edit in the
        // data set.
        EXPECT_TRUE(d.shown().empty()) << "case " << i;
        EXPECT_FALSE(fresh.data->sm.hasPendingChanges()) << "case " << i;
    }
}

TEST_F(StockOperationsTest, StockValueText)
{
    const std::pair<double, QString> cases[] = {
        {31, QStringLiteral("31")},         // 0
        {12.345, QStringLiteral("12,35")},  // 1: two decimals at most, decimal comma
        {0.5, QStringLiteral(",5")},        // 2: no digit before the comma below 1
        {1234567.1, QStringLiteral("1234567,1")}, // 3: no grouping
        {0, QStringLiteral("0")},           // 4: nothing at all still shows a number
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(StockOperations::stockValueText(cases[i].first), cases[i].second) << "case " << i;
}

TEST_F(StockOperationsTest, ZeroAllAsksAfterTheAdvanceMessageAndNoChangesNothing)
{
    db.addProducts({{1, "1", "A", "KİLO", 2500, 10}, {2, "2", "B", "ADET", -4, 2}});
    // The answer has to be queued before the call, since the operation asks its question while it
    // runs.
    dialogs.answerNo();
    EXPECT_FALSE(ops.zeroAllStock());
    // ASSERT and not EXPECT, because the next lines index the two entries and would read past the
    // end of a shorter list.
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Message);
    EXPECT_EQ(dialogs.shown()[0].text,
              QStringLiteral("program birsüre çevap vermeyecek \nişlemin bittigi size bildirilecek"));
    EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::YesNo);
    EXPECT_EQ(dialogs.shown()[1].text, QStringLiteral(" DİKKATTÜM STOKMEVCUTU SAYILARI SIFIRLANACAK !!!!!!!!!"));
    EXPECT_EQ(dialogs.shown()[1].caption, QStringLiteral("TÜM STOKMEVCUTU SAYILARI SIFIRLANACAK"));
    EXPECT_EQ(committedStock(), (std::vector<double>{2500, -4}));
    // The hook is not called at all on a No, so the busy state starts after the question and not
    // with the advance message.
    EXPECT_TRUE(busy.empty());
}

TEST_F(StockOperationsTest, ZeroAllSendsOneUpdatePerProductAndCommits)
{
    db.addProducts({{1, "1", "A", "KİLO", 2500, 10}, {2, "2", "B", "ADET", -4, 2}, {3, "3", "C", "SAYIM", 0, 1}});
    dialogs.answerYes();
    // The counter also includes the statements sent so far, so the test takes the difference
    // around the call.
    const quint64 before = db.data->working.statementCount();
    EXPECT_TRUE(ops.zeroAllStock());
    const quint64 sent = db.data->working.statementCount() - before;
    // three updates, plus preparing them, the refresh and the reopening select
    EXPECT_GE(sent, 3u);
    // The upper bound leaves room for a fixed overhead of five statements. An extra statement or
    // two for each product could still fit with three rows, so the 200-row test below is the
    // tighter check of what is sent per row.
    EXPECT_LE(sent, 3u + 5u);
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("işlem bitti"));
    EXPECT_EQ(committedStock(), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    // After the work the data set is open again and stands on its first record, so a caller can go
    // on using it without reopening it.
    EXPECT_TRUE(db.data->sm.isOpen());
    EXPECT_EQ(db.data->sm.recNo(), 1);
}

TEST_F(StockOperationsTest, ZeroNegativeTouchesOnlyNegativeRows)
{
    // 200 products, two of them below zero.
    std::vector<Product> products;
    // Rows 2 and 4 get -4 and -0.5. The others cycle through 5, 10 and 0 by i % 3: row 7 gets 5,
    // row 8 gets 10 and row 9 gets 0. The untouched rows thus include some that already stand at
    // zero.
    for (int i = 1; i <= 200; ++i)
        products.push_back({i, QString::number(i), QStringLiteral("P%1").arg(i), "ADET", i == 2 ? -4.0 : i == 4 ? -0.5 : (i % 3) * 5.0, 1});
    db.addProducts(products);
    // RDB$RECORD_VERSION is Firebird's number of the transaction that wrote the row's current
    // version. It changes even when an update writes the same value back, which comparing the
    // stock levels could not show.
    const QString versions = QStringLiteral("select STK_IDN, RDB$RECORD_VERSION as V from STOK order by STK_IDN");
    const auto before = db.committed(versions);

    dialogs.answerYes();
    // Counted after the inserts and the version query, so only the statements of the operation
    // itself fall into the difference.
    const quint64 count0 = db.data->working.statementCount();
    EXPECT_TRUE(ops.zeroNegativeStock());
    const quint64 sent = db.data->working.statementCount() - count0;
    // Two updates (and preparing the update and the refresh, the refresh
    // itself): nothing for the 198 others.
    EXPECT_GE(sent, 2u);
    // With 200 rows, an update for each of them would go far past this limit of 6.
    EXPECT_LE(sent, 2u + 4u);

    const auto rows = db.committed();
    const auto after = db.committed(versions);
    // Stops here if a row was lost or added, since the loop indexes before and after side by side.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        // Rows come in order of STK_IDN and the ids run from 1 without gaps, so index 0 is product
        // 1 and index 199 is product 200.
        const int id = int(i) + 1;
        const bool negative = id == 2 || id == 4;
        EXPECT_DOUBLE_EQ(rows[i].value(QStringLiteral("STOK_MEVCUTU")).toDouble(), negative ? 0.0 : (id % 3) * 5.0)
            << "row " << id;
        // Checks both directions at once: the version must differ for rows 2 and 4 and must be the
        // same for the other rows.
        EXPECT_EQ(after[i].value(QStringLiteral("V")) != before[i].value(QStringLiteral("V")), negative)
            << "row " << id;
    }
    EXPECT_EQ(dialogs.messages().size(), 0); // no closing message
}

TEST_F(StockOperationsTest, ZeroNegativeNoChangesNothing)
{
    db.addProducts({{1, "1", "A", "ADET", -4, 2}});
    dialogs.answerNo();
    EXPECT_FALSE(ops.zeroNegativeStock());
    // The question is the very first box here. Zeroing all stock shows its advance message before
    // asking.
    EXPECT_EQ(dialogs.shown().at(0).text,
              QStringLiteral(" DİKKAT TÜM  EKSİ STOKMEVCUTU SAYILARI SIFIRLANACAK !!!!!!!!!"));
    EXPECT_EQ(committedStock(), (std::vector<double>{-4}));
}

TEST_F(StockOperationsTest, DeleteAllAsksFirst)
{
    db.addProducts({{1, "1", "A", "ADET", 1, 2}, {2, "2", "B", "ADET", 1, 2}, {3, "3", "C", "ADET", 1, 2}});

    // The refused and the accepted run share one fixture, so the second call starts from what the
    // first one left behind.
    dialogs.answerNo();
    EXPECT_FALSE(ops.deleteAll());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::YesNo);
    EXPECT_EQ(dialogs.shown()[0].caption, QStringLiteral("DİKKAT"));
    EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("TÜM ÜRÜNLER SİLİNECEK !!! Emin misiniz?"));
    EXPECT_EQ(db.committed().size(), 3u);
    // A refusal must not leave rows marked as deleted in the data set either, because a later
    // apply would send those deletions.
    EXPECT_FALSE(db.data->sm.hasPendingChanges());

    dialogs.answerYes();
    EXPECT_TRUE(ops.deleteAll());
    EXPECT_TRUE(db.committed().empty());
    // The data set itself is empty as well, not just the table, and nothing waits to be sent.
    EXPECT_TRUE(db.data->sm.isEmpty());
    EXPECT_FALSE(db.data->sm.hasPendingChanges());
    // One true and one false for two calls: the refused run added nothing to the list.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST_F(StockOperationsTest, DeleteAllOnAnEmptyCatalogueDoesNothing)
{
    // The count must be exactly the same afterwards, so the empty case is decided without sending
    // a single statement.
    const quint64 before = db.data->working.statementCount();
    // No answer is queued, and none is needed: with no products the call returns false before it
    // asks.
    EXPECT_FALSE(ops.deleteAll());
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(db.data->working.statementCount(), before);
    EXPECT_TRUE(busy.empty());
}

TEST_F(StockOperationsTest, DeleteAllAlsoSendsADeletionMarkedEarlier)
{
    db.addProducts({{1, "1", "A", "ADET", 1, 2}, {2, "2", "B", "ADET", 1, 2}});
    // Moves to product 2, so that the row already marked is not the one the data set stood on at
    // first.
    db.data->sm.last();
    db.data->sm.remove(); // the navigator's delete, not applied yet
    dialogs.answerYes();
    // Product 2 has already left the visible rows but still exists in the database. If deleteAll
    // sent just the deletions of the rows it can still see, product 2 would survive.
    EXPECT_TRUE(ops.deleteAll());
    EXPECT_TRUE(db.committed().empty());
}

} // namespace
