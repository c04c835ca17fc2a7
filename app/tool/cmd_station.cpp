// velmora-tool station: the main screen's weighing work without a window, for
// reliability checks and scripted counters. The login connection opens on
// --db, the working connection on the database that VERI.YOL names (as the
// main screen does when it is shown), the scale link and the labelling part
// register their handlers on one board, and each weighing is stored by
// clicking "&Kaydet  (f7)" (Button16) with the weight display set by hand or,
// with --scale-link, read from the scale after "&Teraziye Baglan  (f6)".
//
// Output, one line each, flushed at once:
//   ready                          the main screen is up
//   stored KAY_IDN=<id> AGIRLIK=<kg>  a weighing stored (also one found stored
//                                  after its commit went unanswered)
//   refused KAY_IDN=<id>           a posted weighing that is not stored
//   uncertain KAY_IDN=<id>         its commit went unanswered: stored or
//                                  refused follows once the connection is back
//   journaled SIRA=<n>             with --journal, the server away: kept in the
//                                  counter's journal under this sequence number
//   waiting <n>                    the number of weighings in the journal changed
//   printed KAY_IDN=<id>           F8 sent its label out; the weighing it
//                                  stored, 0 when it stored none (port closed);
//                                  with the scale connected, once its weight
//                                  was at rest (F8 waits up to 3 s for it)
//   error <text>                   a message box of the handlers (a message
//                                  of several lines joined with " | ")
//   info <text>                    the connect step's information boxes
//   port open | port closed        after connect and disconnect
//   status <text>                  the scale line lost, waited for, back again
//   reading <display>              the weight display once it shows a reading
//   connection lost <text>         the database connection was found lost
//   connection back                and attached again
//   done stored=<n> errors=<n>     after --weighings N
//   ended by <signal>              SIGTERM, SIGINT or SIGHUP: the work is
//                                  committed, the attachments detached, exit 0
// Commands on stdin (one a line): save (F7), print (F8), connect (F6),
// disconnect, send TEXT (" Gönderme ekranı gönder"), reading (waits up to ten
// seconds), quit. --weighings N runs N saves (N prints with --print).
// Database and port errors are shown and the run goes on; only a database that
// cannot be opened at the start ends it (exit status 1), as it ends the station.
#include "tool/command.h"
#include "tool/commandline.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "label/labelling.h"
#include "label/labelnames.h"
#include "label/output.h"
#include "scale/scalelink.h"
#include "scale/scalenames.h"
#include "shell/mainscreen.h"
#include "shell/stationsettings.h"
#include "shell/termination.h"
#include "store/datasets.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <type_traits>
#include <cstdio>
#include <unistd.h>

using namespace velmora;

namespace {

const char kUsage[] =
    "--db PATH [--operator NAME] [--product BARCODE] [--weighings N] [--interval-ms M] [--print] "
    "[--scale-link PATH --scale-type TEM|CAS] [--baud N] [--journal]";

// Set by a termination signal: the run ends, no further command or weighing starts.
bool g_ending = false;

void say(QString line)
{
    line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    const QByteArray bytes = line.toUtf8() + '\n';
    // One write per line, so that a line is never half out when the process is killed.
    ssize_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + off, size_t(bytes.size() - off));
        if (n <= 0)
            break;
        off += n;
    }
}

// Message boxes go to stdout; input boxes are answered from a queue (their
// default when it is empty); yes/no boxes answer yes.
class PrintingDialogs : public OperatorDialogs {
public:
    void showMessage(const QString &text, const QString & = QString()) override
    {
        ++shown;
        const bool info = text.startsWith(scale::text::baudPrefix) || text.startsWith(scale::text::devicePrefix);
        if (!info)
            ++errors;
        say((info ? QStringLiteral("info ") : QStringLiteral("error ")) + text);
    }
    bool askYesNo(const QString &, const QString &) override { return true; }
    QString inputBox(const QString &, const QString &, const QString &defaultText) override
    {
        return answers.isEmpty() ? defaultText : answers.takeFirst();
    }
    QString maskedInputBox(const QString &c, const QString &p, const QString &d) override { return inputBox(c, p, d); }

    QStringList answers;
    int shown = 0;
    int errors = 0;
};

