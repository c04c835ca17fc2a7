// velmora-tool scale-sim: a scale on a pseudo-terminal.
#include "tool/command.h"
#include "tool/commandline.h"

#include "scale/scalesim.h"

#include <csignal>
#include <tuple>
#include <utility>

using namespace velmora;

namespace {

// Runs in signal context, where very little is allowed, so it only asks for the stop. The
// simulator then ends by itself and run() returns normally.
void onSignal(int) { scale::ScaleSimulator::requestStop(); }

const char kUsage[] = "--link PATH [--type TEM|CAS] [--weight KG] [--decimals N] [--format TEXT] [--script FILE] "
                      "[--interval MS] [--split MS] [--duration MS] [--no-stdin]";

const char kDetails[] =
    "Creates a pseudo-terminal and publishes its slave as the symlink PATH; point the\n"
    "scale settings' \"comport No\" at PATH. Type TEM sends a reading every --interval ms\n"
    "(200) while the station has the port open; type CAS answers each \"$\" with one.\n"
    "--format is the reading: %s sign, %m minus sign or space, %w weight (1.234), %W two\n"
    "integer digits (01.234), %v signed weight, %% percent; escapes \\r \\n \\t \\\\ \\xHH.\n"
    "Default: one a station of the same type stores, \"%s  %w\\r\\n\" for TEM (+  1.234)\n"
    "and \" %m%W\\r\\n\" for CAS (  01.234, the point form without a sign).\n"
    "--split MS sends each reading in two writes MS apart.\n"
    "Commands (stdin lines, or script lines \"MS COMMAND\" timed from the start):\n"
    "  KG            set the weight (negative allowed)\n"
    "  type TEM|CAS  split MS  interval MS  format TEXT\n"
    "  raw TEXT      send TEXT once (escapes as above)\n"
    "  send          send one reading now\n"
    "  quit\n"
    "Output lines: ready LINK -> SLAVE, connected, disconnected, received TEXT, sent TEXT,\n"
    "weight KG, error TEXT, stopped.\n";

int run(const QStringList &args)
{
    tool::CommandLine line("scale-sim");
    // Set before parsing, so that the text is there when --help asks for it.
    line.setDetails(kDetails);
    for (const auto &[option, valueName] : {std::pair{"link", "PATH"}, {"type", "TEM|CAS"}, {"weight", "KG"},
                                            {"decimals", "N"}, {"format", "TEXT"}, {"script", "FILE"},
                                            {"interval", "MS"}, {"split", "MS"}, {"duration", "MS"}})
        line.addValue(option, valueName);
    line.addFlag("no-stdin");
    if (!line.parse(args))
        return line.exitCode();

    scale::SimulatorOptions o;
    // Quotes the value as the user typed it and returns the exit code of a usage error, so callers
    // can return the result directly.
    const auto wrong = [&line](const char *option) {
        return line.usageError(QStringLiteral("bad value of --%1: %2").arg(QLatin1String(option), line.value(option)));
    };
    // A whole number of at least `lo`, when the option is given.
    const auto number = [&line](const char *option, int lo, int *to) {
        // An option that is not given is valid and keeps the default of SimulatorOptions.
        if (!line.isSet(option))
            return true;
        bool ok = false;
        const int n = line.value(option).toInt(&ok);
        if (!ok || n < lo)
            return false;
        *to = n;
        return true;
    };
    o.link = line.value("link");
    // The comparison is exact, so "tem" in lower case is refused.
    if (line.isSet("type")) {
        o.type = line.value("type");
        if (o.type != QLatin1String("TEM") && o.type != QLatin1String("CAS"))
            return wrong("type");
    }
    if (line.isSet("weight")) {
        bool ok = false;
        // A decimal comma is accepted: 1,234 is read as 1.234. Every comma is replaced, so 1,234.5
        // becomes 1.234.5 and is refused. The change is made on a copy, and wrong() still shows
        // the original text.
        o.weight = line.value("weight").replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            return wrong("weight");
    }
    // number() checks only the lower limit, so the upper one is tested on the stored value: 9
    // passes, 10 is refused.
    if (!number("decimals", 0, &o.decimals) || o.decimals > 9)
        return wrong("decimals");
    // The interval must be at least 1 ms, while split and duration may be 0.
    for (const auto &[option, lo, to] : {std::tuple{"interval", 1, &o.intervalMs}, {"split", 0, &o.splitMs},
                                         {"duration", 0, &o.durationMs}})
        if (!number(option, lo, to))
            return wrong(option);
    // Set only when given, because the default reading depends on the type, as the details above
    // describe.
    if (line.isSet("format"))
        o.format = line.value("format");
    if (line.isSet("script"))
        o.scriptFile = line.value("script");
    o.readStdin = !line.isSet("no-stdin");
    if (o.link.isEmpty())
        return line.usageError(QStringLiteral("--link PATH is required"));

    // The structure starts zeroed, so SA_RESTART is not set: a blocking wait that a signal
    // interrupts returns with EINTR instead of resuming, which gives the loop a chance to notice
    // the stop request.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Installed before the simulator is created, so a signal during its set-up does not kill the
    // process by default action.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, writing to an output whose reader has gone returns an error instead of
    // killing the process on the spot.
    std::signal(SIGPIPE, SIG_IGN);

    scale::ScaleSimulator sim(o);
    return sim.run();
}

} // namespace

VELMORA_TOOL_COMMAND(scale_sim, "scale-sim", kUsage,
                     "a scale on a pseudo-terminal, for demonstrations, tests and cable checks (--help)",
                     false, run);
