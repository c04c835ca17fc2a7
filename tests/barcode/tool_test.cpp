// velmora-tool barcode, run as a process the way scripts use it.
#include "qt_gtest_print.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// One finished run of the tool. runTool fills it and the tests compare it; the two streams stay
// apart so that a test can demand an empty standard output while standard error carries a message.
struct ToolRun {
    // Differs from 0 and 2, the codes that the tests expect.
    int exitCode = -1;
    QByteArray out, err;
};

// Starts a new process for each call, so nothing carries over from one run to the next. The
// arguments go as a list and not through a shell, so an empty text after --text still arrives as
// an argument of its own.
ToolRun runTool(QStringList args)
{
    args.prepend(QStringLiteral("barcode"));
    QProcess p;
    p.start(QStringLiteral(VELMORA_TOOL), args);
    // False after 30 seconds, and also when the program could not be started. The second wait lets
    // a killed process end before the QProcess is destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return ToolRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Splits a trace into its lines. "a\nb\n" splits into "a", "b" and an empty part, which is
// dropped; empty output likewise gives an empty list, while blank lines in the middle stay.
QStringList lines(const QByteArray &out)
{
    QStringList l = QString::fromUtf8(out).split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

TEST(ToolBarcode, TraceOfEan13)
{
    const ToolRun r = runTool({"--type", "EAN13", "--text", "590123412345", "--width", "339", "--height", "100",
                               "--x0", "10", "--y0", "20", "--trace"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList t = lines(r.out);
    // Pins the order as well as the values: font, background, first digit, then pen, brush and
    // rectangle of the first bar. The background runs from x0 = 10 to 10 + 339 = 349.
    EXPECT_EQ(t.mid(0, 10), (QStringList{"fontname Ariel", "fontheight 42", "fontbold 1", "pen FFFFFF",
                                         "rect 10 20 349 117", "brush FFFFFF", "text 25 84 5", "pen 000000",
                                         "brush 000000", "rect 43 23 46 102"}));
    // The modules are 3 pixels wide (339 / 113). An EAN-13 symbol has 95 of them, so the bars that
    // begin at 43 end at 43 + 95 * 3 = 328.
    EXPECT_EQ(t.last(), "rect 325 23 328 102");
    // By ordinal, the same.
    const ToolRun byOrdinal = runTool({"--type", "9", "--text", "590123412345", "--width", "339", "--height", "100",
                                       "--x0", "10", "--y0", "20", "--trace"});
    EXPECT_EQ(byOrdinal.out, r.out);
}

// Checks each option by what it changes in the trace, mostly by running the tool again with one
// thing different.
TEST(ToolBarcode, OptionsReachTheDraw)
{
    // Own surface and colours: the invalid marker in the bar colour.
    ToolRun r = runTool({"--type", "EAN13", "--text", "123", "--width", "200", "--height", "80", "--own-surface", "1",
                         "--bar-colour", "1a2b3c", "--trace"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The marker spans the full width and height from 0, 0, and the colour given in small letters
    // comes out in capitals.
    EXPECT_EQ(lines(r.out), (QStringList{"pen 1A2B3C", "rect 0 0 200 80"}));
    r = runTool({"--type", "EAN13", "--text", "123", "--width", "200", "--height", "80", "--trace"});
    EXPECT_EQ(r.exitCode, 0);
    // Without --own-surface the same text draws nothing, and the exit code is still 0: a text that
    // cannot be drawn is not a usage error.
    EXPECT_TRUE(r.out.isEmpty());
    // Ordinals outside 0-14 draw nothing.
    r = runTool({"--type", "15", "--text", "AB", "--width", "200", "--height", "80", "--own-surface", "1", "--trace"});
    EXPECT_EQ(r.exitCode, 0);
    // An unknown ordinal also ends with 0, unlike an unknown type name, which is refused with 2.
    EXPECT_TRUE(r.out.isEmpty());
    // Resolution 0 is the tool's 96: FIM A is 18 elements of 3 pixels, 60 high.
    r = runTool({"--type", "FIMA", "--text", "", "--width", "1", "--height", "1", "--trace"});
    const QStringList fim = lines(r.out);
    // Three lines for each element: pen, brush, rectangle. That puts the first rectangle at index
    // 2.
    EXPECT_EQ(fim.size(), 18 * 3);
    EXPECT_EQ(fim.at(2), "rect 0 0 3 60");
    r = runTool({"--type", "FIMA", "--text", "", "--width", "1", "--height", "1", "--resolution", "192", "--trace"});
    // Twice the resolution doubles both sides, 3 by 60 to 6 by 120; the width and height of 1 play
    // no part.
    EXPECT_EQ(lines(r.out).at(2), "rect 0 0 6 120");
    // Background and clear zone.
    r = runTool({"--type", "Code39", "--text", "AB12", "--width", "400", "--height", "50", "--background", "FFFF00",
                 "--clear-zone", "0", "--trace"});
    // The background's pen has to come before anything else, or the background would cover the
    // bars.
    EXPECT_EQ(lines(r.out).at(0), "pen FFFF00");
    // Control characters by hex: a, control-A, b.
    r = runTool({"--type", "Code128", "--text-hex", "610162", "--width", "400", "--height", "50", "--trace"});
    // The reference for the hex run above, whose bytes 61 01 62 are "ab" with one control
    // character between. If that byte were dropped on the way, both traces would be equal;
    // encoded, it needs further symbols and so more lines.
    const ToolRun plain = runTool({"--type", "Code128", "--text", "ab", "--width", "400", "--height", "50", "--trace"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out, plain.out);
    EXPECT_GT(lines(r.out).size(), lines(plain.out).size());
}

// Reads the picture back with an independent decoder, so wrong bars fail even when the tool's own
// output is consistent. zbarimg has to be on the path.
TEST(ToolBarcode, PngIsDecodedAndSvgHasTheBars)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("c128.png");
    ToolRun r = runTool({"--type", "EAN128", "--text", "0101234567890128", "--width", "400", "--height", "120",
                         "--x0", "20", "--y0", "10", "--png", png, "--dpi", "300"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QImage img(png);
    // The image reaches from 0, 0 to the far edge of the symbol: 20 + 400 by 10 + 120.
    EXPECT_EQ(img.size(), QSize(420, 130));
    // 300 dots per inch are 300 / 0.0254 = 11811.02 dots per metre, stored as a whole number.
    EXPECT_EQ(img.dotsPerMeterX(), 11811);
    QProcess z;
    z.start("zbarimg", {"-q", png});
    // Also false when zbarimg cannot be started, so a machine without it fails the test instead of
    // passing it by.
    ASSERT_TRUE(z.waitForFinished(30000));
    EXPECT_EQ(z.readAllStandardOutput().trimmed(), "CODE-128:0101234567890128");

    const QString svg = dir.filePath("e.svg");
    r = runTool({"--type", "EAN8", "--text", "5512345", "--width", "243", "--height", "90", "--svg", svg});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray s = f.readAll();
    EXPECT_TRUE(s.startsWith("<?xml"));
    // An EAN-8 symbol of 67 modules with 7 clear ones on each side makes 81, and 243 / 81 = 3
    // pixels each. The first bar therefore starts at 7 * 3 = 21.
    EXPECT_TRUE(s.contains("<rect x=\"21\" y=\"3\" width=\"3\" height=\"69\" fill=\"#000000\"/>")) << s.left(1500).constData();
    // The text given has no 7, so this digit can only be the computed check digit: the weighted
    // sum is 53, and 7 more make 60.
    EXPECT_TRUE(s.contains(">7</text>"));
}

TEST(ToolBarcode, UsageErrorsExitWithTwo)
{
    // The number beside a row is its index, which failures print and the loop compares with 11. A
    // row added before row 11 shifts the later ones, and that bound has to move with them.
    const QList<QStringList> bad = {
        /* 0 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10"},               // no output
        /* 1 */ {"--type", "Nope", "--text", "1", "--width", "10", "--height", "10", "--trace"},    // type
        /* 2 */ {"--type", "EAN13", "--width", "10", "--height", "10", "--trace"},                 // no text
        /* 3 */ {"--type", "EAN13", "--text-hex", "6", "--width", "10", "--height", "10", "--trace"},
        /* 4 */ {"--type", "EAN13", "--text", "1", "--width", "x", "--height", "10", "--trace"},
        /* 5 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--trace", "--svg", "a.svg"},
        /* 6 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--bar-colour", "12345", "--trace"},
        /* 7 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--clear-zone", "2", "--trace"},
        /* 8 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--trace", "--dpi", "300"},
        /* 9 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--bogus", "1", "--trace"},
        /* 10 */ {"--type", "EAN13", "--text", "\u2603", "--width", "10", "--height", "10", "--trace"}, // no 1254 form
        // Sizes, origins and resolutions near the integer limit would wrap around in the drawing.
        /* 11 */ {"--type", "EAN13", "--text", "1", "--width", "2147483647", "--height", "10", "--trace"},
        /* 12 */ {"--type", "EAN13", "--text", "1", "--width", "100001", "--height", "10", "--trace"},
        /* 13 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "-1", "--trace"},
        /* 14 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--x0", "2147483647", "--trace"},
        /* 15 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--y0", "-2147483648", "--trace"},
        /* 16 */ {"--type", "PostNet", "--text", "1", "--width", "10", "--height", "10", "--resolution", "2147483637",
                  "--trace"},
        /* 17 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--png", "a.png", "--dpi",
                  "2147483647"},
        /* 18 */ {"--type", "EAN13", "--text", "1", "--width", "10", "--height", "10", "--png", "a.png", "--dpi", "0"},
    };
    for (int i = 0; i < bad.size(); ++i) {
        const ToolRun r = runTool(bad[i]);
        // EXPECT and not ASSERT, so that one failing row does not hide the rows after it.
        EXPECT_EQ(r.exitCode, 2) << "row " << i;
        EXPECT_TRUE(r.out.isEmpty()) << "row " << i;
        EXPECT_FALSE(r.err.isEmpty()) << "row " << i;
        // The rows from 11 on must show the usage text; for the earlier ones a message of some
        // kind is enough.
        if (i >= 11)
            EXPECT_TRUE(r.err.contains("usage: velmora-tool barcode")) << "row " << i << ": " << r.err.constData();
    }
    // The limits themselves are taken.
    const ToolRun edge = runTool({"--type", "Code39", "--text", "A", "--width", "100000", "--height", "1", "--x0",
                                  "-100000", "--y0", "100000", "--trace"});
    // The bounds are inclusive: 100000 passes here where 100001 in row 12 is refused, and an
    // origin may be as low as -100000.
    EXPECT_EQ(edge.exitCode, 0) << edge.err.constData();
}

// Whatever the text holds, the SVG is well-formed XML: markup characters,
// control characters and bytes of the upper half reach the digits that EAN
// draws under its bars.
TEST(ToolBarcode, SvgIsWellFormedForAnyText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each entry is 26 hex digits, or 13 bytes, a full EAN-13 text. Hex is needed because a
    // command line argument cannot hold a zero byte.
    const char *const texts[] = {
        /* 0 */ "35393031323334013536373801", // control-A inside, and at the check digit's place
        /* 1 */ "3539303132333C26223E270A0D",  // < & " > ' line feed, carriage return
        /* 2 */ "353930313233347F80FF9D0009",  // delete, upper half, a zero byte, a tab
    };
    for (const char *hex : texts) {
        // The same file serves each pass; f closes at the end of a pass, before the next run
        // writes to it.
        const QString svg = dir.filePath(QStringLiteral("t.svg"));
        const ToolRun r = runTool({"--type", "EAN13", "--text-hex", hex, "--width", "339", "--height", "100", "--svg", svg});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        // A counter that hides the array of the same name inside the loop body; the outer loop has
        // already taken its range.
        int texts = 0;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
                ++texts;
        // The reader also reports atEnd after an error, so the loop ends on malformed XML too and
        // only this check tells the two apart.
        EXPECT_FALSE(xml.hasError()) << hex << ": " << xml.errorString().toStdString() << " at line " << xml.lineNumber();
        EXPECT_EQ(texts, 13) << hex; // the first digit and twelve more under the bars
    }
}

} // namespace
