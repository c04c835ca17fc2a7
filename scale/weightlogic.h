// The weighing values of the main screen and what the scale link does to them:
// the weight poll, "Ağırlık Gir", "Ağırlgı Etikete Aktar", the automatic
// transfer and the "Terazili" switch. Pure functions over texts, so that the
// screen, velmora-tool weigh, the tests and the fuzz target share them.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {
class OperatorDialogs;
}

namespace velmora::scale {

// The no-reading marker of the weight display.
inline const QString kNoReading = QStringLiteral("prtkpl");
inline const QString kScaleTypeCas = QStringLiteral("CAS");
inline const QString kScaleTypeTem = QStringLiteral("TEM");
inline const QString kSaleTypeKilo = QStringLiteral("KİLO");
inline const QString kModeWeighed = QStringLiteral("Tartılı İşlem");
inline const QString kEnterWeightCaption = QStringLiteral("ÜRÜNÜN AGIRLIGINI GİRİN");
inline const QString kEnterWeightPrompt = QStringLiteral("GRAM olarak agirligi girin");

// The texts of the main screen the weighing works on (component names beside).
struct WeightScreen {
    QString weightDisplay = kNoReading; // Label32 "Ağırlık"
    QString amountDisplay;              // Label11 "Tutar"
    QString weightBox;                  // Edit15 "Agırlık"
    QString manualWeightBox;            // Edit6 "Elle girilen agırlık", whole grams
    QString amountBox;                  // Edit7 "Tutar"
    QString rawChunk;                   // Edit16, the last read, unparsed
    QString decimals = QStringLiteral("3"); // ComboBox5 "Tartı aleti Nokta Yeri"
    QString scaleType;                  // DBEdit11 "Bağlı Terazi"
    QString price;                      // DBEdit4 "Satış Fiyatı"
    QString saleType;                   // DBEdit5 "Satış Türü"
    QString mode;                       // ComboBox3 "İŞLEM TÜRÜ"
    bool terazili = true;               // CheckBox5 "Terazili"
    bool portOpen = false;              // the scale port
    // Whether the weight display holds a weight that may be taken: false while
    // the reading is stale, over the scale's range or not in kilograms
    // ("Ağırlık Gir" then takes nothing from the display).
    bool readingUsable = true;
};

// Strips characters of code 32 or below from both ends.
QString trimControls(const QString &text);

// The separator-removal rule: looks at positions 2, 3 and 4 (1-based) of the
// text as given, then deletes at those positions, first for ".", then for ",".
// "01.234" -> "01234", "1,250" -> "1250"; a separator further right stays.
QString removeSeparators(const QString &text);

// Which way the poll read a chunk.
enum class Branch { None, Plus, Point, Minus };

// What a frame says besides its number.
enum class FrameKind {
    None,      // no reading in it
    Weight,    // a weight in kilograms (no unit, or "kg")
    Overload,  // an overload or error mark ("OL", "-OL-", "ERR", letters in place of the number)
    WrongUnit, // a weight in another unit ("lb", "g", "oz", ...)
};

// A scale's own motion mark in front of the reading ("US,GS,+  1.064",
// "ST,GS,+  1.000").
enum class Motion { Unmarked, Unstable, Stable };

// What one frame (or the newest frame of a chunk) holds, before it is written
// to the screen.
struct Reading {
    FrameKind kind = FrameKind::None;
    Motion motion = Motion::Unmarked;
    QString mark; // Overload: the mark as sent ("OL", "-OL-", "ERR"); WrongUnit: the unit ("lb")
    Branch branch = Branch::None;
    QString field;        // the weight field, stripped (at least 5 characters)
    QString displayField; // the field as displayed (separators removed for "CAS" point readings)
    bool negative = false;
    double number = 0;    // w: the field without its first ".", signed; 0 when not a number
    // When the field without its first "." is all digits (at most 15): that
    // whole number, signed, which `number` then holds exactly.
    bool digitsOnly = false;
    qint64 digits = 0;
};

// The weight field in whole grams: the digits after its point are taken as
// that many decimals of a kilogram ("0.750" -> "0750", "12.34" -> "12340",
// "12.3" -> "12300"); a field without a point is grams as written. Empty for
// a field with more than three decimals, which holds no whole number of grams.
QString gramsText(const QString &field);

// True when a read ends with a frame end (a control character below the
// space): the next read then begins with a frame of its own.
bool endsAtFrameEnd(const QString &chunk);

// Whether the next read begins inside a frame whose start was not seen.
// Just after the port was opened that is unknown until a poll reads nothing
// (the line was quiet: nothing was under way); after a read that ended inside
// a frame, the rest of that frame comes first, however long the scale pauses.
class FrameSync {
public:
    bool frontCut() const { return m_opened || m_cut; }
    // What one poll read (possibly nothing).
    void read(const QString &chunk)
    {
        if (!chunk.isEmpty())
            m_cut = !endsAtFrameEnd(chunk);
        m_opened = false;
    }
    void portOpened()
    {
        m_opened = true;
        m_cut = false;
    }
    // A reader that starts with a frame of its own (velmora-tool weigh).
    void startAtFrame()
    {
        m_opened = false;
        m_cut = false;
    }

private:
    bool m_opened = true;
    bool m_cut = false;
};

// One whole frame (the text between two frame ends, without them). A frame
// whose end was not seen (`whole` false: the last text of a read) is read
// only when its number or mark does not reach its end.
Reading parseFrame(const QString &frame, const QString &scaleType, bool whole = true);

// The poll's reading of one chunk: its newest frame that holds a reading (a
// weight, an overload mark or a weight in another unit); sign, number, mark
// and unit all come from that one frame. FrameKind::None: nothing to show.
// Within a frame: the field is up to 8 characters from the start, taken longer when the
// number in it goes on past either end (a reading of 100 kg or more stays
// whole), and missed when it reaches the end of the chunk: the rest of a
// reading cut by the poll comes with the next read. frontCut: the chunk
// begins inside a frame whose start this poll did not see (the port was just
// opened, or the previous read ended inside a frame); everything up to its
// first frame end is that frame's tail and holds no reading.
Reading parseChunk(const QString &chunk, const QString &scaleType, bool frontCut = false);

// The amount for w and the price text at the decimal setting text
// (w × price / 10^d for d = 0..3, else 0).
double amountFor(double w, const QString &priceText, const QString &decimalsText);

// The amount to pay in whole kuruş, rounded once, half away from zero:
// `units` of the weight's last decimal (`decimals` of them: 3 for grams)
// times the price text. Worked in decimal digits, so 1234 g at 22,90 is
// 2826 kuruş however the price was typed. Nothing for a price that is not a
// number (or an amount past 15 digits).
std::optional<qint64> amountInKurus(qint64 units, int decimals, const QString &priceText);
// Kuruş as the amount display shows them: "28,26", "-0,50".
QString kurusText(qint64 kurus);

// How long a scale may stay silent before its last weight is stale, and the
// rules for a weight at rest.
struct FreshnessRules {
    // "TEM": no new whole frame for longer than this is stale; "CAS": two
    // requests in a row unanswered. 0: off (the newest frame is taken as it
    // is, and counts as at rest).
    qint64 silenceLimitMs = 1000;
    // "TEM" at rest: the last frames, at least this many of them spanning at
    // least this long, within one step of their last digit, none unstable.
    int restFrames = 3;
    qint64 restSpanMs = 500;
};

// What the scale's reading is now, for the display and for F7/F8.
enum class ReadingState {
    None,      // nothing read since the port was opened
    Fresh,     // a weight in kilograms, the scale still speaking
    Stale,     // the scale stopped speaking: the last weight is old
    Overload,  // the newest frame carries an overload or error mark
    WrongUnit, // the newest frame's weight is not in kilograms
};

// The reading's history: when the scale last spoke, its recent frames (for the
// rest rule) and, for "CAS", whether the requests are answered. Times are
// milliseconds of a monotonic clock the caller gives, so tests drive it.
class WeightHistory {
public:
    void setRules(const FreshnessRules &rules) { m_rules = rules; }
    const FreshnessRules &rules() const { return m_rules; }
    void setScaleType(const QString &type) { m_cas = type == kScaleTypeCas; }
    bool cas() const { return m_cas; }

