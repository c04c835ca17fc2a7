// The station's data layer over the Firebird client library: connections,
// their transactions, and datasets with a change cache. Values cross as
// QVariant: NULL is an invalid QVariant; integer and smallint are int; floating
// point is double; numeric(9,3) is double when read (exact text through
// Dataset::text) and is bound rounded to its scale; date-time is QDateTime
// holding the calendar value as stored (core's calendarDateTime: Qt::UTC,
// never shifted by the local zone, so a day whose midnight a daylight-saving
// change skips reads whole); text is QString (Windows-1254 on the wire).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velmora::store {

// What the operator is told when a connection to the database was lost; the
// engine's own text follows it on the next line.
inline const QString kConnectionLost = QStringLiteral("Sunucu bağlantısı koptu, yeniden bağlanılıyor…");
// What the operator is told when the connection is back.
inline const QString kConnectionRestored = QStringLiteral("Sunucu bağlantısı yeniden kuruldu.");

// An error from the database client, or a refused post. what() is the
// client's own message for database errors (for a lost connection
// kConnectionLost, then the client's message); store/errortext.h turns an
// error into the text the operator reads.
class DbError : public std::runtime_error {
public:
    // Why a database could not be reached, as far as the client library says.
    enum class Cause {
        Other,
        DamagedFile,   // not a database, or cut short
        NewerFormat,   // made by a newer engine (on-disk structure not supported)
        ReadOnly,      // the file (or its medium) cannot be written
        Unreachable,   // the server does not answer or refuses the connection
        WrongPassword, // the server refused the user name and password
        DiskFull,      // the disk holding the database has no room left
        NotFound,      // no database by that name (on the server, for a server's)
    };
    enum class Kind {
        Refused,        // the database (or a check before it) refused the operation
        ConnectionLost, // the attachment is gone: network error, server or database shut down
        RowChanged,     // a save found its row changed or deleted elsewhere since it was read
    };

    explicit DbError(const QString &message, long sqlCode = 0, long gdsCode = 0, Cause cause = Cause::Other,
                     Kind kind = Kind::Refused);
    // With every error code of the client's status vector, in order.
    DbError(const QString &message, long sqlCode, std::vector<long> gdsCodes, Cause cause = Cause::Other,
            Kind kind = Kind::Refused);
    QString message() const { return QString::fromUtf8(what()); }
    long sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; } // the first code
    const std::vector<long> &gdsCodes() const { return m_gdsCodes; }
    bool hasCode(long gdsCode) const;
    Cause cause() const { return m_cause; }
    Kind kind() const { return m_kind; }
    bool connectionLost() const { return m_kind == Kind::ConnectionLost; }
    QString engineText() const { return m_engineText; } // the client's text alone

private:
    long m_sqlCode;
    long m_gdsCode;
    std::vector<long> m_gdsCodes;
    Cause m_cause;
    Kind m_kind;
    QString m_engineText;
};

// Where and as whom to connect. No password is ever stored in the settings file:
// it comes from ISC_PASSWORD or from a credentials file to which only its owner
// has any access.
struct ConnectionSettings {
    QString defaultDatabase; // the login connection's database
    QString user = QStringLiteral("SYSDBA");
    QString password;        // empty for the embedded engine
    // How long a call to a database server may go unanswered before it is
    // cancelled and the connection handled as lost (0: no limit). A local
    // database runs inside the process and has none.
    int answerTimeoutSeconds = 10;

    // Reads ~/.config/velmora/connection.ini (or the file named by
    // VELMORA_CONNECTION_FILE), then the password from ISC_PASSWORD or the
    // credentials file. Throws DbError when the group or others have any right
    // (read, write or execute) on the credentials file.
    static ConnectionSettings load();
    // For a program that starts others (the station): reads ISC_PASSWORD once
    // into the process, where load() finds it, and removes ISC_PASSWORD and
    // ISC_USER from the environment, the password's text overwritten, so that
    // no program started later inherits them. Call before any thread exists.
    static void takePasswordFromEnvironment();
    static QString settingsFilePath();
    static QString defaultDatabasePath(); // the file under the user's data folder
};

// Prepares the embedded engine; call before any connection. When unset, sets
// FIREBIRD_LOCK to the user's lock folder (the same for every process of the
// user, in a desktop session or run by cron) and FIREBIRD to a private root
// whose configuration lets the processes of this user share a database file
// (SuperClassic), so that velmora-tool works beside a running station. Values
// already set are kept. Throws DbError when the user's folder under /tmp is
// not safe (another user's, or writable by others).
void prepareEmbeddedEngine();

