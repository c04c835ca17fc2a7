// The station program. Built as `velmora` and, with VELMORA_SINGLE_INSTANCE,
// as `velmora-single`, which refuses to run twice.
#include "core/view/qtdialogs.h"
#include "core/view/qttranslation.h"
#include "shell/sessionbus.h"
#include "shell/singleinstance.h"
#include "shell/stderrdialogs.h"
#include "shell/stationsettings.h"
#include "shell/termination.h"
#include "shell/view/station.h"
#include "store/store.h"

#include <QLocale>
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

velmora::shell::Station *g_station = nullptr;

// Qt's X11 platform ends the process with exit() when its connection to the X
// server breaks (the X server stopped, the session ended). The station's work
// is committed and its attachments detached here, before the process goes,
// and the program ends as it does on "Kapat".
void endWithTheProcess()
{
    velmora::shell::Station *station = g_station;
    g_station = nullptr;
    if (!station)
        return;
    // Within the end's time limit, even when the engine does not return.
    velmora::shell::TerminationSignals::endingStarted();
    // Nothing to do when "Kapat" or a signal closed them already. The windows
    // showing the datasets may be half gone: only the connections are closed.
    station->closeConnectionsAtExit();
    velmora::store::shutdownClient();
    std::fflush(nullptr);
    ::_exit(0);
}

// Qt's X11 platform says that its connection broke right before it calls
// exit(): the station ends here, while everything of the process is still
// whole. exit() runs the handlers and destructors registered after the
// database engine's first use before the station's exit handler, and the
// engine's calls may not return once they ran. The exit handler stays for
// any other way into exit().
QtMessageHandler g_qtMessages = nullptr;

void watchForTheDisplayGoing(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_qtMessages)
        g_qtMessages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        endWithTheProcess();
}

// The font configuration (many XML files read by fontconfig) is loaded on a
// thread of its own while the application object and the settings are made,
// so that the login window's first texts find it ready. fontconfig comes into
// the process with Qt's own libraries and is thread-safe; its FcInit is looked
// up there, and nothing is done when it is not found.
class FontConfigurationLoader {
public:
    FontConfigurationLoader()
    {
        using Init = int (*)();
        if (const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
            m_thread = std::thread([init] { init(); });
    }
    ~FontConfigurationLoader() { wait(); }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace

static const char kHelp[] =
    "usage: %s [--database PATH]\n"
    "\n"
    "Velmora etiket istasyonu: tartım, etiket, rapor.\n"
    "\n"
    "  --database PATH  open PATH as the default database for this run\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "\n"
    "VELMORA_DIALOGS=stderr writes the messages to standard error and answers\n"
    "every question with No (for scripts); VELMORA_DIALOG_ANSWERS=FILE gives the\n"
    "answers first, one a line (evet, hayır or the text of an input box), and\n"
    "makes a scripted run by itself.\n";

int main(int argc, char **argv)
{
    // Before any thread exists. Until the first attachment nothing needs
    // saving, and a termination signal ends the program at once (the database
    // being opened, the first start's questions on the screen); from then on
    // the program's own handlers replace the client library's after each
    // attachment and the signal ends it as "Kapat" does.
    velmora::shell::TerminationSignals::holdUntilInstalled();
    velmora::shell::TerminationSignals::endAtOnceUntilAttached();
    const char *program = argc > 0 ? argv[0] : "velmora";
    QString database;
    // --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(kHelp, program);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("velmora %s\n", VELMORA_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--database")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: --database needs a PATH\n", program);
                return 2;
            }
            database = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strncmp(argv[i], "--database=", 11)) {
            database = QString::fromLocal8Bit(argv[i] + 11);
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            std::fprintf(stderr, "%s: unknown option %s (see --help)\n", program, argv[i]);
            return 2;
        }
    }

    // The environment is changed here, before any thread exists: setenv may
    // move the environment while another thread reads it (the font
    // configuration's thread below reads it all along), and a reader then
    // crashes.
    //
    // Where no session bus can be reached, libdbus is not left to fork the
    // program for a dbus-launch that is not there, and the accessibility
    // bridge's first question (at the login window's first text) is answered
    // at once. Until the login window is drawn: putting the variable back
    // then frees nothing a reader could hold (the entry is removed in place,
    // or its value replaced).
    std::optional<velmora::shell::UnreachableSessionBus> noSessionBus(std::in_place);
    // The database password is read once and kept in the process: no
    // program the station starts (the installer, the browser, the
    // spreadsheet application) inherits it.
    velmora::store::ConnectionSettings::takePasswordFromEnvironment();
    // With TZ unset glibc reads /etc/localtime again at every local time
    // conversion; naming it once keeps long listings cheap.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
