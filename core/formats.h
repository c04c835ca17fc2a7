// The station's number, date and time formats (Turkish regional settings) and
// the text <-> number conversions every screen uses.
#pragma once

#include <QString>
#include <QDateTime>
#include <stdexcept>

namespace velmora {

// The regional settings the conversions follow. Held in one value so that a test
// can pass other settings explicitly; `turkish()` is what the station runs with.
struct FormatSettings {
    QChar decimalSeparator = QLatin1Char(',');
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString timeFormat = QStringLiteral("HH:mm:ss");
    QString dateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

    static const FormatSettings &turkish();
};

// A strict conversion that failed; what() is the text the operator sees.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Text to whole number: the whole text must be a 32-bit integer (leading blanks
// and a sign allowed); anything else gives `fallback`.
int textToInt(const QString &text, int fallback = 0);

// Text to whole number, strict: a text that is not a whole number throws
// ConversionError("'<text>' geçerli bir tam sayı değil").
int textToIntStrict(const QString &text);

// Parses a decimal number written with the settings' separator (blanks around it,
// a sign and an exponent allowed, no grouping). Returns false when it is not one.
bool parseNumber(const QString &text, double *out,
                 const FormatSettings &fs = FormatSettings::turkish());

// Text to number, lenient: anything that is not a number gives 0.
double textToNumber(const QString &text, const FormatSettings &fs = FormatSettings::turkish());

// Text to number, strict: throws ConversionError("'<text>' geçerli bir sayı değil").
double textToNumberStrict(const QString &text, const FormatSettings &fs = FormatSettings::turkish());

// Number to text, general form: 15 significant digits, trailing zeros and a bare
// separator dropped; fixed notation from 0.00001 up to 15 integer digits,
// scientific otherwise ("1,5E20", "1E-7").
QString numberToText(double value, const FormatSettings &fs = FormatSettings::turkish());

// Number to text by a mask of the forms "00000", "#.##", "#.###", "0.00", "###.##":
// '0' is a required digit, '#' an optional one; the number of characters after
// the '.' is the most decimals; rounding is half away from zero on the decimal
// value (so 12,345 with "#.##" gives 12,35). No grouping.
QString formatNumber(double value, const QString &mask,
                     const FormatSettings &fs = FormatSettings::turkish());

// A date and time as a calendar shows it, tied to no time zone: what the
// database's DATE columns hold and what an operator types. Held in a QDateTime
// whose Qt::TimeSpec is Qt::UTC, so that no local rule can shift or void it (a
// day whose local midnight is skipped by a daylight-saving change still has
// 00:00).
// Compare and format these by their date() and time(); never mix them with a
// local QDateTime in arithmetic.
QDateTime calendarDateTime(const QDate &date, const QTime &time = QTime(0, 0));
// The same calendar fields as `dt` (a local clock reading, say), as a calendar value.
QDateTime calendarDateTime(const QDateTime &dt);

// Dates and times in the settings' short forms. formatDateTime shows the
// value's own date and time fields.
QString formatDate(const QDate &d, const FormatSettings &fs = FormatSettings::turkish());
QString formatTime(const QTime &t, const FormatSettings &fs = FormatSettings::turkish());
QString formatDateTime(const QDateTime &dt, const FormatSettings &fs = FormatSettings::turkish());
// Parses a date, a time or a date and time in the short forms; invalid when not
// one. parseDateTime gives a calendar value (calendarDateTime).
QDate parseDate(const QString &text, const FormatSettings &fs = FormatSettings::turkish());
QTime parseTime(const QString &text, const FormatSettings &fs = FormatSettings::turkish());
QDateTime parseDateTime(const QString &text, const FormatSettings &fs = FormatSettings::turkish());

// Turkish upper case: i -> İ, ı -> I, the rest as Unicode says.
QString turkishUpper(const QString &text);
QString turkishLower(const QString &text);

} // namespace velmora
