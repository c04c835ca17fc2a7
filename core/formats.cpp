/*
 * Converts numbers, dates, times and letter case to and from text, with separators and patterns
 * taken from a FormatSettings. Number reading goes through parseInt() and parseNumber(), which the
 * lenient functions wrap with a fallback value and the strict ones with a ConversionError. Number
 * writing goes through toDecimal15(), so trimming and rounding work on decimal digits and not on
 * the binary value. Date and time pairs are built in UTC as plain calendar values.
 */
#include "core/formats.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora {

const FormatSettings &FormatSettings::turkish()
{
    static const FormatSettings fs;
    return fs;
}

ConversionError::ConversionError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

static bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Accepts leading blanks and one sign, then digits up to the end: " -12" is read, while "12 " and
// "1,5" are refused. `out` is written on success alone.
static bool parseInt(const QString &text, int *out)
{
    int i = 0;
    const int n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        // Checked after each digit, so v cannot overflow however long the text is. The limit is
        // one above the int maximum to let the digits of -2147483648 through; the range check
        // after the sign is applied then refuses +2147483648.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    *out = int(v);
    return true;
}

// The fallback also covers numbers outside the int range, not just texts that are no number.
int textToInt(const QString &text, int fallback)
{
    int v;
    return parseInt(text, &v) ? v : fallback;
}

int textToIntStrict(const QString &text)
{
    int v;
    if (!parseInt(text, &v))
        throw ConversionError(QStringLiteral("'%1' geçerli bir tam sayı değil").arg(text));
    return v;
}

