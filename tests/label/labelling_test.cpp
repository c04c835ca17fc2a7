// The labelling part of the main screen on its board, with a real embedded
// database: product selection, composing, the weighing record and the print
// command's steps around the scale.
#include "label_fixture.h"
#include "core/formats.h"


#include <QProcess>

using namespace velmora;
using namespace velmora::label;
using namespace velmora::label::testing;

namespace {

// Board tests for choosing a product, emptying the fields and composing. They follow two datasets:
// data->qb, the list of the current mode, and data->sm, the maintenance dataset, which a search
// also moves.
class Selection : public LabelStation {
protected:
    void extraRows(store::Connection &c) override
    {
        // No mode tested here selects 'KOLİ', so this product shows up only where the list is not
        // filtered by sale type. It is one of the 14 rows the first test counts.
        c.execute(QStringLiteral("INSERT INTO STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                                 "VALUES (50, '777', 'BİLİNMEYEN', 1, 1, 2, 'KOLİ')"));
    }
    // Collects SATISTURU over the whole list, reading a row before each step to the next. An empty
    // list gives an empty result. The cursor goes back to the first row afterwards, so a check
    // that follows does not start from the end of the list.
    QStringList saleTypes()
    {
        QStringList t;
        if (data->qb.first())
            do
                t << data->qb.text(QStringLiteral("SATISTURU"));
            while (data->qb.next());
        data->qb.first();
        return t;
    }
};

// Types the mode name letter by letter. At every letter the input fields must empty and the focus
// must move, but the list may be reloaded only when the name is complete.
TEST_F(Selection, ModeChangeReloadsOnlyOnAWholeModeNameAndEmptiesFieldsEachTime)
{
    mode(mode::all);
    EXPECT_EQ(saleTypes().size(), 14); // every product, the unknown sale type too
    EXPECT_TRUE(saleTypes().contains(QStringLiteral("KOLİ")));
    // The comparison is on the exact text, with the blank after "stok" included.
    EXPECT_EQ(data->qb.selectSql(), QStringLiteral("select * from stok "));

    const QString typed = mode::counted;
    for (int n = 1; n <= typed.size(); ++n) {
        // The fields are filled again on each pass, since the previous pass emptied them and a
        // field that was already empty would prove nothing. The message is filled too, but that
        // one has to survive.
        board.setText(names::barcodeValue, QStringLiteral("x"));
        board.setText(names::quantityBox, QStringLiteral("3"));
        board.setText(names::manualWeightBox, QStringLiteral("100"));
        board.setText(names::amountBox, QStringLiteral("1"));
        board.setText(names::message, QStringLiteral("mesaj"));
        // Taking the focus away first makes the later check show that this very change of the mode
        // moved it to the barcode search.
        board.setFocus(QString());
        mode(typed.left(n));
        EXPECT_EQ(board.text(names::barcodeValue), QString()) << n;
        EXPECT_EQ(board.text(names::quantityBox), QString()) << n;
        EXPECT_EQ(board.text(names::manualWeightBox), QString()) << n;
        EXPECT_EQ(board.text(names::amountBox), QString()) << n;
        EXPECT_EQ(board.text(names::message), QStringLiteral("mesaj")) << n;
        EXPECT_EQ(board.focus(), names::searchByBarcode) << n;
        // The last pass has typed the whole name and the list is then reloaded, so the count of 14
        // holds only for the shorter texts. The two SAYIM rows are checked after the loop.
        if (n < typed.size()) {
            EXPECT_EQ(saleTypes().size(), 14) << "reloaded at " << n;
        }
    }
    EXPECT_EQ(saleTypes(), QStringList({QStringLiteral("SAYIM"), QStringLiteral("SAYIM")}));
    EXPECT_EQ(data->qb.selectSql(), QStringLiteral("select * from stok where SATISTURU='SAYIM'"));
    // the product fields follow the first row of the new list
    EXPECT_EQ(board.text(names::productSaleType), QStringLiteral("SAYIM"));
}

// Each search looks in both the mode's list and the maintenance dataset. The product shown changes
// only when the list has it too, so after a miss the two datasets can stand on different products.
TEST_F(Selection, SearchesAreExactAndSeeOnlyTheCurrentMode)
{
    mode(mode::weighed);
    // by name: found in both lists
    dialogs.answerText(QStringLiteral("ELMA AMASYA"));
    board.click(names::searchByName);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(board.text(names::productName), QStringLiteral("ELMA AMASYA"));
    EXPECT_EQ(data->sm.text(QStringLiteral("STK_ADI")), QStringLiteral("ELMA AMASYA"));
    // A successful search leaves the maintenance dataset in Edit, which is why the test cancels it
    // before the next search.
    EXPECT_EQ(data->sm.state(), store::Dataset::State::Edit);
    ASSERT_EQ(dialogs.shown().front().caption, QStringLiteral("Arananan ürünün adı"));
    EXPECT_EQ(dialogs.shown().front().text, QStringLiteral("adı"));
    data->sm.cancel();

    // case-sensitive: small letters find nothing; the product stays
    dialogs.clear();
    dialogs.answerText(QStringLiteral("elma amasya"));
    board.click(names::searchByName);
    EXPECT_EQ(dialogs.messages(), QStringList{kNotFound});
    EXPECT_EQ(board.focus(), names::searchByName);
    EXPECT_EQ(board.text(names::productName), QStringLiteral("ELMA AMASYA"));

    // by barcode: a piece product is in the maintenance dataset but not in the weighed list
    dialogs.clear();
    dialogs.answerText(QStringLiteral("8690001123451"));
    board.click(names::searchByBarcode);
    EXPECT_EQ(dialogs.messages(), QStringList{kNotFound});
    EXPECT_EQ(dialogs.shown().front().caption, QStringLiteral("Arananan ürünün barkodu"));
    // After a barcode that is not found the focus is expected on the search by name, not on the
    // barcode search that was clicked.
    EXPECT_EQ(board.focus(), names::searchByName);
    EXPECT_EQ(data->sm.text(QStringLiteral("STK_ADI")), QStringLiteral("ÇAY 1000 G")); // moved anyway
    EXPECT_EQ(board.text(names::productName), QStringLiteral("ELMA AMASYA"));
    data->sm.cancel();

    // a cancelled prompt searches for the empty text
    dialogs.clear();
    dialogs.answerCancel();
    board.click(names::searchByBarcode);
    EXPECT_EQ(dialogs.messages(), QStringList{kNotFound});
}

// Clearing empties the five label fields but leaves what the user typed for the next label, the
// message and the quantity. The focus lands on the barcode value.
TEST_F(Selection, ClearFieldsKeepsMessageAndQuantity)
{
    for (const QString &f : {names::barcodeValue, names::stockCode, names::labelName, names::priceLine, names::amountLine})
        board.setText(f, QStringLiteral("x"));
    board.setText(names::message, QStringLiteral("mesaj"));
    board.setText(names::quantityBox, QStringLiteral("4"));
    board.click(names::clearFields);
    for (const QString &f : {names::barcodeValue, names::stockCode, names::labelName, names::priceLine, names::amountLine})
        EXPECT_EQ(board.text(f), QString()) << f.toStdString();
    EXPECT_EQ(board.text(names::message), QStringLiteral("mesaj"));
    EXPECT_EQ(board.text(names::quantityBox), QStringLiteral("4"));
    EXPECT_EQ(board.focus(), names::barcodeValue);
}

// Composes a label in the weighed and the counted mode and checks which inputs are used up: the
// typed weight is emptied, while the quantity stays for the next label.
TEST_F(Selection, ComposeAndQuantityOnTheBoard)
{
    // weighed: the weight is consumed, focus to the print command
    mode(mode::weighed);
    select(QStringLiteral("00001"));
    board.setText(names::manualWeightBox, QStringLiteral("1250"));
    board.setText(names::message, QStringLiteral("!"));
    board.click(names::compose);
    // The value is the prefix 27, the product code 00001, the weight 01250 in grams and the check
    // digit. For the check digit, the digits in odd places add up to 9 and those in even places to
    // 9, so 9 + 3 x 9 = 36, and 4 more make 40.
    EXPECT_EQ(board.text(names::barcodeValue), QStringLiteral("2700001012504"));
    EXPECT_EQ(board.text(names::labelName), QStringLiteral("DOMATES"));
    // The message is put straight after the price, with no blank between them, so "!" ends the
    // line.
    EXPECT_EQ(board.text(names::priceLine), QStringLiteral("Fiyatı 22,9 TL!"));
    // The amount is 22,9 x 1,250 = 28,625, rounded up to 28,63. The amount display gets the same
    // number without the words around it.
    EXPECT_EQ(board.text(names::amountLine), QStringLiteral("Tutar 28,63  TL Ag 1,25  Kg"));
    EXPECT_EQ(board.text(names::amountDisplay), QStringLiteral("28,63"));
    EXPECT_EQ(board.text(names::manualWeightBox), QString());
    EXPECT_EQ(board.focus(), names::preview);
    // composing again without a weight: conversion error shown, amount line empty
    board.click(names::compose);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("geçerli bir sayı değil")));
    EXPECT_EQ(board.text(names::amountLine), QString());
    // The prefix is set for the mode even though this composition failed on the missing weight.
    EXPECT_EQ(board.text(names::prefixBox), QStringLiteral("27"));

