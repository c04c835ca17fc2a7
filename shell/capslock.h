// The program's Caps Lock. The login switches Caps Lock on for the operator
// (CapsLockState::setOn): when the keyboard's own Caps Lock is off, the program
// turns typed letters into Turkish capitals (i -> İ, ı -> I) and Shift gives
// the small letters back (I -> ı, İ -> i). Pressing the keyboard's Caps Lock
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
    // letters come out in capitals unless exactly one of the two is on.
    static QString apply(const QString &text, bool shift, bool keyboardCapsOn = false);
};

} // namespace velmora::shell
