#include "reports/listings.h"

#include "core/formats.h"

#include <QDateTime>

namespace velmora::reports {

QString listingSql(WeighingListing listing)
{
    switch (listing) {
    case WeighingListing::All:
        return QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  ORDER by KAY_IDN");
    case WeighingListing::Day:
        return QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  where tarih=:tar order by KAY_IDN");
    case WeighingListing::Range:
        return QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS  where tarih BETWEEN :DT_BTARIH AND :DT_STARIH  order by KAY_IDN");
    }
    return {};
}

store::Dataset::EndReading listingEndReading(WeighingListing listing)
{
    const QString columns = QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS");
    QString where;
    switch (listing) {
    case WeighingListing::All:
        break;
    case WeighingListing::Day:
        where = QStringLiteral("tarih=:tar");
        break;
    case WeighingListing::Range:
        where = QStringLiteral("tarih BETWEEN :DT_BTARIH AND :DT_STARIH");
        break;
    }
    const QString newestFirst = QStringLiteral(" order by KAY_IDN desc");
    const QString before = QStringLiteral("KAY_IDN < :KAY_IDN");
    store::Dataset::EndReading r;
    r.countSql = QStringLiteral("select count(*) from GUNLUKSATIS") + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
    r.lastRowsSql = columns + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where) + newestFirst;
    r.rowsBeforeSql = columns + QStringLiteral(" where ") + (where.isEmpty() ? before : where + QStringLiteral(" and ") + before)
                      + newestFirst;
    return r;
}

// The weight of a group in kilograms, exact to the gram for any range the
// table holds: in the database's dialect 1 sum(AGIRLIK) is a 32-bit scaled
// numeric that overflows at 2,147,483.647 kg, and there is no 64-bit integer.
// Each weight becomes its whole grams (an integral double), whose sum is
// exact up to 2^53 grams; one division gives the kilograms back.
#define VELMORA_GRAM_SUM "sum(round(cast(AGIRLIK as double precision) * 1000)) / 1000"

// Totals are ordered as a Turkish reader expects (Ç after C, İ after I, ...)
// by the PXW_TURK collation, which keeps letter case: ELMA and Elma stay two
// groups, since the grouping itself compares the names exactly.
QString totalSql(WeighingTotal total)
{
    switch (total) {
    case WeighingTotal::ByProductDay:
        return QStringLiteral("select ADI URUN_ADI, " VELMORA_GRAM_SUM " TOPLAM_AGIRLIK from gunluksatis where tarih=:tar   group by ADI  order by ADI COLLATE PXW_TURK");
    case WeighingTotal::ByOperatorDay:
        return QStringLiteral("select PERSONEL PERSONEL, " VELMORA_GRAM_SUM " TOPLAM_AGIRLIK from gunluksatis where tarih=:tar  group by PERSONEL  order by PERSONEL COLLATE PXW_TURK");
    case WeighingTotal::ByProductRange:
        return QStringLiteral("select ADI URUN_ADI, " VELMORA_GRAM_SUM " TOPLAM_AGIRLIK from gunluksatis where tarih BETWEEN :DT_BTARIH AND :DT_STARIH    group by ADI  order by ADI COLLATE PXW_TURK");
    case WeighingTotal::ByOperatorRange:
        return QStringLiteral("select PERSONEL PERSONEL, " VELMORA_GRAM_SUM " TOPLAM_AGIRLIK from gunluksatis where tarih BETWEEN :DT_BTARIH AND :DT_STARIH   group by PERSONEL  order by PERSONEL COLLATE PXW_TURK");
    }
    return {};
}

#undef VELMORA_GRAM_SUM

QString listingModeText(WeighingListing listing)
{
    switch (listing) {
    case WeighingListing::All:
        return QStringLiteral("İslem sekli tum kayitlar");
    case WeighingListing::Day:
        return QStringLiteral("İslem sekli tarihe gore");
    case WeighingListing::Range:
        return QStringLiteral("İslem sekli iki tarih arası");
    }
    return {};
}

namespace {

// The day at 00:00 as the database holds it: a calendar value, so a day whose
// local midnight a daylight-saving change skips is still asked for.
QVariant midnight(const QDate &day)
{
    return calendarDateTime(day);
}

void setDayParams(store::Dataset &ds, bool range, const QDate &startDay, const QDate &currentDay)
{
    if (range) {
        ds.setParam(QStringLiteral("DT_BTARIH"), midnight(startDay));
        ds.setParam(QStringLiteral("DT_STARIH"), midnight(currentDay));
    } else {
        ds.setParam(QStringLiteral("tar"), midnight(currentDay));
    }
}

} // namespace

void openWeighingListing(store::Dataset &weighings, WeighingListing listing, const QDate &startDay,
                         const QDate &currentDay)
{
    weighings.close();
    setWeighingListing(weighings, listing, startDay, currentDay);
    weighings.open();
    weighings.last();
}

void setWeighingListing(store::Dataset &weighings, WeighingListing listing, const QDate &startDay,
                        const QDate &currentDay)
{
    weighings.setSelectSql(listingSql(listing));
    weighings.setEndReading(listingEndReading(listing));
    if (listing != WeighingListing::All)
        setDayParams(weighings, listing == WeighingListing::Range, startDay, currentDay);
}

void openWeighingTotal(store::Dataset &summary, WeighingTotal total, const QDate &startDay,
                       const QDate &currentDay)
{
    const bool range = total == WeighingTotal::ByProductRange || total == WeighingTotal::ByOperatorRange;
    summary.close();
    summary.setSelectSql(totalSql(total));
    setDayParams(summary, range, startDay, currentDay);
    summary.open();
    summary.apply();
    summary.refresh();
    summary.last();
}

} // namespace velmora::reports
