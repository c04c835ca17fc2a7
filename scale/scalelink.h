// The scale link of the main screen: the serial port of the scale, the weight
// poll, the automatic transfer, the "$" request to "CAS" scales, sending values
// to the scale, the connection controls and the scale settings panel. It works
// on the screen's board by component name (scale/scalenames.h) and registers
// its handlers there; the print command uses isOpen(), openPort(), closePort(),
// pauseTransfer() and resumeTransfer().
#pragma once

#include "scale/serialport.h"
#include "scale/weightlogic.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {
class ScreenBoard;
class OperatorDialogs;
namespace store {
class StationData;
}
} // namespace velmora

namespace velmora::scale {

// Operator texts of the scale link.
namespace text {
inline const QString alreadyConnected = QStringLiteral("Comport Bağlı Durumda");
inline const QString notConnected = QStringLiteral("Comport Bağlı Durumda Değil");
inline const QString connectionFaulty = QStringLiteral(" Terazi Bağlantınız hatalı lütfen kontrol edin");
// The second line under connectionFaulty when the user may not open the device.
inline const QString noPortPermission = QStringLiteral("Seri porta erişim izni yok: kullanıcıyı dialout grubuna ekleyin");
inline const QString baudPrefix = QStringLiteral("baudrate ");
inline const QString devicePrefix = QStringLiteral("comport com ");
inline const QString openPortFirst = QStringLiteral("Önce comport ayarlarını yapın ve comportu açın");
inline const QString sendOff = QStringLiteral("Deger gönder kapalı");
inline const QString sendOnByValue = QStringLiteral("Deger gönder acık");
inline const QString sendOnByBox = QStringLiteral("Deger Gönder açık");
inline const QString requestCharacter = QStringLiteral("$");
// The line lost under an open port, and found again.
inline QString lineLost(const QString &device) { return QStringLiteral("Terazi bağlantısı koptu: ") + device; }
inline QString waitingForLine(const QString &device)
{
    return lineLost(device) + QStringLiteral(" (takılınca kendiliğinden bağlanacak)");
}
inline QString lineBack(const QString &device) { return QStringLiteral("Terazi yeniden bağlandı: ") + device; }
// The reading's state on the status line, and why F7/F8 take no weight.
inline const QString settling = QStringLiteral("Ağırlık sabitleniyor…");
QString scaleSilent(qint64 silenceLimitMs); // "TEM": no frame for longer than the limit
inline const QString casUnanswered = QStringLiteral("Terazi yanıt vermiyor: iki ağırlık isteği cevapsız kaldı");
inline const QString checkTheScale =
    QStringLiteral("Terazinin açık ve kablosunun takılı olduğunu kontrol edin; yeni ağırlık gelince tartım yapılabilir.");
inline QString overload(const QString &mark)
{
    return QStringLiteral("Terazi aşırı yükte ya da hata gösteriyor: \"%1\"; tartım yapılamaz").arg(mark);
}
inline QString wrongUnit(const QString &unit)
{
    return QStringLiteral("Terazi ağırlığı kilogram değil, \"%1\" biriminde gönderiyor: teraziyi kg'a ayarlayın").arg(unit);
}
inline const QString notSettled =
    QStringLiteral("Ağırlık sabitlenmedi: terazi 3 saniye içinde durmadı, tartım yapılmadı. Ürün durunca yeniden deneyin.");
inline const QString noReadingYet = QStringLiteral("Teraziden henüz ağırlık okunmadı");
inline const QString portClosedWhileSettling = QStringLiteral("Terazi bağlantısı kapandı: tartım yapılmadı");
// The cause under connectionFaulty when F6 cannot open the port (a device the
// user may not open: noPortPermission).
inline const QString noDeviceName = QStringLiteral("Port adı boş: terazi ayarlarında \"comport No\" yazın");
inline QString deviceMissing(const QString &device)
{
    return QStringLiteral("Cihaz bulunamadı: %1 (terazi takılı değil ya da port adı yanlış)").arg(device);
}
inline QString deviceBusy(const QString &device)
{
    return QStringLiteral("Cihaz başka bir program tarafından kullanılıyor: %1").arg(device);
}
// The last line when F6 fails while the station waits for a lost line.
inline QString stillWaiting(const QString &device)
{
    return QStringLiteral("Terazi takılınca kendiliğinden bağlanacak: ") + device;
}
// F7 and F8 without a connected scale (after the lost line's state, if any).
inline const QString noScale = QStringLiteral(
    "Terazi bağlı değil: F6 ile teraziye bağlanın ya da ağırlığı gram olarak \"Elle girilen agırlık\" kutusuna yazın");
// A scale settings field given more than its column holds.
inline QString fieldTooLong(const QString &caption, int width)
{
    return QStringLiteral("%1 alanı en çok %2 karakter alır").arg(caption).arg(width);
}
inline const QString settingsNotSaved = QStringLiteral("Terazi ayarları kaydedilmedi.");
} // namespace text

// The fields of the scale settings row: component name, caption, column and
// the column's width in characters.
struct SettingsField {
    QString name;
    QString caption;
    QString column;
    int width;
};
const std::vector<SettingsField> &settingsFields();
const SettingsField *findSettingsField(const QString &name);

// How long F7/F8 wait for a moving weight to come to rest.
constexpr qint64 kSettleLimitMs = 3000;

class ScaleLink : public QObject {
    Q_OBJECT
public:
    // Sets the design-time state of its controls on the board, registers its
    // handlers and starts the weight poll and the "CAS" request timers.
    ScaleLink(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
              QObject *parent = nullptr);
    ~ScaleLink() override;

