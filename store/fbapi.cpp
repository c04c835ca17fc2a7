/*
 * Carries SQL and values between Qt types and the Firebird client library. The Statement
 * constructor prepares the SQL and lays out one row buffer for results and one slot per parameter;
 * bind() fills the slots, execute() runs the statement, and fetch() overwrites the row buffer with
 * the next row. A statement with parameters must be bound before it is executed. Values on their
 * way in pass through coerce(), which fits them to the column or refuses them; decode(), rawCell()
 * and displayText() read cells by the offsets in Column. Failures arrive in a status vector, from
 * which error() builds a DbError with codes, cause and kind.
 */
#include "store/fbapi.h"

#include "core/formats.h"
#include "core/textcodec.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::store {

namespace fb {

namespace {

// Under dialect 1 double quotes enclose strings and DATE includes a time of day, so another value
// here would change what existing SQL means.
constexpr int kDialect = 1;

// Exact up to n = 18, since 10^19 does not fit a qint64. Zero or a negative n gives 1.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool isText(short type) { return type == SQL_TEXT || type == SQL_VARYING; }
bool isInteger(short type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }

// memcpy makes no demand on the alignment of p. The default branch reads 8 bytes, so the caller
// must have made sure that the column is an integer one.
qint64 rawInteger(const Column &col, const char *p)
{
    switch (col.type) {
    case SQL_SHORT: { qint16 v; std::memcpy(&v, p, 2); return v; }
    case SQL_LONG: { qint32 v; std::memcpy(&v, p, 4); return v; }
    default: { qint64 v; std::memcpy(&v, p, 8); return v; }
    }
}

// A scaled integer as exact decimal text: 1234 at scale -3 gives "1,234",
// 1500 gives "1,5", -750 gives "-0,75".
QString scaledText(qint64 v, int decimals)
{
    const bool negative = v < 0;
    // Subtracting in unsigned arithmetic also works for the smallest qint64, whose magnitude has
    // no signed form.
    const quint64 a = negative ? quint64(0) - quint64(v) : quint64(v);
    const quint64 p = quint64(pow10(decimals));
    QString whole = QString::number(a / p);
    // The padding keeps zeros after the separator: 1005 at 3 decimals leaves 5, which must become
    // "005" to give "1,005" and not "1,5".
    QString frac = QString::number(a % p).rightJustified(decimals, QLatin1Char('0'));
    // A fraction of zeros vanishes completely, so 2000 at 3 decimals prints as "2" with no
    // separator.
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString out = negative ? QStringLiteral("-") + whole : whole;
    if (!frac.isEmpty())
        out += FormatSettings::turkish().decimalSeparator + frac;
    return out;
}

} // namespace

// The decimal value of `d` (as its 15 significant digits read) times
// 10^decimals, rounded half away from zero: 1.2345 at 3 decimals gives 1235,
// although the nearest double lies a little below 1.2345.
qint64 scaleDecimal(double d, int decimals)
{
    // NaN and infinity give 0 here; coerce() refuses them before it scales.
    if (d == 0 || !std::isfinite(d))
        return 0;
    const QByteArray e = QByteArray::number(std::fabs(d), 'e', 14); // d.dddddddddddddde+XX
    QByteArray digits = e.left(1) + e.mid(2, 14);
    const int exponent = e.mid(e.indexOf('e') + 1).toInt();
    // For 1.2345 at 3 decimals the digits are 123450000000000 and the exponent is 0, so k is 4:
    // the first four digits give 1234 and the fifth, a 5, rounds it up to 1235.
    const int k = exponent + 1 + decimals; // integer digits of the scaled value
    qint64 v = 0;
    // A 19-digit result may not fit, so it saturates. The maximum lies above the 9.2e18 limit in
    // coerce(), which therefore refuses the number for a 64-bit column too.
    if (k > 18) {
        v = std::numeric_limits<qint64>::max();
    } else if (k >= 15) {
        // The 15 known digits are all integer digits here; zeros fill the places up to k, at most
        // 18 digits in total.
        v = digits.toLongLong();
        for (int i = 15; i < k; ++i)
            v *= 10;
    } else if (k >= 0) {
        // With k = 0 the first digit is the one that rounds: 0.0005 at 3 decimals becomes 1. A
        // negative k leaves 0, as for 0.00005.
        v = k > 0 ? digits.left(k).toLongLong() : 0;
        if (digits.at(k) >= '5')
            ++v;
    }
    return d < 0 ? -v : v;
}

namespace {

QString dateTimeText(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    // Midnight stands for "no time given", so a value at exactly 00:00 shows its date alone.
    if (dt.time() == QTime(0, 0))
        return formatDate(dt.date());
    return formatDateTime(dt);
}

QString decodeText(const char *p, int n)
{
    // fromRawData() wraps the bytes without copying them, so the wrapper must not outlive this
    // call.
    return fromCp1254(QByteArray::fromRawData(p, n), true);
}

[[noreturn]] void refuse(const Column &col, const QVariant &value)
{
    throw DbError(QStringLiteral("'%1' değeri %2 alanına yazılamaz").arg(value.toString(), col.name));
}

} // namespace

QString statusText(const ISC_STATUS *status)
{
    QStringList lines;
    const ISC_STATUS *pv = status;
    char buf[1024];
    // Each call writes one message and moves pv on to the next; 0 means that none is left.
    while (fb_interpret(buf, sizeof buf, &pv) > 0) {
        const QByteArray bytes(buf);
        QString line = QString::fromUtf8(bytes);
        // The text may come in either encoding. Bytes that are not valid UTF-8 leave replacement
        // characters, and then the same bytes are read as code page 1254.
        if (line.contains(QChar::ReplacementCharacter))
            line = fromCp1254(bytes, true);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<long> statusCodes(const ISC_STATUS *status)
{
    std::vector<long> codes;
    // The vector is a run of tags, each followed by one value, except isc_arg_cstring, which is
    // followed by a length and a pointer. Stepping by the wrong width would take a value for a
    // tag.
    for (int i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end;) {
        switch (status[i]) {
        case isc_arg_gds:
            codes.push_back(long(status[i + 1]));
            i += 2;
            break;
        case isc_arg_cstring:
            i += 3;
            break;
        // What follows belongs to a warning and must not count as a code of the error.
        case isc_arg_warning:
            return codes;
        default:
            i += 2;
            break;
        }
    }
    return codes;
}

DbError::Cause causeOf(const ISC_STATUS *status)
{
    // Every error code and system error number of the status vector.
    std::vector<ISC_STATUS> codes;
    std::vector<int> systemErrors;
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        switch (kind) {
        case isc_arg_gds:
            codes.push_back(*p++);
            break;
        // The value is an errno, kept apart from the gds codes so that the two number ranges
        // cannot be confused in the tests below.
        case isc_arg_unix:
            systemErrors.push_back(int(*p++));
            break;
        case isc_arg_cstring:
            p += 2;
            break;
        default: // a string, number, interpreted text, SQL state, warning or other system code
            ++p;
            break;
        }
    }
    auto has = [&codes](ISC_STATUS c) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    auto hasErrno = [&systemErrors](int e) {
        return std::find(systemErrors.begin(), systemErrors.end(), e) != systemErrors.end();
    };
    using Cause = DbError::Cause;
    // The first match decides, which matters where conditions overlap: a failed open without a
    // system error number satisfies both NotFound and DamagedFile, so NotFound has to be asked
    // first.
    if (has(isc_login))
        return Cause::WrongPassword;
    if (has(isc_network_error) || has(isc_net_connect_err) || has(isc_net_lookup_err))
        return Cause::Unreachable;
    if (has(isc_wrong_ods))
        return Cause::NewerFormat;
    if (has(isc_no_priv) || has(isc_read_only_database) || hasErrno(EACCES) || hasErrno(EPERM) || hasErrno(EROFS))
        return Cause::ReadOnly;
    if (hasErrno(ENOSPC) || hasErrno(EDQUOT))
        return Cause::DiskFull;
    // Opening a file that is not there. A server gives the system's error
    // only as text, so an open that fails there without a number is taken
    // for a missing database too.
    if (has(isc_io_error) && has(isc_io_open_err) && (hasErrno(ENOENT) || systemErrors.empty()))
        return Cause::NotFound;
    // A read that fails without a system error: the file is shorter than its
    // own header says.
    if (has(isc_bad_db_format) || (has(isc_io_error) && (has(isc_io_read_err) || systemErrors.empty())))
        return Cause::DamagedFile;
    return Cause::Other;
}

bool connectionLost(const ISC_STATUS *status)
{
    // One of these codes anywhere in the vector is enough, since it may follow a more general one.
    // error() then gives the DbError the kind ConnectionLost.
    static const ISC_STATUS lostCodes[] = {
        isc_network_error,  isc_net_read_err,   isc_net_write_err, isc_lost_db_connection,
        isc_conn_lost,      isc_att_shutdown,   isc_shutdown,      isc_net_server_shutdown,
        isc_bad_db_handle,
    };
    // The vector: isc_arg_gds code [arguments] isc_arg_gds code ... isc_arg_end.
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_cstring) {
            p += 2; // length, pointer
            continue;
        }
        // The value is stepped over for other tags too, so a plain number that happens to equal a
        // code is not taken for one.
        const ISC_STATUS value = *p++;
        if (arg == isc_arg_gds)
            for (const ISC_STATUS code : lostCodes)
                if (value == code)
                    return true;
    }
    return false;
}

