#include "shell/capslock.h"

#include "core/capslockstate.h"
#include "core/formats.h"

namespace velmora::shell {

bool CapsLock::isOn() { return CapsLockState::instance().isOn(); }
void CapsLock::setOn(bool on) { CapsLockState::instance().setOn(on); }

QString CapsLock::apply(const QString &text, bool shift, bool keyboardCapsOn)
{
    if (keyboardCapsOn || text.isEmpty())
        return text;
    bool letters = false;
    for (const QChar c : text) {
        if (c.isLetter()) {
            letters = true;
            break;
        }
    }
    if (!letters)
        return text;
    // Shift with Caps Lock on gives small letters.
    return shift ? turkishLower(text) : turkishUpper(text);
}

} // namespace velmora::shell
