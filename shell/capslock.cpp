#include "shell/capslock.h"

#include "core/formats.h"

#include <atomic>

namespace velmora::shell {

namespace {
std::atomic<bool> g_on{false};
}

bool CapsLock::isOn() { return g_on.load(); }
void CapsLock::setOn(bool on) { g_on.store(on); }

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