    // counted: the quantity prompt, then the body message
    dialogs.clear();
    mode(mode::counted);
    select(QStringLiteral("00010"));
    dialogs.answerText(QStringLiteral("3"));
    board.click(names::enterQuantity);
    EXPECT_EQ(dialogs.shown().back().caption, QStringLiteral("Adet Giriniz"));
    EXPECT_EQ(board.text(names::quantityBox), QStringLiteral("3"));
    board.click(names::compose);
    // The message shows the twelve digits before the check digit is added: prefix 25, code 00010,
    // quantity 00003. The barcode value then ends in 1, because 2 + 3 x 9 = 29 and 1 more makes
    // 30.
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("250001000003")});
    EXPECT_EQ(board.text(names::barcodeValue), QStringLiteral("2500010000031"));
    EXPECT_EQ(board.text(names::quantityBox), QStringLiteral("3"));

    // metre: the length prompt; a cancelled prompt empties the box
    dialogs.clear();
    mode(mode::metre);
    // The answer is queued before the click because the prompt opens during it. The 150 put in the
    // box beforehand shows that cancelling empties the box and does not merely leave it empty.
    dialogs.answerCancel();
    board.setText(names::quantityBox, QStringLiteral("150"));
    board.click(names::enterQuantity);
    EXPECT_EQ(dialogs.shown().back().caption, QStringLiteral("UZUNLUK  Giriniz"));
    EXPECT_EQ(board.text(names::quantityBox), QString());

    // a weighed product in "Veritabanı" is not there to prompt for
    mode(mode::weighed);
    dialogs.clear();
    board.click(names::enterQuantity);
    EXPECT_TRUE(dialogs.shown().empty());
}

