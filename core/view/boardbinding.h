// Keeps the widgets of a window and a ScreenBoard in step: every descendant
// widget whose objectName is a component name mirrors that control's text,
// checked, enabled and visible state, and reports the operator's clicks, edits,
// focus entries and exits to the board as events.
#pragma once

#include "core/screenboard.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velmora {

class BoardBinding : public QObject {
    Q_OBJECT
public:
    // Binds every named descendant of `root` (and `root` itself for Show/Close).
    // The board's current values win; names the board does not know yet are
    // seeded from the widgets (design-time captions and states).
    BoardBinding(QWidget *root, ScreenBoard &board, QObject *parent = nullptr);

    // Binds one more widget created after construction.
    void bindWidget(QWidget *w);
    // Enter in a line edit, spin box or combo box moves the focus to the next
    // control like Tab (data-entry screens).
    void setEnterMovesFocus(bool on) { m_enterMovesFocus = on; }

    ScreenBoard &board() { return m_board; }
    QWidget *widget(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pushText(QWidget *w, const QString &text);
    QString widgetText(QWidget *w) const;
    void onBoardText(const QString &name, const QString &text);
    // Gives the focus to the next control of the window after `gone` (hidden).
    void moveFocusPast(QWidget *gone);

    QPointer<QWidget> m_root;
    ScreenBoard &m_board;
    bool m_enterMovesFocus = false;
    int m_updating = 0;
};

} // namespace velmora
