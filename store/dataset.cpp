#include "store/errortext.h"
#include "store/fbapi.h"

#include "core/formats.h"
#include "core/textcodec.h"

#include <QHash>
#include <algorithm>
#include <cstring>

namespace velmora::store {

namespace {

// A row whose values differ from what the select returned (edited, inserted,
// refreshed) keeps them here; a row as fetched has none and is read from the
// raw fetch buffer.
struct Changed {
    enum Pending { None, Inserted, Modified };
    std::vector<QVariant> values;
    QVariant oldKey; // the key as loaded; invalid for a row not yet in the table
    Pending pending = None;
    quint64 seq = 0; // cache order
};

struct Row {
    qint32 block = -1; // where the fetched row is kept; -1 for a new row
    quint32 offset = 0;
    std::unique_ptr<Changed> changed;
};

struct PendingDelete {
    QVariant oldKey;
    quint64 seq = 0;
};

bool isTextType(short type) { return type == SQL_TEXT || type == SQL_VARYING; }

bool sameValue(const fb::Column &col, const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an && bn;
    if (isTextType(col.type))
        return a.toString() == b.toString();
    switch (col.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (col.scale < 0)
            return qRound64(a.toDouble() * 1e6) == qRound64(b.toDouble() * 1e6);
        return a.toLongLong() == b.toLongLong();
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return a.toDouble() == b.toDouble();
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return calendarDateTime(a.toDateTime()) == calendarDateTime(b.toDateTime());
    default:
        return a == b;
    }
}

} // namespace

constexpr size_t kBlockBytes = size_t(1) << 20;

struct Dataset::Impl : ConnectionClient {
    Dataset *q;
    Connection &conn;
    DatasetDefinition def;
    QString selectSql;
    QVariantMap params;

    std::unique_ptr<Statement> select;
    QString preparedSelectSql;
    std::unique_ptr<Statement> insertSt, updateSt, deleteSt, refreshSt;

    bool active = false;
    std::vector<fb::Column> cols;
    QHash<QString, int> colIndex; // upper-case name -> index
    int recSize = 0;
    // Fetched rows, compact, in blocks of 1 MB that never move: growing the
    // listing copies nothing.
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t blockUsed = 0;
    struct Span {
        size_t offset; // in the client's row layout
        size_t size;   // bytes kept (a text column: 2 + its length)
        bool varying;
    };
    std::vector<Span> spans;
    std::vector<int> varying; // the text columns of variable length
    mutable std::vector<char> expanded;
    mutable qint32 expandedBlock = -1;
    mutable quint32 expandedOffset = 0;
    std::vector<Row> rows;
    // Rows added by append while the select still had rows to give: they stay
    // at the end, after every row fetched later.
    int tail = 0;
    bool exhausted = true; // the select gave its last row
    int cur = -1;
    bool bof = true, eof = true;

    State state = State::Inactive;
    std::vector<QVariant> buf;
    bool bufModified = false;
    int returnRow = -1; // the current row before an append

    std::vector<PendingDelete> deletes;
    int pendingRows = 0;
    quint64 nextSeq = 1;
    int keyIndex = -1;

    Impl(Dataset *dataset, Connection &c, DatasetDefinition d)
        : q(dataset), conn(c), def(std::move(d)), selectSql(def.selectSql)
    {
        conn.impl()->clients.push_back(this);
    }
    ~Impl() override
    {
        auto &cl = conn.impl()->clients;
        cl.erase(std::remove(cl.begin(), cl.end(), this), cl.end());
    }

    void dropStatements()
    {
        select.reset();
        insertSt.reset();
        updateSt.reset();
        deleteSt.reset();
        refreshSt.reset();
        preparedSelectSql.clear();
    }
    void connectionClosing() override
    {
        q->close();
        dropStatements();
    }
    void beforeHardCommit() override
    {
        if (active && !conn.impl()->lost)
            fetchAll();
    }

