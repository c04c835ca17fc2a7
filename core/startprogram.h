// Starting another program from the station (the database client installer,
// the browser for the maker's page, the spreadsheet application): without
// waiting for it, in a session of its own, and with nothing of the station's
// that it could use: no database password or user in its environment, and
// none of the station's open files (the database, the engine's lock files).
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Starts `program` with `arguments` and leaves it running; false when it
// could not be started.
bool startProgram(const QString &program, const QStringList &arguments = {});

// The desktop's opener of web addresses and files (xdg-open), to be started
// with startProgram(); empty where there is none (then Qt's own way is left).
QString desktopOpener();

// The variables no started program gets.
QStringList secretEnvironmentVariables();

} // namespace velmora
