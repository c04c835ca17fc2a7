// The operator dialogs as real Qt message, question and input boxes.
#pragma once

#include "core/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace velmora {

class QtDialogs : public OperatorDialogs {
public:
    // `parent` centres the boxes; the default caption is the application's title.
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void showMessage(const QString &text, const QString &caption = QString()) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    QString maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    QString pathInputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;

private:
    QString input(const QString &caption, const QString &prompt, const QString &defaultText, bool masked,
                  bool keepCase = false);
    QString maskedInput(const QString &caption, const QString &prompt, const QString &defaultText);
    QPointer<QWidget> m_parent;
};

} // namespace velmora
