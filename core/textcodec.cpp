/*
 * Converts between Windows-1254 and Unicode with one table for the bytes from 0x80 up; those below
 * are the same in both. Decoding indexes the table by byte and encoding searches it for the
 * character, so both directions follow the same data. The remaining functions prepare a typed text
 * for the database: they compose it, find the first character that does not fit and word the
 * message about it.
 */
#include "core/textcodec.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>

namespace velmora {

EncodingError::EncodingError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// Bytes 0x80..0xFF; 0 marks an undefined byte. 0xA0..0xFF follow Latin-1
// except the six Turkish letters.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0,      0,      // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178, // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, // C8
    0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, // E8
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131, 0x015F, 0x00FF, // F8
};

// The byte for `c`, or -1 when it has none. U+015E stands at index 94, so it gives 0x80 + 94 =
// 0xDE. Surrogates are not in the table, so either half of a pair gives -1.
int encodeChar(char16_t c)
{
    if (c < 0x80)
        return c;
    // The 0 that marks an undefined byte cannot match here, since U+0000 has already returned
    // above.
    for (int i = 0; i < 128; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QString fromCp1254(const QByteArray &bytes, bool lenient)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast 0xDE could be negative and pass for a byte
        // below 0x80.
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.append(QChar(b));
            continue;
        }
        const char16_t u = kHigh[b - 0x80];
        if (u == 0) {
            if (!lenient)
                throw EncodingError(QStringLiteral("0x%1 baytı Windows-1254 değil")
                                        .arg(b, 2, 16, QLatin1Char('0')).toUpper());
            out.append(QChar(0xFFFD));
        } else {
            out.append(QChar(u));
        }
    }
    return out;
}

void cp1254ToUtf8(const char *bytes, qsizetype size, std::string &out)
{
    out.clear();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += char(b);
            continue;
        }
        const char16_t u = kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(0xFFFD);
        // Two bytes are enough below 0x800: U+015E gives 0xC5 0x9E.
        if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            // Three bytes for the rest: U+20AC gives 0xE2 0x82 0xAC. The table holds nothing above
            // U+FFFF, so a fourth is not needed.
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
}

QByteArray toCp1254(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const int b = encodeChar(c.unicode());
        if (b < 0)
            throw EncodingError(QStringLiteral("'%1' karakterinin Windows-1254 karşılığı yok").arg(c));
        out.append(char(b));
    }
    return out;
}

bool fitsCp1254(const QString &text)
{
    for (const QChar c : text)
        if (encodeChar(c.unicode()) < 0)
            return false;
    return true;
}

QString composedText(const QString &text)
{
    // Has to run before the checks below: a separate U+0327 has no byte, so an uncomposed "Ş"
    // would be refused.
    return text.normalized(QString::NormalizationForm_C);
}

QString firstCharacterWithoutCp1254(const QString &text)
{
    qsizetype bad = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (encodeChar(text.at(i).unicode()) < 0) {
            bad = i;
            break;
        }
    }
    if (bad < 0)
        return QString();
    // The grapheme that holds it: from the boundary at or before it to the next.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // What does not fit may be a mark in the middle of a grapheme. In "xa" + U+0327 `bad` is 2,
    // the boundary before it is 1 and the next is 3, so the "a" is returned with its mark.
    graphemes.setPosition(bad);
    qsizetype start = bad;
    if (!graphemes.isAtBoundary()) {
        graphemes.toPreviousBoundary();
        start = graphemes.position();
    }
    graphemes.setPosition(start);
    qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary() gives -1 when there is no further boundary; the rest of the text is taken
    // then.
    if (end <= start)
        end = text.size();
    return text.mid(start, end - start);
}

bool endsInHalfCharacter(const QString &text)
{
    // The empty test comes first because back() needs at least one unit.
    return !text.isEmpty() && text.back().isHighSurrogate();
}

QString characterNotStorableMessage(const QString &caption, const QString &character, bool masked)
{
    // The character and its codes are left out here, so that the message shows nothing of a
    // password.
    if (masked)
        return QStringLiteral("\"%1\" alanına yazılan bir karakter veritabanında saklanamaz (Türkçe Windows-1254 "
                              "kod sayfasında yok). Alan kayıtlı haliyle gösteriliyor.")
            .arg(caption);
    QStringList codes;
    // By code point, not by UTF-16 unit: a surrogate pair gives one code such as U+1F600, and 327
    // is padded to U+0327.
    for (const char32_t c : character.toUcs4())
        codes << QStringLiteral("U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("\"%1\" alanına yazılan \"%2\" (%3) veritabanında saklanamaz: bu karakter Türkçe "
                          "Windows-1254 kod sayfasında yok. Alan kayıtlı haliyle gösteriliyor.")
        .arg(caption, character, codes.join(QLatin1Char(' ')));
}

} // namespace velmora
