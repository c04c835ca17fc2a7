// The datasets over a real embedded database: reading, editing, the change
// cache and its apply, refresh, locate, and the values as they cross.
#include "store_fixture.h"
#include "core/formats.h"

#include <QDate>
#include <QSignalSpy>
#include <chrono>
#include <future>

using namespace velmora::store;
using velmora::store::testing::FreshDatabase;

namespace {

// The selects name their columns in one fixed order, so ADI has zero-based index 3 wherever a test
// reads by column number. Ordering by KAY_IDN lets a test that inserts ascending keys compare row
// positions with its own input.
const QString kAll = QStringLiteral(
    "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  ORDER by KAY_IDN");
// The equality compares a full timestamp, so a row matches when its TARIH is exactly the bound
// moment. With a day bound as midnight, a row stored at 14:05 of that day is left out.
const QString kByDay = QStringLiteral(
    "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  where tarih=:tar order by KAY_IDN");
// BETWEEN includes both bounds. With a date as the end bound the range stops at midnight at the
// start of that day, so rows with a later time on the end day fall outside.
const QString kBetween = QStringLiteral(
    "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  where tarih BETWEEN :DT_BTARIH AND :DT_STARIH  order by KAY_IDN");
// The grouped result has no key column, only a name and a sum. That makes it the case for a
// dataset that can be neither refreshed by key nor written.
const QString kTotalsByName = QStringLiteral(
    "select ADI URUN_ADI, sum(AGIRLIK) TOPLAM_AGIRLIK from gunluksatis where tarih=:tar   group by ADI ");

// The helpers that prepare rows use plain SQL instead of the Dataset under test, so a fault in
// Dataset cannot hide itself in the starting data. The helpers that fill a Dataset set the same
// columns each time, and a test then checks just what it varies.
class DatasetTest : public FreshDatabase {
protected:
    void addProduct(int id, const QString &barcode, const QString &name, double price,
                    const QString &saleType = QStringLiteral("KİLO"))
    {
        // KDV 1 and a purchase price of 0 are fixed because they must not be null but do not
        // matter to the tests that use this helper.
        sql(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                           "values (:ID, :B, :N, 1, 0, :P, :T)"),
            {{"ID", id}, {"B", barcode}, {"N", name}, {"P", price}, {"T", saleType}});
    }

    // The key is given by the caller and the generator is not moved. A test that later lets
    // Dataset draw keys on the same table has to set the generator past these rows first.
    void addWeighing(int id, const QDateTime &tarih, const QString &name, double kg)
    {
        // The same moment goes into TARIH and SAAT, so a time of day also lands in TARIH. The day
        // listing test needs that to build a row which an equality on midnight misses.
        sql(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                           "values (:ID, :T, :S, :A, :K, 0, 'ali')"),
            {{"ID", id}, {"T", tarih}, {"S", tarih}, {"A", name}, {"K", kg}});
    }

    // Starts a weighing row as the main screen does.
    void startWeighing(Dataset &kayg, const QString &name, const QVariant &kg, const QDateTime &at)
    {
        // KAY_IDN is left unset on purpose: post() then draws it from the generator. The row is
        // still being inserted when this returns, so the caller decides whether to post, cancel or
        // change it.
        kayg.append();
        kayg.setValue("PERSONEL", "ali");
        // Only the date goes into TARIH, while SAAT keeps the full moment. A weighing at 23:59:07
        // is thus stored with midnight of its day in TARIH and is found by the day listings.
        kayg.setValue("TARIH", at.date());
        kayg.setValue("SAAT", at);
        kayg.setValue("AGIRLIK", kg);
        kayg.setValue("ADI", name);
        kayg.setValue("TUTAR", 12.34);
    }

    // Fills the not-null columns of a new product row.
    static void fillProduct(Dataset &sm, int id, const QString &name)
    {
        // Unlike a weighing, a product gets its key from the caller, which lets a test provoke a
        // key conflict. The row is posted here and stays current, so a following remove() acts on
        // it.
        sm.append();
        sm.setValue("STK_IDN", id);
        // The id is padded with zeros to five digits: 10 becomes "00010".
        sm.setValue("STOK_BARKOD", QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0')));
        sm.setValue("STK_ADI", name);
        sm.setValue("KDV", 8);
        sm.setValue("STK_ALIS", 1.5);
        sm.setValue("STK_SATIS", 2.25);
        sm.post();
    }

    // Reads through a connection of its own, so it shows committed rows only and not what the
    // working transaction has merely sent. It returns the first column of each row as text, in the
    // order of the select.
    QStringList names(const QString &select)
    {
        QStringList out;
        auto c = openConnection(TransactionKind::Working);
        for (const QVariantMap &row : c->query(select))
            out << row.first().toString();
        c->close();
        return out;
    }
};

TEST_F(DatasetTest, WeighingPostedAppliedAndRefreshedReadsBackExactly)
{
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    EXPECT_TRUE(kayg.isEmpty());
    const QDateTime at(QDate(2026, 12, 17), QTime(23, 59, 7));
    // 1.2345 has one decimal more than the column holds, so the text read back later, "1,235",
    // shows the rounding as well as the round trip.
    startWeighing(kayg, QStringLiteral("BEYAZ PEYNİR"), 1.2345, at);
    kayg.post();
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 1);
    EXPECT_EQ(kayg.pendingCount(), 1);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 0); // cached: nothing sent yet
    kayg.applyAndCommit();
    EXPECT_EQ(kayg.pendingCount(), 0);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 1); // durable at once
    // The row is read again from the table here, so the checks below compare stored values and not
    // the ones just typed in.
    kayg.refresh();
    EXPECT_EQ(kayg.text("AGIRLIK"), QStringLiteral("1,235"));
    EXPECT_EQ(kayg.value("ADI").toString(), QStringLiteral("BEYAZ PEYNİR"));
    EXPECT_EQ(kayg.value("SAAT").toDateTime(), velmora::calendarDateTime(at));
    // TARIH was given a date without a time, and it reads back as midnight of that day.
    EXPECT_EQ(kayg.value("TARIH").toDateTime(), velmora::calendarDateTime(at.date()));
    EXPECT_EQ(kayg.text("TARIH"), QStringLiteral("17.12.2026"));
    EXPECT_EQ(kayg.text("SAAT"), QStringLiteral("17.12.2026 23:59:07"));
    EXPECT_DOUBLE_EQ(kayg.value("TUTAR").toDouble(), 12.34);
}