DbError error(const ISC_STATUS *status, const char *what)
{
    QString text = statusText(status);
    // `what` is a fallback for a vector that yields no text, and it may be null.
    if (text.isEmpty())
        text = QString::fromLatin1(what ? what : "veritabanı hatası");
    return DbError(text, isc_sqlcode(status), statusCodes(status), causeOf(status),
                   connectionLost(status) ? DbError::Kind::ConnectionLost : DbError::Kind::Refused);
}

void check(const ISC_STATUS *status, const char *what)
{
    // A failed call puts isc_arg_gds, which is 1, and a nonzero code in the first two places. A
    // success with warnings has 0 in the second, so warnings do not throw.
    if (status[0] == 1 && status[1] != 0)
        throw error(status, what);
}

// Replaces each :name with ? and lists the names in order of appearance, repeats included: "A = :x
// OR B = :x" gives "A = ? OR B = ?" and the names x, x. The repeats must stay, because bind()
// pairs names with the server's parameters by position.
ParsedSql parseNamedParameters(const QString &sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const int n = sql.size();
    auto identStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto identChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Quoted parts are copied whole, so the colon in '12:30' starts no parameter. If the
        // closing quote is absent, the rest of the SQL is copied.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) { // a literal or quoted name
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote stands for the character itself and does not end the
                    // literal.
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // A comment on the last line has no line break, so it runs to the end of the text.
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n - 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && identStart(sql[i + 1])) {
            // A colon before anything but a letter or an underscore does not get here and is
            // copied like other characters.
            int j = i + 1;
            while (j < n && identChar(sql[j]))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1);
            out.sql += QLatin1Char('?');
            // The loop's own ++i then lands on the first character after the name.
            i = j - 1;
        } else {
            out.sql += c;
        }
    }
    return out;
}

