// `velmora-tool scale-sim` as a child process: a scale on a pseudo-terminal
// for the tests, its output lines collected. The test target defines
// VELMORA_TOOL, the tool's path.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace velmora::testing {

class ScaleSimulator {
public:
    ScaleSimulator() = default;
    ScaleSimulator(const ScaleSimulator &) = delete;
    ScaleSimulator &operator=(const ScaleSimulator &) = delete;
    ~ScaleSimulator() { stop(); }

    // Starts the scale on `link` and waits until it says it is ready.
    bool start(const QString &link, const QStringList &extra)
    {
        m_process.setProgram(QStringLiteral(VELMORA_TOOL));
        m_process.setArguments(QStringList{QStringLiteral("scale-sim"), QStringLiteral("--link"), link} + extra);
        m_process.start();
        return m_process.waitForStarted(10000) && waitFor(QStringLiteral("ready "), 10000);
    }
    // Ends it as a user would (SIGTERM), killed when it does not end.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            kill();
    }
    // Ends it at once (SIGKILL), as a pulled cable ends a scale.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString output()
    {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out;
    }
    bool waitFor(const QString &text, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return output().contains(text); }, timeoutMs);
    }
    // What the station wrote, in order, as the simulator printed it.
    QString received()
    {
        QString all;
        for (const QString &line : output().split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("received ")))
                all += line.mid(9);
        return all;
    }
    void say(const QByteArray &line) { m_process.write(line + '\n'); }

private:
    QProcess m_process;
    QString m_out;
};

} // namespace velmora::testing
