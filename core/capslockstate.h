// Caps Lock as the operator meets it in the program, for everything that shows
// it. Two things make it: the keyboard's own Caps Lock (as far as the program
// has seen it: its key, the state its key events carry, the state read when a
// window is activated) and the program's turn (shell/capslock.h), which the
// login gives so that letters come out in capitals whatever the keyboard's
// lamp says. Caps Lock is on for the operator when exactly one of the two is:
// pressing the Caps Lock key then always switches it, as on a keyboard alone.
// Password boxes tell the operator with "BÜYÜK HARF AÇIK" while it is on.
#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace velmora {

class CapsLockState : public QObject {
    Q_OBJECT
public:
    static CapsLockState &instance();

    // On for the operator: letters come out in capitals (Shift gives small ones).
    bool isOn() const { return m_keyboard != m_turned; }
    // Switches it on or off for the operator, whatever the keyboard's state.
    void setOn(bool on);

    // The keyboard's own Caps Lock, as last seen.
    bool keyboardOn() const { return m_keyboard; }
    void setKeyboardOn(bool on);
    // Whether the program turns typed letters the other way.
    bool turned() const { return m_turned; }

    // Reads the keyboard's state from the platform (none: unknown); set by the
    // window layer where the platform tells it.
    void setKeyboardReader(std::function<std::optional<bool>()> reader) { m_reader = std::move(reader); }
    // Takes the keyboard's state from the reader, when it knows.
    void readKeyboard();

Q_SIGNALS:
    void changed(bool on);

private:
    CapsLockState() = default;
    void update(bool keyboard, bool turned);

    bool m_keyboard = false;
    bool m_turned = false;
    std::function<std::optional<bool>()> m_reader;
};

} // namespace velmora
