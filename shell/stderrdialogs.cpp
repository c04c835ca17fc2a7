/*
 * Answers the operator dialogs from a queue and echoes each one to standard error with the answer
 * it got. Questions and input boxes take from the same list, one entry each in the order they are
 * asked, so the list has to follow the program's order of dialogs; messages take none. Both input
 * boxes share one helper and differ only in the echo.
 */
#include "shell/stderrdialogs.h"

#include <QFile>

#include <cstdio>
#include <stdexcept>

namespace velmora::shell {

static QString lines(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

static void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void StderrDialogs::showMessage(const QString &text, const QString &)
{
    say(lines(text));
}

bool StderrDialogs::askYesNo(const QString &text, const QString &)
{
    bool yes = false;
    if (!m_answers.isEmpty()) {
        const QString a = m_answers.takeFirst().trimmed().toLower();
        // Other text, a misspelling included, counts as No and still uses up its entry.
        yes = a == QLatin1String("evet") || a == QLatin1String("yes");
    }
    say(lines(text) + (yes ? QStringLiteral(" [Evet]") : QStringLiteral(" [Hayır]")));
    return yes;
}

QString StderrDialogs::input(const QString &prompt, const QString &defaultText, bool masked)
{
    if (m_answers.isEmpty()) {
        say(lines(prompt) + QStringLiteral(" [İptal]"));
        return defaultText;
    }
    const QString answer = m_answers.takeFirst();
    say(lines(prompt) + QStringLiteral(" [") + (masked ? QString(answer.size(), QLatin1Char('*')) : answer)
        + QLatin1Char(']'));
    return answer;
}

QString StderrDialogs::inputBox(const QString &, const QString &prompt, const QString &defaultText)
{
    return input(prompt, defaultText, false);
}

QString StderrDialogs::maskedInputBox(const QString &, const QString &prompt, const QString &defaultText)
{
    return input(prompt, defaultText, true);
}

QStringList StderrDialogs::answersFromFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, f.errorString()).toStdString());
    QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // A file that ends in a line break gives one empty piece after it. Only that one is dropped:
    // "evet\n\n" yields "evet" and an empty answer.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QString &line : out)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return out;
}

} // namespace velmora::shell
