// velmora-tool initdb, run as a process, and the database it makes as
// Firebird's own isql sees it.
#include "store/datasets.h"
#include "store/store.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qt_gtest_print.h"

using namespace velmora::store;

namespace {

// Runs the built tool as a child process against a temporary folder, then reads the databases it
// made in two ways: from the text isql prints and through the store's own `Connection`. `run`
// turns one child into an exit code and two decoded streams, `envWith` decides whether that child
// finds a password in its environment, and `query` makes a short attachment of its own for each
// statement. The fixture prepares the engine before a child starts. After that the order is always
// tool first, exit code next, contents last, since a failed run leaves nothing worth reading.
struct ProcessRun {
    int exitCode = -1;
    QString out, err;
};

// The default environment is read anew at each call, so a child gets the variables as they stand
// then, including those set after the program started.
ProcessRun run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    // End of input is what makes isql finish after its last statement; with the channel left open
    // it would wait for more until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    // A child that crashed or was killed at the limit has no exit code of its own, so it counts as
    // -1, which matches neither the 0 nor the 2 the tests expect.
    return ProcessRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
               QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QProcessEnvironment envWith(const char *password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Null removes the variable instead of leaving it alone, so a password set in the developer's
    // shell cannot reach a test that needs none given.
    if (password)
        env.insert("VELMORA_DEMO_PASSWORD", QString::fromUtf8(password));
    else
        env.remove("VELMORA_DEMO_PASSWORD");
    return env;
}

std::vector<QVariantMap> query(const QString &path, const QString &sql)
{
    Connection c(TransactionKind::Working);
    c.setDatabaseName(path);
    c.open(ConnectionSettings{});
    auto rows = c.query(sql);
    c.close();
    return rows;
}

// Each test has its own folder, removed with the fixture, so tests can use the same file names
// without meeting each other's databases.
class InitDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool and isql share this process's lock folder.
        prepareEmbeddedEngine();
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_F(InitDbTest, DemoDatabaseIsDialectOneWin1254WithTheFiveTables)
{
    const QString path = dir.filePath("Sunvora.fdb");
    const ProcessRun r = run(VELMORA_TOOL, {"initdb", path, "--demo"}, envWith("Kasa-2026"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("Kasa-2026")); // a given password is not echoed

    const QString isql = QStandardPaths::findExecutable("isql-fb");
    // Skipping leaves the test at once, so the checks of the shop further down also run only where
    // isql is installed.
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    const ProcessRun shown = run(isql, {"-q", path}, QProcessEnvironment::systemEnvironment(),
                          "show sql dialect;\nshow tables;\n"
                          "select 'CS=' || trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE;\n");
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains("database SQL dialect is: 1")) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains("CS=WIN1254")) << shown.out.toStdString();
    for (const char *table : {"STOK", "GUNLUKSATIS", "TAKAS", "SIFRE", "VERI"})
        EXPECT_TRUE(shown.out.contains(QString::fromLatin1(table))) << table;

    // The shop: a dozen products of the four sale types, one operator, the
    // database named relative to its folder, and the scale settings.
    const auto types = query(path, "select SATISTURU T, count(*) N from STOK group by SATISTURU");
    // A sale type with no products is missing from the map and reads as 0, which fails its lower
    // bound below.
    QMap<QString, int> byType;
    for (const auto &row : types)
        byType[row.value("T").toString()] = row.value("N").toInt();
    EXPECT_GE(byType.value("KİLO"), 3);
    EXPECT_GE(byType.value("ADET"), 3);
    EXPECT_GE(byType.value("SAYIM"), 1);
    EXPECT_GE(byType.value("METRE"), 1);
    for (const auto &row : query(path, "select STOK_BARKOD B, SATISTURU T from STOK")) {
        const QString b = row.value("B").toString();
        if (row.value("T").toString() == "ADET") {
            // Must stop here on another length, because the loop and `b[12]` index into the text.
            ASSERT_EQ(b.size(), 13) << b.toStdString();
            int sum = 0;
            for (int i = 0; i < 12; ++i)
                sum += (b[i].digitValue()) * (i % 2 ? 3 : 1);
            // The EAN-13 check digit: the first twelve digits are weighted 1, 3, 1, 3 and so on.
            // For 8690000000005 the sum is 8 + 18 + 9 = 35, giving 10 - 5 = 5, the last digit. The
            // outer remainder turns 10 into 0 when the sum is a multiple of ten.
            EXPECT_EQ((10 - sum % 10) % 10, b[12].digitValue()) << b.toStdString();
        } else {
            EXPECT_EQ(b.size(), 5) << b.toStdString();
        }
    }
    EXPECT_EQ(query(path, "select YOL from VERI").front().value("YOL").toString(), "Sunvora.fdb");
    const auto users = query(path, "select KULLANICIADI U, SIFRE P from SIFRE");
    // Asserted, not just expected: `front()` on an empty result is undefined.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.front().value("P").toString(), "Kasa-2026");
    const auto takas = query(path, "select GRUBU, KASIYER, TOPTANCI from TAKAS");
    ASSERT_EQ(takas.size(), 1u);
    EXPECT_EQ(takas.front().value("GRUBU").toString(), "TEM");
    EXPECT_EQ(takas.front().value("KASIYER").toString(), "9600");
    EXPECT_EQ(takas.front().value("TOPTANCI").toString(), "/dev/ttyUSB0");
}

