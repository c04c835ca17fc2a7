// Shared state of one draw: the cursor and the element helpers. Internal to
// the barcode library.
#pragma once

#include "barcode/barcode.h"

namespace velmora::barcode::detail {

// Division and remainder as the routines use them: truncating toward zero
// (C++ semantics), and a remainder that is never negative for check digits.
inline int mod10(int s) { return ((s % 10) + 10) % 10; }

// Whether Code 39 has a pattern for the character (the start/stop "*" aside).
bool code39HasCharacter(unsigned char c);

class Pen {
public:
    explicit Pen(const BarcodeRequest &r) : r(r), s(*r.surface), left(r.x0) {}

    const BarcodeRequest &r;
    BarcodeSurface &s;
    int cursor = 0; // pixels from `left`
    int left;       // X0, moved right by EAN

    // A bar or space `w` pixels wide over rows top .. bottom - 1, then the
    // cursor advances by w. Empty elements draw nothing and do not advance.
    void element(bool bar, int w, int top, int bottom)
    {
        if (w <= 0)
            return;
        if (bottom > top) {
            const QColor &c = bar ? r.barColor : r.background;
            s.setOutlineColor(c);
            s.setFillColor(c);
            s.rectangle(left + cursor, top, left + cursor + w, bottom);
        }
        cursor += w;
    }
    void bar(int w) { element(true, w, r.y0, r.y0 + r.height); }
    void space(int w) { element(false, w, r.y0, r.y0 + r.height); }
    void spaces(int count, int w)
    {
        for (int i = 0; i < count; ++i)
            space(w);
    }

    // The outline of the element, on its own surface only.
    void invalidMarker()
    {
        if (!r.ownSurface || r.width <= 0 || r.height <= 0)
            return;
        s.setOutlineColor(r.barColor);
        s.rectangle(0, 0, r.width, r.height);
    }
};

} // namespace velmora::barcode::detail
