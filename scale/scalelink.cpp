#include "scale/scalelink.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"
#include "core/textcodec.h"
#include "scale/scalenames.h"
#include "store/datasets.h"
#include "store/errortext.h"
#include "store/store.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <cstdio>
#include <exception>

namespace velmora::scale {

using Event = ScreenBoard::Event;

namespace {


// Lines of the sending box are separated by a carriage return and a line feed.
QString withCrLf(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

// Milliseconds since the first call, on the monotonic clock.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void sayOnStandardError(const QString &message)
{
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

QString text::scaleSilent(qint64 silenceLimitMs)
{
    return QStringLiteral("Terazi yanıt vermiyor: %1 saniyeden uzun süredir ağırlık gelmiyor")
        .arg(numberToText(double(silenceLimitMs) / 1000.0));
}

const std::vector<SettingsField> &settingsFields()
{
    static const std::vector<SettingsField> fields = {
        {names::sendValueField, QStringLiteral("Gönder"), QStringLiteral("BARKODNO"), 18},
        {names::nameField, QStringLiteral("Adı"), QStringLiteral("ADI"), 30},
        {names::baudField, QStringLiteral("comport baudrate"), QStringLiteral("KASIYER"), 10},
        {names::deviceField, QStringLiteral("comport No"), QStringLiteral("TOPTANCI"), 20},
        {names::typeField, QStringLiteral("TERAZİ SEÇ"), QStringLiteral("GRUBU"), 20},
        {names::scaleType, QStringLiteral("Bağlı Terazi"), QStringLiteral("GRUBU"), 20},
    };
    return fields;
}

const SettingsField *findSettingsField(const QString &name)
{
    for (const SettingsField &f : settingsFields())
        if (f.name == name)
            return &f;
    return nullptr;
}

ScaleLink::ScaleLink(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs, QObject *parent)
    : QObject(parent), m_board(board), m_data(data), m_dialogs(dialogs), m_clock(monotonicMs)
{
    // Design-time state of the controls.
    m_board.setText(names::weightDisplay, kNoReading);
    m_board.setChecked(names::terazili, true);
    m_board.setItems(names::decimals, {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                       QStringLiteral("3")});
    m_board.setText(names::decimals, QStringLiteral("3"));
    m_board.setText(names::baudDisplay, QStringLiteral("115200"));
    m_board.setChecked(names::lamp, false);
    m_board.setVisible(names::settingsPanel, false);
    m_board.setVisible(names::settingsSave, false);
    m_board.setItems(names::typeField, {kScaleTypeTem, kScaleTypeCas});
    m_board.setVisible(names::sendingPanel, false);
    m_board.setVisible(names::sendingBox, true);
    m_board.setVisible(names::sendingBoxTitle, false);
    m_board.setChecked(names::continuousSwitch, true);
    m_board.setText(names::sendState, text::sendOff);
    m_board.setText(names::scaleStatus, QString());

    // The board may outlive the link: a handler of a destroyed link does nothing.
    const QPointer<ScaleLink> self(this);
    const auto click = [this, self](const QString &name, void (ScaleLink::*handler)()) {
        m_board.on(Event::Click, name, [self, handler] {
            if (self)
                (self.data()->*handler)();
        });
    };
    click(names::connect, &ScaleLink::connectScale);
    click(names::disconnect, &ScaleLink::disconnectScale);
    click(names::openSettingsPanel, &ScaleLink::showScaleSettings);
    click(names::settingsEdit, &ScaleLink::editScaleSettings);
    click(names::settingsSave, &ScaleLink::saveScaleSettings);
    click(names::settingsClose, &ScaleLink::closeScaleSettings);
    click(names::portSettings, &ScaleLink::editPortSettings);
    click(names::enterWeight, &ScaleLink::enterWeight);
    click(names::transferWeight, &ScaleLink::transferWeight);
    click(names::terazili, &ScaleLink::clearManualWeight);
    click(names::sendValue, &ScaleLink::sendValue);
    click(names::sendBox, &ScaleLink::sendBoxContents);
    click(names::toggleSendingBox, &ScaleLink::toggleSendingBox);
    click(names::openSendingPanel, &ScaleLink::showSendingPanel);
    click(names::closeSendingPanel, &ScaleLink::hideSendingPanel);
    for (const SettingsField &f : settingsFields()) {
        const QString field = f.name, column = f.column;
        m_board.on(Event::Change, field, [self, field, column] {
            if (self)
                self->fieldEdited(field, column);
        });
    }
    m_board.setText(names::stationPortField, QString());

    store::Dataset &settings = m_data.scaleSettings;
    QObject::connect(&settings, &store::Dataset::opened, this, &ScaleLink::showSettingsRow);
    QObject::connect(&settings, &store::Dataset::closed, this, &ScaleLink::showSettingsRow);
    QObject::connect(&settings, &store::Dataset::currentRowChanged, this, &ScaleLink::showSettingsRow);
    QObject::connect(&settings, &store::Dataset::valueChanged, this, &ScaleLink::showSettingsRow);
    QObject::connect(&m_port, &SerialPort::openChanged, this,
                     [this](bool open) { m_board.setChecked(names::lamp, open); });
    QObject::connect(&m_port, &SerialPort::lineLost, this, &ScaleLink::closeLostLine);
    showSettingsRow();

    m_pollTimer.setObjectName(names::pollTimer);
    m_transferTimer.setObjectName(names::transferTimer);
    m_casRequestTimer.setObjectName(names::casRequestTimer);
    m_sendingTimer.setObjectName(names::sendingTimer);
    m_pollTimer.setInterval(150);
    m_transferTimer.setInterval(1000);
    m_casRequestTimer.setInterval(1000);
    m_sendingTimer.setInterval(500);
    QObject::connect(&m_pollTimer, &QTimer::timeout, this, &ScaleLink::pollWeight);
    QObject::connect(&m_transferTimer, &QTimer::timeout, this, &ScaleLink::autoTransfer);
    QObject::connect(&m_casRequestTimer, &QTimer::timeout, this, &ScaleLink::requestCasWeight);
    QObject::connect(&m_sendingTimer, &QTimer::timeout, this, &ScaleLink::sendContinuously);
    // Waiting for a lost device costs one look at its path twice a second.
    m_reconnectTimer.setInterval(500);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, &ScaleLink::reconnectLostLine);
    m_pollTimer.start();
    m_casRequestTimer.start();
}

ScaleLink::~ScaleLink()
{
    m_pollTimer.stop();
    m_transferTimer.stop();
    m_casRequestTimer.stop();
    m_sendingTimer.stop();
    m_reconnectTimer.stop();
    m_port.close();
}

// ---------------------------------------------------------------- helpers

void ScaleLink::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const store::DbError &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
    } catch (const ConversionError &e) {
        m_dialogs.showMessage(e.message());
    } catch (const std::exception &e) {
        m_dialogs.showMessage(QString::fromUtf8(e.what()));
    }
}

WeightScreen ScaleLink::readScreen() const
{
    WeightScreen s;
    s.weightDisplay = m_board.text(names::weightDisplay);
    s.amountDisplay = m_board.text(names::amountDisplay);
    s.weightBox = m_board.text(names::weightBox);
    s.manualWeightBox = m_board.text(names::manualWeightBox);
    s.amountBox = m_board.text(names::amountBox);
    s.rawChunk = m_board.text(names::rawChunkBox);
    s.decimals = m_board.text(names::decimals);
    s.scaleType = m_board.text(names::scaleType);
    s.price = m_board.text(names::price);
    s.saleType = m_board.text(names::saleType);
    s.mode = m_board.text(names::productMode);
    s.terazili = m_board.checked(names::terazili);
    s.portOpen = m_port.isOpen();
    if (s.portOpen) {
        const ReadingState state = m_history.state(m_clock());
        s.readingUsable = state != ReadingState::Stale && state != ReadingState::Overload
            && state != ReadingState::WrongUnit;
    }
    return s;
}

// Writes only what the step changed: a dialog inside the step lets the timers
// run, and what they wrote meanwhile stays.
void ScaleLink::writeScreen(const WeightScreen &before, const WeightScreen &after)
{
    const auto put = [this](const QString &name, const QString &was, const QString &now) {
        if (was != now)
            m_board.setText(name, now);
    };
    put(names::rawChunkBox, before.rawChunk, after.rawChunk);
    put(names::weightDisplay, before.weightDisplay, after.weightDisplay);
    put(names::weightBox, before.weightBox, after.weightBox);
    put(names::manualWeightBox, before.manualWeightBox, after.manualWeightBox);
    put(names::amountBox, before.amountBox, after.amountBox);
    put(names::amountDisplay, before.amountDisplay, after.amountDisplay);
}

template <typename F> void ScaleLink::onWeights(F &&step)
{
    guarded([&] {
        const WeightScreen before = readScreen();
        WeightScreen s = before;
        step(s);
        writeScreen(before, s);
    });
}

QString ScaleLink::settingsText(const QString &column) const
{
    const store::Dataset &ds = m_data.scaleSettings;
    if (!ds.isOpen() || ds.isEmpty())
        return QString();
    return ds.text(column);
}

void ScaleLink::showSettingsRow()
{
    if (m_showingSettings)
        return;
    m_showingSettings = true;
    guarded([this] {
        for (const SettingsField &f : settingsFields())
            m_board.setText(f.name, settingsText(f.column));
    });
    m_showingSettings = false;
}

// An edit in a field of the settings row goes to the dataset while the row is
// being edited (after "Düzenle").
void ScaleLink::fieldEdited(const QString &field, const QString &column)
{
    if (m_showingSettings)
        return;
    store::Dataset &ds = m_data.scaleSettings;
    if (!ds.isOpen())
        return;
    const auto state = ds.state();
    if (state != store::Dataset::State::Edit && state != store::Dataset::State::Insert)
        return;
    guarded([&] {
        // Names in composed form; the device name's bytes stay as typed.
        const QString typed = m_board.text(field);
        QString text = column == QLatin1String("TOPTANCI") ? typed : composedText(typed);
        // The field takes at most its column's width.
        const SettingsField *f = findSettingsField(field);
        if (f && text.size() > f->width) {
            text.truncate(f->width);
            m_showingSettings = true;
            m_board.setText(field, text);
            m_showingSettings = false;
            refuseLongText(field);
        }
        if (ds.text(column) != text) {
            m_showingSettings = true; // the echo of our own change
            try {
                ds.setValue(column, text);
            } catch (...) {
                m_showingSettings = false;
                throw;
            }
            m_showingSettings = false;
            // Fields showing the same column follow.
            for (const SettingsField &other : settingsFields())
                if (other.column == column && other.name != field) {
                    m_showingSettings = true;
                    m_board.setText(other.name, text);
                    m_showingSettings = false;
                }
        }
    });
}

void ScaleLink::reactivateSettings()
{
    if (m_data.working.isOpen() && !m_data.scaleSettings.isOpen())
        m_data.scaleSettings.open();
}

void ScaleLink::setTerazili(bool on)
{
    if (m_board.checked(names::terazili) == on)
        return;
    m_board.setChecked(names::terazili, on);
    clearManualWeight(); // the switch changing is a click on it
}

bool ScaleLink::send(const QString &text)
{
    if (m_port.writeText(text))
        return true;
    if (m_port.hungUp()) {
        closeLostLine(); // one message for the lost line, not one per write
        return false;
    }
    reportWriteError(m_port.lastError());
    return false;
}

// One write error box at a time: the timers keep writing while it is up.
void ScaleLink::reportWriteError(const QString &message)
{
    if (m_showingWriteError)
        return;
    m_showingWriteError = true;
    m_dialogs.showMessage(message);
    m_showingWriteError = false;
}

// ---------------------------------------------------------------- printing

bool ScaleLink::isOpen() const { return m_port.isOpen(); }

bool ScaleLink::openPort()
{
    if (m_port.isOpen())
        return true;
    if (m_port.open()) {
        portOpened();
        return true;
    }
    // The device went away while the print had the port closed: its last
    // weight goes with it, and the station waits for it as for a line lost
    // under the open port.
    const QString device = m_port.settings().deviceName;
    if (m_port.openFailure() == SerialPort::OpenFailure::Missing) {
        m_board.setText(names::weightDisplay, kNoReading);
        m_board.setText(names::weightBox, QString());
        m_board.setText(names::manualWeightBox, QString());
        waitForLine(device);
    }
    m_dialogs.showMessage(m_port.lastError());
    return false;
}

bool ScaleLink::closePort()
{
    if (m_port.close())
        return true;
    m_dialogs.showMessage(text::connectionFaulty);
    return false;
}

void ScaleLink::pauseTransfer() { m_transferTimer.stop(); }

void ScaleLink::resumeTransfer()
{
    if (!m_transferTimer.isActive())
        m_transferTimer.start();
}

bool ScaleLink::transferRunning() const { return m_transferTimer.isActive(); }

void ScaleLink::setPortSettingsEditor(PortSettingsEditor editor) { m_portSettingsEditor = std::move(editor); }

// ---------------------------------------------------------------- connection

QString ScaleLink::deviceToOpen() const
{
    return m_stationPort.trimmed().isEmpty() ? settingsText(QStringLiteral("TOPTANCI")) : m_stationPort.trimmed();
}

QString ScaleLink::openFailureCause(const QString &device) const
{
    switch (m_port.openFailure()) {
    case SerialPort::OpenFailure::NoName: return text::noDeviceName;
    case SerialPort::OpenFailure::Missing: return text::deviceMissing(device);
    case SerialPort::OpenFailure::NoPermission: return text::noPortPermission;
    case SerialPort::OpenFailure::Busy: return text::deviceBusy(device);
    case SerialPort::OpenFailure::Other:
    case SerialPort::OpenFailure::None: break;
    }
    return m_port.lastError();
}

// F6. While a lost line is waited for, F6 tries at once (with the settings as
// they are now) and says how it went; a failure keeps the waiting.
void ScaleLink::connectScale()
{
    guarded([this] {
        if (m_port.isOpen()) {
            m_dialogs.showMessage(text::alreadyConnected);
            return;
        }
        const bool waiting = !m_lostDevice.isEmpty();
        m_reconnectTimer.stop(); // F6 tries now; the timer must not move the port meanwhile
        m_board.setText(names::weightDisplay, QString());
        reactivateSettings();
        const QString baud = settingsText(QStringLiteral("KASIYER"));
        m_board.setText(names::baudDisplay, baud);
        m_dialogs.showMessage(text::baudPrefix + baud);
        m_port.setBaudRate(baudRateFromText(baud, m_port.settings().customBaudRate));
        const QString device = deviceToOpen();
        m_dialogs.showMessage(text::devicePrefix + device);
        if (m_port.isOpen()) // opened meanwhile
            return;
        m_port.setDeviceName(device);
        if (!m_port.open()) {
            QString message = text::connectionFaulty + QLatin1Char('\r') + openFailureCause(device);
            if (waiting) {
                if (m_port.openFailure() == SerialPort::OpenFailure::Missing)
                    m_board.setText(names::weightDisplay, kNoReading);
                waitForLine(device);
                message += QLatin1Char('\r') + text::stillWaiting(device);
            }
            sayOnStandardError(message);
            m_dialogs.showMessage(message);
            return;
        }
        portOpened(true);
        setTerazili(true);
        if (waiting)
            m_board.setText(names::scaleStatus, text::lineBack(device));
    });
}

// `chosen`: F6 opened the device the settings name (another adapter, maybe),
// whose stable name replaces the last one even when it has none; a reopen
// keeps the one it had while the system is still making the new link.
void ScaleLink::portOpened(bool chosen)
{
    m_frames.portOpened();
    m_history.portOpened(m_clock());
    m_reconnectTimer.stop();
    m_lostDevice.clear();
    m_board.setText(names::scaleStatus, QString());
    const QString stable = stableNameOf(m_port.settings().deviceName);
    if (chosen || !stable.isEmpty())
        m_stableName = stable;
}

void ScaleLink::setStationPort(const QString &port, StationPortStore store)
{
    m_stationPort = port.trimmed();
    m_storeStationPort = std::move(store);
    m_board.setText(names::stationPortField, m_stationPort);
}

void ScaleLink::refuseLongText(const QString &field)
{
    const SettingsField *f = findSettingsField(field);
    if (!f || m_refusedFields.contains(field))
        return;
    m_refusedFields.insert(field);
    m_dialogs.showMessage(text::fieldTooLong(f->caption, f->width));
}

// The ports present offered in "Bu kasanın portu", the counter's own port shown.
void ScaleLink::refreshPortChoices()
{
    QStringList choices{QString()};
    choices << serialPortsPresent();
    if (!m_stationPort.isEmpty() && !choices.contains(m_stationPort))
        choices << m_stationPort;
    m_board.setItems(names::stationPortField, choices);
    m_board.setText(names::stationPortField, m_stationPort);
}

void ScaleLink::disconnectScale()
{
    guarded([this] {
        stopWaitingForLine(); // the operator takes the scale off: nothing to wait for
        if (!m_port.isOpen()) {
            m_dialogs.showMessage(text::notConnected);
            return;
        }
        if (!m_port.close()) {
            m_dialogs.showMessage(text::connectionFaulty);
            return;
        }
        m_board.setText(names::weightDisplay, kNoReading);
        setTerazili(false);
    });
}

void ScaleLink::showScaleSettings()
{
    guarded([this] {
        reactivateSettings();
        m_refusedFields.clear();
        refreshPortChoices();
        m_board.setVisible(names::settingsPanel, true);
    });
}

void ScaleLink::editScaleSettings()
{
    guarded([this] {
        m_refusedFields.clear();
        const QString typed = m_board.text(names::stationPortField);
        refreshPortChoices(); // what is plugged in now
        m_board.setText(names::stationPortField, typed);
        store::Dataset &ds = m_data.scaleSettings;
        if (ds.isEmpty())
            ds.append();
        else
            ds.edit();
        m_board.setFocus(names::deviceField);
        m_board.setVisible(names::settingsSave, true);
    });
}

// The row is stored and committed (a save that reaches no row is refused and
// stays pending, "Kaydet" shown); then this counter's own port.
void ScaleLink::saveScaleSettings()
{
    store::Dataset &ds = m_data.scaleSettings;
    try {
        if (ds.state() == store::Dataset::State::Edit || ds.state() == store::Dataset::State::Insert)
            ds.post();
        ds.applyAndCommit();
        ds.refresh();
    } catch (const std::exception &e) {
        const QString message = text::settingsNotSaved + QLatin1Char('\r') + store::operatorMessage(e);
        sayOnStandardError(message);
        m_dialogs.showMessage(message);
        return;
    }
    const QString port = m_board.text(names::stationPortField).trimmed();
    if (port != m_stationPort) {
        const QString failure = m_storeStationPort ? m_storeStationPort(port) : QString();
        if (!failure.isEmpty()) {
            m_dialogs.showMessage(text::settingsNotSaved + QLatin1Char('\r') + failure);
            return;
        }
        m_stationPort = port;
    }
    m_refusedFields.clear();
    m_board.setVisible(names::settingsSave, false);
}

void ScaleLink::closeScaleSettings() { m_board.setVisible(names::settingsPanel, false); }

void ScaleLink::editPortSettings()
{
    if (!m_portSettingsEditor)
        return;
    PortSettings s = m_port.settings();
    if (m_portSettingsEditor(s))
        m_port.setSettings(s);
}

// ---------------------------------------------------------------- weights

void ScaleLink::pollWeight()
{
    if (!m_port.isOpen()) {
        showReadingState(0);
        if (m_take)
            finishTake(text::portClosedWhileSettling);
        return;
    }
    const qint64 now = m_clock();
    const QString chunk = m_port.readText();
    // Only whole frames are read: a read that begins inside a frame is read
    // from its first frame end on.
    onWeights([&](WeightScreen &s) {
        m_history.setScaleType(s.scaleType);
        scale::pollWeight(s, m_history, chunk, now, m_frames.frontCut());
    });
    m_frames.read(chunk);
    if (m_port.hungUp()) {
        closeLostLine();
        return;
    }
    showReadingState(now);
    if (m_take)
        continueTake(now);
}


// A stale weight stays on the display, greyed, with the amount; the status
// line says why the reading is no weight to take.
void ScaleLink::showReadingState(qint64 now)
{
    const ReadingState state = m_port.isOpen() ? m_history.state(now) : ReadingState::None;
    if (state == m_shownState && m_history.mark() == m_shownMark)
        return;
    const bool old = state == ReadingState::Stale;
    if (m_board.enabled(names::weightDisplay) == old) {
        m_board.setEnabled(names::weightDisplay, !old);
        m_board.setEnabled(names::amountDisplay, !old);
    }
    m_shownState = state;
    m_shownMark = m_history.mark();
    if (m_take)
        return; // "Ağırlık sabitleniyor…" stays until the weighing is taken or refused
    const QString why = refusalFor(state);
    if (why.isEmpty())
        clearOwnStatus();
    else
        setOwnStatus(why.section(QLatin1Char('\n'), 0, 0));
}

QString ScaleLink::refusalFor(ReadingState state) const
{
    switch (state) {
    case ReadingState::Stale:
        return (m_history.cas() ? text::casUnanswered : text::scaleSilent(m_history.rules().silenceLimitMs))
            + QLatin1Char('\n') + text::checkTheScale;
    case ReadingState::Overload: return text::overload(m_history.mark());
    case ReadingState::WrongUnit: return text::wrongUnit(m_history.mark());
    case ReadingState::None:
    case ReadingState::Fresh: break;
    }
    return QString();
}

void ScaleLink::setOwnStatus(const QString &status)
{
    m_ownStatus = status;
    m_board.setText(names::scaleStatus, status);
}

void ScaleLink::clearOwnStatus()
{
    if (!m_ownStatus.isEmpty() && m_board.text(names::scaleStatus) == m_ownStatus)
        m_board.setText(names::scaleStatus, QString());
    m_ownStatus.clear();
}

// ---------------------------------------------------------------- taking the weighing

void ScaleLink::takeWeighing(WeighingTaken done)
{
    if (m_take)
        return; // one weighing at a time: the first key is still waiting
    if (!m_port.isOpen()) {
        done(text::portClosedWhileSettling);
        return;
    }
    // What the scale sent up to the key press.
    pollWeight();
    if (!m_port.isOpen()) {
        done(text::portClosedWhileSettling);
        return;
    }
    const qint64 now = m_clock();
    m_take = Take{std::move(done), now + kSettleLimitMs};
    continueTake(now);
    if (!m_take)
        return;
    setOwnStatus(text::settling);
    if (m_history.cas() && !m_history.awaitingAnswer())
        askCasScale(); // the last two answers differ: ask again at once
}

void ScaleLink::continueTake(qint64 now)
{
    const ReadingState state = m_history.state(now);
    const QString refusal = refusalFor(state);
    if (!refusal.isEmpty())
        return finishTake(refusal);
    if (state == ReadingState::Fresh && m_history.atRest())
        return finishTake(QString());
    if (now >= m_take->deadline)
        return finishTake(state == ReadingState::None ? text::noReadingYet : text::notSettled);
    if (m_history.cas() && !m_history.awaitingAnswer())
        askCasScale(); // an answer came, and it did not agree: ask again at once
}

void ScaleLink::finishTake(const QString &refusal)
{
    WeighingTaken done = std::move(m_take->done);
    m_take.reset();
    if (m_board.text(names::scaleStatus) == text::settling)
        clearOwnStatus();
    // The state's own line again (the silence, the mark or the unit).
    m_shownState = ReadingState::None;
    m_shownMark.clear();
    showReadingState(m_clock());
    done(refusal);
}

// ---------------------------------------------------------------- a lost line

void ScaleLink::closeLostLine()
{
    if (!m_port.isOpen())
        return;
    const QString device = m_port.settings().deviceName;
    m_port.close(); // the device is gone: whatever closing reports, the port is closed
    m_board.setText(names::weightDisplay, kNoReading);
    m_board.setText(names::weightBox, QString());
    // The last weight is gone with the line, also when "Terazili" was off
    // (clearing the switch then empties nothing): F8 must not print it.
    m_board.setText(names::manualWeightBox, QString());
    setTerazili(false);
    waitForLine(device);
    m_dialogs.showMessage(text::lineLost(device));
}

// The adapter is looked for under its stable name first (it may come back
// under another kernel name, or another device may take its old one), then
// under the name it was lost by.
void ScaleLink::reconnectLostLine()
{
    if (m_lostDevice.isEmpty() || m_port.isOpen()) {
        m_reconnectTimer.stop();
        return;
    }
    QStringList candidates;
    if (!m_stableName.isEmpty())
        candidates << m_stableName;
    if (!candidates.contains(m_lostDevice))
        candidates << m_lostDevice;
    for (const QString &device : candidates) {
        if (!QFileInfo::exists(device))
            continue; // not back yet
        m_port.setDeviceName(device);
        if (!m_port.open())
            continue;
        portOpened();
        m_board.setText(names::weightDisplay, QString());
        setTerazili(true);
        m_board.setText(names::scaleStatus, text::lineBack(device));
        return;
    }
}

void ScaleLink::waitForLine(const QString &device)
{
    if (device.trimmed().isEmpty())
        return;
    m_lostDevice = device;
    m_board.setText(names::scaleStatus, text::waitingForLine(device));
    m_reconnectTimer.start();
}

void ScaleLink::stopWaitingForLine()
{
    m_reconnectTimer.stop();
    m_lostDevice.clear();
    m_board.setText(names::scaleStatus, QString());
}

void ScaleLink::enterWeight()
{
    onWeights([this](WeightScreen &s) { scale::enterWeight(s, m_dialogs); });
}

void ScaleLink::transferWeight()
{
    onWeights([this](WeightScreen &s) { scale::transferWeight(s, m_dialogs); });
}

void ScaleLink::autoTransfer()
{
    onWeights([this](WeightScreen &s) { scale::autoTransfer(s, m_dialogs); });
}

void ScaleLink::clearManualWeight() { m_board.setText(names::manualWeightBox, QString()); }

// ---------------------------------------------------------------- sending

void ScaleLink::requestCasWeight()
{
    if (!m_port.isOpen() || m_board.text(names::scaleType) != kScaleTypeCas)
        return;
    // What came before the request is read first, so that the answer begins
    // a read of its own (also the first answer after the port was opened).
    pollWeight();
    if (m_port.isOpen())
        askCasScale();
}

void ScaleLink::askCasScale()
{
    m_history.setScaleType(kScaleTypeCas);
    if (send(text::requestCharacter))
        m_history.requestSent();
}

void ScaleLink::startContinuousSending(const QString &state)
{
    if (!m_sendingTimer.isActive())
        m_sendingTimer.start();
    m_board.setText(names::sendState, state);
}

void ScaleLink::sendValue()
{
    if (!m_port.isOpen()) {
        m_dialogs.showMessage(text::openPortFirst);
        return;
    }
    m_board.setText(names::sendingBox, m_board.text(names::sendValueField));
    if (m_board.checked(names::continuousSwitch) && !m_sendingTimer.isActive()) {
        send(withCrLf(m_board.text(names::sendingBox)));
        startContinuousSending(text::sendOnByValue);
    } else if (m_sendingTimer.isActive()) {
        m_sendingTimer.stop();
        m_board.setText(names::sendState, text::sendOff);
    }
}

void ScaleLink::sendBoxContents()
{
    if (!m_port.isOpen()) {
        m_dialogs.showMessage(text::openPortFirst);
        return;
    }
    send(withCrLf(m_board.text(names::sendingBox)));
    if (m_board.checked(names::continuousSwitch)) {
        m_board.setText(names::sendingBox, m_board.text(names::sendValueField));
        startContinuousSending(text::sendOnByBox);
    }
}

void ScaleLink::sendContinuously()
{
    if (m_port.isOpen())
        send(withCrLf(m_board.text(names::sendingBox)));
}

void ScaleLink::toggleSendingBox()
{
    const bool show = !m_board.visible(names::sendingBoxTitle);
    m_board.setVisible(names::sendingBox, show);
    m_board.setVisible(names::sendingBoxTitle, show);
}

void ScaleLink::showSendingPanel()
{
    if (!m_board.visible(names::sendingPanel))
        m_board.setVisible(names::sendingPanel, true);
}

void ScaleLink::hideSendingPanel() { m_board.setVisible(names::sendingPanel, false); }

} // namespace velmora::scale