// True for a database name the embedded engine opens (a path or an alias on
// this machine), false for one that names a server ("host:path",
// "host/port:path", "inet://host/path", "\\host\path") and for an empty one.
bool isLocalDatabase(const QString &name);

// A database name taken apart: `server` is empty for a local name; otherwise it
// is everything up to and including the separator before the path ("host:",
// "host/3051:", "inet://host/"), and `path` is the path or alias the server sees.
struct ServerDatabaseName {
    QString server;
    QString path;
};
ServerDatabaseName splitDatabaseName(const QString &name);

// The database that a name read from VERI.YOL names. A relative one (a bare
// file name, as the station writes) lies beside the database it was read from,
// `readFrom`, and on the same server when that is a server's: "Sunvora.fdb"
// read from "/srv/a.fdb" is "/srv/Sunvora.fdb", from "kasa1:/srv/a.fdb" it is
// "kasa1:/srv/Sunvora.fdb", from "kasa1:sunvora" (an alias) "kasa1:Sunvora.fdb".
// Never the folder the program was started from. Absolute paths, server names,
// Windows paths and an empty name are returned as they are.
QString resolveDatabasePath(const QString &yol, const QString &readFrom);

// Called on the connection's thread after each attachment a Connection makes
// (or tries to make).
// The client library installs its own SIGINT and SIGTERM handlers at its first
// attachment (they shut every attachment down); a program that ends on those
// signals by itself puts its own handlers back from here.
void setAttachObserver(std::function<void()> observer);

// Shuts the client library down (and with it the embedded engine), for a
// process that ends without running its exit handlers. Every connection must
// be closed first.
void shutdownClient();

// An attachment made by the client library and not yet given to a connection.
// Made on any thread (a reconnection attempt must not hold the user-interface
// thread while a server does not answer); detached when never adopted.
class Attachment {
public:
    Attachment() = default;
    Attachment(Attachment &&other) noexcept;
    Attachment &operator=(Attachment &&other) noexcept;
    ~Attachment();
    // Attaches to `databaseName` as `settings` say (WIN1254, dialect 1);
    // `connectTimeoutSeconds` > 0 bounds the wait for a server. Throws DbError.
    static Attachment attach(const QString &databaseName, const ConnectionSettings &settings,
                             int connectTimeoutSeconds = 0);
    bool isValid() const { return m_handle != 0; }

private:
    friend class Connection;
    unsigned int m_handle = 0;
};

enum class TransactionKind {
    Working, // read_committed, rec_version, nowait
    Login,   // the client library's default (snapshot, wait)
};

class Statement;

// One value of a dataset's current row as the select returned it, without a
// QVariant or a QString on the way: what copying many rows elsewhere (a
// spreadsheet) needs. Kinds follow Dataset::value's types: Integer for an int
// or int64 column, Number for a double (a scaled numeric gives the same double
// as value()), DateTime for a date-time (a dialect-1 date), Text for the
// Windows-1254 bytes of a text column. Other: read it with valueAt().
struct CellValue {
    enum class Kind { Null, Integer, Number, DateTime, Text, Other };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double number = 0;
    QDate date;          // DateTime
    int msecsOfDay = 0;  // DateTime: the time of day in milliseconds
    const char *text = nullptr; // Text: valid until another row of the dataset is read
    int textLength = 0;
};

// What a column of a select can hold, as the database declares it: the kind
// of its values (as CellValue's), for a text its length in characters, for an
// integer or scaled numeric its size in bytes (2, 4, 8) and scale.
struct ColumnShape {
    CellValue::Kind kind = CellValue::Kind::Other;
    int length = 0;
    int bytes = 0;
    int scale = 0;
};

// One attachment and its one transaction.
class Connection {
public:
    explicit Connection(TransactionKind kind);
    ~Connection(); // commits when open
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setDatabaseName(const QString &name); // passed to the client unchanged
    QString databaseName() const;
    void open(const ConnectionSettings &settings); // throws DbError; starts the transaction
    void close();                                  // closes its datasets, commits, detaches
                                                   // (a lost attachment is only let go)
    // At the process's end, when the windows showing its datasets may be
    // gone: commits (or rolls back when that fails) and detaches without
    // telling the datasets; never throws.
    void commitAndDetachAtExit() noexcept;
    bool isOpen() const;
    TransactionKind kind() const;