    // Where the dataset was when its attachment was lost, to come back there.
    struct Place {
        bool taken = false;
        bool wasOpen = false;
        QVariant key;
        int recNo = 0;
    } lostAt;
    void attachmentLost() override
    {
        if (lostAt.taken)
            return; // the first loss counts; later calls only fail again
        lostAt.taken = true;
        lostAt.wasOpen = active;
        lostAt.recNo = cur + 1;
        lostAt.key = QVariant();
        if (active && cur >= 0 && keyIndex >= 0 && size_t(cur) < rows.size()) {
            const Row &r = rows[size_t(cur)];
            lostAt.key = r.changed && r.changed->pending == Changed::Inserted ? QVariant() : loadedKey(r);
        }
    }
    void releaseStatements() override
    {
        if (select)
            select->closeCursor();
        dropStatements();
    }
    void attachmentRestored() override
    {
        const Place at = lostAt;
        lostAt = Place();
        if (!at.wasOpen && !active)
            return;
        // Pending changes went with the lost transaction's attachment: the
        // rows come back as the database holds them.
        q->open();
        bool found = false;
        if (at.key.isValid() && !at.key.isNull() && keyIndex >= 0)
            found = q->locate(def.key, at.key);
        if (!found && at.recNo > 1) {
            while (cur + 1 < at.recNo && (size_t(cur + 1) < rows.size() || fetchOne()))
                ++cur;
            bof = cur <= 0;
            eof = false;
            Q_EMIT q->currentRowChanged();
        }
    }

    // --- rows ---
    // A fetched row is kept compact: its text columns take the bytes of their
    // text, not their declared width. rawOf() gives it back in the client's
    // layout, in a buffer that holds one row at a time.
    const char *rawOf(const Row &r) const
    {
        const char *p = blocks[size_t(r.block)].get() + r.offset;
        if (varying.empty())
            return p;
        if (r.block == expandedBlock && r.offset == expandedOffset)
            return expanded.data();
        char *out = expanded.data();
        size_t at = 0;
        for (const Span &sp : spans) {
            if (sp.varying) {
                quint16 len;
                std::memcpy(&len, p + at, 2);
                std::memcpy(out + sp.offset, p + at, size_t(len) + 2);
                at += size_t(len) + 2;
            } else {
                std::memcpy(out + sp.offset, p + at, sp.size);
                at += sp.size;
            }
        }
        expandedBlock = r.block;
        expandedOffset = r.offset;
        return out;
    }
    void clearRaw()
    {
        blocks.clear();
        blocks.shrink_to_fit();
        blockUsed = kBlockBytes;
        expandedBlock = -1;
        spans.clear();
        varying.clear();
        expanded.assign(size_t(std::max(recSize, 8)), 0);
        // The row's parts in order: each column's data, then the null indicators.
        for (size_t i = 0; i < cols.size(); ++i) {
            const int end = i + 1 < cols.size() ? cols[i + 1].offset : (cols.empty() ? 0 : cols.front().nullOffset);
            spans.push_back(Span{size_t(cols[i].offset), size_t(end - cols[i].offset), cols[i].type == SQL_VARYING});
            if (cols[i].type == SQL_VARYING)
                varying.push_back(int(i));
        }
        if (!cols.empty())
            spans.push_back(Span{size_t(cols.front().nullOffset), size_t(recSize - cols.front().nullOffset), false});
    }
    void keepRaw(const char *b, Row &r)
    {
        size_t size = size_t(recSize);
        if (!varying.empty()) {
            size = 0;
            for (const Span &sp : spans) {
                if (sp.varying) {
                    quint16 len;
                    std::memcpy(&len, b + sp.offset, 2);
                    size += size_t(len) + 2;
                } else {
                    size += sp.size;
                }
            }
        }
        if (blockUsed + size > kBlockBytes) {
            blocks.push_back(std::make_unique<char[]>(std::max(kBlockBytes, size)));
            blockUsed = 0;
        }
        char *out = blocks.back().get() + blockUsed;
        r.block = qint32(blocks.size() - 1);
        r.offset = quint32(blockUsed);
        blockUsed += size;
        if (varying.empty()) {
            std::memcpy(out, b, size);
            return;
        }
        for (const Span &sp : spans) {
            if (sp.varying) {
                quint16 len;
                std::memcpy(&len, b + sp.offset, 2);
                std::memcpy(out, b + sp.offset, size_t(len) + 2);
                out += size_t(len) + 2;
            } else {
                std::memcpy(out, b + sp.offset, sp.size);
                out += sp.size;
            }
        }
    }

