// Whether a text makes a readable symbol: the text's characters, length and
// check digit, and a dry run of the drawing routine in the element's size.
#include "barcode/drawing.h"

#include <algorithm>

namespace velmora::barcode {

namespace {

// The cast-free range test takes ASCII digits only, so the subtraction of '0' further down stays
// within 0 to 9.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

SymbolCheck problem(SymbolCheck::Problem p, int position = 0, int expected = 0)
{
    SymbolCheck c;
    c.problem = p;
    c.position = position;
    c.expected = expected;
    return c;
}

// The first character (1-based) that `ok` refuses, or 0.
template <typename Ok> int firstRefused(const QByteArray &text, Ok ok)
{
    for (int i = 0; i < text.size(); ++i)
        if (!ok(static_cast<unsigned char>(text[i])))
            return i + 1;
    return 0;
}

// Characters are tested first, then length, then check digit, so the arithmetic on the last
// character sees digits only. The flags say which symbol sizes the kind allows.
SymbolCheck checkEan(const QByteArray &text, bool ean13, bool ean8)
{
    if (const int at = firstRefused(text, [](unsigned char c) { return isDigit(char(c)); }))
        return problem(SymbolCheck::Problem::Character, at);
    const int n = text.size();
    const bool full13 = ean13 && n == 13, full8 = ean8 && n == 8;
    // Twelve or seven digits pass without a check digit, since DrawEAN appends it. The full 13 or
    // 8 are compared below.
    if (!(ean13 && (n == 12 || n == 13)) && !(ean8 && (n == 7 || n == 8)))
        return problem(SymbolCheck::Problem::Length);
    if (full13 || full8) {
        // For 12345670 the weighted sum of the first seven digits is 60, so 0 is expected and the
        // text passes; 12345678 is refused with expected 0. That is also the default value, so
        // read the problem first.
        const int expected = gs1CheckDigit(text.left(n - 1));
        if (text[n - 1] - '0' != expected)
            return problem(SymbolCheck::Problem::CheckDigit, 0, expected);
    }
    return {};
}

} // namespace

SymbolCheck checkSymbolText(int kind, const QByteArray &text)
{
    if (text.isEmpty())
        return problem(SymbolCheck::Problem::Empty);
    switch (kind) {
    case int(TBarCodeType::EAN13):
        return checkEan(text, true, false);
    case int(TBarCodeType::EAN8):
        return checkEan(text, false, true);
    case int(TBarCodeType::EAN):
        return checkEan(text, true, true);
    case int(TBarCodeType::Code39):
        if (const int at = firstRefused(text, detail::code39HasCharacter))
            return problem(SymbolCheck::Problem::Character, at);
        return {};
    case int(TBarCodeType::Code128):
    case int(TBarCodeType::EAN128):
        if (const int at = firstRefused(text, [](unsigned char c) { return c <= 127; }))
            return problem(SymbolCheck::Problem::Character, at);
        // Bytes above 127 are already refused, so a missing result here can only mean too many
        // codewords.
        if (!EncodeCode128(text, kind == int(TBarCodeType::EAN128)))
            return problem(SymbolCheck::Problem::Length);
        return {};
    case int(TBarCodeType::Interleaved2Of5):
    case int(TBarCodeType::PostNet):
    case int(TBarCodeType::PostnetZip):
    case int(TBarCodeType::PostNetZipPlus4):
    case int(TBarCodeType::Postnet11):
        if (const int at = firstRefused(text, [](unsigned char c) { return isDigit(char(c)); }))
            return problem(SymbolCheck::Problem::Character, at);
        return {};
    default:
        return {};
    }
}

SymbolCheck measureSymbol(const BarcodeRequest &request)
{
    RecordingSurface rec;
    BarcodeRequest r = request;
    r.surface = &rec;
    // With this off, invalidMarker draws nothing, so an undrawable text leaves no bars to find.
    r.ownSurface = false;
    DrawBarcode(r);
    SymbolCheck c;
    QColor outline(0, 0, 0), fill(255, 255, 255);
    // Colours hold until changed, so the last pen and brush are carried forward to each rectangle.
    // Background frames and spaces fail the colour test. If bar and background colours are equal,
    // no bar can be told apart and the result is NotDrawn.
    for (const RecordingSurface::Op &op : rec.ops()) {
        if (op.kind == RecordingSurface::Op::Pen)
            outline = op.color;
        else if (op.kind == RecordingSurface::Op::Brush)
            fill = op.color;
        else if (op.kind == RecordingSurface::Op::Rect && fill == r.barColor && outline == r.barColor
                 && r.barColor != r.background) {
            const int w = std::abs(op.x2 - op.x1), h = std::abs(op.y2 - op.y1);
            if (w <= 0 || h <= 0)
                continue;
            c.narrowest = c.narrowest == 0 ? w : std::min(c.narrowest, w);
            // The tallest bar counts: an EAN symbol of height 100 at 2 pixels a module has digit
            // bars of 76 and guard bars of 86, so 86 is kept.
            c.barHeight = std::max(c.barHeight, h);
        }
    }
    if (c.narrowest == 0)
        c.problem = SymbolCheck::Problem::NotDrawn;
    return c;
}

} // namespace velmora::barcode
