// velmora-tool initdb: creates a station database (embedded engine), optionally
// with a small demo shop and one operator.
#include "tool/command.h"
#include "tool/commandline.h"

#include "store/schema.h"
#include "store/store.h"

#include <QFileInfo>
#include <QRandomGenerator>

using namespace velmora;

namespace {

// A password for the demo operator when none is given: 12 characters without
// look-alikes, from the system's random source. It fits SIFRE (20 characters).
QString randomPassword()
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
    QString out;
    // The array holds 54 characters and a closing NUL, so sizeof gives 55. One less is passed to
    // bounded(), whose upper limit is exclusive, which keeps the index in 0 to 53 and the NUL out
    // of the password.
    for (int i = 0; i < 12; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return out;
}

int run(const QStringList &args)
{
    tool::CommandLine line("initdb");
    line.addFlag("demo");
    line.add(tool::kOperatorOption);
    if (!line.parse(args, 1, 1))
        return line.exitCode();
    const QString path = line.positional().first();
    const bool demo = line.isSet("demo");
    const bool operatorGiven = line.isSet("operator");
    QString operatorName = line.value("operator");
    // Tested before any work, so a path that is already taken ends with exit code 1 and the file
    // there stays as it was.
    if (QFileInfo::exists(path))
        return tool::fail(1, QStringLiteral("%1 already exists; it is not overwritten").arg(path));
    // VERI.YOL names the database relative to its own folder (the station runs
    // there), and holds at most 25 characters.
    const QString yol = QFileInfo(path).fileName();
    // Only the bare file name is measured: /srv/shop/station.fdb counts as 11 characters, however
    // long its folder is.
    if (yol.size() > 25)
        return line.usageError(QStringLiteral("the file name %1 is longer than 25 characters (VERI.YOL)").arg(yol));
    // A name of blanks is refused, but the limit of 20 counts the name as typed, outer spaces
    // included. Without --operator an empty name is no error: it stands for a database without an
    // operator.
    if (operatorGiven && (operatorName.trimmed().isEmpty() || operatorName.size() > 20))
        return line.usageError(QStringLiteral("the operator name must have 1 to 20 characters"));
    // --demo alone gives the operator admin, while --demo with --operator NAME keeps NAME.
    if (demo && !operatorGiven)
        operatorName = QStringLiteral("admin");

    QString password;
    bool generated = false;
    // Without an operator the password stays empty and the environment is not read. A variable
    // that is unset and one that is set but empty both lead to a random password.
    if (demo || operatorGiven) {
        password = qEnvironmentVariable("VELMORA_DEMO_PASSWORD");
        if (password.isEmpty()) {
            password = randomPassword();
            generated = true;
        } else if (password.size() > 20) {
            return tool::fail(2, QStringLiteral("VELMORA_DEMO_PASSWORD is longer than 20 characters"));
        }
    }

    // A DbError from preparing the engine or from creating the database ends in the same message
    // and exit code 1, so "created" is printed only after createStationDatabase has returned.
    try {
        store::prepareEmbeddedEngine();
        store::NewStation station;
        station.demo = demo;
        station.operatorName = operatorName;
        station.operatorPassword = password;
        store::createStationDatabase(path, station);
    } catch (const store::DbError &e) {
        return tool::fail(1, e.message());
    }
    std::printf("%s\n", QStringLiteral("created %1").arg(path).toUtf8().constData());
    if (!operatorName.isEmpty()) {
        // A generated password has to be shown here, since the user has no other way to learn it.
        // One taken from the environment is not echoed, only its source is named.
        if (generated)
            std::printf("%s\n", QStringLiteral("operator %1, password %2 (shown once; not stored anywhere else)")
                                    .arg(operatorName, password)
                                    .toUtf8()
                                    .constData());
        else
            std::printf("%s\n", QStringLiteral("operator %1, password from VELMORA_DEMO_PASSWORD")
                                    .arg(operatorName)
                                    .toUtf8()
                                    .constData());
    }
    return 0;
}

} // namespace

VELMORA_TOOL_COMMAND(initdb, "initdb", "PATH [--demo] [--operator NAME]",
                     "create a station database (embedded); --demo adds a small shop and an operator",
                     false, run);
