#include "core/capslockstate.h"

namespace velmora {

CapsLockState &CapsLockState::instance()
{
    static CapsLockState state;
    return state;
}

void CapsLockState::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    Q_EMIT changed(on);
}

} // namespace velmora