struct Options {
    QString db, operatorName = QStringLiteral("admin"), product, scaleLink, scaleType, baud = QStringLiteral("9600");
    long long weighings = 0;
    int intervalMs = 0;
    bool print = false; // --weighings with F8 instead of F7
    bool journal = false; // a server's weighings kept in the counter's journal while it is away
};

class Station : public QObject {
public:
    Station(const Options &o, store::StationData &data)
        : m_o(o), m_data(data), m_scale(m_board, data, m_dialogs),
          m_labelling(m_board, data, m_dialogs, m_scale, m_output)
    {
        // The station's silence limit ("[scale] silenceSeconds" of station.ini).
        scale::FreshnessRules rules;
        rules.silenceLimitMs = shell::StationSettings::load().scaleSilenceLimitMs();
        m_scale.setFreshnessRules(rules);
        QObject::connect(&m_board, &ScreenBoard::textChanged, this, [](const QString &name, const QString &text) {
            if (name == scale::names::scaleStatus && !text.isEmpty())
                say(QStringLiteral("status ") + text);
        });
        connect(&m_labelling, &label::Labelling::weighingStored, this, [this](qint64 id, const QString &weight) {
            ++m_stored;
            m_storedNow = id;
            say(QStringLiteral("stored KAY_IDN=%1 AGIRLIK=%2").arg(id).arg(weight));
        });
        connect(&m_labelling, &label::Labelling::weighingRefused, this, [](qint64 id) {
            if (id > 0)
                say(QStringLiteral("refused KAY_IDN=%1").arg(id));
        });
        connect(&m_labelling, &label::Labelling::weighingUncertain, this,
                [](qint64 id) { say(QStringLiteral("uncertain KAY_IDN=%1").arg(id)); });
        // F8 may wait for the scale's weight to come to rest: its label is
        // told when it goes out, not when the key was pressed.
        connect(&m_labelling, &label::Labelling::labelPrinted, this, [this] {
            m_output.clear();
            say(QStringLiteral("printed KAY_IDN=%1").arg(m_storedNow));
        });
        connect(&m_labelling, &label::Labelling::weighingJournaled, this, [this](qint64 seq) {
            ++m_stored;
            say(QStringLiteral("journaled SIRA=%1").arg(seq));
        });
        connect(&m_labelling, &label::Labelling::journalWaiting, this, [this](int n) {
            if (n != m_waiting)
                say(QStringLiteral("waiting %1").arg(n));
            m_waiting = n;
        });
        connect(&m_data.reconnector, &store::Reconnector::lost, this,
                [](const QString &message) { say(QStringLiteral("connection lost ") + message); });
        connect(&m_data.reconnector, &store::Reconnector::restored, this,
                [] { say(QStringLiteral("connection back")); });
    }

    // The main screen being shown: operator, clock labels, the weighed
    // products, the product, and the scale settings and connection. What goes
    // wrong here is shown and the station goes on, as the window does.
    void start()
    {
        m_board.setText(label::names::operatorName, m_o.operatorName);
        tickClock();
        m_labelling.setCurrencySuffix(label::kCurrencySuffix);
        m_board.click(label::names::compose);
        try {
            m_data.qb.close();
            m_data.qb.setSelectSql(shell::main::kProductsKilo);
            m_data.qb.open();
        } catch (const std::exception &e) {
            m_dialogs.showMessage(QString::fromUtf8(e.what()));
        }
        m_labelling.setModeWithoutChange(
            m_board.items(label::names::mode).value(1, QStringLiteral("Tartılı İşlem")));
        m_scale.resumeTransfer();
        if (!m_o.product.isEmpty()) {
            m_dialogs.answers = {m_o.product};
            m_board.click(label::names::searchByBarcode);
            m_dialogs.answers.clear();
        }
        if (!m_o.scaleLink.isEmpty()) {
            // The scale settings panel: "Düzenle", the fields, "Kaydet".
            m_board.click(scale::names::openSettingsPanel);
            m_board.click(scale::names::settingsEdit);
            m_board.setText(scale::names::deviceField, m_o.scaleLink);
            m_board.setText(scale::names::baudField, m_o.baud);
            m_board.setText(scale::names::typeField, m_o.scaleType);
            m_board.click(scale::names::settingsSave);
            m_board.click(scale::names::settingsClose);
            connectScale();
        }
    }

