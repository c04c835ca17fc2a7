// The factory label layout: put in place where the station finds no
// "Settings.ini", never over a file that exists, and good for a real label:
// `velmora-tool label` copied to a fresh program folder, for a fresh user and
// with no layout named anywhere, prints labels whose barcode zbarimg reads
// (PNG, and the PDF at 203 and 300 dpi) and whose texts do not overlap.
#include "label/layout.h"

#include "labelsheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <grp.h>
#include <unistd.h>

#include "qt_gtest_print.h"

using namespace velmora::label;
using namespace velmora::testing;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

TEST(FactoryLayout, EveryKeyFitsTheSettingsScreenAndTheLabel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    ASSERT_TRUE(installFactoryLayout(path));
    EXPECT_EQ(contentOf(path), factoryLayout());
    IniFile ini(path);
    for (const QString &key : LabelLayout::keys()) {
        bool ok = false;
        const int v = ini.readString(kLayoutSection, key, QString()).toInt(&ok);
        // The settings screen's fields take 1 to 500: it shows and saves them unchanged.
        EXPECT_TRUE(ok && v >= 1 && v <= 500) << key.toStdString() << " = " << v;
    }
    LabelLayout l;
    readLabelLayout(path, l);
    // The barcode inside the 54 x 36 mm printable area; the "40*58" band fills it.
    EXPECT_LE(l.BarkodX + l.Barkod_Genislik, 54);
    EXPECT_LE(l.BarkodY + l.Barkod_Yukseklik, 36);
    EXPECT_NEAR(l.EtiketY * 25.4 / 96, 36.0, 0.5);
}

TEST(FactoryLayout, NeverReplacesAFileThatExists)
{
    struct Case {
        const char *name;
        QByteArray existing; // null: no file
        int barkodX;         // what the print then reads
        int barkodGenislik;
    };
    const Case cases[] = {
        /* 0 */ {"no file", QByteArray(), 5, 44},
        /* 1 */ {"the shop's own file", "[Options]\nBarkodX=12\nBarkod_Genislik=40\n", 12, 40},
        /* 2 */ {"a key missing reads 0", "[Options]\nBarkodX=12\n", 12, 0},
        /* 3 */ {"an empty file", "", 0, 0},
        /* 4 */ {"another section only", "[Baska]\nBarkodX=9\n", 0, 0},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Settings.ini"));
        if (!c.existing.isNull())
            writeFile(path, c.existing);
        const bool written = installFactoryLayout(path);
        EXPECT_EQ(written, c.existing.isNull()) << c.name;
        EXPECT_EQ(contentOf(path), c.existing.isNull() ? factoryLayout() : c.existing) << c.name;
        LabelLayout l;
        readLabelLayout(path, l);
        EXPECT_EQ(l.BarkodX, c.barkodX) << c.name;
        EXPECT_EQ(l.Barkod_Genislik, c.barkodGenislik) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Settings.ini")})
            << c.name << ": no temporary file left";
    }
}

TEST(FactoryLayout, StationsStartingTogetherWriteOneWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    std::atomic<int> written{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> stations;
    for (int i = 0; i < 8; ++i)
        stations.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            if (installFactoryLayout(path))
                ++written;
        });
    go = true;
    for (auto &t : stations)
        t.join();
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(contentOf(path), factoryLayout());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Settings.ini")});
}

