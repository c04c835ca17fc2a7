// The weighing listings and totals of the reports screen: their select
// statements, exactly as the station runs them, and how each opens its dataset.
#pragma once

#include "store/store.h"

#include <QDate>
#include <QString>

namespace velmora::reports {

enum class WeighingListing {
    All,   // "Tüm Kayıtlar"
    Day,   // "Tarihe göre": one day, the current date
    Range, // "İki tarih arası": start date to current date, both included
};

enum class WeighingTotal {
    ByProductDay,   // "Ürün adına göre"
    ByOperatorDay,  // "Personele Göre"
    ByProductRange, // "Ürün adına göre İTA"
    ByOperatorRange // "Personele göre İTA"
};

QString listingSql(WeighingListing listing);
// How the listing's rows are counted and read from their end (newest first,
// by the descending index on KAY_IDN), so that moving to the last row does not
// fetch every row before it.
store::Dataset::EndReading listingEndReading(WeighingListing listing);
QString totalSql(WeighingTotal total);
// The listing mode text the screen shows for a listing.
QString listingModeText(WeighingListing listing);

// Closes the weighing records dataset, sets the listing's statement and its
// date parameters (each day at midnight), opens it and moves to its last row:
// the rows are counted and the last ones read from the end; the rows between
// are fetched when they are asked for. `currentDay` is the day of the one-day listing and
// the end of the range; `startDay` the start of the range.
void openWeighingListing(store::Dataset &weighings, WeighingListing listing, const QDate &startDay,
                         const QDate &currentDay);
// The same statement, end reading and parameters, set on a closed dataset
// without opening it.
void setWeighingListing(store::Dataset &weighings, WeighingListing listing, const QDate &startDay,
                        const QDate &currentDay);

// Closes the summary dataset, sets the total's statement and parameters, opens
// it, applies, refreshes and moves to its last row.
void openWeighingTotal(store::Dataset &summary, WeighingTotal total, const QDate &startDay,
                       const QDate &currentDay);

} // namespace velmora::reports
