// Whether the program's own Caps Lock is on, for everything that shows it:
// the login switches it on (shell/capslock.h); password boxes tell the operator
// with "BÜYÜK HARF AÇIK" while it is on, since the keyboard's lamp does not.
#pragma once

#include <QObject>

namespace velmora {

class CapsLockState : public QObject {
    Q_OBJECT
public:
    static CapsLockState &instance();

    bool isOn() const { return m_on; }
    void setOn(bool on);

Q_SIGNALS:
    void changed(bool on);

private:
    CapsLockState() = default;
    bool m_on = false;
};

} // namespace velmora