// ------------------------------------------------------------------ weighing record

class WeighingRecord : public LabelStation {};

// Saves one product again and again with different scale types, displays and amounts, and compares
// the newest row with the case. The table is not emptied between cases, so the expected row count
// is carried along.
TEST_F(WeighingRecord, Table)
{
    mode(mode::weighed);
    select(QStringLiteral("00003")); // ELMA AMASYA
    struct Case {
        const char *type;
        const char *display;
        const char *amount;
        bool stored;
        QVariant agirlik; // invalid: NULL
        double tutar;
    };
    // A TEM reading is taken in kilograms with its point, a CAS reading as whole grams: "01234" is
    // 1234 g and is stored as 1.234 kg. An unreadable weight refuses the row, but an unreadable
    // amount is stored as 0.
    const Case cases[] = {
        /* 0 */ {"TEM", "1.234", "12,34", true, 1.234, 12.34},
        /* 1 */ {"CAS", "01234", "12,34", true, 1.234, 12.34},
        /* 2 */ {"CAS", "1.234", "12,34", false, {}, 0},   // a point in a CAS reading
        /* 3 */ {"TEM", "-0.750", "-20,81", true, -0.75, -20.81},
        /* 4 */ {"", "1.234", "12,34", true, {}, 12.34},    // no scale type: no weight
        /* 5 */ {"TEM", "1.234", "abc", true, 1.234, 0},    // unreadable amount
        /* 6 */ {"TEM", "", "12,34", false, {}, 0},          // empty display goes on, then fails to convert
        /* 7 */ {"TEM", "1.2345", "1", true, 1.235, 1},      // rounded to three decimals
    };
    // Rows expected so far. A refused case leaves the number as it was, so a row stored by mistake
    // shows at once in that case.
    int expectedRows = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // Messages of the case before are dropped, because the checks below count them.
        dialogs.clear();
        board.setText(names::scaleType, QString::fromUtf8(c.type));
        board.setText(names::weightDisplay, QString::fromUtf8(c.display));
        board.setText(names::amountDisplay, QString::fromUtf8(c.amount));
        board.click(names::save);
        const auto r = rows(QStringLiteral("select KAY_IDN, TARIH, SAAT, ADI, AGIRLIK, TUTAR, PERSONEL, BARKODNO "
                                           "from GUNLUKSATIS order by KAY_IDN"));
        if (!c.stored) {
            // A refused save must leave the table alone and tell the user exactly once. The value
            // checks are skipped, as there is no new row to read.
            EXPECT_EQ(int(r.size()), expectedRows) << i;
            ASSERT_EQ(dialogs.messages().size(), 1) << i;
            continue;
        }
        ++expectedRows;
        ASSERT_EQ(int(r.size()), expectedRows) << i << " " << dialogs.messages().join('|').toStdString();
        EXPECT_TRUE(dialogs.messages().isEmpty()) << i;
        // The query sorts by KAY_IDN and the ids grow from save to save, so the last row is the
        // one just stored.
        const QVariantMap &row = r.back();
        if (c.agirlik.isValid())
            EXPECT_DOUBLE_EQ(row.value(QStringLiteral("AGIRLIK")).toDouble(), c.agirlik.toDouble()) << i;
        else
            EXPECT_TRUE(row.value(QStringLiteral("AGIRLIK")).isNull() || !row.value(QStringLiteral("AGIRLIK")).isValid()) << i;
        EXPECT_DOUBLE_EQ(row.value(QStringLiteral("TUTAR")).toDouble(), c.tutar) << i;
        EXPECT_EQ(row.value(QStringLiteral("ADI")).toString(), QStringLiteral("ELMA AMASYA")) << i;
        EXPECT_EQ(row.value(QStringLiteral("PERSONEL")).toString(), QStringLiteral("ali")) << i;
        EXPECT_EQ(row.value(QStringLiteral("TARIH")).toDateTime(), calendarDateTime(QDate(2026, 12, 17))) << i;
        // SAAT is expected to carry the day as well as the time, whereas TARIH is compared with
        // the day alone.
        EXPECT_EQ(row.value(QStringLiteral("SAAT")).toDateTime(), calendarDateTime(QDate(2026, 12, 17), QTime(10, 20, 30))) << i;
        // Passes only while BARKODNO is NULL: saving a weighing does not fill that column.
        EXPECT_FALSE(row.value(QStringLiteral("BARKODNO")).isValid() && !row.value(QStringLiteral("BARKODNO")).isNull()) << i;
    }
    // consecutive ids for consecutive saves
    const auto r = rows(QStringLiteral("select KAY_IDN from GUNLUKSATIS order by KAY_IDN"));
    // The refused cases 2 and 6 lie between stored ones. Ids that still follow each other without
    // a gap show that a refused save uses up no id.
    for (size_t i = 1; i < r.size(); ++i)
        EXPECT_EQ(r[i].value(QStringLiteral("KAY_IDN")).toInt(), r[i - 1].value(QStringLiteral("KAY_IDN")).toInt() + 1);
}

