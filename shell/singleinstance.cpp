#include "shell/singleinstance.h"

#include "core/appdirs.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::shell {

SingleInstanceLock::SingleInstanceLock(const QString &name, const QString &folder)
    : m_path((folder.isEmpty() ? userRuntimeFolder() : folder) + QLatin1Char('/') + name)
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor drops the lock
}

bool SingleInstanceLock::tryLock()
{
    if (m_locked)
        return true;
    if (m_fd < 0) {
        // Close-on-exec: a program started from the station (the installer)
        // must not inherit the lock and keep it after the station ends.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return false;
    }
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    m_locked = rc == 0;
    return m_locked;
}

QString alreadyRunningMessage()
{
    return QStringLiteral("Etiket Programı Çalışıyor programı ikinci defa açmaya çalışıyorsunuz");
}

} // namespace velmora::shell
