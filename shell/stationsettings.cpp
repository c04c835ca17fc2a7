#include "shell/stationsettings.h"

#include "core/appdirs.h"

#include <QSettings>

namespace velmora::shell {

QString StationSettings::filePath()
{
    return userConfigFolder() + QStringLiteral("/station.ini");
}

StationSettings StationSettings::load(const QString &path)
{
    StationSettings s;
    QSettings ini(path.isEmpty() ? filePath() : path, QSettings::IniFormat);
    s.loginInstaller = ini.value(QStringLiteral("installer/login"), s.loginInstaller).toString();
    s.mainInstaller = ini.value(QStringLiteral("installer/main"), s.mainInstaller).toString();
    s.webAddress = ini.value(QStringLiteral("web/address"), s.webAddress).toString();
    s.scalePort = ini.value(QStringLiteral("scale/port")).toString().trimmed();
    s.file = path;
    return s;
}

QString StationSettings::saveScalePort(const QString &port, const QString &path)
{
    const QString file = path.isEmpty() ? filePath() : path;
    QSettings ini(file, QSettings::IniFormat);
    if (port.trimmed().isEmpty())
        ini.remove(QStringLiteral("scale/port"));
    else
        ini.setValue(QStringLiteral("scale/port"), port.trimmed());
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return QStringLiteral("%1 yazılamadı").arg(file);
    return QString();
}

void StationSettings::save(const QString &path) const
{
    QSettings ini(path.isEmpty() ? filePath() : path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("installer/login"), loginInstaller);
    ini.setValue(QStringLiteral("installer/main"), mainInstaller);
    ini.setValue(QStringLiteral("web/address"), webAddress);
    if (scalePort.trimmed().isEmpty())
        ini.remove(QStringLiteral("scale/port"));
    else
        ini.setValue(QStringLiteral("scale/port"), scalePort.trimmed());
    ini.sync();
}

} // namespace velmora::shell
