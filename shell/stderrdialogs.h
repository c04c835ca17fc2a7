// Operator dialogs for a station run by a script (VELMORA_DIALOGS=stderr):
// messages go to standard error, questions are answered No and input boxes
// are cancelled. Nothing waits for a person.
#pragma once

#include "core/dialogs.h"

namespace velmora::shell {

class StderrDialogs : public OperatorDialogs {
public:
    void showMessage(const QString &text, const QString &caption = QString()) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    QString maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
};

} // namespace velmora::shell
