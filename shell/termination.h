// Ending the program on SIGTERM (system shutdown, `kill`), SIGINT (Ctrl+C in
// the terminal that started it) and SIGHUP (that terminal closed) the way
// "Kapat" ends it: the work in the open transactions committed, both
// attachments detached, exit status 0.
//
// The signal handler only writes the signal's number into a pipe; the
// user-interface thread reads it between two events and runs `onSignal`, so a
// database call is never interrupted halfway. The database client library
// installs handlers of its own at its first attachment (they shut every
// attachment down under the running program): the store's attach observer
// puts ours back after each attachment.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace velmora::shell {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One per process. `onSignal` runs on the thread that created it, with the
    // signal's number.
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~TerminationSignals() override; // default handlers again

    // Holds the three signals back (blocked in the calling thread and in every
    // thread it starts afterwards) until install() runs after the first
    // attachment: a signal that comes while the client library's handlers are
    // in place waits for ours. Call first thing in main(), before any thread.
    static void holdUntilInstalled();
    // (Re)installs the handlers and lets held signals through; cheap when
    // they are in place.
    static void install();
    // For a program that has nothing to save until its first attachment:
    // installs the handlers now, and until that attachment a signal ends the
    // process at once with status 0 (the database being opened, the first
    // start's questions on the screen). From the first attachment on, the
    // signal goes through `onSignal` as usual. Call right after
    // holdUntilInstalled().
    static void endAtOnceUntilAttached();
    // While one lives (a database file being made), a signal does not end the
    // process at once: when it came, the process ends as the scope closes,
    // the file complete, unless an attachment was made meanwhile (then
    // `onSignal` runs at the next event loop).
    class DeferEnd {
    public:
        DeferEnd();
        ~DeferEnd();
        DeferEnd(const DeferEnd &) = delete;
        DeferEnd &operator=(const DeferEnd &) = delete;
    };
    // From now on the process ends within `limitMs` of a termination signal or
    // of endingStarted(), whatever it is doing: when its own end (the commit
    // and detach, the engine's shutdown) has not ended it by then, a thread
    // kept for this ends it with status 0. A call into the database engine
    // that never returns (a server that does not answer, an engine spinning
    // on its shared files) thus never keeps the process, nor the engine's
    // locks shared with the user's other programs, which the system frees
    // with the process. Every weighing is committed at its save, so nothing
    // stored is lost; an edit not yet committed is lost as at a power cut.
    // For the station program, once; a test that runs a station inside its
    // own process leaves it alone.
    static void endWithin(int limitMs);
    // The process has begun to end (the display gone): the limit runs from
    // now, once. Safe in a signal handler.
    static void endingStarted();
    // The name of a signal for messages ("SIGTERM").
    static const char *name(int signal);

    // `handler` runs when the process ends through exit() (Qt's X11 platform
    // calls it when its connection to the X server breaks), before the client
    // library's own exit handler. Exit handlers run last-in first-out and the
    // client library registers its own at the first attachment, so this one is
    // registered right after that attachment, wherever the program is then.
    static void atProcessExit(void (*handler)());

private:
    static void installHandlers();
    void readSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace velmora::shell
