// Every velmora-tool command reads its arguments one way: --help gives its
// usage and exit 0, an unknown option the usage and exit 2, and the forms the
// command list shows keep working. The commands are taken from
// `velmora-tool --help` itself, so that a new command is held to the same.
#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qt_gtest_print.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

ToolRun tool(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_TOOL), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    return ToolRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The command list of `velmora-tool --help`: name and usage line, as
// "  NAME       summary\n               NAME USAGE".
QList<std::pair<QString, QString>> listedCommands()
{
    const ToolRun r = tool({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    QList<std::pair<QString, QString>> out;
    static const QRegularExpression usage(QStringLiteral("^ {15}(\\S+)( .*)?$"));
    for (const QString &line : r.out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = usage.match(line);
        if (m.hasMatch())
            out.append({m.captured(1), m.captured(2).trimmed()});
    }
    return out;
}

TEST(ToolCommandLine, EveryCommandAnswersHelpAndRefusesAnUnknownOption)
{
    const auto commands = listedCommands();
    ASSERT_GE(commands.size(), 12); // backup ... weigh, as the list held when this test was written
    for (const auto &[name, usage] : commands) {
        const QString usageLine = QStringLiteral("usage: velmora-tool %1 %2").arg(name, usage);
        for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
            const ToolRun r = tool({name, help});
            EXPECT_EQ(r.exitCode, 0) << name.toStdString() << ' ' << help.toStdString() << ": " << r.err.toStdString();
            EXPECT_TRUE(r.out.startsWith(usageLine + QLatin1Char('\n'))) << name.toStdString() << ' ' << help.toStdString() << ": " << r.out.toStdString();
            EXPECT_FALSE(r.err.contains(QLatin1String("velmora-tool"))) << name.toStdString() << ' ' << help.toStdString() << ": " << r.err.toStdString();
        }
        // --help wins over the rest of the line, even a line that would fail.
        const ToolRun late = tool({name, QStringLiteral("--db"), QStringLiteral("/nonexistent/x.fdb"), QStringLiteral("--help")});
        EXPECT_EQ(late.exitCode, 0) << name.toStdString() << ": " << late.err.toStdString();
        EXPECT_TRUE(late.out.startsWith(usageLine)) << name.toStdString();

        const ToolRun r = tool({name, QStringLiteral("--no-such-option")});
        EXPECT_EQ(r.exitCode, 2) << name.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << name.toStdString() << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("velmora-tool %1: unknown option: --no-such-option").arg(name))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(usageLine)) << name.toStdString() << ": " << r.err.toStdString();

        // Options several commands share are spelled, and their values named, alike.
        for (const auto &[option, value] : {std::pair{"--db", "PATH"}, {"--operator", "NAME"}, {"--dpi", "N"}}) {
            if (usage.contains(QLatin1String(option) + QLatin1Char(' ')))
                EXPECT_TRUE(usage.contains(QStringLiteral("%1 %2").arg(QLatin1String(option), QLatin1String(value))))
                    << name.toStdString() << ": " << usage.toStdString();
        }
    }
}

TEST(ToolCommandLine, UsageErrorsExitWithTwo)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.fdb"));
    const QList<QStringList> bad = {
        /* 0 */ {"initdb", db, "--operator"},                       // a value missing at the end
        /* 1 */ {"initdb"},                                         // no PATH
        /* 2 */ {"initdb", db, dir.filePath(QStringLiteral("b.fdb"))}, // two PATHs
        /* 3 */ {"compose", "extra"},                               // no arguments besides stdin
        /* 4 */ {"weigh", "-x"},                                    // a short option
        /* 5 */ {"stock", "--db", db},                              // no operation
        /* 6 */ {"backup", "--db", db},                             // no FILE
        /* 7 */ {"station", "--weighings", "-1", "--db", db},       // not a count
        /* 8 */ {"scale-sim", "--link", dir.filePath(QStringLiteral("t")), "--interval", "0"},
    };
    for (int i = 0; i < bad.size(); ++i) {
        const ToolRun r = tool(bad[i], "{}");
        EXPECT_EQ(r.exitCode, 2) << "row " << i << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: velmora-tool %1 ").arg(bad[i].first()))) << "row " << i << ": " << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(db));
}

// The forms the command list shows, through the real executable on one demo database.
TEST(ToolCommandLine, TheListedFormsStillWork)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.fdb"));
    const auto file = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    struct Form {
        QStringList args;
        QByteArray input;
        QString made; // a file the form writes
    };
    const QList<Form> forms = {
        /* 0 */ {{"initdb", db, "--demo", "--operator", "ALİ"}, {}, db},
        /* 1 */ {{"label", "--db", db, "--barcode", "00001", "--grams", "1250", "--out", file("l.png"), "--dpi", "100"},
                 {}, file("l.png")},
        /* 2 */ {{"export", "--db", db, "--day", today, "--xlsx", file("d.xlsx")}, {}, file("d.xlsx")},
        /* 3 */ {{"report", "--db", db, "--from", today, "--to", today, "--pdf", file("r.pdf")}, {}, file("r.pdf")},
        /* 4 */ {{"stock", "--db", db, "value"}, {}, {}},
        /* 5 */ {{"stock", "value", "--db", db}, {}, {}},
        /* 6 */ {{"backup", "--db", db, file("b.fbk")}, {}, file("b.fbk")},
        /* 7 */ {{"restore", file("b.fbk"), "--db", file("r.fdb")}, {}, file("r.fdb")},
        /* 8 */ {{"station", "--db", db, "--weighings", "0"}, "quit\n", {}},
        /* 9 */ {{"compose"}, R"({"product":{"STOK_BARKOD":"12345","STK_SATIS":10,"SATISTURU":"KİLO"},"mode":"Tartılı İşlem","manualWeight":"1250"})", {}},
        /* 10 */ {{"weigh"}, R"({"steps":[]})", {}},
        /* 11 */ {{"barcode", "--type", "EAN13", "--text", "590123412345", "--width", "226", "--height", "80", "--trace"}, {}, {}},
        /* 12 */ {{"scale-sim", "--link", file("terazi"), "--weight", "-0,750", "--duration", "1", "--no-stdin"}, {}, {}},
    };
    for (int i = 0; i < forms.size(); ++i) {
        const ToolRun r = tool(forms[i].args, forms[i].input);
        EXPECT_EQ(r.exitCode, 0) << "row " << i << ": " << r.err.toStdString();
        EXPECT_FALSE(r.out.isEmpty()) << "row " << i;
        if (!forms[i].made.isEmpty())
            EXPECT_GT(QFileInfo(forms[i].made).size(), 0) << "row " << i;
    }
}

} // namespace
