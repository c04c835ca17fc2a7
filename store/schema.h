// Creating a station database: the schema (schema.sql) and the demo shop
// (demo.sql), both built into the library.
#pragma once

#include "store/store.h"

#include <QTemporaryDir>

namespace velmora::store {

QString schemaSql();
QString demoSql();
// Splits a script into statements at ';' outside literals and comments.
QStringList splitSqlScript(const QString &script);
// Runs every statement of `script` on `connection`, then commits (retaining).
void runScript(Connection &connection, const QString &script);
// Makes the local database file `path` readable and writable by its owner only
// (the engine creates files with group access). True when done or when `path`
// names a server's database.
bool keepToOwner(const QString &path);

// A new local database made where nobody else can reach it: path() lies in a
// private folder beside `target`; publish() makes it its owner's only and
// puts it at `target` (never over an existing file). Unpublished, it is
// removed with this object.
class PrivateDatabaseFile {
public:
    explicit PrivateDatabaseFile(const QString &target); // throws DbError
    ~PrivateDatabaseFile();
    QString path() const { return m_path; }
    void publish(); // throws DbError

private:
    QString m_target;
    QTemporaryDir m_dir;
    QString m_path;
};

// VERI.YOL's size in characters (VARCHAR(25)).
constexpr int kVeriYolSize = 25;

// Opens `c` on the database `path` that this process has just made or
// restored, with `settings`, as SYSDBA when they name no user.
void openOwnDatabase(Connection &c, const QString &path, const ConnectionSettings &settings);

// Creates the database file `path` (embedded engine), SQL dialect 1, default
// character set WIN1254, with the five tables and the generator, readable and
// writable by its owner only. Refuses a path that exists. Throws DbError.
void createDatabase(const QString &path, const ConnectionSettings &settings = {});
// The same with the statements of `script` instead of the station's schema
// (forced writes on, as for every database made here).
void createDatabaseFromScript(const QString &path, const QString &script, const ConnectionSettings &settings = {});

// What a new station database holds besides the schema.
struct NewStation {
    bool demo = false;        // the small demo shop of demoSql()
    QString operatorName;     // the first operator (SIFID 1); none when empty
    QString operatorPassword;
};
// Makes a station database as `velmora-tool initdb` does and as the station's
// first start does: createDatabase, the VERI row naming the file by its bare
// name (the station runs in the database's folder), the demo shop and the first
// operator. A half-made file is removed. Throws DbError, naming the field for
// a name that does not fit its column (VERI.YOL 25, SIFRE 20 characters).
void createStationDatabase(const QString &path, const NewStation &station, const ConnectionSettings &settings = {});

} // namespace velmora::store
