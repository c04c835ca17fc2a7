/*
 * Reads the listing options into a request in two passes. The first checks the dates and that
 * exactly one selection is made, reporting each error through the CommandLine; the second sets the
 * listing kind and its days. The caller constructs the CommandLine, and this code adds the options
 * and parses.
 */
#include "tool/listingarguments.h"

#include <QDate>

namespace velmora::tool {

namespace {

// A day that does not exist, such as 31.02.2023, fails and leaves an invalid date in out.
bool readDay(const QString &text, QDate *out)
{
    *out = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return out->isValid();
}

} // namespace

bool readListingRequest(CommandLine &line, const QStringList &args, const char *outputOption,
                        reports::ListingRequest *request)
{
    line.add(kDatabaseOption);
    line.addFlag("all");
    line.addValue("day", "DD.MM.YYYY");
    line.addValue("from", "DD.MM.YYYY");
    line.addValue("to", "DD.MM.YYYY");
    line.addValue(outputOption, "FILE");
    if (!line.parse(args))
        return false;
    const auto wrong = [&line](const QString &what) {
        line.usageError(what);
        return false;
    };
    // Every given date is checked here, so the readDay() calls at the end can ignore their result.
    for (const char *option : {"day", "from", "to"}) {
        QDate d;
        if (line.isSet(option) && !readDay(line.value(option), &d))
            return wrong(QStringLiteral("--%1: '%2' is not a date DD.MM.YYYY").arg(QLatin1String(option), line.value(option)));
    }
    const bool from = line.isSet("from"), to = line.isSet("to");
    if (from != to)
        return wrong(QStringLiteral("--from and --to go together"));
    // from stands for the whole pair, since a lone --from or --to was refused above. --all with
    // --day gives 2 and no selection gives 0; both are refused below.
    const int selections = int(line.isSet("all")) + int(line.isSet("day")) + int(from);
    // Filled in before the remaining checks, so a false return can leave the request partly
    // written.
    request->database = line.value("db");
    request->output = line.value(outputOption);
    if (request->database.isEmpty())
        return wrong(QStringLiteral("--db PATH is missing"));
    if (selections != 1)
        return wrong(QStringLiteral("choose one of --all, --day DATE, --from DATE --to DATE"));
    if (request->output.isEmpty())
        return wrong(QStringLiteral("--%1 FILE is missing").arg(QLatin1String(outputOption)));
    if (line.isSet("day")) {
        request->listing = reports::WeighingListing::Day;
        readDay(line.value("day"), &request->currentDay);
    } else if (from) {
        request->listing = reports::WeighingListing::Range;
        readDay(line.value("from"), &request->startDay);
        readDay(line.value("to"), &request->currentDay);
    } else {
        request->listing = reports::WeighingListing::All;
    }
    return true;
}

} // namespace velmora::tool
