#include "shell/sessionbus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::shell {

namespace {

const char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";

bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The bus socket libdbus takes from the user's runtime folder: a socket the
// user owns.
std::string runtimeBusPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/bus";
    return "/run/user/" + std::to_string(::getuid()) + "/bus";
}

bool runtimeBusSocket()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    const std::string socket = runtimeBusPath();
    struct stat st {};
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool dbusLaunchFound(const char *dbusLaunch)
{
    if (dbusLaunch && isExecutableFile(dbusLaunch))
        return true;
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    const std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
        if (isExecutableFile(dir + "/dbus-launch"))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool sessionBusWithinReach(const char *dbusLaunch)
{
    const char *address = std::getenv(kAddressVariable);
    if (address && *address) // libdbus takes an empty address for none
        return true;
    if (runtimeBusSocket())
        return true;
    const char *display = std::getenv("DISPLAY");
    return display && *display && dbusLaunchFound(dbusLaunch);
}

UnreachableSessionBus::UnreachableSessionBus(const char *dbusLaunch)
{
    if (sessionBusWithinReach(dbusLaunch))
        return;
    // Only a path where nothing is: a bus socket there that libdbus would
    // not have used (no runtime folder named) must not be reached now.
    struct stat st {};
    if (::lstat(runtimeBusPath().c_str(), &st) == 0)
        return;
    m_wasEmpty = std::getenv(kAddressVariable) != nullptr;
    m_said = ::setenv(kAddressVariable, ("unix:path=" + runtimeBusPath()).c_str(), 1) == 0;
}

UnreachableSessionBus::~UnreachableSessionBus()
{
    if (!m_said)
        return;
    if (m_wasEmpty)
        ::setenv(kAddressVariable, "", 1);
    else
        ::unsetenv(kAddressVariable);
}

} // namespace velmora::shell