// The engine counts days from 17 November 1858 and Qt counts Julian days, so the two differ by
// this constant.
static const qint64 kMjdOffset = 2400001; // QDate(1858, 11, 17).toJulianDay()

ISC_TIMESTAMP toTimestamp(const QDateTime &dt)
{
    ISC_TIMESTAMP ts;
    ts.timestamp_date = ISC_DATE(dt.date().toJulianDay() - kMjdOffset);
    // The engine counts time in 1/10000 second, 10 units to a millisecond: 00:00:01.500 is stored
    // as 15000.
    ts.timestamp_time = ISC_TIME(qint64(dt.time().msecsSinceStartOfDay()) * (ISC_TIME_SECONDS_PRECISION / 1000));
    return ts;
}

QDateTime fromTimestamp(const ISC_TIMESTAMP &ts)
{
    const QDate d = QDate::fromJulianDay(qint64(ts.timestamp_date) + kMjdOffset);
    // The division drops what is finer than a millisecond: 15009 units become 1500 ms.
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / (ISC_TIME_SECONDS_PRECISION / 1000)));
    return calendarDateTime(d, t);
}

QVariant decode(const Column &col, const char *raw)
{
    qint16 ind;
    std::memcpy(&ind, raw + col.nullOffset, 2);
    // A negative indicator means NULL, and the data bytes then hold nothing to read.
    if (ind < 0)
        return QVariant();
    const char *p = raw + col.offset;
    switch (col.type) {
    case SQL_TEXT:
        return decodeText(p, col.length);
    // A VARYING value starts with its own two-byte length; a TEXT value has none and is read at
    // its full declared width.
    case SQL_VARYING: {
        quint16 len;
        std::memcpy(&len, p, 2);
        return decodeText(p + 2, len);
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = rawInteger(col, p);
        // The stored integer is divided by its scale, so 1234 at scale -3 becomes 1.234. Being a
        // double, the result can lose digits of a large 64-bit value.
        if (col.scale < 0)
            return double(v) / double(pow10(-col.scale));
        if (col.type == SQL_INT64)
            return v;
        return int(v);
    }
    case SQL_FLOAT: { float f; std::memcpy(&f, p, 4); return double(f); }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double f; std::memcpy(&f, p, 8); return f; }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return fromTimestamp(ts);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return calendarDateTime(QDate::fromJulianDay(qint64(d) + kMjdOffset));
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        return QTime::fromMSecsSinceStartOfDay(int(t / 10));
    }
    case SQL_BOOLEAN:
        return bool(*p);
    // A type without a case gives the same invalid QVariant as NULL; rawCell() tells the two apart
    // with Kind::Other.
    default:
        return QVariant();
    }
}

