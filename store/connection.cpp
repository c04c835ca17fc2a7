#include "store/fbapi.h"

#include "core/appdirs.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::store {

namespace {

// What an error says: for a lost connection the Turkish notice first.
QString errorText(const QString &message, DbError::Kind kind)
{
    return kind == DbError::Kind::ConnectionLost ? kConnectionLost + QLatin1Char('\n') + message : message;
}

} // namespace

DbError::DbError(const QString &message, long sqlCode, long gdsCode, Cause cause, Kind kind)
    : std::runtime_error(errorText(message, kind).toUtf8().toStdString())
    , m_sqlCode(sqlCode)
    , m_gdsCode(gdsCode)
    , m_cause(cause)
    , m_kind(kind)
    , m_engineText(message)
{
    if (gdsCode)
        m_gdsCodes.push_back(gdsCode);
}

DbError::DbError(const QString &message, long sqlCode, std::vector<long> gdsCodes, Cause cause, Kind kind)
    : std::runtime_error(errorText(message, kind).toUtf8().toStdString())
    , m_sqlCode(sqlCode)
    , m_gdsCode(gdsCodes.empty() ? 0 : gdsCodes.front())
    , m_gdsCodes(std::move(gdsCodes))
    , m_cause(cause)
    , m_kind(kind)
    , m_engineText(message)
{
}

bool DbError::hasCode(long gdsCode) const
{
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), gdsCode) != m_gdsCodes.end();
}

namespace {

std::function<void()> &attachObserver()
{
    static std::function<void()> observer;
    return observer;
}

void attached()
{
    if (attachObserver())
        attachObserver()();
}

} // namespace

void setAttachObserver(std::function<void()> observer) { attachObserver() = std::move(observer); }

void shutdownClient()
{
    // A client never loaded has nothing to shut down.
    if (fbclient::loaded())
        fb_shutdown(5000, fb_shutrsn_app_stopped);
}

// --- Attachment ----------------------------------------------------------------

Attachment::Attachment(Attachment &&other) noexcept : m_handle(other.m_handle) { other.m_handle = 0; }

Attachment &Attachment::operator=(Attachment &&other) noexcept
{
    if (this != &other) {
        Attachment old(std::move(*this));
        m_handle = other.m_handle;
        other.m_handle = 0;
    }
    return *this;
}

Attachment::~Attachment()
{
    if (m_handle) {
        ISC_STATUS_ARRAY status;
        isc_db_handle db = m_handle;
        isc_detach_database(status, &db);
    }
}

Attachment Attachment::attach(const QString &databaseName, const ConnectionSettings &settings,
                              int connectTimeoutSeconds)
{
    if (databaseName.trimmed().isEmpty())
        throw DbError(QStringLiteral("Veritabanı adı boş"));
    refuseForeignDatabaseFile(databaseName);
    QByteArray dpb;
    auto add = [&dpb](char item, const QByteArray &value) {
        dpb += item;
        dpb += char(value.size());
        dpb += value;
    };
    dpb += char(isc_dpb_version1);
    QByteArray user, password;
    try {
        user = toCp1254(settings.user);
        password = toCp1254(settings.password);
    } catch (const EncodingError &e) {
        throw DbError(QString::fromUtf8(e.what()));
    }
    if (user.size() > 255 || password.size() > 255)
        throw DbError(QStringLiteral("Kullanıcı adı ya da parola çok uzun"));
    if (!user.isEmpty())
        add(isc_dpb_user_name, user);
    if (!password.isEmpty())
        add(isc_dpb_password, password);
    add(isc_dpb_lc_ctype, QByteArrayLiteral("WIN1254"));
    dpb += char(isc_dpb_sql_dialect);
    dpb += char(1);
    dpb += char(1);
    if (connectTimeoutSeconds > 0) {
        dpb += char(isc_dpb_connect_timeout);
        dpb += char(4);
        const qint32 t = connectTimeoutSeconds;
        for (int i = 0; i < 4; ++i)
            dpb += char((t >> (8 * i)) & 0xff); // little-endian, as the client reads it
    }
    const QByteArray name = QFile::encodeName(databaseName);
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_attach_database(status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.constData());
    password.fill('\0');
    dpb.fill('\0');
    if (status[0] == 1 && status[1]) {
        // Nothing was attached, so nothing was lost: the error is the reason
        // the database cannot be opened (the reconnector reads its engine text).
        const DbError e = fb::error(status);
        throw DbError(e.engineText(), e.sqlCode(), e.gdsCodes(), e.cause(), DbError::Kind::Refused);
    }
    Attachment a;
    a.m_handle = db;
    return a;
}

