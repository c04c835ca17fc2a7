// The weighing record: one row of GUNLUKSATIS from the main screen's
// displays ("&Kaydet  (f7)").
#pragma once

#include "store/store.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora::label {

inline const QString kNoReading = QStringLiteral("prtkpl");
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

// Appends the row to the weighing records dataset, posts it (the generator
// gives KAY_IDN), applies and commits at once, and refreshes. A database error
// cancels a row that could not be posted and propagates.
void insertWeighing(store::Dataset &kayg, const WeighingRow &row);

} // namespace velmora::label
