// A pseudo-terminal whose slave side stands in for the scale's serial device:
// the simulator, the tests and the benchmarks talk to the station through its
// master side, and the station opens the slave (or a symlink to it) as a port.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::scale {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal(); // closes the master and removes the published link
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the pair (raw mode, no echo) and, with a non-empty `link`,
    // publishes the slave as a symlink there (an existing symlink is replaced;
    // any other file is left alone and the call fails). False with error() set.
    bool open(const QString &link = QString());
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slave; }
    QString linkPath() const { return m_link; }
    QString error() const { return m_error; }

    // True while some process holds the slave side open.
    bool peerConnected() const;
    // Writes everything (waits briefly while the line is full); false on error.
    bool write(const QByteArray &bytes);
    // Reads what the peer sent, waiting at most `timeoutMs` for the first byte.
    QByteArray read(int timeoutMs = 0);

private:
    int m_master = -1;
    QString m_slave, m_link, m_error;
};

} // namespace velmora::scale
