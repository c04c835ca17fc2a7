// A record navigator: a row of buttons that move through a dataset and edit it
// (first, prior, next, last, insert, delete, edit, post, cancel, refresh).
#pragma once

#include "core/dialogs.h"
#include "store/store.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>

namespace velmora::store {

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit DbNavigator(QWidget *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    // Errors go to the operator through these dialogs; Delete asks first when
    // confirmDelete is on.
    void setDialogs(OperatorDialogs *dialogs) { m_dialogs = dialogs; }
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    // Which buttons are shown, in the fixed order above.
    void setVisibleButtons(std::initializer_list<Button> buttons);
    void setHint(Button b, const QString &hint);
    QToolButton *button(Button b) const { return m_buttons[b]; }

    // The question Delete asks first, and its caption.
    static QString deleteQuestion() { return QStringLiteral("Kayıt silinsin mi?"); }
    static QString deleteCaption() { return QStringLiteral("DİKKAT"); }

    // What a click does; public so that logic and tests can press the buttons.
    void press(Button b);

Q_SIGNALS:
    void clicked(velmora::store::DbNavigator::Button button); // after the action ran

private:
    void updateButtons();

    QPointer<Dataset> m_dataset;
    OperatorDialogs *m_dialogs = nullptr;
    bool m_confirmDelete = true;
    std::array<QToolButton *, ButtonCount> m_buttons{};
};

} // namespace velmora::store
