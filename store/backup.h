// Backing up and restoring a station database with Firebird's backup service,
// in gbak's format (so that the engine's own tools read the file too). Works
// on an embedded database beside running stations and on a server's database;
// the backup file always lives on this machine.
#pragma once

#include "store/store.h"

namespace velmora::store {

// Writes a backup of `database` (a local path or a server's "host:path") into
// `file`. The backup is one snapshot: it holds every row committed before it
// started, while stations go on storing. The file appears whole or not at
// all, readable and writable by its owner only; an existing file is never
// overwritten. Returns the number of bytes written. Throws DbError.
qint64 backupDatabase(const QString &database, const QString &file, const ConnectionSettings &settings);

// Creates `database` from the backup `file`. Refuses a database that exists
// (the service refuses a server's; a local one is checked first). A local
// database appears whole, readable and writable by its owner only, or not at
// all. Throws DbError.
void restoreDatabase(const QString &file, const QString &database, const ConnectionSettings &settings);

} // namespace velmora::store