    void connectScale()
    {
        m_board.click(scale::names::connect);
        say(m_scale.isOpen() ? QStringLiteral("port open") : QStringLiteral("port closed"));
    }

    void disconnectScale()
    {
        m_board.click(scale::names::disconnect);
        say(m_scale.isOpen() ? QStringLiteral("port open") : QStringLiteral("port closed"));
    }

    void send(const QString &text)
    {
        m_board.setText(scale::names::sendingBox, text);
        m_board.click(scale::names::sendBox);
    }

    // F7. Without a scale the weight display gets the next test weight as the
    // scale would show it.
    void save()
    {
        if (g_ending)
            return;
        ++m_attempts;
        tickClock();
        setTestWeight();
        try {
            m_board.click(label::names::save);
        } catch (const std::exception &e) {
            // Not one the handler reports itself: shown as the platform would.
            m_dialogs.showMessage(QString::fromUtf8(e.what()));
        }
    }

    // F8: the label to an image, and the weighing stored when the scale is connected.
    void print()
    {
        if (g_ending)
            return;
        ++m_attempts;
        tickClock();
        setTestWeight();
        if (!m_labelling.takingWeighing())
            m_storedNow = 0;
        try {
            m_board.click(label::names::print);
        } catch (const std::exception &e) {
            m_dialogs.showMessage(QString::fromUtf8(e.what()));
        }
    }

    void setTestWeight()
    {
        if (m_o.scaleLink.isEmpty()) {
            const int grams = 100 + int(m_attempts % 9000);
            const QString type = m_board.text(label::names::scaleType);
            m_board.setText(label::names::weightDisplay,
                            type == QLatin1String("CAS")
                                ? QStringLiteral("%1").arg(grams, 5, 10, QLatin1Char('0'))
                                : QStringLiteral("%1.%2").arg(grams / 1000).arg(grams % 1000, 3, 10, QLatin1Char('0')));
        }
    }

    // The automatic weighings of --weighings N; at the end the run stops.
    void runWeighings()
    {
        if (m_o.weighings <= 0)
            return;
        if (!m_o.scaleLink.isEmpty() && !waitForReading())
            m_dialogs.showMessage(QStringLiteral("no reading from the scale"));
        auto *timer = new QTimer(this);
        timer->setInterval(m_o.intervalMs);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (m_o.print)
                print();
            else
                save();
            if (m_attempts >= m_o.weighings) {
                timer->stop();
                say(QStringLiteral("done stored=%1 errors=%2").arg(m_stored).arg(m_dialogs.errors));
                QCoreApplication::quit();
            }
        });
        timer->start();
    }

    void command(const QString &line)
    {
        const QString cmd = line.section(QLatin1Char(' '), 0, 0);
        if (cmd == QLatin1String("save"))
            save();
        else if (cmd == QLatin1String("print"))
            print();
        else if (cmd == QLatin1String("connect"))
            connectScale();
        else if (cmd == QLatin1String("disconnect"))
            disconnectScale();
        else if (cmd == QLatin1String("send"))
            send(line.section(QLatin1Char(' '), 1));
        else if (cmd == QLatin1String("reading")) {
            if (waitForReading())
                say(QStringLiteral("reading ") + m_board.text(label::names::weightDisplay));
            else
                m_dialogs.showMessage(QStringLiteral("no reading from the scale"));
        }
        else if (cmd == QLatin1String("quit"))
            QCoreApplication::quit();
        else if (!cmd.isEmpty())
            say(QStringLiteral("unknown command %1").arg(cmd));
    }

private:
    // What the clock timers (Timer6, Timer9) keep on the screen.
    void tickClock()
    {
        const QDateTime now = QDateTime::currentDateTime();
        m_board.setText(label::names::clock, formatTime(now.time()));
        m_board.setText(label::names::date, formatDate(now.date()));
        m_board.setText(label::names::dateTime, formatDateTime(now));
    }

    // Lets the weight poll run until the weight display shows a reading (ten seconds at most).
    bool waitForReading()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            const QString w = m_board.text(label::names::weightDisplay);
            if (!w.isEmpty() && w != label::kNoReading)
                return true;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return false;
    }

    const Options &m_o;
    store::StationData &m_data;
    ScreenBoard m_board;
    PrintingDialogs m_dialogs;
    label::ImageOutput m_output;
    scale::ScaleLink m_scale;
    label::Labelling m_labelling;
    long long m_attempts = 0;
    long long m_stored = 0;
    qint64 m_storedNow = 0;
    int m_waiting = -1;

