// Data-aware controls without widgets: board controls that show columns of a
// dataset's current row. Typing into such a control puts the dataset into edit
// (or keeps its insert) and sets the column, as data-aware fields do.
#pragma once

#include "core/screenboard.h"
#include "store/store.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QVector>

namespace velmora::store {

class FieldLink : public QObject {
    Q_OBJECT
public:
    using Pairs = QVector<QPair<QString, QString>>; // control name, column

    FieldLink(Dataset &dataset, ScreenBoard &board, Pairs controls, QObject *parent = nullptr);

    // Copies the current row's texts to the controls (empty when the dataset is
    // closed or empty). Runs by itself when the dataset moves or changes.
    void showCurrentRow();
    // Controls that only show (typing there changes nothing in the dataset).
    void setReadOnly(const QString &control, bool on);
    Dataset &dataset() { return m_dataset; }

Q_SIGNALS:
    // A control's edit could not be stored in the dataset: at once, with an
    // empty message, when there is no row to store it in; with the data
    // layer's message when the control is left holding a text the column
    // cannot take.
    void editRefused(const QString &control, const QString &message);

private:
    void onBoardText(const QString &name, const QString &text);
    void controlLeft(const QString &control);

    Dataset &m_dataset;
    ScreenBoard &m_board;
    Pairs m_controls;
    QStringList m_readOnly;
    QHash<QString, QString> m_refused; // control -> why its text was not stored
    int m_updating = 0;
};

} // namespace velmora::store