void rawCell(const Column &col, const char *raw, CellValue &out)
{
    qint16 ind;
    std::memcpy(&ind, raw + col.nullOffset, 2);
    if (ind < 0) {
        out.kind = CellValue::Kind::Null;
        return;
    }
    const char *p = raw + col.offset;
    switch (col.type) {
    case SQL_TEXT:
        out.kind = CellValue::Kind::Text;
        out.text = p;
        out.textLength = col.length;
        return;
    case SQL_VARYING: {
        quint16 len;
        std::memcpy(&len, p, 2);
        out.kind = CellValue::Kind::Text;
        out.text = p + 2;
        out.textLength = len;
        return;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = rawInteger(col, p);
        if (col.scale < 0) {
            out.kind = CellValue::Kind::Number;
            out.number = double(v) / double(pow10(-col.scale));
        } else {
            out.kind = CellValue::Kind::Integer;
            out.integer = col.type == SQL_INT64 ? v : qint64(int(v));
        }
        return;
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        out.kind = CellValue::Kind::Number;
        out.number = double(f);
        return;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        out.kind = CellValue::Kind::Number;
        std::memcpy(&out.number, p, 8);
        return;
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        out.kind = CellValue::Kind::DateTime;
        out.date = QDate::fromJulianDay(qint64(ts.timestamp_date) + kMjdOffset);
        out.msecsOfDay = int(ts.timestamp_time / (ISC_TIME_SECONDS_PRECISION / 1000));
        return;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        out.kind = CellValue::Kind::DateTime;
        out.date = QDate::fromJulianDay(qint64(d) + kMjdOffset);
        out.msecsOfDay = 0;
        return;
    }
    default:
        out.kind = CellValue::Kind::Other;
        return;
    }
}

QString displayText(const Column &col, const char *raw)
{
    qint16 ind;
    std::memcpy(&ind, raw + col.nullOffset, 2);
    if (ind < 0)
        return QString();
    // Printed straight from the stored integer, because the double that decode() makes cannot hold
    // every digit of a large 64-bit value.
    if (isInteger(col.type) && col.scale < 0)
        return scaledText(rawInteger(col, raw + col.offset), -col.scale);
    return displayText(col, decode(col, raw));
}

QString displayText(const Column &col, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Going back to the scaled integer gives the text the stored cell would have: 1.5 at scale -3
    // becomes 1500 and prints as "1,5".
    if (isInteger(col.type) && col.scale < 0)
        return scaledText(scaleDecimal(value.toDouble(), -col.scale), -col.scale);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberToText(value.toDouble());
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return formatDate(value.toDate());
    case QMetaType::QTime:
        return formatTime(value.toTime());
    default:
        return value.toString();
    }
}

