// A `velmora-tool station` (or any velmora-tool command) run as a child
// process: its output lines as they come, commands on its stdin, and a
// private environment (configuration, data and lock folders in a temporary
// folder, so that nothing of the user's is read or written).
#pragma once

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <map>

#ifndef VELMORA_TOOL
#error "VELMORA_TOOL names the velmora-tool executable"
#endif

namespace velmora::testing {

// The environment of a station in `root`: XDG folders and the Firebird lock
// folder there, no connection file, and ISC_PASSWORD only when given.
inline QProcessEnvironment stationEnvironment(const QString &root, const QString &password = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"config", "data", "runtime", "lock"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), root + QStringLiteral("/config/none.ini"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    env.remove(QStringLiteral("FIREBIRD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("ISC_PASSWORD"), password);
    return env;
}

// Runs velmora-tool to the end; returns its exit code (-1 when it did not finish in time).
inline int runTool(const QStringList &args, const QProcessEnvironment &env, QString *output = nullptr,
                   int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VELMORA_TOOL), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class ToolProcess {
public:
    ToolProcess() = default;
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;
    ~ToolProcess()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }

    bool start(const QStringList &args, const QProcessEnvironment &env)
    {
        m_p.setProcessEnvironment(env);
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start(QStringLiteral(VELMORA_TOOL), args);
        return m_p.waitForStarted(10000);
    }

    // Waits until a line (a new one, or one already read and not yet taken)
    // satisfies `match`; returns it, or an empty text after `timeoutMs` or
    // when the process has ended without one.
    QString waitForLine(const std::function<bool(const QString &)> &match, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (m_next < m_lines.size()) {
                const QString &l = m_lines[m_next++];
                if (match(l))
                    return l;
            }
            if (m_p.state() == QProcess::NotRunning) {
                readLines();
                if (m_next >= m_lines.size())
                    return QString();
                continue;
            }
            const qint64 left = timeoutMs - t.elapsed();
            if (left <= 0)
                return QString();
            m_p.waitForReadyRead(int(std::min<qint64>(left, 200)));
            readLines();
        }
    }
    QString waitForPrefix(const QString &prefix, int timeoutMs)
    {
        return waitForLine([&](const QString &l) { return l.startsWith(prefix); }, timeoutMs);
    }

    void send(const QString &command)
    {
        m_p.write(command.toUtf8() + '\n');
        m_p.waitForBytesWritten(5000);
    }

    bool running() const { return m_p.state() == QProcess::Running; }
    qint64 pid() const { return m_p.processId(); }
    void kill()
    {
        m_p.kill();
        m_p.waitForFinished(10000);
        readLines();
    }
    bool waitForFinished(int timeoutMs)
    {
        const bool done = m_p.waitForFinished(timeoutMs);
        readLines();
        return done;
    }
    int exitCode() const { return m_p.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_p.exitStatus(); }

    // Every complete line read so far.
    const QStringList &lines() const { return m_lines; }
    QString standardError() { return QString::fromUtf8(m_p.readAllStandardError()); }

private:
    void readLines()
    {
        m_partial += m_p.readAllStandardOutput();
        int nl;
        while ((nl = m_partial.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_partial.left(nl));
            m_partial.remove(0, nl + 1);
        }
    }

    QProcess m_p;
    QByteArray m_partial; // a line cut by a kill stays here and is never counted
    QStringList m_lines;
    int m_next = 0;
};

// KAY_IDN -> AGIRLIK text of the "stored KAY_IDN=<id> AGIRLIK=<kg>" lines.
inline std::map<qint64, QString> storedWeighings(const QStringList &lines, int *count = nullptr)
{
    static const QRegularExpression re(QStringLiteral("^stored KAY_IDN=(\\d+) AGIRLIK=(\\S*)$"));
    std::map<qint64, QString> out;
    int n = 0;
    for (const QString &l : lines) {
        const auto m = re.match(l);
        if (m.hasMatch()) {
            ++n;
            out[m.captured(1).toLongLong()] = m.captured(2);
        }
    }
    if (count)
        *count = n;
    return out;
}

} // namespace velmora::testing