// Covers two reasons to store nothing, a scale that has given no reading and a board without a
// date. It then shows that a good save works straight after them.
TEST_F(WeighingRecord, NoReadingAndUnreadableClockStoreNothing)
{
    board.setText(names::scaleType, QStringLiteral("TEM"));
    board.setText(names::weightDisplay, kNoReading);
    board.click(names::save);
    EXPECT_EQ(dialogs.messages(), QStringList{kConnectFirst});
    // The focus goes to the connect command, the step the user has to take next.
    EXPECT_EQ(board.focus(), names::connect);

    dialogs.clear();
    board.setText(names::weightDisplay, QStringLiteral("1.000"));
    board.setText(names::date, QString()); // the first second after showing
    board.click(names::save);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().contains(QStringLiteral("tarih")));
    EXPECT_TRUE(rows(QStringLiteral("select KAY_IDN from GUNLUKSATIS")).empty());
    // the discarded row leaves nothing behind: the next save is one row
    setClock(QDateTime(QDate(2026, 12, 17), QTime(10, 21, 0)));
    // The reading of 1.000 is still on the board and only the clock was set again. The count of
    // one therefore covers both refused saves as well: neither left a row.
    board.click(names::save);
    EXPECT_EQ(rows(QStringLiteral("select KAY_IDN from GUNLUKSATIS")).size(), 1u);
}

// ------------------------------------------------------------------ print command and the scale

