/*
 * Keeps weighings in a local Firebird database until the server has stored them, and sends them
 * there in batches. Every entry carries a pair of station id and sequence number, and the server
 * records that pair in the same transaction as the weighing, so a repeated sending finds what
 * already arrived. Tokens exchanged at registration show whether a station id still belongs to
 * this journal or is also used by a copy of it. The order of commits matters throughout: numbers
 * and tokens are saved locally before they are used, and entries leave the journal only after the
 * server's commit.
 */
#include "store/journal.h"

#include "core/appdirs.h"
#include "store/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::store {

namespace {

// The journal's own tables: who the counter is, and the weighings waiting.
// SIRA_ILK keeps the order in which the weighings were made when one is
// given a new number.
const char kJournalSchema[] = R"(
CREATE TABLE KASA_BILGI (
  ANAHTAR    INTEGER NOT NULL,
  KASA       VARCHAR(36) NOT NULL,
  MAKINE     VARCHAR(100),
  SON_SIRA   INTEGER NOT NULL,
  JETON      VARCHAR(32),
  JETON_YENI VARCHAR(32),
  CONSTRAINT PK_KASA_BILGI PRIMARY KEY (ANAHTAR)
);
CREATE TABLE BEKLEYEN (
  SIRA      INTEGER NOT NULL,
  SIRA_ILK  INTEGER NOT NULL,
  KASA      VARCHAR(36) NOT NULL,
  HEDEF     VARCHAR(255),
  TARIH     DATE,
  SAAT      DATE,
  ADI       VARCHAR(40),
  AGIRLIK   NUMERIC(9,3),
  TUTAR     DOUBLE PRECISION,
  PERSONEL  VARCHAR(40),
  CONSTRAINT PK_BEKLEYEN PRIMARY KEY (SIRA)
);
)";

// Sequence numbers reserved on disk at a time.
constexpr int kSequenceBlock = 64;

// A UUID without braces has 36 characters, the width of the KASA columns.
QString newStationId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Draws 32 hex digits of 4 bits each, 128 random bits in all, which exactly fills the VARCHAR(32)
// token columns.
QString newToken()
{
    static const char hex[] = "0123456789abcdef";
    QString t;
    for (int i = 0; i < 32; ++i)
        t += QLatin1Char(hex[QRandomGenerator::system()->bounded(16)]);
    return t;
}

} // namespace

// The open journal and its state in memory. Numbers from `next` up to `reserved` can be given
// without touching the disk; `next` is never more than one past `reserved`, and at that point a
// new block must be reserved first.
struct Journal::Impl {
    QString path;
    int lockFd = -1;
    Connection db{TransactionKind::Working};
    QString station;
    // `token` is the last one confirmed as stored by the server. `pending` is saved here before it
    // is offered, and may or may not have reached the server. Empty means none.
    QString token, pending;
    bool copied = false;
    qint64 next = 1;      // the next number to give
    qint64 reserved = 0;  // given out up to here on disk

    // Reads the single KASA_BILGI row, or creates it in a new journal. A row written on another
    // machine means the file was copied, so the journal takes a new station id before it gives out
    // any number.
    void load()
    {
        const auto rows = db.query(QStringLiteral("select KASA, MAKINE, SON_SIRA, JETON, JETON_YENI from KASA_BILGI "
                                                  "where ANAHTAR = 1"));
        if (rows.empty()) {
            station = newStationId();
            db.execute(QStringLiteral("insert into KASA_BILGI (ANAHTAR, KASA, MAKINE, SON_SIRA) "
                                      "values (1, :KASA, :MAKINE, 0)"),
                       {{QStringLiteral("KASA"), station}, {QStringLiteral("MAKINE"), machineFingerprint()}});
            db.commitRetaining();
            reserved = 0;
        } else {
            const QVariantMap &r = rows.front();
            station = r.value(QStringLiteral("KASA")).toString();
            token = r.value(QStringLiteral("JETON")).toString();
            pending = r.value(QStringLiteral("JETON_YENI")).toString();
            reserved = r.value(QStringLiteral("SON_SIRA")).toLongLong();
            if (r.value(QStringLiteral("MAKINE")).toString() != machineFingerprint()) {
                copied = true;
                renewStation();
            }
        }
        // Starts after the whole reserved block, because how many of its numbers were used is not
        // on disk. If only 1 was given out of 1 to 64, the next start continues at 65: gaps are
        // accepted, repeats are not.
        next = reserved + 1;
    }