    // --- what the print command needs
    bool isOpen() const;
    // Opens the port again with the settings of the last connection; on failure
    // shows the port's error and returns false (and, when the device is gone,
    // waits for it to come back as for a lost line).
    bool openPort();
    // Closes the port; on failure shows " Terazi Bağlantınız hatalı lütfen
    // kontrol edin" and returns false.
    bool closePort();
    // The automatic weight transfer: off until resumed.
    void pauseTransfer();
    void resumeTransfer();
    bool transferRunning() const;

    // The port settings dialog: edits the settings in place and answers true
    // for "OK". Installed by the window; without one "Comport Setup Ayarları"
    // does nothing.
    using PortSettingsEditor = std::function<bool(PortSettings &)>;
    void setPortSettingsEditor(PortSettingsEditor editor);

    // Takes the scale's weighing for F7/F8, the one step that decides which
    // weight reaches a label or the books. The frames that came since the
    // last poll are read first. A weight at rest is taken at once; a moving
    // one is waited for (up to kSettleLimitMs, "Ağırlık sabitleniyor…" on the
    // status line) and taken once at rest. `done` is called once, at once or
    // from a later poll: with an empty text when the weight was taken (the
    // weight display and the weight box hold it), otherwise with the message
    // that refuses it (stale, over the range, not in kilograms, never at rest,
    // no reading). A second call while one waits is ignored.
    using WeighingTaken = std::function<void(const QString &refusal)>;
    void takeWeighing(WeighingTaken done);
    bool takingWeighing() const { return bool(m_take); }

    // The reading now, by the link's clock.
    ReadingState readingState() const { return m_history.state(m_clock()); }
    bool weightAtRest() const { return m_history.atRest(); }
    const WeightHistory &history() const { return m_history; }
    // The silence limit and the rest rules (station.ini).
    void setFreshnessRules(const FreshnessRules &rules) { m_history.setRules(rules); }
    // Milliseconds of a monotonic clock: the frames' times, the silence and
    // the wait for rest. Tests give a clock they move by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The weight poll and the "CAS" request timers; tests stop
    // them and call pollWeight() and requestCasWeight() themselves.
    QTimer &pollTimer() { return m_pollTimer; }
    QTimer &casRequestTimer() { return m_casRequestTimer; }
    // The continuous sending timer; tests count its ticks.
    const QTimer &sendingTimer() const { return m_sendingTimer; }

    SerialPort &port() { return m_port; }
    bool continuousSending() const { return m_sendingTimer.isActive(); }
    // The device of a line that was lost and is waited for; empty otherwise.
    QString lostDevice() const { return m_lostDevice; }
    // The stable name of the device last opened (empty where the system keeps
    // none): a lost line is waited for under it too, so that the adapter is
    // found again under whatever kernel name and in whatever socket it returns.
    QString stableName() const { return m_stableName; }

