// Database names as the client library takes them: a local path or alias, or
// "server:path" ("host:path", "host/port:path", "inet://host/path").
#include "store/store.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::store {

namespace {

// Where the server part of a server's database name ends (the separator
// between server and path is included in it); -1 for a local name.
int serverPartLength(const QString &name)
{
    if (name.startsWith(QLatin1String("\\\\"))) { // \\host\path
        const int slash = name.indexOf(QLatin1Char('\\'), 2);
        return slash < 0 ? -1 : slash + 1;
    }
    const int scheme = name.indexOf(QLatin1String("://"));
    if (scheme > 0) { // inet://host[:port]/path
        const int slash = name.indexOf(QLatin1Char('/'), scheme + 3);
        return slash < 0 ? -1 : slash + 1;
    }
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon > 1 ? colon + 1 : -1; // "C:\..." is a drive, not a server
}

} // namespace

bool isLocalDatabase(const QString &name)
{
    return !name.trimmed().isEmpty() && serverPartLength(name) < 0;
}

ServerDatabaseName splitDatabaseName(const QString &name)
{
    ServerDatabaseName out;
    const int n = serverPartLength(name);
    if (n < 0) {
        out.path = name;
        return out;
    }
    out.server = name.left(n);
    out.path = name.mid(n);
    return out;
}

QString resolveDatabasePath(const QString &yol, const QString &readFrom)
{
    const QString name = yol.trimmed();
    // Empty, absolute, a server's, or a Windows path ("C:\...", "veri\x.gdb"):
    // for the client as it is.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':'))
        || name.contains(QLatin1Char('\\')))
        return name;
    const ServerDatabaseName from = splitDatabaseName(readFrom.trimmed());
    if (!from.server.isEmpty()) {
        // The same server: beside the database's file, or (read through an
        // alias, whose folder the client cannot know) as the server resolves it.
        const int slash = std::max(from.path.lastIndexOf(QLatin1Char('/')), from.path.lastIndexOf(QLatin1Char('\\')));
        return from.server + from.path.left(slash + 1) + name;
    }
    return QDir::cleanPath(QFileInfo(from.path).absoluteDir().filePath(name));
}

} // namespace velmora::store