    // Changes the identity only. SON_SIRA goes on counting, and entries already waiting keep the
    // station they were written with, so their pairs can still be looked up on the server. The
    // tokens belonged to the old id and go with it.
    void renewStation()
    {
        station = newStationId();
        token.clear();
        pending.clear();
        db.execute(QStringLiteral("update KASA_BILGI set KASA = :KASA, MAKINE = :MAKINE, JETON = NULL, "
                                  "JETON_YENI = NULL where ANAHTAR = 1"),
                   {{QStringLiteral("KASA"), station}, {QStringLiteral("MAKINE"), machineFingerprint()}});
        db.commitRetaining();
    }

    void saveTokens()
    {
        // A missing token is stored as NULL, which `load()` reads back as an empty string.
        db.execute(QStringLiteral("update KASA_BILGI set JETON = :JETON, JETON_YENI = :JETON_YENI where ANAHTAR = 1"),
                   {{QStringLiteral("JETON"), token.isEmpty() ? QVariant() : QVariant(token)},
                    {QStringLiteral("JETON_YENI"), pending.isEmpty() ? QVariant() : QVariant(pending)}});
        db.commitRetaining();
    }
};

QString Journal::defaultPath() { return userDataFolder() + QStringLiteral("/journal.fdb"); }

// Identifies the machine by its unique id, or by host name where there is none. The cut to 100
// characters matches the MAKINE column, so the stored value compares equal to a fresh one.
QString Journal::machineFingerprint()
{
    QString id = QString::fromLatin1(QSysInfo::machineUniqueId()).trimmed();
    if (id.isEmpty())
        id = QSysInfo::machineHostName();
    return id.left(100);
}

Journal::Journal(const QString &path) : d(std::make_unique<Impl>())
{
    // The path is made absolute so that the lock name does not depend on the working directory.
    d->path = QFileInfo(path).absoluteFilePath();
    const QByteArray lockName = QFile::encodeName(d->path + QStringLiteral(".lock"));
    // The lock is a file of its own beside the database. O_CLOEXEC keeps programs started from
    // here from inheriting the descriptor and holding the lock after this process lets go.
    d->lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->lockFd < 0)
        throw DbError(QStringLiteral("Bekleyen tartımlar dosyasının kilidi açılamadı: %1")
                          .arg(QString::fromLocal8Bit(lockName)));
    // Does not wait: a journal held by another process is reported at once. The kernel drops the
    // lock when the descriptor closes, so a crash leaves only the file behind, not a lock.
    if (::flock(d->lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(d->lockFd);
        d->lockFd = -1;
        throw DbError(kJournalInUse.arg(d->path));
    }
    try {
        prepareEmbeddedEngine();
        // Checked under the lock, so two processes starting together cannot both find the file
        // missing and create it.
        if (!QFileInfo::exists(d->path))
            createDatabaseFromScript(d->path, QString::fromUtf8(kJournalSchema));
        openOwnDatabase(d->db, d->path, ConnectionSettings{});
        d->load();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the database and the lock
        // must be released here, in that order.
        if (d->db.isOpen())
            d->db.commitAndDetachAtExit();
        ::close(d->lockFd);
        d->lockFd = -1;
        throw;
    }
}

Journal::~Journal()
{
    // The database is closed while the lock is still held, so the next holder does not meet it
    // half open. An error has nowhere to go from a destructor and is dropped.
    try {
        d->db.close();
    } catch (const DbError &) {
    }
    if (d->lockFd >= 0)
        ::close(d->lockFd);
}

QString Journal::path() const { return d->path; }
QString Journal::stationId() const { return d->station; }
bool Journal::wasCopied() const { return d->copied; }

