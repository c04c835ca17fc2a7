/*
 * Ties the named widgets under a root to a ScreenBoard in both directions. The constructor first
 * brings each widget and the board to the same values and only then connects the board's signals,
 * so that seeded values do not come straight back. From then on a board signal finds its widget by
 * name and updates it, while widget signals write to the board and eventFilter() turns focus, show
 * and close events into board events. The counter m_updating is above zero while the binding
 * itself makes certain changes, and widget signals that arrive meanwhile are not written to the
 * board.
 */
#include "core/view/boardbinding.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

namespace velmora {

namespace {
// Names starting with "qt_" belong to parts Qt creates inside its own widgets, such as the line
// edit in a spin box; they are not controls of the screen.
bool isBindable(QWidget *w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}
} // namespace

BoardBinding::BoardBinding(QWidget *root, ScreenBoard &board, QObject *parent)
    : QObject(parent ? parent : root), m_root(root), m_board(board)
{
    // findChildren() does not return the root itself, so it gets its event filter here; Show and
    // Close are reported for it alone.
    root->installEventFilter(this);
    // The list is taken once: a widget created later is not bound by this loop.
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *w : children)
        if (isBindable(w))
            bindWidget(w);

    connect(&board, &ScreenBoard::textChanged, this, &BoardBinding::onBoardText);
    connect(&board, &ScreenBoard::checkedChanged, this, [this](const QString &name, bool on) {
        if (auto *b = qobject_cast<QAbstractButton *>(widget(name))) {
            ++m_updating;
            b->setChecked(on);
            --m_updating;
        }
    });
    connect(&board, &ScreenBoard::enabledChanged, this, [this](const QString &name, bool on) {
        if (QWidget *w = widget(name))
            w->setEnabled(on);
    });
    connect(&board, &ScreenBoard::visibleChanged, this, [this](const QString &name, bool on) {
        QWidget *w = widget(name);
        if (!w)
            return;
        // Read before the hiding, during which Qt may already move the focus. A focused child
        // counts as well, so that hiding a whole panel is covered.
        QWidget *focus = w->window()->focusWidget();
        const bool heldFocus = !on && w != m_root && focus && (focus == w || w->isAncestorOf(focus));
        w->setVisible(on);
        // Qt moves the focus off a hidden control only while its window is
        // active; hidden while a message box was open, it would keep it.
        if (heldFocus && w->window()->focusWidget() == focus)
            moveFocusPast(w);
    });
    connect(&board, &ScreenBoard::itemsChanged, this, [this](const QString &name) {
        if (auto *c = qobject_cast<QComboBox *>(widget(name))) {
            // clear() makes the box report an empty text; the raised counter keeps that from
            // overwriting the board's text, which is then selected again among the new items.
            ++m_updating;
            const QString text = m_board.text(name);
            c->clear();
            c->addItems(m_board.items(name));
            // In a box that is not editable, a text missing from the new items gives index -1, so
            // nothing is selected.
            if (c->isEditable())
                c->setEditText(text);
            else
                c->setCurrentIndex(c->findText(text));
            --m_updating;
        }
    });
    connect(&board, &ScreenBoard::focusRequested, this, [this](const QString &name) {
        if (QWidget *w = widget(name))
            w->setFocus(Qt::OtherFocusReason);
    });
}

// Gives the focus to the next widget in the tab order that can take it. The focus chain is a ring,
// so coming back to `gone` ends the walk.
void BoardBinding::moveFocusPast(QWidget *gone)
{
    QWidget *window = gone->window();
    for (QWidget *next = gone->nextInFocusChain(); next && next != gone; next = next->nextInFocusChain()) {
        if (next == window)
            continue;
        // isVisibleTo(window) looks only at the levels below the window, so a candidate is found
        // even while the window itself is not shown. Children of `gone` are passed over because
        // they are hidden with it.
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(window) && next->isEnabled()
            && !gone->isAncestorOf(next) && next->window() == window) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // With no candidate the window takes the focus itself, so that the hidden control does not
    // keep it.
    window->setFocus(Qt::OtherFocusReason);
}

// Searched anew at each call, so a widget deleted meanwhile is just not found. Of several widgets
// with the same name only one gets the board's changes, so names should be unique under the root.
QWidget *BoardBinding::widget(const QString &name) const
{
    if (!m_root)
        return nullptr;
    if (m_root->objectName() == name)
        return m_root;
    return m_root->findChild<QWidget *>(name);
}

// pushText() compares against this before it writes. Rich text is read as plain text, and a widget
// of no listed kind gives its window title.
QString BoardBinding::widgetText(QWidget *w) const
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return s->text();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->toPlainText();
    if (auto *d = qobject_cast<QDateTimeEdit *>(w))
        return d->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return w->windowTitle();
}

void BoardBinding::pushText(QWidget *w, const QString &text)
{
    // A typed text comes back here through the board's signal. Writing it again would send a line
    // edit's cursor to the end while the operator is typing in the middle.
    if (widgetText(w) == text)
        return;
    ++m_updating;
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(c->findText(text));
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        // A text that is not a whole number gives the minimum, and setValue() keeps others within
        // the range: "150" with a maximum of 99 shows 99.
        bool ok = false;
        const int v = text.toInt(&ok);
        s->setValue(ok ? v : s->minimum());
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        p->setPlainText(text);
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        t->setPlainText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else
        w->setWindowTitle(text);
    --m_updating;
}

