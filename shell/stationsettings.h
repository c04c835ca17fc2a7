// The station's own settings (not the connection's): the database client
// installer started when a database cannot be opened, the maker's web page,
// and this counter's scale port.
// Kept in "station.ini" in the user's configuration folder.
#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora::shell {

struct StationSettings {
    // Started by the login screen when the default database cannot be opened.
    QString loginInstaller = QStringLiteral("C:\\orvel\\fbcl.exe");
    // Started by the main screen when the working database cannot be opened.
    QString mainInstaller = QStringLiteral("C:\\Market\\fbcl.exe");
    // Opened by the logo of the main screen.
    QString webAddress = QStringLiteral("http://www.orvel.com.tr");
    // "[scale] silenceSeconds": how long a "TEM" scale may send no whole
    // frame before its last weight is stale (a "CAS" scale: two requests
    // unanswered); 0 turns the rule off, for scales that send only when the
    // weight changes or their own print key is pressed.
    double scaleSilenceSeconds = 1;
    qint64 scaleSilenceLimitMs() const { return qint64(scaleSilenceSeconds * 1000.0 + 0.5); }
    // The counter's journal, kept while a server's database is away
    // ("journal/path"; load() gives the user's own, empty: none).
    QString journalPath;
    // This counter's scale port ([scale] port), opened by F6 instead of the
    // shared "comport No" when set: a stable name such as
    // /dev/serial/by-id/usb-…-port0 finds the adapter in any USB socket.
    QString scalePort;
    // The file load() read (empty: filePath()); a port chosen in the scale
    // settings is written there.
    QString file;

    // Reads `path` (default: filePath()); missing keys keep their defaults.
    static StationSettings load(const QString &path = QString());
    void save(const QString &path = QString()) const;
    static QString filePath(); // userConfigFolder() + "/station.ini"
    // Writes [scale] port alone (an empty port removes it); the error in
    // Turkish, empty when written.
    static QString saveScalePort(const QString &port, const QString &path = QString());
};

} // namespace velmora::shell