TEST_F(InitDbTest, RefusesToOverwriteAndChecksItsArguments)
{
    const QString path = dir.filePath("Sunvora.fdb");
    ASSERT_EQ(run(VELMORA_TOOL, {"initdb", path}).exitCode, 0);
    // Taken before the second run, to compare with the file after the refusal.
    const qint64 size = QFileInfo(path).size();
    EXPECT_EQ(query(path, "select count(*) from STOK").front().first().toInt(), 0);
    EXPECT_EQ(query(path, "select count(*) from VERI").front().first().toInt(), 1);
    EXPECT_EQ(query(path, "select count(*) from SIFRE").front().first().toInt(), 0);
    // The scale settings row is there without the demo too, as the demo has it.
    const auto takas = query(path, "select BARKODNO, ADI, GRUBU, KASIYER, TOPTANCI from TAKAS");
    ASSERT_EQ(takas.size(), 1u);
    EXPECT_EQ(takas.front().value("ADI").toString(), "TERAZİ 1");
    EXPECT_EQ(takas.front().value("GRUBU").toString(), "TEM");
    EXPECT_EQ(takas.front().value("KASIYER").toString(), "9600");
    EXPECT_EQ(takas.front().value("TOPTANCI").toString(), "/dev/ttyUSB0");

    const ProcessRun again = run(VELMORA_TOOL, {"initdb", path, "--demo"}, envWith("x"));
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains("exists")) << again.err.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), size);
    // An equal size alone does not prove equal contents; a demo run that got through would have
    // left products here.
    EXPECT_EQ(query(path, "select count(*) from STOK").front().first().toInt(), 0);

    struct Case {
        QStringList args;
    };
    // In order: no file name, an option without its value, an unknown option, a file name of 31
    // characters and an operator name of 21. Each must end with exactly 2, while the refusal to
    // overwrite above may be any code but 0.
    const Case bad[] = {
        /*0*/ {{"initdb"}},
        /*1*/ {{"initdb", dir.filePath("a.fdb"), "--operator"}},
        /*2*/ {{"initdb", dir.filePath("a.fdb"), "--colour"}},
        /*3*/ {{"initdb", dir.filePath("a-name-longer-than-25-chars.fdb")}},
        /*4*/ {{"initdb", dir.filePath("a.fdb"), "--operator", QString(21, 'x')}},
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_EQ(run(VELMORA_TOOL, bad[i].args).exitCode, 2) << "case " << i;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.fdb"))) << "case " << i;
    }
}

TEST_F(InitDbTest, WithoutAGivenPasswordOneIsGeneratedAndShownOnce)
{
    QStringList passwords;
    // A new file for each pass, since the tool refuses one that exists.
    for (const char *name : {"one.fdb", "two.fdb"}) {
        const QString path = dir.filePath(name);
        const ProcessRun r = run(VELMORA_TOOL, {"initdb", path, "--operator", "ayşe"}, envWith(nullptr));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto users = query(path, "select KULLANICIADI U, SIFRE P from SIFRE");
        ASSERT_EQ(users.size(), 1u);
        // The name has a letter outside ASCII, so this also covers its way through the argument,
        // the database's character set and back.
        EXPECT_EQ(users.front().value("U").toString(), "ayşe");
        const QString p = users.front().value("P").toString();
        EXPECT_GE(p.size(), 12);
        // The password is read from the database and then looked for in the output, so what is
        // shown must be what was stored.
        EXPECT_EQ(r.out.count(p), 1) << r.out.toStdString();
        passwords << p;
        EXPECT_EQ(query(path, "select count(*) from STOK").front().first().toInt(), 0); // no demo asked
    }
    // A built-in default would pass every check in the loop; only two runs compared reveal it.
    EXPECT_NE(passwords[0], passwords[1]);
}

} // namespace