TEST_F(DatasetTest, NavigationFetchesOnDemandAndLastFetchesEverything)
{
    addProduct(1, "00001", "DOMATES", 22.9);
    addProduct(2, "00002", "ARMUT", 30);
    addProduct(3, "00003", "ŞEFTALİ", 41.5);
    // The list comes ordered by name, not by key, so ARMUT with id 2 is the first row.
    Dataset qb(*working, productListDefinition());
    qb.open();
    EXPECT_TRUE(qb.bof());
    EXPECT_FALSE(qb.eof());
    EXPECT_EQ(qb.rowCount(), 1); // fetched on demand
    EXPECT_EQ(qb.value("STK_ADI").toString(), "ARMUT");
    QStringList seen;
    // next() on the last row sets eof() without leaving that row. The loop therefore ends after
    // three names and the dataset still stands on ŞEFTALİ.
    for (qb.first(); !qb.eof(); qb.next())
        seen << qb.value("STK_ADI").toString();
    EXPECT_EQ(seen, (QStringList{"ARMUT", "DOMATES", "ŞEFTALİ"}));
    EXPECT_EQ(qb.recNo(), 3); // next() at the end stays on the last row
    // Going back from the end moves to the row before the last one, because the last row was still
    // the current one. It does not merely clear eof().
    EXPECT_TRUE(qb.prior());
    EXPECT_EQ(qb.value("STK_ADI").toString(), "DOMATES");

    qb.close();
    qb.open();
    EXPECT_TRUE(qb.last());
    EXPECT_EQ(qb.rowCount(), 3);
    EXPECT_EQ(qb.value("STK_ADI").toString(), "ŞEFTALİ");
    EXPECT_EQ(qb.columns().size(), 26);
    EXPECT_TRUE(qb.hasColumn("stk_adi"));
    EXPECT_THROW(qb.value("YOK_BOYLE"), DbError);

    qb.setSelectSql("select * from STOK where STK_IDN > 10");
    qb.open();
    EXPECT_TRUE(qb.isEmpty());
    EXPECT_TRUE(qb.eof());
    // On an empty result the moves report false, and reading a known column gives an invalid
    // value. An unknown column name, as above, throws instead.
    EXPECT_FALSE(qb.first());
    EXPECT_FALSE(qb.last());
    EXPECT_FALSE(qb.value("STK_ADI").isValid());
}

// A weighing stored on a long listing does not read the listing first: the
// new row stays after every row of the select, those fetched later included,
// whichever way the dataset then moves.
TEST_F(DatasetTest, AppendingLeavesTheRestUnreadAndTheNewRowsLast)
{
    const QDateTime day(QDate(2026, 5, 4), QTime(0, 0));
    for (int id = 1; id <= 30; ++id)
        addWeighing(id, day, QStringLiteral("ÜRÜN %1").arg(id), id / 10.0);
    // The thirty rows were inserted with explicit keys. Without this the generator would start at
    // 1 and the first new weighing would collide with a stored key.
    sql("set generator GUNLUKSATIS_KAY_IDN_GEN to 30");
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.setSelectSql(kAll);
    // Walks the whole dataset from the first row and leaves it on the last one. The test of ok
    // covers an empty dataset, where first() returns false.
    auto keys = [&kayg] {
        QList<int> out;
        for (bool ok = kayg.first(); ok && !kayg.eof(); ok = kayg.next())
            out << kayg.value("KAY_IDN").toInt();
        return out;
    };
    // Thirty prepared rows plus the two stored in part 1. The comparison is of the complete list,
    // so a new row met twice, once as added and once from the table, would fail it.
    QList<int> expected;
    for (int id = 1; id <= 32; ++id)
        expected << id;

    // 1. Two weighings stored right after opening; moving forward meets the
    // select's rows first, then the new ones.
    kayg.open();
    // After each refresh the current row must still be the one just stored, with keys 31 and 32.
    // Refresh rereads that row and does not go back to the start of the listing.
    for (int i = 0; i < 2; ++i) {
        startWeighing(kayg, QStringLiteral("YENİ"), 0.5, day);
        kayg.post();
        kayg.applyAndCommit();
        kayg.refresh();
        EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 31 + i);
    }
    // Reading to the end would make this at least 32: the thirty rows of the select and the two
    // new ones. The bound leaves the size of a fetch open.
    EXPECT_LT(kayg.rowCount(), 30); // the rest of the select was not read
    EXPECT_EQ(kayg.value("ADI").toString(), QStringLiteral("YENİ"));
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(kayg.recNo(), 32);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 32);

    // 2. last() and locate() see the same order.
    kayg.open();
    // This row is posted but not applied. It counts as row 33 after the 32 from the table and is
    // dropped by the next open().
    startWeighing(kayg, QStringLiteral("SON"), 0.25, day);
    kayg.post();
    // Row 20 may not have been fetched yet, so locate() has to read on in the select before it can
    // answer. The pending row must stay behind whatever this brings in.
    EXPECT_TRUE(kayg.locate("KAY_IDN", 20));
    EXPECT_EQ(kayg.value("ADI").toString(), QStringLiteral("ÜRÜN 20"));
    EXPECT_TRUE(kayg.last());
    EXPECT_EQ(kayg.value("ADI").toString(), QStringLiteral("SON"));
    EXPECT_EQ(kayg.rowCount(), 33);
    EXPECT_TRUE(kayg.prior());
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 32);

    // 3. Removing an added row and cancelling an added one leave the others.
    kayg.open();
    startWeighing(kayg, QStringLiteral("SİLİNECEK"), 1.0, day);
    kayg.post();
    kayg.remove(); // never sent: nothing to delete; no row after it, so the last one
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 32);
    EXPECT_TRUE(kayg.locate("KAY_IDN", 5));
    // The append starts from row 5 and not from the end, so the check after cancel() shows that
    // the earlier position was remembered.
    startWeighing(kayg, QStringLiteral("VAZGEÇİLEN"), 1.0, day);
    kayg.cancel();
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 5); // back where it was
    // The removed and the cancelled row left no change behind, so this writes nothing and the
    // table keeps its 32 rows.
    kayg.applyAndCommit();
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 32);
}

