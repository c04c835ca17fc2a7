// velmora-tool backup and restore: a station database to a backup file in
// gbak's format and back, through Firebird's backup service. The backup works
// beside running stations, on an embedded database and on a server's.
#include "tool/command.h"
#include "tool/commandline.h"

#include "store/backup.h"
#include "store/store.h"

#include <QFileInfo>

using namespace velmora;

namespace {

const char kBackupUsage[] = "--db PATH FILE";
const char kRestoreUsage[] = "FILE --db PATH";

// "--db PATH" and one FILE, in any order; false after --help or a usage error.
bool readArguments(tool::CommandLine &line, const QStringList &args, QString *database, QString *file)
{
    // The database option is the tool's shared one. What it yields is read back below under the
    // name "db", so the two have to stay in step.
    line.add(tool::kDatabaseOption);
    // The two ones are the least and the most FILE arguments taken. first() below relies on that,
    // as it must not be called on an empty list.
    if (!line.parse(args, 1, 1))
        return false;
    *database = line.value("db");
    *file = line.positional().first();
    // An empty path is refused here, before connectionSettings() could put it in the place of the
    // default database.
    if (database->isEmpty()) {
        line.usageError(QStringLiteral("--db PATH is needed"));
        return false;
    }
    return true;
}

// Called within the try blocks of backup() and restore(), as an argument of the store's call, so
// that a DbError thrown here is reported and the client shut down like one from the service
// itself. The engine is prepared first, before the settings are loaded and before the service is
// used.
store::ConnectionSettings connectionSettings(const QString &database)
{
    store::prepareEmbeddedEngine();
    store::ConnectionSettings settings = store::ConnectionSettings::load();
    // Only the database is replaced; the other loaded settings stay as they are for the service.
    settings.defaultDatabase = database;
    return settings;
}

// Ends with the command line's own code after --help or a usage error, with 1 after a database
// error and with 0 otherwise. The early return needs no shutdownClient(), as the engine is not
// touched before the try block.
int backup(const QStringList &args)
{
    QString database, file;
    tool::CommandLine line("backup");
    if (!readArguments(line, args, &database, &file))
        return line.exitCode();
    try {
        const qint64 bytes = store::backupDatabase(database, file, connectionSettings(database));
        std::printf("%s\n", QStringLiteral("backup of %1 in %2 (%3 bytes)").arg(database, file).arg(bytes).toUtf8().constData());
    } catch (const store::DbError &e) {
        store::shutdownClient(); // the engine ends in order, whatever the service left
        return tool::fail(1, e.message());
    }
    store::shutdownClient();
    return 0;
}

// The same course as backup(), with the store's arguments the other way round: restoreDatabase()
// takes the backup file first and the database second.
int restore(const QStringList &args)
{
    QString database, file;
    tool::CommandLine line("restore");
    if (!readArguments(line, args, &database, &file))
        return line.exitCode();
    try {
        const store::RestoredDatabase restored = store::restoreDatabase(file, database, connectionSettings(database));
        // Both places are filled by one arg() call, so a path that itself contains "%1" is printed
        // unchanged.
        std::printf("%s\n", QStringLiteral("restored %1 from %2").arg(database, file).toUtf8().constData());
        if (!restored.yolAfter.isEmpty())
            std::printf("%s\n", QStringLiteral("VERI.YOL changed from %1 to %2, so that a station started on %3 stores into it")
                                     .arg(restored.yolBefore, restored.yolAfter, database)
                                     .toUtf8()
                                     .constData());
        // This goes to standard error and leaves the exit code at 0: the database is restored by
        // now, and only its VERI.YOL is left for the operator to set.
        if (!restored.wantedYol.isEmpty())
            std::fprintf(stderr, "%s\n",
                         QStringLiteral("warning: VERI.YOL of %1 still names the backed-up database %2: neither the restored "
                                        "database's file name nor its path fits VERI.YOL (25 characters, Turkish letters "
                                        "only); rename %3 to a shorter file name and set VERI.YOL (\"VERİ YOLU\" on the "
                                        "login screen) to that name")
                             .arg(database, restored.yolBefore, restored.wantedYol)
                             .toUtf8()
                             .constData());
    } catch (const store::DbError &e) {
        store::shutdownClient(); // the engine ends in order, whatever the service left
        return tool::fail(1, e.message());
    }
    store::shutdownClient();
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(backup, "backup", kBackupUsage,
                     "back up a database (a local file or \"host:path\") into FILE here, in gbak's format, "
                     "beside running stations; never overwrites FILE",
                     false, backup);
VELMORA_TOOL_COMMAND(restore, "restore", kRestoreUsage,
                     "create the database PATH from the backup FILE; refuses a PATH that exists",
                     false, restore);