    QVariant rowValue(const Row &r, int i) const
    {
        if (r.changed)
            return r.changed->values[size_t(i)];
        return fb::decode(cols[size_t(i)], rawOf(r));
    }
    std::vector<QVariant> rowValues(const Row &r) const
    {
        if (r.changed)
            return r.changed->values;
        std::vector<QVariant> v(cols.size());
        for (size_t i = 0; i < cols.size(); ++i)
            v[i] = fb::decode(cols[i], rawOf(r));
        return v;
    }
    Changed &materialize(Row &r)
    {
        if (!r.changed) {
            auto ch = std::make_unique<Changed>();
            ch->values = rowValues(r);
            if (keyIndex >= 0)
                ch->oldKey = ch->values[size_t(keyIndex)];
            r.changed = std::move(ch);
        }
        return *r.changed;
    }
    QVariant loadedKey(const Row &r) const
    {
        if (r.changed)
            return r.changed->oldKey;
        return keyIndex >= 0 ? rowValue(r, keyIndex) : QVariant();
    }

    bool fetchOne()
    {
        if (!select || !active || exhausted)
            return false;
        for (;;) {
            if (!select->fetch()) {
                exhausted = true;
                tail = 0; // the added rows are where they belong: after the last row
                return false;
            }
            if (!isAddedRow(select->rowBuffer()))
                break;
        }
        Row r;
        keepRaw(select->rowBuffer(), r);
        // A fetched row goes before the rows added meanwhile.
        const int at = int(rows.size()) - tail;
        rows.insert(rows.begin() + at, std::move(r));
        if (tail > 0) {
            if (cur >= at)
                ++cur;
            if (returnRow >= at)
                ++returnRow;
        }
        return true;
    }
    // A row the select gives that this dataset added itself while its cursor
    // was open (a read-committed cursor sees them once they are committed):
    // the added row already stands for it, at the end.
    bool isAddedRow(const char *raw) const
    {
        if (tail == 0 || keyIndex < 0)
            return false;
        const fb::Column &col = cols[size_t(keyIndex)];
        const QVariant key = fb::decode(col, raw);
        for (size_t i = rows.size() - size_t(tail); i < rows.size(); ++i) {
            const Changed *ch = rows[i].changed.get();
            if (ch && ch->pending != Changed::Inserted && sameValue(col, ch->values[size_t(keyIndex)], key))
                return true;
        }
        return false;
    }
    // Makes sure that the row at index i, in the dataset's order, is there
    // (fetching what comes before it); false when there is no such row.
    bool haveRow(size_t i)
    {
        while (i >= rows.size() - size_t(tail) && fetchOne()) {
        }
        return i < rows.size();
    }
    void fetchAll()
    {
        while (fetchOne()) {
        }
    }

    int indexOf(const QString &column) const
    {
        const auto it = colIndex.constFind(column); // names are usually written as the select returns them
        if (it != colIndex.constEnd())
            return it.value();
        return colIndex.value(column.toUpper(), -1);
    }
    int requireColumn(const QString &column) const
    {
        const int i = indexOf(column);
        if (i < 0)
            throw DbError(QStringLiteral("'%1' alanı yok").arg(column));
        return i;
    }
    void requireActive() const
    {
        if (!active)
            throw DbError(QStringLiteral("Veriler açık değil"));
    }
    bool writes() const { return !def.readOnly && !def.modifyColumns.isEmpty(); }
    void requireWritable() const
    {
        if (!writes())
            throw DbError(QStringLiteral("Bu liste yalnızca gösterir, değiştirilemez"));
    }

    void setState(State s)
    {
        if (state == s)
            return;
        state = s;
        Q_EMIT q->stateChanged(s);
    }

    // Leaves an edit before moving: posts a changed row, cancels an unchanged one.
    void checkBrowseMode()
    {
        if (state == State::Insert || state == State::Edit) {
            if (bufModified)
                q->post();
            else
                q->cancel();
        }
    }

