// A shop-year of weighings for the benchmarks, written with one statement.
#pragma once

#include "store/store.h"

#include <QString>

namespace velmora::bench {

// Inserts `rows` weighings (ids from the generator), `perDay` a day from
// `firstDay` (1 January 2026 unless told), with varied names, weights,
// amounts and operators, then commits. At most 1,000,000 rows: one
// statement, rows made by the engine from six digit tables.
inline void fillWeighings(store::Connection &c, int rows, int perDay, const QString &firstDay = QStringLiteral("2026-01-01"))
{
    // i = 0 .. 999,999 from six digit tables.
    QString digits = QStringLiteral("(select 0 n from rdb$database");
    for (int d = 1; d <= 9; ++d)
        digits += QStringLiteral(" union all select %1 from rdb$database").arg(d);
    digits += QLatin1Char(')');
    const QString i = QStringLiteral("(a.n + 10 * b.n + 100 * c.n + 1000 * d.n + 10000 * e.n + 100000 * f.n)");
    // Whole days: dialect 1 divides as floating point, so the remainder goes first.
    const QString day = QStringLiteral("(cast('%3' as date) + (%1 - mod(%1, %2)) / %2)").arg(i).arg(perDay).arg(firstDay);
    c.execute(QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                             "select gen_id(GUNLUKSATIS_KAY_IDN_GEN, 1), %1, %1 + mod(%2, %3) / 5400.0, "
                             "'ŞEKER ÜRÜN ' || mod(%2, 97), mod(%2, 2000) / 1000.0 + 0.125, mod(%2, 500) * 1.5, "
                             "'Ayşe Çağrı ' || mod(%2, 7) from %4 a, %4 b, %4 c, %4 d, %4 e, %6 f where %2 < %5")
                  .arg(day, i)
                  .arg(perDay)
                  .arg(digits)
                  .arg(rows)
                  .arg(rows > 100000 ? digits : QStringLiteral("(select 0 n from rdb$database)")));
    c.commitRetaining();
}

} // namespace velmora::bench
