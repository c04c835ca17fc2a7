// The simulator's frames and escapes, as scripts and tests write them.
#include "scale/scalesim.h"

#include "qt_gtest_print.h"

#include <gtest/gtest.h>

using velmora::scale::escapeBytes;
using velmora::scale::frameText;
using velmora::scale::unescape;

TEST(SimulatorFrames, TemplateAndEscapes)
{
    const struct {
        const char *format;
        double weight;
        int decimals;
        QByteArray frame;
    } cases[] = {
        {"%s  %w\\r\\n", 1.234, 3, "+  1.234\r\n"},  // 0: the default frame
        {"%s  %w\\r\\n", -0.75, 3, "-  0.750\r\n"},  // 1: negative
        {"  %W\\r\\n", 1.234, 3, "  01.234\r\n"},    // 2: two integer digits
        {"%v kg", -0.5, 3, "-0.500 kg"},            // 3: signed, unit after
        {"%s%w", 12.34, 2, "+12.34"},               // 4: other decimals
        {"%w", 1.6, 0, "2"},                        // 5: no decimals: rounded
        {"\\x02%w\\x03%%", 1, 1, "\x02" "1.0\x03%"}, // 6: control bytes, percent
        {"\\q\\", 1, 1, "\\q\\"},                   // 7: unknown escapes stay
        {"%m%W", -0.75, 3, "-00.750"},               // 8: a minus sign or a space
        {"%m%W", 0.75, 3, " 00.750"},                // 9
    };
    for (const auto &c : cases)
        EXPECT_EQ(frameText(QString::fromLatin1(c.format), c.weight, c.decimals), c.frame) << c.format;
    // The default frames: the sign form for "TEM", the point form without a sign for "CAS".
    EXPECT_EQ(frameText(velmora::scale::defaultFrame(QStringLiteral("TEM")), 1.234, 3), QByteArray("+  1.234\r\n"));
    EXPECT_EQ(frameText(velmora::scale::defaultFrame(QStringLiteral("CAS")), 1.234, 3), QByteArray("  01.234\r\n"));
    EXPECT_EQ(frameText(velmora::scale::defaultFrame(QStringLiteral("CAS")), -0.75, 3), QByteArray(" -00.750\r\n"));
    EXPECT_EQ(unescape(QStringLiteral("İş\\n")), QByteArray("\xDD\xFE\n"));
    EXPECT_EQ(escapeBytes(QByteArray("1234\r\n\xDD$\\")), QStringLiteral("1234\\r\\n\\xdd$\\\\"));
}