// Gives the next number and writes to disk only once per block of 64. In a new journal `next` is 1
// and `reserved` 0, so `upTo` is 1 - 1 + 64 = 64; the numbers 2 to 64 then follow without a write.
qint64 Journal::nextSequence()
{
    if (d->next > d->reserved) {
        const qint64 upTo = d->next - 1 + kSequenceBlock;
        d->db.execute(QStringLiteral("update KASA_BILGI set SON_SIRA = :SON_SIRA where ANAHTAR = 1"),
                      {{QStringLiteral("SON_SIRA"), upTo}});
        d->db.commitRetaining();
        // Raised only after the commit, so a failed reservation gives out no number and the next
        // call tries again.
        d->reserved = upTo;
    }
    return d->next++;
}

// Stores one weighing and returns its number. A sequence of 0 and an empty station are filled in;
// values already set are kept. The number is taken before the insert because `nextSequence()` may
// commit.
qint64 Journal::add(JournalEntry e)
{
    if (e.sequence == 0)
        e.sequence = nextSequence();
    if (e.station.isEmpty())
        e.station = d->station;
    try {
        // `:SIRA` fills both SIRA and SIRA_ILK; they differ only once the entry is renumbered.
        d->db.execute(QStringLiteral("insert into BEKLEYEN (SIRA, SIRA_ILK, KASA, HEDEF, TARIH, SAAT, ADI, AGIRLIK, "
                                     "TUTAR, PERSONEL) values (:SIRA, :SIRA, :KASA, :HEDEF, :TARIH, :SAAT, :ADI, "
                                     ":AGIRLIK, :TUTAR, :PERSONEL)"),
                      {{QStringLiteral("SIRA"), e.sequence},
                       {QStringLiteral("KASA"), e.station},
                       {QStringLiteral("HEDEF"), e.destination},
                       {QStringLiteral("TARIH"), e.tarih},
                       {QStringLiteral("SAAT"), e.saat},
                       {QStringLiteral("ADI"), e.adi},
                       {QStringLiteral("AGIRLIK"), e.agirlik},
                       {QStringLiteral("TUTAR"), e.tutar},
                       {QStringLiteral("PERSONEL"), e.personel}});
        d->db.commitRetaining();
    } catch (const DbError &) {
        d->db.rollbackRetaining();
        throw;
    }
    return e.sequence;
}

// Returns the entries for one destination, or all of them when it is empty, in the order they were
// made. Sorting by SIRA would move renumbered entries to the end.
std::vector<JournalEntry> Journal::entries(const QString &destination) const
{
    const QString where = destination.isEmpty() ? QString() : QStringLiteral(" where HEDEF = :HEDEF");
    const auto rows = d->db.query(QStringLiteral("select SIRA, KASA, HEDEF, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL "
                                                 "from BEKLEYEN%1 order by SIRA_ILK")
                                      .arg(where),
                                  {{QStringLiteral("HEDEF"), destination}});
    std::vector<JournalEntry> out;
    out.reserve(rows.size());
    for (const QVariantMap &r : rows) {
        JournalEntry e;
        e.sequence = r.value(QStringLiteral("SIRA")).toLongLong();
        e.station = r.value(QStringLiteral("KASA")).toString();
        e.destination = r.value(QStringLiteral("HEDEF")).toString();
        e.tarih = r.value(QStringLiteral("TARIH")).toDateTime();
        e.saat = r.value(QStringLiteral("SAAT")).toDateTime();
        e.adi = r.value(QStringLiteral("ADI")).toString();
        // Kept as a QVariant so that a missing weight stays distinct from a weight of 0.
        e.agirlik = r.value(QStringLiteral("AGIRLIK"));
        e.tutar = r.value(QStringLiteral("TUTAR")).toDouble();
        e.personel = r.value(QStringLiteral("PERSONEL")).toString();
        out.push_back(std::move(e));
    }
    return out;
}

// Counts the entries of all destinations together.
int Journal::count() const
{
    const auto rows = d->db.query(QStringLiteral("select count(*) N from BEKLEYEN"));
    return rows.empty() ? 0 : rows.front().value(QStringLiteral("N")).toInt();
}

void Journal::remove(qint64 sequence) { remove(std::vector<qint64>{sequence}); }

