// velmora-tool stock, run as a process on an embedded database file.
#include "catalogue_db.h"
#include "qt_gtest_print.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    // Starts at -1, which none of the tests expects, so a result that was never filled in can't
    // pass as a real exit code.
    int exitCode = -1;
    QString out, err;
};

class StockCliTest : public ::testing::Test {
protected:
    CatalogueDb db;

    void SetUp() override
    {
        db.addProducts({{1, "10101", "ELMA", "KİLO", 2500, 10}, {2, "8690000000001", "SU", "ADET", 3, 2},
                        {3, "3", "VIDA", "ADET", -7, 1}});
        db.data.reset(); // the embedded engine lets one process at a time at the file
    }

    // Runs the tool to its end as a separate process. The words "stock --db" and the path go in
    // front of args, so a test passes just the operation and its flags.
    ToolRun tool(QStringList args)
    {
        // Needed before each run, not just in SetUp: the tests call db.committed() between runs,
        // and this process must not hold the file while the tool opens it.
        db.reader.reset();
        QProcess p;
        p.start(QStringLiteral(VELMORA_TOOL), QStringList{QStringLiteral("stock"), QStringLiteral("--db"), db.path} + args);
        // False if the process fails to start or is still running after 30 s. EXPECT lets the
        // helper go on and return whatever was collected.
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    std::vector<double> stock()
    {
        std::vector<double> out;
        for (const QVariantMap &r : db.committed())
            out.push_back(r.value(QStringLiteral("STOK_MEVCUTU")).toDouble());
        return out;
    }
};

TEST_F(StockCliTest, Value)
{
    // 2500 g at 10 per 1000 g gives 25, and 3 pieces at 2 give 6.
    const ToolRun r = tool({QStringLiteral("value")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("31\n")); // 25 + 6; the negative level adds nothing
}

TEST_F(StockCliTest, OperationsNeedYes)
{
    // Without --yes the tool prints the question on standard error, exits with 3 and leaves the
    // three rows in place.
    ToolRun r = tool({QStringLiteral("delete-all")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("TÜM ÜRÜNLER SİLİNECEK !!! Emin misiniz?")));
    EXPECT_EQ(db.committed().size(), 3u);

    r = tool({QStringLiteral("zero-negative"), QStringLiteral("--yes")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The row at -7 becomes 0, while 2500 and 3 stay as they were.
    EXPECT_EQ(stock(), (std::vector<double>{2500, 3, 0}));

    r = tool({QStringLiteral("zero-all"), QStringLiteral("--yes")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("işlem bitti")));
    EXPECT_EQ(stock(), (std::vector<double>{0, 0, 0}));

    r = tool({QStringLiteral("delete-all"), QStringLiteral("--yes")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(db.committed().empty());
    r = tool({QStringLiteral("delete-all")}); // nothing left: nothing asked
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
}

TEST_F(StockCliTest, Usage)
{
    // Exit code 2 covers both a missing operation and an unknown one, which keeps it apart from
    // the 3 of an unconfirmed one.
    EXPECT_EQ(tool({}).exitCode, 2);
    EXPECT_EQ(tool({QStringLiteral("zero")}).exitCode, 2);
}

} // namespace
