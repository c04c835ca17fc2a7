// The weighing values of the main screen and what the scale link does to them:
// the weight poll, "Ağırlık Gir", "Ağırlgı Etikete Aktar", the automatic
// transfer and the "Terazili" switch. Pure functions over texts, so that the
// screen, velmora-tool weigh, the tests and the fuzz target share them.
#pragma once

#include <QString>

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
};

// Strips characters of code 32 or below from both ends.
QString trimControls(const QString &text);

// The separator-removal rule: looks at positions 2, 3 and 4 (1-based) of the
// text as given, then deletes at those positions, first for ".", then for ",".
// "01.234" -> "01234", "1,250" -> "1250"; a separator further right stays.
QString removeSeparators(const QString &text);

// Which way the poll read a chunk.
enum class Branch { None, Plus, Point, Minus };

// What one chunk holds, before it is written to the screen.
struct Reading {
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

// The poll's reading of one chunk. Branch::None: nothing to show.
// The field is up to 8 characters from the start, taken longer when the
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