    // --- statements of the fixed forms ---
    Statement &insertStatement()
    {
        if (!insertSt) {
            QStringList values;
            for (const QString &c : def.modifyColumns)
                values << QLatin1Char(':') + c;
            insertSt = std::make_unique<Statement>(
                *conn.impl(), QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(def.table, def.modifyColumns.join(QStringLiteral(", ")),
                                       values.join(QStringLiteral(", "))));
        }
        return *insertSt;
    }
    Statement &updateStatement()
    {
        if (!updateSt) {
            QStringList sets;
            for (const QString &c : def.modifyColumns)
                sets << QStringLiteral("%1 = :%1").arg(c);
            updateSt = std::make_unique<Statement>(
                *conn.impl(), def.singleRow ? QStringLiteral("update %1 set %2 rows 1")
                                                  .arg(def.table, sets.join(QStringLiteral(", ")))
                                            : QStringLiteral("update %1 set %2 where %3 = :OLD_%3")
                                                  .arg(def.table, sets.join(QStringLiteral(", ")), def.key));
        }
        return *updateSt;
    }
    Statement &deleteStatement()
    {
        if (!deleteSt)
            deleteSt = std::make_unique<Statement>(
                *conn.impl(), QStringLiteral("delete from %1 where %2 = :OLD_%2").arg(def.table, def.key));
        return *deleteSt;
    }
    Statement &refreshStatement()
    {
        if (!refreshSt)
            refreshSt = std::make_unique<Statement>(
                *conn.impl(), def.singleRow ? QStringLiteral("select first 1 %1 from %2")
                                                  .arg(def.refreshColumns.join(QStringLiteral(", ")), def.table)
                                            : QStringLiteral("select %1 from %2 where %3 = :%3")
                                                  .arg(def.refreshColumns.join(QStringLiteral(", ")), def.table, def.key));
        return *refreshSt;
    }

    // Binds a row's values by column name and its loaded key as OLD_<key>.
    // Returns the number of rows the statement changed (1 unless the
    // definition is of a single row).
    int runWrite(Statement &st, const std::vector<QVariant> &values, const QVariant &oldKey)
    {
        const QString oldName = QStringLiteral("OLD_") + def.key;
        st.bind([&](const QString &name) -> QVariant {
            if (name.compare(oldName, Qt::CaseInsensitive) == 0)
                return oldKey;
            const int i = indexOf(name);
            return i >= 0 ? values[size_t(i)] : QVariant();
        });
        st.execute();
        // Counting costs a call: only where a write that changes nothing is refused.
        return def.singleRow ? st.affectedRows() : 1;
    }

    void checkNotNull()
    {
        for (const QString &c : def.notNullColumns) {
            const int i = indexOf(c);
            if (i < 0)
                continue;
            const QVariant &v = buf[size_t(i)];
            const bool empty = !v.isValid() || v.isNull()
                               || (isTextType(cols[size_t(i)].type) && v.toString().isEmpty());
            if (empty)
                throw DbError(QStringLiteral("'%1' alanına bir değer girilmeli").arg(c));
        }
    }
};

Dataset::Dataset(Connection &connection, DatasetDefinition definition, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this, connection, std::move(definition)))
{
}

Dataset::~Dataset()
{
    d->active = false;
    d->dropStatements();
}

const DatasetDefinition &Dataset::definition() const { return d->def; }
Connection &Dataset::connection() const { return d->conn; }
bool Dataset::isOpen() const { return d->active; }

// open / close ---------------------------------------------------------------

