#include "shell/stderrdialogs.h"

#include <cstdio>

namespace velmora::shell {

void StderrDialogs::showMessage(const QString &text, const QString &)
{
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", oneLine.toUtf8().constData());
    std::fflush(stderr);
}

bool StderrDialogs::askYesNo(const QString &text, const QString &)
{
    std::fprintf(stderr, "%s [Hayır]\n", text.toUtf8().constData());
    std::fflush(stderr);
    return false;
}

QString StderrDialogs::inputBox(const QString &, const QString &prompt, const QString &defaultText)
{
    std::fprintf(stderr, "%s [İptal]\n", prompt.toUtf8().constData());
    std::fflush(stderr);
    return defaultText;
}

QString StderrDialogs::maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return inputBox(caption, prompt, defaultText);
}

} // namespace velmora::shell
