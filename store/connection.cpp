#include "store/fbapi.h"

#include "core/appdirs.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

namespace velmora::store {

DbError::DbError(const QString &message, long sqlCode, long gdsCode, Cause cause)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_sqlCode(sqlCode)
    , m_gdsCode(gdsCode)
    , m_cause(cause)
{
}

// --- Connection::Impl --------------------------------------------------------

Connection::Impl::~Impl() = default;

void Connection::Impl::requireOpen() const
{
    if (!db)
        throw DbError(QStringLiteral("Veritabanı bağlantısı açık değil"));
}

isc_tr_handle *Connection::Impl::transaction()
{
    requireOpen();
    if (!tr) {
        ISC_STATUS_ARRAY status;
        if (kind == TransactionKind::Working) {
            static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                       isc_tpb_rec_version, isc_tpb_nowait};
            isc_start_transaction(status, &tr, 1, &db, short(sizeof tpb), tpb);
        } else {
            isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
        }
        fb::check(status);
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
        if (d->db) {
            ISC_STATUS_ARRAY status;
            if (d->tr)
                isc_rollback_transaction(status, &d->tr);
            isc_detach_database(status, &d->db);
        }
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
    if (d->databaseName.trimmed().isEmpty())
        throw DbError(QStringLiteral("Veritabanı adı boş"));
    refuseForeignDatabaseFile(d->databaseName);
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
    const QByteArray name = QFile::encodeName(d->databaseName);
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, short(name.size()), name.constData(), &d->db, short(dpb.size()), dpb.constData());
    password.fill('\0');
    dpb.fill('\0');
    if (status[0] == 1 && status[1]) {
        d->db = 0;
        fb::check(status);
    }
    try {
        d->transaction();
    } catch (...) {
        ISC_STATUS_ARRAY s2;
        isc_detach_database(s2, &d->db);
        d->db = 0;
        throw;
    }
}

void Connection::close()
{
    if (!d->db)
        return;
    // Datasets close (their pending cached changes are dropped) and free their
    // statements before the transaction commits and the attachment goes.
    const auto clients = d->clients;
    for (ConnectionClient *c : clients)
        c->connectionClosing();
    d->generatorStatements.clear();
    ISC_STATUS_ARRAY status;
    if (d->tr) {
        isc_commit_transaction(status, &d->tr);
        if (status[0] == 1 && status[1]) {
            const QString text = fb::statusText(status);
            const long sqlCode = isc_sqlcode(status), gds = status[1];
            ISC_STATUS_ARRAY s2;
            isc_rollback_transaction(s2, &d->tr);
            d->tr = 0;
            isc_detach_database(s2, &d->db);
            d->db = 0;
            throw DbError(text, sqlCode, gds);
        }
        d->tr = 0;
    }
    isc_detach_database(status, &d->db);
    d->db = 0;
    fb::check(status);
}

void Connection::commitRetaining()
{
    if (!d->db || !d->tr)
        return;
    ISC_STATUS_ARRAY status;
    isc_commit_retaining(status, &d->tr);
    fb::check(status);
}

void Connection::commit()
{
    if (!d->db || !d->tr)
        return;
    const auto clients = d->clients;
    for (ConnectionClient *c : clients)
        c->beforeHardCommit();
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &d->tr);
    fb::check(status);
    d->tr = 0;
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
