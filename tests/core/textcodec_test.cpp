/*
 * Checks the conversion between QString and Windows-1254 bytes in both directions. The system's
 * iconv is the reference: each of the 256 byte values is decoded by both, and a defined one must
 * also encode back to itself. Fixed samples then cover whole strings and characters the code page
 * lacks.
 */
#include "core/textcodec.h"

#include <gtest/gtest.h>
#include "qt_gtest_print.h"
#include <iconv.h>

using namespace velmora;

namespace {

// What glibc's iconv makes of one Windows-1254 byte; empty when undefined.
QString iconvDecode(unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1254");
    // The marker is not empty, so a system without this converter fails the comparisons instead of
    // making every byte look undefined.
    if (cd == (iconv_t)-1)
        return QStringLiteral("?no-iconv?");
    char in[1] = {char(byte)};
    char out[8] = {};
    char *ip = in, *op = out;
    size_t il = 1, ol = sizeof out;
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == size_t(-1))
        return QString();
    // The length comes from how far iconv moved op, not from a terminator: byte 0 must give a
    // one-character string, because an empty one means undefined.
    return QString::fromUtf8(out, int(op - out));
}

TEST(TextCodec, EveryByteAgreesWithIconv)
{
    for (int b = 0; b < 256; ++b) {
        const QString expected = iconvDecode(static_cast<unsigned char>(b));
        const QByteArray one(1, char(b));
        if (expected.isEmpty()) {
            EXPECT_THROW(fromCp1254(one), EncodingError) << b;
            EXPECT_EQ(fromCp1254(one, true), QString(QChar(0xFFFD))) << b;
        } else {
            EXPECT_EQ(fromCp1254(one), expected) << b;
            EXPECT_EQ(toCp1254(expected), one) << b;
        }
    }
}

TEST(TextCodec, TurkishLettersRoundTrip)
{
    const QString text = QStringLiteral("ĞÜŞİÖÇ ğüşıöç KİLO Tartılı İşlem €");
    const QByteArray bytes = toCp1254(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xD0);
    EXPECT_EQ(fromCp1254(bytes), text);
    EXPECT_TRUE(fitsCp1254(text));
}

TEST(TextCodec, TextWithoutAWindows1254FormIsRefused)
{
    EXPECT_FALSE(fitsCp1254(QStringLiteral("Ž")));       // in 1252, not in 1254
    EXPECT_THROW(toCp1254(QStringLiteral("a\u4e2db")), EncodingError);
    EXPECT_THROW(toCp1254(QStringLiteral("😀")), EncodingError);
}

} // namespace
