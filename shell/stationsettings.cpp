/*
 * Reads and writes the station's INI file through QSettings. An empty path argument stands for
 * filePath() throughout; load() keeps the path as it was given, so an empty one is resolved again
 * at the next write. The whole set and the port alone can be written, and both ways follow one
 * rule: a blank port means no key in the file.
 */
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
    // A number of seconds, with a point or a comma (which the INI format
    // reads as a list of two); anything else keeps the default.
    const QVariant value = ini.value(QStringLiteral("scale/silenceSeconds"), s.scaleSilenceSeconds);
    // An unquoted 1,5 arrives as the list "1", "5" and is joined to 1.5; a quoted one stays a
    // single string, and its comma is replaced below.
    QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char('.'))
                                                             : value.toString();
    bool ok = false;
    const double silence = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // 0 must pass, since it turns the rule off; -1, 3601 or a word leaves the default in place.
    if (ok && silence >= 0 && silence <= 3600)
        s.scaleSilenceSeconds = silence;
    // The default path applies only when the key is missing: a key present with no value gives an
    // empty path.
    s.journalPath = ini.value(QStringLiteral("journal/path"), store::Journal::defaultPath()).toString();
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
    // Written now, so that status() below tells of this very write and not of one still to come.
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
    ini.setValue(QStringLiteral("scale/silenceSeconds"), scaleSilenceSeconds);
    if (scalePort.trimmed().isEmpty())
        ini.remove(QStringLiteral("scale/port"));
    else
        ini.setValue(QStringLiteral("scale/port"), scalePort.trimmed());
    ini.sync();
}

} // namespace velmora::shell
