#include "store/view/datasettablemodel.h"

namespace velmora::store {

DatasetTableModel::DatasetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetTableModel::setDataset(Dataset *dataset, QVector<Column> columns)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    m_columns = std::move(columns);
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
    if (m_dataset && m_dataset->isOpen()) {
        if (m_allColumns) {
            m_columns.clear();
            const QStringList cols = m_dataset->columns();
            for (const QString &c : cols)
                m_columns.push_back(Column{c, c});
        }
        for (const Column &c : std::as_const(m_columns))
            m_fields.push_back(m_dataset->columnIndex(c.field));
        // A row being added or edited shows once it is posted.
        if (!editing() && !m_dataset->isEmpty()) {
            m_dataset->fetchAll();
            m_rowCount = m_dataset->rowCount();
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
    if (m_dataset->state() == Dataset::State::Browse && m_dataset->rowCount() != m_rowCount) {
        // Rows were added or removed: take them again.
        reload();
        return;
    }
    if (row < 0 || row >= m_rowCount)
        return;
    m_current = row;
    if (!m_cache.empty())
        m_cache[size_t(row % kCachedRows)].row = -1;
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

QString DatasetTableModel::cellText(int row, int column) const
{
    const int field = m_fields.value(column, -1);
    if (field < 0)
        return QString();
    // The row being edited shows the values typed so far.
    if (row == m_current && editing())
        return m_dataset->text(m_columns[column].field);
    if (m_cache.empty())
        m_cache.resize(kCachedRows);
    CachedRow &cached = m_cache[size_t(row % kCachedRows)];
    if (cached.row != row) {
        cached.row = row;
        cached.texts.resize(m_columns.size());
        for (int c = 0; c < m_columns.size(); ++c)
            cached.texts[c] = m_fields[c] < 0 ? QString() : m_dataset->textAt(row, m_fields[c]);
    }
    return cached.texts[column];
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || !m_dataset
        || !m_dataset->isOpen() || index.row() >= m_rowCount || index.column() >= m_columns.size())
        return {};
    return cellText(index.row(), index.column());
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].title : QVariant();
    return section + 1;
}

} // namespace velmora::store
