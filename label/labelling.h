// The labelling part of the main screen `TfrmBarkod`: product selection and
// search, composing the label, the quantity prompt, the label layout, printing
// (preview and printer) and the weighing record. Registers its handlers on the
// main screen's board; works through the product list `qb`, the product
// maintenance dataset `sm` and the weighing records `kayg`. It lives as long
// as the board it registered its handlers on.
//
// What the rest of the main screen does with it: the start-up sequence sets
// the currency suffix ("TL", setCurrencySuffix) and runs "Etiket Yazmak İçin
// Aktar " (composeLabel, a click on Button5); the start-up timer selects "Tartılı İşlem" with
// setModeWithoutChange; "Etiket Ayar Ekranı" opens TfrmAyar::open (view);
// "Printer Ayarları" edits QtLabelOutput::printer().
#pragma once

#include "core/dialogs.h"
#include "core/screenboard.h"
#include "label/composer.h"
#include "label/labelreport.h"
#include "label/layout.h"
#include "label/output.h"
#include "label/weighing.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::store {
class StationData;
class FieldLink;
} // namespace velmora::store
namespace velmora::scale {
class ScaleLink;
}

namespace velmora::label {

inline const QString kNotFound = QStringLiteral("bulunamadı");
inline const QString kEnterBarcode = QStringLiteral("Barkod Değerini Giriniz...");
inline const QString kCurrencySuffix = QStringLiteral("TL");
// Printing with the scale connected, before anything is stored.
inline const QString kNoReadingYet = QStringLiteral("Teraziden henüz ağırlık okunmadı");
// A printer failure after the weighing was stored (the failure follows).
// A weighing the database refused, before the refusal's cause.
inline const QString kWeighingNotStored = QStringLiteral("Tartım kaydedilmedi.");
inline const QString kStoredNotPrinted = QStringLiteral("tartım kaydedildi, etiket yazdırılamadı");
// A reading of 0 kg: nothing is stored, nothing printed.
inline const QString kZeroWeighing = QStringLiteral("Ağırlık 0,000 kg ile tartım kaydedilmez: en az 0,001 kg");
// A weighing whose commit went unanswered (the connection was lost): said at
// the loss (kUncertainWeighing, the note, the engine's text), and once the
// connection is back and the weighing was looked up (stored or not stored).
inline const QString kUncertainWeighing = QStringLiteral("Tartım kaydının sonucu belirsiz, sunucu bağlantısı bekleniyor…");
QString uncertainWeighingNote(qint64 kayIdn);
// The server refused the counters' tables: F7 and F8 refuse while it is away.
inline const QString kJournalUnusable =
    QStringLiteral("Sunucu kasa tablolarını kabul etmedi; sunucu yokken tartım kaydedilemeyecek.");
// The main screen's line while weighings wait in the counter's journal.
QString journalWaitingLine(int count);
QString uncertainWeighingStored(const QString &productName, const QString &weight, qint64 kayIdn);
QString uncertainWeighingNotStored(const QString &productName, const QString &weight, qint64 kayIdn);

// The mode statements of the product list.
QString modeStatement(const QString &mode); // empty for a text that is none of the five

// What the print command needs of the scale link.
class ScaleControl {
public:
    virtual ~ScaleControl() = default;
    virtual bool isOpen() const = 0;
    virtual bool openPort() = 0;  // shows its own error; false when it failed
    virtual bool closePort() = 0; // shows its own error; false when it failed
    virtual void pauseTransfer() = 0;
    virtual void resumeTransfer() = 0;
    // Takes the scale's weighing for F7/F8 (see scale::ScaleLink::takeWeighing):
    // `done` gets an empty text when the weight on the screen may be taken,
    // else the message that refuses it. Without a rule of its own the
    // weight on the screen is taken as it stands.
    virtual void takeWeighing(std::function<void(const QString &refusal)> done) { done(QString()); }
    // The device of a lost line the link waits for; empty otherwise.
    virtual QString lostDevice() const { return QString(); }
    // False for a station that has no scale at all (velmora-tool).
    virtual bool present() const { return true; }
};

// A station without a scale (velmora-tool): the port is never open.
class NoScale : public ScaleControl {
public:
    bool isOpen() const override { return false; }
    bool present() const override { return false; }
    bool openPort() override { return false; }
    bool closePort() override { return true; }
    void pauseTransfer() override {}
    void resumeTransfer() override {}
};

class Labelling : public QObject {
    Q_OBJECT
public:
    enum class Destination { Preview, Printer };

    Labelling(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs, scale::ScaleLink &scale,
              LabelOutput &output, QObject *parent = nullptr);
    Labelling(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs, ScaleControl &scale,
              LabelOutput &output, QObject *parent = nullptr);
    ~Labelling() override;

    // "Settings.ini": the file set here, or the station's own (stationLayoutPath(),
    // which puts the factory layout in place when there is none).
    QString layoutPath() const;
    void setLayoutPath(const QString &path) { m_layoutPath = path; }
    const LabelLayout &layout() const { return m_layout; }

    // The hidden print parameters and the switches, as the board holds them.
    LabelPrintParams printParams() const;
    LabelSwitches switches() const;
    // What the layout window draws (label/labellingpreview.cpp): the label of
    // the product shown, composed from the screen as the print command
    // composes it, without touching the screen (layoutLabelRow); and the
    // label printer's resolution, 0 when the printer does not say.
    LabelRow layoutLabel() const;
    double printerDpi() const;
    LabelReport &labelReport() { return m_report; }