public:
    label::Labelling &labelling() { return m_labelling; }
};

int run(const QStringList &args)
{
    tool::CommandLine line("station");
    line.add(tool::kDatabaseOption);
    line.add(tool::kOperatorOption);
    line.addValue("product", "BARCODE");
    line.addValue("weighings", "N");
    line.addValue("interval-ms", "M");
    line.addFlag("print");
    line.addFlag("journal");
    line.addValue("scale-link", "PATH");
    line.addValue("scale-type", "TEM|CAS");
    line.addValue("baud", "N");
    if (!line.parse(args))
        return line.exitCode();
    Options o;
    o.db = line.value("db");
    if (line.isSet("operator"))
        o.operatorName = line.value("operator");
    o.product = line.value("product");
    o.print = line.isSet("print");
    o.journal = line.isSet("journal");
    o.scaleLink = line.value("scale-link");
    o.scaleType = line.value("scale-type");
    if (line.isSet("baud"))
        o.baud = line.value("baud");
    // A whole number of at least 0, when the option is given.
    const auto count = [&line](const char *option, auto *to) {
        if (!line.isSet(option))
            return true;
        bool ok = false;
        const long long n = line.value(option).toLongLong(&ok);
        if (!ok || n < 0)
            return false;
        *to = std::remove_pointer_t<decltype(to)>(n);
        return true;
    };
    if (!count("weighings", &o.weighings) || !count("interval-ms", &o.intervalMs))
        return line.usageError(QStringLiteral("--weighings and --interval-ms take a whole number of 0 or more"));
    if (line.isSet("scale-type") && o.scaleType != QLatin1String("TEM") && o.scaleType != QLatin1String("CAS"))
        return line.usageError(QStringLiteral("--scale-type is TEM or CAS"));
    if (o.db.isEmpty() || o.scaleLink.isEmpty() != o.scaleType.isEmpty())
        return line.usageError(QStringLiteral("--db is needed, and --scale-link and --scale-type go together"));
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP end the run: the event loop stops between two
    // commands, then the connections commit and detach as the run ends.
    shell::TerminationSignals termination([](int signal) {
        g_ending = true;
        say(QStringLiteral("ended by %1").arg(QLatin1String(shell::TerminationSignals::name(signal))));
        QCoreApplication::exit(0);
    });

    store::ConnectionSettings settings;
    try {
        store::prepareEmbeddedEngine();
        settings = store::ConnectionSettings::load();
    } catch (const store::DbError &e) {
        say(QStringLiteral("error ") + e.message());
        return 1;
    }
    settings.defaultDatabase = o.db;

    // The login screen's connection, then the working database VERI.YOL names.
    store::StationData data;
    try {
        data.openLogin(settings);
        const QString shown = data.databasePath.isEmpty() ? QString() : data.databasePath.text(QStringLiteral("YOL"));
        data.openWorking(shell::workingDatabasePath(shown, settings.defaultDatabase), settings);
        if (!data.qb.isOpen())
            data.qb.open();
        if (o.journal && !store::isLocalDatabase(data.working.databaseName()))
            data.journal = std::make_unique<store::Journal>();
    } catch (const std::exception &e) {
        say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }

    Station station(o, data);
    station.start();
    say(QStringLiteral("ready"));
    // A journal left full by the last run goes to the server first.
    if (data.journal)
        QTimer::singleShot(0, &station, [&station] { station.labelling().sendJournal(); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &station, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            if (o.weighings <= 0)
                QCoreApplication::quit(); // end of the commands
            return;
        }
        pending.append(buf, int(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            station.command(line);
        }
    });
    station.runWeighings();
    return QCoreApplication::exec();
}

} // namespace

VELMORA_TOOL_COMMAND(station, "station", kUsage,
                     "the main screen's weighing work without a window: stores weighings with F7, "
                     "commands on stdin (save, print, connect, disconnect, send TEXT, reading, quit)",
                     true, run, true);
