/*
 * Ties a board control and a dataset column together in both directions. Dataset signals lead to
 * show, which writes the control; a Change of the control leads to fromBoard, which writes the
 * column. The m_pushing counter is above zero during either write, so a Change raised by it does
 * not start another one.
 */
#include "shell/columnlink.h"

namespace velmora::shell {

ColumnLink::ColumnLink(ScreenBoard &board, const QString &control, store::Dataset &dataset,
                       const QString &column, bool readOnly, QObject *parent)
    : QObject(parent), m_board(board), m_control(control), m_dataset(dataset), m_column(column),
      m_readOnly(readOnly)
{
    connect(&dataset, &store::Dataset::opened, this, &ColumnLink::show);
    connect(&dataset, &store::Dataset::closed, this, &ColumnLink::show);
    connect(&dataset, &store::Dataset::currentRowChanged, this, &ColumnLink::show);
    connect(&dataset, &store::Dataset::stateChanged, this, &ColumnLink::show);
    connect(&dataset, &store::Dataset::valueChanged, this, [this](const QString &c) {
        if (c.compare(m_column, Qt::CaseInsensitive) == 0)
            show();
    });
    board.on(ScreenBoard::Event::Change, control, [this] { fromBoard(); });
    show();
}

void ColumnLink::show()
{
    QString text;
    if (m_dataset.isOpen() && (!m_dataset.isEmpty() || m_dataset.state() == store::Dataset::State::Insert)
        && m_dataset.hasColumn(m_column))
        text = m_dataset.text(m_column);
    ++m_pushing;
    m_board.setText(m_control, text);
    --m_pushing;
}

void ColumnLink::fromBoard()
{
    if (m_pushing || m_readOnly || !m_dataset.isOpen())
        return;
    // Read before edit(), because a stateChanged from there runs show(), which puts the row's old
    // value back on the control.
    const QString text = m_board.text(m_control);
    if (m_dataset.hasColumn(m_column) && m_dataset.text(m_column) == text)
        return;
    // An emptied field is stored as a null value, not as an empty text.
    QVariant value = text.isEmpty() ? QVariant() : QVariant(text);
    const QVariant current = m_dataset.value(m_column);
    // Where the row now holds an integer, " 12 " is stored as the number 12; "12a" stays text and
    // the dataset decides whether to take it.
    if (!text.isEmpty()
        && (current.typeId() == QMetaType::Int || current.typeId() == QMetaType::LongLong)) {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (ok)
            value = n;
    }
    ++m_pushing;
    try {
        if (m_dataset.state() == store::Dataset::State::Browse)
            m_dataset.edit();
        m_dataset.setValue(m_column, value);
    } catch (...) {
        // A value the column cannot take: the field shows the row again.
        --m_pushing;
        show();
        return;
    }
    --m_pushing;
}

} // namespace velmora::shell