    QString currencySuffix() const { return m_currencySuffix; }
    void setCurrencySuffix(const QString &s) { m_currencySuffix = s; }
    bool portClosedForPrinting() const { return m_portClosedForPrinting; }

    // Sets the mode selector's text without the mode change (start-up timer).
    void setModeWithoutChange(const QString &mode);

    // --- handlers (registered on the board; label/labelnames.h ties each
    // control and caption to its handler; composeLabel and enterQuantity
    // below are handlers too)
    // Lists the products of the chosen mode and empties the boxes and fields.
    void changeMode();
    // Asks for a name or a barcode and moves the product list to it.
    void searchProductByName();
    void searchProductByBarcode();
    // Another product is current: the price line gets its currency suffix again.
    void restoreCurrencySuffix();
    // Empties the label fields and puts the cursor on the barcode field.
    void clearLabelFields();
    // The print command to the printer (F8) and to the preview.
    void printLabel() { printLabel(Destination::Printer); }
    void previewLabel() { printLabel(Destination::Preview); }
    // Stores the weighing record (F7): with the scale connected, of the
    // weighing the scale link takes (fresh, at rest, in range, in kilograms).
    void storeWeighing();
    // Whether F7 or F8 waits for the scale's weight to come to rest.
    bool takingWeighing() const { return m_takingWeighing; }

    // What became of a weighing record.
    enum class SaveResult {
        Stored,
        Refused,   // not stored (the operator was told why)
        Uncertain, // the connection was lost during the commit: told once it is back
        Journaled, // the server is away: kept in the counter's journal until it is back
    };
    // Weighings whose commit went unanswered, waiting for the connection.
    int uncertainWeighings() const { return int(m_uncertain.size()); }

    // The operations behind them.
    // Fills the label fields from the current product and the weighing boxes
    // ("Etiket Yazmak İçin Aktar "); says why when it stops.
    ComposeResult::Stop composeLabel();
    // Asks for the length or the count when the mode and the product take one.
    void enterQuantity();
    // Reads "Settings.ini" into the layout; false (after the message) on a conversion error.
    bool readLabelLayout();
    // The print command. With the scale connected it takes the scale's
    // reading and stores the weighing record, but only once everything that
    // can stop the print has been checked (the reading, the composition, the
    // barcode value, the layout, a readable symbol inside the label): a print
    // that stops stores nothing, and the record carries the weight and the
    // amount the label carries.
    void printLabel(Destination destination);
    // The print command once the weighing is taken (or without a scale).
    void printTakenWeighing(Destination destination);
    // The weighing record of the screen as it stands, or nothing after the
    // message that refuses it ("prtkpl", a value that does not convert).
    std::optional<WeighingRow> weighingFromScreen();
    // Stores a weighing record (refused at once while the connection is
    // lost); anything but Stored comes after the operator's message.
    SaveResult storeWeighing(const WeighingRow &row);
    // Sends the journal's weighings to the working server (on a connection of
    // its own); what is left is tried again a little later.
    void sendJournal();
    // How many weighings the journal holds (0 without one).
    int journalWaitingCount() const;

Q_SIGNALS:
    // KAY_IDN and the weight as stored (also for an uncertain weighing found stored).
    void weighingStored(qint64 kayIdn, const QString &weight);
    // Not stored; kayIdn 0 when none was taken from the generator.
    void weighingRefused(qint64 kayIdn);
    void weighingUncertain(qint64 kayIdn);
    // A print command sent its label to the output.
    void labelPrinted();
    // Kept in the counter's journal with this sequence number.
    void weighingJournaled(qint64 sequence);
    // The number of weighings the journal holds changed (stored or sent).
    void journalWaiting(int count);

private:
    void init();
    // After the connection is back: looks each uncertain weighing up and
    // tells the operator whether it was stored. A KAY_IDN alone does not
    // tell: the server keeps a generator's new values only with a commit, so
    // after a restart the value of a weighing that never committed is given
    // out again, and another counter may have stored its own weighing under
    // it meanwhile. The row must also hold this weighing's time, operator,
    // product and amount.
    void settleUncertainWeighings();
    // F7 and F8 with a journal: online with the weighing's pair, or into
    // the journal when the server is away or its answer never comes.
    SaveResult storeWithJournal(const WeighingRow &row);
    // Without a journal: refused while the connection is lost.
    SaveResult storeOnline(const WeighingRow &row);
    LabelProduct currentProduct() const;
    ComposeInput composeInputFromScreen() const;
    void search(const QString &caption, const QString &prompt, const QString &column);
    void emptyLabelFields();
    LabelRow currentRow() const;

    ScreenBoard &m_board;
    store::StationData &m_data;
    OperatorDialogs &m_dialogs;
    std::unique_ptr<ScaleControl> m_ownedScale;
    ScaleControl &m_scale;
    LabelOutput &m_output;
    std::unique_ptr<store::FieldLink> m_fields;
    LabelReport m_report;
    LabelLayout m_layout;
    QString m_layoutPath;
    QString m_currencySuffix;
    struct Uncertain {
        StoredWeighing weighing;
        WeighingRow row;
    };
    std::vector<Uncertain> m_uncertain;
    bool m_portClosedForPrinting = false;
    bool m_silentMode = false;
    bool m_printing = false;
    bool m_takingWeighing = false;
    bool m_registered = false; // the station registered on the working server
    bool m_journalRefused = false; // the server refused the counters' tables
    bool m_sending = false;
};

} // namespace velmora::label
