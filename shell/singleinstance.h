// The single-instance lock "Velmora": an exclusive lock on a file in the user's
// runtime folder. The operating system drops the lock when the process ends,
// however it ends (a crash or SIGKILL included), so a dead station never locks
// the next one out.
#pragma once

#include <QString>

namespace velmora::shell {

class SingleInstanceLock {
public:
    // `folder` defaults to userRuntimeFolder(); the file is named `name`.
    explicit SingleInstanceLock(const QString &name = QStringLiteral("Velmora"),
                                const QString &folder = QString());
    ~SingleInstanceLock(); // releases the lock
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // Takes the lock without waiting. False when another process holds it, or
    // when the lock cannot be taken at all: then error() says why (an unsafe
    // runtime folder, a file that cannot be opened).
    bool tryLock();
    bool isLocked() const { return m_fd >= 0 && m_locked; }
    QString path() const { return m_path; } // empty until tryLock() found the folder
    QString error() const { return m_error; }

private:
    QString m_name;
    QString m_folder;
    QString m_path;
    QString m_error;
    int m_fd = -1;
    bool m_locked = false;
};

// The message the second copy shows before it ends.
QString alreadyRunningMessage();

} // namespace velmora::shell
