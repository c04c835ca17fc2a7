/*
 * Plays a "TEM" or "CAS" scale at the master end of a pseudo-terminal. run() is one
 * single-threaded loop: a "TEM" scale sends a frame at every interval while a peer holds the other
 * end open, a "CAS" scale sends one when it receives "$". Lines from the script file and from
 * standard input both go through command(), which changes the options in m_o. sendFrame() reads
 * those options afresh, so a change shows from the next frame on. What happens is reported on the
 * output stream, one line per event.
 */
#include "scale/scalesim.h"

#include "core/textcodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <unistd.h>

namespace velmora::scale {

namespace {

// Shared by the whole process and not cleared here once set. run() looks at it at the top of each
// pass.
std::atomic<bool> g_stop{false};

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Gives the magnitude only; frameText() adds the sign. Zeros pad the integer part up to
// minIntDigits: 1.5 with 3 decimals gives "1.500" for a minimum of 1 and "01.500" for 2.
QString weightText(double weight, int decimals, int minIntDigits)
{
    QString t = QString::number(std::fabs(weight), 'f', qBound(0, decimals, 9));
    const int dot = t.indexOf(QLatin1Char('.'));
    const int intDigits = dot < 0 ? int(t.size()) : dot;
    if (intDigits < minIntDigits)
        t.prepend(QString(minIntDigits - intDigits, QLatin1Char('0')));
    return t;
}

} // namespace

// Turns the escapes of a format or a "raw" command into bytes. A backslash at the very end is kept
// as a plain character, since nothing follows to complete it.
QByteArray unescape(const QString &text)
{
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            if (c.unicode() < 0x80)
                out += char(c.unicode());
            else if (fitsCp1254(QString(c)))
                out += toCp1254(QString(c)); // the line speaks Windows-1254
            else
                out += text.mid(i, 1).toUtf8();
            continue;
        }
        const QChar n = text[++i];
        switch (n.unicode()) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x':
            // Needs exactly two hex digits: "\x0d" gives 0 * 16 + 13, a carriage return. With
            // fewer, the "\x" stays as text and the characters after it are handled as ordinary
            // ones.
            if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
                break;
            }
            out += "\\x";
            break;
        default:
            out += '\\';
            out += char(n.unicode() < 0x80 ? n.unicode() : '?');
        }
    }
    return out;
}

// The reverse of unescape(): a backslash is doubled and bytes outside printable ASCII become
// two-digit "\x" escapes, so a logged line can be given back to "raw" and yields the same bytes.
QString escapeBytes(const QByteArray &bytes)
{
    QString out;
    for (const char ch : bytes) {
        // Where char is signed, bytes from 128 up would be negative and would not print as two hex
        // digits.
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\r')
            out += QStringLiteral("\\r");
        else if (b == '\n')
            out += QStringLiteral("\\n");
        else if (b == '\t')
            out += QStringLiteral("\\t");
        else if (b == '\\')
            out += QStringLiteral("\\\\");
        else if (b >= 32 && b < 127)
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Placeholders are filled in first and escapes resolved afterwards, on the whole text. With weight
// 1.5 and 3 decimals the default "TEM" frame becomes "+  1.500" and the "CAS" one "  01.500", each
// followed by CR LF. An unknown placeholder stays in the frame as written.
QByteArray frameText(const QString &format, double weight, int decimals)
{
    QString expanded;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            expanded += c;
            continue;
        }
        const QChar n = format[++i];
        switch (n.unicode()) {
        case 's': expanded += weight < 0 ? QLatin1Char('-') : QLatin1Char('+'); break;
        case 'm': expanded += weight < 0 ? QLatin1Char('-') : QLatin1Char(' '); break;
        case 'w': expanded += weightText(weight, decimals, 1); break;
        case 'W': expanded += weightText(weight, decimals, 2); break;
        case 'v':
            expanded += (weight < 0 ? QStringLiteral("-") : QString()) + weightText(weight, decimals, 1);
            break;
        case '%': expanded += QLatin1Char('%'); break;
        default: expanded += c; expanded += n;
        }
    }
    return unescape(expanded);
}

QString defaultFrame(const QString &type)
{
    if (type == QLatin1String("CAS"))
        return QStringLiteral(" %m%W\\r\\n");
    return QStringLiteral("%s  %w\\r\\n");
}

ScaleSimulator::ScaleSimulator(SimulatorOptions options, FILE *out) : m_o(std::move(options)), m_out(out) {}

void ScaleSimulator::requestStop() { g_stop.store(true); }