void Dataset::open()
{
    if (d->active)
        close();
    d->conn.impl()->requireOpen();
    if (!d->select || d->preparedSelectSql != d->selectSql) {
        d->select.reset();
        d->select = std::make_unique<Statement>(*d->conn.impl(), d->selectSql);
        d->preparedSelectSql = d->selectSql;
    }
    d->select->bind(d->params);
    d->select->execute();
    d->cols = d->select->columns();
    d->colIndex.clear();
    for (size_t i = 0; i < d->cols.size(); ++i)
        if (!d->colIndex.contains(d->cols[i].name.toUpper()))
            d->colIndex.insert(d->cols[i].name.toUpper(), int(i));
    d->recSize = d->select->rowSize();
    d->clearRaw();
    d->tail = 0;
    d->exhausted = false;
    d->keyIndex = d->def.key.isEmpty() ? -1 : d->indexOf(d->def.key);
    d->active = true;
    d->fetchOne();
    d->cur = d->rows.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->rows.empty();
    d->bufModified = false;
    d->setState(State::Browse);
    Q_EMIT opened();
    Q_EMIT currentRowChanged();
}

void Dataset::close()
{
    if (!d->active && d->state == State::Inactive)
        return;
    if (d->select)
        d->select->closeCursor();
    d->active = false;
    d->rows.clear();
    d->rows.shrink_to_fit();
    d->clearRaw();
    d->tail = 0;
    d->exhausted = true;
    d->deletes.clear();
    d->pendingRows = 0;
    d->buf.clear();
    d->bufModified = false;
    d->cur = -1;
    d->bof = d->eof = true;
    d->setState(State::Inactive);
    Q_EMIT closed();
}

// select text and parameters --------------------------------------------------

void Dataset::setSelectSql(const QString &sql) { d->selectSql = sql; }
QString Dataset::selectSql() const { return d->selectSql; }
void Dataset::setParam(const QString &name, const QVariant &value)
{
    for (auto it = d->params.begin(); it != d->params.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    d->params.insert(name, value);
}

// navigation ------------------------------------------------------------------

bool Dataset::first()
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->rows.empty() && !d->fetchOne()) {
        d->cur = -1;
        d->bof = d->eof = true;
        return false;
    }
    d->cur = 0;
    d->bof = true;
    d->eof = false;
    Q_EMIT currentRowChanged();
    return true;
}

bool Dataset::next()
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->haveRow(size_t(d->cur + 1))) {
        ++d->cur;
        d->bof = d->eof = false;
        Q_EMIT currentRowChanged();
        return true;
    }
    d->eof = true;
    return false;
}

bool Dataset::prior()
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->cur > 0) {
        --d->cur;
        d->bof = d->eof = false;
        Q_EMIT currentRowChanged();
        return true;
    }
    d->bof = true;
    return false;
}

bool Dataset::last()
{
    d->requireActive();
    d->checkBrowseMode();
    d->fetchAll();
    if (d->rows.empty()) {
        d->cur = -1;
        d->bof = d->eof = true;
        return false;
    }
    d->cur = int(d->rows.size()) - 1;
    d->bof = false;
    d->eof = true;
    Q_EMIT currentRowChanged();
    return true;
}

void Dataset::fetchAll()
{
    d->requireActive();
    d->fetchAll();
}

bool Dataset::moveTo(int row)
{
    d->requireActive();
    d->checkBrowseMode();
    if (row < 0 || !d->haveRow(size_t(row)))
        return false;
    d->cur = row;
    d->bof = row == 0;
    d->eof = false;
    Q_EMIT currentRowChanged();
    return true;
}

bool Dataset::eof() const { return d->eof; }
bool Dataset::bof() const { return d->bof; }
bool Dataset::isEmpty() const { return d->rows.empty() && d->state != State::Insert; }
int Dataset::rowCount() const { return int(d->rows.size()); }
int Dataset::recNo() const
{
    if (d->state == State::Insert)
        return int(d->rows.size()) + 1;
    return d->cur + 1;
}

// locate ------------------------------------------------------------------------