// Deletes the whole list in one transaction: either every number leaves the journal or none does.
void Journal::remove(const std::vector<qint64> &sequences)
{
    try {
        for (qint64 s : sequences)
            d->db.execute(QStringLiteral("delete from BEKLEYEN where SIRA = :SIRA"), {{QStringLiteral("SIRA"), s}});
        d->db.commitRetaining();
    } catch (const DbError &) {
        d->db.rollbackRetaining();
        throw;
    }
}

// Moves a waiting entry to a fresh number under the current station id, which gives it a pair not
// used before. SIRA_ILK is left alone, so it keeps its place in the sending order.
qint64 Journal::renumber(qint64 sequence)
{
    const qint64 fresh = nextSequence();
    d->db.execute(QStringLiteral("update BEKLEYEN set SIRA = :NEW, KASA = :KASA where SIRA = :OLD"),
                  {{QStringLiteral("NEW"), fresh}, {QStringLiteral("KASA"), d->station}, {QStringLiteral("OLD"), sequence}});
    d->db.commitRetaining();
    return fresh;
}

QString Journal::token() const { return d->token; }
QString Journal::pendingToken() const { return d->pending; }

// Returns the token to offer the server, creating and saving one only when none is pending. An
// attempt that was cut off is therefore repeated with the same token.
QString Journal::preparePendingToken()
{
    if (d->pending.isEmpty()) {
        d->pending = newToken();
        d->saveTokens();
    }
    return d->pending;
}

// Call only after the server's commit. If the process ends between that commit and this call, the
// server holds the pending token, which is still saved here and is recognised at the next
// registration.
void Journal::confirmPendingToken()
{
    if (d->pending.isEmpty())
        return;
    d->token = d->pending;
    d->pending.clear();
    d->saveTokens();
}

void Journal::takeNewStationId() { d->renewStation(); }

// ---------------------------------------------------------------- the server's side

namespace {

bool hasTable(Connection &server, const QString &table)
{
    return !server
                .query(QStringLiteral("select 1 X from RDB$RELATIONS where RDB$RELATION_NAME = :NAME"),
                       {{QStringLiteral("NAME"), table}})
                .empty();
}

} // namespace

void ensureStationTables(Connection &server)
{
    static const std::pair<const char *, const char *> tables[] = {
        {"KASA", "CREATE TABLE KASA (KASA VARCHAR(36) NOT NULL, MAKINE VARCHAR(100), JETON VARCHAR(32), "
                 "ILK_TEMAS DATE, CONSTRAINT PK_KASA PRIMARY KEY (KASA))"},
        {"KASA_TARTIM", "CREATE TABLE KASA_TARTIM (KASA VARCHAR(36) NOT NULL, SIRA INTEGER NOT NULL, "
                        "KAY_IDN INTEGER NOT NULL, CONSTRAINT PK_KASA_TARTIM PRIMARY KEY (KASA, SIRA))"},
    };
    // Each table is committed by itself, so one that was created stays even when the next one
    // fails.
    for (const auto &[name, ddl] : tables) {
        const QString table = QString::fromLatin1(name);
        if (hasTable(server, table))
            continue;
        try {
            server.execute(QString::fromLatin1(ddl));
            server.commitRetaining();
        } catch (const DbError &e) {
            // Without a connection neither the rollback nor the second look for the table could
            // work.
            if (e.connectionLost())
                throw;
            server.rollbackRetaining();
            // Another counter made it at the same moment.
            if (!hasTable(server, table))
                throw;
        }
    }
}

