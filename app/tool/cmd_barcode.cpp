// velmora-tool barcode: one DrawBarcode call, traced or drawn to PNG or SVG.
#include "tool/command.h"
#include "tool/commandline.h"

#include "barcode/barcode.h"
#include "barcode/surface.h"
#include "core/textcodec.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <utility>

using namespace velmora;
using namespace velmora::barcode;

namespace {

// Serves twice: as the screen resolution handed to the drawing and as the PNG's resolution when
// --dpi is not given. Being a constant, it gives the same drawing whatever screen the tool runs
// on.
constexpr int kToolScreenPpi = 96;

const char kUsage[] = "--type T (--text S | --text-hex HEX) --width W --height H [--x0 X] [--y0 Y] "
                      "[--resolution R] [--bar-colour RRGGBB] [--background RRGGBB] [--clear-zone 0|1] "
                      "[--own-surface 0|1] (--trace | --png FILE [--dpi N] | --svg FILE)";

// Sizes, places and resolutions the drawing takes: far from the integer limit,
// so that nothing the routines add up wraps around.
struct Range {
    // Both ends belong to the range.
    int lo, hi;
};
constexpr Range kSizeRange{0, 100000};
// An origin may be negative, which puts part of the barcode outside the picture. The largest right
// edge is 100000 + 100000 = 200000, far within an int.
constexpr Range kOriginRange{-100000, 100000};
constexpr Range kResolutionRange{0, 100000};
constexpr Range kDpiRange{1, 100000};

// Leaves *out alone on failure, so the caller's default survives. Trailing letters ("12a") and
// numbers too large for an int fail.
bool parseInt(const QString &s, int *out)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (ok)
        *out = v;
    return ok;
}

// Takes six characters without a leading "#": FF8000 gives red 255, green 128 and blue 0. The
// length is checked first because toUInt() would also read a shorter number such as FFF.
bool parseColour(const QString &s, QColor *out)
{
    if (s.size() != 6)
        return false;
    bool ok = false;
    const uint v = s.toUInt(&ok, 16);
    if (!ok)
        return false;
    *out = QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}

// Strict on purpose of the usage text: "true", "yes" or an empty value is an error and leaves *out
// alone.
bool parseFlag(const QString &s, bool *out)
{
    if (s != QLatin1String("0") && s != QLatin1String("1"))
        return false;
    *out = s == QLatin1String("1");
    return true;
}

// Text for an XML attribute or element: markup characters as entities, and
// characters XML 1.0 does not allow (control characters, lone surrogates,
// U+FFFE and U+FFFF) as their visible pictures or U+FFFD, so that the file is
// well-formed whatever the text held.
QString xmlEscape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        // A character beyond U+FFFF is two units in a QString. The pair is copied whole and the
        // index moved past its second half; looked at singly, each half would count as a lone
        // surrogate below and be replaced.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
            continue;
        }
        // Each continue belongs to the for loop, so only characters without an entity reach the
        // checks after the switch.
        switch (u) {
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case '&': out += QLatin1String("&amp;"); continue;
        case '"': out += QLatin1String("&quot;"); continue;
        case '\'': out += QLatin1String("&apos;"); continue;
        // Tab, line feed and carriage return are written as references because an XML parser turns
        // the raw characters into spaces within an attribute, and the font name is written into
        // one. Handled here, they also never reach the control pictures below.
        case '\t': out += QLatin1String("&#9;"); continue;
        case '\n': out += QLatin1String("&#10;"); continue;
        case '\r': out += QLatin1String("&#13;"); continue;
        default: break;
        }
        if (u < 0x20)
            out += QChar(char16_t(0x2400 + u)); // the control picture: U+2401 for control-A
        else if (u == 0x7F)
            out += QChar(char16_t(0x2421));
        else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            out += QChar(QChar::ReplacementCharacter);
        else
            out += c;
    }
    return out;
}

