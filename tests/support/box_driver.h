// Answers the station's real Qt boxes (message, question and input boxes) in a
// window test the way an operator does: with keys on the box's own widgets.
// Each step waits for the next modal box, records its title and text, and
// acts on it; a box met with no step left is closed with Esc.
#pragma once

#include "core/capslockstate.h"
#include "core/formats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

namespace velmora::testing {

// Types `text` into `target` as a keyboard does: with the program's Caps Lock
// on, a small letter is typed with Shift and a capital without.
inline void typeAsOperator(QWidget *target, const QString &text)
{
    const bool caps = CapsLockState::instance().isOn();
    for (const QChar c : text) {
        const QString one(c);
        const bool small = c.isLetter() && turkishUpper(one) != one;
        const bool shift = caps ? small : (c.isLetter() && !small);
        const QString sent = caps && small ? turkishUpper(one) : one;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, sent, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
}

class BoxDriver : public QObject {
public:
    struct Seen {
        QString title;
        QString text;        // the message, question or prompt
        QString echoed;      // what a typed input box's line displayed before Enter
        QString className;
    };

    BoxDriver()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &BoxDriver::poll);
        m_timer.start();
    }

    // Types `text` into the box's line and presses Enter.
    BoxDriver &type(const QString &text)
    {
        m_steps.push_back([text](QWidget *box, Seen &seen) {
            QLineEdit *line = box->findChild<QLineEdit *>();
            if (!line)
                return;
            line->setFocus();
            typeAsOperator(line, text);
            seen.echoed = line->displayText();
            QTest::keyClick(line, Qt::Key_Return);
        });
        return *this;
    }
    // Presses Enter on whatever has the focus in the box (its default button).
    BoxDriver &enter()
    {
        m_steps.push_back([](QWidget *box, Seen &) {
            QWidget *f = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(f, Qt::Key_Return);
        });
        return *this;
    }
    // Clicks the button with this caption.
    BoxDriver &press(const QString &caption)
    {
        m_steps.push_back([caption](QWidget *box, Seen &) {
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->text().remove(QLatin1Char('&')) == caption) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        });
        return *this;
    }
    // Runs `check` on the box, then leaves it to the next step (not consumed).
    BoxDriver &inspect(std::function<void(QWidget *box)> check)
    {
        m_inspect.push_back(std::move(check));
        return *this;
    }

    const std::vector<Seen> &seen() const { return m_seen; }
    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : m_seen)
            out << s.text;
        return out;
    }
    bool done() const { return m_steps.empty(); }

private:
    void poll()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box == m_current.data() || !box->isVisible())
            return;
        m_current = box;
        Seen s;
        s.title = box->windowTitle();
        s.className = QString::fromLatin1(box->metaObject()->className());
        if (auto *m = qobject_cast<QMessageBox *>(box))
            s.text = m->text();
        else if (auto *i = qobject_cast<QInputDialog *>(box))
            s.text = i->labelText();
        else if (QLabel *l = box->findChild<QLabel *>())
            s.text = l->text();
        m_seen.push_back(s);
        if (!m_inspect.empty()) {
            auto check = std::move(m_inspect.front());
            m_inspect.pop_front();
            check(box);
        }
        if (m_steps.empty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        step(box, m_seen.back());
    }

    QTimer m_timer;
    QPointer<QWidget> m_current;
    std::deque<std::function<void(QWidget *, Seen &)>> m_steps;
    std::deque<std::function<void(QWidget *)>> m_inspect;
    std::vector<Seen> m_seen;
};

} // namespace velmora::testing