TEST_F(DatasetTest, DroppedWeighingStillConsumesItsGeneratorValue)
{
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
    startWeighing(kayg, "ELMA", 1.0, now);
    // The key is drawn when the row is posted, before anything is sent. Closing the dataset drops
    // the row but does not give the value back, so the next post gets 2.
    kayg.post();
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 1);
    kayg.close(); // the cached row is dropped unapplied
    kayg.open();
    startWeighing(kayg, "ELMA", 2.0, now);
    kayg.post();
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 2);
    kayg.remove(); // a posted row removed before apply
    EXPECT_EQ(kayg.pendingCount(), 0);
    startWeighing(kayg, "ARMUT", 3.0, now);
    kayg.post();
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 3);
    startWeighing(kayg, "ARMUT", 4.0, now);
    kayg.setValue("KAY_IDN", 500); // a value already set is kept
    kayg.post();
    kayg.applyAndCommit();
    // Keys 1 and 2 were used up by rows that did not reach the table. What is left is 3 from the
    // generator and the 500 set by hand.
    EXPECT_EQ(names("select KAY_IDN from GUNLUKSATIS order by KAY_IDN"), (QStringList{"3", "500"}));
}

TEST_F(DatasetTest, ApplyStopsAtKeyConflictKeepingThatRowAndTheRestPending)
{
    addProduct(2, "00002", "ARMUT", 30);
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    // The order matters: one good row, then the conflict, then another good row. It shows both
    // that the row before the conflict has gone out and that the one after it has not been tried.
    fillProduct(sm, 10, "AYVA");
    fillProduct(sm, 2, "KİRAZ"); // key in use
    fillProduct(sm, 11, "VİŞNE");
    EXPECT_EQ(sm.pendingCount(), 3);
    try {
        sm.apply();
        FAIL() << "apply should fail at the used key";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("PRIMARY", Qt::CaseInsensitive)) << e.message().toStdString();
    }
    // The row with key 10 left the cache when it was sent. The refused row and the one behind it
    // remain, which gives 2 of the 3.
    EXPECT_EQ(sm.pendingCount(), 2);
    // The query has to run on the working connection. Key 10 has been sent but not committed, so
    // another connection would not see it yet.
    const auto sent = working->query("select STK_IDN from STOK order by STK_IDN");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].value("STK_IDN").toInt(), 10);

    // The kept row can be mended and sent with the rest.
    ASSERT_TRUE(sm.locate("STK_ADI", "KİRAZ"));
    sm.edit();
    sm.setValue("STK_IDN", 12);
    sm.post();
    // Editing a row whose insert is still pending changes that insert and adds no second change,
    // so the count stays at 2.
    EXPECT_EQ(sm.pendingCount(), 2);
    sm.applyAndCommit();
    EXPECT_EQ(sm.pendingCount(), 0);
    // Ordered by key, the names show the corrected key as well: 2 ARMUT, 10 AYVA, 11 VİŞNE, 12
    // KİRAZ.
    EXPECT_EQ(names("select STK_ADI from STOK order by STK_IDN"),
              (QStringList{"ARMUT", "AYVA", "VİŞNE", "KİRAZ"}));
}

TEST_F(DatasetTest, CachedEditsDeletesAndKeyChangesReachTheTableInCacheOrder)
{
    addProduct(1, "00001", "DOMATES", 22.9);
    addProduct(2, "00002", "ARMUT", 30);
    addProduct(3, "00003", "ERİK", 35);
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    // Row 1 changes its key: the update addresses it by the key as loaded.
    sm.edit();
    sm.setValue("STK_IDN", 7);
    sm.setValue("STK_ADI", "DOMATES SALKIM");
    sm.post();
    ASSERT_TRUE(sm.locate("STK_IDN", 2));
    sm.remove();
    EXPECT_EQ(sm.rowCount(), 2);
    EXPECT_EQ(sm.value("STK_ADI").toString(), "ERİK"); // the next row becomes current
    // A new row removed before apply sends nothing.
    fillProduct(sm, 9, "GEÇİCİ");
    sm.remove();
    // Key 2 is free again once the delete before it has run.
    fillProduct(sm, 2, "ARMUT DEVECİ");
    // The three are the update of row 1, the delete of key 2 and the insert that uses key 2 again.
    // If the insert ran before the delete, it would hit the primary key.
    EXPECT_EQ(sm.pendingCount(), 3);
    // Counts committed rows, and the cached delete has not been sent, so the old ARMUT is still
    // there.
    EXPECT_EQ(count("select count(*) from STOK where STK_ADI = 'ARMUT'"), 1);
    sm.applyAndCommit();
    EXPECT_FALSE(sm.hasPendingChanges());
    EXPECT_EQ(names("select STK_IDN || ' ' || STK_ADI from STOK order by STK_IDN"),
              (QStringList{"2 ARMUT DEVECİ", "3 ERİK", "7 DOMATES SALKIM"}));
    // Applied rows are addressed by their new key afterwards.
    ASSERT_TRUE(sm.locate("STK_IDN", 7));
    sm.edit();
    // Text is read with a comma as the decimal separator. The plain query below shows the same
    // number with a point, 24.5.
    sm.setValue("STK_SATIS", "24,5");
    sm.applyAndCommit(); // posts the edit first
    EXPECT_EQ(names("select STK_SATIS from STOK where STK_IDN = 7"), QStringList{"24.5"});
}

TEST_F(DatasetTest, PendingChangesAreDroppedWhenTheDatasetCloses)
{
    addProduct(1, "00001", "DOMATES", 22.9);
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    sm.edit();
    sm.setValue("STK_ADI", "DEĞİŞTİ");
    sm.post();
    fillProduct(sm, 5, "YENİ");
    // fillProduct() left the new row current, so the dataset must go back to the edited one before
    // removing it.
    sm.first();
    sm.remove();
    EXPECT_EQ(sm.pendingCount(), 2); // the edited row is deleted: one delete, one insert
    // Opening an open dataset starts over: the cached changes go and the rows are read again. The
    // name is DOMATES once more and the unsent product 5 has disappeared.
    sm.open();
    EXPECT_EQ(sm.pendingCount(), 0);
    const quint64 before = working->statementCount();
    sm.apply(); // nothing pending: nothing sent
    EXPECT_EQ(working->statementCount(), before);
    EXPECT_EQ(sm.value("STK_ADI").toString(), "DOMATES");
    EXPECT_EQ(sm.rowCount(), 1);
}

