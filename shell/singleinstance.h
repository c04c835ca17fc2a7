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

    // Takes the lock without waiting. False when another process holds it
    // (or the file cannot be opened).
    bool tryLock();
    bool isLocked() const { return m_fd >= 0 && m_locked; }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
};

// The message the second copy shows before it ends.
QString alreadyRunningMessage();

} // namespace velmora::shell
