/*
 * Keeps the command list in a function-local static, so that registrars in other files can append
 * during static initialisation, whatever their order.
 */
#include "tool/command.h"

#include <QFile>
#include <QString>

namespace velmora::tool {

std::vector<Command> &commands()
{
    static std::vector<Command> list;
    return list;
}

QByteArray readAllStdin()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

int fail(int code, const QString &message)
{
    std::fprintf(stderr, "velmora-tool: %s\n", message.toUtf8().constData());
    return code;
}

} // namespace velmora::tool
