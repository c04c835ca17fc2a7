#include "store/view/datasettablemodel.h"

namespace velmora::store {

DatasetTableModel::DatasetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DatasetTableModel::setFieldFormat(const QString &field, Format format, Qt::Alignment alignment)
{
    m_formats.insert(field.toUpper(), FieldFormat{std::move(format), alignment});
    reload();
}

QString DatasetTableModel::cellText(const Column &c) const
{
    if (!m_dataset->hasColumn(c.field))
        return QString();
    const auto f = m_formats.constFind(c.field.toUpper());
    if (f == m_formats.constEnd() || !f->format)
        return m_dataset->text(c.field);
    const QVariant v = m_dataset->value(c.field);
    return f->format(v.isNull() ? QVariant() : v);
}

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

void DatasetTableModel::reload()
{
    if (m_moving)
        return;
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    m_current = -1;
    if (m_dataset && m_dataset->isOpen()) {
        if (m_allColumns) {
            m_columns.clear();
            const QStringList cols = m_dataset->columns();
            for (const QString &c : cols)
                m_columns.push_back(Column{c, c});
        }
        m_moving = true;
        const QString key = m_dataset->definition().key;
        const bool haveKey = !key.isEmpty() && m_dataset->hasColumn(key);
        const QVariant currentKey = haveKey && !m_dataset->isEmpty() ? m_dataset->value(key) : QVariant();
        const int currentRecNo = m_dataset->recNo();
        const bool editing = m_dataset->state() == Dataset::State::Insert
            || m_dataset->state() == Dataset::State::Edit;
        if (!editing && !m_dataset->isEmpty()) {
            const QSignalBlocker block(m_dataset);
            for (bool ok = m_dataset->first(); ok && !m_dataset->eof(); ok = m_dataset->next()) {
                QVector<QString> row;
                row.reserve(m_columns.size());
                for (const Column &c : std::as_const(m_columns))
                    row.push_back(cellText(c));
                m_rows.push_back(std::move(row));
                m_keys.push_back(haveKey ? m_dataset->value(key) : QVariant());
            }
            // Back to where the dataset was.
            if (haveKey && currentKey.isValid()) {
                m_dataset->locate(key, currentKey);
            } else {
                m_dataset->first();
                for (int i = 1; i < currentRecNo; ++i)
                    m_dataset->next();
            }
            m_current = m_dataset->recNo() - 1;
        }
        m_moving = false;
    }
    endResetModel();
}

bool DatasetTableModel::moveDatasetTo(int row)
{
    if (!m_dataset || !m_dataset->isOpen() || row < 0 || row >= m_rows.size())
        return false;
    m_moving = true;
    bool ok = false;
    const QString key = m_dataset->definition().key;
    if (m_keys.value(row).isValid()) {
        ok = m_dataset->locate(key, m_keys[row]);
    } else {
        ok = m_dataset->first();
        for (int i = 0; ok && i < row; ++i)
            ok = m_dataset->next();
    }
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
    if (row < 0 || row >= m_rows.size()) {
        // Rows were added or removed: read again.
        if (m_dataset->state() == Dataset::State::Browse && row >= m_rows.size())
            reload();
        return;
    }
    m_current = row;
    QVector<QString> &r = m_rows[row];
    for (int c = 0; c < m_columns.size(); ++c)
        r[c] = cellText(m_columns[c]);
    Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole) {
        const auto f = m_formats.constFind(m_columns.value(index.column()).field.toUpper());
        if (f == m_formats.constEnd() || !f->alignment)
            return {};
        return int(f->alignment);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return m_rows.value(index.row()).value(index.column());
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
