#include "label/weighing.h"

#include "core/formats.h"
#include "store/journal.h"

#include <cmath>

namespace velmora::label {

namespace {

double roundTo(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f; // half away from zero
}

} // namespace

std::optional<QString> weightText(const QString &weightDisplay, const QString &scaleType)
{
    if (scaleType == QStringLiteral("TEM")) {
        QString t = weightDisplay;
        const int dot = t.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            t[dot] = QLatin1Char(',');
        return t;
    }
    if (scaleType == QStringLiteral("CAS"))
        return weightDisplay;
    return std::nullopt;
}

WeighingRow weighingRow(const WeighingInput &in)
{
    WeighingRow row;
    const std::optional<QString> weight = weightText(in.weightDisplay, in.scaleType);
    row.personel = in.operatorName;
    row.tarih = parseDate(in.dateLabel);
    if (!row.tarih.isValid())
        throw ConversionError(QStringLiteral("'%1' geçerli bir tarih değil").arg(in.dateLabel));
    row.saat = parseDateTime(in.dateTimeLabel);
    if (!row.saat.isValid())
        throw ConversionError(QStringLiteral("'%1' geçerli bir tarih ve saat değil").arg(in.dateTimeLabel));
    if (in.scaleType == QStringLiteral("CAS"))
        row.agirlik = roundTo(textToNumberStrict(*weight) / 1000.0, 3);
    else if (in.scaleType == QStringLiteral("TEM"))
        row.agirlik = roundTo(roundTo(textToNumberStrict(*weight), 4), 3);
    row.adi = in.productName;
    row.tutar = roundTo(textToNumber(in.amountDisplay), 4);
    return row;
}

StoredWeighing insertWeighing(store::Dataset &kayg, const WeighingRow &row, const WeighingPair *pair)
{
    if (!kayg.isOpen())
        kayg.open();
    kayg.append();
    try {
        kayg.setValue(QStringLiteral("PERSONEL"), row.personel);
        kayg.setValue(QStringLiteral("TARIH"), calendarDateTime(row.tarih));
        kayg.setValue(QStringLiteral("SAAT"), row.saat);
        kayg.setValue(QStringLiteral("AGIRLIK"), row.agirlik ? QVariant(*row.agirlik) : QVariant());
        kayg.setValue(QStringLiteral("ADI"), row.adi);
        kayg.setValue(QStringLiteral("TUTAR"), row.tutar);
        kayg.post();
    } catch (...) {
        if (kayg.state() == store::Dataset::State::Insert)
            kayg.cancel();
        throw;
    }
    const StoredWeighing stored{kayg.value(QStringLiteral("KAY_IDN")).toLongLong(),
                                kayg.text(QStringLiteral("AGIRLIK"))};
    try {
        if (pair) {
            kayg.apply();
            try {
                store::recordWeighingPair(kayg.connection(), pair->station, pair->sequence, stored.kayIdn);
            } catch (const store::DbError &e) {
                // The row applied must not be committed later without its pair.
                if (!e.connectionLost())
                    kayg.connection().rollbackRetaining();
                throw;
            }
            kayg.connection().commitRetaining();
        } else {
            kayg.applyAndCommit();
        }
    } catch (const store::DbError &e) {
        // A row the database refuses is dropped, so that it does not block
        // later saves (its commit was rolled back). On a lost connection the
        // dataset comes back by itself when the connection does.
        try {
            kayg.close();
            kayg.open();
        } catch (const store::DbError &) {
        }
        throw WeighingNotStored(e, stored);
    }
    // Stored: a refresh that fails (the connection lost just after the
    // commit) does not make it less so.
    try {
        kayg.refresh();
    } catch (const store::DbError &) {
    }
    return stored;
}

} // namespace velmora::label