TEST_F(DatasetTest, NotNullColumnsAreRefusedAtPostNamingTheColumn)
{
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    sm.append();
    sm.setValue("STK_IDN", 1);
    sm.setValue("STOK_BARKOD", "00001");
    // An empty text counts as missing for a column that must not be null, just as an invalid value
    // does further down.
    sm.setValue("STK_ADI", "");
    sm.setValue("KDV", 1);
    sm.setValue("STK_ALIS", 1);
    sm.setValue("STK_SATIS", 1);
    try {
        sm.post();
        FAIL() << "post should refuse an empty STK_ADI";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("STK_ADI")) << e.message().toStdString();
    }
    // A refused post() leaves the row in insert state with its values. The test goes on to correct
    // single columns and does not enter the row again.
    EXPECT_EQ(sm.state(), Dataset::State::Insert);
    sm.setValue("STK_SATIS", QVariant());
    sm.setValue("STK_ADI", "ELMA");
    EXPECT_THROW(sm.post(), DbError);
    // Zero is a value and not a missing one, so a price of "0" is accepted. Neither refused
    // attempt was cached, which is why one change is pending afterwards.
    sm.setValue("STK_SATIS", "0");
    sm.post();
    EXPECT_EQ(sm.state(), Dataset::State::Browse);
    EXPECT_EQ(sm.pendingCount(), 1);
}

TEST_F(DatasetTest, RefreshRereadsTheRowByKeyAndIgnoresColumnsItDoesNotHold)
{
    addWeighing(1, QDateTime(QDate(2026, 5, 4), QTime(0, 0)), "ELMA", 1.5);
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    EXPECT_EQ(kayg.text("AGIRLIK"), "1,5");
    // SATISNO is changed along with the weight because the refresh reads it although the open
    // dataset has no such column. The extra value must be ignored and not add a column.
    sql("update GUNLUKSATIS set AGIRLIK = 2.75, SATISNO = 9 where KAY_IDN = 1");
    kayg.refresh(); // reads 22 columns; the dataset holds 7
    EXPECT_EQ(kayg.text("AGIRLIK"), "2,75");
    EXPECT_FALSE(kayg.hasColumn("SATISNO"));

    // An unchanged edit is cancelled, a changed one posted first.
    kayg.edit();
    kayg.refresh();
    EXPECT_EQ(kayg.state(), Dataset::State::Browse);
    EXPECT_EQ(kayg.pendingCount(), 0);
    kayg.edit();
    kayg.setValue("ADI", "ARMUT");
    kayg.refresh();
    // The edit was posted to the cache before the row was reread. The change to ARMUT is still
    // pending even though the row shows the stored name.
    EXPECT_EQ(kayg.pendingCount(), 1);
    EXPECT_EQ(kayg.value("ADI").toString(), "ELMA"); // the table's value until applied

    sql("delete from GUNLUKSATIS");
    kayg.refresh(); // no row found: left as it was
    EXPECT_EQ(kayg.value("ADI").toString(), "ELMA");
}

TEST_F(DatasetTest, RefreshOfAWeighingFailsWhenTheTableLacksASalesColumn)
{
    sql("alter table GUNLUKSATIS drop SATISNO");
    // This insert still works because it does not name the dropped column. Opening works for the
    // same reason, so the failure comes from the refresh statement alone.
    addWeighing(1, QDateTime(QDate(2026, 5, 4), QTime(0, 0)), "ELMA", 1.5);
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open(); // its select does not name the column
    try {
        kayg.refresh();
        FAIL() << "refresh should fail";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("SATISNO")) << e.message().toStdString();
    }
}

