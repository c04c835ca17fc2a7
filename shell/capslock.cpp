#include "shell/capslock.h"

#include "core/capslockstate.h"
#include "core/formats.h"

namespace velmora::shell {

bool CapsLock::isOn() { return CapsLockState::instance().isOn(); }
void CapsLock::setOn(bool on) { CapsLockState::instance().setOn(on); }
bool CapsLock::turned() { return CapsLockState::instance().turned(); }

QString CapsLock::apply(const QString &text, bool shift, bool keyboardCapsOn)
{
    bool letters = false;
    for (const QChar c : text) {
        if (c.isLetter()) {
            letters = true;
            break;
        }
    }
    if (!letters)
        return text;
    // The program's turn on top of the keyboard's: capitals when Shift and the
    // keyboard's own Caps Lock are both off or both on.
    return shift == keyboardCapsOn ? turkishUpper(text) : turkishLower(text);
}

} // namespace velmora::shell