// Registers this journal's station id, or proves it still owns it, and replaces the server's token
// each time. Returns true when the journal had to take a new id on the way. After three rounds
// without success it throws.
bool registerStation(Journal &journal, Connection &server)
{
    ensureStationTables(server);
    bool renewed = false;
    for (int round = 0; round < 3; ++round) {
        const QString id = journal.stationId();
        // Asked for in each round, because taking a new id clears the pending token.
        const QString pending = journal.preparePendingToken();
        try {
            const auto rows = server.query(QStringLiteral("select JETON from KASA where KASA = :KASA"),
                                           {{QStringLiteral("KASA"), id}});
            if (rows.empty()) {
                server.execute(QStringLiteral("insert into KASA (KASA, MAKINE, JETON, ILK_TEMAS) "
                                              "values (:KASA, :MAKINE, :JETON, :ILK_TEMAS)"),
                               {{QStringLiteral("KASA"), id},
                                {QStringLiteral("MAKINE"), Journal::machineFingerprint()},
                                {QStringLiteral("JETON"), pending},
                                {QStringLiteral("ILK_TEMAS"), QDateTime::currentDateTime()}});
                server.commitRetaining();
                journal.confirmPendingToken();
                return renewed;
            }
            // The server's token must be the confirmed one or the pending one; the second case
            // covers a commit whose confirmation never got back here. With no confirmed token
            // `:CUR` is NULL, which equals nothing in SQL, so only the pending one can match.
            const int changed = server.execute(
                QStringLiteral("update KASA set JETON = :NEW where KASA = :KASA and (JETON = :CUR or JETON = :NEW)"),
                {{QStringLiteral("NEW"), pending},
                 {QStringLiteral("KASA"), id},
                 {QStringLiteral("CUR"), journal.token().isEmpty() ? QVariant() : QVariant(journal.token())}});
            if (changed == 1) {
                server.commitRetaining();
                journal.confirmPendingToken();
                return renewed;
            }
            server.rollbackRetaining();
        } catch (const DbError &e) {
            if (e.connectionLost())
                throw;
            // The same id registered at this moment by a copy of this
            // installation (a key violation or a lock conflict): a new id.
            server.rollbackRetaining();
        }
        // The id is registered with a token this journal never had: another
        // installation holds it.
        journal.takeNewStationId();
        renewed = true;
    }
    throw DbError(QStringLiteral("Kasa sunucuya kaydedilemedi: %1").arg(journal.stationId()));
}

// Leaves the commit to the caller, so that the pair and its weighing are stored together or not at
// all.
void recordWeighingPair(Connection &server, const QString &station, qint64 sequence, qint64 kayIdn)
{
    server.execute(QStringLiteral("insert into KASA_TARTIM (KASA, SIRA, KAY_IDN) values (:KASA, :SIRA, :KAY_IDN)"),
                   {{QStringLiteral("KASA"), station}, {QStringLiteral("SIRA"), sequence}, {QStringLiteral("KAY_IDN"), kayIdn}});
}

} // namespace velmora::store