TEST_F(DatasetTest, LocateIsExactAndCaseSensitiveAndKeepsThePositionWhenNotFound)
{
    // The first three names differ only in letter case or a trailing space, so a comparison that
    // folds case or trims would stop at the wrong row.
    addProduct(1, "00001", "elma", 10);
    addProduct(2, "00002", "ELMA", 11);
    addProduct(3, "00003", "ELMA ", 12);
    addProduct(4, "00004", "İNCİR", 13);
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    ASSERT_EQ(sm.rowCount(), 1);
    struct Case {
        const char *column;
        QVariant value;
        int expectedId; // 0: not found
    };
    // The search value is converted to the type of the column: the text "3" finds id 3, while "4"
    // does not find the barcode "00004", which is text. A value that cannot be converted, such as
    // "abc" for a number or Cyrillic for a text, is simply not found and does not throw.
    const Case cases[] = {
        /*0*/ {"STK_ADI", QStringLiteral("ELMA"), 2},
        /*1*/ {"STK_ADI", QStringLiteral("elma"), 1},
        /*2*/ {"STK_ADI", QStringLiteral("Elma"), 0},
        /*3*/ {"STK_ADI", QStringLiteral("ELMA "), 3},
        /*4*/ {"STK_ADI", QStringLiteral("İNCİR"), 4},
        /*5*/ {"STK_ADI", QStringLiteral("INCIR"), 0},
        /*6*/ {"STOK_BARKOD", QStringLiteral("00004"), 4},
        /*7*/ {"STOK_BARKOD", QStringLiteral("4"), 0},
        /*8*/ {"STK_IDN", 3, 3},
        /*9*/ {"STK_IDN", QStringLiteral("3"), 3},
        /*10*/ {"STK_SATIS", 11.0, 2},
        /*11*/ {"STK_IDN", QStringLiteral("abc"), 0},
        /*12*/ {"STK_ADI", QStringLiteral("ЖЖ"), 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case starts on id 2, so a search that finds nothing can be seen to have left the
        // position alone.
        ASSERT_TRUE(sm.first());
        sm.next(); // current: id 2
        const bool found = sm.locate(cases[i].column, cases[i].value);
        EXPECT_EQ(found, cases[i].expectedId != 0) << "case " << i;
        EXPECT_EQ(sm.value("STK_IDN").toInt(), found ? cases[i].expectedId : 2) << "case " << i;
    }
    // A search without a match has to read to the end before it can say so, hence all four rows
    // are held now although opening fetched one.
    EXPECT_EQ(sm.rowCount(), 4);
}

TEST_F(DatasetTest, SummaryDatasetNeverWrites)
{
    const QDateTime day(QDate(2026, 6, 1), QTime(0, 0));
    addWeighing(1, day, "ELMA", 1.25);
    addWeighing(2, day, "ELMA", 0.5);
    addWeighing(3, day, "elma", 2);
    Dataset summary(*working, summaryDefinition());
    summary.setSelectSql(kTotalsByName);
    summary.setParam("tar", day.date());
    summary.open();
    // Applying and refreshing are accepted and do nothing here, so code that handles datasets
    // alike need not treat the summary apart. Editing, in contrast, throws.
    summary.apply();
    summary.refresh(); // the totals have no key: nothing to re-read
    summary.last();
    EXPECT_EQ(summary.rowCount(), 2); // letter case makes two products
    ASSERT_TRUE(summary.locate("URUN_ADI", "ELMA"));
    // 1.25 + 0.5 = 1.75; the 2 kg under "elma" belong to the other group.
    EXPECT_EQ(summary.text("TOPLAM_AGIRLIK"), "1,75");

    // This select does return a table's rows with their key. The dataset still refuses to write,
    // so the definition decides that and not the select.
    summary.setSelectSql("select * from GUNLUKSATIS");
    summary.open();
    // Taken after open(), so that the statements of opening are not counted among those the
    // refused calls might send.
    const quint64 before = working->statementCount();
    EXPECT_THROW(summary.edit(), DbError);
    EXPECT_THROW(summary.append(), DbError);
    EXPECT_THROW(summary.remove(), DbError);
    EXPECT_THROW(summary.setValue("ADI", "X"), DbError);
    summary.applyAndCommit();
    EXPECT_EQ(working->statementCount(), before);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS where ADI = 'ELMA'"), 2);
}

TEST_F(DatasetTest, TurkishTextRoundTripsAndTextsWithoutAWindows1254FormAreRefused)
{
    // Covers the Turkish letters in both cases, letters with a circumflex and the euro sign, which
    // all exist in Windows-1254.
    const QString name = QStringLiteral("ĞÜŞİÖÇ ğüşıöç âî €");
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    fillProduct(sm, 1, name);
    sm.applyAndCommit();
    EXPECT_EQ(names("select STK_ADI from STOK"), QStringList{name});
    EXPECT_EQ(count("select count(*) from STOK where STK_ADI starting with 'ĞÜŞİ'"), 1);
    sm.open();
    EXPECT_EQ(sm.value("STK_ADI").toString(), name);
    EXPECT_TRUE(sm.locate("STK_ADI", name));

    sm.edit();
    try {
        // The text is refused as soon as it is set and not first at post(). The edit stays open,
        // so the valid name set below goes into the same edit.
        sm.setValue("STK_ADI", QStringLiteral("ЖУРНАЛ"));
        FAIL() << "Cyrillic has no Windows-1254 form";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("STK_ADI")) << e.message().toStdString();
    }
    EXPECT_THROW(sm.setValue("STK_ADI", QString(33, QLatin1Char('A'))), DbError); // text 32
    // 0x130 is İ, which takes two bytes in UTF-8. That 32 of them fit shows that the limit counts
    // characters and not UTF-8 bytes.
    sm.setValue("STK_ADI", QString(32, QChar(0x130)));
    sm.applyAndCommit();
    EXPECT_EQ(names("select STK_ADI from STOK"), QStringList{QString(32, QChar(0x130))});
    // Parameters cross the same way.
    EXPECT_EQ(working->query("select count(*) from STOK where STK_ADI = :N", {{"N", QString(32, QChar(0x130))}})
                  .front().first().toInt(), 1);
}

TEST_F(DatasetTest, WeightsAreExactDecimalsWithThreeDigits)
{
    struct Case {
        QVariant given;
        const char *text;   // as the dataset shows it after a round trip
        double value;
    };
    // A fourth decimal is rounded, with a half going away from zero: 1.2345 gives 1,235 and
    // -1.2345 gives -1,235. 0.0004 becomes a real zero shown as "0", whereas a null and an empty
    // text both stay null and show nothing.
    const Case cases[] = {
        /*0*/ {1.234, "1,234", 1.234},
        /*1*/ {-0.75, "-0,75", -0.75},
        /*2*/ {1.5, "1,5", 1.5},
        /*3*/ {2, "2", 2.0},
        /*4*/ {1.2345, "1,235", 1.235},
        /*5*/ {-1.2345, "-1,235", -1.235},
        /*6*/ {0.0004, "0", 0.0},
        /*7*/ {QStringLiteral("1,234"), "1,234", 1.234},
        /*8*/ {QStringLiteral("0,001"), "0,001", 0.001},
        /*9*/ {999999.999, "999999,999", 999999.999},
        /*10*/ {QVariant(), "", 0.0},
        /*11*/ {QStringLiteral(""), "", 0.0},
    };
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    const QDateTime now(QDate(2026, 1, 2), QTime(9, 30));
    // Posting in this order gives ascending generated keys. The listing ordered by KAY_IDN then
    // returns case i as row i.
    for (const Case &c : cases) {
        startWeighing(kayg, "X", c.given, now);
        kayg.post();
    }
    kayg.applyAndCommit();
    kayg.setSelectSql(kAll);
    kayg.open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // open() already stands on the first row, so next() is called from the second case on.
        ASSERT_TRUE(i == 0 || kayg.next());
        EXPECT_EQ(kayg.text("AGIRLIK"), QString::fromUtf8(cases[i].text)) << "case " << i;
        EXPECT_DOUBLE_EQ(kayg.value("AGIRLIK").toDouble(), cases[i].value) << "case " << i;
        EXPECT_EQ(kayg.value("AGIRLIK").isValid(), cases[i].text[0] != '\0') << "case " << i;
    }
    // The new row serves to try single values and is not posted. A refused value leaves the row
    // usable, as the accepted ones after it show.
    kayg.append();
    EXPECT_THROW(kayg.setValue("AGIRLIK", 1e9), DbError);    // beyond numeric(9,3)
    EXPECT_THROW(kayg.setValue("AGIRLIK", "1.234"), DbError); // a point is not the separator
    EXPECT_THROW(kayg.setValue("SAAT", "32.13.2026"), DbError);
    kayg.setValue("SAAT", "02.01.2026 09:30:05");
    EXPECT_EQ(kayg.value("SAAT").toDateTime(), velmora::calendarDateTime(QDate(2026, 1, 2), QTime(9, 30, 5)));
    kayg.setValue("TARIH", "02.01.2026");
    EXPECT_EQ(kayg.text("TARIH"), "02.01.2026");
}

