/*
 * Mirrors a dataset's current row into named board controls and carries the text typed there back
 * into the dataset. Both directions run on signals, so `m_updating` marks changes the link makes
 * itself and stops them from coming back as new edits. A text the dataset will not take is
 * remembered in `m_refused` and reported only when its control is left.
 */
#include "store/fieldlink.h"

#include "store/errortext.h"

namespace velmora::store {

FieldLink::FieldLink(Dataset &dataset, ScreenBoard &board, Pairs controls, QObject *parent)
    : QObject(parent), m_dataset(dataset), m_board(board), m_controls(std::move(controls))
{
    connect(&dataset, &Dataset::opened, this, &FieldLink::showCurrentRow);
    connect(&dataset, &Dataset::closed, this, &FieldLink::showCurrentRow);
    // While a control's own edit is being stored, the control keeps the text
    // as typed ("8," stays "8," although the column now holds 8).
    connect(&dataset, &Dataset::currentRowChanged, this, [this] {
        if (!m_updating)
            showCurrentRow();
    });
    connect(&dataset, &Dataset::valueChanged, this, [this](const QString &column) {
        if (m_updating)
            return;
        for (const auto &p : std::as_const(m_controls))
            if (p.second.compare(column, Qt::CaseInsensitive) == 0) {
                ++m_updating;
                m_board.setText(p.first, m_dataset.isOpen() ? m_dataset.text(p.second) : QString());
                --m_updating;
            }
    });
    connect(&board, &ScreenBoard::textChanged, this, &FieldLink::onBoardText);
    // A text the column cannot take is refused when the control is left, not
    // at every keystroke ("1" on the way to "12" is fine, "1x" is not).
    for (const auto &p : std::as_const(m_controls)) {
        // The lambda outlives this loop pass, so it captures its own copy of the control name.
        const QString control = p.first;
        board.on(ScreenBoard::Event::Exit, control, [this, control] { controlLeft(control); });
    }
    showCurrentRow();
}

void FieldLink::controlLeft(const QString &control)
{
    const auto it = m_refused.constFind(control);
    if (it == m_refused.constEnd())
        return;
    Q_EMIT editRefused(control, it.value());
}

void FieldLink::showCurrentRow()
{
    // A row being inserted into an empty dataset counts as a row, although `isEmpty()` may still
    // hold.
    const bool hasRow = m_dataset.isOpen()
        && (!m_dataset.isEmpty() || m_dataset.state() == Dataset::State::Insert);
    ++m_updating;
    for (const auto &p : std::as_const(m_controls))
        m_board.setText(p.first, hasRow && m_dataset.hasColumn(p.second) ? m_dataset.text(p.second) : QString());
    --m_updating;
    // The controls now show stored values again, so refusals of earlier typed texts no longer
    // apply.
    m_refused.clear();
}

void FieldLink::setReadOnly(const QString &control, bool on)
{
    // Removing first keeps at most one entry per control, however often it is set.
    m_readOnly.removeAll(control);
    if (on)
        m_readOnly << control;
}

void FieldLink::onBoardText(const QString &name, const QString &text)
{
    if (m_updating)
        return;
    for (const auto &p : std::as_const(m_controls)) {
        if (p.first != name)
            continue;
        if (m_readOnly.contains(name))
            return;
        if (!m_dataset.isOpen()
            || (m_dataset.isEmpty() && m_dataset.state() != Dataset::State::Insert)) {
            Q_EMIT editRefused(name, QString());
            return;
        }
        m_refused.remove(name);
        // An unchanged text must not put a browsing dataset into edit. The old refusal is dropped
        // before this, so typing the stored text again also clears it.
        if (m_dataset.hasColumn(p.second) && m_dataset.text(p.second) == text)
            return;
        try {
            ++m_updating;
            if (m_dataset.state() == Dataset::State::Browse)
                m_dataset.edit();
            m_dataset.setValue(p.second, text);
            --m_updating;
        } catch (const std::exception &e) {
            // Both paths lower the counter; if it stayed raised, the link would ignore later edits
            // and row changes.
            --m_updating;
            m_refused.insert(name, operatorMessage(e)); // told when the control is left
        }
        return;
    }
}

} // namespace velmora::store
