// The session bus, as libdbus would find it. Qt's accessibility bridge asks
// for the session bus the first time a window sets a text, and waits for the
// answer; where no bus is announced, libdbus forks the whole program to run
// dbus-launch (X11 autolaunch), even when no dbus-launch is installed and the
// answer can only be "none". That wait came before the login window was shown.
#pragma once

namespace velmora::shell {

// Whether libdbus has a way to a session bus for this process: an address in
// DBUS_SESSION_BUS_ADDRESS (an empty one counts as none, as for libdbus), the
// user's own bus socket in XDG_RUNTIME_DIR, or an X display and a dbus-launch
// program to find or start a bus with (`dbusLaunch`, then the PATH, as
// libdbus looks for it).
bool sessionBusWithinReach(const char *dbusLaunch = "/usr/bin/dbus-launch");

// While it lives, a process that has no way to a session bus gives libdbus
// the user's own bus socket as the address (XDG_RUNTIME_DIR/bus, or
// /run/user/UID/bus), where a user's session bus is when one runs, and only
// when nothing is there: the bridge's question is answered "none" at once
// instead of after a fork and a failed exec of dbus-launch. Made before any thread
// exists (it changes the environment). At its end the variable is as it was
// (removed, or empty), so that programs started later look for a bus
// themselves, as before.
class UnreachableSessionBus {
public:
    explicit UnreachableSessionBus(const char *dbusLaunch = "/usr/bin/dbus-launch");
    ~UnreachableSessionBus();
    UnreachableSessionBus(const UnreachableSessionBus &) = delete;
    UnreachableSessionBus &operator=(const UnreachableSessionBus &) = delete;

    // Whether the address was set.
    bool said() const { return m_said; }

private:
    bool m_said = false;
    bool m_wasEmpty = false;
};

} // namespace velmora::shell
