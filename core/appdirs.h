// Where the station keeps its files on this machine.
#pragma once

#include <QString>

namespace velmora {

// The folder that holds the running program file.
QString programFolder();
// The user's configuration folder for Velmora (XDG), created on demand.
QString userConfigFolder();
// The user's data folder for Velmora (XDG), created on demand.
QString userDataFolder();
// A per-user runtime folder (XDG_RUNTIME_DIR or a private folder under /tmp).
QString userRuntimeFolder();

} // namespace velmora
