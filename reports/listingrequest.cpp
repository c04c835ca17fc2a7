#include "reports/listingrequest.h"

#include "core/formats.h"
#include "store/datasets.h"

namespace velmora::reports {

namespace {
bool readDay(const QString &text, QDate *out)
{
    *out = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return out->isValid();
}
} // namespace

QString ListingRequest::parse(const QStringList &args, const QString &outputOption)
{
    int selections = 0;
    bool from = false, to = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--all")) {
            listing = WeighingListing::All;
            ++selections;
        } else if (a == QLatin1String("--db") || a == outputOption || a == QLatin1String("--day")
                   || a == QLatin1String("--from") || a == QLatin1String("--to")) {
            if (!hasValue)
                return QStringLiteral("%1 needs a value").arg(a);
            const QString v = args[++i];
            if (a == QLatin1String("--db")) {
                database = v;
            } else if (a == outputOption) {
                output = v;
            } else {
                QDate d;
                if (!readDay(v, &d))
                    return QStringLiteral("%1: '%2' is not a date DD.MM.YYYY").arg(a, v);
                if (a == QLatin1String("--day")) {
                    listing = WeighingListing::Day;
                    currentDay = d;
                    ++selections;
                } else if (a == QLatin1String("--from")) {
                    startDay = d;
                    from = true;
                } else {
                    currentDay = d;
                    to = true;
                }
            }
        } else {
            return QStringLiteral("unknown argument: %1").arg(a);
        }
    }
    if (from || to) {
        if (!(from && to))
            return QStringLiteral("--from and --to go together");
        listing = WeighingListing::Range;
        ++selections;
    }
    if (database.isEmpty())
        return QStringLiteral("--db PATH is missing");
    if (selections != 1)
        return QStringLiteral("choose one of --all, --day DATE, --from DATE --to DATE");
    if (output.isEmpty())
        return QStringLiteral("%1 FILE is missing").arg(outputOption);
    return {};
}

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
    m_weighings = std::make_unique<store::Dataset>(*m_connection, store::weighingRecordsDefinition());
    openWeighingListing(*m_weighings, request.listing, request.startDay, request.currentDay);
}

OpenedListing::~OpenedListing()
{
    m_weighings.reset();
    if (m_connection && m_connection->isOpen())
        m_connection->close();
}

} // namespace velmora::reports
