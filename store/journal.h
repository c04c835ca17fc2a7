// The counter's own journal: the weighings it stored while its server did not
// answer, kept in an embedded database of the user's data folder until the
// server has them. It also holds who this counter is: its station id (made
// once per installation, given a new one on a copy of the installation) and
// the sequence numbers that, paired with the id, name each of its weighings
// on the server. One program at a time writes a journal (an exclusive lock
// beside the file, dropped by the system when the process ends).
//
// On the server, table KASA lists the stations and KASA_TARTIM records the
// (station, sequence) pair of every weighing, with its KAY_IDN, in the same
// transaction as the weighing's insert: a pair found there is a weighing the
// server already has.
#pragma once

#include "store/store.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::store {

// One weighing as the journal holds it: the columns a weighing writes, its
// pair, and the database it is meant for.
struct JournalEntry {
    qint64 sequence = 0;  // SIRA; 0: the journal gives one
    QString station;      // KASA; empty: the journal's station id
    QString destination;  // HEDEF: the working database it was stored for
    QDateTime tarih;      // the day, at midnight
    QDateTime saat;       // the time of the weighing
    QVariant agirlik;     // kilograms (double) or NULL
    QString adi;
    double tutar = 0;
    QString personel;
};

// The operator's texts of the journal.
inline const QString kJournalInUse =
    QStringLiteral("Bekleyen tartımlar dosyası başka bir Velmora programında açık: %1");

class Journal {
public:
    // The journal of this user: "journal.fdb" in the user's data folder.
    static QString defaultPath();
    // This machine as the journal remembers it (machine id and host name):
    // a journal that finds another one here is a copy of an installation.
    static QString machineFingerprint();

    // Opens the journal at `path`, making it (owner-only, forced writes) when
    // there is none, and takes its lock. Throws DbError: kJournalInUse when
    // another program holds it, or the engine's error.
    explicit Journal(const QString &path = defaultPath());
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    QString path() const;
    QString stationId() const;
    // True when this journal was found made on another machine at its opening
    // and was given a new station id (its weighings keep their old pairs).
    bool wasCopied() const;

    // A sequence number never given before by this journal, also after a
    // crash: numbers are reserved durably in blocks, so a crash leaves a gap.
    qint64 nextSequence();

    // Stores `entry` durably (the journal's commit is on disk when this
    // returns) and returns its sequence number (given here when it has none).
    qint64 add(JournalEntry entry);
    // The weighings waiting, in the order they were made; only those for
    // `destination` when one is given.
    std::vector<JournalEntry> entries(const QString &destination = QString()) const;
    int count() const;
    // Drops a weighing whose server commit is known (durably).
    void remove(qint64 sequence);
    void remove(const std::vector<qint64> &sequences); // in one commit
    // Gives a weighing a new pair (this station, a new sequence number): its
    // old pair names another weighing on the server. Returns the new number.
    qint64 renumber(qint64 sequence);

    // The station's registration token: the server's KASA.JETON for this
    // station matches the current one, or the pending one while a change of
    // it may or may not have reached the server.
    QString token() const;
    QString pendingToken() const;
    // Sets the pending token to a new one when there is none; returns it.
    QString preparePendingToken();
    // The server took the pending token: it becomes the current one.
    void confirmPendingToken();
    // Another installation uses this station id: a new id and tokens.
    void takeNewStationId();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Creates the server's station tables (KASA, KASA_TARTIM) when `server` lacks
// them, as an older database does; a table another station makes at the same
// moment is taken as made. Throws DbError.
void ensureStationTables(Connection &server);

// Registers the journal's station on `server` at an online contact, or
// confirms that it is the one registered there: its token is changed on each
// contact, so that a copy of the installation (which still holds an older
// token) is noticed and given a new station id before it sends anything.
// Commits on `server`. Returns true when the station was given a new id.
// Throws DbError.
bool registerStation(Journal &journal, Connection &server);

// Records the pair of a weighing inserted with `kayIdn` in the current
// transaction of `server` (committed with the insert, never without it).
void recordWeighingPair(Connection &server, const QString &station, qint64 sequence, qint64 kayIdn);

// What a sending of the journal did.
struct SendResult {
    int sent = 0;          // inserted on the server now
    int alreadyStored = 0; // found there by their pair (a commit whose answer never came)
    int renumbered = 0;    // their pair named another weighing: sent with a new one
    int left = 0;          // still in the journal for this destination
    QString stoppedBy;     // the error that stopped the sending; empty when all went
    bool connectionLost = false;
};

// Sends the journal's weighings for `destination` (all of them when empty)
// to `server`, in the order they were made: each inserted into GUNLUKSATIS
// with a KAY_IDN from the server's generator and its pair recorded in the
// same transaction; a weighing whose pair the server already holds for the
// same weighing is not stored again. A weighing leaves the journal only once
// the commit that stored it has returned. The first error stops the sending
// (the rest waits for the next one). `progress` is told the number left
// after each commit. Registers the station first.
SendResult sendJournal(Journal &journal, Connection &server, const QString &destination = QString(),
                       const std::function<void(int left)> &progress = {});

} // namespace velmora::store