TEST(FactoryLayout, AFolderThatCannotHoldItIsReported)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("file"));
    writeFile(notAFolder, "x");
    QString error;
    EXPECT_FALSE(installFactoryLayout(notAFolder + QStringLiteral("/Settings.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// velmora-tool as a copied program: a folder of its own, a user of its own.
class FreshProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath(QStringLiteral("bin/velmora-tool"));
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_TOOL), program));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("VELMORA_CONNECTION_FILE"), dir.filePath(QStringLiteral("none.ini")));
        env.insert(QStringLiteral("VELMORA_DEMO_PASSWORD"), QStringLiteral("Gizli1"));
        db = dir.filePath(QStringLiteral("demo.fdb"));
        ASSERT_EQ(tool({QStringLiteral("initdb"), db, QStringLiteral("--demo")}), 0) << lastErr.toStdString();
        layout = dir.filePath(QStringLiteral("bin/Settings.ini"));
        ASSERT_FALSE(QFileInfo::exists(layout));
    }
    int tool(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        if (!asUser.isEmpty())
            p.start(asUser.first(), asUser.mid(1) + QStringList{program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(60000))
            p.kill();
        lastOut = QString::fromUtf8(p.readAllStandardOutput());
        lastErr = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Prints a label of `barcode` weighing `grams` to `out`; the barcode value.
    QString printLabel(const QString &barcode, const QString &grams, const QString &out, const QStringList &extra = {})
    {
        if (tool(QStringList{QStringLiteral("label"), QStringLiteral("--db"), db, QStringLiteral("--barcode"), barcode,
                             QStringLiteral("--grams"), grams, QStringLiteral("--out"), out}
                 + extra)
            != 0)
            return QStringLiteral("<failed: %1>").arg(lastErr);
        return QJsonDocument::fromJson(lastOut.toUtf8()).object().value(QLatin1String("barcodeValue")).toString();
    }

    QTemporaryDir dir;
    QString program, db, layout, lastOut, lastErr;
    QProcessEnvironment env;
    QStringList asUser; // a command the tool runs under (setpriv), if any
};

// Neither the program folder nor the configuration folder can be written
// (file permissions apply even to root here: setpriv takes the override
// away): the labels still print with the factory layout held in memory,
// never with zeros, and nothing alarming is said.
TEST_F(FreshProgramFolder, NoFolderToHoldTheLayoutPrintsWithTheFactoryLayout)
{
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "root without setpriv writes anywhere";
        asUser = {setpriv, QStringLiteral("--bounding-set"), QStringLiteral("-dac_override,-dac_read_search")};
        // The engine hands its lock files to the "firebird" group: keep it.
        if (::getgrnam("firebird"))
            asUser << QStringLiteral("--groups") << QStringLiteral("firebird");
        // The engine's lock files of other tests may belong to another user.
        QDir().mkpath(dir.filePath(QStringLiteral("locks")));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), dir.filePath(QStringLiteral("locks")));
    }
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config));
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("bin")), readOnly));
    ASSERT_TRUE(QFile::setPermissions(config, readOnly));
    const QString pdf = dir.filePath(QStringLiteral("readonly.pdf"));
    const QString value = printLabel(QStringLiteral("00001"), QStringLiteral("1250"), pdf);
    ASSERT_EQ(value, QStringLiteral("2700001012504")) << lastErr.toStdString();
    EXPECT_FALSE(lastErr.contains(QStringLiteral("yazılamadı")) || lastErr.contains(kLayoutFileName))
        << lastErr.toStdString();
    EXPECT_EQ(labelSheetProblems(pdf, value), QStringList());
    EXPECT_EQ(textLines(wordBoxes(pdf)).size(), 5) << "four lines and the barcode's digits";
    const QString png = dir.filePath(QStringLiteral("readonly.png"));
    ASSERT_EQ(printLabel(QStringLiteral("00001"), QStringLiteral("1250"), png,
                         {QStringLiteral("--dpi"), QStringLiteral("203")}),
              value);
    EXPECT_EQ(decodeBarcodes(png), QStringList{QStringLiteral("EAN-13:") + value});
    EXPECT_FALSE(QFileInfo::exists(layout));
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/velmora/Settings.ini")));
    const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(dir.filePath(QStringLiteral("bin")), writable);
    QFile::setPermissions(config, writable);
}

TEST(FactoryLayout, TheLayoutInMemoryIsTheFilesLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    ASSERT_TRUE(installFactoryLayout(path));
    LabelLayout fromFile;
    readLabelLayout(path, fromFile);
    EXPECT_TRUE(factoryLabelLayout() == fromFile);
    EXPECT_FALSE(factoryLabelLayout() == LabelLayout{});
}

TEST_F(FreshProgramFolder, FirstLabelsScanAndTheirTextsDoNotOverlap)
{
    struct Case {
        const char *barcode;
        const char *grams;
        const char *format;
    };
    const Case cases[] = {
        /* 0 */ {"00001", "1250", "raf etiketi"},  // DOMATES, the common case
        /* 1 */ {"00006", "12345", "raf etiketi"}, // the longest name, a five-digit weight
        /* 2 */ {"00005", "5", "raf etiketi"},     // five grams
        /* 3 */ {"00004", "30000", "40*58"},       // a full 30 kg scale, the other format
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.barcode) + " " + c.grams + " " + c.format);
        const QString pdf = dir.filePath(QStringLiteral("label-%1-%2.pdf").arg(c.barcode, c.grams));
        const QStringList format{QStringLiteral("--label-format"), QString::fromUtf8(c.format)};
        const QString value = printLabel(QString::fromLatin1(c.barcode), QString::fromLatin1(c.grams), pdf, format);
        ASSERT_EQ(value.size(), 13) << value.toStdString();
        EXPECT_EQ(labelSheetProblems(pdf, value), QStringList());
        EXPECT_EQ(textLines(wordBoxes(pdf)).size(), 5) << "four lines and the barcode's digits";
        for (int dpi : {203, 300}) {
            const QString png = dir.filePath(QStringLiteral("label-%1-%2-%3.png").arg(c.barcode, c.grams).arg(dpi));
            ASSERT_EQ(printLabel(QString::fromLatin1(c.barcode), QString::fromLatin1(c.grams), png,
                                 format + QStringList{QStringLiteral("--dpi"), QString::number(dpi)}),
                      value);
            EXPECT_EQ(decodeBarcodes(png), QStringList{QStringLiteral("EAN-13:") + value}) << dpi << " dpi";
        }
    }
    // The factory layout was put beside the copied program, and left alone after.
    EXPECT_EQ(contentOf(layout), factoryLayout());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("config/velmora/Settings.ini"))));
}