    // The port was opened at `now`: nothing read yet, the silence counts from now.
    void portOpened(qint64 now);
    // A frame that holds a reading, read at `now`.
    void frame(const Reading &r, qint64 now);
    // A "$" request went out to a "CAS" scale; an earlier one unanswered counts.
    void requestSent();
    bool awaitingAnswer() const { return m_requestPending; }

    ReadingState state(qint64 now) const;
    bool stale(qint64 now) const;
    // The frames read since the port was opened (whole frames with a reading).
    qint64 framesRead() const { return m_framesRead; }
    // Whether the newest frames are at rest (see FreshnessRules).
    bool atRest() const;
    // The newest frame with a weight, and when it was read; -1 before any.
    qint64 newestAt() const { return m_count ? m_frames[(m_head + kKeep - 1) % kKeep].atMs : -1; }
    const QString &mark() const { return m_mark; }

private:
    struct Frame {
        qint64 value = 0; // the field's digits, signed
        qint64 atMs = 0;
        int decimals = 0;
        Motion motion = Motion::Unmarked;
    };
    static constexpr int kKeep = 128; // more than half a second of frames at 9600 baud
    FreshnessRules m_rules;
    std::array<Frame, kKeep> m_frames{};
    int m_head = 0;  // where the next frame goes
    int m_count = 0; // frames kept since the last reset
    qint64 m_framesRead = 0;
    qint64 m_lastSpokeAt = 0;
    FrameKind m_lastKind = FrameKind::None;
    QString m_mark;
    bool m_cas = false;
    bool m_requestPending = false;
    int m_unanswered = 0;
};

// The poll with the reading's history: every whole frame of the chunk goes
// into the history at `now`; the newest is written to the screen (an overload
// mark or a weight in another unit empties the weight box and the amount).
void pollWeight(WeightScreen &s, WeightHistory &history, const QString &chunk, qint64 now, bool frontCut);

// The weight poll (ScaleLink::pollWeight) on what the port returned: does
// nothing while the port is closed;
// otherwise records the chunk and, for a reading, writes the displays and boxes.
// The weight box takes the reading in whole grams (gramsText), so that a
// scale with two decimals gives 12340 for 12.34, never 1234; a "TEM" or "CAS"
// point reading puts the same grams (0750) into the manual weight box.
void pollWeight(WeightScreen &s, const QString &chunk, bool frontCut = false);

// "Ağırlık Gir" (ScaleLink::enterWeight): from the display (scale path) or by asking the
// operator (manual path). A conversion error is shown and changes nothing.
void enterWeight(WeightScreen &s, OperatorDialogs &dialogs);

// "Ağırlgı Etikete Aktar" (ScaleLink::transferWeight): the weight afresh, for
// weighed products on a connected scale with "Terazili" on.
void transferWeight(WeightScreen &s, OperatorDialogs &dialogs);

// True when the product mode text sorts at or before "Tartılı İşlem",
// byte by byte in Windows-1254.
bool modeAllowsTransfer(const QString &mode);

// The automatic transfer for weighed products (ScaleLink::autoTransfer).
void autoTransfer(WeightScreen &s, OperatorDialogs &dialogs);

// Any click on "Terazili" empties the manual weight box (ScaleLink::clearManualWeight).
void clearManualWeight(WeightScreen &s);

} // namespace velmora::scale
