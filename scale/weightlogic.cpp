#include "scale/weightlogic.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "core/textcodec.h"

namespace velmora::scale {

namespace {

bool isControl(QChar c) { return c.unicode() <= 32; }

// Windows-1254 bytes of a text; a character without a Windows-1254 form
// becomes "?" (it cannot sort equal to one of the listed modes anyway).
QByteArray cp1254Bytes(const QString &text)
{
    if (fitsCp1254(text))
        return toCp1254(text);
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += fitsCp1254(QString(c)) ? toCp1254(QString(c)) : QByteArray("?");
    return out;
}

// The text with its first "." deleted.
QString withoutFirstPoint(const QString &text)
{
    QString t = text;
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        t.remove(dot, 1);
    return t;
}

bool isKilo(const WeightScreen &s) { return s.saleType == kSaleTypeKilo; }

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A character that ends a frame: a line end or another control character
// below the space (ETX and the like).
bool isFrameEnd(QChar c) { return c.unicode() < 32; }

} // namespace

QString trimControls(const QString &text)
{
    int b = 0, e = int(text.size());
    while (b < e && isControl(text[b]))
        ++b;
    while (e > b && isControl(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QString removeSeparators(const QString &text)
{
    // What stood at positions 2, 3 and 4 before anything was deleted.
    QChar before[5];
    for (int pos = 2; pos <= 4; ++pos)
        before[pos] = pos <= text.size() ? text[pos - 1] : QChar();
    QString s = text;
    for (const QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        for (int pos = 2; pos <= 4; ++pos) {
            if (before[pos] == sep && pos <= s.size())
                s.remove(pos - 1, 1);
        }
    }
    return s;
}

namespace {

bool isNumberCharacter(QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'); }

// The weight field as a whole number: the field without its first "." must be
// all digits, at most 15 of them.
bool fieldDigits(const QString &field, qint64 *digits)
{
    qint64 v = 0;
    int count = 0;
    bool pointSkipped = false;
    for (const QChar c : field) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (++count > 15)
                return false;
            v = v * 10 + (c.unicode() - '0');
        } else if (c == QLatin1Char('.') && !pointSkipped) {
            pointSkipped = true;
        } else {
            return false;
        }
    }
    if (count == 0)
        return false;
    *digits = v;
    return true;
}

} // namespace

QString gramsText(const QString &field)
{
    const int dot = int(field.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return field;
    int end = dot + 1;
    while (end < field.size() && isAsciiDigit(field[end]))
        ++end;
    const int decimals = end - dot - 1;
    if (decimals > 3)
        return QString(); // a fraction of a gram: no whole number of grams
    return field.left(dot) + field.mid(dot + 1, decimals) + QString(3 - decimals, QLatin1Char('0')) + field.mid(end);
}

bool endsAtFrameEnd(const QString &chunk) { return !chunk.isEmpty() && isFrameEnd(chunk.back()); }

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isTokenSeparator(QChar c) { return isControl(c) || c == QLatin1Char(',') || c == QLatin1Char('+'); }

// "US,GS,+  1.064": a motion mark as the frame's first token.
Motion motionOf(const QString &frame)
{
    int b = 0;
    while (b < frame.size() && isControl(frame[b]))
        ++b;
    if (b + 2 > frame.size() || (b + 2 < frame.size() && isAsciiLetter(frame[b + 2])))
        return Motion::Unmarked;
    const QChar a = frame[b].toUpper(), c = frame[b + 1].toUpper();
    if (a == QLatin1Char('U') && c == QLatin1Char('S'))
        return Motion::Unstable;
    if (a == QLatin1Char('S') && c == QLatin1Char('T'))
        return Motion::Stable;
    return Motion::Unmarked;
}

// An overload or error mark among the frame's tokens: "OL", "-OL-", "OVER",
// "ERR", "ERROR" (any letter case, with or without dashes around). `end`
// gets the index just past it.
QString overloadMark(const QString &frame, int *end)
{
    int i = 0;
    const int n = int(frame.size());
    while (i < n) {
        while (i < n && isTokenSeparator(frame[i]))
            ++i;
        const int b = i;
        while (i < n && !isTokenSeparator(frame[i]))
            ++i;
        if (i == b)
            continue;
        int cb = b, ce = i;
        while (cb < ce && frame[cb] == QLatin1Char('-'))
            ++cb;
        while (ce > cb && frame[ce - 1] == QLatin1Char('-'))
            --ce;
        const int len = ce - cb;
        if (len < 2 || len > 8 || !isAsciiLetter(frame[cb]))
            continue;
        const QStringView core = QStringView(frame).mid(cb, len);
        const auto is = [&core](const char *word) {
            return core.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if (is("OL") || is("OVER") || is("OVERLOAD") || is("ERR") || is("ERROR")) {
            *end = i;
            return frame.mid(b, i - b);
        }
    }
    return QString();
}

// The letters from `from` on, after spaces: a unit or a mark.
QString lettersAt(const QString &text, int from, int *end)
{
    int i = from;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const int b = i;
    while (i < text.size() && text[i].isLetter())
        ++i;
    *end = i;
    return text.mid(b, i - b);
}

} // namespace

Reading parseFrame(const QString &frame, const QString &scaleType, bool whole)
{
    Reading r;
    r.motion = motionOf(frame);
    int markEnd = 0;
    const QString mark = overloadMark(frame, &markEnd);
    if (!mark.isEmpty()) {
        if (!whole && markEnd == frame.size())
            return r; // the mark may go on in the next read
        r.kind = FrameKind::Overload;
        r.mark = mark;
        r.branch = Branch::Plus;
        return r;
    }
    const QString &chunk = frame;
    const int plus = int(chunk.indexOf(QLatin1Char('+'))) + 1; // 1-based, 0 when absent
    const int minus = int(chunk.indexOf(QLatin1Char('-'))) + 1;
    const int point = int(chunk.indexOf(QLatin1Char('.'))) + 1;

    Branch branch = Branch::None;
    int start = 0;
    if (plus > 0) {
        branch = Branch::Plus;
        start = plus + 1;
    } else if (point > 0) {
        branch = Branch::Point;
        start = qMax(1, point - 2);
    } else if (minus > 0) {
        branch = Branch::Minus;
        start = minus + 1;
    } else {
        return r;
    }
    // The field: up to 8 characters from the start (0-based [from, to)).
    int from = start - 1;
    int to = qMin(int(chunk.size()), from + 8);
    // A number that goes on past either end of the 8 characters is taken
    // whole: its digits were cut by the field, not by the scale, and a part of
    // them would be another weight.
    if (to > from && isNumberCharacter(chunk[to - 1]))
        while (to < chunk.size() && isNumberCharacter(chunk[to]))
            ++to;
    if (to > from && isNumberCharacter(chunk[from]))
        while (from > 0 && isNumberCharacter(chunk[from - 1]))
            --from;
    while (from < to && isControl(chunk[from]))
        ++from;
    while (to > from && isControl(chunk[to - 1]))
        --to;
    // Letters in place of the number: the scale shows an error, not a weight.
    if (from < to && chunk[from].isLetter()) {
        int end = 0;
        const QString letters = lettersAt(chunk, from, &end);
        if (!whole && end == chunk.size())
            return r;
        r.kind = FrameKind::Overload;
        r.mark = letters;
        r.branch = branch;
        return r;
    }
    // A unit right after the number inside the field ("1.234kg") is the unit,
    // not a part of the number.
    int numberEnd = from;
    while (numberEnd < to && isNumberCharacter(chunk[numberEnd]))
        ++numberEnd;
    int unitEnd = numberEnd;
    QString unit;
    if (numberEnd > from) {
        unit = lettersAt(chunk, numberEnd, &unitEnd);
        if (!unit.isEmpty() && unitEnd >= to) {
            to = numberEnd;
        } else if (unit.isEmpty() && to == numberEnd) {
            unit = lettersAt(chunk, to, &unitEnd); // a unit after the field
        } else {
            unit.clear(); // other characters inside the field: the field as it stands
            unitEnd = to;
        }
    }
    const QString field = chunk.mid(from, to - from);
    if (field.size() < 5)
        return r;
    // A field (or its unit) that reaches the end of a frame whose end was not
    // seen may go on in the next read: a cut frame, missed like any other
    // split reading.
    if (!whole && (to == chunk.size() || (!unit.isEmpty() && unitEnd == chunk.size())))
        return r;

    r.branch = branch;
    r.field = field;
    r.negative = minus > 0;
    r.displayField = (branch == Branch::Point && scaleType == kScaleTypeCas) ? removeSeparators(field) : field;
    const bool kilograms = unit.isEmpty() || unit.compare(QLatin1String("kg"), Qt::CaseInsensitive) == 0;
    r.kind = kilograms ? FrameKind::Weight : FrameKind::WrongUnit;
    if (!kilograms)
        r.mark = unit;
    // A field of digits is its number exactly; anything else goes through
    // the text conversion.
    qint64 grams = 0;
    if (fieldDigits(field, &grams)) {
        r.digitsOnly = true;
        r.digits = r.negative ? -grams : grams;
        r.number = r.negative ? -double(grams) : double(grams);
    } else {
        QString numberText = withoutFirstPoint(field);
        if (r.negative)
            numberText.prepend(QLatin1Char('-'));
        r.number = textToNumber(numberText);
    }
    return r;
}

namespace {

// Calls f(frame, whole) for each frame of a read, oldest first: the text
// between frame ends (control characters below the space). A read that
// begins inside a frame (its start came before the port was opened or with
// an earlier read) skips that frame's tail; the text after the last frame
// end is a frame whose end was not seen.
template <typename F> void forEachFrame(QStringView chunk, bool frontCut, F &&f)
{
    const int n = int(chunk.size());
    int i = 0;
    if (frontCut) {
        while (i < n && !isFrameEnd(chunk[i]))
            ++i;
        if (i >= n)
            return;
        ++i;
    }
    int b = i;
    for (; i < n; ++i) {
        if (isFrameEnd(chunk[i])) {
            if (i > b)
                f(chunk.mid(b, i - b), true);
            b = i + 1;
        }
    }
    if (b < n)
        f(chunk.mid(b), false);
}

// The reading of a frame, kept for the next one: a scale at rest sends the
// same frame again and again.
const Reading &readFrame(QStringView frame, const QString &scaleType, bool whole)
{
    struct Last {
        QString frame, scaleType;
        bool whole = false;
        Reading reading;
    };
    thread_local Last last;
    if (whole != last.whole || frame != last.frame || scaleType != last.scaleType) {
        last.frame = frame.toString();
        last.scaleType = scaleType;
        last.whole = whole;
        last.reading = parseFrame(last.frame, scaleType, whole);
    }
    return last.reading;
}

} // namespace

Reading parseChunk(const QString &chunk, const QString &scaleType, bool frontCut)
{
    Reading newest;
    forEachFrame(chunk, frontCut, [&](QStringView frame, bool whole) {
        const Reading &r = readFrame(frame, scaleType, whole);
        if (r.kind != FrameKind::None)
            newest = r;
    });
    return newest;
}

double amountFor(double w, const QString &priceText, const QString &decimalsText)
{
    const double price = textToNumber(priceText);
    switch (textToInt(decimalsText, 0)) {
    case 3: return w * price / 1000;
    case 2: return w * price / 100;
    case 1: return w * price / 10;
    case 0: return w * price;
    default: return 0;
    }
}

namespace {

// The amount display computed in decimal integers, for the readings the scale
// really sends: a weight of whole digits and a price of at most 15 digits.
// It gives the text formatNumber(amountFor(w, price, d), "0.00") gives, without
// going through a binary number and its 15-digit decimal form: when the exact
// amount N / 10^s (N = grams × price digits) has at most 15 significant
// digits, the double product is within three roundings (below 3.4e-16 of it)
// of it, less than half a unit of its 15th digit (at least 5e-16 of it), so
// the 15 digits formatNumber rounds from are exactly those of N / 10^s.
constexpr qint64 kPow10[] = {1LL,
                             10LL,
                             100LL,
                             1000LL,
                             10000LL,
                             100000LL,
                             1000000LL,
                             10000000LL,
                             100000000LL,
                             1000000000LL,
                             10000000000LL,
                             100000000000LL,
                             1000000000000LL,
                             10000000000000LL,
                             100000000000000LL,
                             1000000000000000LL,
                             10000000000000000LL,
                             100000000000000000LL,
                             1000000000000000000LL};
constexpr qint64 kExactLimit = 1000000000000000LL; // 10^15

// A price text as the amount needs it: its number (what textToNumber gives)
// and, when it is a plain decimal of at most 15 digits, the same number as
// digits / 10^scale.
struct PriceValue {
    QString text;
    double number = 0;
    qint64 digits = 0;
    int scale = 0;
    bool decimal = false;
};

PriceValue readPrice(const QString &text)
{
    PriceValue p;
    p.text = text;
    p.number = textToNumber(text);
    const QChar separator = FormatSettings::turkish().decimalSeparator;
    int b = 0, e = int(text.size());
    while (b < e && (text[b] == QLatin1Char(' ') || text[b] == QLatin1Char('\t')))
        ++b;
    while (e > b && (text[e - 1] == QLatin1Char(' ') || text[e - 1] == QLatin1Char('\t')))
        --e;
    bool negative = false;
    if (b < e && (text[b] == QLatin1Char('+') || text[b] == QLatin1Char('-')))
        negative = text[b++] == QLatin1Char('-');
    qint64 digits = 0;
    int count = 0, scale = 0;
    bool afterSeparator = false;
    for (int i = b; i < e; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = digits * 10 + (c.unicode() - '0');
            if (digits >= kExactLimit || ++count > 18)
                return p;
            if (afterSeparator)
                ++scale;
        } else if (c == separator && !afterSeparator) {
            afterSeparator = true;
        } else {
            return p;
        }
    }
    if (count == 0)
        return p;
    p.digits = negative ? -digits : digits;
    p.scale = scale;
    // Only when the parse agrees (digits / 10^scale is one correctly rounded
    // division, as the parse's result is).
    p.decimal = p.number == double(p.digits) / double(kPow10[scale]);
    return p;
}

// The price of the last poll, read again only when its text changes.
const PriceValue &priceFor(const QString &text)
{
    thread_local PriceValue last = readPrice(QString());
    if (last.text != text)
        last = readPrice(text);
    return last;
}

// Whole cents of the amount, as text "I,FF" (a "-" before a non-zero amount).
QString centsText(qint64 amount, int scale)
{
    const bool negative = amount < 0;
    const quint64 a = quint64(negative ? -amount : amount);
    quint64 cents;
    if (scale <= 2) {
        cents = a * quint64(kPow10[2 - scale]);
    } else {
        const quint64 unit = quint64(kPow10[scale - 2]);
        cents = a / unit;
        if ((a % unit) * 2 >= unit) // half away from zero on the decimal digits
            ++cents;
    }
    char buf[32];
    char *end = buf + sizeof buf;
    char *p = end;
    *--p = char('0' + cents % 10);
    *--p = char('0' + (cents / 10) % 10);
    *--p = char(FormatSettings::turkish().decimalSeparator.unicode());
    quint64 whole = cents / 100;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (negative && cents != 0)
        *--p = '-';
    return QString::fromLatin1(p, int(end - p));
}

// formatNumber(amountFor(r.number, price, decimals), "0.00").
QString amountText(const Reading &r, const QString &priceText, const QString &decimalsText)
{
    const PriceValue &price = priceFor(priceText);
    const int d = textToInt(decimalsText, 0);
    qint64 product = 0;
    if (price.decimal && d >= 0 && d <= 3 && r.digitsOnly
        && !__builtin_mul_overflow(r.digits, price.digits, &product) && product < kExactLimit
        && product > -kExactLimit)
        return centsText(product, price.scale + d);
    const double w = r.number;
    double amount = 0;
    switch (d) {
    case 3: amount = w * price.number / 1000; break;
    case 2: amount = w * price.number / 100; break;
    case 1: amount = w * price.number / 10; break;
    case 0: amount = w * price.number; break;
    default: break;
    }
    return formatNumber(amount, QStringLiteral("0.00"));
}

// Writes the newest frame's reading to the screen.
void showReading(WeightScreen &s, const Reading &r)
{
    if (r.kind == FrameKind::Overload || r.kind == FrameKind::WrongUnit) {
        // No weight: the display shows what the scale shows, nothing to take.
        const QString sign = r.negative ? QStringLiteral("-") : QString();
        s.weightDisplay = r.kind == FrameKind::Overload ? r.mark : sign + r.displayField + QLatin1Char(' ') + r.mark;
        s.weightBox.clear();
        s.manualWeightBox.clear();
        s.amountDisplay.clear();
        s.readingUsable = false;
        return;
    }
    s.readingUsable = true;
    const QString previousAmount = s.amountDisplay;
    s.amountDisplay = amountText(r, s.price, s.decimals);
    const QString sign = r.negative ? QStringLiteral("-") : QString();
    switch (r.branch) {
    case Branch::Plus:
        s.weightDisplay = sign + r.displayField;
        s.weightBox = gramsText(r.field);
        s.amountBox = previousAmount;
        break;
    case Branch::Point:
        s.weightDisplay = sign + r.displayField;
        if (s.scaleType == kScaleTypeTem || s.scaleType == kScaleTypeCas) {
            // Whole grams, as the label and the weighing record read them.
            s.weightBox = gramsText(r.field);
            s.manualWeightBox = s.weightBox;
        } else {
            s.weightBox = s.weightDisplay;
            s.manualWeightBox = r.displayField;
        }
        break;
    case Branch::Minus:
        s.weightDisplay = QStringLiteral("-") + r.displayField;
        s.weightBox = gramsText(r.field);
        break;
    case Branch::None:
        break;
    }
}

} // namespace

std::optional<qint64> amountInKurus(qint64 units, int decimals, const QString &priceText)
{
    const PriceValue price = readPrice(priceText);
    qint64 product = 0;
    if (!price.decimal || decimals < 0 || decimals > 3 || __builtin_mul_overflow(units, price.digits, &product)
        || product >= kExactLimit || product <= -kExactLimit)
        return std::nullopt;
    const int scale = price.scale + decimals;
    const bool negative = product < 0;
    const quint64 a = quint64(negative ? -product : product);
    quint64 kurus;
    if (scale <= 2) {
        kurus = a * quint64(kPow10[2 - scale]);
    } else {
        const quint64 unit = quint64(kPow10[scale - 2]);
        kurus = a / unit;
        if ((a % unit) * 2 >= unit) // half away from zero
            ++kurus;
    }
    return negative ? -qint64(kurus) : qint64(kurus);
}

QString kurusText(qint64 kurus) { return centsText(kurus, 2); }

void pollWeight(WeightScreen &s, const QString &chunk, bool frontCut)
{
    if (!s.portOpen)
        return;
    s.rawChunk = chunk;
    const Reading r = parseChunk(chunk, s.scaleType, frontCut);
    if (r.kind != FrameKind::None)
        showReading(s, r);
}

void pollWeight(WeightScreen &s, WeightHistory &history, const QString &chunk, qint64 now, bool frontCut)
{
    if (!s.portOpen)
        return;
    s.rawChunk = chunk;
    Reading newest;
    if (!chunk.isEmpty()) {
        forEachFrame(chunk, frontCut, [&](QStringView frame, bool whole) {
            const Reading &r = readFrame(frame, s.scaleType, whole);
            if (r.kind == FrameKind::None)
                return;
            history.frame(r, now);
            newest = r;
        });
    }
    if (newest.kind != FrameKind::None)
        showReading(s, newest);
    // A scale that stopped speaking: its last weight stays on the display
    // (shown as old) but is no longer one to take.
    if (history.stale(now)) {
        s.weightBox.clear();
        s.readingUsable = false;
    }
}

// ---------------------------------------------------------------- the history

void WeightHistory::portOpened(qint64 now)
{
    m_head = 0;
    m_count = 0;
    m_framesRead = 0;
    m_lastSpokeAt = now;
    m_lastKind = FrameKind::None;
    m_mark.clear();
    m_requestPending = false;
    m_unanswered = 0;
}

void WeightHistory::frame(const Reading &r, qint64 now)
{
    // Frames from before a silence are no part of a rest after it.
    if (stale(now))
        m_count = 0;
    ++m_framesRead;
    m_lastSpokeAt = now;
    m_requestPending = false;
    m_unanswered = 0;
    m_lastKind = r.kind;
    if (r.kind != FrameKind::Weight || !r.digitsOnly) {
        m_mark = r.mark;
        m_count = 0; // no weight to compare: the rest starts again after it
        return;
    }
    m_mark.clear();
    Frame &f = m_frames[size_t(m_head)];
    f.value = r.digits;
    f.atMs = now;
    const int dot = int(r.field.indexOf(QLatin1Char('.')));
    f.decimals = dot < 0 ? 0 : int(r.field.size()) - dot - 1;
    f.motion = r.motion;
    m_head = (m_head + 1) % kKeep;
    if (m_count < kKeep)
        ++m_count;
}

void WeightHistory::requestSent()
{
    if (m_requestPending && m_unanswered < 1000)
        ++m_unanswered;
    m_requestPending = true;
}

bool WeightHistory::stale(qint64 now) const
{
    if (m_rules.silenceLimitMs <= 0)
        return false;
    if (m_cas)
        return m_unanswered >= 2;
    return now - m_lastSpokeAt > m_rules.silenceLimitMs;
}

ReadingState WeightHistory::state(qint64 now) const
{
    if (stale(now))
        return ReadingState::Stale;
    switch (m_lastKind) {
    case FrameKind::Weight: return ReadingState::Fresh;
    case FrameKind::Overload: return ReadingState::Overload;
    case FrameKind::WrongUnit: return ReadingState::WrongUnit;
    case FrameKind::None: break;
    }
    return ReadingState::None;
}

bool WeightHistory::atRest() const
{
    if (m_lastKind != FrameKind::Weight)
        return false;
    if (m_rules.silenceLimitMs <= 0)
        return true; // no silence rule: the newest frame is taken as it is
    if (m_count == 0)
        return false;
    const auto at = [this](int back) -> const Frame & {
        return m_frames[size_t((m_head + kKeep - 1 - back) % kKeep)];
    };
    const Frame &newest = at(0);
    if (newest.motion == Motion::Stable)
        return true;
    if (newest.motion == Motion::Unstable)
        return false;
    if (m_cas) // two answers in a row that are equal
        return m_count >= 2 && at(1).value == newest.value && at(1).decimals == newest.decimals
            && at(1).motion != Motion::Unstable;
    qint64 lo = newest.value, hi = newest.value;
    for (int back = 1; back < m_count; ++back) {
        const Frame &f = at(back);
        if (f.motion == Motion::Unstable || f.decimals != newest.decimals)
            return false;
        lo = qMin(lo, f.value);
        hi = qMax(hi, f.value);
        if (hi - lo > 1)
            return false;
        if (back + 1 >= m_rules.restFrames && newest.atMs - f.atMs >= m_rules.restSpanMs)
            return true;
    }
    return false;
}

void enterWeight(WeightScreen &s, OperatorDialogs &dialogs)
{
    if (s.terazili && s.portOpen && s.weightDisplay != kNoReading) {
        // A stale, overloaded or foreign-unit reading is no weight to take.
        if (!s.readingUsable) {
            s.manualWeightBox.clear();
            return;
        }
        QString t = removeSeparators(trimControls(s.weightDisplay));
        if (s.decimals == QLatin1String("2"))
            t += QLatin1Char('0');
        const int dot = t.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            t[dot] = FormatSettings::turkish().decimalSeparator;
        s.manualWeightBox = numberToText(textToNumber(t));
        return;
    }
    if (!isKilo(s) || s.weightDisplay != kNoReading)
        return;
    const QString answer = dialogs.inputBox(kEnterWeightCaption, kEnterWeightPrompt, QString());
    const QString grams = removeSeparators(trimControls(answer));
    double kilograms = 0;
    if (s.decimals == QLatin1String("3")) {
        try {
            kilograms = textToNumberStrict(grams) / 1000;
        } catch (const ConversionError &e) {
            dialogs.showMessage(e.message());
            return;
        }
    }
    s.manualWeightBox = grams;
    s.weightBox = numberToText(kilograms);
}

void transferWeight(WeightScreen &s, OperatorDialogs &dialogs)
{
    if (!isKilo(s) || !s.terazili || !s.portOpen)
        return;
    if (s.manualWeightBox.isEmpty())
        enterWeight(s, dialogs);
    if (!s.manualWeightBox.isEmpty()) {
        s.manualWeightBox.clear();
        enterWeight(s, dialogs);
    }
}

bool modeAllowsTransfer(const QString &mode)
{
    static const QByteArray weighed = toCp1254(kModeWeighed);
    const QByteArray m = cp1254Bytes(mode);
    const int n = int(qMin(m.size(), weighed.size()));
    for (int i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(m[i]);
        const auto b = static_cast<unsigned char>(weighed[i]);
        if (a != b)
            return a < b;
    }
    return m.size() <= weighed.size();
}

void autoTransfer(WeightScreen &s, OperatorDialogs &dialogs)
{
    if (isKilo(s) && modeAllowsTransfer(s.mode))
        transferWeight(s, dialogs);
}

void clearManualWeight(WeightScreen &s) { s.manualWeightBox.clear(); }

} // namespace velmora::scale
