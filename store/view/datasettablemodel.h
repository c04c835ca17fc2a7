// A table model over a dataset for grids: the rows of the dataset with titled
// columns. Selecting a row in a grid moves the dataset to it. Display texts are
// made when the grid asks for a cell (only the rows it shows), and the last
// few hundred rows asked are kept.
#pragma once

#include "store/store.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>
#include <vector>

namespace velmora::store {

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field; // dataset column
        QString title; // grid heading
    };

    explicit DatasetTableModel(QObject *parent = nullptr);

    // Shows `columns` (all of the dataset's columns when empty, as the select
    // of each opening returns them).
    void setDataset(Dataset *dataset, QVector<Column> columns = {});
    Dataset *dataset() const { return m_dataset; }
    // Takes the dataset's rows again (all of them: the rest of the select is
    // fetched, the dataset's current row stays).
    void reload();
    // Moves the dataset to the row at `row` of the model.
    bool moveDatasetTo(int row);
    // The model row of the dataset's current row, -1 when none.
    int currentRow() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void refreshCurrent();
    bool editing() const;
    QString cellText(int row, int column) const;

    QPointer<Dataset> m_dataset;
    QVector<Column> m_columns;
    bool m_allColumns = false; // the dataset's own columns, read again at each opening
    QVector<int> m_fields;     // dataset column index per grid column, -1 when absent
    int m_rowCount = 0;
    int m_current = -1;
    bool m_moving = false;

    // Texts of recently shown rows, by row number modulo the cache size.
    struct CachedRow {
        int row = -1;
        QVector<QString> texts;
    };
    static constexpr int kCachedRows = 512;
    mutable std::vector<CachedRow> m_cache;
};

} // namespace velmora::store
