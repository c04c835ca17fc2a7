// A table model over a dataset for grids: the rows of the dataset with titled
// columns. Selecting a row in a grid moves the dataset to it.
#pragma once

#include "store/store.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <functional>

namespace velmora::store {

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field; // dataset column
        QString title; // grid heading
    };
    // The display text of a value of one column (NULL arrives as an invalid
    // QVariant); without one, a column shows the dataset's text.
    using Format = std::function<QString(const QVariant &value)>;

    explicit DatasetTableModel(QObject *parent = nullptr);

    // Shows `columns` (all of the dataset's columns when empty, as the select
    // of each opening returns them).
    void setDataset(Dataset *dataset, QVector<Column> columns = {});
    Dataset *dataset() const { return m_dataset; }
    // Shows the column `field` (wherever it appears, now or after a reopening)
    // with `format`, aligned as given.
    void setFieldFormat(const QString &field, Format format, Qt::Alignment alignment = {});
    // Reads every row of the dataset again (keeping its current row).
    void reload();
    // Moves the dataset to the row at `row` of the model.
    bool moveDatasetTo(int row);
    // The model row of the dataset's current row, -1 when none.
    int currentRow() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Qt::UserRole of a horizontal section: the dataset column it shows.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void refreshCurrent();
    QString cellText(const Column &c) const;
    struct FieldFormat {
        Format format;
        Qt::Alignment alignment;
    };
    QHash<QString, FieldFormat> m_formats; // by upper-case field name

    QPointer<Dataset> m_dataset;
    QVector<Column> m_columns;
    bool m_allColumns = false; // the dataset's own columns, read again at each opening
    QVector<QVector<QString>> m_rows; // display texts
    QVector<QVariant> m_keys;         // key value per row
    int m_current = -1;
    bool m_moving = false;
};

} // namespace velmora::store