// Fits a value to a column before it is sent. NULL comes back as an invalid QVariant; for the
// column types handled here, other values get the type decode() gives for that column. What does
// not fit is thrown as a DbError, so the operator hears of it before the server is asked.
QVariant coerce(const Column &col, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int tid = value.typeId();
    const bool isString = tid == QMetaType::QString;
    if (isText(col.type)) {
        const QString s = (tid == QMetaType::Double) ? numberToText(value.toDouble())
                          : (tid == QMetaType::QDateTime) ? dateTimeText(value.toDateTime())
                          : (tid == QMetaType::QDate) ? formatDate(value.toDate())
                                                      : value.toString();
        // The converted bytes are not kept. The call is there to find a character the code page
        // lacks while the column name is still at hand for the message.
        try {
            toCp1254(s);
        } catch (const EncodingError &e) {
            throw DbError(QStringLiteral("%1: %2").arg(col.name, QString::fromUtf8(e.what())));
        }
        // The code page uses one byte per character, so characters can be compared with the
        // column's length. The codes passed along let faultOf() report ValueTooLong.
        if (col.length > 0 && s.size() > col.length && col.type == SQL_VARYING)
            throw DbError(QStringLiteral("%1 alanı en çok %2 karakter alır: '%3'").arg(col.name).arg(col.length).arg(s), 0,
                          std::vector<long>{isc_arith_except, isc_string_truncation});
        return s;
    }
    if (isString && value.toString().trimmed().isEmpty())
        return QVariant(); // an empty text clears a number or a date
    if (isInteger(col.type) || col.type == SQL_FLOAT || col.type == SQL_DOUBLE || col.type == SQL_D_FLOAT) {
        double d = 0;
        if (isString) {
            try {
                d = textToNumberStrict(value.toString());
            } catch (const ConversionError &e) {
                throw DbError(e.message());
            }
        } else {
            bool ok = false;
            d = value.toDouble(&ok);
            if (!ok)
                refuse(col, value);
        }
        if (!std::isfinite(d))
            refuse(col, value);
        if (!isInteger(col.type))
            return d;
        // Both ways round halves away from zero: 2.5 becomes 3 in a whole-number column.
        const double scaled = col.scale < 0 ? double(scaleDecimal(d, -col.scale)) : std::round(d);
        // The limit applies to the scaled integer, so a SHORT at scale -2 takes 327.67 (32767) and
        // refuses 327.68. The 64-bit limit stays a little under the type's maximum, so the cast
        // from double below cannot overflow.
        const double limit = col.type == SQL_SHORT ? 32767.0 : col.type == SQL_LONG ? 2147483647.0 : 9.2e18;
        if (std::fabs(scaled) > limit)
            throw DbError(QStringLiteral("%1 alanı için sayı çok büyük: %2").arg(col.name, numberToText(d)), 0,
                          std::vector<long>{isc_arith_except, isc_numeric_out_of_range});
        // Returns the number as the column will hold it: 1.23456 at scale -3 becomes 1235 and then
        // 1.235, the same double that decode() computes later.
        if (col.scale < 0)
            return scaled / double(pow10(-col.scale));
        if (col.type == SQL_INT64)
            return qint64(scaled);
        return int(scaled);
    }
    if (col.type == SQL_TIMESTAMP || col.type == SQL_TYPE_DATE) {
        // Whatever the value's Qt::TimeSpec, its calendar fields are stored.
        QDateTime dt;
        if (tid == QMetaType::QDateTime)
            dt = calendarDateTime(value.toDateTime());
        else if (tid == QMetaType::QDate)
            dt = calendarDateTime(value.toDate());
        else if (isString) {
            // A date with a time is tried first, then a date alone; the text is refused when
            // neither can be read.
            dt = parseDateTime(value.toString().trimmed());
            if (!dt.isValid())
                dt = calendarDateTime(parseDate(value.toString().trimmed()));
            if (!dt.isValid())
                throw DbError(QStringLiteral("'%1' geçerli bir tarih değil").arg(value.toString()));
        }
        // Also catches values of other types, such as numbers, which leave dt unset.
        if (!dt.isValid())
            refuse(col, value);
        if (col.type == SQL_TYPE_DATE)
            dt = calendarDateTime(dt.date());
        return dt;
    }
    if (col.type == SQL_TYPE_TIME) {
        // A value that is neither a time nor a date with time is read through its text.
        QTime t = tid == QMetaType::QTime ? value.toTime()
                  : tid == QMetaType::QDateTime ? value.toDateTime().time()
                                                 : parseTime(value.toString());
        if (!t.isValid())
            refuse(col, value);
        return t;
    }
    if (col.type == SQL_BOOLEAN)
        return value.toBool();
    // Column types without a rule pass unchanged; bind() then refuses those its switch does not
    // know.
    return value;
}

} // namespace fb

// --- Statement -------------------------------------------------------------

