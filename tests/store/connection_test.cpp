// Connections, their settings and the station's two connections with the
// seven datasets, over real embedded databases.
#include "store_fixture.h"
#include "core/formats.h"

#include "store/fbapi.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::store;
using velmora::store::testing::FreshDatabase;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    // Can be called more than once for the same name: the value that comes back at the end is
    // still the one from before the first call.
    void set(const char *name, const QByteArray &value)
    {
        // Must run before qputenv, or the test's own value would be saved as the one to restore.
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    // Runs however the test ends, also when an ASSERT returns early or an exception unwinds it, so
    // the tests that follow in the same process see the environment they would have had.
    ~EnvGuard()
    {
        for (const auto &[name, value] : m_saved) {
            // A null value stands for a variable that did not exist. It is removed again, because
            // an empty but set variable is not the same as a missing one.
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }

private:
    // Saves a variable only the first time it is touched. ISC_PASSWORD, for example, is first
    // unset and later set to "from-env" below; the second call finds the name already saved and
    // returns, so the original value is kept.
    void remember(const char *name)
    {
        for (const auto &s : m_saved)
            if (s.first == name)
                return;
        m_saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    // Name and earlier value, with one entry per name at most, so the order of restoring does not
    // matter.
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

// The steps build on each other: no ini, then an ini, then a credentials file beside it, then the
// environment variable. load() is called anew after each step, as a settings object already read
// does not follow later changes.
TEST(ConnectionSettingsTest, ReadsTheIniAndTakesThePasswordFromTheEnvironmentOrAPrivateFile)
{
    QTemporaryDir dir;
    // Declared after the folder and so destroyed before it: the variables stop pointing into the
    // folder before it is deleted.
    EnvGuard env;
    const QString ini = dir.filePath("connection.ini");
    // Both variables lead into the temporary folder, so the settings and data of the user who runs
    // the tests play no part in the results.
    env.set("VELMORA_CONNECTION_FILE", QFile::encodeName(ini));
    env.set("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    // A password in the environment wins over the file, so one left set here would hide what the
    // credentials cases check.
    env.unset("ISC_PASSWORD");

    // No file: the defaults, no password.
    ConnectionSettings s = ConnectionSettings::load();
    EXPECT_EQ(s.defaultDatabase, dir.filePath("data") + "/velmora/Sunvora.fdb");
    EXPECT_EQ(s.user, "SYSDBA");
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_EQ(ConnectionSettings::settingsFilePath(), ini);

    {
        // The inner block matters: QSettings writes its values to disk when it is destroyed, at
        // the latest, and load() reads the ini right after.
        QSettings w(ini, QSettings::IniFormat);
        w.setValue("connection/database", "127.0.0.1:/srv/velmora/Sunvora.fdb");
        w.setValue("connection/user", "KASA");
        w.setValue("connection/password", "never-read");
    }
    s = ConnectionSettings::load();
    EXPECT_EQ(s.defaultDatabase, "127.0.0.1:/srv/velmora/Sunvora.fdb");
    EXPECT_EQ(s.user, "KASA");
    EXPECT_TRUE(s.password.isEmpty()); // a password in the ini is ignored

    // The credentials file beside the ini: only when nobody but its owner has any right on it.
    QFile cred(dir.filePath("credentials"));
    ASSERT_TRUE(cred.open(QIODevice::WriteOnly));
    // The second line shows that only the first one is the password, without its line end. The ş
    // shows that the bytes are read as UTF-8.
    cred.write("s3cr3t şifre\nsecond line\n");
    cred.close();
    struct Case {
        QFile::Permissions perms;
        bool refused;
    };
    // Reading by the owner alone is enough (case 1). Any single right for the group or for others
    // refuses the file, even one that does not let them read it, such as execute in case 6.
    const Case cases[] = {
        /*0*/ {QFile::ReadOwner | QFile::WriteOwner, false},
        /*1*/ {QFile::ReadOwner, false},
        /*2*/ {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true},
        /*3*/ {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, true},
        /*4*/ {QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup, true}, // 620: the group picks the password
        /*5*/ {QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther, true}, // 602
        /*6*/ {QFile::ReadOwner | QFile::WriteOwner | QFile::ExeGroup, true},   // 610
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(cred.setPermissions(cases[i].perms));
        if (cases[i].refused) {
            // A file with too many rights is an error and not a missing password, so load() throws
            // instead of going on with an empty one.
            EXPECT_THROW(ConnectionSettings::load(), DbError) << "case " << i;
        } else {
            EXPECT_EQ(ConnectionSettings::load().password, QStringLiteral("s3cr3t şifre")) << "case " << i;
        }
    }
    // ISC_PASSWORD comes first, and the file is then not read at all.
    env.set("ISC_PASSWORD", "from-env");
    // The file still has the rights of case 6, with which load() throws. Getting a password here
    // at all therefore proves that the file was not consulted.
    EXPECT_EQ(ConnectionSettings::load().password, "from-env");
}

TEST(EmbeddedEngineTest, OneLockFolderAndASharedEngineForEveryProcessOfTheUserAndKeptWhenSet)
{
    EnvGuard env;
    // Built from the effective user id alone, so it cannot differ between two processes of one
    // user whatever their environment holds.
    const QString base = QStringLiteral("/tmp/velmora-%1").arg(::geteuid());
    // A desktop session (XDG_RUNTIME_DIR set) and a cron job (unset) meet in
    // the same lock folder and the same engine configuration.
    QTemporaryDir session;
    for (const bool inSession : {true, false}) {
        if (inSession)
            env.set("XDG_RUNTIME_DIR", QFile::encodeName(session.path()));
        else
            env.unset("XDG_RUNTIME_DIR");
        // Both must be unset on each pass, because values already set are kept. Otherwise the
        // second pass would only see the results of the first and would pass without testing
        // anything.
        env.unset("FIREBIRD_LOCK");
        env.unset("FIREBIRD");
        prepareEmbeddedEngine();
        EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), base + "/firebird") << inSession;
        EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), base + "/engine") << inSession;
    }
    QFile conf(base + "/engine/firebird.conf");
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match a whole line, so a commented-out setting or a
    // longer value does not count.
    EXPECT_TRUE(conf.readAll().contains("\nServerMode = SuperClassic\n"));
    EXPECT_TRUE(QFileInfo(base + "/engine/intl/libfbintl.so").isFile());
    EXPECT_TRUE(QFileInfo(base + "/engine/plugins/libEngine12.so").isFile());
    EXPECT_EQ(QFileInfo(base + "/firebird").permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    // A folder of the user that others may read (made under another umask) is closed to them.
    const QByteArray nativeBase = QFile::encodeName(base);
    // Opens the folder to others on purpose. It exists already from the calls above, so this
    // covers the path where the folder is found and not created.
    ASSERT_EQ(::chmod(nativeBase.constData(), 0755), 0);
    // Unset again for the same reason as in the loop: the next call has to choose the folder
    // itself.
    env.unset("FIREBIRD_LOCK");
    env.unset("FIREBIRD");
    prepareEmbeddedEngine();
    struct stat st {};
    ASSERT_EQ(::stat(nativeBase.constData(), &st), 0);
    // The exact mode is compared, so the owner must also have kept all three rights, without which
    // the lock folder inside could not be used.
    EXPECT_EQ(int(st.st_mode & 0777), 0700);

    env.set("FIREBIRD_LOCK", "/somewhere/else");
    env.set("FIREBIRD", "/another/root");
    prepareEmbeddedEngine();
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), "/somewhere/else");
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD"), "/another/root");
}

