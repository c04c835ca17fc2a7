// The program's Caps Lock. The login switches it on for the program only; from
// then on letters typed into the program come out as with Caps Lock on, in
// Turkish upper case (i -> İ, ı -> I), and Shift gives the small letters back
// (I -> ı, İ -> i), while the keyboard's own Caps Lock stays as it is.
#pragma once

#include <QString>

namespace velmora::shell {

class CapsLock {
public:
    // The program-wide switch, read by the window layer's key filter.
    static bool isOn();
    static void setOn(bool on);

    // The text a key gives with the program's Caps Lock on: `text` is what the
    // keyboard produced; `keyboardCapsOn` is the keyboard's own Caps Lock (then
    // nothing changes, as the switch was already on).
    static QString apply(const QString &text, bool shift, bool keyboardCapsOn = false);
};

} // namespace velmora::shell