namespace velmora::store {

namespace {

// Weighings stored per server transaction while sending.
constexpr int kSendBatch = 50;

// Tells whether a stored row is the entry itself or another weighing that used the same pair, as
// can happen after a journal was copied. A missing weight matches only a missing weight.
bool sameWeighing(const QVariantMap &stored, const JournalEntry &e)
{
    const QVariant kg = stored.value(QStringLiteral("AGIRLIK"));
    const bool kgNull = !kg.isValid() || kg.isNull();
    const bool eNull = !e.agirlik.isValid() || e.agirlik.isNull();
    // Half a unit of the third decimal, the journal's precision: 1.234 and 1.2344 count as equal,
    // 1.234 and 1.235 do not.
    if (kgNull != eNull || (!kgNull && std::abs(kg.toDouble() - e.agirlik.toDouble()) > 0.0005))
        return false;
    // The amount's tolerance grows with its size: about 0.002 at 2,000,000, but never below 1e-9.
    return stored.value(QStringLiteral("SAAT")).toDateTime() == e.saat
           && stored.value(QStringLiteral("ADI")).toString() == e.adi
           && stored.value(QStringLiteral("PERSONEL")).toString() == e.personel
           && std::abs(stored.value(QStringLiteral("TUTAR")).toDouble() - e.tutar) <= 1e-9 * std::max(1.0, std::abs(e.tutar));
}

// Whether the server holds the entry's pair: for this very weighing (true),
// for none (false), or for another weighing (the entry is given a new pair
// and false is returned).
bool storedByPair(Journal &journal, Connection &server, JournalEntry &e, SendResult &result)
{
    const auto pair = server.query(QStringLiteral("select KAY_IDN from KASA_TARTIM where KASA = :KASA and SIRA = :SIRA"),
                                   {{QStringLiteral("KASA"), e.station}, {QStringLiteral("SIRA"), e.sequence}});
    if (pair.empty())
        return false;
    const auto rows = server.query(QStringLiteral("select SAAT, ADI, AGIRLIK, TUTAR, PERSONEL from GUNLUKSATIS "
                                                  "where KAY_IDN = :KAY_IDN"),
                                   {{QStringLiteral("KAY_IDN"), pair.front().value(QStringLiteral("KAY_IDN"))}});
    // Stored, and deleted since ("Tüm Kayıtları Sil"): stored all the same.
    if (rows.empty() || sameWeighing(rows.front(), e))
        return true;
    // The journal commits the new number at once, and `e` is changed too, so the caller inserts
    // under the new pair. Should the server's transaction then fail, the next sending reads the
    // same new number.
    e.sequence = journal.renumber(e.sequence);
    e.station = journal.stationId();
    ++result.renumbered;
    return false;
}

} // namespace

// Sends the waiting entries of one destination, 50 to a transaction, and stops at the first server
// error, which is returned in the result instead of thrown. Batches committed before it stay
// counted. Errors from the journal's own reading and removing are not caught here.
SendResult sendJournal(Journal &journal, Connection &server, const QString &destination,
                       const std::function<void(int left)> &progress)
{
    SendResult result;
    // A snapshot: weighings added after this point wait for the next sending.
    std::vector<JournalEntry> waiting = journal.entries(destination);
    result.left = int(waiting.size());
    // With nothing waiting, the server is not contacted at all.
    if (waiting.empty())
        return result;
    try {
        registerStation(journal, server);
    } catch (const DbError &e) {
        result.stoppedBy = e.message();
        result.connectionLost = e.connectionLost();
        return result;
    }
    size_t i = 0;
    // `i` runs on across batches. With 120 entries the batches hold 50, 50 and 20, and `left` goes
    // 70, 20, 0.
    while (i < waiting.size()) {
        std::vector<qint64> done; // in this transaction: leave the journal after its commit
        int sentHere = 0, foundHere = 0;
        try {
            for (; i < waiting.size() && done.size() < size_t(kSendBatch); ++i) {
                JournalEntry &e = waiting[i];
                if (storedByPair(journal, server, e, result)) {
                    // Entries found on the server also count towards the batch and leave the
                    // journal with it.
                    done.push_back(e.sequence);
                    ++foundHere;
                    continue;
                }
                // Firebird generators stand outside transactions, so a batch rolled back leaves a
                // gap in KAY_IDN.
                const qint64 kayIdn = server.generatorValue(QStringLiteral("GUNLUKSATIS_KAY_IDN_GEN"));
                server.execute(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, "
                                              "PERSONEL) values (:KAY_IDN, :TARIH, :SAAT, :ADI, :AGIRLIK, :TUTAR, "
                                              ":PERSONEL)"),
                               {{QStringLiteral("KAY_IDN"), kayIdn},
                                {QStringLiteral("TARIH"), e.tarih},
                                {QStringLiteral("SAAT"), e.saat},
                                {QStringLiteral("ADI"), e.adi},
                                {QStringLiteral("AGIRLIK"), e.agirlik},
                                {QStringLiteral("TUTAR"), e.tutar},
                                {QStringLiteral("PERSONEL"), e.personel}});
                recordWeighingPair(server, e.station, e.sequence, kayIdn);
                done.push_back(e.sequence);
                ++sentHere;
            }
            server.commitRetaining();
        } catch (const DbError &e) {
            // Nothing of this transaction is stored (a commit whose answer
            // never came is found by its pairs at the next sending).
            if (!e.connectionLost()) {
                try {
                    server.rollbackRetaining();
                } catch (const DbError &) {
                }
            }
            result.stoppedBy = e.message();
            result.connectionLost = e.connectionLost();
            return result;
        }
        // Stored: out of the journal. A crash before this is harmless, the
        // pairs tell at the next sending.
        journal.remove(done);
        // Counted only after the commit, so a failed batch adds nothing to these totals.
        result.sent += sentHere;
        result.alreadyStored += foundHere;
        result.left -= int(done.size());
        if (progress)
            progress(result.left);
    }
    return result;
}

} // namespace velmora::store