class Printing : public LabelStation {
protected:
    void extraRows(store::Connection &c) override
    {
        // A weighed product whose code has six characters. The label's number has room for five
        // between the prefix and the weight (27 00001 01250 and the check digit), so composing
        // refuses it.
        c.execute(QStringLiteral("INSERT INTO STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                                 "VALUES (60, '123456', 'UZUN KODLU', 1, 1, 10, 'KİLO')"));
        // A product for which composing leaves the board as it is, so a test can put its own text
        // into the barcode and price fields and see what the print command makes of it.
        c.execute(QStringLiteral("INSERT INTO STOK (STK_IDN, STOK_BARKOD, STK_ADI, KDV, STK_ALIS, STK_SATIS, SATISTURU) "
                                 "VALUES (61, '12345', 'KISA ADETLİ', 1, 1, 10, 'ADET')"));
    }
    // The order matters. The base class creates the database and the labelling part, whose layout
    // path the next line writes to, and the mode has to be set before a product is looked up in
    // that mode's list. Clearing the dialogs last drops the prompt of that search.
    void SetUp() override
    {
        LabelStation::SetUp();
        writeFixtureLayout();
        mode(mode::weighed);
        select(QStringLiteral("00001"));
        board.setText(names::scaleType, QStringLiteral("TEM"));
        dialogs.clear();
    }
    // The scale connected with a reading of 1.234 kg.
    void connected()
    {
        // The port is opened by setting the flag, so no "open" is recorded and the calls a test
        // sees are those of the command. The three texts agree with each other: 1.234 kg is 1234
        // g, and at 22,9 a kilogram costs 28,26.
        scale.open = true;
        board.setText(names::weightDisplay, QStringLiteral("1.234"));
        board.setText(names::weightBox, QStringLiteral("1234"));
        board.setText(names::amountDisplay, QStringLiteral("28,26"));
    }
    // Counts the stored weighings over a connection of its own, so a row that the station has
    // written but not committed is not counted.
    size_t records() { return rows(QStringLiteral("select KAY_IDN from GUNLUKSATIS")).size(); }
};

// The full path with the scale connected: the label is composed from the reading, one weighing is
// stored, one page is printed and the scale is left as it was found.
TEST_F(Printing, ConnectedPrintStoresOneRecordAndReopensThePort)
{
    connected();
    board.click(names::print);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join('|').toStdString();
    // The transfer is paused before the port is closed. Afterwards it is resumed first and the
    // port opened again last.
    EXPECT_EQ(scale.calls, QStringList({"pause", "close", "resume", "open"}));
    EXPECT_TRUE(scale.open);
    EXPECT_TRUE(scale.transfer);
    EXPECT_FALSE(labelling->portClosedForPrinting());
    ASSERT_EQ(output.runs().size(), 1);
    EXPECT_FALSE(output.runs().first().preview);
    EXPECT_EQ(output.runs().first().pages.size(), 1);
    EXPECT_EQ(board.text(names::barcodeValue), QStringLiteral("2700001012344"));
    const auto r = rows(QStringLiteral("select AGIRLIK, TUTAR, ADI from GUNLUKSATIS"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(r[0].value(QStringLiteral("AGIRLIK")).toDouble(), 1.234);
    EXPECT_DOUBLE_EQ(r[0].value(QStringLiteral("TUTAR")).toDouble(), 28.26);
    EXPECT_TRUE(labelling->labelReport().builtElements().empty()); // destroyed after the print
    EXPECT_EQ(labelling->labelReport().band().elements().size(), 1u); // the canvas defaults only
}

TEST_F(Printing, WithoutTheScaleNothingIsStoredAndThePortStaysClosed)
{
    // With the port closed, the weight comes from the box. Composing empties that box, so the
    // weight is typed again before the second command.
    board.setText(names::manualWeightBox, QStringLiteral("500"));
    board.click(names::preview);
    // A port that was not open is neither closed nor opened; only the transfer is paused and
    // resumed.
    EXPECT_EQ(scale.calls, QStringList({"pause", "resume"}));
    EXPECT_FALSE(scale.open);
    EXPECT_EQ(records(), 0u);
    ASSERT_EQ(output.runs().size(), 1);
    EXPECT_TRUE(output.runs().first().preview);
    EXPECT_EQ(board.text(names::barcodeValue), QStringLiteral("2700001005001"));
    // "Etiket önizleme" is the same command
    board.setText(names::manualWeightBox, QStringLiteral("500"));
    board.click(names::previewPanel);
    EXPECT_EQ(output.runs().size(), 2);
}

// Every stop after the transfer was paused resumes it, a stop after the port
// was closed for printing opens it again, and a print that stops stores nothing.
TEST_F(Printing, EarlyStopsResumeTheTransferAndReopenThePort)
{
    // `arrange` spoils one thing in a state that would otherwise print, `calls` is what the scale
    // must then have seen, and `records` is how many rows the print may add.
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QStringList calls;
        size_t records;
        QString message; // contained in the last message
    };
    // The first three cases stop after the port was closed, so their calls end with "open". In the
    // last one closing fails, the port is still open, and no "open" follows.
    const Case cases[] = {
        /* 0 */ {"weight box not a number", [this] { board.setText(names::weightBox, QStringLiteral("12a4")); },
                 {"pause", "close", "resume", "open"}, 0, QStringLiteral("geçerli bir sayı değil")},
        /* 1 */ {"a refused composition", [this] { dialogs.clear(); select(QStringLiteral("123456")); },
                 {"pause", "close", "resume", "open"}, 0, kWeighedCodeTooLong},
        /* 2 */ {"layout value not a whole number", [this] { writeLayout("[Options]\nBarkodX=abc\n"); },
                 {"pause", "close", "resume", "open"}, 0, QStringLiteral("BarkodX değeri 'abc'")},
        /* 3 */ {"closing the port fails", [this] { scale.failClose = true; }, {"pause", "close", "resume"}, 0,
                 QString()},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        rows(QStringLiteral("select 1 from rdb$database")); // keeps nothing; fresh counts below
        const size_t before = records();
        // The good state is set up first and `arrange` changes it afterwards; the other way round,
        // the reading would overwrite the weight box of case 0. The recorded calls and the failure
        // switch are reset before `arrange`, because case 3 turns the switch on there.
        connected();
        scale.calls.clear();
        scale.failClose = false;
        output.clear();
        cases[i].arrange();
        // Case 1 searches for a product, which shows a prompt. Clearing after `arrange` leaves
        // only what the print itself says.
        dialogs.clear();
        board.click(names::print);
        EXPECT_EQ(scale.calls, cases[i].calls) << i;
        EXPECT_TRUE(scale.transfer) << i;
        EXPECT_FALSE(labelling->portClosedForPrinting()) << i;
        EXPECT_TRUE(scale.open) << i; // reopened, or never closed
        EXPECT_TRUE(output.runs().isEmpty()) << i;
        EXPECT_EQ(records() - before, cases[i].records) << i;
        if (!cases[i].message.isEmpty()) {
            ASSERT_FALSE(dialogs.messages().isEmpty()) << i;
            EXPECT_TRUE(dialogs.messages().last().contains(cases[i].message)) << dialogs.messages().join('|').toStdString();
        }
        // Undoes what a case may have left behind, a broken layout or another product, so that the
        // next one starts from DOMATES in the weighed mode.
        writeFixtureLayout();
        mode(mode::weighed);
        select(QStringLiteral("00001"));
    }
}

// Two blanks count as no barcode. The print stops there, yet it still tries to open the port it
// had closed, and with opening made to fail the scale stays closed.
TEST_F(Printing, EmptyBarcodeMovesTheFocusAndAFailedReopenIsReported)
{
    connected();
    mode(mode::database);
    select(QStringLiteral("12345")); // "ADET" with a five-character barcode: composing changes nothing
    board.setText(names::barcodeValue, QStringLiteral("  "));
    dialogs.clear();
    scale.failOpen = true;
    board.click(names::print);
    EXPECT_EQ(dialogs.messages(), QStringList({kEnterBarcode}));
    EXPECT_EQ(board.focus(), names::barcodeValue);
    EXPECT_FALSE(scale.open);
    EXPECT_EQ(scale.calls.last(), QStringLiteral("open"));
    EXPECT_EQ(records(), 0u);
}

// F8 pressed while the preview waits: the running command keeps its elements
// and the second command does nothing.
class NestedPrinting : public Printing {
protected:
    // An output that starts a second print from inside the preview. The click runs at once, while
    // the first command is still in progress, so the element counts on either side show whether
    // the second one touched the first one's label.
    class NestingOutput : public LabelOutput {
    public:
        QString preview(page::Report &report) override
        {
            elementsBefore = report.detail().elements().size();
            board->click(names::print); // while the preview waits
            elementsAfter = report.detail().elements().size();
            ++previews;
            return QString();
        }
        QString print(page::Report &) override
        {
            ++prints;
            return QString();
        }
        double resolution() const override { return 300; }
        ScreenBoard *board = nullptr;
        size_t elementsBefore = 0, elementsAfter = 0;
        int previews = 0, prints = 0;
    };
    // Called while the base class sets up, when the members of this class already exist. The board
    // is handed over here because the labelling part gets only the output and knows nothing of the
    // nested click.
    LabelOutput &labelOutput() override
    {
        nesting.board = &board;
        return nesting;
    }
    NestingOutput nesting;
};

TEST_F(NestedPrinting, APrintWhileThePreviewWaitsIsIgnored)
{
    board.setText(names::manualWeightBox, QStringLiteral("500"));
    board.click(names::preview);
    EXPECT_EQ(nesting.previews, 1);
    EXPECT_EQ(nesting.prints, 0);
    EXPECT_EQ(nesting.elementsAfter, nesting.elementsBefore);
    // One pair of calls means the inner command did not even pause the transfer. A command that
    // had started would have added a second pair.
    EXPECT_EQ(scale.calls, QStringList({"pause", "resume"}));
    // and the next command runs normally
    board.setText(names::manualWeightBox, QStringLiteral("500"));
    // This print goes through, so the block on a second command ends with the first one.
    board.click(names::print);
    EXPECT_EQ(nesting.prints, 1);
}

// The first print adds "TL" to the price line and the second must leave it alone; adding it again
// would give "Fiyatı 10 TLTL".
TEST_F(Printing, CurrencySuffixIsAppendedOnceAfterAProductChange)
{
    mode(mode::database);
    select(QStringLiteral("12345")); // "ADET" with a five-character barcode: composing changes nothing
    board.setText(names::barcodeValue, QStringLiteral("8690001123451"));
    board.setText(names::priceLine, QStringLiteral("Fiyatı 10 "));
    board.click(names::print);
    EXPECT_EQ(board.text(names::priceLine), QStringLiteral("Fiyatı 10 TL"));
    EXPECT_EQ(output.runs().size(), 1);
    board.click(names::print);
    EXPECT_EQ(board.text(names::priceLine), QStringLiteral("Fiyatı 10 TL"));
    EXPECT_EQ(output.runs().size(), 2);
}

// ------------------------------------------------------------------ what a print checks before it stores

// The printed page is read back by zbarimg; the stored rows are counted. A
// print that stops stores nothing; one that prints stores what it printed.
class PrintChecks : public Printing {
protected:
    // The label at 300 dpi, or a printer that fails.
    class Output : public LabelOutput {
    public:
        // The returned text is the error for the user. A failing output passes nothing on to
        // `pages`, so a failed print counts as no page at all.
        QString preview(page::Report &r) override { return fail ? failure : pages.preview(r); }
        QString print(page::Report &r) override { return fail ? failure : pages.print(r); }
        // The resolution stays that of the images even when printing is made to fail, so the
        // layout is checked under the same conditions in every case.
        double resolution() const override { return pages.resolution(); }
        ImageOutput pages{300};
        bool fail = false;
        const QString failure = QStringLiteral("Etiket yazıcıya gönderilemedi: Etiket");
    };
    LabelOutput &labelOutput() override { return sharp; }
    // zbarimg's reading of the last printed page.
    QString decodeLastPage()
    {
        // With no page there is nothing to decode, and the empty result is what the table expects
        // of a refused print.
        if (sharp.pages.runs().isEmpty() || sharp.pages.runs().last().pages.isEmpty())
            return QString();
        const QString png = dir.filePath(QStringLiteral("printed.png"));
        sharp.pages.runs().last().pages.first().save(png);
        QProcess z;
        // Needs zbarimg on the search path. If it does not start, the result is empty and the
        // cases that expect a barcode fail. A good reading looks like "EAN-13:2700001012504",
        // without the line end.
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
        z.waitForFinished(30000);
        return QString::fromUtf8(z.readAllStandardOutput()).trimmed();
    }
    // Opens the scale through connected() and then replaces its texts. The display, the weight box
    // and the amount are given separately, so that a case can make them contradict each other.
    void reading(const char *display, const char *weightBox, const char *amount)
    {
        connected();
        board.setText(names::weightDisplay, QString::fromLatin1(display));
        board.setText(names::weightBox, QString::fromLatin1(weightBox));
        board.setText(names::amountDisplay, QString::fromLatin1(amount));
    }
    Output sharp;
};

// Runs the print command over good and bad weights, layouts and a failing printer. For each it
// compares the message, the barcode read back from the page and the rows stored, so a label and
// its record cannot drift apart unnoticed.
TEST_F(PrintChecks, EveryLabelIsRightOrRefusedBeforeAnythingIsStored)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString message;     // empty: printed without a word
        const char *decoded; // nullptr: nothing printed
        size_t rows;         // weighing rows stored by this print
        double agirlik, tutar;
    };
    // The barcode has five digits for grams, so 99,999 kg is the most it can carry and 123456 g is
    // refused. In case 7 the display says 12340 g and the box 1234 g, ten times less; in case 14
    // both say 12340 g and the label prints.
    const Case cases[] = {
        /*  0 */ {"typed weight with a trailing blank",
                  [this] { board.setText(names::manualWeightBox, QStringLiteral("1250 ")); }, QString(),
                  "EAN-13:2700001012504", 0, 0, 0},
        /*  1 */ {"typed weight with a decimal part",
                  [this] { board.setText(names::manualWeightBox, QStringLiteral("1250,5")); },
                  QStringLiteral("Ağırlık '1250,5' tam gram değil: gram olarak küsuratsız girin"), nullptr, 0, 0, 0},
        /*  2 */ {"typed 100 kg", [this] { board.setText(names::manualWeightBox, QStringLiteral("123456")); },
                  QStringLiteral("Ağırlık 123,456 kg etikete sığmıyor: en çok 99,999 kg"), nullptr, 0, 0, 0},
        /*  3 */ {"a TEM point reading of 0.750 kg", [this] { reading("0.750", "0750", "17,18"); }, QString(),
                  "EAN-13:2700001007500", 1, 0.75, 17.18},
        /*  4 */ {"a reading of 123.456 kg, taken whole", [this] { reading("123.456", "123456", "2827,14"); },
                  QStringLiteral("Ağırlık 123,456 kg etikete sığmıyor: en çok 99,999 kg"), nullptr, 0, 0, 0},
        /*  5 */ {"a negative reading", [this] { reading("-0.750", "0750", "-17,18"); },
                  QStringLiteral("Ağırlık -0,750 kg ile etiket basılmaz: en az 0,001 kg"), nullptr, 0, 0, 0},
        /*  6 */ {"connected, nothing read yet", [this] { reading("", "", ""); }, kNoReadingYet, nullptr, 0, 0, 0},
        /*  7 */ {"a reading with two decimals", [this] { reading("12.34", "1234", "282,59"); },
                  QStringLiteral("Terazideki ağırlık 12,340 kg, etiketteki 1,234 kg ile uyuşmuyor: "
                                 "tartı aleti nokta yerini kontrol edin"),
                  nullptr, 0, 0, 0},
        /*  8 */ {"a CAS reading that kept its point",
                  [this] {
                      reading("1.234", "1234", "28,26");
                      // A CAS reading is expected as plain digits, so the point makes it
                      // unreadable. The loop sets the type back to TEM before each case, so this
                      // change lasts for one case only.
                      board.setText(names::scaleType, QStringLiteral("CAS"));
                  },
                  QStringLiteral("'1.234' geçerli bir sayı değil"), nullptr, 0, 0, 0},
        /*  9 */ {"a layout value that is not a whole number",
                  [this] {
                      reading("1.234", "1234", "28,26");
                      writeLayout("[Options]\nBarkodX=abc\n");
                  },
                  labelling->layoutPath() + QStringLiteral(" dosyasındaki BarkodX değeri 'abc' geçerli bir tam sayı değil"),
                  nullptr, 0, 0, 0},
        /* 10 */ {"a barcode too narrow to read",
                  [this] {
                      reading("1.234", "1234", "28,26");
                      // Only the width is changed, so the refusal comes from the bars alone: 14 mm
                      // is less than the 20 mm the message asks for.
                      writeFixtureLayout({{QStringLiteral("Barkod_Genislik"), 14}});
                  },
                  QStringLiteral("Barkod '2700001012344' EAN13 ile basılamaz: 14 mm genişliğe okunur biçimde "
                                 "sığmıyor: en az 20 mm gerekli"),
                  nullptr, 0, 0, 0},
        /* 11 */ {"the amount line below the label",
                  [this] {
                      reading("1.234", "1234", "28,26");
                      // Layout positions count from the 2 mm margin: 36 + 2 = 38 mm from the top,
                      // exactly where the printed area ends, so any height of the line puts it
                      // outside.
                      writeFixtureLayout({{QStringLiteral("MesajY"), 36}});
                  },
                  // (the line's height depends on the font: "…" stands for it)
                  QStringLiteral("'Ağırlık' etiketin dışına taşıyor: soldan 3 mm, üstten 38–… mm; etiketin basılan "
                                 "alanı soldan 2–56 mm, üstten 2–38 mm"),
                  nullptr, 0, 0, 0},
        /* 12 */ {"the printer fails after the weighing was stored",
                  [this] {
                      reading("1.234", "1234", "28,26");
                      // The weighing is stored before the page is sent, so a printer failure comes
                      // too late to prevent the row. This is the one case with a message and a
                      // stored row, and its message has to say both.
                      sharp.fail = true;
                  },
                  kStoredNotPrinted + QStringLiteral(": Etiket yazıcıya gönderilemedi: Etiket"), nullptr, 1, 1.234,
                  28.26},
        /* 13 */ {"the amount the label carries, whatever the display held",
                  [this] { reading("1.234", "1234", "99,99"); }, QString(), "EAN-13:2700001012344", 1, 1.234, 28.26},
        /* 14 */ {"a two-decimal reading as the poll leaves it: grams in the weight box",
                  [this] { reading("12.34", "12340", "282,59"); }, QString(), "EAN-13:2700001123408", 1, 12.34,
                  282.59},
        /* 15 */ {"a typed weight of 0 g", [this] { board.setText(names::manualWeightBox, QStringLiteral("0")); },
                  QStringLiteral("Ağırlık 0,000 kg ile etiket basılmaz: en az 0,001 kg"), nullptr, 0, 0, 0},
        /* 16 */ {"a reading of 0 kg", [this] { reading("0.000", "0000", "0,00"); }, kZeroWeighing, nullptr, 0, 0, 0},
        /* 17 */ {"a reading finer than a gram: the poll left no grams",
                  [this] { reading("1.2345", "", "28,27"); },
                  QStringLiteral("Terazideki ağırlık '1.2345' tam gram olarak okunamadı: tartı aleti nokta yerini "
                                 "kontrol edin"),
                  nullptr, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case starts from the same layout, mode, product and scale type, with the port
        // closed and a working printer. Cases with a typed weight rely on the closed port; those
        // with a reading open it themselves.
        writeFixtureLayout();
        mode(mode::weighed);
        select(QStringLiteral("00001")); // DOMATES, 22,9 a kilogram
        board.setText(names::scaleType, QStringLiteral("TEM"));
        scale.open = false;
        sharp.fail = false;
        sharp.pages.clear();
        // Rows of earlier cases stay in the table, so what this print stored is the difference
        // between the two counts.
        const size_t before = records();
        c.arrange();
        dialogs.clear();
        board.click(names::print);
        // For a message with "…" the text before the mark and the text after it are compared
        // separately, and whatever stands in its place is accepted. Other messages must match in
        // full, with no further message beside them.
        if (c.message.contains(QStringLiteral("…"))) {
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_TRUE(dialogs.messages().first().startsWith(c.message.section(QStringLiteral("…"), 0, 0)))
                << dialogs.messages().first().toStdString();
            EXPECT_TRUE(dialogs.messages().first().endsWith(c.message.section(QStringLiteral("…"), 1)))
                << dialogs.messages().first().toStdString();
        } else {
            EXPECT_EQ(dialogs.messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        }
        EXPECT_EQ(decodeLastPage(), c.decoded ? QString::fromLatin1(c.decoded) : QString());
        EXPECT_EQ(sharp.pages.runs().isEmpty(), c.decoded == nullptr);
        const auto r = rows(QStringLiteral("select AGIRLIK, TUTAR from GUNLUKSATIS order by KAY_IDN"));
        ASSERT_EQ(r.size() - before, c.rows);
        // The last row belongs to this case only if the print stored one; otherwise it is an older
        // row, or there is none.
        if (c.rows) {
            // The amount stored is the one on the label, not the one on the display: in case 13
            // the display holds 99,99 but 1,234 x 22,9 gives 28,26.
            EXPECT_DOUBLE_EQ(r.back().value(QStringLiteral("AGIRLIK")).toDouble(), c.agirlik);
            EXPECT_DOUBLE_EQ(r.back().value(QStringLiteral("TUTAR")).toDouble(), c.tutar);
        }
        // Checked after refused and failed prints too: the port is not left closed for printing,
        // the transfer runs and the label's elements are gone.
        EXPECT_FALSE(labelling->portClosedForPrinting());
        EXPECT_TRUE(scale.transfer);
        EXPECT_TRUE(labelling->labelReport().builtElements().empty());
    }
}

// F7 stores no weighing of 0 kg either: it is no sale.
TEST_F(PrintChecks, NoWeighingOfZeroIsStored)
{
    writeFixtureLayout();
    mode(mode::weighed);
    select(QStringLiteral("00001"));
    board.setText(names::scaleType, QStringLiteral("TEM"));
    // Two spellings of zero, so the refusal has to depend on the value read and not on one
    // particular text.
    for (const char *display : {"0.000", "00.000"}) {
        SCOPED_TRACE(display);
        const size_t before = records();
        reading(display, "0000", "0,00");
        dialogs.clear();
        board.click(names::save);
        EXPECT_EQ(dialogs.messages(), QStringList{kZeroWeighing});
        EXPECT_EQ(records(), before);
    }
    // The smallest weight above zero is stored: one gram at 22,9 a kilogram costs 0,0229, shown as
    // 0,02. It marks the limit, so a check that refused small weights as well would fail here.
    reading("0.001", "0001", "0,02");
    dialogs.clear();
    const size_t before = records();
    board.click(names::save);
    EXPECT_EQ(dialogs.messages(), QStringList());
    EXPECT_EQ(records(), before + 1);
}

} // namespace