    // This counter's own scale port (station.ini), opened instead of "comport
    // No" when set: on a server every counter shares the one settings row,
    // and a stable name is longer than its 20 characters. `store` keeps a
    // port chosen in the settings panel and answers an error text (empty
    // when kept).
    using StationPortStore = std::function<QString(const QString &port)>;
    void setStationPort(const QString &port, StationPortStore store = {});
    QString stationPort() const { return m_stationPort; }
    // The device F6 opens: the counter's own port, else "comport No".
    QString deviceToOpen() const;
    // A settings field given more than its column holds: said once per edit,
    // naming the field by its caption.
    void refuseLongText(const QString &field);

    // --- handlers, registered on the board (scale/scalenames.h ties each
    // control and caption to its handler) and on the timers
    void connectScale();        // opens the port with the settings row (F6)
    void disconnectScale();
    void showScaleSettings();   // the scale settings panel
    void editScaleSettings();   // the settings row editable, "Kaydet" shown
    void saveScaleSettings();   // the settings row stored and committed
    void closeScaleSettings();
    void editPortSettings();    // the port settings dialog
    void pollWeight();          // reads the port into the weight display, every 150 ms
    void enterWeight();         // the scale's or a typed weight into the manual weight box
    void transferWeight();      // the scale's weight afresh into the manual weight box
    void autoTransfer();        // transferWeight for weighed products, every second
    void clearManualWeight();   // "Terazili" clicked
    void requestCasWeight();    // "$" to a "CAS" scale, every second
    void sendValue();           // the "Gönder" value to the scale, or continuous sending off
    void sendBoxContents();     // the sending box to the scale
    void sendContinuously();    // the sending box again, every 500 ms while on
    void toggleSendingBox();    // shows or hides the sending box
    void showSendingPanel();
    void hideSendingPanel();

    // The line lost under the open port (the far end hung up, the adapter
    // pulled): closes the port as "Bağlantıyı Kes" does, empties the weight
    // box, says so once, and waits for the same device to appear again.
    void closeLostLine();
    // Every 500 ms while waiting: opens the port again once the device is back.
    void reconnectLostLine();

private:
    WeightScreen readScreen() const;
    void writeScreen(const WeightScreen &before, const WeightScreen &after);
    template <typename F> void onWeights(F &&step);
    void guarded(const std::function<void()> &step);
    void reactivateSettings();
    QString settingsText(const QString &column) const;
    void showSettingsRow();
    void fieldEdited(const QString &field, const QString &column);
    void setTerazili(bool on);
    bool send(const QString &text);
    void reportWriteError(const QString &message);
    void startContinuousSending(const QString &state);
    void stopWaitingForLine();
    void showReadingState(qint64 now);
    QString refusalFor(ReadingState state) const;
    void continueTake(qint64 now);
    void finishTake(const QString &refusal);
    void askCasScale();
    void setOwnStatus(const QString &text);
    void clearOwnStatus();
    void waitForLine(const QString &device);
    void portOpened(bool chosen = false);
    QString openFailureCause(const QString &device) const;
    void refreshPortChoices();

    ScreenBoard &m_board;
    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    SerialPort m_port;
    QTimer m_pollTimer;        // reads the port into the weight display
    QTimer m_transferTimer;    // the automatic weight transfer
    QTimer m_casRequestTimer;  // asks a "CAS" scale for its weight
    QTimer m_sendingTimer;     // the continuous sending of the sending box
    QTimer m_reconnectTimer;   // looks for a lost device
    QString m_lostDevice;
    QString m_stableName;
    QString m_stationPort;
    StationPortStore m_storeStationPort;
    QSet<QString> m_refusedFields; // fields refused as too long in this edit
    PortSettingsEditor m_portSettingsEditor;
    bool m_showingSettings = false;  // writing the settings row to the board
    bool m_showingWriteError = false; // a write error box is up
    // Whether the next read begins inside a frame whose start was not seen.
    FrameSync m_frames;
    // The reading's age, rest and state.
    WeightHistory m_history;
    Clock m_clock;
    ReadingState m_shownState = ReadingState::None;
    QString m_shownMark;
    QString m_ownStatus; // what the link itself put on the status line
    struct Take {
        WeighingTaken done;
        qint64 deadline = 0;
    };
    std::optional<Take> m_take;
};

} // namespace velmora::scale
