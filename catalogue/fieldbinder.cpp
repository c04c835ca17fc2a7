/*
 * Keeps a dataset's current row and the controls of a board in step, in both directions. Dataset
 * signals lead to show(), which writes a column's text into its control; a changed control text
 * leads to onBoardText(), which corrects or refuses it, converts it with valueOf() and sets it in
 * the column. Three members keep these paths from feeding each other: m_showing marks writes that
 * onBoardText() must ignore, m_programmatic those made through setText(), and m_typing the control
 * being stored. They must be restored on every way out, or later typing is ignored.
 */
#include "catalogue/fieldbinder.h"

#include "core/formats.h"
#include "core/textcodec.h"
#include "store/errortext.h"

#include <algorithm>

namespace velmora::catalogue {

FieldBinder::FieldBinder(store::Dataset &dataset, ScreenBoard &board, std::vector<BoundField> fields,
                         QObject *parent)
    : QObject(parent), m_ds(dataset), m_board(board), m_fields(std::move(fields))
{
    auto showRow = [this] {
        if (!m_paused)
            showCurrentRow();
    };
    connect(&m_ds, &store::Dataset::opened, this, showRow);
    connect(&m_ds, &store::Dataset::closed, this, showRow);
    connect(&m_ds, &store::Dataset::currentRowChanged, this, showRow);
    connect(&m_ds, &store::Dataset::stateChanged, this, showRow);
    connect(&m_ds, &store::Dataset::valueChanged, this, [this](const QString &column) {
        if (!m_paused)
            showColumn(column);
    });
    connect(&m_board, &ScreenBoard::textChanged, this, &FieldBinder::onBoardText);
    showCurrentRow();
}

const BoundField *FieldBinder::field(const QString &control) const
{
    for (const BoundField &f : m_fields)
        if (f.control == control)
            return &f;
    return nullptr;
}

// Judges single characters only: "+-" passes here, and parseNumber() decides later whether the
// whole text is a number.
bool FieldBinder::isNumberCharacter(QChar c)
{
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == FormatSettings::turkish().decimalSeparator || c == QLatin1Char('E') || c == QLatin1Char('e');
}

bool FieldBinder::hasRow() const
{
    // A row being inserted counts even while the dataset is still empty.
    return m_ds.isOpen() && (!m_ds.isEmpty() || m_ds.state() == store::Dataset::State::Insert);
}

QVariant FieldBinder::valueOf(const BoundField &f, const QString &text, bool *ok) const
{
    *ok = true;
    // An emptied control gives a null value with ok true, for number fields too, so clearing it
    // clears the column.
    if (text.isEmpty())
        return QVariant();
    if (f.kind == BoundField::Text)
        return text;
    double v = 0;
    *ok = parseNumber(text, &v);
    return *ok ? QVariant(v) : QVariant();
}

void FieldBinder::showCurrentRow()
{
    for (const BoundField &f : m_fields)
        show(f);
}

void FieldBinder::showColumn(const QString &column)
{
    for (const BoundField &f : m_fields)
        if (f.column.compare(column, Qt::CaseInsensitive) == 0)
            show(f);
}

void FieldBinder::show(const BoundField &f)
{
    // Storing sets off dataset signals that end here; without this test the old column value could
    // overwrite the text being typed.
    if (f.control == m_typing)
        return; // its text is on its way into the column
    const bool row = hasRow();
    const QString shown = m_board.text(f.control);
    const QString text = row ? m_ds.text(f.column) : QString();
    if (shown == text)
        return;
    // A number being typed ("8," on the way to "8,5") stays as typed while it
    // means the value the column holds.
    if (row && f.kind == BoundField::Number && !shown.isEmpty()) {
        double typed = 0;
        const QVariant stored = m_ds.value(f.column);
        if (parseNumber(shown, &typed) && stored.isValid() && !stored.isNull() && typed == stored.toDouble())
            return;
    }
    ++m_showing;
    m_board.setText(f.control, text);
    // Noted by hand, because onBoardText() returns early while m_showing is set.
    m_accepted[f.control] = text;
    --m_showing;
}

void FieldBinder::setText(const QString &control, const QString &text)
{
    ++m_programmatic;
    m_board.setText(control, text);
    --m_programmatic;
}

void FieldBinder::onBoardText(const QString &name, const QString &text)
{
    if (m_showing)
        return;
    const BoundField *f = field(name);
    if (!f)
        return;

    if (f->kind == BoundField::Text) {
        if (endsInHalfCharacter(text))
            return; // the second half of the character is on its way
        const QString refused = firstCharacterWithoutCp1254(composedText(text));
        // Without a row there is no column to fall back on, so the last accepted text returns.
        if (!refused.isEmpty()) {
            // Refused as a whole: the field shows what the column holds.
            const QString stored = hasRow() ? m_ds.text(f->column) : m_accepted.value(name);
            ++m_showing;
            m_board.setText(name, stored);
            m_accepted[name] = stored;
            --m_showing;
            Q_EMIT editRefused(characterNotStorableMessage(f->caption, refused));
            return;
        }
    }

    // Keep the control to what the field accepts; the corrected text comes
    // back through here.
    QString fixed = f->kind == BoundField::Text ? composedText(text) : text;
    if (f->upperCase)
        fixed = turkishUpper(fixed);
    if (f->maxLength > 0 && fixed.size() > f->maxLength)
        fixed.truncate(f->maxLength);
    // One wrong character brings back the whole last accepted text: "12x" after "12" becomes "12"
    // again.
    if (f->kind == BoundField::Number && !std::all_of(fixed.cbegin(), fixed.cend(), isNumberCharacter))
        fixed = m_accepted.value(name);
    if (fixed != text) {
        // The change signal of this write brings the corrected text in again, so this call ends
        // without storing the uncorrected one.
        m_board.setText(name, fixed);
        return;
    }
    m_accepted[name] = text;

    if (!hasRow())
        return;
    const bool editing = m_ds.state() == store::Dataset::State::Insert || m_ds.state() == store::Dataset::State::Edit;
    // The text has been accepted for the control, but a program's text must not open an edit.
    if (!editing && m_programmatic)
        return;
    bool ok = false;
    const QVariant value = valueOf(*f, text, &ok);
    if (!ok)
        return; // not a number yet; the field refuses it when left
    ++m_showing;
    m_typing = name;
    try {
        // edit() comes first, as the row is only browsed here; a refusal by either call lands in
        // the handler below.
        if (!editing)
            m_ds.edit();
        m_ds.setValue(f->column, value);
    } catch (const std::exception &e) {
        // The guards are undone before the signal, so a receiver that changes a control is heard
        // again.
        m_typing.clear();
        --m_showing;
        Q_EMIT editRefused(store::operatorMessage(e));
        return;
    }
    m_typing.clear();
    --m_showing;
    // Works only now that m_typing is cleared; before that, show() would skip this control.
    show(*f); // the column may hold it in another form
}

} // namespace velmora::catalogue
