// velmora-tool scale-sim: a scale on a pseudo-terminal.
#include "tool/command.h"

#include "scale/scalesim.h"

#include <csignal>

using namespace velmora;

namespace {

void onSignal(int) { scale::ScaleSimulator::requestStop(); }

const char *const kHelp =
    "usage: velmora-tool scale-sim --link PATH [--type TEM|CAS] [--weight KG] [--decimals N]\n"
    "                              [--format TEXT] [--script FILE] [--interval MS] [--split MS]\n"
    "                              [--duration MS] [--no-stdin]\n"
    "\n"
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
    scale::SimulatorOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        const auto number = [&](int *out) {
            QString v;
            bool ok = false;
            if (!value(&v))
                return false;
            *out = v.toInt(&ok);
            return ok && *out >= 0;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == QLatin1String("--link")) {
            ok = value(&o.link);
        } else if (a == QLatin1String("--type")) {
            ok = value(&o.type) && (o.type == QLatin1String("TEM") || o.type == QLatin1String("CAS"));
        } else if (a == QLatin1String("--weight")) {
            ok = value(&v);
            if (ok)
                o.weight = v.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        } else if (a == QLatin1String("--decimals")) {
            ok = number(&o.decimals) && o.decimals <= 9;
        } else if (a == QLatin1String("--format")) {
            ok = value(&o.format);
        } else if (a == QLatin1String("--script")) {
            ok = value(&o.scriptFile);
        } else if (a == QLatin1String("--interval")) {
            ok = number(&o.intervalMs) && o.intervalMs > 0;
        } else if (a == QLatin1String("--split")) {
            ok = number(&o.splitMs);
        } else if (a == QLatin1String("--duration")) {
            ok = number(&o.durationMs);
        } else if (a == QLatin1String("--no-stdin")) {
            o.readStdin = false;
        } else {
            ok = false;
        }
        if (!ok)
            return tool::fail(2, QStringLiteral("scale-sim: bad or incomplete option %1 (see --help)").arg(a));
    }
    if (o.link.isEmpty())
        return tool::fail(2, QStringLiteral("scale-sim: --link PATH is required (see --help)"));

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    scale::ScaleSimulator sim(o);
    return sim.run();
}

} // namespace

VELMORA_TOOL_COMMAND(scale_sim, "scale-sim", "--link PATH [--type TEM|CAS] [--weight KG] [--decimals N] [--format TEXT] [--script FILE]",
                     "a scale on a pseudo-terminal, for demonstrations, tests and cable checks (--help)",
                     false, run);
