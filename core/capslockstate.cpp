/*
 * Routes every change of the two flags through update(), so changed() is emitted just when the
 * combined state flips.
 */
#include "core/capslockstate.h"

namespace velmora {

CapsLockState &CapsLockState::instance()
{
    static CapsLockState state;
    return state;
}

void CapsLockState::update(bool keyboard, bool turned)
{
    const bool was = isOn();
    m_keyboard = keyboard;
    m_turned = turned;
    if (isOn() != was)
        Q_EMIT changed(isOn());
}

// Solves isOn() for the turn: with the keyboard on, setOn(true) stores a turn of false.
void CapsLockState::setOn(bool on) { update(m_keyboard, on != m_keyboard); }

void CapsLockState::setKeyboardOn(bool on) { update(on, m_turned); }

void CapsLockState::readKeyboard()
{
    // Without a reader, or with no answer, the last seen state stays.
    if (!m_reader)
        return;
    if (const std::optional<bool> on = m_reader())
        setKeyboardOn(*on);
}

bool keepsLetterCase(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent())
        if (o->property(kKeepLetterCase).toBool())
            return true;
    return false;
}

} // namespace velmora
