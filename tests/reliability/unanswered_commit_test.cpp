// A commit whose answer never reaches the counter. The server is made slow to
// commit (a commit trigger of the test's own that works for two seconds), and
// during such a commit a TCP relay between counter and server either loses
// the server's answer (the commit is done, the counter never hears of it) or
// cuts the connection (the server abandons the commit), or the server is
// killed. The counter says the outcome is unknown, attaches again, looks the
// weighing up and reports what really happened: stored in the first case,
// refused in the others.
#include "counters.h"
#include "loopback_server.h"

#include "store/store.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::testing;
using velmora::store::testing::LoopbackServer;

namespace {

// Relays TCP connections from a port of its own on 127.0.0.1 to `target`, and
// cuts every relayed connection on request (a reset, as a broken network gives).
class CuttingRelay {
public:
    ~CuttingRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const auto &[a, b] : m_pairs) {
            ::close(a);
            ::close(b);
        }
        if (m_listen >= 0)
            ::close(m_listen);
    }

    bool start(int target)
    {
        m_target = target;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
        return true;
    }
    int port() const { return m_port; }
    // Resets every relayed connection now.
    void cutAll() { m_cut = true; }
    // The next data from the server is dropped and its connection reset: the
    // server has done what it answers, the client never learns it.
    void loseNextAnswer() { m_lose = true; }
    int cuts() const { return m_cutCount; }

private:
    void run()
    {
        char buf[65536];
        while (!m_stop) {
            if (m_cut.exchange(false)) {
                for (const auto &[a, b] : m_pairs) {
                    linger l{1, 0}; // close with a reset
                    ::setsockopt(a, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                    ::setsockopt(b, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                    ::close(a);
                    ::close(b);
                    ++m_cutCount;
                }
                m_pairs.clear();
            }
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            for (const auto &[a, b] : m_pairs) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listen, nullptr, nullptr);
                const int up = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(m_target));
                if (client >= 0 && ::connect(up, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                    m_pairs.emplace_back(client, up);
                } else {
                    ::close(client);
                    ::close(up);
                }
            }
            std::vector<std::pair<int, int>> keep;
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                const auto [a, b] = m_pairs[i];
                bool open = true;
                for (const auto &[from, to] : {std::pair<int, int>{a, b}, std::pair<int, int>{b, a}}) {
                    const pollfd &p = fds[1 + 2 * i + (from == a ? 0 : 1)];
                    if (!open || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::read(from, buf, sizeof buf);
                    if (n > 0 && from == b && m_lose.exchange(false)) {
                        linger l{1, 0};
                        ::setsockopt(a, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                        open = false; // the answer goes nowhere; the client gets a reset
                        ++m_cutCount;
                    } else if (n <= 0 || ::write(to, buf, size_t(n)) != n) {
                        open = false;
                    }
                }
                if (open) {
                    keep.emplace_back(a, b);
                } else {
                    ::close(a);
                    ::close(b);
                }
            }
            m_pairs = keep;
        }
    }

    int m_target = 0, m_port = 0, m_listen = -1;
    std::vector<std::pair<int, int>> m_pairs;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_cut{false}, m_lose{false};
    std::atomic<int> m_cutCount{0};
};

class UnansweredCommit : public ::testing::Test {
protected:
    void SetUp() override
    {
        skip = server.start();
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(relay.start(server.port()));
        const QString file = dir.filePath(QStringLiteral("Sunvora.fdb"));
        QString out;
        ASSERT_EQ(runTool({QStringLiteral("initdb"), file, QStringLiteral("--demo")}, stationEnvironment(dir.path()), &out),
                  0)
            << out.toStdString();
        server.addAlias(QStringLiteral("vuna"), file);
        direct = QStringLiteral("127.0.0.1/%1:vuna").arg(server.port());
        relayed = QStringLiteral("127.0.0.1/%1:vuna").arg(relay.port());
        auto a = admin();
        a->execute(QStringLiteral("update VERI set YOL = :YOL"), {{QStringLiteral("YOL"), relayed}});
        a->execute(QStringLiteral("create table SLOW_COMMITS (ATT_ID numeric(18,0))"));
        a->commitRetaining();
        // Two seconds of work in every commit of another attachment while the flag is up.
        a->execute(QStringLiteral(
            "create trigger SLOW_COMMITS_T on transaction commit as declare variable t date; begin "
            "if (exists(select 1 from SLOW_COMMITS where ATT_ID <> current_connection)) then begin "
            "t = cast('now' as date); "
            "while (cast('now' as date) < t + 2.0 / 86400) do t = t; end end"));
        a->close();
    }

    // The test's own connection, straight to the server.
    std::unique_ptr<store::Connection> admin()
    {
        auto c = std::make_unique<store::Connection>(store::TransactionKind::Working);
        c->setDatabaseName(direct);
        c->open(server.settings());
        return c;
    }
    void slowCommits(bool on)
    {
        auto a = admin();
        a->execute(on ? QStringLiteral("insert into SLOW_COMMITS values (current_connection)")
                      : QStringLiteral("delete from SLOW_COMMITS"));
        a->close();
    }

    LoopbackServer server;
    QString skip;
    CuttingRelay relay;
    QTemporaryDir dir;
    QString direct, relayed;
};

