// Where the station keeps its files on this machine.
#pragma once

#include <QString>
#include <stdexcept>

namespace velmora {

// A folder the station would have to trust but must not: another user owns it,
// or others may write into it. what() is the Turkish text the operator sees.
class UnsafeFolderError : public std::runtime_error {
public:
    explicit UnsafeFolderError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The folder that holds the running program file.
QString programFolder();
// The user's configuration folder for Velmora (XDG), created on demand.
QString userConfigFolder();
// The user's data folder for Velmora (XDG), created on demand.
QString userDataFolder();
// This user's private folder under /tmp ("/tmp/velmora-<uid>"), created with
// mode 700 when missing. It is the same for every process of the user, in a
// desktop session or not. Throws UnsafeFolderError when it is not a folder
// owned by the user (a link included) or when others can write into it.
QString privateTempFolder();
// A per-user runtime folder: XDG_RUNTIME_DIR/velmora, or privateTempFolder()
// when XDG_RUNTIME_DIR is unset (and throws as that does).
QString userRuntimeFolder();

// Why `path` may not be trusted as this user's private folder; empty when it
// is a real folder (not a link) owned by the effective user that nobody else
// can write into.
QString unsafeFolderReason(const QString &path);

} // namespace velmora
