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

Reading parseChunk(const QString &whole, const QString &scaleType, bool frontCut)
{
    Reading r;
    // A read that begins inside a frame (the frame's start came before the
    // port was opened or with an earlier read) holds no reading up to the
    // first frame end: its tail alone would be another weight.
    QString chunk = whole;
    if (frontCut) {
        int end = 0;
        while (end < whole.size() && !isFrameEnd(whole[end]))
            ++end;
        if (end >= whole.size())
            return r;
        chunk = whole.mid(end + 1);
    }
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
    const QString field = chunk.mid(from, to - from);
    if (field.size() < 5)
        return r;
    // A field that reaches the end of what this poll read may go on in the
    // next read: a cut frame, missed like any other split reading.
    if (to == chunk.size())
        return r;

    r.branch = branch;
    r.field = field;
    r.negative = minus > 0;
    r.displayField = (branch == Branch::Point && scaleType == kScaleTypeCas) ? removeSeparators(field) : field;
    QString numberText = withoutFirstPoint(field);
    if (r.negative)
        numberText.prepend(QLatin1Char('-'));
    r.number = textToNumber(numberText);
    return r;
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

void pollWeight(WeightScreen &s, const QString &chunk, bool frontCut)
{
    if (!s.portOpen)
        return;
    s.rawChunk = chunk;
    const Reading r = parseChunk(chunk, s.scaleType, frontCut);
    if (r.branch == Branch::None)
        return;

    const QString previousAmount = s.amountDisplay;
    s.amountDisplay = formatNumber(amountFor(r.number, s.price, s.decimals), QStringLiteral("0.00"));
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

void enterWeight(WeightScreen &s, OperatorDialogs &dialogs)
{
    if (s.terazili && s.portOpen && s.weightDisplay != kNoReading) {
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

void teraziliClicked(WeightScreen &s) { s.manualWeightBox.clear(); }

} // namespace velmora::scale
