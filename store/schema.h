// Creating a station database: the schema (schema.sql) and the demo shop
// (demo.sql), both built into the library.
#pragma once

#include "store/store.h"

namespace velmora::store {

QString schemaSql();
QString demoSql();
// Splits a script into statements at ';' outside literals and comments.
QStringList splitSqlScript(const QString &script);
// Runs every statement of `script` on `connection`, then commits (retaining).
void runScript(Connection &connection, const QString &script);
// Creates the database file `path` (embedded engine), SQL dialect 1, default
// character set WIN1254, with the five tables and the generator. Refuses a path
// that exists. Throws DbError.
void createDatabase(const QString &path, const ConnectionSettings &settings = {});

} // namespace velmora::store
