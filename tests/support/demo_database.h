// A station database holding the demo shop, as the tests and the benchmarks
// start from it: the schema, demo.sql and whatever rows the caller adds on the
// same connection, all committed and detached again.
#pragma once

#include "store/schema.h"
#include "store/store.h"

#include <QString>
#include <functional>

namespace velmora::testing {

// Creates `path` (embedded engine) and fills it; `moreRows` runs after the
// demo shop on the open connection. Throws DbError.
inline void createDemoDatabase(const QString &path, const std::function<void(store::Connection &)> &moreRows = {})
{
    store::prepareEmbeddedEngine();
    store::createDatabase(path);
    store::Connection c(store::TransactionKind::Working);
    c.setDatabaseName(path);
    c.open(store::ConnectionSettings{});
    store::runScript(c, store::demoSql());
    if (moreRows)
        moreRows(c);
    c.close();
}

} // namespace velmora::testing