void ScaleSimulator::emitLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), m_out);
    std::fputc('\n', m_out);
    // Flushed at each line so that a program reading through a pipe sees the event when it
    // happens, not when the buffer fills.
    std::fflush(m_out);
}

// Answers false for an unknown word or a bad argument, and the caller then reports the line; blank
// lines and "#" comments count as handled.
bool ScaleSimulator::command(const QString &raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return true;
    const int space = line.indexOf(QLatin1Char(' '));
    const QString word = space < 0 ? line : line.left(space);
    const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
    bool ok = false;
    const double w = QString(word).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // A number alone on the line sets the weight, with a comma or a dot as decimal mark: "1,250"
    // is 1.25. A number followed by more text is not taken as a weight.
    if (ok && space < 0) {
        m_o.weight = w;
        emitLine(QStringLiteral("weight %1").arg(QString::number(w, 'f', qBound(0, m_o.decimals, 9))));
        return true;
    }
    if (word == QLatin1String("quit")) {
        m_quit = true;
        return true;
    }
    if (word == QLatin1String("type") && !rest.isEmpty()) {
        m_o.type = rest;
        return true;
    }
    if ((word == QLatin1String("split") || word == QLatin1String("interval")) && !rest.isEmpty()) {
        const int v = rest.toInt(&ok);
        if (!ok || v < 0)
            return false;
        (word == QLatin1String("split") ? m_o.splitMs : m_o.intervalMs) = v;
        return true;
    }
    if (word == QLatin1String("format") && !rest.isEmpty()) {
        m_o.format = rest;
        return true;
    }
    if (word == QLatin1String("raw")) {
        const QByteArray bytes = unescape(rest);
        if (m_pty.write(bytes))
            emitLine(QStringLiteral("sent ") + escapeBytes(bytes));
        return true;
    }
    if (word == QLatin1String("send")) {
        sendFrame(-1);
        return true;
    }
    return false;
}

// `now` is the loop's clock, or -1 from the "send" command, which therefore goes out whole even
// while splitting is on.
void ScaleSimulator::sendFrame(qint64 now)
{
    const QString format = m_o.format.isEmpty() ? defaultFrame(m_o.type) : m_o.format;
    const QByteArray frame = frameText(format, m_o.weight, m_o.decimals);
    QByteArray first = frame;
    // The 10 bytes of "+  1.500" with CR LF go as "+  1." now and "500" with CR LF splitMs later.
    // The second half is written by run(), not here.
    if (m_o.splitMs > 0 && frame.size() > 1 && now >= 0) {
        first = frame.left(frame.size() / 2);
        m_pendingHalf = frame.mid(frame.size() / 2);
        m_pendingAt = now + m_o.splitMs;
    }
    if (!m_pty.write(first))
        emitLine(QStringLiteral("error ") + m_pty.error());
}

bool ScaleSimulator::loadScript(QString *error)
{
    QFile f(m_o.scriptFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_o.scriptFile, f.errorString());
        return false;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int space = line.indexOf(QLatin1Char(' '));
        bool ok = false;
        const qint64 at = line.left(space).toLongLong(&ok);
        // A line without a space has a time but no command and is refused too. The command itself
        // is not checked here; run() reports an unknown one when its time comes.
        if (space < 0 || !ok || at < 0) {
            *error = QStringLiteral("%1:%2: expected \"MS COMMAND\"").arg(m_o.scriptFile).arg(lineNo);
            return false;
        }
        m_script.push_back(Timed{at, line.mid(space + 1)});
    }
    // run() looks only at the next entry, so the entries must be in time order. The stable sort
    // keeps commands with equal times in the order of the file.
    std::stable_sort(m_script.begin(), m_script.end(),
                     [](const Timed &a, const Timed &b) { return a.atMs < b.atMs; });
    return true;
}

