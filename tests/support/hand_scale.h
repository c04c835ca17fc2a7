// A scale whose every frame the test writes by hand on a real pseudo-terminal,
// and the scale link's clock and timers driven by the test: each frame is read
// by a poll at the time the test says, so the rules on the reading's age and
// rest are tried without waiting for them.
#pragma once

#include "core/screenboard.h"
#include "scale/pty.h"
#include "scale/scalelink.h"
#include "scale/scalenames.h"

#include <QTest>

namespace velmora::testing {

class HandScale {
public:
    // Publishes the scale's device at `link`.
    bool open(const QString &link) { return pty.open(link); }

    // Before F6: the link's poll and "CAS" request timers stop and its clock
    // is this one (starting at 0 ms).
    void drive(scale::ScaleLink &link, ScreenBoard &board)
    {
        m_link = &link;
        m_board = &board;
        link.pollTimer().stop();
        link.casRequestTimer().stop();
        link.setClock([this] { return now; });
    }

    // At `ms` the scale sends `bytes` (none: the clock only moves on), and the
    // link polls until it has read all of them.
    bool send(qint64 ms, const QByteArray &bytes = QByteArray())
    {
        now = ms;
        if (!bytes.isEmpty() && !pty.write(bytes))
            return false;
        qsizetype read = 0;
        return QTest::qWaitFor(
            [&] {
                m_link->pollWeight();
                read += m_board->text(scale::names::rawChunkBox).size();
                return read >= bytes.size();
            },
            3000);
    }

    // What the station wrote to the scale since the last call.
    QByteArray received() { return pty.read(0); }

    scale::PseudoTerminal pty;
    qint64 now = 0;

private:
    scale::ScaleLink *m_link = nullptr;
    ScreenBoard *m_board = nullptr;
};

} // namespace velmora::testing
