// Operator dialogs for a station run by a script (VELMORA_DIALOGS=stderr):
// messages go to standard error; questions and input boxes take their answers
// from a list given in advance (VELMORA_DIALOG_ANSWERS names a file, one
// answer a line: "evet" or "hayır" for a question, the text for an input box)
// and, once it is used up, questions are answered No and input boxes are
// cancelled. Nothing waits for a person. Answers to masked boxes are never
// written out.
#pragma once

#include "core/dialogs.h"

#include <QStringList>

namespace velmora::shell {

class StderrDialogs : public OperatorDialogs {
public:
    void showMessage(const QString &text, const QString &caption = QString()) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    QString maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;

    void setAnswers(const QStringList &answers) { m_answers = answers; }
    // The lines of `path` (UTF-8); throws std::runtime_error when it cannot be read.
    static QStringList answersFromFile(const QString &path);

private:
    QString input(const QString &prompt, const QString &defaultText, bool masked);
    QStringList m_answers;
};

} // namespace velmora::shell
