// Helpers for the barcode tests: a draw onto a recording surface, and its
// rectangles with the colours they were drawn in.
#pragma once

#include "barcode/barcode.h"
#include "barcode/surface.h"

#include <QGuiApplication>
#include <QRect>
#include <vector>

namespace testing_support {

using namespace velmora::barcode;

inline QGuiApplication *ensureGuiApp()
{
    static int argc = 1;
    static char arg0[] = "barcode_test";
    static char *argv[] = {arg0, nullptr};
    if (!qGuiApp)
        new QGuiApplication(argc, argv);
    return qGuiApp;
}

struct Box {
    QColor outline, fill;
    int x1, y1, x2, y2;
    bool element = false; // drawn as a bar or space (outline and fill set just before)
    int width() const { return x2 - x1; }
    bool isBar() const { return outline == QColor(0, 0, 0) && fill == QColor(0, 0, 0); }
};

struct Drawn {
    RecordingSurface rec;
    std::vector<Box> boxes;
    std::vector<RecordingSurface::Op> texts;

    // Only the bars and spaces, in order (no backgrounds, bearer bars or markers).
    std::vector<Box> elements() const
    {
        std::vector<Box> out;
        for (const Box &b : boxes)
            if (b.element)
                out.push_back(b);
        return out;
    }
    std::vector<Box> bars() const
    {
        std::vector<Box> out;
        for (const Box &b : boxes)
            if (b.isBar())
                out.push_back(b);
        return out;
    }
    bool empty() const { return rec.ops().empty(); }
};

inline BarcodeRequest request(TBarCodeType kind, const QByteArray &text, int w, int h, int x0 = 0, int y0 = 0)
{
    BarcodeRequest r;
    r.setKind(kind);
    r.text = text;
    r.width = w;
    r.height = h;
    r.x0 = x0;
    r.y0 = y0;
    return r;
}

inline Drawn draw(BarcodeRequest r)
{
    Drawn d;
    r.surface = &d.rec;
    DrawBarcode(r);
    QColor outline(0, 0, 0), fill(255, 255, 255);
    const auto &ops = d.rec.ops();
    for (size_t i = 0; i < ops.size(); ++i) {
        const RecordingSurface::Op &op = ops[i];
        if (op.kind == RecordingSurface::Op::Pen)
            outline = op.color;
        else if (op.kind == RecordingSurface::Op::Brush)
            fill = op.color;
        else if (op.kind == RecordingSurface::Op::Rect) {
            const bool element = i >= 2 && ops[i - 2].kind == RecordingSurface::Op::Pen &&
                                 ops[i - 1].kind == RecordingSurface::Op::Brush && outline == fill;
            d.boxes.push_back(Box{outline, fill, op.x1, op.y1, op.x2, op.y2, element});
        } else if (op.kind == RecordingSurface::Op::Text)
            d.texts.push_back(op);
    }
    return d;
}

// The single outline of the invalid marker on the own surface.
inline bool isInvalidMarker(const Drawn &d, int w, int h)
{
    const auto &ops = d.rec.ops();
    return ops.size() == 2 && ops[0].kind == RecordingSurface::Op::Pen && ops[0].color == QColor(0, 0, 0) &&
           ops[1].kind == RecordingSurface::Op::Rect && ops[1].x1 == 0 && ops[1].y1 == 0 && ops[1].x2 == w &&
           ops[1].y2 == h;
}

} // namespace testing_support
