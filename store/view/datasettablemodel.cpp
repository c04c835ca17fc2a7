/*
 * Feeds a dataset's rows to Qt views as formatted texts. Signals from the dataset lead either to
 * reload, which rebuilds columns, formats and row count inside a model reset, or to
 * refreshCurrent, which announces a change of one row. m_rowCount is the count the views were
 * told, so it changes only between begin and end calls, while the dataset may already know another
 * number. m_moving is set while the model itself drives the dataset, so that the signals this
 * causes do not come back as resets.
 */
#include "store/view/datasettablemodel.h"

namespace velmora::store {

DatasetTableModel::DatasetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetTableModel::setFieldFormat(const QString &field, Format format, Qt::Alignment alignment)
{
    // Keys are upper-cased here and again at the lookup in reload, so field names match in any
    // case. A second call for the same field replaces its format.
    m_formats.insert(field.toUpper(), FieldFormat{std::move(format), alignment});
    reload();
}

void DatasetTableModel::setDataset(Dataset *dataset, QVector<Column> columns)
{
    // Without this the old dataset would go on resetting the model, and setting the same dataset
    // twice would connect each signal twice.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    m_columns = std::move(columns);
    // Remembered apart, because reload fills m_columns and its emptiness then no longer tells
    // which kind it is.
    m_allColumns = m_columns.isEmpty();
    if (dataset) {
        connect(dataset, &Dataset::opened, this, &DatasetTableModel::reload);
        connect(dataset, &Dataset::closed, this, &DatasetTableModel::reload);
        connect(dataset, &Dataset::currentRowChanged, this, &DatasetTableModel::refreshCurrent);
        connect(dataset, &Dataset::stateChanged, this, &DatasetTableModel::refreshCurrent);
    }
    reload();
}

bool DatasetTableModel::editing() const
{
    return m_dataset && (m_dataset->state() == Dataset::State::Insert || m_dataset->state() == Dataset::State::Edit);
}

void DatasetTableModel::reload()
{
    if (m_moving)
        return;
    beginResetModel();
    m_rowCount = 0;
    m_current = -1;
    m_cache.clear();
    m_fields.clear();
    m_columnFormats.clear();
    if (m_dataset && m_dataset->isOpen()) {
        if (m_allColumns) {
            m_columns.clear();
            const QStringList cols = m_dataset->columns();
            for (const QString &c : cols)
                m_columns.push_back(Column{c, c});
        }
        for (const Column &c : std::as_const(m_columns)) {
            // m_fields and m_columnFormats run parallel to m_columns. While the dataset is closed
            // they are empty, but m_columns keeps its headings, so code that indexes them must
            // check first.
            m_fields.push_back(m_dataset->columnIndex(c.field));
            m_columnFormats.push_back(m_formats.value(c.field.toUpper()));
        }
        // A row being added or edited shows once it is posted.
        if (!editing() && !m_dataset->isEmpty()) {
            m_rowCount = m_dataset->rowCount();
            // Records count from 1 and model rows from 0: record 1 is row 0.
            m_current = m_dataset->recNo() - 1;
        }
    }
    endResetModel();
}

bool DatasetTableModel::moveDatasetTo(int row)
{
    if (!m_dataset || !m_dataset->isOpen() || row < 0 || row >= m_rowCount)
        return false;
    m_moving = true;
    const bool ok = m_dataset->moveTo(row);
    m_moving = false;
    // refreshCurrent was held back by m_moving, so the new row is noted here. After a failed move
    // m_current keeps its value.
    if (ok)
        m_current = row;
    return ok;
}

int DatasetTableModel::currentRow() const { return m_current; }

void DatasetTableModel::refreshCurrent()
{
    if (m_moving || !m_dataset || !m_dataset->isOpen())
        return;
    const int row = m_dataset->recNo() - 1;
    // This also brings the rows back after a reload during editing, which leaves the model with
    // none: on return to Browse the counts differ.
    if (m_dataset->state() == Dataset::State::Browse && m_dataset->rowCount() != m_rowCount) {
        // Rows were added or removed: take them again.
        reload();
        return;
    }
    if (row < 0 || row >= m_rowCount)
        return;
    m_current = row;
    // Drops the texts kept in this row's slot, so that the repaint reads them anew. If another row
    // holds the slot, that row is simply read again when asked for.
    if (!m_cache.empty())
        m_cache[size_t(row % kCachedRows)].row = -1;
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

QString DatasetTableModel::cellText(int row, int column) const
{
    const int field = m_fields.value(column, -1);
    if (field < 0)
        return QString();
    const Format &format = m_columnFormats[column].format;
    // The row being edited shows the values typed so far.
    if (row == m_current && editing()) {
        // Typed values go round the cache, since they change without the row number changing.
        const QString typed = m_dataset->text(m_columns[column].field);
        return format ? format(typed) : typed;
    }
    if (m_cache.empty())
        m_cache.resize(kCachedRows);
    // Rows 512 apart share a slot: rows 88 and 600 both use slot 88, and the one asked last
    // replaces the other. The stored row number tells them apart.
    CachedRow &cached = m_cache[size_t(row % kCachedRows)];
    if (cached.row != row) {
        // A row not fetched yet is fetched now (with the block around it). A
        // database that cannot answer leaves it empty: the grid draws on.
        try {
            m_dataset->fetchRow(row);
        } catch (const DbError &) {
        }
        // Queued, because this runs inside a view's call to data(), where a model reset would pull
        // the rows away from under the view.
        if (m_dataset->rowCount() != m_rowCount) // fewer rows than counted: take them again
            QMetaObject::invokeMethod(const_cast<DatasetTableModel *>(this), &DatasetTableModel::reload,
                                      Qt::QueuedConnection);
        // The slot counts as filled even after a failed fetch, so the row's other cells do not ask
        // the database again.
        cached.row = row;
        cached.texts.resize(m_columns.size());
        for (int c = 0; c < m_columns.size(); ++c) {
            cached.texts[c] = m_fields[c] < 0 ? QString() : m_dataset->textAt(row, m_fields[c]);
            if (const Format &f = m_columnFormats[c].format)
                cached.texts[c] = f(cached.texts[c]);
        }
    }
    return cached.texts[column];
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole && index.isValid() && index.column() < m_columnFormats.size()) {
        const Qt::Alignment a = m_columnFormats[index.column()].alignment;
        // With no alignment set, an invalid value leaves the choice to the view.
        return a ? QVariant(int(a)) : QVariant();
    }
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || !m_dataset
        || !m_dataset->isOpen() || index.row() >= m_rowCount || index.column() >= m_columns.size())
        return {};
    return cellText(index.row(), index.column());
}

bool DatasetTableModel::canFetchMore(const QModelIndex &parent) const
{
    // When the counts differ, the model must first catch up with the dataset; appending then could
    // announce the wrong rows.
    return !parent.isValid() && m_dataset && m_dataset->isOpen() && !editing() && !m_dataset->allRowsKnown()
           && m_dataset->rowCount() == m_rowCount;
}

void DatasetTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_moving = true; // the dataset's own signals must not reset the model meanwhile
    try {
        m_dataset->fetchMore(m_dataset->fetchBlock());
    } catch (const DbError &) {
        // The rows fetched before the failure are shown; the rest is asked for again.
    }
    m_moving = false;
    // Read after a failure too, so that rows which arrived before it are still announced.
    const int now = m_dataset->rowCount();
    if (now <= m_rowCount)
        return;
    // The range is inclusive: going from 100 rows to 150 inserts rows 100 to 149. The return above
    // keeps an empty range from getting here.
    beginInsertRows(QModelIndex(), m_rowCount, now - 1);
    m_rowCount = now;
    endInsertRows();
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::UserRole && orientation == Qt::Horizontal) // the dataset column
        return section < m_columns.size() ? m_columns[section].field : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].title : QVariant();
    return section + 1;
}

} // namespace velmora::store
