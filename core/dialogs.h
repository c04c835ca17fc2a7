// How screen logic talks to the operator: blocking message boxes, yes/no
// questions and input boxes. The screens get the Qt form; tests get the
// scripted form, which records what was shown and answers from a queue.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace velmora {

class OperatorDialogs {
public:
    virtual ~OperatorDialogs() = default;
    // A blocking message box with one button.
    virtual void showMessage(const QString &text, const QString &caption = QString()) = 0;
    // A yes/no question; true for yes.
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
    // An input box; cancel returns `defaultText`.
    virtual QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) = 0;
    // The same with the typed characters masked; cancel returns `defaultText`.
    virtual QString maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText) = 0;
    // An input box for a path or a device name: the letters stay as typed
    // (the program's Caps Lock passes it by).
    virtual QString pathInputBox(const QString &caption, const QString &prompt, const QString &defaultText)
    {
        return inputBox(caption, prompt, defaultText);
    }
};

// One dialog as it was shown.
struct ShownDialog {
    enum Kind { Message, YesNo, Input, MaskedInput };
    Kind kind = Message;
    QString caption;
    QString text;        // the message, question or prompt
    QString defaultText; // input boxes only
    QString answer;      // "yes"/"no" or the text returned
};

// Answers from a queue, in order; an empty queue answers "no" and cancels
// input boxes (returning the default).
class ScriptedDialogs : public OperatorDialogs {
public:
    void showMessage(const QString &text, const QString &caption = QString()) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    QString maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;

    void answerYes() { m_answers.push_back(Answer{Answer::Yes, {}}); }
    void answerNo() { m_answers.push_back(Answer{Answer::No, {}}); }
    void answerText(const QString &text) { m_answers.push_back(Answer{Answer::Text, text}); }
    void answerCancel() { m_answers.push_back(Answer{Answer::Cancel, {}}); }

    const std::vector<ShownDialog> &shown() const { return m_shown; }
    QStringList messages() const; // texts of the message boxes, in order
    size_t pendingAnswers() const { return m_answers.size(); }
    void clear() { m_shown.clear(); m_answers.clear(); }

private:
    struct Answer {
        enum Kind { Yes, No, Text, Cancel } kind;
        QString text;
    };
    QString takeInput(ShownDialog::Kind kind, const QString &caption, const QString &prompt,
                      const QString &defaultText);
    std::deque<Answer> m_answers;
    std::vector<ShownDialog> m_shown;
};

} // namespace velmora
