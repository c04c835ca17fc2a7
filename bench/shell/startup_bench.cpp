// Cold start: from starting `velmora` on a demo shop to its login window
// mapped on the X server, against a minimal Qt Widgets program mapping one
// window; the two alternated, each a fresh process. A private Xvfb is started
// for the run and an X client of this program sees each window being mapped
// (MapNotify on the root window), so nothing in the station is instrumented.
//
//   build/bench/shell/startup_bench        (needs Xvfb)
#include "store/schema.h"
#include "store/store.h"
#include "support/paired.h"
#include "demo_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

using namespace velmora;

namespace {

class PrivateX {
public:
    PrivateX()
    {
        for (int n = 71; n < 120 && !m_conn; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st;
            if (stat(socket.c_str(), &st) == 0)
                continue;
            const std::string display = ":" + std::to_string(n);
            std::vector<std::string> args{"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"};
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            if (posix_spawn(&m_xvfb, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
                posix_spawn_file_actions_destroy(&fa);
                return;
            }
            posix_spawn_file_actions_destroy(&fa);
            for (int i = 0; i < 100 && stat(socket.c_str(), &st) != 0; ++i)
                usleep(50000);
            xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
            if (xcb_connection_has_error(c)) {
                xcb_disconnect(c);
                kill(m_xvfb, SIGTERM);
                waitpid(m_xvfb, nullptr, 0);
                m_xvfb = 0;
                continue;
            }
            m_conn = c;
            m_display = display;
            m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
    }
    ~PrivateX()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
        if (m_xvfb) {
            kill(m_xvfb, SIGTERM);
            waitpid(m_xvfb, nullptr, 0);
        }
    }

    bool ok() const { return m_conn != nullptr; }
    const std::string &display() const { return m_display; }

    // Starts `argv` on this display and returns the seconds until its first
    // ordinary top-level window is mapped (negative: none within 20 s); the
    // process is then ended.
    double timeToMap(const std::vector<std::string> &args, const std::vector<std::string> &env)
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) // stale events
            free(e);
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const double t0 = bench::nowSeconds();
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0)
            return -1;
        double mapped = -1;
        pollfd pfd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        while (mapped < 0 && bench::nowSeconds() - t0 < 20) {
            poll(&pfd, 1, 100);
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
                if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
                    auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                    if (!m->override_redirect)
                        mapped = bench::nowSeconds() - t0;
                }
                free(e);
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return mapped;
    }

private:
    pid_t m_xvfb = 0;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    std::string m_display;
};

void BM_ColdStartVsMinimalWindow(benchmark::State &state)
{
    PrivateX x;
    if (!x.ok()) {
        state.SkipWithError("no Xvfb could be started");
        return;
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Sunvora.fdb"));
    velmora::testing::createDemoDatabase(db);
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + x.display());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_CONFIG_HOME=" + dir.filePath(QStringLiteral("config")).toStdString());
    env.push_back("VELMORA_DIALOGS=stderr");
    const std::vector<std::string> station{VELMORA_STATION, "--database", db.toStdString()};
    const std::vector<std::string> minimal{VELMORA_MINIMAL_WINDOW};
    x.timeToMap(minimal, env); // the fonts and libraries into the page cache
    x.timeToMap(station, env);
    std::vector<double> a, b;
    int round = 0;
    for (auto _ : state) {
        double ours, anchor;
        if (round++ % 2 == 0) {
            ours = x.timeToMap(station, env);
            anchor = x.timeToMap(minimal, env);
        } else {
            anchor = x.timeToMap(minimal, env);
            ours = x.timeToMap(station, env);
        }
        if (ours < 0 || anchor < 0) {
            state.SkipWithError("a window was not mapped");
            return;
        }
        a.push_back(ours);
        b.push_back(anchor);
        state.SetIterationTime(ours);
    }
    const bench::Measure m{"cold start to the login window mapped / minimal Qt Widgets window", "ms",
                           bench::median(a) * 1e3, bench::median(b) * 1e3, "<= 1.5"};
    state.counters["ours_ms"] = m.ours;
    state.counters["anchor_ms"] = m.anchor;
    state.counters["ratio"] = m.ratio();
    bench::record(m);
}
BENCHMARK(BM_ColdStartVsMinimalWindow)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    bench::nameLocalTimeZone();
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