TEST_F(DatasetTest, DayListingsMatchDatesStoredAtMidnight)
{
    const QDate d1(2026, 4, 10), d2(2026, 4, 11), d3(2026, 4, 12);
    addWeighing(1, QDateTime(d1, QTime(0, 0)), "ELMA", 1);
    addWeighing(2, QDateTime(d2, QTime(0, 0)), "ELMA", 1);
    addWeighing(3, QDateTime(d2, QTime(14, 5)), "ARMUT", 1); // stored with a time of day
    addWeighing(4, QDateTime(d3, QTime(0, 0)), "ERİK", 1);
    Dataset kayg(*working, weighingRecordsDefinition());
    // A weighing stored at 23:59 by the station belongs to its day.
    kayg.open();
    startWeighing(kayg, "AYVA", 0.5, QDateTime(d2, QTime(23, 59, 59)));
    // A key set by hand keeps the generator out of it, because that has not been moved past the
    // four prepared rows and would hand out 1. The row is not posted here; applyAndCommit() does
    // that first.
    kayg.setValue("KAY_IDN", 5);
    kayg.applyAndCommit();

    // Opens the dataset anew on each call, since a changed parameter takes effect when the select
    // runs again.
    auto ids = [&kayg]() {
        QStringList out;
        kayg.open();
        if (!kayg.isEmpty())
            for (kayg.first(); !kayg.eof(); kayg.next())
                out << kayg.text("KAY_IDN");
        return out;
    };
    kayg.close();
    kayg.setSelectSql(kByDay);
    kayg.setParam("tar", QDateTime(d2, QTime(0, 0)));
    // Row 3 belongs to the same day but was stored with 14:05 in TARIH, so it does not equal
    // midnight. Row 5 was weighed at 23:59:59 and matches because its TARIH holds the date alone.
    EXPECT_EQ(ids(), (QStringList{"2", "5"}));
    kayg.setParam("tar", d2); // a date is midnight of that day
    EXPECT_EQ(ids(), (QStringList{"2", "5"}));
    kayg.setSelectSql(kBetween);
    kayg.setParam("DT_BTARIH", d1);
    kayg.setParam("DT_STARIH", d2);
    EXPECT_EQ(ids(), (QStringList{"1", "2", "5"})); // 3 lies after midnight of the end day
    kayg.setParam("DT_BTARIH", d3);
    kayg.setParam("DT_STARIH", d1); // start after end
    // A range the wrong way round is an empty listing and not an error.
    EXPECT_EQ(ids(), QStringList{});
}

TEST_F(DatasetTest, UserDatasetWritesAtOnceAndApplyAndCommitMakesItDurable)
{
    auto login = openConnection(TransactionKind::Login);
    Dataset users(*login, userDefinition());
    users.open();
    EXPECT_TRUE(users.isEmpty());
    users.append();
    users.setValue("SIFID", 1);
    users.setValue("KULLANICIADI", "ayşe");
    users.setValue("SIFRE", "gizli");
    users.post(); // uncached: inserted at once, in the login transaction
    EXPECT_FALSE(users.hasPendingChanges());
    // Asked on the login connection itself, which sees its own uncommitted insert. The count that
    // follows uses another connection and sees nothing until the commit.
    EXPECT_EQ(login->query("select count(*) from SIFRE").front().first().toInt(), 1);
    EXPECT_EQ(count("select count(*) from SIFRE"), 0); // not committed yet
    users.applyAndCommit();
    EXPECT_EQ(count("select count(*) from SIFRE"), 1);

    users.edit();
    users.setValue("SIFID", 4);
    // The update must look for SIFID 1, the key as loaded. With the new key 4 it would find no row
    // to change.
    users.post(); // addressed by the old key
    users.applyAndCommit();
    EXPECT_EQ(names("select SIFID from SIFRE"), QStringList{"4"});

    users.append();
    users.setValue("SIFID", 4); // used
    users.setValue("KULLANICIADI", "veli");
    // Without a cache the insert goes out during post(), so the key conflict shows here and not at
    // an apply.
    EXPECT_THROW(users.post(), DbError);
    EXPECT_EQ(users.state(), Dataset::State::Insert);
    // Giving up the refused row makes the stored user current again, and remove() then deletes
    // that one at once. Without the cancel there would still be an unfinished insert.
    users.cancel();
    users.remove();
    users.applyAndCommit();
    EXPECT_EQ(count("select count(*) from SIFRE"), 0);
}

TEST_F(DatasetTest, NonSelectStatementRunsThroughAClosedDataset)
{
    for (int i = 1; i <= 3; ++i)
        addWeighing(i, QDateTime(QDate(2026, 2, i), QTime(0, 0)), "ELMA", 1);
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    kayg.close();
    // The result is the number of rows the statement changed, here the three inserted above.
    EXPECT_EQ(kayg.execSql("delete from GUNLUKSATIS"), 3);
    // The statement ran in the working transaction and bypassed the change cache. It needs its own
    // commit before the count on another connection can see the deletion.
    working->commitRetaining();
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 0);
}

TEST_F(DatasetTest, CommitsKeepOpenDatasetsWhereTheyAre)
{
    for (int i = 1; i <= 5; ++i)
        addProduct(i, QString::number(i), QStringLiteral("ÜRÜN %1").arg(i), i);
    Dataset sm(*working, productMaintenanceDefinition());
    sm.open();
    sm.next();
    // This kind of commit keeps the open select alive, so next() below goes on fetching from where
    // it was.
    working->commitRetaining();
    EXPECT_EQ(sm.value("STK_IDN").toInt(), 2);
    EXPECT_TRUE(sm.next());
    // A full commit ends the select as well. Products 4 and 5 have not been fetched at this point
    // and would be lost to the dataset if they were not read beforehand.
    working->commit(); // ends the transaction: the rows left are read first
    EXPECT_EQ(sm.value("STK_IDN").toInt(), 3);
    EXPECT_TRUE(sm.last());
    EXPECT_EQ(sm.rowCount(), 5);
    fillProduct(sm, 6, "YENİ"); // a new transaction starts when needed
    sm.applyAndCommit();
    EXPECT_EQ(count("select count(*) from STOK"), 6);
}

