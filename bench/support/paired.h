// Side-by-side measures for the benchmarks: the station's way and its anchor
// (the same work done the plainest way) are timed alternately, in the same
// process or in alternated child processes, and the medians are compared. The
// ratio is the station's time over the anchor's. Every measure is kept and
// printed again at the end of the run ("ratio" lines, last), so that
// scripts/bench.sh can gather the table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace velmora::bench {

inline double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line of the final table.
struct Measure {
    std::string name;
    std::string unit;   // of ours and anchor: "ms", "us", "MB"
    double ours = 0;
    double anchor = 0;  // 0: no anchor (an absolute goal)
    std::string goal;   // as written in the table ("<= 1.15", "<= 2 ms")
    double ratio() const { return anchor > 0 ? ours / anchor : 0; }
};

inline std::vector<Measure> &measures()
{
    static std::vector<Measure> m;
    return m;
}

inline void record(const Measure &m) { measures().push_back(m); }

// Prints every measure of the run, one "ratio" line each; call after the
// benchmarks have run.
inline void printMeasures()
{
    if (measures().empty())
        return;
    std::printf("\n");
    for (const Measure &m : measures()) {
        if (m.anchor > 0)
            std::printf("ratio | %s | ours %.3f %s | anchor %.3f %s | ratio %.3f | goal %s\n", m.name.c_str(), m.ours,
                        m.unit.c_str(), m.anchor, m.unit.c_str(), m.ratio(), m.goal.c_str());
        else
            std::printf("ratio | %s | ours %.3f %s | anchor - | ratio - | goal %s\n", m.name.c_str(), m.ours,
                        m.unit.c_str(), m.goal.c_str());
    }
    std::fflush(stdout);
}

// What a benchmark program's main() does once its application object exists:
// runs the benchmarks the command line selects, then prints the measures.
// Returns the exit code: 1 for an argument Google Benchmark does not know.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printMeasures();
    return 0;
}

// Runs ours and the anchor alternately once per benchmark iteration (the
// order swapped every other round, so that neither always runs on a warm
// cache after the other), `batch` repetitions each; the iteration's time is
// ours. At the end the medians per repetition go into the counters and the
// final table, in `unit` ("ms" or "us").
inline void alternate(benchmark::State &state, const std::string &name, const std::string &goal, int batch,
                      const std::function<void()> &ours, const std::function<void()> &anchor,
                      const std::string &unit = "ms")
{
    std::vector<double> a, b;
    const double scale = unit == "us" ? 1e6 : 1e3;
    int round = 0;
    auto timeOf = [batch](const std::function<void()> &f) {
        const double t0 = nowSeconds();
        for (int i = 0; i < batch; ++i)
            f();
        return (nowSeconds() - t0) / batch;
    };
    for (auto _ : state) {
        double tOurs, tAnchor;
        if (round++ % 2 == 0) {
            tOurs = timeOf(ours);
            tAnchor = timeOf(anchor);
        } else {
            tAnchor = timeOf(anchor);
            tOurs = timeOf(ours);
        }
        a.push_back(tOurs);
        b.push_back(tAnchor);
        state.SetIterationTime(tOurs);
    }
    Measure m{name, unit, median(a) * scale, median(b) * scale, goal};
    state.counters["ours_" + unit] = m.ours;
    state.counters["anchor_" + unit] = m.anchor;
    state.counters["ratio"] = m.ratio();
    record(m);
}

// A child process of this program: what it printed on its first line (a
// number of seconds, by convention) and its peak resident size.
struct ChildRun {
    bool ok = false;
    double seconds = 0; // the first number the child printed
    double peakMb = 0;  // ru_maxrss
    double wallSeconds = 0;
    std::string output;
};

inline ChildRun runChild(const std::vector<std::string> &args)
{
    ChildRun r;
    int fds[2];
    if (pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double t0 = nowSeconds();
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.wallSeconds = nowSeconds() - t0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMb = double(usage.ru_maxrss) / 1024.0;
    r.seconds = std::strtod(r.output.c_str(), nullptr);
    return r;
}

// The path of the running program, to start it again as a child.
inline std::string selfPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    return buf;
}

// The program's own time zone setting: TZ names the local zone once, so that
// local time conversions do not read /etc/localtime again each time.
inline void nameLocalTimeZone()
{
    if (!std::getenv("TZ") || !*std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
}

} // namespace velmora::bench
