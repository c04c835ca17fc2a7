// Several counters at once for the reliability tests: each a `velmora-tool
// station` process (with, where asked, its own scale simulator on a
// pseudo-terminal), whose output lines are collected with the time the test
// saw them, and what the lines say about the weighings.
#pragma once

#include "station_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velmora::testing {

struct TimedLine {
    qint64 at = 0; // ms on the test's clock
    QString text;
};

class Counter {
public:
    ToolProcess station;
    std::unique_ptr<ToolProcess> scale;
    std::vector<TimedLine> lines;

    // Reads what the station has written, stamping each new line.
    void pump(const QElapsedTimer &clock)
    {
        station.waitForLine([](const QString &) { return false; }, 1);
        const QStringList &all = station.lines();
        while (m_seen < all.size())
            lines.push_back(TimedLine{clock.elapsed(), all[m_seen++]});
    }
    bool has(const QString &prefix, qint64 after = -1) const
    {
        for (const TimedLine &l : lines)
            if (l.at > after && l.text.startsWith(prefix))
                return true;
        return false;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const TimedLine &l : lines)
            n += l.text.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // The time of the first line with `prefix` after `after`, -1 when none.
    qint64 firstAfter(const QString &prefix, qint64 after) const
    {
        for (const TimedLine &l : lines)
            if (l.at > after && l.text.startsWith(prefix))
                return l.at;
        return -1;
    }
    QString transcript() const
    {
        QStringList out;
        for (const TimedLine &l : lines)
            out << QStringLiteral("%1 %2").arg(l.at).arg(l.text);
        return out.join(QLatin1Char('\n'));
    }

private:
    int m_seen = 0;
};

// Pumps every counter until `done` holds or `timeoutMs` passes; true when it held.
template <typename Done>
bool pumpUntil(std::vector<std::unique_ptr<Counter>> &counters, const QElapsedTimer &clock, int timeoutMs, Done done)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        for (auto &c : counters)
            c->pump(clock);
        if (done())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
    }
}

inline void pumpFor(std::vector<std::unique_ptr<Counter>> &counters, const QElapsedTimer &clock, int ms)
{
    pumpUntil(counters, clock, ms, [] { return false; });
}

inline qint64 idOf(const QString &line)
{
    static const QRegularExpression re(QStringLiteral("KAY_IDN=(\\d+)"));
    const auto m = re.match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// What one station said about its weighings, line by line. A KAY_IDN may come
// back: a server that restarts keeps a generator's new values only with a
// commit, so the value of a weighing that never committed is given out again;
// the station's last word on a KAY_IDN is what counts.
struct Outcomes {
    QSet<qint64> stored, refused; // the last word on each KAY_IDN
    QSet<qint64> uncertain;       // every KAY_IDN once reported uncertain
    int storedTwice = 0;          // "stored" again with no "refused" between
    int printed = 0;
    int printedWithoutWeighing = 0; // "printed KAY_IDN=0", or a KAY_IDN not just stored
    int printedWhileDown = 0;       // between "connection lost" and "connection back"
    int unsettled = 0;              // uncertain and never said stored or refused
    int lostCount = 0, backCount = 0;
};

inline Outcomes outcomes(const Counter &c)
{
    Outcomes o;
    bool down = false;
    QSet<qint64> waiting;
    qint64 lastStored = -1;
    for (const TimedLine &l : c.lines) {
        const QString &t = l.text;
        const qint64 id = idOf(t);
        if (t.startsWith(QLatin1String("connection lost"))) {
            down = true;
            ++o.lostCount;
        } else if (t.startsWith(QLatin1String("connection back"))) {
            down = false;
            ++o.backCount;
        } else if (t.startsWith(QLatin1String("stored "))) {
            if (o.stored.contains(id))
                ++o.storedTwice;
            o.stored.insert(id);
            o.refused.remove(id);
            waiting.remove(id);
            lastStored = id;
        } else if (t.startsWith(QLatin1String("refused "))) {
            o.refused.insert(id);
            o.stored.remove(id);
            waiting.remove(id);
        } else if (t.startsWith(QLatin1String("uncertain "))) {
            o.uncertain.insert(id);
            waiting.insert(id);
        } else if (t.startsWith(QLatin1String("printed "))) {
            ++o.printed;
            if (down)
                ++o.printedWhileDown;
            if (id <= 0 || id != lastStored)
                ++o.printedWithoutWeighing;
        }
    }
    o.unsettled = int(waiting.size());
    return o;
}

} // namespace velmora::testing
