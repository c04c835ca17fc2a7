#include "store/errortext.h"
#include "store/fbapi.h"

#include "core/formats.h"
#include "core/textcodec.h"

#include <QHash>
#include <algorithm>
#include <climits>
#include <map>
#include <cstring>

namespace velmora::store {

namespace {

// A row whose values differ from what the select returned (edited, inserted,
// refreshed) keeps them here; a row as fetched has none and is read from the
// raw fetch buffer.
struct Changed {
    enum Pending { None, Inserted, Modified };
    std::vector<QVariant> values;
    std::vector<QVariant> loaded; // as last read from (or written to) the table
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
bool isDateTimeType(short type) { return type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIME; }
bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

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
    std::unique_ptr<Statement> insertSt, deleteSt, refreshSt;
    // Updates by their text: each names the columns it changes.
    std::map<QString, std::unique_ptr<Statement>> updateSts;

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
    // Once the end was read backwards: rows holds the rows fetched from the
    // start, then (from index gapAt) those read from the end; `gap` rows of
    // the select lie between them, not fetched yet. `cur` is an index into
    // rows; positions count the gap.
    Dataset::EndReading endReading;
    std::unique_ptr<Statement> countSt, lastRowsSt, rowsBeforeSt;
    bool endKnown = false;
    int gapAt = 0;
    int gap = 0;
    int fetchBlock = 200;
    bool forwardOnly = false;
    int dropped = 0; // forward only: rows let go before rows[0]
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
        countSt.reset();
        lastRowsSt.reset();
        rowsBeforeSt.reset();
        select.reset();
        insertSt.reset();
        updateSts.clear();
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
            ch->loaded = ch->values;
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

    // --- positions and the rows not fetched between the start and the end ---
    int positionOf(int index) const { return gap > 0 && index >= gapAt ? index + gap : index; }
    // -1 for a position in the gap.
    int indexAt(int position) const
    {
        if (gap == 0 || position < gapAt)
            return position;
        return position < gapAt + gap ? -1 : position - gap;
    }
    void shiftAfterInsert(int at, int n)
    {
        if (cur >= at)
            cur += n;
        if (returnRow >= at)
            returnRow += n;
    }
    qint64 keyOf(const Row &r) const { return rowValue(r, keyIndex).toLongLong(); }
    void closeGap()
    {
        gap = 0;
        if (endKnown && !exhausted) {
            exhausted = true; // the rows after the gap were read from the end
            if (select)
                select->closeCursor();
        }
    }

    bool fetchOne()
    {
        if (!select || !active || exhausted)
            return false;
        for (;;) {
            if (!select->fetch()) {
                exhausted = true;
                tail = 0; // the added rows are where they belong: after the last row
                if (gap > 0) // fewer rows than counted: the two ends meet
                    gap = 0;
                return false;
            }
            if (!isAddedRow(select->rowBuffer()))
                break;
        }
        Row r;
        keepRaw(select->rowBuffer(), r);
        if (gap > 0 && size_t(gapAt) < rows.size() && keyOf(r) >= keyOf(rows[size_t(gapAt)])) {
            closeGap(); // reached the rows read from the end
            return false;
        }
        // A fetched row goes before the rows added meanwhile (or read from the end).
        const int at = gap > 0 ? gapAt : int(rows.size()) - tail;
        rows.insert(rows.begin() + at, std::move(r));
        shiftAfterInsert(at, 1);
        if (gap > 0) {
            ++gapAt;
            if (--gap == 0)
                closeGap();
        }
        return true;
    }

