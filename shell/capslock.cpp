/*
 * Decides the case of each letter the operator types, one character at a time, with Turkish rules
 * for the i keys. The on and turned states live in the shared CapsLockState instance, while apply
 * works from its arguments alone and does not ask whether turning is wanted, so its caller must.
 */
#include "shell/capslock.h"

#include "core/capslockstate.h"
#include "core/formats.h"

namespace velmora::shell {

bool CapsLock::isOn() { return CapsLockState::instance().isOn(); }
void CapsLock::setOn(bool on) { CapsLockState::instance().setOn(on); }
bool CapsLock::turned() { return CapsLockState::instance().turned(); }

QString CapsLock::apply(const QString &text, bool shift, bool keyboardCapsOn, QChar keyLetter)
{
    // The program's turn on top of the keyboard's: capitals when Shift and the
    // keyboard's own Caps Lock are both off or both on.
    const bool capitals = shift == keyboardCapsOn;
    const QChar dotlessSmall(0x0131), dottedCapital(0x0130);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isLetter()) {
            out += c;
            continue;
        }
        // Example: Shift on a US keyboard's i key gives "I" with keyLetter i, so dotless is false;
        // with the keyboard's Caps Lock off, capitals is false too and "i" comes out.
        bool dotless;
        if (c == dotlessSmall)
            dotless = true;
        else if (c == QLatin1Char('i') || c == dottedCapital)
            dotless = false;
        else if (c == QLatin1Char('I'))
            dotless = keyLetter == dotlessSmall;
        else {
            out += capitals ? turkishUpper(QString(c)) : turkishLower(QString(c));
            continue;
        }
        out += dotless ? (capitals ? QChar(QLatin1Char('I')) : dotlessSmall)
                       : (capitals ? dottedCapital : QChar(QLatin1Char('i')));
    }
    return out;
}

} // namespace velmora::shell