// --- The answer watchdog ---------------------------------------------------------
//
// A server that stops answering without closing its socket (its process
// stopped, a network that drops every packet) would hold a call inside the
// client library for ever. Every call that waits for a server is registered
// here with its deadline; a thread of its own cancels the calls that pass it:
// first as the engine cancels a running statement (fb_cancel_raise), which a
// server that is merely slow answers at once, then, when the call is still
// waiting a moment later, by closing the connection's socket (fb_cancel_abort),
// which returns the call with a network error whatever the server does. The
// cancels run on short threads of their own, so that nothing here ever waits
// on the client library.

namespace {

using Clock = std::chrono::steady_clock;
// How long a call may still wait after the statement was cancelled before its socket is closed.
constexpr auto kAbortGrace = std::chrono::seconds(1);

class AnswerWatchdog {
public:
    static AnswerWatchdog &instance()
    {
        static AnswerWatchdog *w = new AnswerWatchdog; // never destroyed: its thread outlives main()
        return *w;
    }

    void begin(Connection::Impl *conn, isc_db_handle db, Clock::duration limit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        m_calls.push_back(Watched{conn, db, Clock::now() + limit, false});
        m_wake.notify_all();
    }

    void end(Connection::Impl *conn)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(std::remove_if(m_calls.begin(), m_calls.end(), [conn](const Watched &w) { return w.conn == conn; }),
                      m_calls.end());
    }

private:
    struct Watched {
        Connection::Impl *conn;
        isc_db_handle db;
        Clock::time_point deadline; // of the next step
        bool raised;                // the statement was cancelled; the next step closes the socket
    };

    static void cancel(isc_db_handle db, ISC_USHORT how)
    {
        std::thread([db, how] {
            ISC_STATUS_ARRAY status;
            isc_db_handle handle = db;
            fb_cancel_operation(status, &handle, how);
        }).detach();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_calls.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (Watched &w : m_calls) {
                if (w.deadline <= now) {
                    w.conn->timedOut = true;
                    cancel(w.db, w.raised ? fb_cancel_abort : fb_cancel_raise);
                    w.deadline = w.raised ? Clock::time_point::max() : now + kAbortGrace;
                    w.raised = true;
                }
                next = std::min(next, w.deadline);
            }
            if (next == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Watched> m_calls;
    bool m_started = false;
};

} // namespace

Connection::Impl::Call::Call(Impl &conn, int extraSeconds) : m_conn(conn)
{
    if (m_conn.callDepth++ > 0 || m_conn.answerLimitSeconds <= 0 || !m_conn.db)
        return;
    m_conn.timedOut = false;
    AnswerWatchdog::instance().begin(&m_conn, m_conn.db,
                                     std::chrono::seconds(m_conn.answerLimitSeconds + std::max(0, extraSeconds)));
}

Connection::Impl::Call::~Call()
{
    if (--m_conn.callDepth > 0 || m_conn.answerLimitSeconds <= 0)
        return;
    AnswerWatchdog::instance().end(&m_conn);
    // Cancelled, yet the call came back without an error: the cancel may
    // still reach a later call, so the attachment is given up all the same.
    if (m_conn.timedOut && m_conn.db && !m_conn.lost)
        m_conn.markLost(m_conn.noAnswerText(QString()), 0, 0);
}

QString Connection::Impl::noAnswerText(const QString &engineText) const
{
    const QString text = QStringLiteral("Sunucu %1 saniye içinde yanıt vermedi.").arg(answerLimitSeconds);
    return engineText.isEmpty() ? text : text + QLatin1Char(' ') + engineText;
}

DbError Connection::Impl::errorOf(const ISC_STATUS *status, const char *what) const
{
    DbError e = fb::error(status, what);
    if (!timedOut)
        return e;
    return DbError(noAnswerText(e.engineText()), e.sqlCode(), e.gdsCodes(), DbError::Cause::Unreachable,
                   DbError::Kind::ConnectionLost);
}

// --- Connection::Impl --------------------------------------------------------

Connection::Impl::~Impl() = default;

void Connection::Impl::requireOpen() const
{
    if (!db)
        throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
    if (lost)
        throw lostError();
}

DbError Connection::Impl::lostError() const
{
    return DbError(lostText, lostSqlCode, lostGdsCode, DbError::Cause::Other, DbError::Kind::ConnectionLost);
}

void Connection::Impl::markLost(const QString &text, long sqlCode, long gdsCode)
{
    lostText = text;
    lostSqlCode = sqlCode;
    lostGdsCode = gdsCode;
    if (lost)
        return;
    lost = true;
    const auto cl = clients;
    for (ConnectionClient *c : cl)
        c->attachmentLost();
    if (lostHandler)
        lostHandler();
}

void Connection::Impl::check(const ISC_STATUS *status, const char *what)
{
    if (status[0] != 1 || status[1] == 0)
        return;
    DbError e = errorOf(status, what);
    if (e.connectionLost())
        markLost(e.engineText(), e.sqlCode(), e.gdsCode());
    throw e;
}

void Connection::Impl::dropAttachment()
{
    Call call(*this);
    const auto cl = clients;
    for (ConnectionClient *c : cl)
        c->releaseStatements();
    generatorStatements.clear();
    ISC_STATUS_ARRAY status;
    if (tr)
        isc_rollback_transaction(status, &tr);
    tr = 0;
    if (db)
        isc_detach_database(status, &db);
    db = 0;
}

isc_tr_handle *Connection::Impl::transaction()
{
    requireOpen();
    if (!tr) {
        Call call(*this);
        ISC_STATUS_ARRAY status;
        if (kind == TransactionKind::Working) {
            static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                       isc_tpb_rec_version, isc_tpb_nowait};
            isc_start_transaction(status, &tr, 1, &db, short(sizeof tpb), tpb);
        } else {
            isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
        }
        check(status);
    }
    return &tr;
}

