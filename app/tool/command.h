// The subcommands of velmora-tool. Each tool/cmd_*.cpp registers itself with
// VELMORA_TOOL_COMMAND, so adding a command touches no other file.
#pragma once

#include <QStringList>
#include <cstdio>
#include <vector>

namespace velmora::tool {

struct Command {
    const char *name;
    const char *usage;   // one line: arguments
    const char *summary; // one line: what it does
    bool needsGui;       // needs fonts and painting (runs offscreen by default)
    int (*run)(const QStringList &args); // args exclude the command name
    // Ends by itself on SIGTERM, SIGINT and SIGHUP (holds them back from the start).
    bool endsOnSignals = false;
};

std::vector<Command> &commands();

struct Registrar {
    explicit Registrar(const Command &c) { commands().push_back(c); }
};

// Helpers shared by the commands.
QByteArray readAllStdin();
int fail(int code, const QString &message); // one line on stderr, returns code

} // namespace velmora::tool

#define VELMORA_TOOL_COMMAND(id, ...) \
    static const ::velmora::tool::Registrar velmora_tool_registrar_##id{::velmora::tool::Command{__VA_ARGS__}}