TEST_F(DatasetTest, SignalsFollowTheCurrentRowAndTheState)
{
    addProduct(1, "1", "A", 1);
    addProduct(2, "2", "B", 1);
    Dataset sm(*working, productMaintenanceDefinition());
    // The spies are connected before open(), so the signals of opening count too. Most checks are
    // lower bounds, leaving room for additional signals.
    QSignalSpy moved(&sm, &Dataset::currentRowChanged);
    QSignalSpy states(&sm, &Dataset::stateChanged);
    QSignalSpy values(&sm, &Dataset::valueChanged);
    sm.open();
    sm.next();
    EXPECT_GE(moved.count(), 2);
    sm.edit();
    sm.setValue("stk_adi", "C");
    ASSERT_EQ(values.count(), 1);
    // The signal carries the column's own name, not the lower-case spelling passed to setValue(),
    // so a receiver can compare it directly.
    EXPECT_EQ(values.front().front().toString(), "STK_ADI");
    sm.post();
    ASSERT_GE(states.count(), 3); // browse, edit, browse
    EXPECT_EQ(states.last().front().value<Dataset::State>(), Dataset::State::Browse);
}

TEST_F(DatasetTest, WorkingTransactionFailsAtOnceOnALockConflict)
{
    addProduct(1, "00001", "DOMATES", 22.9);
    auto other = openConnection(TransactionKind::Working);
    Dataset mine(*working, productMaintenanceDefinition());
    Dataset theirs(*other, productMaintenanceDefinition());
    // Both datasets load the row with the price 22.9 before either writes. That loaded value is
    // what the later check for a changed row compares with.
    mine.open();
    theirs.open();
    mine.edit();
    mine.setValue("STK_SATIS", 1);
    // The update is sent and left uncommitted, so the row stays locked against the other
    // transaction.
    mine.apply(); // sent, not committed
    theirs.edit();
    theirs.setValue("STK_SATIS", 2);
    // The second apply runs on its own thread so that the test can notice if it waits for the
    // lock. The async policy is needed: a deferred call would not start by itself, and wait_for()
    // would not report it as ready.
    auto result = std::async(std::launch::async, [&theirs]() -> QString {
        try {
            theirs.apply();
            return QString();
        } catch (const DbError &e) {
            return e.message();
        }
    });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "apply waited";
    const QString error = result.get();
    EXPECT_TRUE(error.contains("lock conflict", Qt::CaseInsensitive) || error.contains("update conflicts", Qt::CaseInsensitive))
        << error.toStdString();
    // A lock conflict keeps the change for another try. A row changed by a commit, tested below,
    // drops it instead.
    EXPECT_EQ(theirs.pendingCount(), 1);
    mine.applyAndCommit();
    // Committed now, the price "theirs" read is no longer the stored one:
    // refused, with the row shown as stored and the change dropped.
    try {
        theirs.apply();
        ADD_FAILURE() << "a change over another's committed change was written";
    } catch (const DbError &e) {
        EXPECT_EQ(e.kind(), DbError::Kind::RowChanged);
        EXPECT_TRUE(e.message().startsWith("\"DOMATES\" adlı ürün")) << e.message().toStdString();
    }
    EXPECT_EQ(theirs.pendingCount(), 0);
    // The dataset now shows the price 1 committed by "mine". The new edit starts from it, so the
    // next apply finds the stored row as expected and goes through.
    EXPECT_EQ(theirs.value("STK_SATIS").toDouble(), 1.0);
    theirs.edit(); // made again, on the row as stored now
    theirs.setValue("STK_SATIS", 2);
    theirs.apply();
    other->commitRetaining();
    EXPECT_EQ(names("select STK_SATIS from STOK"), QStringList{"2"});
}

TEST_F(DatasetTest, LoginTransactionSeesOthersCommitsOnlyAfterItsOwnCommit)
{
    auto login = openConnection(TransactionKind::Login);
    Dataset users(*login, userDefinition());
    // Must come before the insert below, because this first read fixes what the login transaction
    // can see.
    users.open();
    sql("insert into SIFRE (SIFID, KULLANICIADI) values (1, 'ali')");
    users.open();
    EXPECT_TRUE(users.isEmpty()); // snapshot
    login->commitRetaining();     // keeps the snapshot
    users.open();
    EXPECT_TRUE(users.isEmpty());
    login->commit(); // the next transaction has a new one
    users.open();
    EXPECT_EQ(users.value("KULLANICIADI").toString(), "ali");
}

} // namespace

