/*
 * Checks the conversions between text and numbers, dates and Turkish letter case, mostly with
 * tables of inputs and expected results. The lenient functions return 0 for text they can't read,
 * and the strict ones throw a ConversionError that quotes the text. Number functions called
 * without settings use the decimal comma, and passing a FormatSettings replaces it for that call.
 * The row numbers in the tables are just for reading, as a failure prints the text, or for masks
 * the value and the mask.
 */
#include "core/formats.h"

#include <gtest/gtest.h>
#include "qt_gtest_print.h"
#include <cmath>

using namespace velmora;

namespace {

struct IntCase { const char *text; int expected; };

TEST(Formats, TextToIntAcceptsOnlyWholeIntegers)
{
    // The whole text must be an integer that fits an int, else the result is 0, so a caller can't
    // tell "abc" from "0". The lowest int is written as -2147483647 - 1 because 2147483648 alone
    // does not fit an int.
    const IntCase cases[] = {
        /*  0 */ {"1250", 1250},
        /*  1 */ {"-42", -42},
        /*  2 */ {"+7", 7},
        /*  3 */ {"  12", 12},       // leading blanks allowed
        /*  4 */ {"12 ", 0},         // trailing text is not
        /*  5 */ {"", 0},
        /*  6 */ {"1,5", 0},
        /*  7 */ {"1.5", 0},
        /*  8 */ {"abc", 0},
        /*  9 */ {"2147483647", 2147483647},
        /* 10 */ {"2147483648", 0},  // out of range
        /* 11 */ {"-2147483648", -2147483647 - 1},
        /* 12 */ {"00042", 42},
        /* 13 */ {"-", 0},
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(textToInt(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(Formats, StrictIntegerNamesTheText)
{
    EXPECT_EQ(textToIntStrict(QStringLiteral("15")), 15);
    // A try block and not EXPECT_THROW, because the message is checked as well. FAIL() catches the
    // case where nothing is thrown.
    try {
        textToIntStrict(QStringLiteral("1a"));
        FAIL();
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'1a' geçerli bir tam sayı değil"));
    }
    // Empty text is an error here, while textToInt turns it into 0.
    EXPECT_THROW(textToIntStrict(QString()), ConversionError);
}

// When ok is false, value is not compared; the lenient function is then expected to give 0.
struct NumberCase { const char *text; bool ok; double value; };

TEST(Formats, NumbersUseTheDecimalComma)
{
    // Unlike textToInt, blanks are accepted on both sides, but not between digits. A digit is
    // needed on at least one side of the comma: ",5" and "5," are read, a lone "," is not.
    const NumberCase cases[] = {
        /*  0 */ {"1250", true, 1250},
        /*  1 */ {"1,25", true, 1.25},
        /*  2 */ {" -0,5 ", true, -0.5},
        /*  3 */ {"1.25", false, 0},   // the point is not the separator
        /*  4 */ {"", false, 0},
        /*  5 */ {",", false, 0},
        /*  6 */ {"1,2,3", false, 0},
        /*  7 */ {"1E3", true, 1000},
        /*  8 */ {"2,5e-2", true, 0.025},
        /*  9 */ {"1E", false, 0},
        /* 10 */ {",5", true, 0.5},
        /* 11 */ {"5,", true, 5},
        /* 12 */ {"1 000", false, 0},
        /* 13 */ {"1E999", false, 0},  // overflow is not a number
    };
    for (const NumberCase &c : cases) {
        // Starts at a value that no row expects, so a parser that returns true without storing a
        // result is noticed.
        double v = -1;
        EXPECT_EQ(parseNumber(QString::fromUtf8(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        // The same text goes through the lenient function, which must agree with parseNumber and
        // give 0 where that one refuses.
        EXPECT_DOUBLE_EQ(textToNumber(QString::fromUtf8(c.text)), c.ok ? c.value : 0.0) << c.text;
    }
    try {
        textToNumberStrict(QStringLiteral("12a"));
        FAIL();
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'12a' geçerli bir sayı değil"));
    }
}

TEST(Formats, SettingsArePassedExplicitly)
{
    // With the point as separator the roles are swapped: "1,25" is now the unreadable text and
    // gives 0.
    FormatSettings us;
    us.decimalSeparator = QLatin1Char('.');
    EXPECT_DOUBLE_EQ(textToNumber(QStringLiteral("1.25"), us), 1.25);
    EXPECT_DOUBLE_EQ(textToNumber(QStringLiteral("1,25"), us), 0.0);
    EXPECT_EQ(numberToText(1.25, us), QStringLiteral("1.25"));
    EXPECT_EQ(formatNumber(12.345, QStringLiteral("#.##"), us), QStringLiteral("12.35"));
}

struct GeneralCase { double value; const char *text; };

TEST(Formats, GeneralNumberForm)
{
    // The value is rounded to 15 significant digits and trailing zeros are dropped. 0.1 + 0.2 is
    // stored as 0.30000000000000004 and so gives "0,3". 1234567890123456 has 16 digits, one more
    // than fits, so it is rounded and written with an exponent.
    const GeneralCase cases[] = {
        /*  0 */ {0, "0"},
        /*  1 */ {12.5, "12,5"},
        /*  2 */ {1.25, "1,25"},
        /*  3 */ {20, "20"},
        /*  4 */ {-3.75, "-3,75"},
        /*  5 */ {0.1 + 0.2, "0,3"},            // 15 significant digits
        /*  6 */ {1.0 / 3.0, "0,333333333333333"},
        /*  7 */ {0.00001, "0,00001"},          // still fixed
        /*  8 */ {0.000001, "1E-6"},            // scientific below 0.00001
        /*  9 */ {123456789012345.0, "123456789012345"},
        /* 10 */ {1234567890123456.0, "1,23456789012346E15"},
        /* 11 */ {1e20, "1E20"},
        /* 12 */ {12.345, "12,345"},
        /* 13 */ {1250 * 10.0 / 1000, "12,5"},
        /* 14 */ {-0.000015, "-0,000015"},
        /* 15 */ {-0.0000015, "-1,5E-6"},
    };
    for (const GeneralCase &c : cases)
        EXPECT_EQ(numberToText(c.value), QString::fromUtf8(c.text)) << c.text;
}

struct MaskCase { double value; const char *mask; const char *text; };

TEST(Formats, Masks)
{
    // A 0 in the mask forces a digit and a # shows one only if needed. Rounding goes by the
    // decimal form and not by the stored binary value: 1.005 is held as slightly less than that,
    // yet gives "1,01".
    const MaskCase cases[] = {
        /*  0 */ {1250, "00000", "01250"},
        /*  1 */ {0, "00000", "00000"},
        /*  2 */ {123456, "00000", "123456"},    // larger numbers keep their digits
        /*  3 */ {42, "00000", "00042"},
        /*  4 */ {12.5, "#.##", "12,5"},
        /*  5 */ {12.345, "#.##", "12,35"},      // decimal-exact half away from zero
        /*  6 */ {1.005, "#.##", "1,01"},
        /*  7 */ {2.675, "#.##", "2,68"},
        /*  8 */ {0, "#.##", ""},                // zero is empty
        /*  9 */ {0.5, "#.##", ",5"},            // no digit before the separator
        /* 10 */ {0.004, "#.##", ""},            // rounds to zero
        /* 11 */ {12, "#.##", "12"},             // no bare separator
        /* 12 */ {1.25, "#.###", "1,25"},
        /* 13 */ {1.2345, "#.###", "1,235"},
        /* 14 */ {0.0005, "#.###", ",001"},
        /* 15 */ {30, "0.00", "30,00"},
        /* 16 */ {0, "0.00", "0,00"},
        /* 17 */ {0.125, "0.00", "0,13"},
        /* 18 */ {-12.345, "#.##", "-12,35"},
        /* 19 */ {9.995, "#.##", "10"},          // carry into the whole part
        /* 20 */ {99999.999, "0.00", "100000,00"},
        /* 21 */ {31, "###.##", "31"},
        /* 22 */ {0.75, "###.##", ",75"},
        /* 23 */ {1234.5678, "###.##", "1234,57"},
        /* 24 */ {-0.001, "#.##", ""},           // no sign on a zero result
        /* 25 */ {3000, "0.00", "3000,00"},
    };
    for (const MaskCase &c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromLatin1(c.mask)), QString::fromUtf8(c.text))
            << c.value << " " << c.mask;
}

TEST(Formats, DatesAndTimesInShortForms)
{
    // Day, month, hour, minute and second all have one digit, so the leading zeros are checked
    // too.
    const QDateTime dt(QDate(2026, 3, 5), QTime(7, 4, 9));
    EXPECT_EQ(formatDate(dt.date()), QStringLiteral("05.03.2026"));
    EXPECT_EQ(formatTime(dt.time()), QStringLiteral("07:04:09"));
    EXPECT_EQ(formatDateTime(dt), QStringLiteral("05.03.2026 07:04:09"));
    EXPECT_EQ(parseDateTime(QStringLiteral("05.03.2026 07:04:09")), dt);
    // Reading is looser than writing: the leading zeros may be missing, and a date without a time
    // means midnight.
    EXPECT_EQ(parseDate(QStringLiteral("5.3.2026")), QDate(2026, 3, 5));
    EXPECT_EQ(parseDateTime(QStringLiteral("05.03.2026")), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_FALSE(parseDate(QStringLiteral("2026-03-05")).isValid());
    // A day that does not exist makes the result invalid and is not moved on into March.
    EXPECT_FALSE(parseDateTime(QStringLiteral("31.02.2026 10:00:00")).isValid());
}

TEST(Formats, TurkishCase)
{
    // Turkish pairs i with İ and ı with I. The usual Unicode mapping would turn "kilo" into
    // "KILO", which is a different word from "KİLO" in a comparison.
    EXPECT_EQ(turkishUpper(QStringLiteral("kilo")), QStringLiteral("KİLO"));
    EXPECT_EQ(turkishUpper(QStringLiteral("ışık şeker")), QStringLiteral("IŞIK ŞEKER"));
    EXPECT_EQ(turkishLower(QStringLiteral("KİLO IŞIK")), QStringLiteral("kilo ışık"));
}

} // namespace