// --- Connection ----------------------------------------------------------------

Connection::Connection(TransactionKind kind)
    : d(std::make_unique<Impl>())
{
    d->kind = kind;
}

Connection::~Connection()
{
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the engine rolls back what did not commit.
        d->dropAttachment();
    }
}

void Connection::setDatabaseName(const QString &name) { d->databaseName = name; }
QString Connection::databaseName() const { return d->databaseName; }
bool Connection::isOpen() const { return d->db != 0; }
TransactionKind Connection::kind() const { return d->kind; }
quint64 Connection::statementCount() const { return d->statements; }

void Connection::open(const ConnectionSettings &settings)
{
    if (d->db)
        close();
    Attachment a;
    try {
        a = Attachment::attach(d->databaseName, settings);
    } catch (...) {
        attached(); // the library set its handlers up all the same
        throw;
    }
    d->settings = settings;
    d->db = a.m_handle;
    a.m_handle = 0;
    d->lost = false;
    d->lostText.clear();
    d->answerLimitSeconds = isLocalDatabase(d->databaseName) ? 0 : std::max(0, settings.answerTimeoutSeconds);
    attached();
    try {
        d->transaction();
    } catch (...) {
        ISC_STATUS_ARRAY s2;
        isc_detach_database(s2, &d->db);
        d->db = 0;
        d->lost = false;
        throw;
    }
}

bool Connection::isLost() const { return d->lost; }
QString Connection::lostText() const { return d->lostText; }
void Connection::setLostHandler(std::function<void()> handler) { d->lostHandler = std::move(handler); }
ConnectionSettings Connection::settings() const { return d->settings; }

void Connection::reattach(Attachment attachment)
{
    d->dropAttachment();
    d->db = attachment.m_handle;
    attachment.m_handle = 0;
    d->lost = false;
    attached();
    d->transaction();
    const auto cl = d->clients;
    for (ConnectionClient *c : cl) {
        c->attachmentRestored();
        if (d->lost) // lost again while the datasets came back
            throw d->lostError();
    }
}

void Connection::close()
{
    if (!d->db)
        return;
    Impl::Call call(*d);
    // Datasets close (their pending cached changes are dropped) and free their
    // statements before the transaction commits and the attachment goes.
    const auto clients = d->clients;
    for (ConnectionClient *c : clients)
        c->connectionClosing();
    d->generatorStatements.clear();
    if (d->lost) { // nothing can commit through it: the server rolled it back
        d->dropAttachment();
        d->lost = false;
        return;
    }
    ISC_STATUS_ARRAY status;
    if (d->tr) {
        isc_commit_transaction(status, &d->tr);
        if (status[0] == 1 && status[1]) {
            const DbError e = fb::error(status);
            ISC_STATUS_ARRAY s2;
            isc_rollback_transaction(s2, &d->tr);
            d->tr = 0;
            isc_detach_database(s2, &d->db);
            d->db = 0;
            throw e;
        }
        d->tr = 0;
    }
    isc_detach_database(status, &d->db);
    d->db = 0;
    fb::check(status);
}

void Connection::commitAndDetachAtExit() noexcept
{
    if (!d->db)
        return;
    Impl::Call call(*d);
    ISC_STATUS_ARRAY status;
    if (!d->lost && d->tr) {
        isc_commit_transaction(status, &d->tr);
        if (status[0] == 1 && status[1])
            isc_rollback_transaction(status, &d->tr);
    }
    d->tr = 0;
    isc_detach_database(status, &d->db);
    d->db = 0;
}