#ifdef VELMORA_SINGLE_INSTANCE
    // Held for the life of the process; the system drops it however the process ends.
    static velmora::shell::SingleInstanceLock lock;
    const bool locked = lock.tryLock();
#else
    const bool locked = true;
#endif
    // The embedded engine's folders (FIREBIRD, FIREBIRD_LOCK); a failure is
    // told once there is a window for it.
    QString engineError;
    if (locked) {
        try {
            velmora::store::prepareEmbeddedEngine();
        } catch (const std::exception &e) {
            engineError = QString::fromUtf8(e.what());
        }
    }

    // Numbers in Qt's own widgets and validators with the decimal comma, as
    // the station writes them.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // After the signals are held: the thread starts with them held too.
    FontConfigurationLoader fonts;
    QApplication app(argc, argv);
    velmora::shell::prepareApplication(QStringLiteral(VELMORA_VERSION));
    velmora::installQtTranslation();
    // VELMORA_DIALOGS=stderr, or a file of answers given in advance: run by a
    // script, nobody answers boxes.
    const bool scripted = qEnvironmentVariable("VELMORA_DIALOGS") == QLatin1String("stderr")
                          || qEnvironmentVariableIsSet("VELMORA_DIALOG_ANSWERS");
    velmora::QtDialogs qtDialogs;
    velmora::shell::StderrDialogs stderrDialogs;
    if (scripted && qEnvironmentVariableIsSet("VELMORA_DIALOG_ANSWERS")) {
        try {
            stderrDialogs.setAnswers(
                velmora::shell::StderrDialogs::answersFromFile(qEnvironmentVariable("VELMORA_DIALOG_ANSWERS")));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
            return 2;
        }
    }
    velmora::OperatorDialogs &dialogs = scripted ? static_cast<velmora::OperatorDialogs &>(stderrDialogs)
                                                 : static_cast<velmora::OperatorDialogs &>(qtDialogs);

#ifdef VELMORA_SINGLE_INSTANCE
    if (!locked) {
        // No lock at all (an unsafe runtime folder) says why; a lock held by
        // another copy is the usual message.
        dialogs.showMessage(lock.error().isEmpty() ? velmora::shell::alreadyRunningMessage() : lock.error());
        return 1;
    }
#endif
    if (!engineError.isEmpty()) {
        dialogs.showMessage(engineError);
        return 1;
    }

    velmora::store::ConnectionSettings connection;
    try {
        connection = velmora::store::ConnectionSettings::load();
    } catch (const std::exception &e) {
        dialogs.showMessage(QString::fromUtf8(e.what()));
        return 1;
    }
    if (!database.isEmpty()) {
        // A local file is opened by its full path; "host:path" goes to the server as it is.
        const bool remote = database.indexOf(QLatin1Char(':')) > 1;
        connection.defaultDatabase = remote ? database : QFileInfo(database).absoluteFilePath();
    }

    const velmora::shell::StationSettings settings = velmora::shell::StationSettings::load();
    fonts.wait();
    velmora::shell::Station station(connection, settings, scripted ? &dialogs : nullptr);
    // SIGTERM, SIGINT and SIGHUP end the program as "Kapat" does.
    velmora::shell::TerminationSignals termination([&station](int) { station.endNow(); });
    // A logout or shutdown ends the station within two seconds (the desktop
    // and the system wait no longer), whatever the engine does.
    velmora::shell::TerminationSignals::endWithin(1500);
    // From the first attachment on, even while the windows are still being
    // made: an X server that dies then ends the program as "Kapat" does.
    g_station = &station;
    velmora::shell::TerminationSignals::atProcessExit(endWithTheProcess);
    g_qtMessages = qInstallMessageHandler(watchForTheDisplayGoing);
    // The bridge has its answer once the login window is drawn: the
    // environment is put back then, before the database's threads start and
    // before any program is started from the station (the spreadsheet, a
    // browser), which looks for a session bus itself.
    station.setLoginWindowDrawnHandler([&noSessionBus] { noSessionBus.reset(); });
    if (!station.start()) {
        g_station = nullptr;
        return 1;
    }
    const int code = station.exec();
    g_station = nullptr;
    return code;
}
