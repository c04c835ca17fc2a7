// POSTNET and the facing identification marks (FIM A, B, C).
#include "barcode/drawing.h"

namespace velmora::barcode {

namespace {

// Bars of the digits 0-9 with the weights 7-4-2-1-0, '1' full height, '0' half.
const char *const kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                  "01010", "01100", "10001", "10010", "10100"};

// A resolution below 5 counts as not given, and the screen's is used.
int effectiveResolution(const BarcodeRequest &r) { return r.resolution < 5 ? r.screenPpi : r.resolution; }

} // namespace

int postnetCheckDigit(const QByteArray &digits)
{
    // Each character adds its distance from '0'. A difference of 10 becomes 0, because the caller
    // turns the result into a single character.
    int s = 0;
    for (char c : digits)
        s += static_cast<unsigned char>(c) - 48;
    const int check = 10 - detail::mod10(s);
    return check == 10 ? 0 : check;
}

void DrawPostNet(const BarcodeRequest &r, const QByteArray &input, int checkLength)
{
    if (input.isEmpty())
        return;
    QByteArray text = input;
    // Text longer than checkLength is drawn as it stands. With a checkLength of 9, nine digits
    // gain a tenth, while ten digits are left alone.
    if (text.size() <= checkLength)
        text.append(char('0' + postnetCheckDigit(text)));
    const int R = effectiveResolution(r);
    // At 300 pixels per inch the pitch is 311 / 22 = 14, split into a bar and a space of 7; full
    // is 38 and half is 15. The space takes the remainder, so an odd pitch of 9 becomes 4 and 5
    // without drifting.
    const int pitch = (R + 11) / 22;
    const int barWidth = pitch / 2;
    const int spaceWidth = pitch - barWidth;
    const int full = (R + 4) / 8;
    const int half = (R + 10) / 20;
    if (barWidth <= 0 || full <= 0)
        return; // below about 11 pixels per inch the bars would have no width

    detail::Pen pen(r);
    const int top = r.y0, bottom = r.y0 + full;
    auto fullBar = [&] { pen.element(true, barWidth, top, bottom); };
    // Two stacked elements share one column: blank above, bar below. The cursor goes back to `at`
    // between them, then to the column's right edge, ready for the space.
    auto halfBar = [&] {
        const int at = pen.cursor;
        pen.element(false, barWidth, top, bottom - half);
        pen.cursor = at;
        pen.element(true, barWidth, bottom - half, bottom);
        pen.cursor = at + barWidth;
    };
    auto space = [&] { pen.element(false, spaceWidth, top, bottom); };

    // A full bar opens the row and another closes it, outside the digits.
    fullBar();
    space();
    for (char c : text) {
        const char *bars = c >= '0' && c <= '9' ? kPostnet[c - '0'] : "00000";
        for (int i = 0; i < 5; ++i) {
            if (bars[i] == '1')
                fullBar();
            else
                halfBar();
            space();
        }
    }
    fullBar();
}

void DrawFIM(const BarcodeRequest &r, char letter)
{
    // Positions 1-9, '1' a bar (the standard FIM A, B and C patterns).
    const char *pattern = letter == 'A'   ? "110010011"
                          : letter == 'B' ? "101101101"
                          : letter == 'C' ? "110101011"
                                          : "000000000";
    const int R = effectiveResolution(r);
    // At 300 pixels per inch w is 9 and h is 188. Each position takes a bar or blank plus a space,
    // so the nine span 18w = 162 pixels; another letter leaves them all blank.
    const int w = (R + 16) / 32;
    const int h = (5 * R + 4) / 8;
    detail::Pen pen(r);
    for (int i = 0; i < 9; ++i) {
        pen.element(pattern[i] == '1', w, r.y0, r.y0 + h);
        pen.element(false, w, r.y0, r.y0 + h);
    }
}

} // namespace velmora::barcode