bool Dataset::locate(const QString &column, const QVariant &value)
{
    d->requireActive();
    d->checkBrowseMode();
    const int ci = d->requireColumn(column);
    const fb::Column &col = d->cols[size_t(ci)];
    QVariant target;
    try {
        fb::Column loose = col;
        loose.length = 0; // a longer text simply matches nothing
        target = fb::coerce(loose, value);
    } catch (const DbError &) {
        return false;
    }
    // Texts of fetched rows compare as Windows-1254 bytes, without decoding.
    QByteArray targetBytes;
    const bool rawText = col.type == SQL_VARYING && target.isValid();
    if (rawText) {
        try {
            targetBytes = toCp1254(target.toString());
        } catch (const EncodingError &) {
            return false;
        }
    }
    for (size_t i = 0;; ++i) {
        if (!d->haveRow(i))
            return false;
        const Row &r = d->rows[i];
        bool match;
        if (rawText && !r.changed) {
            const char *p = d->rawOf(r);
            qint16 ind;
            std::memcpy(&ind, p + col.nullOffset, 2);
            quint16 len;
            std::memcpy(&len, p + col.offset, 2);
            match = ind >= 0 && len == targetBytes.size()
                    && std::memcmp(p + col.offset + 2, targetBytes.constData(), len) == 0;
        } else {
            match = sameValue(col, d->rowValue(r, ci), target);
        }
        if (match) {
            d->cur = int(i);
            d->bof = d->eof = false;
            Q_EMIT currentRowChanged();
            return true;
        }
    }
}

// values ---------------------------------------------------------------------------

QStringList Dataset::columns() const
{
    QStringList out;
    for (const fb::Column &c : d->cols)
        out << c.name;
    return out;
}

bool Dataset::hasColumn(const QString &column) const { return d->indexOf(column) >= 0; }

QVariant Dataset::value(const QString &column) const
{
    const int i = d->requireColumn(column);
    if (d->state == State::Insert || d->state == State::Edit)
        return d->buf[size_t(i)];
    if (d->cur < 0)
        return QVariant();
    return d->rowValue(d->rows[size_t(d->cur)], i);
}

QString Dataset::text(const QString &column) const
{
    const int i = d->requireColumn(column);
    const fb::Column &col = d->cols[size_t(i)];
    if (d->state == State::Insert || d->state == State::Edit)
        return fb::displayText(col, d->buf[size_t(i)]);
    if (d->cur < 0)
        return QString();
    const Row &r = d->rows[size_t(d->cur)];
    if (r.changed)
        return fb::displayText(col, r.changed->values[size_t(i)]);
    return fb::displayText(col, d->rawOf(r));
}

int Dataset::columnIndex(const QString &column) const { return d->indexOf(column); }

QVariant Dataset::valueAt(int column) const
{
    if (column < 0 || size_t(column) >= d->cols.size())
        throw DbError(QStringLiteral("%1: %2. alan yok").arg(d->def.name).arg(column + 1));
    if (d->state == State::Insert || d->state == State::Edit)
        return d->buf[size_t(column)];
    if (d->cur < 0)
        return QVariant();
    return d->rowValue(d->rows[size_t(d->cur)], column);
}

QString Dataset::textAt(int row, int column) const
{
    if (row < 0 || size_t(row) >= d->rows.size() || column < 0 || size_t(column) >= d->cols.size())
        return QString();
    const fb::Column &col = d->cols[size_t(column)];
    const Row &r = d->rows[size_t(row)];
    if (r.changed)
        return fb::displayText(col, r.changed->values[size_t(column)]);
    return fb::displayText(col, d->rawOf(r));
}

CellValue Dataset::cell(int column) const
{
    CellValue v;
    v.kind = CellValue::Kind::Other;
    if (column < 0 || size_t(column) >= d->cols.size() || d->state == State::Insert || d->state == State::Edit
        || d->cur < 0)
        return v;
    const Row &r = d->rows[size_t(d->cur)];
    if (r.changed)
        return v;
    fb::rawCell(d->cols[size_t(column)], d->rawOf(r), v);
    return v;
}

// editing -------------------------------------------------------------------------

Dataset::State Dataset::state() const { return d->state; }

void Dataset::append()
{
    d->requireActive();
    d->requireWritable();
    d->checkBrowseMode();
    // The new row goes after every row of the select; the rows not yet
    // fetched are not read for it (they come before it when they are).
    d->returnRow = d->cur;
    d->buf.assign(d->cols.size(), QVariant());
    d->bufModified = false;
    d->bof = false;
    d->eof = true;
    d->setState(State::Insert);
    Q_EMIT currentRowChanged();
}

