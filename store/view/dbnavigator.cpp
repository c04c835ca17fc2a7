/*
 * Turns button clicks into dataset calls and keeps the buttons in step with the dataset. A click
 * goes through press, which runs the action, catches what it throws and reports it through the
 * dialogs if there are any. The dataset's signals and the end of an action lead to updateButtons,
 * which works out each enabled state afresh, so no button state is stored here. The Button values
 * index both kLooks and m_buttons.
 */
#include "store/view/dbnavigator.h"

#include "store/errortext.h"

#include <QHBoxLayout>

namespace velmora::store {

namespace {
// The table of these must stay in the order of DbNavigator::Button, as entry i dresses button i.
struct ButtonLook {
    const char *name;
    const char *glyph;
    const char *hint;
};
// Default hints in Turkish; screens set their own where they have them.
const ButtonLook kLooks[] = {
    {"First", "|◀", "ilk kayıt"},     {"Prior", "◀", "önceki kayıt"}, {"Next", "▶", "sonraki kayıt"},
    {"Last", "▶|", "son kayıt"},      {"Insert", "+", "kayıt ekle"},  {"Delete", "−", "kaydı sil"},
    {"Edit", "▲", "kaydı düzenle"},   {"Post", "✓", "kaydet"},        {"Cancel", "✗", "iptal et"},
    {"Refresh", "↻", "yenile"},
};
} // namespace

DbNavigator::DbNavigator(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        b->setToolTip(QString::fromUtf8(kLooks[i].hint));
        // Without focus on click, the keyboard stays in the field the operator is typing in.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, i] { press(Button(i)); });
        lay->addWidget(b);
        m_buttons[i] = b;
    }
    updateButtons();
}

void DbNavigator::setDataset(Dataset *dataset)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::opened, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::closed, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::currentRowChanged, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::stateChanged, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::setVisibleButtons(std::initializer_list<Button> buttons)
{
    // All are hidden first, so an empty list shows none. The order of the list has no effect: the
    // layout fixed the places.
    for (QToolButton *b : m_buttons)
        b->hide();
    for (Button b : buttons)
        m_buttons[b]->show();
}

void DbNavigator::setHint(Button b, const QString &hint) { m_buttons[b]->setToolTip(hint); }

void DbNavigator::press(Button b)
{
    if (!m_dataset || !m_dataset->isOpen())
        return;
    // Names of the buttons for the child widgets, so tests can find them.
    try {
        switch (b) {
        case First: m_dataset->first(); break;
        case Prior: m_dataset->prior(); break;
        case Next: m_dataset->next(); break;
        case Last: m_dataset->last(); break;
        case Insert: m_dataset->append(); break;
        case Delete:
            // Checked here as well as in updateButtons, since press can be called without a click
            // on an enabled button.
            if (m_dataset->isEmpty())
                return;
            // The question needs both the flag and the dialogs; with either missing the record is
            // removed at once. A "no" returns without emitting clicked.
            if (m_confirmDelete && m_dialogs
                && !m_dialogs->askYesNo(deleteQuestion(), deleteCaption()))
                return;
            m_dataset->remove();
            break;
        case Edit: m_dataset->edit(); break;
        case Post: m_dataset->post(); break;
        case Cancel: m_dataset->cancel(); break;
        case Refresh: m_dataset->refresh(); break;
        case ButtonCount: return;
        }
    } catch (const std::exception &e) {
        // A failed action ends here: the buttons are updated, but clicked is not emitted.
        if (m_dialogs)
            m_dialogs->showMessage(operatorMessage(e));
        updateButtons();
        return;
    }
    updateButtons();
    Q_EMIT clicked(b);
}

void DbNavigator::updateButtons()
{
    // Names are given here because the navigator usually gets its own only after construction:
    // "nav" makes "nav_First". A button already named keeps its name.
    for (int i = 0; i < ButtonCount; ++i)
        if (m_buttons[i]->objectName().isEmpty() && !objectName().isEmpty())
            m_buttons[i]->setObjectName(objectName() + QLatin1Char('_') + QLatin1String(kLooks[i].name));
    const bool open = m_dataset && m_dataset->isOpen();
    // A closed dataset counts as Inactive, so editing below implies open.
    const Dataset::State st = open ? m_dataset->state() : Dataset::State::Inactive;
    const bool editing = st == Dataset::State::Insert || st == Dataset::State::Edit;
    const bool empty = !open || m_dataset->isEmpty();
    // The first record counts as the start even when bof() does not report it.
    const bool atStart = !open || m_dataset->bof() || m_dataset->recNo() <= 1;
    const bool atEnd = !open || m_dataset->eof();
    m_buttons[First]->setEnabled(open && !atStart && !editing);
    m_buttons[Prior]->setEnabled(open && !atStart && !editing);
    m_buttons[Next]->setEnabled(open && !atEnd && !editing);
    m_buttons[Last]->setEnabled(open && !atEnd && !editing);
    // The test of open comes first, as m_dataset may be null in what follows it.
    m_buttons[Insert]->setEnabled(open && !m_dataset->definition().readOnly);
    m_buttons[Delete]->setEnabled(open && !empty && !m_dataset->definition().readOnly);
    m_buttons[Edit]->setEnabled(open && !empty && !editing && !m_dataset->definition().readOnly);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(open);
}

} // namespace velmora::store