namespace {

// The zeroed memory leaves the data pointers null until they are set. sqln states how many entries
// there is room for. It comes from calloc(), so it must be released with std::free().
XSQLDA *allocSqlda(int n)
{
    auto *da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
    da->version = SQLDA_VERSION1;
    da->sqln = short(n);
    return da;
}

// Rounds up to a multiple of 8: 9 gives 16, and 8 stays 8.
int align8(int n) { return (n + 7) & ~7; }

int dataSize(const XSQLVAR &v)
{
    // The lowest bit of sqltype only says whether NULL is possible, so it is masked off before
    // types are compared.
    const short t = v.sqltype & ~1;
    // Room for the two-byte length in front of the text: a sqllen of 20 needs 22 bytes.
    if (t == SQL_VARYING)
        return v.sqllen + 2;
    return v.sqllen;
}

} // namespace

Statement::Statement(Connection::Impl &conn, const QString &sql)
    : m_conn(conn)
{
    conn.requireOpen();
    const fb::ParsedSql parsed = fb::parseNamedParameters(sql);
    m_params = parsed.names;
    QByteArray text;
    try {
        text = toCp1254(parsed.sql);
    } catch (const EncodingError &e) {
        throw DbError(QString::fromUtf8(e.what()));
    }
    Connection::Impl::Call call(conn);
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, &conn.db, &m_stmt);
    m_conn.check(status);
    try {
        m_out = allocSqlda(16);
        isc_dsql_prepare(status, conn.transaction(), &m_stmt, 0, text.constData(), fb::kDialect, m_out);
        m_conn.check(status);
        // sqld is the number of columns there really are. When it exceeds the 16 entries offered,
        // the description is incomplete and is requested again with enough room.
        if (m_out->sqld > m_out->sqln) {
            const int n = m_out->sqld;
            std::free(m_out);
            m_out = allocSqlda(n);
            isc_dsql_describe(status, &m_stmt, 1, m_out);
            m_conn.check(status);
        }
        // Statement type.
        const char item[] = {isc_info_sql_stmt_type};
        char info[16] = {};
        isc_dsql_sql_info(status, &m_stmt, sizeof item, item, sizeof info, info);
        m_conn.check(status);
        // The reply holds the item code, a two-byte length and the number itself;
        // isc_vax_integer() reads them low byte first on any machine.
        if (info[0] == isc_info_sql_stmt_type) {
            const int len = isc_vax_integer(info + 1, 2);
            const long type = isc_vax_integer(info + 3, short(len));
            m_isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        }
        // Output layout: data of every column, then the null indicators.
        int offset = 0;
        // For a 4-byte integer and a VARYING of length 20, the data starts at 0 and 8 and ends at
        // 32, the indicators sit at 32 and 34, and the row takes 40 bytes.
        m_columns.resize(m_out->sqld);
        for (int i = 0; i < m_out->sqld; ++i) {
            XSQLVAR &v = m_out->sqlvar[i];
            fb::Column &c = m_columns[i];
            c.name = QString::fromLatin1(v.aliasname, v.aliasname_length);
            c.type = short(v.sqltype & ~1);
            c.scale = v.sqlscale;
            c.length = v.sqllen;
            // Has to be read before the flag is forced on below, after which sqltype no longer
            // tells whether the column allows NULL.
            c.nullable = v.sqltype & 1;
            c.offset = offset;
            offset = align8(offset + dataSize(v));
        }
        for (fb::Column &c : m_columns) {
            c.nullOffset = offset;
            offset += 2;
        }
        m_rowSize = align8(std::max(offset, 8));
        m_row.assign(size_t(m_rowSize), 0);
        for (int i = 0; i < m_out->sqld; ++i) {
            XSQLVAR &v = m_out->sqlvar[i];
            // The library writes rows through these pointers, so m_row must not be resized or
            // reassigned from here on.
            v.sqldata = m_row.data() + m_columns[i].offset;
            v.sqlind = reinterpret_cast<short *>(m_row.data() + m_columns[i].nullOffset);
            v.sqltype = short(v.sqltype | 1); // always ask for the null indicator
        }
        // Input parameters.
        const int nIn = std::max(1, int(m_params.size()));
        m_in = allocSqlda(nIn);
        isc_dsql_describe_bind(status, &m_stmt, 1, m_in);
        m_conn.check(status);
        if (m_in->sqld > m_in->sqln) {
            const int n = m_in->sqld;
            std::free(m_in);
            m_in = allocSqlda(n);
            isc_dsql_describe_bind(status, &m_stmt, 1, m_in);
            m_conn.check(status);
        }
        // bind() pairs names and parameters by position, so the counts must agree. A bare ? in the
        // SQL has no name and is refused here.
        if (m_in->sqld != m_params.size())
            throw DbError(QStringLiteral("Parametre sayısı uyuşmuyor: %1").arg(sql));
        // Each parameter has 16 bytes: the value in the first 8 and its null indicator from byte
        // 8. Texts do not fit there and are kept in m_inData.
        m_inBuf.reset(new char[size_t(std::max(1, int(m_in->sqld))) * 16]());
        m_inTypes.resize(m_in->sqld);
        m_inLengths.resize(m_in->sqld);
        m_inData.resize(m_in->sqld);
        for (int i = 0; i < m_in->sqld; ++i) {
            // Kept apart because bind() overwrites the descriptor's type and length for texts and
            // needs the described ones again the next time.
            m_inTypes[i] = short(m_in->sqlvar[i].sqltype & ~1);
            m_inLengths[i] = m_in->sqlvar[i].sqllen;
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle and both
        // descriptors are released here.
        ISC_STATUS_ARRAY s2;
        isc_dsql_free_statement(s2, &m_stmt, DSQL_drop);
        std::free(m_out);
        std::free(m_in);
        throw;
    }
    ++conn.statements;
}