TEST(NamedParametersTest, BecomePositionalOutsideLiteralsAndComments)
{
    struct Case {
        const char *sql;
        const char *positional;
        QStringList names;
    };
    // Names come in the order of their question marks, with their case kept, since values are
    // later bound by position. In case 3 the doubled quote does not end the literal, so :x stays
    // text. In case 4 the comment ends at the line break, so :X after it counts while :c does not.
    const Case cases[] = {
        /*0*/ {"select * from T where tarih=:tar order by K", "select * from T where tarih=? order by K", {"tar"}},
        /*1*/ {"update T set A = :A, B = :B where K = :OLD_K", "update T set A = ?, B = ? where K = ?", {"A", "B", "OLD_K"}},
        /*2*/ {"select ':x' from T where A = :A", "select ':x' from T where A = ?", {"A"}},
        /*3*/ {"select 'it''s :x' from T", "select 'it''s :x' from T", {}},
        /*4*/ {"select \"A:B\" from T -- :c\nwhere X=:X", "select \"A:B\" from T -- :c\nwhere X=?", {"X"}},
        /*5*/ {"select /* :c */ 1 from T where X BETWEEN :DT_BTARIH AND :DT_STARIH", "select /* :c */ 1 from T where X BETWEEN ? AND ?", {"DT_BTARIH", "DT_STARIH"}},
        /*6*/ {"select 1 from T where t = '12:30'", "select 1 from T where t = '12:30'", {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const fb::ParsedSql p = fb::parseNamedParameters(QString::fromUtf8(cases[i].sql));
        EXPECT_EQ(p.sql, QString::fromUtf8(cases[i].positional)) << "case " << i;
        EXPECT_EQ(p.names, cases[i].names) << "case " << i;
    }
}

TEST(SqlScriptTest, SplitsAtSemicolonsOutsideLiteralsAndComments)
{
    // Comments outside the statements are dropped along with the closing semicolons, and the last
    // statement counts even without one. Of the five semicolons that do not end a statement or are
    // missing, none may change the result of three parts.
    const QStringList parts = splitSqlScript(QStringLiteral(
        "/* header; with a semicolon */\n"
        "CREATE TABLE A (X VARCHAR(5));\n"
        "-- a comment; here\n"
        "INSERT INTO A VALUES ('a;b');\n"
        "INSERT INTO A VALUES ('it''s; fine')\n"));
    EXPECT_EQ(parts, (QStringList{"CREATE TABLE A (X VARCHAR(5))", "INSERT INTO A VALUES ('a;b')",
                                  "INSERT INTO A VALUES ('it''s; fine')"}));
    EXPECT_EQ(splitSqlScript(schemaSql()).size(), 11); // five tables, two indexes, the two counter tables, the generator and its start
}

// Adds no rows of its own. The tests count on empty tables and an unused generator, as in the
// expected row count of 1 and the first id of 1.
class ConnectionTest : public FreshDatabase {};

TEST_F(ConnectionTest, OpenFailuresCarryTheClientsText)
{
    Connection c(TransactionKind::Working);
    c.setDatabaseName(dir.filePath("missing.fdb"));
    try {
        c.open(ConnectionSettings{});
        FAIL() << "opened a missing database";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains("missing.fdb")) << e.message().toStdString();
        EXPECT_NE(e.gdsCode(), 0);
    }
    // A failed open leaves the connection closed and usable for another try, which the next lines
    // make with an empty name.
    EXPECT_FALSE(c.isOpen());
    c.setDatabaseName("");
    EXPECT_THROW(c.open(ConnectionSettings{}), DbError);
    EXPECT_THROW(c.execute("delete from STOK"), DbError);
    // Creating a dataset on a closed connection is allowed; only opening it fails.
    Dataset sm(c, productMaintenanceDefinition());
    EXPECT_THROW(sm.open(), DbError);
}

TEST_F(ConnectionTest, ValuesKeepTheirTypesAndParametersAreNeverPartOfTheText)
{
    // The value for ADI would change the meaning of the statement if it were pasted into the text.
    // Sent as a parameter it is stored and found again as plain text.
    working->execute("insert into GUNLUKSATIS (KAY_IDN, TARIH, ISKORANI, AGIRLIK, TUTAR, ADI) "
                     "values (:K, :T, :I, :A, :U, :N)",
                     {{"K", 1}, {"T", QDate(2026, 7, 8)}, {"I", 5}, {"A", 1.5}, {"U", 7.25},
                      {"N", "x' or '1'='1"}});
    // The key is a small n while the statement says :N, so parameter names are matched without
    // regard to case.
    const auto rows = working->query("select * from GUNLUKSATIS where ADI = :N", {{"n", "x' or '1'='1"}});
    ASSERT_EQ(rows.size(), 1u);
    const QVariantMap &r = rows.front();
    EXPECT_EQ(r.value("KAY_IDN").typeId(), QMetaType::Int);
    EXPECT_EQ(r.value("ISKORANI").typeId(), QMetaType::Int);
    EXPECT_EQ(r.value("TUTAR").typeId(), QMetaType::Double);
    EXPECT_EQ(r.value("AGIRLIK").typeId(), QMetaType::Double);
    EXPECT_EQ(r.value("TARIH").typeId(), QMetaType::QDateTime);
    EXPECT_EQ(r.value("ADI").typeId(), QMetaType::QString);
    EXPECT_FALSE(r.value("SATISNO").isValid()); // NULL
    EXPECT_EQ(r.value("TARIH").toDateTime(), velmora::calendarDateTime(QDate(2026, 7, 8)));
    // execute() returns the number of rows changed: 0 when nothing matches, which is not an error,
    // and 1 for the single row in the table.
    EXPECT_EQ(working->execute("update GUNLUKSATIS set TUTAR = 0 where ADI = :N", {{"N", "x"}}), 0);
    EXPECT_EQ(working->execute("update GUNLUKSATIS set TUTAR = 0"), 1);
}

TEST_F(ConnectionTest, GeneratorValuesAreIntegersThatNeverRepeat)
{
    EXPECT_EQ(working->generatorValue("GUNLUKSATIS_KAY_IDN_GEN"), 1);
    // The result is the value after the step: 1 + 10 = 11. The numbers 2 to 10 are skipped.
    EXPECT_EQ(working->generatorValue("GUNLUKSATIS_KAY_IDN_GEN", 10), 11);
    auto other = openConnection(TransactionKind::Working);
    // Generators stand outside transactions in Firebird, so a second connection sees the step at
    // once and gets 12, whether or not the first one has committed.
    EXPECT_EQ(other->generatorValue("GUNLUKSATIS_KAY_IDN_GEN"), 12);
    EXPECT_THROW(working->generatorValue("X; drop table STOK"), DbError);
    EXPECT_THROW(working->generatorValue("NO_SUCH_GEN"), DbError);
}

TEST_F(ConnectionTest, SchemaHoldsEveryColumnWidthAndKey)
{
    struct Case {
        const char *table;
        int columns;
        const char *key;
    };
    const Case cases[] = {
        /*0*/ {"STOK", 26, "STK_IDN"},
        /*1*/ {"GUNLUKSATIS", 22, "KAY_IDN"},
        /*2*/ {"TAKAS", 15, "BARKODNO"},
        /*3*/ {"SIFRE", 23, "SIFID"},
        /*4*/ {"VERI", 2, "VERID"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The system table has one row per column, so a column added to or dropped from the schema
        // must be followed by a new number in the cases above.
        const auto cols = working->query(
            "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T", {{"T", cases[i].table}});
        EXPECT_EQ(cols.front().first().toInt(), cases[i].columns) << "case " << i;
        // System names are padded with blanks, hence the trim. The query gives one row per key
        // column, so the size check below also fails for a key of two columns or a second unique
        // constraint.
        const auto keys = working->query(
            "select trim(s.RDB$FIELD_NAME) F from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s "
            "on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = :T "
            "and c.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE')",
            {{"T", cases[i].table}});
        ASSERT_EQ(keys.size(), 1u) << "case " << i;
        EXPECT_EQ(keys.front().value("F").toString(), cases[i].key) << "case " << i;
    }
    // Widths as the datasets see them.
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    kayg.append();
    // The width is checked in setValue() itself, before anything is sent: 40 characters fit and 41
    // throw. The row stays in edit after the error, so the next field can still be set.
    kayg.setValue("ADI", QString(40, 'A'));
    EXPECT_THROW(kayg.setValue("ADI", QString(41, 'A')), DbError);
    kayg.setValue("PERSONEL", QString(40, 'B'));
    EXPECT_THROW(kayg.setValue("PERSONEL", QString(41, 'B')), DbError);
    const auto dialect = working->query("select MON$SQL_DIALECT D from MON$DATABASE");
    EXPECT_EQ(dialect.front().value("D").toInt(), 1);
    const auto charset = working->query("select trim(RDB$CHARACTER_SET_NAME) C from RDB$DATABASE");
    EXPECT_EQ(charset.front().value("C").toString(), "WIN1254");
}

TEST_F(ConnectionTest, StationOpensLoginThenTheWorkingDatabaseNamedByVeri)
{
    working->close();
    {
        Connection c(TransactionKind::Working);
        c.setDatabaseName(path);
        c.open(ConnectionSettings{});
        runScript(c, demoSql());
        c.execute("insert into VERI (VERID, YOL) values (1, 'Sunvora.fdb')");
        c.execute("insert into SIFRE (SIFID, KULLANICIADI, SIFRE) values (1, 'ali', 'x')");
        // Closing commits, so the station's own connections find these rows.
        c.close();
    }
    // The station runs in the folder of its default database, so a relative
    // YOL names the file beside it.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    StationData data;
    ConnectionSettings settings;
    settings.defaultDatabase = path;
    data.openLogin(settings);
    EXPECT_TRUE(data.databasePath.isOpen());
    EXPECT_TRUE(data.users.isOpen());
    EXPECT_EQ(data.users.value("KULLANICIADI").toString(), "ali");
    const QString yol = data.databasePath.value("YOL").toString();
    EXPECT_EQ(yol, "Sunvora.fdb");
    data.openWorking(yol, settings);
    // The folder matters only while the bare file name is being opened. It is put back before the
    // remaining checks, and the checks up to here are EXPECTs because an early return would leave
    // later tests in a folder that is about to be deleted.
    QDir::setCurrent(before);
    EXPECT_EQ(data.working.databaseName(), "Sunvora.fdb");
    EXPECT_TRUE(data.sm.isOpen() && data.qb.isOpen() && data.kayg.isOpen() && data.scaleSettings.isOpen());
    EXPECT_FALSE(data.summary.isOpen());
    data.sm.last();
    EXPECT_EQ(data.sm.rowCount(), 13);
    EXPECT_EQ(data.qb.value("STK_ADI").toString(), "AYRAN 1 L"); // by name
    EXPECT_EQ(data.scaleSettings.value("GRUBU").toString(), "TEM");
    EXPECT_EQ(data.scaleSettings.value("KASIYER").toString(), "9600");
    EXPECT_EQ(data.scaleSettings.value("TOPTANCI").toString(), "/dev/ttyUSB0");
    data.scaleSettings.refresh(); // its refresh statement reads the extra TAKAS columns
    EXPECT_EQ(data.scaleSettings.value("ADI").toString(), "TERAZİ 1");

    // Re-pointing closes the working datasets, dropping what was not applied.
    data.sm.first();
    data.sm.edit();
    data.sm.setValue("STK_ADI", "UNUTULAN");
    // post() keeps the change in the dataset only; without apply() nothing goes to the database,
    // so the reopened dataset shows DOMATES again.
    data.sm.post();
    // The full path is needed now, as the current folder is no longer the one that holds the
    // database.
    data.openWorking(path, settings);
    EXPECT_EQ(data.sm.value("STK_ADI").toString(), "DOMATES");
    // An empty VERI leaves no database name: the working connection cannot open.
    EXPECT_THROW(data.openWorking(QString(), settings), DbError);
    EXPECT_FALSE(data.working.isOpen());
    EXPECT_TRUE(data.users.isOpen()); // the login side is untouched
}

TEST_F(ConnectionTest, ClosingCommitsWhatWasSent)
{
    Dataset kayg(*working, weighingRecordsDefinition());
    kayg.open();
    kayg.append();
    kayg.setValue("ADI", "ELMA");
    kayg.apply(); // sent, not committed
    // Still 0, because the count is read outside the transaction that holds the new row.
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 0);
    working->close();
    // Closing the connection closes its datasets too, so they must be opened again before further
    // use.
    EXPECT_FALSE(kayg.isOpen());
    EXPECT_EQ(count("select count(*) from GUNLUKSATIS"), 1);
}

} // namespace