// Rebuilds the text in C notation, with '.' as the decimal point, and has the C locale convert it.
// Blanks at both ends are dropped. There is no grouping: with a comma as separator, "1234,5" gives
// 1234.5 but "1.234,5" is refused. `out` stays untouched on failure.
bool parseNumber(const QString &text, double *out, const FormatSettings &fs)
{
    int b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    QByteArray c;
    c.reserve(e - b);
    int i = b;
    if (i < e && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        c.append(char(text[i++].unicode()));
    int digits = 0;
    bool separator = false;
    for (; i < e; ++i) {
        const QChar ch = text[i];
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            c.append(char(ch.unicode()));
            ++digits;
        } else if (ch == fs.decimalSeparator && !separator) {
            c.append('.');
            separator = true;
        } else {
            break;
        }
    }
    // A sign or separator alone is no number, but ",5" and "5," each have a digit and pass this
    // check.
    if (digits == 0)
        return false;
    if (i < e && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        c.append('e');
        ++i;
        if (i < e && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            c.append(char(text[i++].unicode()));
        int expDigits = 0;
        for (; i < e && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            c.append(char(text[i].unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Whatever stopped the scan, such as a letter, an inner blank or a second separator, makes the
    // whole text invalid.
    if (i != e)
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(QString::fromLatin1(c), &ok);
    // Keeps infinities out of the results, for instance from an exponent too large for a double.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

double textToNumber(const QString &text, const FormatSettings &fs)
{
    double v;
    return parseNumber(text, &v, fs) ? v : 0.0;
}

double textToNumberStrict(const QString &text, const FormatSettings &fs)
{
    double v;
    if (!parseNumber(text, &v, fs))
        throw ConversionError(QStringLiteral("'%1' geçerli bir sayı değil").arg(text));
    return v;
}

namespace {

// |value| as 15 significant decimal digits: digits "d0d1...d14" and the decimal
// exponent of d0.
struct Decimal15 {
    QByteArray digits;
    int exponent = 0;
    bool negative = false;
};

Decimal15 toDecimal15(double value)
{
    Decimal15 d;
    // Negative zero counts as positive, so it gets no minus sign.
    d.negative = std::signbit(value) && value != 0.0;
    char buf[64];
    // Fourteen decimals after the leading digit make fifteen significant ones. 1234.5 prints as
    // 1.23450000000000e+03, giving digits "123450000000000" and exponent 3.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: "d.dddddddddddddde[+-]xx"
    const QByteArray s(buf);
    const int ePos = s.indexOf('e');
    d.digits = s.left(1) + s.mid(2, ePos - 2);
    d.exponent = s.mid(ePos + 1).toInt();
    return d;
}

// Adds one unit in the last place of a string of decimal digits; may grow it.
void incrementDigits(QByteArray &digits)
{
    int i = digits.size() - 1;
    while (i >= 0) {
        if (digits[i] == '9') {
            digits[i] = '0';
            --i;
        } else {
            digits[i] = char(digits[i] + 1);
            return;
        }
    }
    // Reached when every digit was 9: "999" has become "000" and turns into "1000".
    digits.prepend('1');
}

} // namespace

// Writes the shortest form of the fifteen significant digits, without trailing zeros; digits
// beyond the fifteenth are lost.
QString numberToText(double value, const FormatSettings &fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0)
        return QStringLiteral("0");
    Decimal15 d = toDecimal15(value);
    QByteArray digits = d.digits;
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    QString out;
    if (d.negative)
        out += QLatin1Char('-');
    const int e = d.exponent;
    // Exponents from -5 to 14 are written out plainly, others with E: 1200 has digits "12" and
    // exponent 3, so it is padded to "1200", while 10 to the power 15 becomes "1E15".
    if (e >= -5 && e < 15) {
        if (e >= 0) {
            QByteArray intPart = digits.left(e + 1);
            while (intPart.size() < e + 1)
                intPart.append('0');
            const QByteArray frac = digits.mid(e + 1);
            out += QString::fromLatin1(intPart);
            if (!frac.isEmpty())
                out += fs.decimalSeparator + QString::fromLatin1(frac);
        } else {
            // The first digit sits at decimal place -e, so -e - 1 zeros come before it: 0.05 has e
            // = -2 and gets one zero.
            out += QLatin1Char('0') + QString(fs.decimalSeparator)
                + QString(-e - 1, QLatin1Char('0')) + QString::fromLatin1(digits);
        }
    } else {
        out += QLatin1Char(digits[0]);
        if (digits.size() > 1)
            out += fs.decimalSeparator + QString::fromLatin1(digits.mid(1));
        out += QLatin1Char('E') + QString::number(e);
    }
    return out;
}

QString formatNumber(double value, const QString &mask, const FormatSettings &fs)
{
    const int dot = mask.indexOf(QLatin1Char('.'));
    const QString intMask = dot < 0 ? mask : mask.left(dot);
    const QString fracMask = dot < 0 ? QString() : mask.mid(dot + 1);
    const int minInt = int(intMask.count(QLatin1Char('0')));
    const int maxDec = int(fracMask.size());
    const int minDec = int(fracMask.count(QLatin1Char('0')));

    // Zero, NaN and infinities keep these starting digits and are formatted as zero.
    QByteArray intPart("0"), frac;
    bool negative = false;
    if (std::isfinite(value) && value != 0.0) {
        const Decimal15 d = toDecimal15(value);
        negative = d.negative;
        if (d.exponent >= 0) {
            intPart = d.digits.left(d.exponent + 1);
            while (intPart.size() < d.exponent + 1)
                intPart.append('0');
            frac = d.digits.mid(d.exponent + 1);
        } else {
            frac = QByteArray(-d.exponent - 1, '0') + d.digits;
        }
    }
    // Round half away from zero to maxDec decimals on the decimal digits.
    if (frac.size() > maxDec) {
        const bool up = frac[maxDec] >= '5';
        frac.truncate(maxDec);
        if (up) {
            // Both parts are joined so that a carry can cross the point: 9.995 with two decimals
            // gives "999", which becomes "1000" and is split again into "10" and "00".
            QByteArray all = intPart + frac;
            incrementDigits(all);
            intPart = all.left(all.size() - maxDec);
            frac = all.right(maxDec);
        }
    }
    while (frac.size() > minDec && frac.endsWith('0'))
        frac.chop(1);
    while (frac.size() < minDec)
        frac.append('0');
    while (intPart.size() > 1 && intPart.startsWith('0'))
        intPart.remove(0, 1);
    // A mask without an integer 0 drops the lone zero, so 0.5 under "#.##" starts with the
    // separator.
    if (intPart == "0" && minInt == 0)
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend('0');

    QString out = QString::fromLatin1(intPart);
    if (!frac.isEmpty())
        out += fs.decimalSeparator + QString::fromLatin1(frac);
    const QByteArray shown = intPart + frac;
    // Tested on the rounded digits: -0.001 under "0.00" shows as zero without a minus sign.
    const bool isZero = shown.count('0') == shown.size();
    if (negative && !isZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

QDateTime calendarDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // UTC has no daylight saving changes, so every valid date and time exists and is kept as
    // given.
    return QDateTime(date, time, Qt::UTC);
}

QDateTime calendarDateTime(const QDateTime &dt)
{
    // Takes the date and clock time as they read and relabels them as UTC without converting:
    // 14:00 local time stays 14:00.
    return dt.isValid() ? calendarDateTime(dt.date(), dt.time()) : QDateTime();
}

QString formatDate(const QDate &d, const FormatSettings &fs) { return d.toString(fs.shortDateFormat); }
QString formatTime(const QTime &t, const FormatSettings &fs) { return t.toString(fs.timeFormat); }
QString formatDateTime(const QDateTime &dt, const FormatSettings &fs) { return dt.toString(fs.dateTimeFormat); }

QDate parseDate(const QString &text, const FormatSettings &fs)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, fs.shortDateFormat);
    // The second pattern also takes days and months of one digit, such as 5.3.2024.
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d;
}

QTime parseTime(const QString &text, const FormatSettings &fs)
{
    const QString t = text.trimmed();
    QTime v = QTime::fromString(t, fs.timeFormat);
    // The configured pattern is tried first, then hours of one digit with seconds, then without
    // them.
    if (!v.isValid())
        v = QTime::fromString(t, QStringLiteral("H:mm:ss"));
    if (!v.isValid())
        v = QTime::fromString(t, QStringLiteral("H:mm"));
    return v;
}

QDateTime parseDateTime(const QString &text, const FormatSettings &fs)
{
    const QString t = text.trimmed();
    // Splits at the first space; further spaces before the time are trimmed by parseTime(). If
    // either part fails to parse, the whole result is invalid.
    const int space = t.indexOf(QLatin1Char(' '));
    if (space < 0) {
        const QDate d = parseDate(t, fs);
        return calendarDateTime(d);
    }
    const QDate d = parseDate(t.left(space), fs);
    const QTime tm = parseTime(t.mid(space + 1), fs);
    return calendarDateTime(d, tm);
}

QString turkishUpper(const QString &text)
{
    QString t = text;
    t.replace(QChar(0x0069), QChar(0x0130)); // i -> İ
    return t.toUpper();
}

QString turkishLower(const QString &text)
{
    QString t = text;
    t.replace(QChar(0x0049), QChar(0x0131)); // I -> ı
    t.replace(QChar(0x0130), QChar(0x0069)); // İ -> i
    return t.toLower();
}

} // namespace velmora
