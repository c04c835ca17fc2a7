/*
 * Plays the operator from a queue of prepared answers and records each dialog with the answer it
 * got. Questions and input boxes take one answer from the front per call, so answers must be
 * queued in the order the dialogs appear.
 */
#include "core/dialogs.h"

namespace velmora {

void ScriptedDialogs::showMessage(const QString &text, const QString &caption)
{
    // A message takes nothing from the queue.
    m_shown.push_back(ShownDialog{ShownDialog::Message, caption, text, {}, {}});
}

bool ScriptedDialogs::askYesNo(const QString &text, const QString &caption)
{
    bool yes = false;
    if (!m_answers.empty()) {
        // An answer of another kind, a text for instance, counts as no and is still used up.
        yes = m_answers.front().kind == Answer::Yes;
        m_answers.pop_front();
    }
    m_shown.push_back(ShownDialog{ShownDialog::YesNo, caption, text, {},
                                  yes ? QStringLiteral("yes") : QStringLiteral("no")});
    return yes;
}

QString ScriptedDialogs::takeInput(ShownDialog::Kind kind, const QString &caption,
                                   const QString &prompt, const QString &defaultText)
{
    QString result = defaultText;
    if (!m_answers.empty()) {
        // Yes, No and Cancel leave the default text as the result, and are removed from the queue
        // as well.
        if (m_answers.front().kind == Answer::Text)
            result = m_answers.front().text;
        m_answers.pop_front();
    }
    m_shown.push_back(ShownDialog{kind, caption, prompt, defaultText, result});
    return result;
}

QString ScriptedDialogs::inputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return takeInput(ShownDialog::Input, caption, prompt, defaultText);
}

QString ScriptedDialogs::maskedInputBox(const QString &caption, const QString &prompt,
                                        const QString &defaultText)
{
    return takeInput(ShownDialog::MaskedInput, caption, prompt, defaultText);
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const ShownDialog &d : m_shown)
        if (d.kind == ShownDialog::Message)
            out << d.text;
    return out;
}

} // namespace velmora
