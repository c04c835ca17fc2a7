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

// The database a backup was made of, as the backup's header records it (the
// path the engine opened, without a server's name); empty when the file holds
// no such header.
QString backedUpDatabase(const QString &file);

// What a restore did to the working database path. A station database's
// VERI.YOL usually names the database itself ("Sunvora.fdb", beside it);
// restored under another name, it would still name the old file, and a
// station started on the restored one would store its weighings there (or
// find nothing on a new disk).
struct RestoredDatabase {
    QString source;          // the backed-up database, from the backup's header
    QString yolBefore;       // VERI.YOL as the backup held it, when it named the source
    QString yolAfter;        // what it was rewritten to; empty when not rewritten
    QString wantedYol;       // set when VERI.YOL names the source and neither the
                             // restored database's file name nor its path fits the
                             // column (25 characters of its character set): the
                             // restored database's path, to be renamed
};

// Creates `database` from the backup `file`. Refuses a database that exists
// (the service refuses a server's; a local one is checked first). A local
// database appears whole, readable and writable by its owner only, or not at
// all. On a local restore a VERI.YOL that names the backed-up database itself
// (its bare file name or its path) is rewritten to name the restored one: its
// file name when that fits the column's 25 characters, else its full path when
// that fits, else it is left and `wantedYol` says what it should be. A VERI.YOL
// naming another database is left as it is. A local restore runs in a
// process of its own (the engine's gbak, on this user's private engine
// configuration), within a limit that grows with the file, and what it made
// must pass a full validation (gfix -v -full) before it is put in place; a
// damaged backup thus ends with its error, never with a crash or a hang of
// this process, and leaves nothing behind. Throws DbError.
RestoredDatabase restoreDatabase(const QString &file, const QString &database, const ConnectionSettings &settings);

} // namespace velmora::store