Statement::~Statement()
{
    ISC_STATUS_ARRAY status;
    // Dropping the statement needs an open connection; without one, just the local memory is
    // released.
    if (m_stmt && m_conn.db) {
        Connection::Impl::Call call(m_conn);
        isc_dsql_free_statement(status, &m_stmt, DSQL_drop);
    }
    std::free(m_out);
    std::free(m_in);
}

// Compares without regard to case and returns the first match, so of two columns with the same
// alias the later one cannot be reached by name.
int Statement::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Statement::bind(const QVariantMap &params)
{
    // An exact key wins over one that differs in case. A name found in neither way is bound as
    // NULL.
    bind([&params](const QString &name) {
        auto it = params.find(name);
        if (it != params.end())
            return it.value();
        for (auto i = params.begin(); i != params.end(); ++i)
            if (i.key().compare(name, Qt::CaseInsensitive) == 0)
                return i.value();
        return QVariant();
    });
}

void Statement::bind(const std::function<QVariant(const QString &)> &valueOf)
{
    for (int i = 0; i < m_in->sqld; ++i) {
        XSQLVAR &v = m_in->sqlvar[i];
        char *slot = m_inBuf.get() + size_t(i) * 16;
        short *ind = reinterpret_cast<short *>(slot + 8);
        fb::Column col;
        col.name = m_params[i];
        col.type = m_inTypes[i];
        col.scale = v.sqlscale;
        col.length = m_inLengths[i];
        // Bound texts may be longer than a described width: the server judges.
        if (col.type == SQL_VARYING)
            col.type = SQL_TEXT;
        // coerce() checks the length of SQL_VARYING alone, so the change of type above lifts that
        // check. The switch below still goes by the described type.
        const QVariant value = fb::coerce(col, valueOf(m_params[i]));
        // Sets the descriptor back to what the server described, since an earlier bind() may have
        // left a text's type and length in it.
        v.sqltype = short(m_inTypes[i] | 1);
        v.sqllen = m_inLengths[i];
        v.sqldata = slot;
        v.sqlind = ind;
        if (!value.isValid()) {
            *ind = -1;
            continue;
        }
        *ind = 0;
        switch (m_inTypes[i]) {
        case SQL_TEXT:
        case SQL_VARYING:
            // The descriptor points straight at these bytes, so they have to stay unchanged in
            // m_inData until execute() has run. Sent as SQL_TEXT, they need no length in front.
            m_inData[i] = toCp1254(value.toString());
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = short(m_inData[i].size());
            v.sqldata = m_inData[i].data();
            break;
        case SQL_SHORT: {
            // coerce() returned a rounded double such as 1.235; scaling it again gives 1235
            // exactly, where a plain multiplication and cast could fall one short.
            const qint16 x = qint16(v.sqlscale < 0 ? fb::scaleDecimal(value.toDouble(), -v.sqlscale) : value.toLongLong());
            std::memcpy(slot, &x, 2);
            break;
        }
        case SQL_LONG: {
            const qint32 x = qint32(v.sqlscale < 0 ? fb::scaleDecimal(value.toDouble(), -v.sqlscale) : value.toLongLong());
            std::memcpy(slot, &x, 4);
            break;
        }
        case SQL_INT64: {
            const qint64 x = v.sqlscale < 0 ? fb::scaleDecimal(value.toDouble(), -v.sqlscale)
                                            : value.toLongLong();
            std::memcpy(slot, &x, 8);
            break;
        }
        case SQL_FLOAT: {
            const float x = float(value.toDouble());
            std::memcpy(slot, &x, 4);
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            const double x = value.toDouble();
            std::memcpy(slot, &x, 8);
            break;
        }
        case SQL_TIMESTAMP: {
            const ISC_TIMESTAMP ts = fb::toTimestamp(value.toDateTime());
            std::memcpy(slot, &ts, sizeof ts);
            break;
        }
        case SQL_TYPE_DATE: {
            // A date column takes the day count and leaves the time part behind.
            const ISC_DATE d = fb::toTimestamp(value.toDateTime()).timestamp_date;
            std::memcpy(slot, &d, sizeof d);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME t = ISC_TIME(value.toTime().msecsSinceStartOfDay()) * 10;
            std::memcpy(slot, &t, sizeof t);
            break;
        }
        case SQL_BOOLEAN:
            *slot = value.toBool() ? 1 : 0;
            break;
        default:
            throw DbError(QStringLiteral("%1: desteklenmeyen parametre türü").arg(m_params[i]));
        }
    }
}

