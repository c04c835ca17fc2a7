#include "shell/singleinstance.h"

#include "core/appdirs.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::shell {

SingleInstanceLock::SingleInstanceLock(const QString &name, const QString &folder)
    : m_name(name), m_folder(folder)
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
        // The runtime folder is checked here, not at construction: a folder that
        // another user owns or may write into is refused with its reason.
        try {
            m_path = (m_folder.isEmpty() ? userRuntimeFolder() : m_folder) + QLatin1Char('/') + m_name;
        } catch (const UnsafeFolderError &e) {
            m_error = e.message();
            return false;
        }
        // Close-on-exec: a program started from the station (the installer)
        // must not inherit the lock and keep it after the station ends.
        // O_NOFOLLOW: a link planted in the folder does not lead the lock elsewhere.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = QStringLiteral("Kilit dosyası açılamadı: %1 (%2)").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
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