TEST_F(UnansweredCommit, TheCounterLooksTheWeighingUpAndReportsWhatHappened)
{
    std::vector<std::unique_ptr<Counter>> counters;
    counters.push_back(std::make_unique<Counter>());
    Counter &c = *counters.front();
    ASSERT_TRUE(c.station.start({QStringLiteral("station"), QStringLiteral("--db"), relayed, QStringLiteral("--product"),
                                 QStringLiteral("00001")},
                                stationEnvironment(dir.filePath(QStringLiteral("s")), server.settings().password)));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(pumpUntil(counters, clock, 30000, [&] { return c.has(QStringLiteral("ready")); }))
        << c.transcript().toStdString();
    auto saveAndWait = [&](const QString &prefix) {
        const int before = c.count(prefix);
        c.station.send(QStringLiteral("save"));
        return pumpUntil(counters, clock, 20000, [&] { return c.count(prefix) > before; });
    };
    ASSERT_TRUE(saveAndWait(QStringLiteral("stored ")));

    enum class Fault { AnswerLost, ConnectionCut, ServerKilled };
    struct Case {
        const char *what;
        Fault fault;
        const char *expected;
        qint64 id = -1;
        qint64 settledMs = -1;
    };
    Case cases[] = {
        {"answer lost after the server committed", Fault::AnswerLost, "stored "},  // 0
        {"connection cut during the commit", Fault::ConnectionCut, "refused "},    // 1
        {"server killed during the commit", Fault::ServerKilled, "refused "},      // 2
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        slowCommits(true);
        const int uncertainBefore = c.count(QStringLiteral("uncertain "));
        c.station.send(QStringLiteral("save"));
        pumpFor(counters, clock, 700); // the commit is under way on the server
        switch (k.fault) {
        case Fault::AnswerLost:
            relay.loseNextAnswer();
            break;
        case Fault::ConnectionCut:
            relay.cutAll();
            break;
        case Fault::ServerKilled:
            server.kill();
            ASSERT_TRUE(server.restart());
            break;
        }
        const qint64 cutAt = clock.elapsed();
        ASSERT_TRUE(pumpUntil(counters, clock, 20000,
                              [&] { return c.count(QStringLiteral("uncertain ")) > uncertainBefore; }))
            << c.transcript().toStdString();
        for (const TimedLine &l : c.lines)
            if (l.text.startsWith(QLatin1String("uncertain ")))
                k.id = idOf(l.text);
        ASSERT_TRUE(pumpUntil(counters, clock, 30000, [&] {
            for (const TimedLine &l : c.lines)
                if (l.at >= cutAt && idOf(l.text) == k.id
                    && (l.text.startsWith(QLatin1String("stored ")) || l.text.startsWith(QLatin1String("refused "))))
                    return true;
            return false;
        })) << "never settled:\n"
            << c.transcript().toStdString();
        for (const TimedLine &l : c.lines)
            if (l.at >= cutAt && idOf(l.text) == k.id && !l.text.startsWith(QLatin1String("uncertain "))) {
                EXPECT_TRUE(l.text.startsWith(QLatin1String(k.expected))) << l.text.toStdString();
                k.settledMs = l.at - cutAt;
                break;
            }
        slowCommits(false);
        ASSERT_TRUE(saveAndWait(QStringLiteral("stored "))) << c.transcript().toStdString();
    }
    c.station.send(QStringLiteral("quit"));
    EXPECT_TRUE(c.station.waitForFinished(15000));
    c.pump(clock);

    // The table agrees with the counter's last word on every KAY_IDN.
    const Outcomes o = outcomes(c);
    auto a = admin();
    QSet<qint64> inDb;
    for (const QVariantMap &row : a->query(QStringLiteral("select KAY_IDN from GUNLUKSATIS")))
        inDb.insert(row.value(QStringLiteral("KAY_IDN")).toLongLong());
    a->close();
    EXPECT_EQ(inDb, o.stored) << c.transcript().toStdString();
    EXPECT_EQ(o.unsettled, 0);
    // At the loss: the outcome is being checked and no label goes out until it is known.
    EXPECT_TRUE(c.has(QStringLiteral("error Tartım kaydının sonucu belirsiz, sunucu bağlantısı bekleniyor… | "
                                     "Tartımın (KAY_IDN %1) kaydedilip kaydedilmediği bağlantı kurulunca bildirilecek; "
                                     "sonuç belli olana kadar etiket basılmaz. | ")
                          .arg(cases[0].id)))
        << c.transcript().toStdString();
    for (const TimedLine &l : c.lines) {
        if (l.text.startsWith(QLatin1String("error Tartım kaydının sonucu belirsiz"))) {
            EXPECT_FALSE(l.text.contains(QStringLiteral("yeniden bağlanılıyor"))) << l.text.toStdString();
        }
    }
    for (const Case &k : cases)
        std::cout << "unanswered commit, " << k.what << ": KAY_IDN " << k.id << " reported "
                  << QString::fromLatin1(k.expected).trimmed().toStdString() << " after reconnecting, "
                  << k.settledMs << " ms after the fault; the table agrees" << std::endl;
}

} // namespace
