// velmora-tool: the station's logic without windows, for scripts and checks.
#include "tool/command.h"

#include "shell/termination.h"

#include <QLocale>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <memory>

using velmora::tool::Command;
using velmora::tool::commands;

static void printHelp(FILE *out)
{
    std::fprintf(out, "usage: velmora-tool COMMAND [ARGS]\n\ncommands:\n");
    std::vector<Command> list = commands();
    std::sort(list.begin(), list.end(),
              [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command &c : list)
        std::fprintf(out, "  %-10s %s\n  %-10s   %s %s\n", c.name, c.summary, "", c.name, c.usage);
    std::fprintf(out, "\n  --help     this text\n  --version  the version\n");
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const char *name = argv[1];
    if (!std::strcmp(name, "--help") || !std::strcmp(name, "-h") || !std::strcmp(name, "help")) {
        printHelp(stdout);
        return 0;
    }
    if (!std::strcmp(name, "--version")) {
        std::printf("velmora-tool %s\n", VELMORA_VERSION);
        return 0;
    }
    const Command *cmd = nullptr;
    for (const Command &c : commands())
        if (!std::strcmp(c.name, name))
            cmd = &c;
    if (!cmd) {
        std::fprintf(stderr, "velmora-tool: unknown command '%s'\n\n", name);
        printHelp(stderr);
        return 2;
    }
    if (cmd->endsOnSignals)
        velmora::shell::TerminationSignals::holdUntilInstalled(); // before any thread
    // With TZ unset glibc reads /etc/localtime again at every local time
    // conversion; naming it once makes dates in long listings cheap.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Numbers in Qt's own widgets and validators with the decimal comma, as
    // the station writes them.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    std::unique_ptr<QCoreApplication> app;
    if (cmd->needsGui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("velmora-tool"));
    QStringList args = QCoreApplication::arguments().mid(2);
    return cmd->run(args);
}
