// The barcode drawing routines. DrawBarcode draws one symbol of fifteen
// symbologies into a pixel rectangle of a BarcodeSurface: every bar and space
// is one filled rectangle, drawn left to right, sized with integer arithmetic
// from the rectangle's width and height. Nothing is reported: a text that
// cannot be drawn gives the invalid marker (an outline of the element, on the
// element's own surface only) or nothing at all.
//
// One file per symbology family: code39.cpp, interleaved.cpp (Interleaved 2 of
// 5, ITF-14, the wide/narrow choice), ean.cpp (EAN-13, EAN-8), code128.cpp
// (Code 128, GS1-128), postal.cpp (POSTNET, FIM).
#pragma once

#include "barcode/surface.h"

#include <QByteArray>
#include <QColor>
#include <optional>
#include <vector>

namespace velmora::barcode {

enum class TBarCodeType {
    Code39 = 0,
    Interleaved2Of5 = 1,
    Code128 = 2,
    PostNet = 3,
    PostnetZip = 4,
    PostNetZipPlus4 = 5,
    Postnet11 = 6,
    EAN = 7,
    EAN8 = 8,
    EAN13 = 9,
    ITF14 = 10,
    FIMA = 11,
    FIMB = 12,
    FIMC = 13,
    EAN128 = 14,
};

// "Code39", ..., "EAN128"; empty for an ordinal outside 0-14.
const char *barCodeTypeName(int ordinal);
// The ordinal of a name (exact spelling), or -1.
int barCodeTypeFromName(const QByteArray &name);

// One draw. Text characters are single bytes, used by their byte value.
struct BarcodeRequest {
    int kind = 0;            // a TBarCodeType ordinal; any other value draws nothing
    QByteArray text;
    BarcodeSurface *surface = nullptr;
    int x0 = 0, y0 = 0;      // top-left corner of the element on the surface
    int width = 0, height = 0;
    int resolution = 0;      // pixels per inch for POSTNET and FIM; below 5: screenPpi
    int screenPpi = 96;      // the screen's logical pixels per inch
    QColor barColor = QColor(0, 0, 0);
    QColor background = QColor(255, 255, 255);
    bool clearZone = true;   // Code 39 and Interleaved 2 of 5 only
    bool ownSurface = false; // the element's own on-screen surface (not a page)

    void setKind(TBarCodeType t) { kind = int(t); }
};

void DrawBarcode(const BarcodeRequest &request);

// The routines, for DrawBarcode and the tests. Each draws `text` with the
// geometry and colours of `r` (r.text and r.kind are not used).
void DrawCode39(const BarcodeRequest &r, const QByteArray &text);
void DrawInterleaved2Of5(const BarcodeRequest &r, const QByteArray &text);
void DrawITF14(const BarcodeRequest &r, const QByteArray &text);
void DrawEAN(const BarcodeRequest &r, const QByteArray &text);
void DrawCode128(const BarcodeRequest &r, const QByteArray &text, bool fnc1);
void DrawPostNet(const BarcodeRequest &r, const QByteArray &text, int checkLength);
void DrawFIM(const BarcodeRequest &r, char letter);

// Wide and narrow widths for Code 39 (n characters without start and stop)
// or Interleaved 2 of 5 (n digits, after the leading zero of an odd count).
struct WideNarrow {
    int wide;
    int narrow;
    bool operator==(const WideNarrow &o) const { return wide == o.wide && narrow == o.narrow; }
};
enum class WideNarrowSymbology { Code39, Interleaved2Of5 };
WideNarrow FindWideNarrow(WideNarrowSymbology s, int n, int width, bool clearZone);

// The Code 128 codewords of `text`: start code, FNC1 (gs1), data, code
// changes and shifts, and the check codeword. None when a character is above
// 127 or the list would exceed 401 codewords.
std::optional<std::vector<int>> EncodeCode128(const QByteArray &text, bool gs1);
constexpr int kMaxCode128Codewords = 401;

// Whether a text makes a readable symbol of a kind, and if not, why.
struct SymbolCheck {
    enum class Problem {
        None,
        Empty,      // nothing to encode
        Character,  // a character the kind cannot encode (position)
        Length,     // a length the kind does not take
        CheckDigit, // the text's own check digit is wrong (expected)
        NotDrawn,   // the routine draws nothing in that rectangle
        TooNarrow,  // the narrowest bar is below the readable minimum
        TooLow,     // the bars are lower than the readable minimum
    };
    Problem problem = Problem::None;
    int position = 0;  // Character: 1-based
    int expected = 0;  // CheckDigit: the digit the text should end with
    int narrowest = 0; // pixels: the narrowest bar drawn (0: none)
    int barHeight = 0; // pixels: the height of the tallest bar drawn
};

// The text alone, for the kinds a label offers (EAN-13, EAN-8 and EAN,
// Code 39, Code 128 and GS1-128, Interleaved 2 of 5, POSTNET): characters,
// length and the check digit of a full-length EAN. Other kinds: None.
SymbolCheck checkSymbolText(int kind, const QByteArray &text);

// A dry run of DrawBarcode with the request's kind, text and geometry (its
// surface is not touched): the narrowest bar and the bar height it draws, in
// pixels; NotDrawn when it draws no bar.
SymbolCheck measureSymbol(const BarcodeRequest &request);

// Check digits as the routines append them, for any bytes (non-digits count
// with their byte value less 48; the result is always a digit 0-9).
// gs1CheckDigit: the GS1 modulo-10 digit of EAN-13, EAN-8 and ITF, over every
// byte of `digits` with weights 3, 1, 3, ... from the rightmost one (twelve
// digits for EAN-13, seven for EAN-8). Unlike the label composer's
// paddedEan13CheckDigit() (core/ean.h) it neither pads nor cuts to twelve.
int gs1CheckDigit(const QByteArray &digits);
int postnetCheckDigit(const QByteArray &digits);

} // namespace velmora::barcode
