// One way for every velmora-tool command to read its arguments: Qt's
// QCommandLineParser, run with parse() so that the exit codes stay the tool's.
//
//     int run(const QStringList &args)
//     {
//         tool::CommandLine line("backup");
//         line.add(tool::kDatabaseOption);           // --db PATH, spelled as everywhere
//         line.addFlag("demo");                      // --demo
//         line.addValue("operator", "NAME");         // --operator NAME
//         if (!line.parse(args, 1, 1))               // exactly one positional argument
//             return line.exitCode();
//         const QString db = line.value("db");
//         ...
//         if (somethingWrong)
//             return line.usageError(QStringLiteral("what is wrong"));
//
// `--help` (and `-h`) prints "usage: velmora-tool NAME USAGE", the command's
// summary and its details on stdout; parse() then returns false and
// exitCode() is 0. An unknown option, a missing value or a wrong number of
// positional arguments prints what is wrong and the usage line on stderr;
// exitCode() is then 2. USAGE and the summary are the ones the command
// registered with VELMORA_TOOL_COMMAND, so `velmora-tool --help` and
// `velmora-tool NAME --help` always agree.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace velmora::tool {

// An option that several commands take: one spelling and one value name everywhere.
struct SharedOption {
    const char *name;
    const char *valueName; // empty: a flag
};
inline constexpr SharedOption kDatabaseOption{"db", "PATH"};       // the station database, a file or "host:path"
inline constexpr SharedOption kOperatorOption{"operator", "NAME"}; // an operator's name
inline constexpr SharedOption kDpiOption{"dpi", "N"};              // the resolution of an image or page

class CommandLine {
public:
    // `command` is the name the command registered with VELMORA_TOOL_COMMAND.
    explicit CommandLine(const char *command);

    // Longer help printed after the summary by --help (options, formats, commands).
    void setDetails(const char *details) { m_details = QString::fromUtf8(details); }

    void addFlag(const char *name);                          // --name
    void addValue(const char *name, const char *valueName);  // --name VALUE (or --name=VALUE)
    void add(const SharedOption &option);

    // Reads `args` (the arguments after the command's name) and checks that
    // between `minPositional` and `maxPositional` (-1: any number) arguments
    // are not options. False after --help or a usage error: return exitCode().
    bool parse(const QStringList &args, int minPositional = 0, int maxPositional = 0);
    int exitCode() const { return m_exitCode; }

    bool isSet(const char *name) const { return m_parser.isSet(QLatin1String(name)); }
    // How often the option is given.
    int count(const char *name) const { return int(m_parser.optionNames().count(QLatin1String(name))); }
    // The option's last value; empty when it is not given.
    QString value(const char *name) const { return m_parser.value(QLatin1String(name)); }
    QStringList positional() const { return m_parser.positionalArguments(); }

    // `what` and the usage line on stderr; returns 2, the exit code of a
    // usage error, which exitCode() gives from then on.
    int usageError(const QString &what);
    // The line "usage: velmora-tool NAME USAGE".
    QString usageLine() const;

private:
    QString m_name, m_usage, m_summary, m_details;
    QCommandLineParser m_parser;
    int m_exitCode = 0;
};

} // namespace velmora::tool