void Dataset::edit()
{
    d->requireActive();
    d->requireWritable();
    if (d->state == State::Insert || d->state == State::Edit)
        return;
    if (d->cur < 0) { // nothing to edit: a new row, as the station's screens expect
        append();
        return;
    }
    d->buf = d->rowValues(d->rows[size_t(d->cur)]);
    d->bufModified = false;
    d->setState(State::Edit);
}

void Dataset::setValue(const QString &column, const QVariant &value)
{
    if (d->state != State::Insert && d->state != State::Edit)
        throw DbError(faultText(DbFault::NotEditing));
    const int i = d->requireColumn(column);
    d->buf[size_t(i)] = fb::coerce(d->cols[size_t(i)], value);
    d->bufModified = true;
    Q_EMIT valueChanged(d->cols[size_t(i)].name);
    Q_EMIT currentRowChanged();
}

void Dataset::post()
{
    if (d->state != State::Insert && d->state != State::Edit)
        return;
    // The generator value is taken before the checks: a refused or dropped row
    // still consumes it, and the next row gets the following value.
    if (!d->def.generatorColumn.isEmpty()) {
        const int gi = d->indexOf(d->def.generatorColumn);
        if (gi >= 0 && (!d->buf[size_t(gi)].isValid() || d->buf[size_t(gi)].isNull())) {
            d->buf[size_t(gi)] = fb::coerce(d->cols[size_t(gi)],
                                            d->conn.generatorValue(d->def.generator, 1));
            d->bufModified = true;
        }
    }
    d->checkNotNull();
    if (d->state == State::Insert) {
        Row r;
        r.changed = std::make_unique<Changed>();
        r.changed->values = d->buf;
        if (d->def.cached) {
            r.changed->pending = Changed::Inserted;
            r.changed->seq = d->nextSeq++;
            ++d->pendingRows;
        } else {
            d->runWrite(d->insertStatement(), d->buf, QVariant());
            if (d->keyIndex >= 0)
                r.changed->oldKey = d->buf[size_t(d->keyIndex)];
        }
        d->rows.push_back(std::move(r));
        d->cur = int(d->rows.size()) - 1;
        if (!d->exhausted)
            ++d->tail;
    } else {
        Row &r = d->rows[size_t(d->cur)];
        if (d->def.cached) {
            Changed &ch = d->materialize(r);
            ch.values = d->buf;
            if (ch.pending == Changed::None) {
                ch.pending = Changed::Modified;
                ch.seq = d->nextSeq++;
                ++d->pendingRows;
            }
        } else {
            const QVariant oldKey = d->loadedKey(r);
            d->runWrite(d->updateStatement(), d->buf, oldKey);
            Changed &ch = d->materialize(r);
            ch.values = d->buf;
            if (d->keyIndex >= 0)
                ch.oldKey = d->buf[size_t(d->keyIndex)];
        }
    }
    d->buf.clear();
    d->bufModified = false;
    d->bof = false;
    d->eof = false;
    d->setState(State::Browse);
    Q_EMIT currentRowChanged();
}

void Dataset::cancel()
{
    if (d->state == State::Insert)
        d->cur = d->returnRow < int(d->rows.size()) ? d->returnRow : int(d->rows.size()) - 1;
    else if (d->state != State::Edit)
        return;
    d->buf.clear();
    d->bufModified = false;
    d->eof = d->rows.empty();
    d->setState(State::Browse);
    Q_EMIT currentRowChanged();
}

void Dataset::remove()
{
    d->requireActive();
    d->requireWritable();
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit)
        cancel();
    if (d->cur < 0)
        return;
    Row &r = d->rows[size_t(d->cur)];
    if (d->def.cached) {
        const Changed::Pending was = r.changed ? r.changed->pending : Changed::None;
        if (was != Changed::None)
            --d->pendingRows;
        if (was != Changed::Inserted) // a row never sent needs no delete
            d->deletes.push_back(PendingDelete{d->loadedKey(r), d->nextSeq++});
    } else {
        d->runWrite(d->deleteStatement(), d->rowValues(r), d->loadedKey(r));
    }
    const bool added = d->tail > 0 && d->cur >= int(d->rows.size()) - d->tail;
    d->rows.erase(d->rows.begin() + d->cur);
    if (added) {
        --d->tail;
        // After the last added row there is none: the last row becomes current.
        if (d->cur >= int(d->rows.size())) {
            d->fetchAll();
            d->cur = int(d->rows.size()) - 1;
        }
    }
    if (!d->haveRow(size_t(d->cur))) // the next row becomes current
        d->cur = int(d->rows.size()) - 1;
    d->bof = d->cur <= 0;
    d->eof = d->rows.empty();
    Q_EMIT currentRowChanged();
}