    void commitRetaining(); // everything sent so far becomes durable; nothing closes
                            // (a snapshot transaction keeps its snapshot). A commit
                            // that fails rolls back what it was to commit, then throws.
    void commit();          // ends the transaction; a new one starts when needed. Open
                            // datasets first read the rest of their rows and stay open.
    void rollbackRetaining(); // undoes everything sent since the last commit; nothing
                              // closes. On a lost attachment it only lets the work go
                              // (the server rolls it back).

    // A lost attachment: a call found the network, the server or the database
    // gone. From then on every call on this connection throws the same
    // ConnectionLost error at once, until reattach().
    bool isLost() const;
    QString lostText() const; // the client's text of the loss (or of the last attempt)
    // Called (on this connection's thread, inside the failing call) when the
    // attachment is found lost. It must not use the connection.
    void setLostHandler(std::function<void()> handler);
    // The settings of the last open(), for attaching again.
    ConnectionSettings settings() const;
    // Replaces a lost attachment with `attachment` (made for databaseName()
    // with settings()): lets the lost one go, starts the transaction, and
    // reopens the datasets that were open at the row they were on. Throws
    // DbError (the connection is then lost again).
    void reattach(Attachment attachment);

    // Runs one non-select statement with named parameters (":NAME", matched to
    // `params` without regard to case; a missing one is NULL). Values are always
    // bound, never pasted into the text. Returns the number of rows affected.
    int execute(const QString &sql, const QVariantMap &params = {});
    // Runs a select and returns every row (column name -> value).
    std::vector<QVariantMap> query(const QString &sql, const QVariantMap &params = {});
    // Runs a select in a read-only transaction of its own that waits (up to
    // `lockTimeoutSeconds`) for rows other transactions are still writing,
    // instead of reading past them: what a row's fate is once every writer
    // has committed or rolled back. Throws DbError (a lock time-out too).
    std::vector<QVariantMap> queryWaiting(const QString &sql, const QVariantMap &params, int lockTimeoutSeconds);
    // GEN_ID(name, step).
    qint64 generatorValue(const QString &generator, int step = 1);
    // How many statements this connection has executed (for tests and benches).
    quint64 statementCount() const;

    struct Impl;
    Impl *impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
    friend class Dataset;
};

// How one dataset reads and writes its table.
struct DatasetDefinition {
    QString name;             // "sm", "qb", "kayg", ...
    QString table;            // table the generated statements write
    QString selectSql;        // initial select statement
    QString key;              // key column
    QStringList modifyColumns; // insert and update columns, in order; empty: never writes
    QStringList refreshColumns;
    bool cached = true;
    bool readOnly = false;    // the summary dataset
    QString generatorColumn;  // filled from `generator` at post when NULL
    QString generator;
    QStringList notNullColumns; // refused empty at post, naming the column
    // How the operator knows a row: the column that names it and what a row
    // is ("ürün", "kullanıcı"), for the message of a row changed elsewhere.
    QString titleColumn;
    QString rowNoun;
    // The table holds one row (the scale settings): it is updated and
    // refreshed as that row, whatever its key holds (NULL too), and an update
    // that changes no row is refused (DbError) and stays pending.
    bool singleRow = false;
};

