// The program's Caps Lock. The login switches Caps Lock on for the operator
// (CapsLockState::setOn): when the keyboard's own Caps Lock is off, the program
// turns typed letters into Turkish capitals (the i key gives İ, the ı key I)
// and Shift gives the small letters back (i, ı). Fields holding a path or a
// device name are never turned (keepLetterCase, core/capslockstate.h). Pressing the keyboard's Caps Lock
// key then switches it off again, as it would on the keyboard alone.
#pragma once

#include <QString>

namespace velmora::shell {

class CapsLock {
public:
    // On for the operator (what "BÜYÜK HARF AÇIK" shows).
    static bool isOn();
    static void setOn(bool on);
    // Whether the program turns typed letters (read by the window layer's key filter).
    static bool turned();

    // The text a key gives while the program turns letters: `text` is what the
    // keyboard produced with `shift` and its own Caps Lock `keyboardCapsOn`;
    // letters come out in capitals unless exactly one of the two is on. The
    // two i keys follow Turkish rules: the dotted one gives İ and i, the
    // dotless one I and ı. `keyLetter` is the letter of the key without Shift
    // and Caps Lock where the platform tells it: an "I" is the dotless key's
    // only when its key gives ı (a Turkish keyboard), the dotted key's
    // otherwise (a US keyboard's i key with Shift or Caps Lock).
    static QString apply(const QString &text, bool shift, bool keyboardCapsOn = false, QChar keyLetter = QChar());
};

} // namespace velmora::shell
