// A scale on a pseudo-terminal, for demonstrations, tests and cable checks:
// type "TEM" streams its reading several times a second while the station
// listens; type "CAS" answers each "$" with a reading. The weight changes from
// a script of timed commands or from command lines on the standard input; what
// the station sends is reported on the standard output.
#pragma once

#include "scale/pty.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <vector>

namespace velmora::scale {

struct SimulatorOptions {
    QString link;                       // where the slave is published
    QString type = QStringLiteral("TEM");
    double weight = 0;                  // kilograms (negative allowed)
    int decimals = 3;                   // decimals of the reading
    QString format;                     // frame template, see frameText(); empty: defaultFrame(type)
    int intervalMs = 200;               // "TEM": one reading every so often
    int splitMs = 0;                    // > 0: each frame in two writes this far apart
    QString scriptFile;                 // lines "MS COMMAND"
    int durationMs = 0;                 // > 0: stop after this long
    bool readStdin = true;
};

// The reading as the scale sends it. The template knows: %s the sign ("+" or
// "-"), %m a minus sign for a negative weight and a space otherwise, %w the
// weight without sign and with the set decimals ("1.234"), %W the same with at
// least two integer digits ("01.234"), %v the signed weight ("-0.750"), %% a
// percent sign; and the escapes \r \n \t \\ \xHH.
QByteArray frameText(const QString &format, double weight, int decimals);
// The frame a scale of the type sends unless told otherwise: one that a
// station of the same type stores. "TEM": the sign form ("+  1.234" and a
// line end); "CAS": the point form without a sign ("  01.234" and a line end;
// " -00.750" for a negative weight), whose display loses its point.
QString defaultFrame(const QString &type);
// The escapes above on a text (also used by the "raw" command); other
// characters go out in Windows-1254.
QByteArray unescape(const QString &text);
// Bytes as a printable text, with \r \n \t \\ \xHH for the rest.
QString escapeBytes(const QByteArray &bytes);

class ScaleSimulator {
public:
    // `out` receives one line per event: "ready LINK -> SLAVE", "connected",
    // "disconnected", "received TEXT", "sent TEXT", "weight KG", "error TEXT".
    explicit ScaleSimulator(SimulatorOptions options, FILE *out = stdout);

    // Command lines (stdin or script): a number sets the weight; "type TEM|CAS";
    // "split MS"; "interval MS"; "format TEXT"; "raw TEXT" sends TEXT once;
    // "send" sends one reading now; "quit". Returns false for an unknown line.
    bool command(const QString &line);

    // Runs until "quit", the duration or requestStop() (async-signal-safe).
    // Returns the exit code.
    int run();
    static void requestStop();

private:
    struct Timed {
        qint64 atMs;
        QString line;
    };
    void sendFrame(qint64 now);
    void emitLine(const QString &line);
    bool loadScript(QString *error);

    SimulatorOptions m_o;
    FILE *m_out;
    PseudoTerminal m_pty;
    std::vector<Timed> m_script;
    size_t m_nextScript = 0;
    QByteArray m_pendingHalf;
    qint64 m_pendingAt = -1;
    bool m_quit = false;
};

} // namespace velmora::scale
