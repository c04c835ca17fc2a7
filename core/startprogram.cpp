#include "core/startprogram.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#include <sys/syscall.h>
#endif

extern char **environ;

namespace velmora {

namespace {

// In the child, between fork and exec: every descriptor above the standard
// three is closed at the exec (QProcess's own pipes still work until then).
void closeTheStationsFilesAtExec()
{
#if defined(CLOSE_RANGE_CLOEXEC) && defined(SYS_close_range)
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? int(max) : 65536); ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

QStringList secretEnvironmentVariables() { return {QStringLiteral("ISC_PASSWORD"), QStringLiteral("ISC_USER")}; }

// QProcess::startDetached() lets the program inherit every descriptor that
// is not close-on-exec (the engine opens its lock files without it) and
// takes no child modifier in this Qt; the two forks are made here instead.
// Between fork and exec only what is safe in a child of a threaded process.
bool startProgram(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> argBytes;
    argBytes.push_back(QFile::encodeName(program));
    for (const QString &a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QStringList secrets = secretEnvironmentVariables();
    std::vector<QByteArray> envBytes;
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const int eq = entry.indexOf('=');
        if (eq > 0 && secrets.contains(QString::fromLatin1(entry.left(eq))))
            continue;
        envBytes.push_back(entry);
    }
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2]; // the grandchild's exec error, if any; closed at a good exec
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) {
            ::dup2(null, 0);
            if (null > 2)
                ::close(null);
        }
        closeTheStationsFilesAtExec();
        ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        const ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

QString desktopOpener() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

} // namespace velmora