// change cache ---------------------------------------------------------------------

bool Dataset::hasPendingChanges() const { return pendingCount() > 0; }
int Dataset::pendingCount() const { return d->pendingRows + int(d->deletes.size()); }

void Dataset::apply()
{
    if (d->state == State::Insert || d->state == State::Edit)
        post();
    if (!d->def.cached || pendingCount() == 0)
        return;
    if (!d->writes()) { // never writes: nothing typed here is stored
        d->deletes.clear();
        for (Row &r : d->rows)
            if (r.changed)
                r.changed->pending = Changed::None;
        d->pendingRows = 0;
        return;
    }
    struct Entry {
        quint64 seq;
        int row;    // index into rows, or -1
        int remove; // index into deletes, or -1
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        const Row &r = d->rows[i];
        if (r.changed && r.changed->pending != Changed::None)
            entries.push_back({r.changed->seq, int(i), -1});
    }
    for (size_t i = 0; i < d->deletes.size(); ++i)
        entries.push_back({d->deletes[i].seq, -1, int(i)});
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.seq < b.seq; });

    std::vector<bool> deleted(d->deletes.size(), false);
    auto dropSentDeletes = [&] {
        std::vector<PendingDelete> keep;
        for (size_t i = 0; i < d->deletes.size(); ++i)
            if (!deleted[i])
                keep.push_back(std::move(d->deletes[i]));
        d->deletes = std::move(keep);
    };
    try {
        for (const Entry &e : entries) {
            if (e.remove >= 0) {
                d->runWrite(d->deleteStatement(), {}, d->deletes[size_t(e.remove)].oldKey);
                deleted[size_t(e.remove)] = true;
                continue;
            }
            Changed &ch = *d->rows[size_t(e.row)].changed;
            if (ch.pending == Changed::Inserted)
                d->runWrite(d->insertStatement(), ch.values, QVariant());
            else if (d->runWrite(d->updateStatement(), ch.values, ch.oldKey) == 0)
                throw DbError(QStringLiteral("%1 tablosunda değiştirilecek satır yok: değişiklik kaydedilmedi")
                                  .arg(d->def.table));
            ch.pending = Changed::None;
            ch.oldKey = d->keyIndex >= 0 ? ch.values[size_t(d->keyIndex)] : QVariant();
            --d->pendingRows;
        }
    } catch (...) {
        dropSentDeletes();
        throw;
    }
    dropSentDeletes();
}

void Dataset::applyAndCommit()
{
    apply();
    d->conn.commitRetaining();
}

// refresh ----------------------------------------------------------------------------

void Dataset::refresh()
{
    d->requireActive();
    d->checkBrowseMode();
    if (d->cur < 0 || d->keyIndex < 0 || d->def.refreshColumns.isEmpty())
        return;
    Row &r = d->rows[size_t(d->cur)];
    const QVariant key = d->rowValue(r, d->keyIndex);
    Statement &st = d->refreshStatement();
    st.bind([&key](const QString &) { return key; });
    st.execute();
    if (!st.fetch())
        return; // no such row: left as it was
    Changed &ch = d->materialize(r);
    const auto &rc = st.columns();
    for (size_t i = 0; i < rc.size(); ++i) {
        const int di = d->indexOf(rc[i].name);
        if (di >= 0)
            ch.values[size_t(di)] = st.value(int(i));
    }
    st.closeCursor();
    Q_EMIT currentRowChanged();
}

// a non-select statement ---------------------------------------------------------------

int Dataset::execSql(const QString &sql, const QVariantMap &params)
{
    return d->conn.execute(sql, params);
}

} // namespace velmora::store