// A dataset: rows of a select, a current row, an edit state, and (cached) a
// change cache sent by apply(). Fetches rows on demand. A dataset must not
// outlive its connection; closing the connection closes the dataset.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    Dataset(Connection &connection, DatasetDefinition definition, QObject *parent = nullptr);
    ~Dataset() override;

    const DatasetDefinition &definition() const;
    Connection &connection() const;

    // open/close
    void open();  // runs the select; drops pending changes
    void close(); // drops pending changes
    bool isOpen() const;
    // select text and named parameters (":tar", ":DT_BTARIH", ...)
    void setSelectSql(const QString &sql);
    QString selectSql() const;
    void setParam(const QString &name, const QVariant &value);
    QVariantMap params() const;
    // navigation. Moving while a row is being added or edited posts it when
    // a value was set, and cancels it otherwise.
    bool first();
    bool next();  // false at the end (eof() then true); the last row stays current
    bool prior();
    bool last();  // fetches every row; eof() is then true, as after next() at the end
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    // Rows known so far, minus deleted ones: the rows fetched, and once last()
    // has read the end backwards, the rows between that are not fetched yet.
    int rowCount() const;
    int recNo() const;    // 1-based position of the current row, 0 when none
    // Reads every row of the select that is not fetched yet; the current row
    // and the edit state stay as they are.
    void fetchAll();
    // Makes the row at 0-based position `row` (of the rowCount() known)
    // current, leaving an edit as the other moves do; false when there is none.
    bool moveTo(int row);
    // Fetches the row at 0-based position `row` (and the block around it)
    // without moving; false when there is no such row.
    bool fetchRow(int row);
    // Whether every row of the select is known (fetched or counted), and
    // fetching up to `rows` more at the end of those fetched from the start.
    bool allRowsKnown() const;
    void fetchMore(int rows);

    // How a select ordered by the dataset's (integer) key is read from its
    // end: its rows counted, and its rows before a key, newest first, by
    // statements of their own with the select's parameters (the key as the
    // parameter named after the key column; the same columns as the select).
    // With them last() counts the rows and fetches only the last ones; the
    // rows between are fetched as they are asked for, from whichever side is
    // nearer. Set after setSelectSql(), which clears them.
    struct EndReading {
        QString countSql;       // "select count(*) ..."
        QString lastRowsSql;    // the select's rows, newest first
        QString rowsBeforeSql;  // the same, below :<key>
    };
    void setEndReading(const EndReading &reading);
    // How many rows each backward read (and a grid's fetch at the end) takes
    // (200 unless set).
    void setFetchBlock(int rows);
    int fetchBlock() const;
    // Every row of the select, counted by the end reading's statement when
    // the rows are not all known yet (else by fetching them).
    int countAllRows();
    // Keeps only the current row (a long listing read once from first to
    // last: the export, the printed report): next() lets the rows before go
    // (past the last row none stays current), first() runs the select again.
    // Set before open().
    void setForwardOnly(bool on);
    bool isForwardOnly() const;
    EndReading endReading() const;
    // locate: exact, case-sensitive; position unchanged when not found
    bool locate(const QString &column, const QVariant &value);
    // values of the current row
    QStringList columns() const; // as the select returns them
    bool hasColumn(const QString &column) const;
    QVariant value(const QString &column) const; // throws DbError for a column the select lacks
    QString text(const QString &column) const; // display text: "" for NULL, decimal comma, exact numeric
    // By position: the column's index in columns() (-1 when absent), a value
    // of the current row, and the display text of any fetched row (0-based,
    // as stored: not the edit buffer).
    int columnIndex(const QString &column) const;
    QVariant valueAt(int column) const;
    QString textAt(int row, int column) const;
    CellValue cell(int column) const; // of the current row
    ColumnShape columnShape(int column) const; // Other when there is no such column
    // editing
    State state() const;
    void append(); // reads every row first: the new row goes after them
    void edit();   // on an empty dataset: append()
    // A QString for a column that is not text is read the way the operator
    // typed it (decimal comma, "dd.MM.yyyy HH:mm:ss"); an empty text is NULL; a
    // text that is not a value of the column's type throws DbError naming it.
    void setValue(const QString &column, const QVariant &value);
    // Throws DbError naming a not-null column; cached: marks the row. An
    // update (here for the uncached dataset, in apply() for a cached one)
    // writes only the columns changed since the row was read, each checked
    // against its value as read (or the value being written): a row changed
    // in those columns, or deleted, elsewhere meanwhile is not written; the
    // row is then shown as stored now (or leaves the list), its change is
    // dropped, and a DbError of Kind::RowChanged names it. A snapshot
    // transaction (the login one) that meets a newer version of the row is
    // committed first, so that it sees the row as stored now.
    void post();
    void cancel();
    void remove(); // cached: marks the row deleted; the next row becomes current
    // change cache
    bool hasPendingChanges() const;
    int pendingCount() const;
    void apply(); // posts an edit first; stops at the failing row, keeping it and the rest pending
    // refresh the current row by its key
    void refresh();
    // a non-select statement on the dataset's connection
    int execSql(const QString &sql, const QVariantMap &params = {});
    // apply (which posts an edit first), then commit retaining: what every save
    // of the station calls, so that each stored change is durable at once. For
    // the uncached user dataset it posts and commits.
    void applyAndCommit();

Q_SIGNALS:
    void opened();
    void closed();
    void currentRowChanged(); // moved, refreshed, or the row's values changed
    void valueChanged(const QString &column);
    void stateChanged(velmora::store::Dataset::State state);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velmora::store
