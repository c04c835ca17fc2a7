// A weighing listing asked for from outside the screen (velmora-tool export and
// report): which listing, on which database.
#pragma once

#include "reports/listings.h"
#include "store/store.h"

#include <QDate>
#include <QStringList>
#include <memory>

namespace velmora::reports {

struct ListingRequest {
    QString database;
    WeighingListing listing = WeighingListing::All;
    QDate startDay;   // --from
    QDate currentDay; // --day, --to
    QString output;   // the file written
};

// The working connection and the weighing records dataset of one request,
// opened on the listing at its first row, forward only (one row kept at a
// time: a listing of any length is read in the same memory).
class OpenedListing {
public:
    // Throws store::DbError.
    explicit OpenedListing(const ListingRequest &request);
    ~OpenedListing();
    store::Dataset &weighings() { return *m_weighings; }

private:
    std::unique_ptr<store::Connection> m_connection;
    std::unique_ptr<store::Dataset> m_weighings;
};

} // namespace velmora::reports
