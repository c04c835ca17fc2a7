// The weighing record: one row of GUNLUKSATIS from the main screen's
// displays ("&Kaydet  (f7)").
#pragma once

#include "scale/weightlogic.h"
#include "store/store.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora::label {

// The weight display's no-reading marker is the scale's own.
using scale::kNoReading;
inline const QString kConnectFirst = QStringLiteral("lüften önce terazi bağlantınızı saglayın");

// The main-screen texts a weighing is made of.
struct WeighingInput {
    QString weightDisplay; // Label32
    QString scaleType;     // DBEdit11 (TAKAS.GRUBU)
    QString amountDisplay; // Label11
    QString productName;   // STOK.STK_ADI of the current product
    QString operatorName;  // Edit17
    QString dateLabel;     // Label47
    QString dateTimeLabel; // Label52
};

// The values of the row to insert.
struct WeighingRow {
    QString personel;
    QDate tarih;
    QDateTime saat;
    std::optional<double> agirlik; // kilograms, three decimals; none: NULL
    QString adi;
    double tutar = 0;
};

// The weight text by scale type: "TEM" first "." to a comma, "CAS" as shown,
// any other type none.
std::optional<QString> weightText(const QString &weightDisplay, const QString &scaleType);

// Converts the texts in the order of the save; throws ConversionError at the
// first that cannot be converted (date label, date-time label, weight).
// The weight display "prtkpl" is the caller's refusal and not checked here.
WeighingRow weighingRow(const WeighingInput &in);

// A weighing as stored: its KAY_IDN and its weight as the dataset shows it.
struct StoredWeighing {
    qint64 kayIdn = 0;
    QString weight; // AGIRLIK, "1,234"; empty when NULL
};

// A posted weighing (its KAY_IDN taken from the generator) that was not
// stored, or whose commit went unanswered: when the connection was lost while
// it was being stored the row may or may not be in the table (uncertain()),
// and only a look at the table after reconnecting tells.
class WeighingNotStored : public store::DbError {
public:
    WeighingNotStored(const store::DbError &cause, StoredWeighing weighing)
        : store::DbError(cause), m_weighing(std::move(weighing))
    {
    }
    const StoredWeighing &weighing() const { return m_weighing; }
    bool uncertain() const { return connectionLost(); }

private:
    StoredWeighing m_weighing;
};

// A weighing's (station, sequence) pair, recorded on the server with it.
struct WeighingPair {
    QString station;
    qint64 sequence = 0;
};

// Appends the row to the weighing records dataset, posts it (the generator
// gives KAY_IDN), applies and commits at once (with its pair, when given, in
// the same transaction), and refreshes. A database error before the post
// cancels the row and propagates as it is; after the post it propagates as
// WeighingNotStored, the row dropped from the dataset and nothing of it left
// in the transaction.
StoredWeighing insertWeighing(store::Dataset &kayg, const WeighingRow &row, const WeighingPair *pair = nullptr);

} // namespace velmora::label
