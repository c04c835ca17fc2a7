/*
 * Turns termination signals into bytes on a non-blocking pipe, which a socket notifier reads in
 * the event loop and hands to the callback. Two paths go round that: with nothing attached and no
 * deferral open the handler may end the process directly, and a watchdog thread, once armed, ends
 * it after a time limit. The state is in globals, as a signal handler is given no object. The
 * store's attach observer moves the process from the direct exit to the pipe and puts the handlers
 * back.
 */
#include "shell/termination.h"

#include "store/store.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace velmora::shell {

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
void (*g_exitHandler)() = nullptr;
bool g_exitHandlerRegistered = false;
// 1 while a signal ends the process at once: asked for, nothing attached yet,
// no file being made.
volatile sig_atomic_t g_endAtOnce = 0;
bool g_endAtOnceAsked = false;
bool g_attached = false;
int g_deferred = 0;
volatile sig_atomic_t g_signalWhileDeferred = 0;

// The end's time limit: a thread that waits on the semaphore, then for the
// limit, then ends the process. Posted once, from a signal handler or not.
sem_t g_endStarted;
volatile sig_atomic_t g_endLimitSet = 0;
int g_endLimitMs = 0;
volatile sig_atomic_t g_endingStarted = 0;

// Runs in the signal handler too, so it uses only flags and sem_post(). Once the clock has
// started, later signals do not move the limit.
void armEndLimit()
{
    if (!g_endLimitSet || g_endingStarted)
        return;
    g_endingStarted = 1;
    ::sem_post(&g_endStarted);
}

void waitOutTheEndLimit()
{
    while (::sem_wait(&g_endStarted) != 0 && errno == EINTR) {
    }
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += g_endLimitMs / 1000;
    until.tv_nsec += long(g_endLimitMs % 1000) * 1000000L;
    // A limit of 2500 ms adds 2 s and 500000000 ns; when the sum reaches a full second it is
    // carried over, as clock_nanosleep() rejects a larger nanosecond field.
    if (until.tv_nsec >= 1000000000L) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a wait restarted after an interruption does not become longer.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    // Still here: something of the end did not return. Only what is safe
    // while another thread may hold any lock of the process.
    static const char kSaid[] = "velmora: the end did not finish in time (the database engine did not return); "
                                "ending now\n";
    const ssize_t ignored = ::write(2, kSaid, sizeof kSaid - 1);
    (void)ignored;
    ::_exit(0);
}

// The handler reads this one flag in place of three variables, so a change to any of them must be
// followed by a call here.
void updateEndAtOnce() { g_endAtOnce = g_endAtOnceAsked && !g_attached && g_deferred == 0 ? 1 : 0; }

// After every attachment: the first one also registers the exit handler.
void registerExitHandlerOnce()
{
    // A handler given after the first attachment is registered at the next one.
    if (g_exitHandler && !g_exitHandlerRegistered) {
        g_exitHandlerRegistered = true;
        std::atexit(g_exitHandler);
    }
}

extern "C" void onTerminationSignal(int signal)
{
    if (g_endAtOnce)
        ::_exit(0); // nothing attached, nothing to save
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    armEndLimit();
    // Noted for ~DeferEnd(). The byte still goes into the pipe, for the case that an attachment is
    // made before the scope closes.
    if (g_deferred)
        g_signalWhileDeferred = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // When the pipe is full, write() fails with EAGAIN and the byte is dropped; those already
    // waiting still wake the reader.
    if (g_pipe[1] >= 0) {
        ssize_t n;
        do {
            n = ::write(g_pipe[1], &byte, 1);
        } while (n < 0 && errno == EINTR);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    // The pipe outlives the object: the destructor leaves it open, and a later instance uses it
    // again.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    }
    installHandlers();
    store::setAttachObserver([] {
        // Comes before install(), which unblocks the signals: one held back during the attachment
        // must find the direct exit switched off, or it would end the process without the
        // callback.
        g_attached = true;
        updateEndAtOnce();
        install();
        registerExitHandlerOnce();
    });
}

void TerminationSignals::atProcessExit(void (*handler)()) { g_exitHandler = handler; }

TerminationSignals::~TerminationSignals()
{
    // Removed first, so that no further attachment puts the handlers back over the defaults.
    store::setAttachObserver(nullptr);
    for (const int s : kSignals)
        std::signal(s, SIG_DFL);
    m_notifier.reset();
}

namespace {
sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kSignals)
        sigaddset(&set, s);
    return set;
}
} // namespace

void TerminationSignals::holdUntilInstalled()
{
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TerminationSignals::install()
{
    installHandlers();
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationSignals::endAtOnceUntilAttached()
{
    g_endAtOnceAsked = true;
    updateEndAtOnce();
    install();
}

void TerminationSignals::endWithin(int limitMs)
{
    if (g_endLimitSet || ::sem_init(&g_endStarted, 0, 0) != 0)
        return;
    g_endLimitMs = std::max(1, limitMs);
    // The thread takes no signal: they stay with the threads that handle them.
    sigset_t all, before;
    // A new thread inherits its creator's mask, so everything is blocked just while it starts.
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread(waitOutTheEndLimit).detach();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Set last: until then armEndLimit() does nothing, so a signal cannot post a semaphore that is
    // not ready.
    g_endLimitSet = 1;
}

void TerminationSignals::endingStarted() { armEndLimit(); }

TerminationSignals::DeferEnd::DeferEnd()
{
    ++g_deferred;
    updateEndAtOnce();
}

TerminationSignals::DeferEnd::~DeferEnd()
{
    // With nested scopes only the outermost can end the process, as the flag stays 0 until the
    // count is back at 0.
    --g_deferred;
    updateEndAtOnce();
    if (g_endAtOnce && g_signalWhileDeferred)
        ::_exit(0);
}

void TerminationSignals::installHandlers()
{
    for (const int s : kSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == onTerminationSignal)
            continue;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(s, &action, nullptr);
    }
}

const char *TerminationSignals::name(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

void TerminationSignals::readSignals()
{
    unsigned char bytes[16];
    int last = 0;
    ssize_t n;
    // Empties the pipe, so several signals give one callback with the last number: SIGINT and then
    // SIGTERM reports SIGTERM.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last && m_onSignal)
        m_onSignal(last);
}

} // namespace velmora::shell
