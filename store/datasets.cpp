#include "store/datasets.h"

#include <QFileInfo>

namespace velmora::store {

namespace {

QStringList stokColumns()
{
    return {QStringLiteral("STK_IDN"), QStringLiteral("SONGIRISTAR"), QStringLiteral("STOK_BARKOD"),
            QStringLiteral("STK_ADI"), QStringLiteral("STK_GRUBU"), QStringLiteral("TOPTANCI"),
            QStringLiteral("KDV"), QStringLiteral("STK_ALIS"), QStringLiteral("STK_SATIS"),
            QStringLiteral("STKSATIS2"), QStringLiteral("STOK_DEG"), QStringLiteral("MINSTOK"),
            QStringLiteral("KASIYER"), QStringLiteral("REYON"), QStringLiteral("KASAKODU"),
            QStringLiteral("KASAADI"), QStringLiteral("KARMARJI"), QStringLiteral("SATISTURU"),
            QStringLiteral("MAXSTOK"), QStringLiteral("HAMURUNKODU"), QStringLiteral("KOLIF_BARKOD"),
            QStringLiteral("KOLIFIYATIKDVSIZ"), QStringLiteral("STOK_NUM"), QStringLiteral("KOLIDEADGR"),
            QStringLiteral("STOK_MEVCUTU"), QStringLiteral("NETF")};
}

QStringList stokNotNull()
{
    return {QStringLiteral("STK_IDN"), QStringLiteral("STOK_BARKOD"), QStringLiteral("STK_ADI"),
            QStringLiteral("KDV"), QStringLiteral("STK_ALIS"), QStringLiteral("STK_SATIS")};
}

// KAY_IDN, TARIH and the 15 sales columns of GUNLUKSATIS, with ADI among them.
QStringList salesRowColumns()
{
    return {QStringLiteral("KAY_IDN"), QStringLiteral("TARIH"), QStringLiteral("SATISNO"),
            QStringLiteral("BARKODNO"), QStringLiteral("ADI"), QStringLiteral("SATIS_FIYATI"),
            QStringLiteral("ALISFIYATI"), QStringLiteral("SATISTUTARI"), QStringLiteral("ISKORANI"),
            QStringLiteral("KAR_ORANI"), QStringLiteral("GRUBU"), QStringLiteral("KASIYER"),
            QStringLiteral("SATIS_ADEDI"), QStringLiteral("STOKMEVCUTU"), QStringLiteral("KDV"),
            QStringLiteral("NETF"), QStringLiteral("STK_GRUBU"), QStringLiteral("KAYSE")};
}

} // namespace

DatasetDefinition productMaintenanceDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("sm");
    d.table = QStringLiteral("STOK");
    d.selectSql = QStringLiteral("select * from STOK order by STK_IDN");
    d.key = QStringLiteral("STK_IDN");
    d.modifyColumns = stokColumns();
    d.refreshColumns = stokColumns();
    d.cached = true;
    d.notNullColumns = stokNotNull();
    return d;
}

DatasetDefinition productListDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("qb");
    d.table = QStringLiteral("STOK");
    d.selectSql = QStringLiteral("select * from STOK  ORDER BY STK_ADI");
    d.key = QStringLiteral("STK_IDN");
    d.modifyColumns = {QStringLiteral("STOK_BARKOD"), QStringLiteral("STK_ADI"), QStringLiteral("STOK_NUM"),
                       QStringLiteral("STK_SATIS"), QStringLiteral("STOK_MEVCUTU"), QStringLiteral("STK_IDN")};
    d.refreshColumns = stokColumns();
    d.refreshColumns.removeAll(QStringLiteral("NETF"));
    d.cached = true;
    d.notNullColumns = stokNotNull();
    return d;
}

