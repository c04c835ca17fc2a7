// The datasets over a real embedded database: reading, editing, the change
// cache and its apply, refresh, locate, and the values as they cross.
#include "store_fixture.h"

#include <QDate>

using namespace velmora::store;
using velmora::store::testing::FreshDatabase;

namespace {

class DatasetTest : public FreshDatabase {
protected:
    void addProduct(int id, const QString &barcode, const QString &name, double price,
                    const QString &saleType = QStringLiteral("KİLO"))
    {
        sql(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                           "values (:ID, :B, :N, 1, 0, :P, :T)"),
            {{"ID", id}, {"B", barcode}, {"N", name}, {"P", price}, {"T", saleType}});
    }

    // Starts a weighing row as the main screen does.
    void startWeighing(Dataset &kayg, const QString &name, double kg, const QDateTime &at)
    {
        kayg.append();
        kayg.setValue("PERSONEL", "ali");
        kayg.setValue("TARIH", at.date());
        kayg.setValue("SAAT", at);
        kayg.setValue("AGIRLIK", kg);
        kayg.setValue("ADI", name);
        kayg.setValue("TUTAR", 12.34);
    }
};

TEST_F(DatasetTest, WeighingPostedAppliedAndRefreshedReadsBackExactly)
{
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    EXPECT_TRUE(kayg.isEmpty());
    const QDateTime at(QDate(2026, 12, 17), QTime(23, 59, 7));
    startWeighing(kayg, QStringLiteral("BEYAZ PEYNİR"), 1.2345, at);
    kayg.post();
    EXPECT_EQ(kayg.value("KAY_IDN").toInt(), 1);
    EXPECT_EQ(kayg.pendingCount(), 1);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 0); // cached: nothing sent yet
    kayg.applyAndCommit();
    EXPECT_EQ(kayg.pendingCount(), 0);
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 1); // durable at once
    kayg.refresh();
    EXPECT_EQ(kayg.text("AGIRLIK"), QStringLiteral("1,235"));
    EXPECT_EQ(kayg.value("ADI").toString(), QStringLiteral("BEYAZ PEYNİR"));
    EXPECT_EQ(kayg.value("SAAT").toDateTime(), at);
    EXPECT_EQ(kayg.value("TARIH").toDateTime(), QDateTime(at.date(), QTime(0, 0)));
    EXPECT_EQ(kayg.text("TARIH"), QStringLiteral("17.12.2026"));
    EXPECT_EQ(kayg.text("SAAT"), QStringLiteral("17.12.2026 23:59:07"));
    EXPECT_DOUBLE_EQ(kayg.value("TUTAR").toDouble(), 12.34);
}

TEST_F(DatasetTest, ProductListReadsInOrderOnDemand)
{
    addProduct(1, "00001", "DOMATES", 22.9);
    addProduct(2, "00002", "ARMUT", 30);
    addProduct(3, "00003", "ŞEFTALİ", 41.5);
    Dataset qb(*working, productListDefinition());
    qb.open();
    EXPECT_EQ(qb.rowCount(), 1); // fetched on demand
    QStringList names;
    for (qb.first(); !qb.eof(); qb.next())
        names << qb.value("STK_ADI").toString();
    EXPECT_EQ(names, (QStringList{"ARMUT", "DOMATES", "ŞEFTALİ"}));
    EXPECT_EQ(qb.rowCount(), 3);
}

} // namespace