// The recorded operations as SVG, one pixel a user unit.
QByteArray toSvg(const RecordingSurface &rec, int width, int height)
{
    QString out;
    // Each arg() call fills every occurrence of the lowest place left, so the width goes into both
    // the size and the viewBox, then the height does.
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
                          "shape-rendering=\"crispEdges\">\n")
               .arg(width)
               .arg(height);
    out += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"#FFFFFF\"/>\n").arg(width).arg(height);
    // The drawing state while the operations are walked through: pen, brush and font operations
    // only change it, and rectangles and texts are written with what it holds at that moment. It
    // starts with a black outline and a white fill, which the PNG output sets on its surface
    // before the replay too.
    QColor outline(0, 0, 0), fill(255, 255, 255);
    QString fontName;
    int fontHeight = 0;
    bool bold = false;
    // Writes nothing for an empty rectangle, so callers need not check the sizes.
    auto rect = [&](int x, int y, int w, int h, const QColor &c) {
        if (w > 0 && h > 0)
            out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#%5\"/>\n")
                       .arg(x).arg(y).arg(w).arg(h).arg(colorHex(c));
    };
    for (const RecordingSurface::Op &op : rec.ops()) {
        switch (op.kind) {
        case RecordingSurface::Op::Pen: outline = op.color; break;
        case RecordingSurface::Op::Brush: fill = op.color; break;
        case RecordingSurface::Op::Rect: {
            // The corners may come in any order. The right and bottom edges are not part of the
            // rectangle: from 10 to 14 it is 4 pixels wide.
            const int x1 = std::min(op.x1, op.x2), x2 = std::max(op.x1, op.x2);
            const int y1 = std::min(op.y1, op.y2), y2 = std::max(op.y1, op.y2);
            rect(x1, y1, x2 - x1, y2 - y1, outline);
            // The outline was written as a full rectangle, and the fill now covers all but a
            // one-pixel border of it: from 10 to 14 the fill starts at 11 and is 2 wide. Up to 2
            // pixels wide or high there is no inside left, and with equal colours the first
            // rectangle is enough.
            if (fill != outline && x2 - x1 > 2 && y2 - y1 > 2)
                rect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2, fill);
            break;
        }
        case RecordingSurface::Op::FontName: fontName = op.text; break;
        case RecordingSurface::Op::FontHeight: fontHeight = op.x1; break;
        case RecordingSurface::Op::FontBold: bold = op.x1 != 0; break;
        // Sets name, height and weight at once. The weight is in y1 here, as x1 holds the height,
        // while FontBold has it in x1.
        case RecordingSurface::Op::Font:
            fontName = op.text;
            fontHeight = op.x1;
            bold = op.y1 != 0;
            break;
        case RecordingSurface::Op::Text:
            // A height that is not positive becomes 12. The text is filled in last, so that a "%1"
            // within it is not taken for a place to fill.
            out += QStringLiteral("<text x=\"%1\" y=\"%2\" font-family=\"%3\" font-size=\"%4\" font-weight=\"%5\" "
                                  "dominant-baseline=\"text-before-edge\" fill=\"#000000\">%6</text>\n")
                       .arg(op.x1)
                       .arg(op.y1)
                       .arg(xmlEscape(fontName))
                       .arg(fontHeight > 0 ? fontHeight : 12)
                       .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"))
                       .arg(xmlEscape(op.text));
            break;
        }
    }
    out += QStringLiteral("</svg>\n");
    return out.toUtf8();
}

