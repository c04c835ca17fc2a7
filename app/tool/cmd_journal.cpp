// velmora-tool journal: lists this user's journal of weighings waiting for
// their server, or sends it, to the server each was stored for or to another
// database (a restored server, when the first is gone for good).
#include "tool/command.h"
#include "tool/commandline.h"

#include "core/formats.h"
#include "store/journal.h"
#include "store/store.h"

#include <map>

using namespace velmora;

namespace {

// Prints two header lines, then one line of eight tab-separated columns for each waiting weighing.
void show(store::Journal &journal)
{
    // Read once, so that the count printed below agrees with the lines that follow it.
    const std::vector<store::JournalEntry> entries = journal.entries();
    std::printf("station %s\n", qPrintable(journal.stationId()));
    std::printf("waiting %d\n", int(entries.size()));
    for (const store::JournalEntry &e : entries) {
        // A missing weight leaves its column empty but keeps the tab, so later columns do not
        // shift. Converted directly, it would come out as 0 and look like a real weight.
        const QString kg = e.agirlik.isNull() || !e.agirlik.isValid() ? QString()
                                                                       : formatNumber(e.agirlik.toDouble(), QStringLiteral("0.000"));
        std::printf("%s\n", QStringList{QString::number(e.sequence), e.station, e.destination, formatDateTime(e.saat),
                                        e.adi, kg, formatNumber(e.tutar, QStringLiteral("0.00")), e.personel}
                                .join(QLatin1Char('\t'))
                                .toUtf8()
                                .constData());
    }
}

// Sends the journal one destination at a time, each over its own connection. A database error on
// one route is noted and the next route is still tried; the exit code tells whether anything is
// left.
int send(store::Journal &journal, const QString &target)
{
    store::ConnectionSettings settings = store::ConnectionSettings::load();
    // Each weighing goes to the database it was stored for, or all to --db.
    std::map<QString, QString> routes; // destination in the journal -> database to open
    // emplace ignores a destination already in the map, so entries for A, A and B give two routes.
    // With --db C these are A to C and B to C: still two passes, because sendJournal picks the
    // entries by their stored destination.
    for (const store::JournalEntry &e : journal.entries())
        routes.emplace(e.destination, target.isEmpty() ? e.destination : target);
    int sent = 0, found = 0, left = 0;
    QString failure;
    for (const auto &[destination, database] : routes) {
        store::Connection server(store::TransactionKind::Working);
        server.setDatabaseName(database);
        store::SendResult r;
        try {
            server.open(settings);
            r = store::sendJournal(journal, server, destination);
            server.close();
        } catch (const store::DbError &e) {
            // The error may have come before r was filled, so what is left is counted again from
            // the journal. If only close() failed, r still holds the numbers of the finished send
            // and they are added below.
            r.left = int(journal.entries(destination).size());
            r.stoppedBy = e.message();
        }
        sent += r.sent;
        found += r.alreadyStored;
        left += r.left;
        // The reason may come from the catch above or from sendJournal itself, which can stop
        // early and report it in the result without throwing.
        if (!r.stoppedBy.isEmpty())
            failure += QStringLiteral("%1: %2\n").arg(database, r.stoppedBy);
    }
    // The counts go to standard output and the reasons to standard error, so a script can read the
    // three numbers undisturbed.
    std::printf("sent %d\nalready stored %d\nleft %d\n", sent, found, left);
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s", failure.toUtf8().constData());
    // An empty journal has no routes, so left stays 0 and the command succeeds.
    return left == 0 ? 0 : 1;
}

int run(const QStringList &args)
{
    tool::CommandLine line("journal");
    line.addFlag("show");
    line.addFlag("send");
    line.add(tool::kDatabaseOption);
    if (!line.parse(args))
        return line.exitCode();
    const bool showing = line.isSet("show"), sending = line.isSet("send");
    const QString target = line.value("db");
    // Equal when both options are given and when neither is, so this one test demands exactly one.
    if (showing == sending)
        return line.usageError(QStringLiteral("one of --show and --send"));
    if (showing && line.isSet("db"))
        return line.usageError(QStringLiteral("--db goes with --send"));
    // send() takes an empty target to mean each weighing's own destination, so an empty --db has
    // to be refused here or it would quietly act as if it were absent.
    if (sending && line.isSet("db") && target.trimmed().isEmpty())
        return line.usageError(QStringLiteral("--db needs a PATH"));
    // Errors in opening or reading the journal itself end here with exit code 1. Those of a single
    // server are handled inside send().
    try {
        store::Journal journal;
        if (showing) {
            show(journal);
            return 0;
        }
        return send(journal, target);
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    }
}

} // namespace

VELMORA_TOOL_COMMAND(journal, "journal", "--show | --send [--db PATH]",
                     "list this counter's weighings waiting for their server, or send them (to the database each "
                     "was stored for, or all to PATH); --send exits 1 while some are left",
                     false, run);
