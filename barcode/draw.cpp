// DrawBarcode: the symbology by kind.
#include "barcode/drawing.h"

#include <cstring>

namespace velmora::barcode {

namespace {
// A name's position is its ordinal in both lookups below, so moving an entry changes what a number
// or name means.
const char *const kNames[15] = {"Code39", "Interleaved2Of5", "Code128", "PostNet", "PostnetZip",
                                "PostNetZipPlus4", "Postnet11", "EAN", "EAN8", "EAN13",
                                "ITF14", "FIMA", "FIMB", "FIMC", "EAN128"};
}

const char *barCodeTypeName(int ordinal) { return ordinal >= 0 && ordinal < 15 ? kNames[ordinal] : ""; }

int barCodeTypeFromName(const QByteArray &name)
{
    // The match is exact, case included; an unknown name gives -1, which barCodeTypeName turns
    // into an empty string.
    for (int i = 0; i < 15; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

void DrawBarcode(const BarcodeRequest &r)
{
    if (!r.surface)
        return;
    const QByteArray &t = r.text;
    switch (r.kind) {
    case int(TBarCodeType::Code39):
        DrawCode39(r, t);
        break;
    case int(TBarCodeType::Interleaved2Of5):
        DrawInterleaved2Of5(r, t);
        break;
    case int(TBarCodeType::Code128):
        DrawCode128(r, t, false);
        break;
    case int(TBarCodeType::PostNet):
        // The text length picks the form: up to 5 characters 5, 6 to 9 characters 9, from 10 on
        // 11.
        DrawPostNet(r, t, t.size() < 6 ? 5 : t.size() < 10 ? 9 : 11);
        break;
    case int(TBarCodeType::PostnetZip):
        DrawPostNet(r, t, 5);
        break;
    case int(TBarCodeType::PostNetZipPlus4):
        DrawPostNet(r, t, 9);
        break;
    case int(TBarCodeType::Postnet11):
        DrawPostNet(r, t, 11);
        break;
    case int(TBarCodeType::EAN):
    case int(TBarCodeType::EAN8):
    case int(TBarCodeType::EAN13):
        // DrawEAN goes by the text length alone, so an EAN8 request with 13 digits draws EAN-13;
        // checkSymbolText is what holds a text to its kind.
        DrawEAN(r, t);
        break;
    case int(TBarCodeType::ITF14):
        DrawITF14(r, t);
        break;
    case int(TBarCodeType::FIMA):
        DrawFIM(r, 'A');
        break;
    case int(TBarCodeType::FIMB):
        DrawFIM(r, 'B');
        break;
    case int(TBarCodeType::FIMC):
        DrawFIM(r, 'C');
        break;
    case int(TBarCodeType::EAN128):
        DrawCode128(r, t, true);
        break;
    // The kind is a plain int, so a number outside the enum can arrive here; it draws nothing.
    default:
        break;
    }
}

} // namespace velmora::barcode