// A listing ordered by its key, read from its end: last() counts the rows and
// reads only the newest ones; the rows between come when they are asked for,
// from the start or backwards from the end, each exactly once and in order,
// whatever the block size.
TEST_F(DatasetTest, ListingReadFromItsEndFetchesTheRowsBetweenFromEitherSide)
{
    constexpr int kRows = 30;
    for (int id = 1; id <= kRows; ++id)
        working->execute(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, ADI) values (:ID, :ADI)"),
                         {{QStringLiteral("ID"), id}, {QStringLiteral("ADI"), QStringLiteral("ÜRÜN %1").arg(id)}});
    // New weighings get keys above 100 and therefore sort after the thirty prepared rows, as a
    // listing read from its end requires.
    working->execute(QStringLiteral("set generator GUNLUKSATIS_KAY_IDN_GEN to 100"));
    working->commitRetaining();
    const QString columns = QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS");
    // Three statements serve the reading from the end: the number of rows, the newest rows first,
    // and the rows before a given key. The last two run downwards although the listing itself runs
    // upwards, and the parameter bears the name of the key column.
    Dataset::EndReading reading;
    reading.countSql = QStringLiteral("select count(*) from GUNLUKSATIS");
    reading.lastRowsSql = columns + QStringLiteral(" order by KAY_IDN desc");
    reading.rowsBeforeSql = columns + QStringLiteral(" where KAY_IDN < :KAY_IDN order by KAY_IDN desc");
    Dataset kayg(*working, weighingRecordsDefinition());
    // Starts from a closed dataset each time, so rows fetched by one part of the test do not fill
    // the gap that the next part depends on.
    auto openAtEnd = [&] {
        kayg.close();
        kayg.setSelectSql(columns + QStringLiteral("  ORDER by KAY_IDN"));
        kayg.setEndReading(reading);
        kayg.open();
        kayg.last();
    };
    auto key = [&] { return kayg.value(QStringLiteral("KAY_IDN")).toInt(); };
    // Both ends are included, and the sign of step gives the direction: ids(30, 1, -1) counts down
    // from 30 to 1.
    auto ids = [](int from, int to, int step) {
        std::vector<int> out;
        for (int i = from; step > 0 ? i <= to : i >= to; i += step)
            out.push_back(i);
        return out;
    };
    const int adi = 3;
    // The sizes cover a single row, a small block, the two values around the point where one block
    // reaches the whole listing, and one larger than the listing.
    for (int block : {1, 4, kRows - 1, kRows, 100}) {
        SCOPED_TRACE(block);
        kayg.setFetchBlock(block);
        openAtEnd();
        // The row count and the position come from the count statement, so they are right while
        // rows in the middle are still unread.
        EXPECT_EQ(kayg.rowCount(), kRows);
        EXPECT_EQ(kayg.recNo(), kRows);
        EXPECT_EQ(key(), kRows);
        EXPECT_TRUE(kayg.allRowsKnown());
        // Only a block from each end is fetched (the whole listing when that
        // is hardly more).
        const bool between = kRows > 1 + block;
        EXPECT_EQ(kayg.textAt(kRows / 2, adi).isEmpty(), between);
        std::vector<int> back{key()};
        while (kayg.prior())
            back.push_back(key());
        EXPECT_EQ(back, ids(kRows, 1, -1));
        EXPECT_EQ(kayg.recNo(), 1);

        openAtEnd();
        std::vector<int> forward;
        // Walking forward crosses from rows read at the start into those already read from the
        // end. A row fetched from both sides would appear twice in the list.
        for (bool ok = kayg.first(); ok && !kayg.eof(); ok = kayg.next())
            forward.push_back(key());
        EXPECT_EQ(forward, ids(1, kRows, 1));

        // Straight into the middle, then on to the end and back.
        openAtEnd();
        // moveTo() counts from 0 and recNo() from 1, so moveTo(19) lands on key 20 and moveTo(5)
        // gives record 6.
        ASSERT_TRUE(kayg.moveTo(19));
        EXPECT_EQ(key(), 20);
        EXPECT_EQ(kayg.textAt(19, adi), QStringLiteral("ÜRÜN 20"));
        ASSERT_TRUE(kayg.moveTo(5));
        EXPECT_EQ(kayg.recNo(), 6);
        std::vector<int> rest;
        // The current row is taken before the first move, so the list starts with key 6 and runs
        // to 30 across whatever is still unread.
        do
            rest.push_back(key());
        while (kayg.next());
        EXPECT_EQ(rest, ids(6, kRows, 1));
        // The rows still between (here before the sixth) come when asked for.
        for (int row = 0; row < kRows; ++row) {
            EXPECT_TRUE(kayg.fetchRow(row));
            EXPECT_EQ(kayg.textAt(row, adi), QStringLiteral("ÜRÜN %1").arg(row + 1)) << row;
        }
        EXPECT_EQ(kayg.rowCount(), kRows);
        // Fetching single rows must not move the current one, which is still the last row reached
        // by the walk above.
        EXPECT_EQ(key(), kRows);

        openAtEnd();
        EXPECT_TRUE(kayg.locate(QStringLiteral("KAY_IDN"), 12));
        EXPECT_EQ(kayg.recNo(), 12);
    }

    // Deleting the newest row and storing a new one: positions stay whole.
    kayg.setFetchBlock(4);
    openAtEnd();
    // With a block of 4 the middle is unread at this point, so the counted total has to be
    // adjusted together with the rows that are held.
    kayg.remove();
    EXPECT_EQ(kayg.rowCount(), kRows - 1);
    EXPECT_EQ(key(), kRows - 1);
    kayg.append();
    kayg.setValue(QStringLiteral("ADI"), QStringLiteral("YENİ"));
    kayg.post();
    EXPECT_EQ(kayg.rowCount(), kRows);
    EXPECT_EQ(kayg.recNo(), kRows);
    kayg.applyAndCommit();
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS where KAY_IDN = 30"), 0);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS where ADI = 'YENİ'"), 1);
    std::vector<int> back;
    do
        back.push_back(key());
    while (kayg.prior());
    EXPECT_EQ(back.size(), size_t(kRows));
    // The first entry is the new row with its generated key and is skipped. The rest must run from
    // 29 down to 1, without the deleted 30.
    EXPECT_EQ(std::vector<int>(back.begin() + 1, back.end()), ids(kRows - 1, 1, -1));

    // Forward only: counted without fetching, read once with one row kept;
    // first() reads again from the start.
    Dataset once(*working, weighingRecordsDefinition());
    once.setSelectSql(columns + QStringLiteral("  ORDER by KAY_IDN"));
    once.setEndReading(reading);
    once.setForwardOnly(true);
    once.open();
    // The total comes from the count statement, and rowCount() still reports the one row fetched
    // by opening.
    EXPECT_EQ(once.countAllRows(), kRows);
    EXPECT_EQ(once.rowCount(), 1);
    int seen = 0, previous = 0;
    for (bool ok = once.first(); ok && !once.eof(); ok = once.next()) {
        ++seen;
        // Strictly rising keys, together with the final count of 30, show that no row was skipped
        // or given twice.
        EXPECT_GT(once.value(QStringLiteral("KAY_IDN")).toInt(), previous);
        previous = once.value(QStringLiteral("KAY_IDN")).toInt();
        EXPECT_EQ(once.recNo(), seen);
    }
    EXPECT_EQ(seen, kRows);
    // rowCount() tells how many rows have been read so far, even though only the current one is
    // kept.
    EXPECT_EQ(once.rowCount(), kRows);
    EXPECT_TRUE(once.first());
    EXPECT_EQ(once.value(QStringLiteral("KAY_IDN")).toInt(), 1);
}
