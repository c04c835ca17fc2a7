// "Settings.ini": reading the layout, editing the file in place, and the
// layout window's logic on its board.
#include "label/layout.h"
#include "label/layoutscreen.h"

#include "core/dialogs.h"
#include "core/formats.h"
#include "core/screenboard.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "qt_gtest_print.h"

using namespace velmora;
using namespace velmora::label;

namespace {

class LayoutFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Settings.ini")); }
    void write(const QByteArray &bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray contents() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
};

const QByteArray kFull = "[Options]\r\nBarkod_Genislik=40\r\nBarkod_Yukseklik=12\r\nEtiketX=60\r\nEtiketY=115\r\n"
                         "StokKoduX=2\r\nStokKoduY=1\r\nStokAdiX=2\r\nStokAdiY=5\r\nFiyatX=2\r\nFiyatY=10\r\n"
                         "BarkodX=6\r\nBarkodY=18\r\nMesajX=2\r\nMesajY=14\r\n";

TEST_F(LayoutFileTest, MissingFileReadsZeroEverywhere)
{
    LabelLayout l;
    l.BarkodX = 9;
    readLabelLayout(path(), l);
    EXPECT_EQ(l, LabelLayout{});
}

TEST_F(LayoutFileTest, ReadsAllKeysCaseInsensitivelyAndClampsToTheLabel)
{
    write("; comment\n[other]\nEtiketX=1\n[options]\n barkod_genislik = 40 \nBarkodX=700\nMesajY=-3\nEtiketX=\"55\"\n");
    LabelLayout l;
    readLabelLayout(path(), l);
    EXPECT_EQ(l.Barkod_Genislik, 40);
    EXPECT_EQ(l.BarkodX, 58); // 700 mm: the label's width
    EXPECT_EQ(l.MesajY, 0);   // before the label's top
    EXPECT_EQ(l.EtiketX, 55);
    EXPECT_EQ(l.Barkod_Yukseklik, 0); // missing key
}

// Values of any size are brought within the label before anything is done
// with them: no overflow on the way to page pixels.
TEST_F(LayoutFileTest, HugeValuesAreClampedBeforeAnyConversion)
{
    const struct {
        const char *key, *value;
        int expected;
    } cases[] = {
        {"BarkodX", "99999999", 58},                        // 0: eight digits
        {"BarkodY", "123456789012345678901234567890", 40}, // 1: far beyond any integer
        {"EtiketY", "2147483648", 151},                     // 2: one past the integer limit; band height in pixels
        {"Barkod_Genislik", "-2147483649", 0},              // 3: below it
        {"Barkod_Yukseklik", "+41", 40},                    // 4: a sign
        {"StokAdiX", " 0007 ", 7},                          // 5: blanks and leading zeros
    };
    for (const auto &c : cases) {
        write(QByteArray("[Options]\n") + c.key + '=' + c.value + '\n');
        LabelLayout l;
        readLabelLayout(path(), l);
        EXPECT_EQ(l.value(QString::fromLatin1(c.key)), c.expected) << c.key << "=" << c.value;
    }
}

// A file an editor saved as UTF-8 with a byte-order mark reads as any other,
// and a write keeps the mark.
TEST_F(LayoutFileTest, ByteOrderMarkIsNotPartOfTheHeader)
{
    write("\xEF\xBB\xBF[Options]\r\nBarkod_Genislik=44\r\nBarkodX=5\r\n");
    LabelLayout l;
    readLabelLayout(path(), l);
    EXPECT_EQ(l.Barkod_Genislik, 44);
    EXPECT_EQ(l.BarkodX, 5);
    IniFile(path()).writeInteger(kLayoutSection, QStringLiteral("BarkodX"), 6);
    EXPECT_EQ(contents(), QByteArray("\xEF\xBB\xBF[Options]\r\nBarkod_Genislik=44\r\nBarkodX=6\r\n"));
}

TEST_F(LayoutFileTest, NonIntegerStopsAtThatKeyLeavingLaterMembers)
{
    write("[Options]\nBarkod_Genislik=40\nBarkod_Yukseklik=12\nEtiketX=6,5\nEtiketY=115\n");
    LabelLayout l;
    l.EtiketY = 77;
    try {
        readLabelLayout(path(), l);
        FAIL() << "no conversion error";
    } catch (const ConversionError &e) {
        // The value, the key and the file.
        EXPECT_EQ(e.message(), path() + QStringLiteral(" dosyasındaki EtiketX değeri '6,5' geçerli bir tam sayı değil"));
    }
    EXPECT_EQ(l.Barkod_Genislik, 40);
    EXPECT_EQ(l.Barkod_Yukseklik, 12);
    EXPECT_EQ(l.EtiketX, 0);  // the failing key: unchanged
    EXPECT_EQ(l.EtiketY, 77); // after it: unchanged
}

TEST_F(LayoutFileTest, WritesKeepOtherSectionsKeysAndLineEnds)
{
    write("[Genel]\r\nDil=TR\r\n\r\n[Options]\r\nBarkodX=3\r\nBaska=x\r\n\r\n[Son]\r\nA=1\r\n");
    IniFile ini(path());
    ini.writeInteger(kLayoutSection, QStringLiteral("barkodx"), 12); // replaced in place, its spelling kept by the write
    ini.writeInteger(kLayoutSection, QStringLiteral("MesajY"), 4);   // added at the end of its section
    ini.writeInteger(QStringLiteral("Yeni"), QStringLiteral("K"), 1); // new section at the end
    EXPECT_EQ(contents(), QByteArray("[Genel]\r\nDil=TR\r\n\r\n[Options]\r\nbarkodx=12\r\nBaska=x\r\nMesajY=4\r\n\r\n"
                                     "[Son]\r\nA=1\r\n\r\n[Yeni]\r\nK=1\r\n"));
    EXPECT_EQ(ini.readString(kLayoutSection, QStringLiteral("BarkodX"), QStringLiteral("0")), QStringLiteral("12"));
}

TEST_F(LayoutFileTest, WriteCreatesTheFile)
{
    IniFile ini(path());
    ini.writeInteger(kLayoutSection, QStringLiteral("EtiketX"), 60);
    EXPECT_EQ(contents(), QByteArray("[Options]\nEtiketX=60\n"));
}

TEST(SpinAndSizeFields, Limits)
{
    EXPECT_EQ(spinValue(QStringLiteral("700")), 500);
    EXPECT_EQ(spinValue(QStringLiteral("0")), 1);
    EXPECT_EQ(spinValue(QStringLiteral("-4")), 1);
    EXPECT_EQ(spinValue(QStringLiteral("abc")), 1);
    EXPECT_EQ(spinValue(QStringLiteral("250")), 250);
    EXPECT_TRUE(sizeFieldAccepts(QStringLiteral("12"), 0, QLatin1Char('3')));
    EXPECT_FALSE(sizeFieldAccepts(QStringLiteral("123"), 0, QLatin1Char('4'))); // fourth digit
    EXPECT_TRUE(sizeFieldAccepts(QStringLiteral("123"), 1, QLatin1Char('4')));  // replaces a selected one
    EXPECT_FALSE(sizeFieldAccepts(QStringLiteral("1"), 0, QLatin1Char('a')));   // letter
    EXPECT_FALSE(sizeFieldAccepts(QString(), 0, QLatin1Char('-')));
    EXPECT_TRUE(sizeFieldAccepts(QStringLiteral("123"), 0, QChar(8)));          // backspace
}

class LayoutScreenTest : public LayoutFileTest {
protected:
    ScreenBoard board;
    ScriptedDialogs dialogs;
    int saved = 0;
    LayoutScreen screen{board, dialogs, [this] { return path(); }, [this] { ++saved; }};
};

TEST_F(LayoutScreenTest, ShowClampsSpinsAndShowsSizesAsText)
{
    write("[Options]\nBarkod_Genislik=0040\nBarkodX=700\nEtiketY=115\n");
    board.fire(ScreenBoard::Event::Show, LayoutScreen::kName);
    EXPECT_EQ(board.text(QStringLiteral("Edit1")), QStringLiteral("0040")); // unchanged text
    EXPECT_EQ(board.text(QStringLiteral("Edit2")), QStringLiteral("0"));    // missing
    EXPECT_EQ(board.text(QStringLiteral("SpinEdit9")), QStringLiteral("500")); // BarkodX 700
    EXPECT_EQ(board.text(QStringLiteral("SpinEdit2")), QStringLiteral("115")); // EtiketY
    EXPECT_EQ(board.text(QStringLiteral("SpinEdit1")), QStringLiteral("1"));   // EtiketX 0
    board.click(QStringLiteral("Button1"));
    LabelLayout l;
    readLabelLayout(path(), l);
    EXPECT_EQ(l.BarkodX, 58); // saved as 500, read within the label
    EXPECT_EQ(IniFile(path()).readString(kLayoutSection, QStringLiteral("BarkodX"), QString()), QStringLiteral("500"));
    EXPECT_EQ(l.Barkod_Genislik, 40);
    EXPECT_EQ(l.EtiketX, 1);
    EXPECT_EQ(saved, 1);
}

TEST_F(LayoutScreenTest, LoadStopsAtABadKey)
{
    write("[Options]\nEtiketX=5\nEtiketY=x\nStokKoduX=9\n");
    board.setText(QStringLiteral("SpinEdit3"), QStringLiteral("42"));
    board.fire(ScreenBoard::Event::Show, LayoutScreen::kName);
    EXPECT_EQ(board.text(QStringLiteral("SpinEdit1")), QStringLiteral("5"));
    EXPECT_EQ(board.text(QStringLiteral("SpinEdit3")), QStringLiteral("42")); // after the bad key: as it was
    EXPECT_EQ(dialogs.messages(),
              QStringList{path() + QStringLiteral(" dosyasındaki EtiketY değeri 'x' geçerli bir tam sayı değil")});
}

TEST_F(LayoutScreenTest, EmptySizeFieldStopsTheSave)
{
    // an empty width writes nothing at all
    board.setText(QStringLiteral("Edit1"), QString());
    board.setText(QStringLiteral("Edit2"), QStringLiteral("12"));
    board.click(QStringLiteral("Button1"));
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(saved, 0);
    // an empty height writes only the width
    board.setText(QStringLiteral("Edit1"), QStringLiteral("40"));
    board.setText(QStringLiteral("Edit2"), QString());
    board.click(QStringLiteral("Button1"));
    EXPECT_EQ(contents(), QByteArray("[Options]\nBarkod_Genislik=40\n"));
    EXPECT_EQ(saved, 0);
}

TEST_F(LayoutScreenTest, SpinExitClampsAndCloseHides)
{
    board.setText(QStringLiteral("SpinEdit4"), QStringLiteral("9999"));
    board.fire(ScreenBoard::Event::Exit, QStringLiteral("SpinEdit4"));
    EXPECT_EQ(board.text(QStringLiteral("SpinEdit4")), QStringLiteral("500"));
    board.click(QStringLiteral("Button2"));
    EXPECT_FALSE(board.visible(LayoutScreen::kName));
}

} // namespace
