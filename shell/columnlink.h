// Keeps one control of a screen board in step with one column of a dataset,
// as a data-aware field does: the current row's value is shown, and what the
// operator types puts the dataset into edit and sets the column.
#pragma once

#include "core/screenboard.h"
#include "store/store.h"

#include <QObject>
#include <QPointer>

namespace velmora::shell {

class ColumnLink : public QObject {
    Q_OBJECT
public:
    ColumnLink(ScreenBoard &board, const QString &control, store::Dataset &dataset,
               const QString &column, bool readOnly = false, QObject *parent = nullptr);

    // Shows the current row's value (an empty text when the dataset is closed or empty).
    void show();

private:
    void fromBoard();

    ScreenBoard &m_board;
    QString m_control;
    store::Dataset &m_dataset;
    QString m_column;
    bool m_readOnly;
    int m_pushing = 0;
};

} // namespace velmora::shell
