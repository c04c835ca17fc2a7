#include "reports/listingrequest.h"

#include "core/formats.h"
#include "store/datasets.h"

namespace velmora::reports {

OpenedListing::OpenedListing(const ListingRequest &request)
{
    store::prepareEmbeddedEngine();
    store::ConnectionSettings settings = store::ConnectionSettings::load();
    settings.defaultDatabase = request.database;
    m_connection = std::make_unique<store::Connection>(store::TransactionKind::Working);
    m_connection->setDatabaseName(request.database);
    m_connection->open(settings);
    // The weighings are in the working database that VERI.YOL names, as on the
    // reports screen; without a VERI row, in --db itself.
    const QString working = store::workingDatabaseOf(*m_connection);
    if (!working.isEmpty() && !store::sameDatabase(working, request.database)) {
        m_connection->close();
        m_connection->setDatabaseName(working);
        m_connection->open(settings);
    }
    // Read once from the first row to the last, one row kept at a time.
    m_weighings = std::make_unique<store::Dataset>(*m_connection, store::weighingRecordsDefinition());
    setWeighingListing(*m_weighings, request.listing, request.startDay, request.currentDay);
    m_weighings->setForwardOnly(true);
    m_weighings->open();
}

OpenedListing::~OpenedListing()
{
    m_weighings.reset();
    if (m_connection && m_connection->isOpen())
        m_connection->close();
}

} // namespace velmora::reports
