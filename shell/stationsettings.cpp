#include "shell/stationsettings.h"

#include "core/appdirs.h"
#include "store/journal.h"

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
    s.journalPath = ini.value(QStringLiteral("journal/path"), store::Journal::defaultPath()).toString();
    return s;
}

void StationSettings::save(const QString &path) const
{
    QSettings ini(path.isEmpty() ? filePath() : path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("installer/login"), loginInstaller);
    ini.setValue(QStringLiteral("installer/main"), mainInstaller);
    ini.setValue(QStringLiteral("web/address"), webAddress);
    ini.sync();
}

} // namespace velmora::shell