// Returns 2 for a bad scale type or script, 1 when the pseudo-terminal cannot be opened or poll()
// fails, and 0 after a normal stop.
int ScaleSimulator::run()
{
    if (m_o.type != QLatin1String("TEM") && m_o.type != QLatin1String("CAS")) {
        emitLine(QStringLiteral("error unknown scale type %1").arg(m_o.type));
        return 2;
    }
    QString error;
    if (!m_o.scriptFile.isEmpty() && !loadScript(&error)) {
        emitLine(QStringLiteral("error ") + error);
        return 2;
    }
    if (!m_pty.open(m_o.link)) {
        emitLine(QStringLiteral("error ") + m_pty.error());
        return 1;
    }
    emitLine(QStringLiteral("ready %1 -> %2").arg(m_o.link.isEmpty() ? m_pty.slavePath() : m_o.link,
                                                   m_pty.slavePath()));
    // Script times, the duration and the frame times all count from here, not from the moment a
    // peer connects.
    QElapsedTimer clock;
    clock.start();
    bool stdinOpen = m_o.readStdin;
    QByteArray stdinBuffer;
    bool connected = false;
    qint64 nextFrame = 0;

    while (!m_quit && !g_stop.load()) {
        const qint64 now = clock.elapsed();
        if (m_o.durationMs > 0 && now >= m_o.durationMs)
            break;
        while (m_nextScript < m_script.size() && m_script[m_nextScript].atMs <= now) {
            if (!command(m_script[m_nextScript].line))
                emitLine(QStringLiteral("error unknown command: ") + m_script[m_nextScript].line);
            ++m_nextScript;
        }
        if (m_quit)
            break;
        const bool peer = m_pty.peerConnected();
        // A half frame meant for the previous peer is dropped, so a new one does not begin with
        // its tail. Setting nextFrame to now lets a "TEM" scale send to a new peer in this same
        // pass.
        if (peer != connected) {
            connected = peer;
            emitLine(connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
            m_pendingHalf.clear();
            m_pendingAt = -1;
            nextFrame = now;
        }
        if (connected && m_pendingAt >= 0 && now >= m_pendingAt) {
            m_pty.write(m_pendingHalf);
            m_pendingHalf.clear();
            m_pendingAt = -1;
        }
        if (connected && m_o.type == QLatin1String("TEM") && now >= nextFrame) {
            sendFrame(now);
            // Counting from the planned time avoids drift: with an interval of 100, a frame due at
            // 200 and sent at 203 is followed by one at 300. After a stall until 450 the next is
            // due at 451, so missed frames are not sent in a burst.
            nextFrame = qMax(now + 1, nextFrame + qMax(1, m_o.intervalMs));
        }

        // A peer coming or going, the stop flag and the duration are noticed only between waits,
        // so no wait exceeds 50 ms. The nearest frame, pending half or script entry shortens it.
        qint64 wait = 50;
        if (connected && m_o.type == QLatin1String("TEM"))
            wait = qMin(wait, nextFrame - now);
        if (m_pendingAt >= 0)
            wait = qMin(wait, m_pendingAt - now);
        if (m_nextScript < m_script.size())
            wait = qMin(wait, m_script[m_nextScript].atMs - now);
        // A negative timeout would make poll() wait without limit.
        wait = qMax<qint64>(0, wait);

        pollfd fds[2];
        int n = 0;
        int masterIdx = -1, stdinIdx = -1;
        // Without a peer the master end is left out: it could report a hang-up continuously, and
        // poll() would return at once on each pass.
        if (connected) {
            masterIdx = n;
            fds[n++] = pollfd{m_pty.masterFd(), POLLIN, 0};
        }
        if (stdinOpen) {
            stdinIdx = n;
            fds[n++] = pollfd{STDIN_FILENO, POLLIN, 0};
        }
        const int r = ::poll(fds, nfds_t(n), int(wait));
        if (r < 0) {
            // A signal interrupted the wait; going round again checks the stop flag.
            if (errno == EINTR)
                continue;
            emitLine(QStringLiteral("error poll"));
            return 1;
        }
        if (masterIdx >= 0 && (fds[masterIdx].revents & POLLIN)) {
            const QByteArray got = m_pty.read(0);
            if (!got.isEmpty()) {
                emitLine(QStringLiteral("received ") + escapeBytes(got));
                if (m_o.type == QLatin1String("CAS"))
                    for (const char c : got)
                        if (c == '$')
                            sendFrame(clock.elapsed());
            }
        }
        if (stdinIdx >= 0 && (fds[stdinIdx].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[1024];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            // At end of input the descriptor would stay ready and the loop would spin, so it is no
            // longer polled. The simulator itself runs on.
            if (got <= 0) {
                stdinOpen = false;
            } else {
                stdinBuffer.append(buf, int(got));
                int nl;
                // One read may hold several lines or only part of one; an incomplete line stays in
                // the buffer for the next read. Decoding after the cut at the newline keeps a
                // UTF-8 character split between two reads whole.
                while ((nl = stdinBuffer.indexOf('\n')) >= 0) {
                    const QString line = QString::fromUtf8(stdinBuffer.left(nl));
                    stdinBuffer.remove(0, nl + 1);
                    if (!command(line))
                        emitLine(QStringLiteral("error unknown command: ") + line.trimmed());
                }
            }
        }
    }
    m_pty.close();
    emitLine(QStringLiteral("stopped"));
    return 0;
}

} // namespace velmora::scale