// The symbologies with a text line under the bars fit the factory layout too:
// the line stays on the label and the symbol scans.
TEST_F(FreshProgramFolder, SymbologiesWithATextLineFitTheFactoryLayout)
{
    const struct {
        const char *symbology;
        const char *decoded;
    } cases[] = {{"Code128", "CODE-128:"}, {"Int2of5", "I2/5:0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbology);
        const QString png = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(c.symbology)));
        const QString value = printLabel(QStringLiteral("00001"), QStringLiteral("1250"), png,
                                         {QStringLiteral("--symbology"), QLatin1String(c.symbology),
                                          QStringLiteral("--dpi"), QStringLiteral("203")});
        ASSERT_EQ(value, QStringLiteral("2700001012504")) << lastErr.toStdString();
        EXPECT_EQ(decodeBarcodes(png), QStringList{QLatin1String(c.decoded) + value});
    }
}

// The reading-back catches what a bad layout does: lines on one another and
// the barcode over the texts. A text placed too far right is drawn smaller to
// stay on the label, so nothing leaves it.
TEST_F(FreshProgramFolder, ABadLayoutIsSeenOnThePrintedLabel)
{
    const QString bad = dir.filePath(QStringLiteral("bad.ini"));
    writeFile(bad, "[Options]\nBarkod_Genislik=44\nBarkod_Yukseklik=12\nEtiketX=58\nEtiketY=136\nStokKoduX=1\n"
                   "StokKoduY=1\nStokAdiX=1\nStokAdiY=3\nFiyatX=1\nFiyatY=11\nBarkodX=5\nBarkodY=9\nMesajX=24\nMesajY=16\n");
    const QString pdf = dir.filePath(QStringLiteral("bad.pdf"));
    const QString value = printLabel(QStringLiteral("00001"), QStringLiteral("1250"), pdf, {QStringLiteral("--layout"), bad});
    ASSERT_EQ(value, QStringLiteral("2700001012504")) << lastErr.toStdString();
    const QString problems = labelSheetProblems(pdf, value).join(QLatin1Char('|'));
    EXPECT_TRUE(problems.contains(QStringLiteral("overlaps"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("lies on the bars"))) << problems.toStdString();
    EXPECT_FALSE(problems.contains(QStringLiteral("leaves the label"))) << problems.toStdString();
    EXPECT_FALSE(QFileInfo::exists(layout)) << "a named layout file is used as it is";
}

TEST_F(FreshProgramFolder, TheShopsOwnLayoutIsKept)
{
    const QByteArray own = "[Options]\r\nBarkod_Genislik=40\r\nBarkod_Yukseklik=12\r\nEtiketX=56\r\nEtiketY=115\r\n"
                           "StokKoduX=2\r\nStokKoduY=1\r\nStokAdiX=2\r\nStokAdiY=5\r\nFiyatX=2\r\nFiyatY=9\r\n"
                           "BarkodX=6\r\nBarkodY=18\r\nMesajX=2\r\nMesajY=13\r\n";
    writeFile(layout, own);
    const QString pdf = dir.filePath(QStringLiteral("own.pdf"));
    const QString value = printLabel(QStringLiteral("00001"), QStringLiteral("1250"), pdf);
    ASSERT_EQ(value, QStringLiteral("2700001012504")) << lastErr.toStdString();
    EXPECT_EQ(contentOf(layout), own);
    // Its values are the ones printed: the product name starts 2 mm in, not 1.
    const QList<TextBox> lines = textLines(wordBoxes(pdf));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_NEAR(lines.first().mm.left(), 2 + 2, 0.3);
}

} // namespace