// Checks all arguments first, then calls DrawBarcode once on a recording surface. Trace, PNG and
// SVG are all made from that recording, so they show the same operations. Returns 2 for an image
// too large and 1 for a file that cannot be written.
int run(const QStringList &args)
{
    tool::CommandLine line("barcode");
    for (const auto &[option, valueName] :
         {std::pair{"type", "T"}, {"text", "S"}, {"text-hex", "HEX"}, {"width", "W"}, {"height", "H"}, {"x0", "X"},
          {"y0", "Y"}, {"resolution", "R"}, {"bar-colour", "RRGGBB"}, {"background", "RRGGBB"},
          {"clear-zone", "0|1"}, {"own-surface", "0|1"}, {"png", "FILE"}, {"svg", "FILE"}})
        line.addValue(option, valueName);
    line.addFlag("trace");
    line.add(tool::kDpiOption);
    if (!line.parse(args))
        return line.exitCode();

    // Returns the exit code of the usage error, so that a check can end run() in one statement.
    // Where the result is dropped, as in number() below, the code is taken from line.exitCode().
    const auto bad = [&line](const char *option, const QString &what) {
        return line.usageError(QStringLiteral("--%1: %2").arg(QLatin1String(option), what));
    };
    BarcodeRequest r;
    r.screenPpi = kToolScreenPpi;
    int dpi = kToolScreenPpi;

    // Each option once; one text and one output.
    for (const char *option : {"type", "text", "text-hex", "width", "height", "x0", "y0", "resolution", "bar-colour",
                               "background", "clear-zone", "own-surface", "png", "svg", "dpi", "trace"})
        if (line.count(option) > 1)
            return bad(option, QStringLiteral("given twice"));
    if (line.isSet("text") && line.isSet("text-hex"))
        return bad("text-hex", QStringLiteral("give one of --text, --text-hex"));
    if (int(line.isSet("trace")) + int(line.isSet("png")) + int(line.isSet("svg")) > 1)
        return bad(line.isSet("trace") ? "trace" : "png", QStringLiteral("give one of --trace, --png, --svg"));
    // From here on exactly one text and exactly one output are set, which the plain else branches
    // below rely on.
    if (!line.isSet("type") || !(line.isSet("text") || line.isSet("text-hex")) || !line.isSet("width")
        || !line.isSet("height") || !(line.isSet("trace") || line.isSet("png") || line.isSet("svg")))
        return line.usageError(QStringLiteral("--type, --text or --text-hex, --width, --height and one of --trace, "
                                              "--png, --svg are needed"));

    // A whole number within `range`, when the option is given.
    const auto number = [&](const char *option, int *to, Range range) {
        // An option not given is no error: the target keeps the default it had.
        if (!line.isSet(option))
            return true;
        int n = 0;
        if (!parseInt(line.value(option), &n) || n < range.lo || n > range.hi) {
            bad(option, QStringLiteral("not a whole number from %1 to %2: %3").arg(range.lo).arg(range.hi).arg(line.value(option)));
            return false;
        }
        *to = n;
        return true;
    };
    for (const auto &[option, to, range] :
         {std::tuple{"width", &r.width, kSizeRange}, {"height", &r.height, kSizeRange}, {"x0", &r.x0, kOriginRange},
          {"y0", &r.y0, kOriginRange}, {"resolution", &r.resolution, kResolutionRange}, {"dpi", &dpi, kDpiRange}})
        if (!number(option, to, range))
            return line.exitCode();

    const QString type = line.value("type");
    // A name is tried first and a plain number only when no type has that name.
    int ordinal = barCodeTypeFromName(type.toLatin1());
    if (ordinal < 0 && !parseInt(type, &ordinal))
        return bad("type", QStringLiteral("not a barcode type: %1").arg(type));
    r.kind = ordinal;
    if (line.isSet("text")) {
        try {
            // The request holds bytes, so the text is converted to Windows-1254 first; a character
            // outside that code page is reported as a usage error.
            r.text = toCp1254(line.value("text"));
        } catch (const EncodingError &e) {
            return bad("text", QString::fromUtf8(e.what()));
        }
    } else {
        const QByteArray hex = line.value("text-hex").toLatin1();
        // Checked here because fromHex() skips characters that are no hex digits instead of
        // failing. The cast to uchar matters, as isxdigit() is undefined for negative values. An
        // empty value passes and gives an empty text; "4142" gives "AB".
        if (hex.size() % 2 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
            return bad("text-hex", QStringLiteral("not hexadecimal bytes: %1").arg(QLatin1String(hex)));
        r.text = QByteArray::fromHex(hex);
    }
    for (const auto &[option, to] : {std::pair{"bar-colour", &r.barColor}, {"background", &r.background}})
        if (line.isSet(option) && !parseColour(line.value(option), to))
            return bad(option, QStringLiteral("not RRGGBB: %1").arg(line.value(option)));
    for (const auto &[option, to] : {std::pair{"clear-zone", &r.clearZone}, {"own-surface", &r.ownSurface}})
        if (line.isSet(option) && !parseFlag(line.value(option), to))
            return bad(option, QStringLiteral("0 or 1"));
    const enum class Out { Trace, Png, Svg } out = line.isSet("trace") ? Out::Trace
                                                   : line.isSet("png") ? Out::Png
                                                                       : Out::Svg;
    const QString file = out == Out::Png ? line.value("png") : line.value("svg");
    // The resolution is used for the PNG alone, so it is refused elsewhere rather than ignored.
    if (line.isSet("dpi") && out != Out::Png)
        return bad("dpi", QStringLiteral("--dpi goes with --png"));

    RecordingSurface rec;
    r.surface = &rec;
    DrawBarcode(r);

    // The picture starts at 0, not at x0, so the margin left of the barcode is kept: x0 10 and
    // width 200 give 210 pixels. With x0 -50 and width 30 the sum is -20, and the picture is 1
    // pixel wide, as an image cannot be empty.
    const int imageWidth = std::max(1, r.x0 + r.width);
    const int imageHeight = std::max(1, r.y0 + r.height);
    switch (out) {
    case Out::Trace:
        for (const QString &line : rec.trace())
            std::printf("%s\n", line.toUtf8().constData());
        return 0;
    case Out::Png: {
        // The limit holds for the PNG only, whose pixels are held in memory at 4 bytes each: 20000
        // by 20000 already takes 1.6 GB.
        if (imageWidth > 20000 || imageHeight > 20000)
            return tool::fail(2, QStringLiteral("image larger than 20000 pixels"));
        QImage img(imageWidth, imageHeight, QImage::Format_RGB32);
        img.fill(Qt::white);
        // PNG stores dots per metre: 96 dpi is 3779.5, rounded to 3780. The image's size in pixels
        // does not depend on it.
        const int dpm = int(std::lround(dpi * 1000.0 / 25.4));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        {
            // The block ends the painter before the image is saved.
            QPainter p(&img);
            QPainterSurface s(p);
            s.setOutlineColor(QColor(0, 0, 0));
            s.setFillColor(QColor(255, 255, 255));
            rec.replay(s);
        }
        if (!img.save(file, "PNG"))
            return tool::fail(1, QStringLiteral("cannot write %1").arg(file));
        return 0;
    }
    case Out::Svg: {
        QSaveFile f(file);
        // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failure
        // leaves an existing file as it was.
        if (!f.open(QIODevice::WriteOnly) || f.write(toSvg(rec, imageWidth, imageHeight)) < 0 || !f.commit())
            return tool::fail(1, QStringLiteral("cannot write %1").arg(file));
        return 0;
    }
    }
    return 2;
}

} // namespace

VELMORA_TOOL_COMMAND(barcode, "barcode", kUsage,
                     "draw one barcode: its drawing operations, or a PNG or SVG of them", true, run);
