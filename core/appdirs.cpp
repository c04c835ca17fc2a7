#include "core/appdirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

UnsafeFolderError::UnsafeFolderError(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

static QString ensure(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString userConfigFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return ensure(base + QStringLiteral("/velmora"));
}

QString userDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return ensure(base + QStringLiteral("/velmora"));
}

QString unsafeFolderReason(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 yok").arg(path);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 bir klasör değil, bir bağlantı").arg(path);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 bir klasör değil").arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 başka bir kullanıcıya ait").arg(path);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 klasörüne başkaları da yazabiliyor").arg(path);
    return QString();
}

QString privateTempFolder()
{
    const QString path = QStringLiteral("/tmp/velmora-%1").arg(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    // Created private at once (no window in which others could write); an
    // existing one is used only when it is this user's and nobody else's.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw UnsafeFolderError(QStringLiteral("Çalışma klasörü oluşturulamadı: %1").arg(path));
    const QString reason = unsafeFolderReason(path);
    if (!reason.isEmpty())
        throw UnsafeFolderError(QStringLiteral("Çalışma klasörü güvenli değil, kullanılmadı: %1. "
                                               "Klasörü silin ya da XDG_RUNTIME_DIR ile başka bir klasör verin.")
                                    .arg(reason));
    // The engine's lock files and its configuration live here: nobody else
    // may even look in. A folder of this user that others may only read (an
    // older one, or made under another umask) is closed; nobody else could
    // have put anything in it.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || ((st.st_mode & 077) && ::chmod(native.constData(), 0700) != 0))
        throw UnsafeFolderError(QStringLiteral("Çalışma klasörü yalnız sahibine açılamadı: %1").arg(path));
    return path;
}

QString userRuntimeFolder()
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return privateTempFolder();
    return ensure(base + QStringLiteral("/velmora"));
}

} // namespace velmora
