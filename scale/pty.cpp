/*
 * Creates a pseudo-terminal pair, keeps its master descriptor and moves bytes over it without
 * blocking, while the peer opens the slave by name or through a published symlink. Opening first
 * closes whatever was open, then sets up the line, and publishes the link last, so a link never
 * leads to a half-prepared slave. Closing undoes both and is shared by the destructor, reopening
 * and the failure paths. Sending and receiving rely on poll for their waits, since the master is
 * non-blocking.
 */
#include "scale/pty.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace velmora::scale {

namespace {
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

PseudoTerminal::~PseudoTerminal() { close(); }

bool PseudoTerminal::open(const QString &link)
{
    // Must run before m_slave is overwritten: close() compares the old link's target with the old
    // slave name.
    close();
    m_error.clear();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) {
        m_error = QStringLiteral("posix_openpt: ") + systemError();
        return false;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    const char *name = nullptr;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || !(name = ::ptsname(master))) {
        // The error text is built before ::close, which could change errno.
        m_error = QStringLiteral("pseudo-terminal: ") + systemError();
        ::close(master);
        return false;
    }
    m_slave = QString::fromLocal8Bit(name);
    // Raw line without echo (termios set on the master apply to the slave).
    termios t{};
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    // Open and close the slave once, so that "no peer" shows as a hang-up on
    // the master from the start, as it does after a peer closes.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0)
        ::close(slave);
    m_master = master;

    if (!link.isEmpty()) {
        const QByteArray linkPath = QFile::encodeName(link);
        const QFileInfo info(link);
        if (info.exists() || info.isSymLink()) {
            if (!info.isSymLink()) {
                m_error = QStringLiteral("%1 exists and is not a symlink").arg(link);
                // m_link is still empty here, so this closes the master and leaves the file at the
                // link path alone; m_error survives.
                close();
                return false;
            }
        }
        // Publish atomically: a temporary link renamed over the old one.
        const QByteArray tmp = linkPath + ".new." + QByteArray::number(::getpid());
        ::unlink(tmp.constData());
        if (::symlink(name, tmp.constData()) != 0 || ::rename(tmp.constData(), linkPath.constData()) != 0) {
            m_error = QStringLiteral("symlink %1: ").arg(link) + systemError();
            ::unlink(tmp.constData());
            close();
            return false;
        }
        m_link = link;
    }
    return true;
}

void PseudoTerminal::close()
{
    if (!m_link.isEmpty()) {
        // Remove the link only while it still points at our slave.
        const QByteArray linkPath = QFile::encodeName(m_link);
        char target[4096];
        // readlink adds no terminator, so one byte is kept free for it.
        const ssize_t n = ::readlink(linkPath.constData(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = 0;
            if (QFile::decodeName(target) == m_slave)
                ::unlink(linkPath.constData());
        }
        m_link.clear();
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

bool PseudoTerminal::peerConnected() const
{
    if (m_master < 0)
        return false;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    // With a zero timeout this is an instant look; poll reports POLLHUP even though only POLLIN
    // was requested.
    return !(p.revents & POLLHUP);
}

bool PseudoTerminal::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    int waits = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The waits are counted over the whole call and not reset by progress: 100 waits of 10 ms
        // give a full line about one second. On failure, part of the bytes may already have been
        // sent.
        if (n < 0 && errno == EAGAIN && waits++ < 100) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 10);
            continue;
        }
        m_error = QStringLiteral("write: ") + systemError();
        return false;
    }
    return true;
}

QByteArray PseudoTerminal::read(int timeoutMs)
{
    QByteArray out;
    if (m_master < 0)
        return out;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Reached when the line is drained (EAGAIN), at end of file or on another error; what was
        // gathered is returned and m_error stays unchanged.
        break;
    }
    return out;
}

} // namespace velmora::scale
