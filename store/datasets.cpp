#include "store/datasets.h"

#include <QFileInfo>

namespace velmora::store {

namespace {

// Column lists shared by several datasets, in the order of their tables:
// every STOK column but NETF (the product list does not read it back), the
// columns a product must have, and the sales row of GUNLUKSATIS.
#define VELMORA_STOK_COLUMNS                                                                                   \
    "STK_IDN SONGIRISTAR STOK_BARKOD STK_ADI STK_GRUBU TOPTANCI KDV STK_ALIS STK_SATIS STKSATIS2 STOK_DEG "      \
    "MINSTOK KASIYER REYON KASAKODU KASAADI KARMARJI SATISTURU MAXSTOK HAMURUNKODU KOLIF_BARKOD "                 \
    "KOLIFIYATIKDVSIZ STOK_NUM KOLIDEADGR STOK_MEVCUTU"
#define VELMORA_STOK_REQUIRED "STK_IDN STOK_BARKOD STK_ADI KDV STK_ALIS STK_SATIS"
// KAY_IDN, TARIH and the 15 sales columns, with ADI among them.
#define VELMORA_SALES_ROW_COLUMNS                                                                              \
    "KAY_IDN TARIH SATISNO BARKODNO ADI SATIS_FIYATI ALISFIYATI SATISTUTARI ISKORANI KAR_ORANI GRUBU KASIYER "    \
    "SATIS_ADEDI STOKMEVCUTU KDV NETF STK_GRUBU KAYSE"

// One dataset a row. Column lists are names separated by spaces; `modify` is
// what inserts and updates write, in order (empty: never writes); `refresh`
// is what a posted row is read back with (null: the modify columns).
struct DatasetRow {
    const char *name;
    const char *table;
    const char *selectSql;
    const char *key;
    const char *modify;
    const char *refresh;
    bool cached;
    bool readOnly;
    const char *generatorColumn; // filled from `generator` at post when NULL
    const char *generator;
    const char *notNull;
    const char *titleColumn; // names a row for the operator
    const char *rowNoun;
};

// The rows of kDatasets, in order.
enum Which { ProductMaintenance, ProductList, WeighingRecords, ScaleSettings, Summary, DatabasePath, Users };

constexpr DatasetRow kDatasets[] = {
    // name, table, select, key
    //   modify
    //   refresh (null: as modify)
    //   cached, read-only, generator column, generator, not null
    {"sm", "STOK", "select * from STOK order by STK_IDN", "STK_IDN",
     VELMORA_STOK_COLUMNS " NETF",
     nullptr,
     true, false, nullptr, nullptr, VELMORA_STOK_REQUIRED, "STK_ADI", "ürün"},
    {"qb", "STOK", "select * from STOK  ORDER BY STK_ADI COLLATE PXW_TURK", "STK_IDN",
     "STOK_BARKOD STK_ADI STOK_NUM STK_SATIS STOK_MEVCUTU STK_IDN",
     VELMORA_STOK_COLUMNS,
     true, false, nullptr, nullptr, VELMORA_STOK_REQUIRED, "STK_ADI", "ürün"},
    {"kayg", "GUNLUKSATIS", "select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS", "KAY_IDN",
     "KAY_IDN TARIH SAAT ADI AGIRLIK TUTAR PERSONEL",
     VELMORA_SALES_ROW_COLUMNS " SAAT AGIRLIK TUTAR PERSONEL",
     true, false, "KAY_IDN", "GUNLUKSATIS_KAY_IDN_GEN", "KAY_IDN", "ADI", "tartım"},
    {"TAKAS", "TAKAS", "select BARKODNO, ADI ,GRUBU, KASIYER, TOPTANCI, TARIH from TAKAS", "BARKODNO",
     "BARKODNO ADI GRUBU KASIYER TOPTANCI TARIH",
     "TARIH SAAT SATISNO BARKODNO ADI SATIS_ADEDI SATIS_FIYATI ALISTUTARI SATISTUTARI ISKTUTARI KAR_ORANI DURUMU "
     "TOPTANCI GRUBU KASIYER",
     true, false, nullptr, nullptr, "ADI", "ADI", "terazi ayarı"},
    {"summary", "GUNLUKSATIS", "select * from GUNLUKSATIS", "KAY_IDN",
     VELMORA_SALES_ROW_COLUMNS,
     nullptr,
     true, true, nullptr, nullptr, "", nullptr, nullptr},
    {"VERI", "VERI", "select * from VERI", "VERID",
     "VERID YOL",
     nullptr,
     true, false, nullptr, nullptr, "VERID", "YOL", "veritabanı yolu"},
    {"SIFRE", "SIFRE", "select * from SIFRE", "SIFID",
     "SIFID AD SOYAD KULLANICIADI SIFRE SATIS ALIS AYARLAR NAKITGIRIS NAKITCIKIS KASASILME NAKITDEVRI YEDEKLEME "
     "GERIALMA TANIMLAMA GUNCELLEME STOKGIRISI STOKCIKISI STOKDURUMU TAHSILAT ODEME ALISRAPORU SATISRAPORU",
     nullptr,
     false, false, nullptr, nullptr, "SIFID", "KULLANICIADI", "kullanıcı"},
};
static_assert(sizeof(kDatasets) / sizeof(kDatasets[0]) == Users + 1, "one row for each dataset");

#undef VELMORA_STOK_COLUMNS
#undef VELMORA_STOK_REQUIRED
#undef VELMORA_SALES_ROW_COLUMNS

QStringList columns(const char *names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

DatasetDefinition definitionOf(Which which)
{
    const DatasetRow &row = kDatasets[which];
    DatasetDefinition d;
    d.name = QString::fromLatin1(row.name);
    d.table = QString::fromLatin1(row.table);
    d.selectSql = QString::fromLatin1(row.selectSql);
    d.key = QString::fromLatin1(row.key);
    d.modifyColumns = columns(row.modify);
    d.refreshColumns = row.refresh ? columns(row.refresh) : d.modifyColumns;
    d.cached = row.cached;
    d.readOnly = row.readOnly;
    if (row.generatorColumn)
        d.generatorColumn = QString::fromLatin1(row.generatorColumn);
    if (row.generator)
        d.generator = QString::fromLatin1(row.generator);
    d.notNullColumns = columns(row.notNull);
    if (row.titleColumn)
        d.titleColumn = QString::fromLatin1(row.titleColumn);
    if (row.rowNoun)
        d.rowNoun = QString::fromUtf8(row.rowNoun);
    return d;
}

} // namespace

DatasetDefinition productMaintenanceDefinition() { return definitionOf(ProductMaintenance); }
DatasetDefinition productListDefinition() { return definitionOf(ProductList); }
DatasetDefinition weighingRecordsDefinition() { return definitionOf(WeighingRecords); }
DatasetDefinition scaleSettingsDefinition()
{
    DatasetDefinition d = definitionOf(ScaleSettings);
    d.singleRow = true; // BARKODNO is the value sent to the scale and may be empty
    return d;
}
DatasetDefinition summaryDefinition() { return definitionOf(Summary); }
DatasetDefinition databasePathDefinition() { return definitionOf(DatabasePath); }
DatasetDefinition userDefinition() { return definitionOf(Users); }

QString workingDatabaseOf(Connection &login)
{
    const auto rows = login.query(databasePathDefinition().selectSql);
    if (rows.empty())
        return QString();
    return resolveDatabasePath(rows.front().value(QStringLiteral("YOL")).toString(), login.databaseName());
}

bool sameDatabase(const QString &a, const QString &b)
{
    if (isLocalDatabase(a) && isLocalDatabase(b)) {
        const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
        if (!ca.isEmpty() && !cb.isEmpty())
            return ca == cb;
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    }
    return a == b;
}

StationData::StationData()
    : sm(working, productMaintenanceDefinition())
    , qb(working, productListDefinition())
    , kayg(working, weighingRecordsDefinition())
    , scaleSettings(working, scaleSettingsDefinition())
    , summary(working, summaryDefinition())
    , databasePath(login, databasePathDefinition())
    , users(login, userDefinition())
{
    reconnector.watch(login);
    reconnector.watch(working);
}

void StationData::openLogin(const ConnectionSettings &settings)
{
    login.setDatabaseName(settings.defaultDatabase);
    working.setDatabaseName(settings.defaultDatabase);
    login.open(settings);
    working.open(settings);
    databasePath.open();
    users.open();
}

void StationData::openWorking(const QString &path, const ConnectionSettings &settings)
{
    working.close();
    working.setDatabaseName(path);
    working.open(settings);
    sm.open();
    qb.open();
    scaleSettings.open();
    kayg.open();
}

} // namespace velmora::store
