// The product list and the weight totals on a real database: names in Turkish
// order with the grouping exact, and totals exact to the gram over ten years
// of weighings, far past what a 32-bit scaled sum can hold.
#include "reports/listings.h"
#include "reports_fixture.h"

#include "core/formats.h"

#include "qt_gtest_print.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::reports;
using namespace reportstest;

namespace {

QStringList column(store::Dataset &ds, const QString &name)
{
    QStringList out;
    if (!ds.first())
        return out;
    do
        out << ds.text(name);
    while (ds.next());
    return out;
}

// The names, shuffled, and the order a Turkish reader expects them in (each
// letter after its plain twin, letter case kept apart).
const QStringList kShuffled = {QStringLiteral("ZEYTİN"), QStringLiteral("ÜZÜM"), QStringLiteral("ÇAY"),
                               QStringLiteral("İNCİR"),  QStringLiteral("ELMA"), QStringLiteral("IRMIK"),
                               QStringLiteral("ŞEKER"),  QStringLiteral("SU"),   QStringLiteral("ÖRDEK"),
                               QStringLiteral("OT"),     QStringLiteral("Elma"), QStringLiteral("ĞA"),
                               QStringLiteral("GA"),     QStringLiteral("CEVİZ"), QStringLiteral("UN")};
const QStringList kTurkishOrder = {QStringLiteral("CEVİZ"), QStringLiteral("ÇAY"),  QStringLiteral("Elma"),
                                   QStringLiteral("ELMA"),  QStringLiteral("GA"),   QStringLiteral("ĞA"),
                                   QStringLiteral("IRMIK"), QStringLiteral("İNCİR"), QStringLiteral("OT"),
                                   QStringLiteral("ÖRDEK"), QStringLiteral("SU"),   QStringLiteral("ŞEKER"),
                                   QStringLiteral("UN"),    QStringLiteral("ÜZÜM"), QStringLiteral("ZEYTİN")};

// PXW_TURK keeps letter case but puts "Elma" and "ELMA" next to each other;
// the test compares the order of the letters, and separately that both exist.
QStringList caseBlind(QStringList names)
{
    for (QString &n : names)
        n = turkishUpper(n);
    return names;
}

TEST(TurkishOrder, ProductListAndTotalsSortTurkishLettersAfterTheirPlainTwinsAndKeepCaseGroupsApart)
{
    ensureApplication();
    StationDb db;
    {
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(db.path);
        c.open(db.settings);
        int id = 0;
        for (const QString &name : kShuffled) {
            ++id;
            c.execute(QStringLiteral("insert into STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS) "
                                     "values (:STK_IDN, :STOK_BARKOD, :STK_ADI, 8, 1, 2)"),
                      {{QStringLiteral("STK_IDN"), id},
                       {QStringLiteral("STOK_BARKOD"), QStringLiteral("%1").arg(id, 5, 10, QLatin1Char('0'))},
                       {QStringLiteral("STK_ADI"), name}});
        }
        c.close();
    }
    const QDate day(2026, 3, 2);
    std::vector<Weighing> rows;
    for (const QString &name : kShuffled) {
        // Each name weighed twice by an operator of the same name: one group each.
        rows.push_back({0, day, QTime(9, 0), name, 0.25, 1, name});
        rows.push_back({0, day, QTime(10, 0), name, 0.5, 1, name});
    }
    db.addWeighings(rows);
    auto data = db.openStation();

    const QStringList list = column(data->qb, QStringLiteral("STK_ADI"));
    EXPECT_EQ(caseBlind(list), caseBlind(kTurkishOrder));
    EXPECT_TRUE(list.contains(QStringLiteral("Elma")) && list.contains(QStringLiteral("ELMA")));

    for (auto total : {WeighingTotal::ByProductDay, WeighingTotal::ByOperatorDay, WeighingTotal::ByProductRange,
                       WeighingTotal::ByOperatorRange}) {
        SCOPED_TRACE(totalSql(total).toStdString());
        openWeighingTotal(data->summary, total, day.addDays(-1), day);
        const QString name = data->summary.columns().first();
        const QStringList names = column(data->summary, name);
        EXPECT_EQ(caseBlind(names), caseBlind(kTurkishOrder));
        EXPECT_EQ(names.size(), kTurkishOrder.size()); // "Elma" and "ELMA" are two groups
        for (const QString &kg : column(data->summary, QStringLiteral("TOPLAM_AGIRLIK")))
            EXPECT_EQ(kg, QStringLiteral("0,75"));
    }
}

// Ten years of one operator weighing 590 kg and some grams every day: more
// than 2,147,483.647 kg in all, where a sum of the numeric(9,3) column
// overflows in dialect 1. The grams of each day vary, so a total off by one
// gram anywhere shows.
TEST(WeightTotals, TenYearsAreExactToTheGram)
{
    ensureApplication();
    StationDb db;
    const QDate first(2016, 1, 1);
    const int kDays = 3653; // 2016-01-01 .. 2025-12-31
    auto gramsOf = [](int i) { return qint64(590000) + (qint64(i) * 7919 % 1000); };
    qint64 expected = 0, firstHalf = 0;
    for (int i = 0; i < kDays; ++i) {
        expected += gramsOf(i);
        if (i < kDays / 2)
            firstHalf += gramsOf(i);
    }
    ASSERT_GT(expected, qint64(2147483647));
    {
        // One statement makes every row: day numbers 0..9999 from four digits.
        QString digits = QStringLiteral("(select 0 N from RDB$DATABASE");
        for (int d = 1; d < 10; ++d)
            digits += QStringLiteral(" union all select %1 from RDB$DATABASE").arg(d);
        digits += QLatin1Char(')');
        const QString i = QStringLiteral("(A.N * 1000 + B.N * 100 + C.N * 10 + D.N)");
        store::Connection c(store::TransactionKind::Working);
        c.setDatabaseName(db.path);
        c.open(db.settings);
        const int made = c.execute(
            QStringLiteral("insert into GUNLUKSATIS (KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL) "
                           "select %1 + 1, cast('2016-01-01' as date) + %1, cast('2016-01-01' as date) + %1, "
                           "'ELMA', (590000 + mod(%1 * 7919, 1000)) / 1000, 0, 'ABDURRAHMAN KÜÇÜKŞEN' "
                           "from %2 A, %2 B, %2 C, %2 D where %1 < %3")
                .arg(i, digits)
                .arg(kDays));
        ASSERT_EQ(made, kDays);
        // What the column holds is the grams the test counts.
        const auto check = c.query(QStringLiteral("select AGIRLIK from GUNLUKSATIS where KAY_IDN = 1235"));
        ASSERT_EQ(check.size(), 1u);
        EXPECT_EQ(qRound64(check.front().value(QStringLiteral("AGIRLIK")).toDouble() * 1000), gramsOf(1234));
        c.close();
    }
    auto kilograms = [](qint64 grams) { return numberToText(double(grams) / 1000.0); };
    auto data = db.openStation();
    const QDate last = first.addDays(kDays - 1);
    const struct {
        WeighingTotal total;
        QDate from, to;
        qint64 grams;
    } cases[] = {
        {WeighingTotal::ByOperatorRange, first, last, expected},
        {WeighingTotal::ByProductRange, first, last, expected},
        {WeighingTotal::ByProductRange, first, first.addDays(kDays / 2 - 1), firstHalf},
        {WeighingTotal::ByOperatorRange, first.addDays(kDays / 2), last.addDays(30), expected - firstHalf},
        {WeighingTotal::ByOperatorDay, first, first.addDays(1234), gramsOf(1234)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(totalSql(c.total).toStdString());
        openWeighingTotal(data->summary, c.total, c.from, c.to);
        ASSERT_EQ(data->summary.rowCount(), 1);
        const QVariant kg = data->summary.value(QStringLiteral("TOPLAM_AGIRLIK"));
        EXPECT_EQ(qRound64(kg.toDouble() * 1000), c.grams);
        EXPECT_EQ(data->summary.text(QStringLiteral("TOPLAM_AGIRLIK")), kilograms(c.grams));
    }
}

} // namespace