void Statement::execute()
{
    // The engine refuses to execute a statement whose cursor is still open, so the previous result
    // is given up first.
    closeCursor();
    Connection::Impl::Call call(m_conn);
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, m_conn.transaction(), &m_stmt, 1, m_in->sqld ? m_in : nullptr);
    m_conn.check(status);
    ++m_conn.statements;
    // Set after the check, so a failed execution leaves no cursor marked as open. For a statement
    // that is not a select, fetch() returns false at once.
    m_cursorOpen = m_isSelect;
}

bool Statement::fetch()
{
    if (!m_cursorOpen)
        return false;
    // Throws instead of returning false, so that a result cut short by a lost connection is not
    // taken for a complete one.
    if (m_conn.lost)
        throw m_conn.lostError();
    Connection::Impl::Call call(m_conn);
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = isc_dsql_fetch(status, &m_stmt, 1, m_out);
    // 100 marks the end of the rows and is no error. Closing the cursor here makes further calls
    // return false without asking the server.
    if (rc == 100) {
        closeCursor();
        return false;
    }
    m_conn.check(status);
    return true;
}

void Statement::closeCursor()
{
    if (!m_cursorOpen)
        return;
    m_cursorOpen = false;
    ISC_STATUS_ARRAY status;
    if (m_conn.db) {
        Connection::Impl::Call call(m_conn);
        // DSQL_close ends the cursor but keeps the prepared statement for another execute(); the
        // destructor's DSQL_drop gives up both. The status is not examined, so a failed close goes
        // unreported.
        isc_dsql_free_statement(status, &m_stmt, DSQL_close);
    }
}

int Statement::affectedRows()
{
    const char item[] = {isc_info_sql_records};
    char info[64] = {};
    Connection::Impl::Call call(m_conn);
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &m_stmt, sizeof item, item, sizeof info, info);
    m_conn.check(status);
    if (info[0] != isc_info_sql_records)
        return 0;
    int count = 0;
    // Skips the item code and the two-byte length of the whole block. Entries follow, each with a
    // code, a two-byte length and a count.
    const char *p = info + 3;
    while (*p != isc_info_end && p < info + sizeof info - 3) {
        const char code = *p++;
        const int len = isc_vax_integer(p, 2);
        p += 2;
        const int v = isc_vax_integer(p, short(len));
        p += len;
        // The reply also counts rows that were read, and those are left out: an update that read 5
        // rows and changed 3 gives 3.
        if (code == isc_info_req_insert_count || code == isc_info_req_update_count
            || code == isc_info_req_delete_count)
            count += v;
    }
    return count;
}

} // namespace velmora::store