void Connection::commitRetaining()
{
    if (!d->db || !d->tr)
        return;
    d->requireOpen();
    Impl::Call call(*d);
    ISC_STATUS_ARRAY status;
    isc_commit_retaining(status, &d->tr);
    if (status[0] == 1 && status[1])
        d->failCommit(status);
}

void Connection::rollbackRetaining()
{
    if (!d->db || !d->tr || d->lost)
        return;
    Impl::Call call(*d);
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, &d->tr);
    d->check(status);
}

void Connection::commit()
{
    if (!d->db || !d->tr)
        return;
    d->requireOpen();
    const auto clients = d->clients;
    for (ConnectionClient *c : clients)
        c->beforeHardCommit();
    Impl::Call call(*d);
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &d->tr);
    if (status[0] == 1 && status[1])
        d->failCommit(status);
    d->tr = 0;
}

// A commit the database refused (a full disk, a check at commit) leaves its
// work in the open transaction, where the next commit would store it: what
// was reported refused must never be stored later, so it is rolled back
// here. When even that fails the attachment is given up as lost, and the
// engine rolls the transaction back when it goes.
void Connection::Impl::failCommit(const ISC_STATUS *commitStatus)
{
    DbError e = errorOf(commitStatus);
    if (e.connectionLost()) {
        markLost(e.engineText(), e.sqlCode(), e.gdsCode());
        throw e;
    }
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, &tr);
    if (status[0] == 1 && status[1]) {
        const auto cl = clients;
        for (ConnectionClient *c : cl)
            c->beforeHardCommit();
        isc_rollback_transaction(status, &tr);
        if (status[0] == 1 && status[1])
            markLost(e.engineText(), e.sqlCode(), e.gdsCode());
        else
            tr = 0;
    }
    throw e;
}

int Connection::execute(const QString &sql, const QVariantMap &params)
{
    Statement st(*d, sql);
    st.bind(params);
    st.execute();
    if (st.isSelect()) {
        st.closeCursor();
        return 0;
    }
    return st.affectedRows();
}

std::vector<QVariantMap> Connection::query(const QString &sql, const QVariantMap &params)
{
    Statement st(*d, sql);
    st.bind(params);
    st.execute();
    std::vector<QVariantMap> rows;
    while (st.fetch()) {
        QVariantMap row;
        for (size_t i = 0; i < st.columns().size(); ++i)
            row.insert(st.columns()[i].name, st.value(int(i)));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<QVariantMap> Connection::queryWaiting(const QString &sql, const QVariantMap &params,
                                                 int lockTimeoutSeconds)
{
    d->requireOpen();
    const char timeout = char(std::clamp(lockTimeoutSeconds, 1, 127));
    Impl::Call call(*d, timeout); // waiting for the locks is no silence of the server
    const char tpb[] = {isc_tpb_version3,        isc_tpb_read,  isc_tpb_read_committed, isc_tpb_no_rec_version,
                        isc_tpb_wait,            isc_tpb_lock_timeout, 1,              timeout};
    ISC_STATUS_ARRAY status;
    isc_tr_handle own = 0;
    isc_start_transaction(status, &own, 1, &d->db, short(sizeof tpb), tpb);
    d->check(status);
    // The statement runs on this transaction; the connection's own stays as it is.
    const isc_tr_handle working = d->tr;
    d->tr = own;
    std::vector<QVariantMap> rows;
    try {
        rows = query(sql, params);
    } catch (...) {
        d->tr = working;
        ISC_STATUS_ARRAY s2;
        isc_rollback_transaction(s2, &own);
        throw;
    }
    d->tr = working;
    isc_commit_transaction(status, &own);
    d->check(status);
    return rows;
}

qint64 Connection::generatorValue(const QString &generator, int step)
{
    // A generator name cannot be a parameter; only a plain identifier is accepted.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!ident.match(generator).hasMatch())
        throw DbError(QStringLiteral("Geçersiz üreteç adı: %1").arg(generator));
    const QString sql = QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(generator).arg(step);
    std::unique_ptr<Statement> &slot = d->generatorStatements[sql];
    if (!slot)
        slot = std::make_unique<Statement>(*d, sql);
    Statement &st = *slot;
    st.execute();
    if (!st.fetch())
        throw DbError(QStringLiteral("Üreteç değeri okunamadı: %1").arg(generator));
    const QVariant v = st.value(0);
    st.closeCursor();
    return v.toLongLong();
}

} // namespace velmora::store
