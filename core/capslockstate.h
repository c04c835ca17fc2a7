// Caps Lock as the operator meets it in the program, for everything that shows
// it. Two things make it: the keyboard's own Caps Lock (as far as the program
// has seen it: its key, the state its key events carry, the state read when a
// window is activated) and the program's turn (shell/capslock.h), which the
// login gives so that letters come out in capitals whatever the keyboard's
// lamp says. Caps Lock is on for the operator when exactly one of the two is:
// pressing the Caps Lock key then always switches it, as on a keyboard alone.
// Password boxes tell the operator with "BÜYÜK HARF AÇIK" while it is on.
#pragma once

#include <QChar>
#include <QObject>
#include <QVariant>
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

    // The letter a key gives without Shift and Caps Lock, from its native scan
    // code and state, where the platform tells it (null otherwise); set by the
    // window layer.
    using KeyLetterReader = std::function<QChar(quint32 scanCode, quint32 nativeModifiers)>;
    void setKeyLetterReader(KeyLetterReader reader) { m_keyLetter = std::move(reader); }
    QChar keyLetter(quint32 scanCode, quint32 nativeModifiers) const
    {
        return m_keyLetter ? m_keyLetter(scanCode, nativeModifiers) : QChar();
    }

Q_SIGNALS:
    void changed(bool on);

private:
    CapsLockState() = default;
    void update(bool keyboard, bool turned);

    bool m_keyboard = false;
    bool m_turned = false;
    std::function<std::optional<bool>()> m_reader;
    KeyLetterReader m_keyLetter;
};

// Fields that hold a path or a device name keep the letters as typed: Linux
// paths are case-sensitive. Marks `field` (a widget, or one holding the line
// edit, such as a combo box); the program's Caps Lock passes it by.
inline const char *const kKeepLetterCase = "velmoraKeepLetterCase";
inline void keepLetterCase(QObject *field) { field->setProperty(kKeepLetterCase, true); }
// Whether `object` or one of its parents keeps the case.
bool keepsLetterCase(const QObject *object);

} // namespace velmora
