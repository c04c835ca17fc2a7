// The station's connections and its seven datasets, defined in one table.
#pragma once

#include "store/journal.h"
#include "store/reconnector.h"
#include "store/store.h"

#include <memory>

namespace velmora::store {

DatasetDefinition productMaintenanceDefinition(); // sm   (working, cached)
DatasetDefinition productListDefinition();        // qb   (working, cached)
DatasetDefinition weighingRecordsDefinition();    // kayg (working, cached, generator KAY_IDN)
DatasetDefinition scaleSettingsDefinition();      // TAKAS (working, cached)
DatasetDefinition summaryDefinition();            // GUNLUKSATIS totals (working, cached, read-only)
DatasetDefinition databasePathDefinition();       // VERI (login, cached)
DatasetDefinition userDefinition();               // SIFRE (login, uncached)

// The working database that the first VERI row names, read through `login` as
// the login screen reads it and resolved against login's database
// (resolveDatabasePath). Empty when VERI has no row or an empty YOL.
QString workingDatabaseOf(Connection &login);
// Whether two database names reach the same database (the same file for local
// ones, the same text for a server's).
bool sameDatabase(const QString &a, const QString &b);

// Everything a running station holds open: the login connection with the
// user and database path datasets, and the working connection with the others.
class StationData {
public:
    StationData();
    Connection login{TransactionKind::Login};
    Connection working{TransactionKind::Working};
    Dataset sm;            // product maintenance
    Dataset qb;            // product list
    Dataset kayg;          // weighing records
    Dataset scaleSettings; // TAKAS
    Dataset summary;
    Dataset databasePath;  // VERI
    Dataset users;         // SIFRE
    // Attaches both connections again when one is lost; F7 and F8 refuse
    // while the working connection is lost.
    Reconnector reconnector;
    // The counter's journal, for a working database on a server: F7 and F8
    // store there while the server is away. None: they refuse instead.
    std::unique_ptr<Journal> journal;

    // Opens both connections on settings.defaultDatabase, then the login datasets.
    void openLogin(const ConnectionSettings &settings);
    // Closes the working connection, points it at `path` and opens it with the
    // four working datasets (sm, qb, scaleSettings, kayg).
    void openWorking(const QString &path, const ConnectionSettings &settings);
};

} // namespace velmora::store
