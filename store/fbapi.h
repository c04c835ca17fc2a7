// Inside the store: the Firebird client library (ISC API, XSQLDA) behind small
// classes. Nothing outside store/ includes this file.
#pragma once

#include "store/fbclient.h"
#include "store/store.h"

#include <ibase.h>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora::store {

namespace fb {

// Throws DbError with the client's text when `status` holds an error.
void check(const ISC_STATUS *status, const char *what = nullptr);
QString statusText(const ISC_STATUS *status);
// The error codes of a status vector, in order (its warnings left out).
std::vector<long> statusCodes(const ISC_STATUS *status);
// True when `status` says the attachment is gone: a network error, the server
// or the database shut down, or a handle the library already let go.
bool connectionLost(const ISC_STATUS *status);
// The DbError for `status` (which holds an error).
DbError error(const ISC_STATUS *status, const char *what = nullptr);

// A statement with named parameters (":NAME") rewritten to positional ones.
// Literals, quoted names and comments are left alone. (PSQL blocks, whose
// variables are written the same way, are not for this path.)
struct ParsedSql {
    QString sql;          // with '?' in place of each named parameter
    QStringList names;    // parameter names in order, as written
};
ParsedSql parseNamedParameters(const QString &sql);

// Dialect-1 DATE (an ISC timestamp) <-> a calendar value (calendarDateTime):
// the stored date and time fields, never shifted by a time zone.
ISC_TIMESTAMP toTimestamp(const QDateTime &dt);
QDateTime fromTimestamp(const ISC_TIMESTAMP &ts);

// How a column of a result is described and where it sits in a raw row.
struct Column {
    QString name;    // alias as the select returns it, upper case
    short type = 0;  // sqltype without the null bit
    short scale = 0;
    short length = 0; // bytes
    bool nullable = true;
    int offset = 0;     // data offset in a raw row
    int nullOffset = 0; // offset of the short null indicator
};

// The exact decimal value of `d` times 10^decimals, rounded half away from zero.
qint64 scaleDecimal(double d, int decimals);
// Decodes one value of `col` from a raw row.
QVariant decode(const Column &col, const char *raw);
// The same value as `decode` gives, in `out` without a QVariant (Other for the
// types it does not cover).
void rawCell(const Column &col, const char *raw, CellValue &out);
// The display text of a value of `col`: "" for NULL, decimal comma, exact scaled.
QString displayText(const Column &col, const char *raw);
QString displayText(const Column &col, const QVariant &value);
// Brings a value given by a screen to the column's type (numbers rounded to the
// column's scale, dates as QDateTime, texts checked for Windows-1254). Throws
// DbError naming the column when it cannot.
QVariant coerce(const Column &col, const QVariant &value);

} // namespace fb

// Throws DbError when `name` is a local database file owned by another user:
// that user's processes keep their engine locks in another folder, so both
// opening it at once would not be coordinated.
void refuseForeignDatabaseFile(const QString &name);

struct ConnectionClient {
    virtual ~ConnectionClient() = default;
    virtual void connectionClosing() = 0; // free statements, drop cursors
    virtual void beforeHardCommit() = 0;  // fetch what the cursor still holds
    // Inside the call that found the attachment lost: remember where it was,
    // without calling the client library (a statement may be running).
    virtual void attachmentLost() = 0;
    // Before a lost attachment is let go: free its statements.
    virtual void releaseStatements() = 0;
    // On the new attachment: come back where it was. May throw DbError.
    virtual void attachmentRestored() = 0;
};

struct Connection::Impl {
    TransactionKind kind;
    QString databaseName;
    ConnectionSettings settings;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    quint64 statements = 0;
    bool lost = false;
    QString lostText;
    long lostSqlCode = 0, lostGdsCode = 0;
    std::function<void()> lostHandler;
    std::vector<ConnectionClient *> clients;
    std::map<QString, std::unique_ptr<Statement>> generatorStatements; // prepared once per attachment
    // How long a call may wait for the server's answer (0: as long as it
    // takes, a local database); set by open() from the settings.
    int answerLimitSeconds = 0;
    int callDepth = 0;                 // calls under way on this thread (nested)
    std::atomic<bool> timedOut{false}; // the watchdog cancelled the call under way

    // Held around every call into the client library that waits for the
    // server: a call that does not return within answerLimitSeconds (plus
    // `extraSeconds`, for a call that waits for locks on purpose) is cancelled
    // from the watchdog's thread, and the attachment is then given up as lost.
    class Call {
    public:
        explicit Call(Impl &conn, int extraSeconds = 0);
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        Impl &m_conn;
    };

    ~Impl();
    isc_tr_handle *transaction(); // starts the transaction when none runs
    void requireOpen() const;     // throws the lost error on a lost attachment
    // Throws the DbError of `status` when it holds one; a lost attachment is
    // marked lost first (and its clients and handler told).
    void check(const ISC_STATUS *status, const char *what = nullptr);
    // The DbError of `status`; a call the watchdog cancelled is a lost connection.
    DbError errorOf(const ISC_STATUS *status, const char *what = nullptr) const;
    // What the operator reads after kConnectionLost when the server stopped answering.
    QString noAnswerText(const QString &engineText) const;
    void markLost(const QString &text, long sqlCode, long gdsCode);
    DbError lostError() const;
    // Lets the attachment go without reporting: rolls back what did not commit, detaches.
    void dropAttachment();
    // After a failed commit: rolls its work back (the attachment is given up
    // when that fails too) and throws the commit's error.
    [[noreturn]] void failCommit(const ISC_STATUS *commitStatus);
};

// One prepared DSQL statement on a connection.
class Statement {
public:
    Statement(Connection::Impl &conn, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    const QStringList &parameterNames() const { return m_params; }
    int parameterCount() const { return m_params.size(); }
    // Binds every parameter through `valueOf(name)`.
    void bind(const std::function<QVariant(const QString &)> &valueOf);
    void bind(const QVariantMap &params); // names compared case-insensitively

    bool isSelect() const { return m_isSelect; }
    void execute();     // opens the cursor of a select
    bool fetch();       // next row into rowBuffer(); false at the end (cursor closed)
    void closeCursor(); // no-op when closed
    int affectedRows();

    const std::vector<fb::Column> &columns() const { return m_columns; }
    int columnIndex(const QString &name) const; // -1 when absent
    int rowSize() const { return m_rowSize; }
    const char *rowBuffer() const { return m_row.data(); }
    QVariant value(int column) const { return fb::decode(m_columns[column], m_row.data()); }

private:
    Connection::Impl &m_conn;
    isc_stmt_handle m_stmt = 0;
    QStringList m_params;
    bool m_isSelect = false;
    bool m_cursorOpen = false;
    std::unique_ptr<char[]> m_outBuf, m_inBuf;
    XSQLDA *m_out = nullptr;
    XSQLDA *m_in = nullptr;
    std::vector<short> m_inTypes, m_inLengths; // as described
    std::vector<QByteArray> m_inData;           // text and large values bound
    std::vector<fb::Column> m_columns;
    int m_rowSize = 0;
    std::vector<char> m_row;
};

} // namespace velmora::store
