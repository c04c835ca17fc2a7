/*
 * Turns a command's arguments into option values or an exit code. The constructor copies usage and
 * summary from the command registry, the caller then adds its options, and parse() comes last,
 * because the parser knows only options added before it. Failures in parse() go through
 * usageError(), which stores the code the caller returns.
 */
#include "tool/commandline.h"

#include "tool/command.h"

#include <cstdio>
#include <cstring>

namespace velmora::tool {

CommandLine::CommandLine(const char *command) : m_name(QString::fromUtf8(command))
{
    // A name that is not registered matches nothing and leaves usage and summary empty; the name
    // must therefore equal the registered one exactly.
    for (const Command &c : commands()) {
        if (!std::strcmp(c.name, command)) {
            m_usage = QString::fromUtf8(c.usage);
            m_summary = QString::fromUtf8(c.summary);
        }
    }
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
}

void CommandLine::addFlag(const char *name) { m_parser.addOption(QCommandLineOption(QString::fromUtf8(name))); }

void CommandLine::addValue(const char *name, const char *valueName)
{
    m_parser.addOption(QCommandLineOption(QString::fromUtf8(name), QString(), QString::fromUtf8(valueName)));
}

void CommandLine::add(const SharedOption &option)
{
    if (*option.valueName)
        addValue(option.name, option.valueName);
    else
        addFlag(option.name);
}

QString CommandLine::usageLine() const
{
    return QStringLiteral("usage: velmora-tool %1 %2").arg(m_name, m_usage);
}

int CommandLine::usageError(const QString &what)
{
    std::fprintf(stderr, "velmora-tool %s: %s\n%s\n", m_name.toUtf8().constData(), what.toUtf8().constData(),
                 usageLine().toUtf8().constData());
    m_exitCode = 2;
    return m_exitCode;
}

bool CommandLine::parse(const QStringList &args, int minPositional, int maxPositional)
{
    QStringList line = args;
    line.prepend(m_name); // the parser skips the program's name
    const bool parsed = m_parser.parse(line);
    // --help wins over everything else on the line, as a reader of the usage expects.
    if (m_parser.isSet(QStringLiteral("help"))) {
        QString help = usageLine() + QLatin1Char('\n');
        if (!m_summary.isEmpty())
            help += QLatin1Char('\n') + m_summary + QLatin1Char('\n');
        if (!m_details.isEmpty())
            help += QLatin1Char('\n') + m_details;
        std::fputs(help.toUtf8().constData(), stdout);
        m_exitCode = 0;
        return false;
    }
    if (!parsed) {
        // Unknown options get the tool's own wording; other failures, such as a missing value, use
        // Qt's text. The names come without dashes, so they are put back by length: "x" becomes
        // "-x", "foo" becomes "--foo".
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString &name = unknown.first();
            usageError(QStringLiteral("unknown option: %1%2")
                           .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
        } else {
            usageError(m_parser.errorText());
        }
        return false;
    }
    const int n = int(m_parser.positionalArguments().size());
    // A negative maximum switches the upper check off. Otherwise the index maxPositional, counted
    // from 0, is the first surplus argument: with a maximum of 1, "value extra" gives n = 2 and
    // names "extra".
    if (n < minPositional || (maxPositional >= 0 && n > maxPositional)) {
        usageError(n < minPositional ? QStringLiteral("an argument is missing")
                                     : QStringLiteral("unexpected argument: %1")
                                           .arg(m_parser.positionalArguments().value(maxPositional)));
        return false;
    }
    return true;
}

} // namespace velmora::tool