DatasetDefinition weighingRecordsDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("kayg");
    d.table = QStringLiteral("GUNLUKSATIS");
    d.selectSql = QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS");
    d.key = QStringLiteral("KAY_IDN");
    d.modifyColumns = {QStringLiteral("KAY_IDN"), QStringLiteral("TARIH"), QStringLiteral("SAAT"),
                       QStringLiteral("ADI"), QStringLiteral("AGIRLIK"), QStringLiteral("TUTAR"),
                       QStringLiteral("PERSONEL")};
    d.refreshColumns = salesRowColumns();
    d.refreshColumns << QStringLiteral("SAAT") << QStringLiteral("AGIRLIK") << QStringLiteral("TUTAR")
                     << QStringLiteral("PERSONEL");
    d.cached = true;
    d.generatorColumn = QStringLiteral("KAY_IDN");
    d.generator = QStringLiteral("GUNLUKSATIS_KAY_IDN_GEN");
    d.notNullColumns = {QStringLiteral("KAY_IDN")};
    return d;
}

DatasetDefinition scaleSettingsDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("TAKAS");
    d.table = QStringLiteral("TAKAS");
    d.selectSql = QStringLiteral("select BARKODNO, ADI ,GRUBU, KASIYER, TOPTANCI, TARIH from TAKAS");
    d.key = QStringLiteral("BARKODNO");
    d.modifyColumns = {QStringLiteral("BARKODNO"), QStringLiteral("ADI"), QStringLiteral("GRUBU"),
                       QStringLiteral("KASIYER"), QStringLiteral("TOPTANCI"), QStringLiteral("TARIH")};
    d.refreshColumns = {QStringLiteral("TARIH"), QStringLiteral("SAAT"), QStringLiteral("SATISNO"),
                        QStringLiteral("BARKODNO"), QStringLiteral("ADI"), QStringLiteral("SATIS_ADEDI"),
                        QStringLiteral("SATIS_FIYATI"), QStringLiteral("ALISTUTARI"), QStringLiteral("SATISTUTARI"),
                        QStringLiteral("ISKTUTARI"), QStringLiteral("KAR_ORANI"), QStringLiteral("DURUMU"),
                        QStringLiteral("TOPTANCI"), QStringLiteral("GRUBU"), QStringLiteral("KASIYER")};
    d.cached = true;
    d.notNullColumns = {QStringLiteral("ADI")};
    return d;
}

DatasetDefinition summaryDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("summary");
    d.table = QStringLiteral("GUNLUKSATIS");
    d.selectSql = QStringLiteral("select * from GUNLUKSATIS");
    d.key = QStringLiteral("KAY_IDN");
    d.modifyColumns = salesRowColumns();
    d.refreshColumns = salesRowColumns();
    d.cached = true;
    d.readOnly = true;
    return d;
}

DatasetDefinition databasePathDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("VERI");
    d.table = QStringLiteral("VERI");
    d.selectSql = QStringLiteral("select * from VERI");
    d.key = QStringLiteral("VERID");
    d.modifyColumns = {QStringLiteral("VERID"), QStringLiteral("YOL")};
    d.refreshColumns = d.modifyColumns;
    d.cached = true;
    d.notNullColumns = {QStringLiteral("VERID")};
    return d;
}

DatasetDefinition userDefinition()
{
    DatasetDefinition d;
    d.name = QStringLiteral("SIFRE");
    d.table = QStringLiteral("SIFRE");
    d.selectSql = QStringLiteral("select * from SIFRE");
    d.key = QStringLiteral("SIFID");
    d.modifyColumns = {QStringLiteral("SIFID"), QStringLiteral("AD"), QStringLiteral("SOYAD"),
                       QStringLiteral("KULLANICIADI"), QStringLiteral("SIFRE"), QStringLiteral("SATIS"),
                       QStringLiteral("ALIS"), QStringLiteral("AYARLAR"), QStringLiteral("NAKITGIRIS"),
                       QStringLiteral("NAKITCIKIS"), QStringLiteral("KASASILME"), QStringLiteral("NAKITDEVRI"),
                       QStringLiteral("YEDEKLEME"), QStringLiteral("GERIALMA"), QStringLiteral("TANIMLAMA"),
                       QStringLiteral("GUNCELLEME"), QStringLiteral("STOKGIRISI"), QStringLiteral("STOKCIKISI"),
                       QStringLiteral("STOKDURUMU"), QStringLiteral("TAHSILAT"), QStringLiteral("ODEME"),
                       QStringLiteral("ALISRAPORU"), QStringLiteral("SATISRAPORU")};
    d.refreshColumns = d.modifyColumns;
    d.cached = false;
    d.notNullColumns = {QStringLiteral("SIFID")};
    return d;
}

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