void BoardBinding::onBoardText(const QString &name, const QString &)
{
    // The board's text now, not the one this change carried: a handler that
    // ran before this one may have corrected it (a refused character) by a
    // change of its own, already shown.
    if (QWidget *w = widget(name))
        pushText(w, m_board.text(name));
}

// Works in two steps: widget and board are brought to the same values, then the widget's signals
// are connected. With the connections last, the first step is not taken for the operator's input.
void BoardBinding::bindWidget(QWidget *w)
{
    const QString name = w->objectName();
    w->installEventFilter(this);

    // What the logic has set wins; the rest of the board is seeded from the
    // widget's design-time caption and states, so that a control the logic
    // only hid or disabled keeps its caption.
    using P = ScreenBoard::Property;
    auto *button = qobject_cast<QAbstractButton *>(w);
    const bool checkable = button && button->isCheckable();
    if (m_board.has(name, P::Text)) {
        pushText(w, m_board.text(name));
    } else {
        // Change handlers registered before the binding run here when the widget's text is not
        // empty, because it then differs from the board's initial text.
        ++m_updating;
        m_board.setText(name, widgetText(w));
        --m_updating;
    }
    if (checkable) {
        if (m_board.has(name, P::Checked)) {
            ++m_updating;
            button->setChecked(m_board.checked(name));
            --m_updating;
        } else {
            m_board.setChecked(name, button->isChecked());
        }
    }
    if (m_board.has(name, P::Enabled))
        w->setEnabled(m_board.enabled(name));
    else
        m_board.setEnabled(name, w->isEnabled());
    if (w != m_root) {
        // isHidden() is asked rather than isVisible(): before the window is shown no child is
        // visible, and every control would be recorded as hidden.
        if (m_board.has(name, P::Visible))
            w->setVisible(m_board.visible(name));
        else
            m_board.setVisible(name, !w->isHidden());
    }
    if (auto *c = qobject_cast<QComboBox *>(w); c && !m_board.has(name, P::Items)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        ++m_updating;
        m_board.setItems(name, items);
        --m_updating;
    }

    // The name is captured by value because the lambda outlives this call. The counter is read
    // when the signal arrives, so it tells whether the binding is making that very change.
    auto toBoard = [this, name](const QString &text) {
        if (!m_updating)
            m_board.setText(name, text);
    };
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        connect(e, &QLineEdit::textChanged, this, toBoard);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        connect(c, &QComboBox::currentTextChanged, this, toBoard);
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        connect(s, &QSpinBox::textChanged, this, toBoard);
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        // This signal carries no text, so the text is fetched from the widget.
        connect(p, &QPlainTextEdit::textChanged, this, [p, toBoard] { toBoard(p->toPlainText()); });
    } else if (auto *d = qobject_cast<QDateTimeEdit *>(w)) {
        connect(d, &QDateTimeEdit::dateTimeChanged, this, [d, toBoard] { toBoard(d->text()); });
    }
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // clicked is not emitted by setChecked(), so a state set by the logic does not fire Click.
        connect(b, &QAbstractButton::clicked, this, [this, b, name] {
            if (m_updating)
                return;
            if (b->isCheckable()) {
                // The new state is stored before Click is fired, so that a handler reading
                // checked() sees it.
                ++m_updating;
                m_board.setChecked(name, b->isChecked());
                --m_updating;
            }
            m_board.fire(ScreenBoard::Event::Click, name);
        });
    }
}

// Board handlers run before the widget handles the event itself. False lets the event go on to the
// widget; true, returned only for some key presses, swallows it.
bool BoardBinding::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    const QString name = w->objectName();
    switch (event->type()) {
    case QEvent::FocusIn:
        if (w != m_root)
            m_board.fire(ScreenBoard::Event::Enter, name);
        break;
    case QEvent::FocusOut: {
        auto *fe = static_cast<QFocusEvent *>(event);
        // A popup (a combo box list, a menu) does not leave the control, and
        // neither does another window becoming active (a message box opening,
        // the window hiding): the focus stays in the control.
        if (w != m_root && fe->reason() != Qt::PopupFocusReason && fe->reason() != Qt::ActiveWindowFocusReason)
            m_board.fire(ScreenBoard::Event::Exit, name);
        break;
    }
    case QEvent::Show:
        // Show events reach the children too, but only the root's stands for the screen.
        if (w == m_root)
            m_board.fire(ScreenBoard::Event::Show, name);
        break;
    case QEvent::Close:
        if (w == m_root)
            m_board.fire(ScreenBoard::Event::Close, name);
        break;
    case QEvent::KeyPress:
        // A hidden or disabled control never acts on a key, even while it
        // still holds the focus.
        if (w != m_root && (!w->isVisible() || !w->isEnabled()))
            return true;
        if (m_enterMovesFocus && w != m_root) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // Enter acts like Tab in line edits, combo boxes and the spin box family, which
            // includes date fields. Multi-line edits are left out and keep it for a new line.
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
                && (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                    || qobject_cast<QComboBox *>(w))) {
                if (QWidget *next = w->nextInFocusChain()) {
                    // Skips whatever cannot take Tab. If nothing else qualifies, the walk comes
                    // round to `w` and the focus stays there.
                    while (next != w && !(next->focusPolicy() & Qt::TabFocus && next->isVisible() && next->isEnabled()))
                        next = next->nextInFocusChain();
                    next->setFocus(Qt::TabFocusReason);
                }
                // Swallowed, so that Enter does not also reach a dialog's default button.
                return true;
            }
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace velmora