    bool canReadEnd() const
    {
        return !endReading.countSql.isEmpty() && keyIndex >= 0 && tail == 0 && !endKnown && !forwardOnly
               && !exhausted;
    }
    QVariantMap paramsWithKey(const QVariant &key) const
    {
        QVariantMap p = params;
        p.insert(def.key, key);
        return p;
    }
    qint64 countRows()
    {
        if (!countSt)
            countSt = std::make_unique<Statement>(*conn.impl(), endReading.countSql);
        countSt->bind(params);
        countSt->execute();
        qint64 n = 0;
        if (countSt->fetch())
            n = countSt->value(0).toLongLong();
        countSt->closeCursor();
        return n;
    }
    // Counts the rows and reads the last block of them from the end.
    void readEnd()
    {
        const qint64 count = countRows();
        const qint64 fetched = qint64(rows.size());
        if (count <= fetched + fetchBlock)
            return; // the rest comes as quickly from the start
        endKnown = true;
        gapAt = int(rows.size());
        gap = int(count - fetched);
        readBackwards();
    }
    // Reads up to a block of rows before the first row read from the end,
    // newest first, and puts them in front of it.
    void readBackwards()
    {
        if (gap <= 0)
            return;
        const bool first = gapAt >= int(rows.size());
        std::unique_ptr<Statement> &st = first ? lastRowsSt : rowsBeforeSt;
        if (!st) {
            st = std::make_unique<Statement>(*conn.impl(), first ? endReading.lastRowsSql : endReading.rowsBeforeSql);
            if (st->rowSize() != recSize || st->columns().size() != cols.size())
                throw DbError(QStringLiteral("%1: sondan okuma sorgusu listenin sütunlarını vermiyor").arg(def.name));
        }
        st->bind(first ? params : paramsWithKey(rowValue(rows[size_t(gapAt)], keyIndex)));
        st->execute();
        const bool headKnown = gapAt > 0;
        const qint64 headKey = headKnown ? keyOf(rows[size_t(gapAt - 1)]) : 0;
        std::vector<Row> block;
        bool met = false;
        while (int(block.size()) < fetchBlock && int(block.size()) < gap) {
            if (!st->fetch()) {
                met = true; // nothing before: the start is reached
                break;
            }
            Row r;
            keepRaw(st->rowBuffer(), r);
            if (headKnown && keyOf(r) <= headKey) {
                met = true;
                break;
            }
            block.push_back(std::move(r));
        }
        st->closeCursor();
        const int n = int(block.size());
        std::reverse(block.begin(), block.end());
        rows.insert(rows.begin() + gapAt, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        shiftAfterInsert(gapAt, n);
        gap -= n;
        if (met || gap <= 0)
            closeGap();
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
    // `i` is a position: with a gap, a row in it is fetched from the nearer
    // side, a block at a time from the end.
    bool haveRow(size_t i)
    {
        const int p = int(std::min<size_t>(i, size_t(INT_MAX)));
        while (gap > 0 && p >= gapAt && p < gapAt + gap) {
            if (p - gapAt < fetchBlock) {
                if (!fetchOne() && gap > 0)
                    break;
            } else {
                readBackwards();
            }
        }
        if (gap > 0)
            return indexAt(p) >= 0 && size_t(indexAt(p)) < rows.size();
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
    // The update of one row: only the columns whose value differs from the
    // one read, each checked in the WHERE against the value read or the value
    // being written (another station may have written the same already).
    // Date-time columns are written without that check: the engine keeps a
    // tenth of a millisecond that the values here do not hold. Returns the
    // number of rows changed: 0 when the row is no longer as read, or gone;
    // -1 when there is nothing to write.
    int sendUpdate(const std::vector<QVariant> &values, const std::vector<QVariant> &loaded, const QVariant &oldKey)
    {
        QStringList sets, checks;
        for (const QString &c : def.modifyColumns) {
            const int i = indexOf(c);
            if (i < 0)
                continue; // a column the select does not read is not written
            const fb::Column &col = cols[size_t(i)];
            if (sameValue(col, values[size_t(i)], loaded[size_t(i)]))
                continue;
            sets << QStringLiteral("%1 = :%1").arg(c);
            if (i == keyIndex || isDateTimeType(col.type))
                continue;
            if (isNullValue(loaded[size_t(i)]))
                checks << QStringLiteral("(%1 is null or %1 = :%1)").arg(c);
            else if (isNullValue(values[size_t(i)]))
                checks << QStringLiteral("(%1 = :OLD_%1 or %1 is null)").arg(c);
            else
                checks << QStringLiteral("(%1 = :OLD_%1 or %1 = :%1)").arg(c);
        }
        if (sets.isEmpty())
            return -1;
        // The table of one row (the scale settings) is updated as that row,
        // whatever its key holds (NULL too).
        QString sql = def.singleRow ? QStringLiteral("update %1 set %2 rows 1").arg(def.table, sets.join(QStringLiteral(", ")))
                                    : QStringLiteral("update %1 set %2 where %3 = :OLD_%3")
                                          .arg(def.table, sets.join(QStringLiteral(", ")), def.key);
        for (const QString &check : def.singleRow ? QStringList() : checks)
            sql += QStringLiteral(" and ") + check;
        auto &st = updateSts[sql];
        if (!st)
            st = std::make_unique<Statement>(*conn.impl(), sql);
        const QString oldKeyName = QStringLiteral("OLD_") + def.key;
        st->bind([&](const QString &name) -> QVariant {
            if (name.compare(oldKeyName, Qt::CaseInsensitive) == 0)
                return oldKey;
            if (name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
                const int i = indexOf(name.mid(4));
                return i >= 0 ? loaded[size_t(i)] : QVariant();
            }
            const int i = indexOf(name);
            return i >= 0 ? values[size_t(i)] : QVariant();
        });
        st->execute();
        return st->affectedRows();
    }

    // Writes the changes of the row at `index` (`values` over `loaded`). A row
    // changed in the same columns or deleted elsewhere since it was read is
    // not written: rowChangedElsewhere() shows it as stored now and throws.
    void updateRow(const Changed *target, const std::vector<QVariant> &values, const std::vector<QVariant> &loaded,
                   const QVariant &oldKey)
    {
        int n;
        try {
            n = sendUpdate(values, loaded, oldKey);
        } catch (const DbError &e) {
            // A snapshot transaction sees the row as it was when it started and
            // cannot write over a newer version: ended here (every save of the
            // station commits at once, so nothing waits in it), the update is
            // tried on the row as stored now.
            if (conn.kind() != TransactionKind::Login || !e.hasCode(isc_update_conflict))
                throw;
            conn.commit();
            n = sendUpdate(values, loaded, oldKey);
        }
        if (n == 0 && def.singleRow)
            throw DbError(QStringLiteral("%1 tablosunda değiştirilecek satır yok: değişiklik kaydedilmedi").arg(def.table));
        if (n == 0) {
            // The row by its cache entry: a commit above may have fetched rows before it.
            size_t index = 0;
            while (index < rows.size() && rows[index].changed.get() != target)
                ++index;
            rowChangedElsewhere(index, oldKey, loaded);
        }
    }

    [[noreturn]] void rowChangedElsewhere(size_t index, const QVariant &key, const std::vector<QVariant> &loaded)
    {
        const int ti = def.titleColumn.isEmpty() ? -1 : indexOf(def.titleColumn);
        const QString name = ti >= 0 ? fb::displayText(cols[size_t(ti)], loaded[size_t(ti)])
                                     : fb::displayText(cols[size_t(keyIndex)], key);
        const QString noun = def.rowNoun.isEmpty() ? QStringLiteral("kayıt") : def.rowNoun;
        // An edit of the row (the uncached dataset's post) ends: the operator
        // makes the change again on the row as stored now.
        if (state == State::Edit) {
            buf.clear();
            bufModified = false;
            setState(State::Browse);
        }
        Statement &st = refreshStatement();
        st.bind([&key](const QString &) { return key; });
        st.execute();
        const bool found = st.fetch();
        if (index >= rows.size()) { // not in the list any more
            st.closeCursor();
            throw DbError(rowChangedText(noun, name), 0, 0, DbError::Cause::Other, DbError::Kind::RowChanged);
        }
        Row &r = rows[index];
        Changed &ch = materialize(r);
        if (ch.pending != Changed::None) {
            ch.pending = Changed::None;
            --pendingRows;
        }
        if (!found) {
            forgetRow(index);
            Q_EMIT q->currentRowChanged();
            throw DbError(rowDeletedText(noun, name), 0, 0, DbError::Cause::Other, DbError::Kind::RowChanged);
        }
        ch.values = loaded;
        const auto &rc = st.columns();
        for (size_t i = 0; i < rc.size(); ++i) {
            const int di = indexOf(rc[i].name);
            if (di >= 0)
                ch.values[size_t(di)] = st.value(int(i));
        }
        st.closeCursor();
        ch.loaded = ch.values;
        ch.oldKey = key;
        Q_EMIT q->currentRowChanged();
        throw DbError(rowChangedText(noun, name), 0, 0, DbError::Cause::Other, DbError::Kind::RowChanged);
    }

    // Takes a row out of the list without deleting it in the table (it is gone there).
    void forgetRow(size_t index)
    {
        const bool added = tail > 0 && index >= rows.size() - size_t(tail);
        rows.erase(rows.begin() + qsizetype(index));
        if (added)
            --tail;
        if (cur > int(index) || cur >= int(rows.size()))
            --cur;
        if (returnRow > int(index))
            --returnRow;
        bof = cur <= 0;
        eof = rows.empty();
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
    d->endKnown = false;
    d->gap = d->gapAt = 0;
    d->dropped = 0;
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
    d->endKnown = false;
    d->gap = d->gapAt = 0;
    d->dropped = 0;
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

void Dataset::setSelectSql(const QString &sql)
{
    d->selectSql = sql;
    d->endReading = EndReading();
    d->countSt.reset();
    d->lastRowsSt.reset();
    d->rowsBeforeSt.reset();
}

void Dataset::setEndReading(const EndReading &reading)
{
    d->endReading = reading;
    d->countSt.reset();
    d->lastRowsSt.reset();
    d->rowsBeforeSt.reset();
}

void Dataset::setFetchBlock(int rows) { d->fetchBlock = std::max(1, rows); }
int Dataset::fetchBlock() const { return d->fetchBlock; }
void Dataset::setForwardOnly(bool on) { d->forwardOnly = on; }
bool Dataset::isForwardOnly() const { return d->forwardOnly; }
Dataset::EndReading Dataset::endReading() const { return d->endReading; }
QVariantMap Dataset::params() const { return d->params; }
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
    if (d->dropped > 0) // the rows before were let go: read them again
        open();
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
    if (d->forwardOnly && d->cur >= 0 && d->cur + 1 == int(d->rows.size()) && d->tail == 0 && d->gap == 0
        && pendingCount() == 0 && !d->exhausted) {
        // Only the current row is kept: the rows before it go, their block is
        // used again.
        d->dropped += int(d->rows.size());
        d->rows.clear();
        if (d->blocks.size() > 1) {
            std::swap(d->blocks.front(), d->blocks.back());
            d->blocks.resize(1);
        }
        d->blockUsed = 0;
        d->expandedBlock = -1;
        d->cur = -1;
        if (d->fetchOne()) {
            d->cur = 0;
            d->bof = d->eof = false;
            Q_EMIT currentRowChanged();
            return true;
        }
        d->rows.clear();
        d->eof = true;
        return false;
    }
    const int p = d->positionOf(d->cur) + 1;
    if (d->haveRow(size_t(p))) {
        d->cur = d->indexAt(p);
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
    const int p = d->cur > 0 ? d->positionOf(d->cur) - 1 : -1;
    if (p >= 0 && d->haveRow(size_t(p))) {
        d->cur = d->indexAt(p);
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
    if (d->canReadEnd())
        d->readEnd();
    if (d->gap == 0)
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
    d->cur = d->indexAt(row);
    d->bof = row == 0;
    d->eof = false;
    Q_EMIT currentRowChanged();
    return true;
}

bool Dataset::fetchRow(int row)
{
    d->requireActive();
    return row >= 0 && d->haveRow(size_t(row));
}

bool Dataset::allRowsKnown() const { return !d->active || d->exhausted || d->endKnown; }

void Dataset::fetchMore(int rows)
{
    d->requireActive();
    for (int i = 0; i < rows && d->gap == 0 && d->fetchOne(); ++i) {
    }
}

int Dataset::countAllRows()
{
    d->requireActive();
    if (!allRowsKnown() && d->forwardOnly && !d->endReading.countSql.isEmpty())
        return int(d->countRows()); // the rows are not kept: only counted
    if (!allRowsKnown() && d->canReadEnd() && d->dropped == 0) {
        // Counted, with nothing fetched for it: the rows still come in order.
        const qint64 extra = d->countRows() - qint64(d->rows.size() - size_t(d->tail));
        if (extra > 0) {
            d->endKnown = true;
            d->gapAt = int(d->rows.size());
            d->gap = int(extra); // to the end: nothing read from there yet
        }
    }
    if (!allRowsKnown())
        d->fetchAll();
    return rowCount();
}

bool Dataset::eof() const { return d->eof; }
bool Dataset::bof() const { return d->bof; }
bool Dataset::isEmpty() const { return d->rows.empty() && d->state != State::Insert; }
int Dataset::rowCount() const { return d->dropped + int(d->rows.size()) + d->gap; }
int Dataset::recNo() const
{
    if (d->state == State::Insert)
        return rowCount() + 1;
    return d->cur < 0 ? 0 : d->dropped + d->positionOf(d->cur) + 1;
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
        const int at = d->indexAt(int(i));
        const Row &r = d->rows[size_t(at)];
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
            d->cur = at;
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
    row = row < 0 ? -1 : d->indexAt(row);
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

ColumnShape Dataset::columnShape(int column) const
{
    ColumnShape shape;
    if (column < 0 || size_t(column) >= d->cols.size())
        return shape;
    const fb::Column &col = d->cols[size_t(column)];
    shape.scale = col.scale;
    switch (col.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        shape.kind = col.scale < 0 ? CellValue::Kind::Number : CellValue::Kind::Integer;
        shape.bytes = col.type == SQL_SHORT ? 2 : col.type == SQL_LONG ? 4 : 8;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        shape.kind = CellValue::Kind::Number;
        shape.bytes = 8;
        break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        shape.kind = CellValue::Kind::DateTime;
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        shape.kind = CellValue::Kind::Text;
        shape.length = col.length;
        break;
    default:
        break;
    }
    return shape;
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
        r.changed->loaded = d->buf; // what an update after the insert compares with
        if (d->def.cached) {
            r.changed->pending = Changed::Inserted;
            r.changed->seq = d->nextSeq++;
            ++d->pendingRows;
        } else {
            d->runWrite(d->insertStatement(), d->buf, QVariant());
            r.changed->loaded = d->buf;
            if (d->keyIndex >= 0)
                r.changed->oldKey = d->buf[size_t(d->keyIndex)];
        }
        d->rows.push_back(std::move(r));
        d->cur = int(d->rows.size()) - 1;
        if (!d->exhausted && !d->endKnown)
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
            Changed &ch = d->materialize(r); // stays where it is while rows come and go
            const std::vector<QVariant> loaded = ch.loaded;
            const std::vector<QVariant> values = d->buf;
            d->updateRow(&ch, values, loaded, oldKey);
            ch.values = values;
            ch.loaded = values;
            if (d->keyIndex >= 0)
                ch.oldKey = values[size_t(d->keyIndex)];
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
    const bool fromEnd = d->gap > 0 && d->cur >= d->gapAt; // a row read from the end
    d->rows.erase(d->rows.begin() + d->cur);
    if (d->gap > 0 && !fromEnd)
        --d->gapAt;
    if (added) {
        --d->tail;
        // After the last added row there is none: the last row becomes current.
        if (d->cur >= int(d->rows.size())) {
            d->fetchAll();
            d->cur = int(d->rows.size()) - 1;
        }
    }
    // The next row becomes current.
    const int nextAt = fromEnd ? d->cur + d->gap : d->cur;
    if (!d->haveRow(size_t(nextAt)))
        d->cur = int(d->rows.size()) - 1;
    else
        d->cur = d->indexAt(nextAt);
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
        Changed *row; // the row's cache entry (it stays put while rows come and go), or null
        int remove; // index into deletes, or -1
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < d->rows.size(); ++i) {
        const Row &r = d->rows[i];
        if (r.changed && r.changed->pending != Changed::None)
            entries.push_back({r.changed->seq, r.changed.get(), -1});
    }
    for (size_t i = 0; i < d->deletes.size(); ++i)
        entries.push_back({d->deletes[i].seq, nullptr, int(i)});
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
            Changed &ch = *e.row;
            if (ch.pending == Changed::Inserted)
                d->runWrite(d->insertStatement(), ch.values, QVariant());
            else
                d->updateRow(&ch, ch.values, ch.loaded, ch.oldKey);
            ch.pending = Changed::None;
            ch.loaded = ch.values;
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
    if (ch.loaded.size() != ch.values.size())
        ch.loaded = ch.values;
    const auto &rc = st.columns();
    for (size_t i = 0; i < rc.size(); ++i) {
        const int di = d->indexOf(rc[i].name);
        if (di >= 0) {
            ch.values[size_t(di)] = st.value(int(i));
            ch.loaded[size_t(di)] = ch.values[size_t(di)];
        }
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
