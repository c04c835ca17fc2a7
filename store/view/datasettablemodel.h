// A table model over a dataset for grids: the rows of the dataset with titled
// columns. Selecting a row in a grid moves the dataset to it. Rows are fetched
// as the grid shows them: at the end a block at a time as the operator
// scrolls (fetchMore), and for a listing whose end was read first, the rows
// between when they come into sight. Display texts are made when the grid
// asks for a cell (only the rows it shows), and the last few hundred rows
// asked are kept.
#pragma once

#include "store/store.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <functional>
#include <vector>

namespace velmora::store {

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field; // dataset column
        QString title; // grid heading
    };
    // Turns the dataset's display text of a cell ("" for NULL) into the grid's.
    using Format = std::function<QString(const QString &text)>;

    explicit DatasetTableModel(QObject *parent = nullptr);

    // Shows `columns` (all of the dataset's columns when empty, as the select
    // of each opening returns them).
    void setDataset(Dataset *dataset, QVector<Column> columns = {});
    Dataset *dataset() const { return m_dataset; }
    // Shows the column `field` (wherever it appears, now or after a reopening)
    // through `format`, aligned as given.
    void setFieldFormat(const QString &field, Format format, Qt::Alignment alignment = {});
    // Takes the dataset's rows again (those known now; nothing more is
    // fetched for it, the dataset's current row stays).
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
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    void refreshCurrent();
    bool editing() const;
    QString cellText(int row, int column) const;

    QPointer<Dataset> m_dataset;
    QVector<Column> m_columns;
    bool m_allColumns = false; // the dataset's own columns, read again at each opening
    QVector<int> m_fields;     // dataset column index per grid column, -1 when absent
    struct FieldFormat {
        Format format;
        Qt::Alignment alignment;
    };
    QHash<QString, FieldFormat> m_formats; // by upper-case field name
    QVector<FieldFormat> m_columnFormats;  // per grid column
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
