// The product entry screen's logic on its board, against a real embedded
// database, with scripted operator answers.
#include "catalogue/productentry.h"
#include "core/formats.h"
#include "catalogue_db.h"
#include "core/dialogs.h"
#include "qt_gtest_print.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::catalogue;
using namespace velmora::catalogue::frmstok;
using Event = ScreenBoard::Event;
using State = store::Dataset::State;

namespace {

// Asked after an entry is saved. Yes goes straight on to the prompt for the next barcode; No ends
// the entry by hiding Save and putting the focus on NewProduct.
const QString kQuestion = QStringLiteral("Yeni Kayıt Girecekmisiniz");

// Tests drive the screen only through events on the board and read results at three depths: the
// board for what the operator sees, sm() for the row including unsaved edits, and db.committed()
// for what has reached the database. Answers must be queued in dialogs before the click or exit
// that asks for them, because the question comes up while that event is being handled.
class ProductEntryTest : public ::testing::Test {
protected:
    CatalogueDb db;
    ScriptedDialogs dialogs;
    ScreenBoard board;
    // Declared after db, dialogs and board, which it is built from, so it is destroyed before
    // them. Keep that order when adding members.
    std::unique_ptr<ProductEntry> screen;
    QStringList dropDowns;
    int closes = 0;

    void SetUp() override { start(); }

    // The signals are connected before Show is fired, so anything the screen emits while it is
    // being shown is recorded too. Calling this again replaces the screen but does not reset
    // dropDowns or closes.
    void start()
    {
        screen = std::make_unique<ProductEntry>(board, *db.data, dialogs);
        QObject::connect(screen.get(), &ProductEntry::dropDownRequested,
                         [this](const QString &n) { dropDowns << n; });
        QObject::connect(screen.get(), &ProductEntry::closeRequested, [this] { ++closes; });
        board.fire(Event::Show, Form);
    }

    // This is the dataset the screen itself works on, so a value seen here may still be unsaved.
    // Use committedRow() or db.committed() to prove a save.
    store::Dataset &sm() { return db.data->sm; }
    // The operator types into a control, then leaves it.
    void type(const QString &control, const QString &text) { board.setText(control, text); }
    // Fires the exit event alone. Exit rules run here and not in type(), so a test can put text
    // into a control without triggering its rule.
    void leave(const QString &control) { board.fire(Event::Exit, control); }
    void typeAndLeave(const QString &control, const QString &text)
    {
        type(control, text);
        leave(control);
    }

    // "ÜRÜN GİR" answered with a barcode.
    void newProduct(const QString &barcode)
    {
        dialogs.answerText(barcode);
        board.click(NewProduct);
    }
    // The fields of a complete product, without leaving the group field.
    void fillProduct(const QString &name, const QString &saleType = QStringLiteral("ADET"),
                     const QString &vat = QStringLiteral("8"))
    {
        // Decimals are typed with a comma, as the screen expects: "12,5" is stored as 12.5.
        typeAndLeave(Name, name);
        typeAndLeave(Purchase, QStringLiteral("10"));
        typeAndLeave(Sale1, QStringLiteral("12,5"));
        typeAndLeave(SaleType, saleType);
        typeAndLeave(Stock, QStringLiteral("2500"));
        // Vat and Group are typed but not left. Vat's own exit rule therefore does not run, and
        // Group is left by the caller, because that step saves the product and asks the question.
        type(Vat, vat);
        type(Group, QStringLiteral("MEYVE"));
    }
    // The whole keyboard entry of one product, answering the question with No.
    void enterProduct(const QString &barcode, const QString &name)
    {
        newProduct(barcode);
        fillProduct(name);
        // Has to be queued before Group is left, since that one exit both saves and asks.
        dialogs.answerNo();
        leave(Group);
    }

    // Searches the committed rows by id. An unknown id gives an empty map, whose lookups read as
    // an empty string or 0, so a test that needs to tell a missing row from an empty value must
    // check isEmpty() first.
    QVariantMap committedRow(int id)
    {
        for (const QVariantMap &r : db.committed())
            if (r.value(QStringLiteral("STK_IDN")).toInt() == id)
                return r;
        return {};
    }
    // Finds the latest dialog of one kind, or -1 if there was none. The index is a signed int
    // because the loop ends by going below 0, which an unsigned index can't do.
    int lastShownIndex(ShownDialog::Kind kind) const
    {
        for (int i = int(dialogs.shown().size()) - 1; i >= 0; --i)
            if (dialogs.shown()[size_t(i)].kind == kind)
                return i;
        return -1;
    }
};

TEST_F(ProductEntryTest, ShowsTheScreen)
{
    // The trailing space belongs to the expected caption.
    EXPECT_EQ(board.text(Form), QStringLiteral("YENİ ÜRÜN GİR ORVEL YAZILIM "));
    // Save stays hidden until the operator starts a product with NewProduct.
    EXPECT_FALSE(board.visible(Save));
    EXPECT_EQ(board.focus(), NewProduct);
    EXPECT_EQ(board.items(SaleType), (QStringList{"ADET", "KİLO", "SAYIM", "METRE"}));
    EXPECT_EQ(board.items(Vat), (QStringList{"1", "8", "18", "0"}));
    EXPECT_TRUE(board.text(Instructions).startsWith(
        QStringLiteral("ÜRÜN GİRİŞLERİNDE MUTLAKA  STOK GRUBUNA KADAR GELİP ENTERLA ÇIKIŞ YAPIN . ")));
    EXPECT_TRUE(board.text(Instructions).endsWith(QStringLiteral("BARKOD OTOMATİK OLARAK HAZIRLANIR. ")));
    EXPECT_TRUE(sm().isOpen());
}

TEST_F(ProductEntryTest, KeyboardEntryStoresTheProductDurably)
{
    enterProduct(QStringLiteral("10101"), QStringLiteral("elma"));

    // The catalogue starts empty, so the first product gets id 1. The name was typed as "elma" and
    // is stored in upper case.
    const QVariantMap row = committedRow(1);
    ASSERT_FALSE(row.isEmpty()) << "the save must be committed, not only sent";
    EXPECT_EQ(row.value("STOK_BARKOD").toString(), QStringLiteral("10101"));
    EXPECT_EQ(row.value("STK_ADI").toString(), QStringLiteral("ELMA"));
    EXPECT_DOUBLE_EQ(row.value("STK_ALIS").toDouble(), 10);
    EXPECT_DOUBLE_EQ(row.value("STK_SATIS").toDouble(), 12.5);
    EXPECT_EQ(row.value("SATISTURU").toString(), QStringLiteral("ADET"));
    EXPECT_DOUBLE_EQ(row.value("STOK_MEVCUTU").toDouble(), 2500);
    EXPECT_DOUBLE_EQ(row.value("KDV").toDouble(), 8);
    EXPECT_EQ(row.value("STK_GRUBU").toString(), QStringLiteral("MEYVE"));
    // No date is typed anywhere in this entry; the screen fills it in with the current day.
    EXPECT_EQ(row.value("SONGIRISTAR").toDateTime(), calendarDateTime(QDate::currentDate()));
    // Nothing was entered for TOPTANCI, and it must stay without a value instead of turning into
    // an empty string or 0.
    EXPECT_FALSE(row.value("TOPTANCI").isValid());

    // Taking the last dialog also proves that nothing was shown after the question, such as an
    // error from the save.
    const ShownDialog &q = dialogs.shown().back();
    EXPECT_EQ(q.kind, ShownDialog::YesNo);
    EXPECT_EQ(q.text, kQuestion);
    EXPECT_EQ(q.caption, QStringLiteral("DİKKAT"));
    EXPECT_EQ(board.focus(), NewProduct);
    EXPECT_FALSE(board.visible(Save));
    EXPECT_EQ(sm().state(), State::Browse);
    EXPECT_FALSE(sm().hasPendingChanges());
}

TEST_F(ProductEntryTest, NewIdsFollowTheHighestId)
{
    // The first product of an empty catalogue.
    newProduct(QStringLiteral("10101"));
    // The row and its id exist as soon as the barcode is answered, before anything is saved.
    EXPECT_EQ(sm().state(), State::Insert);
    EXPECT_EQ(sm().value("STK_IDN").toInt(), 1);
    EXPECT_EQ(board.focus(), Name);
    EXPECT_TRUE(board.visible(Save));
    const ShownDialog &prompt = dialogs.shown().back();
    EXPECT_EQ(prompt.kind, ShownDialog::Input);
    EXPECT_EQ(prompt.caption, QStringLiteral("barkod girişi"));
    EXPECT_EQ(prompt.text, QStringLiteral("barkod"));
    EXPECT_EQ(prompt.defaultText, QString());
    // Drops the unsaved row with id 1, so that it is not in the way of the row with the same id
    // added next.
    sm().cancel();

    // After ids 1, 2 and 7.
    db.addProducts({{1, "1", "A", "ADET", 1, 1}, {2, "2", "B", "ADET", 1, 1}, {7, "7", "C", "ADET", 1, 1}});
    // The new id is the highest one plus 1, so 7 gives 8. The gap from 3 to 6 is not filled.
    enterProduct(QStringLiteral("8"), QStringLiteral("D"));
    EXPECT_EQ(committedRow(8).value("STOK_BARKOD").toString(), QStringLiteral("8"));
}

TEST_F(ProductEntryTest, BarcodeLookup)
{
    // Two known products make both outcomes visible in the id: a match keeps the id of the stored
    // row, while a new product gets 2 + 1 = 3.
    db.addProducts({{1, "10101", "ELMA", "KİLO", 1, 1}, {2, "ABC1", "VIDA", "SAYIM", 1, 1}});
    struct Case {
        QString answer;
        bool found;
        QString stored; // barcode of the current row afterwards
        int id;
    };
    const Case cases[] = {
        {QStringLiteral("10101"), true, QStringLiteral("10101"), 1},   // 0: exact match: correct it
        {QStringLiteral("abc1"), false, QStringLiteral("abc1"), 3},    // 1: differs in case only: new
        {QStringLiteral("1010"), false, QStringLiteral("1010"), 3},    // 2: a prefix is not a match
        {QStringLiteral("12345678901234567890123"), false, QStringLiteral("1234567890123456789012"), 3}, // 3: cut to 22
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The check below uses contains(), so a message left from an earlier case would count for
        // this one.
        dialogs.clear();
        newProduct(cases[i].answer);
        EXPECT_EQ(dialogs.messages().contains(QStringLiteral("BU ÜRÜN ZATEN KAYITLI YANLIZCA DÜZELTME YABABİLİRSİNİZ")),
                  cases[i].found) << "case " << i;
        EXPECT_EQ(sm().state(), cases[i].found ? State::Edit : State::Insert) << "case " << i;
        EXPECT_EQ(sm().value("STOK_BARKOD").toString(), cases[i].stored) << "case " << i;
        EXPECT_EQ(board.text(Barcode), cases[i].stored) << "case " << i;
        EXPECT_EQ(sm().value("STK_IDN").toInt(), cases[i].id) << "case " << i;
        EXPECT_EQ(board.focus(), Name) << "case " << i;
        // Without this the next NewProduct click would first try to post the row still open from
        // this case. It also keeps the expected id at 3 for each new product.
        sm().cancel();
    }
}

// BarcodeLookup looks only at the open row; this follows the shortened barcode into the database.
TEST_F(ProductEntryTest, CutBarcodeIsStored)
{
    enterProduct(QStringLiteral("12345678901234567890123"), QStringLiteral("UZUN"));
    EXPECT_EQ(committedRow(1).value("STOK_BARKOD").toString(), QStringLiteral("1234567890123456789012"));
}

TEST_F(ProductEntryTest, CancelledPromptEndsWithNewProductFocused)
{
    // The focus starts on another control, so finding it on NewProduct afterwards shows that the
    // cancelled prompt moved it there.
    board.setFocus(Name);
    dialogs.answerCancel();
    board.click(NewProduct);
    EXPECT_EQ(board.focus(), NewProduct);
    // Save was hidden when the screen was shown, so the click reveals it before the answer is
    // known, and cancelling does not hide it again.
    EXPECT_TRUE(board.visible(Save));
    EXPECT_EQ(sm().state(), State::Browse);
}

// A VAT text with a decimal part is not rounded or cut: "8,5" gives 0, not 8 or 9. The conversion
// takes effect when Group is left, as Vat itself is never left here.
TEST_F(ProductEntryTest, VatIsStoredAsAWholeNumber)
{
    const std::pair<QString, double> cases[] = {
        {QStringLiteral("18"), 18}, // 0
        {QStringLiteral("8,5"), 0}, // 1: a decimal part gives 0
        {QString(), 0},             // 2: empty gives 0
        {QStringLiteral("1"), 1},   // 3
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        newProduct(QStringLiteral("B%1").arg(i));
        fillProduct(QStringLiteral("P%1").arg(i), QStringLiteral("ADET"), cases[i].first);
        dialogs.answerNo();
        leave(Group);
        // Each pass saves one product, so case i ends up with id i + 1.
        EXPECT_DOUBLE_EQ(committedRow(int(i) + 1).value("KDV").toDouble(), cases[i].second) << "case " << i;
    }
}

TEST_F(ProductEntryTest, LeavingTheGroupWithAnEmptySaleTypeStoresKilo)
{
    newProduct(QStringLiteral("10101"));
    fillProduct(QStringLiteral("ELMA"), QString());
    EXPECT_EQ(board.text(SaleType), QStringLiteral("KİLO")); // the sale type's own exit rule
    // Empties the sale type again without leaving it. Its exit rule does not run a second time, so
    // the KİLO in the saved row must come from leaving Group.
    type(SaleType, QString());
    dialogs.answerNo();
    leave(Group);
    EXPECT_EQ(committedRow(1).value("SATISTURU").toString(), QStringLiteral("KİLO"));
}

// The two ways to save treat an empty sale type differently. Leaving Group fills in KİLO, while
// the Save button refuses, opens the drop-down list and keeps the row in Insert so the operator
// can finish it.
TEST_F(ProductEntryTest, SaveWithAnEmptySaleTypeStoresNothingAndOpensTheList)
{
    newProduct(QStringLiteral("10101"));
    // The name is typed but no price or VAT control is visited, so their exit rules can't have
    // supplied the zeros checked below.
    type(Name, QStringLiteral("ELMA"));
    dialogs.clear();
    board.click(Save);

    EXPECT_TRUE(db.committed().empty());
    EXPECT_EQ(sm().state(), State::Insert);
    EXPECT_EQ(dialogs.messages(),
              QStringList{QStringLiteral("satıs TÜRÜNÜ bos gecemezsiniz teraziyle tartılıp\n satılan ürünler için "
                                         "kilo diger tüm ürünler için adet seçin")});
    EXPECT_EQ(dropDowns, QStringList{SaleType});
    EXPECT_EQ(board.focus(), SaleType);
    // The empty prices and VAT became 0 on the way.
    EXPECT_EQ(board.text(Purchase), QStringLiteral("0"));
    EXPECT_EQ(board.text(Sale1), QStringLiteral("0"));
    EXPECT_EQ(board.text(Vat), QStringLiteral("0"));
    // The zero is written into the row as well as shown in the control.
    EXPECT_DOUBLE_EQ(sm().value("STK_ALIS").toDouble(), 0);

    // With a sale type "KAYDET" stores it; No ends the entry.
    type(SaleType, QStringLiteral("ADET"));
    dialogs.answerNo();
    board.click(Save);
    EXPECT_EQ(committedRow(1).value("STK_ADI").toString(), QStringLiteral("ELMA"));
    EXPECT_EQ(board.focus(), NewProduct);
    EXPECT_FALSE(board.visible(Save));
}

TEST_F(ProductEntryTest, YesAsksForTheNextBarcode)
{
    newProduct(QStringLiteral("10101"));
    fillProduct(QStringLiteral("ELMA"));
    dialogs.answerYes();
    dialogs.answerText(QStringLiteral("10102"));
    leave(Group);

    const int q = lastShownIndex(ShownDialog::YesNo);
    // Stops the test if the question was never shown, because q is used as an index below.
    ASSERT_GE(q, 0);
    // Exactly one dialog may follow the question: with q as its index, the list must hold q + 2
    // entries.
    ASSERT_EQ(int(dialogs.shown().size()), q + 2);
    EXPECT_EQ(dialogs.shown()[size_t(q) + 1].kind, ShownDialog::Input);
    EXPECT_EQ(sm().state(), State::Insert);
    EXPECT_EQ(sm().value("STK_IDN").toInt(), 2);
    EXPECT_TRUE(board.visible(Save));
    EXPECT_EQ(board.focus(), Name);
    EXPECT_EQ(committedRow(1).value("STOK_BARKOD").toString(), QStringLiteral("10101"));

    // Cancel at the next prompt ends the entry with "KAYDET" still shown.
    sm().cancel();
    fillProduct(QStringLiteral("X")); // puts the first product back into edit
    dialogs.answerYes();
    dialogs.answerCancel();
    leave(Group);
    EXPECT_EQ(board.focus(), NewProduct);
    EXPECT_TRUE(board.visible(Save));
}

// Leaving StockValueBox is a second way to finish an entry, with the same save and the same
// question as leaving Group.
TEST_F(ProductEntryTest, StockValueBoxLeftStoresAndAsks)
{
    newProduct(QStringLiteral("10101"));
    fillProduct(QStringLiteral("ELMA"));
    dialogs.answerNo();
    leave(StockValueBox);
    EXPECT_EQ(dialogs.shown().back().text, kQuestion);
    EXPECT_FALSE(board.visible(Save));
    EXPECT_EQ(board.focus(), NewProduct);
    EXPECT_EQ(committedRow(1).value("STK_ADI").toString(), QStringLiteral("ELMA"));

    // Yes: "KAYDET" shown again and the next barcode asked for.
    type(Group, QStringLiteral("SEBZE"));
    dialogs.clear();
    dialogs.answerYes();
    dialogs.answerCancel();
    leave(StockValueBox);
    EXPECT_EQ(dialogs.shown().back().kind, ShownDialog::Input);
    EXPECT_TRUE(board.visible(Save));
}

// NewProduct first posts the row that is still open. KDV has no value yet, so the post is refused
// with a single message, and the half-entered product stays in Insert with its name kept.
TEST_F(ProductEntryTest, UnsavedProductMissingAValueStopsThePrompt)
{
    newProduct(QStringLiteral("10101"));
    typeAndLeave(Name, QStringLiteral("ELMA")); // prices and VAT never visited
    dialogs.clear();
    newProduct(QStringLiteral("10101"));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0], QStringLiteral("'KDV' alanına bir değer girilmeli"));
    EXPECT_EQ(sm().state(), State::Insert);
    EXPECT_EQ(sm().value("STK_ADI").toString(), QStringLiteral("ELMA"));
    EXPECT_TRUE(db.committed().empty());
}

// Saving has two stages. Starting another product only posts the open one into the change cache;
// the next full save then sends the cached row together with its own, so ELMA and ARMUT arrive in
// the database at once.
TEST_F(ProductEntryTest, UnsavedProductGoesWithTheNextSave)
{
    newProduct(QStringLiteral("10101"));
    fillProduct(QStringLiteral("ELMA"));
    newProduct(QStringLiteral("10102")); // posts ELMA into the change cache
    EXPECT_TRUE(sm().hasPendingChanges());
    EXPECT_TRUE(db.committed().empty());
    // The highest id takes in the cached row: ELMA holds id 1 although the database is still
    // empty.
    EXPECT_EQ(sm().value("STK_IDN").toInt(), 2);
    fillProduct(QStringLiteral("ARMUT"));
    dialogs.answerNo();
    leave(Group);
    EXPECT_EQ(db.committed().size(), 2u);
}

TEST_F(ProductEntryTest, GroupPassedWhileBrowsingStoresNothing)
{
    db.addProducts({{1, "10101", "ELMA", "KİLO", 1, 1}});
    // Clears the record so that the count below covers the exit from Group alone.
    dialogs.clear();
    // No answer is queued, because this exit must stop at the error and never reach the question.
    leave(Group);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Message); // the not-editing error, no question
    EXPECT_EQ(sm().state(), State::Browse);
    EXPECT_FALSE(sm().hasPendingChanges());
}

TEST_F(ProductEntryTest, TypingIntoABrowsedProductEditsIt)
{
    db.addProducts({{1, "10101", "ELMA", "KİLO", 1, 1}});
    // The board already shows the added product, although it was added after the screen was shown.
    EXPECT_EQ(board.text(Name), QStringLiteral("ELMA"));
    type(Name, QStringLiteral("ELMA KIRMIZI"));
    // Typing alone switches the dataset from Browse to Edit, and leaving Group then saves the
    // change like a new entry.
    EXPECT_EQ(sm().state(), State::Edit);
    dialogs.answerNo();
    leave(Group);
    EXPECT_EQ(committedRow(1).value("STK_ADI").toString(), QStringLiteral("ELMA KIRMIZI"));
}

TEST_F(ProductEntryTest, FieldsKeepToWhatTheyAccept)
{
    newProduct(QStringLiteral("10101"));
    struct Case {
        QString control, typed, shown;
    };
    // These limits apply while typing, without leaving the control. Bad input is refused as a
    // whole, not filtered: "1.5" leaves Stock empty instead of giving "15". Case 5 relies on case
    // 4, as the refused "12,5x" leaves the earlier "12,5" standing.
    const Case cases[] = {
        {Name, QStringLiteral("çilek ışık"), QStringLiteral("ÇİLEK IŞIK")},                       // 0: Turkish upper case
        {Name, QString(40, QLatin1Char('a')), QString(32, QLatin1Char('A'))},                    // 1: 32 characters
        {SaleType, QStringLiteral("kilo"), QStringLiteral("KİLO")},                               // 2
        {Group, QString(30, QLatin1Char('g')), QString(22, QLatin1Char('g'))},                   // 3: no upper case, 22
        {Purchase, QStringLiteral("12,5"), QStringLiteral("12,5")},                              // 4
        {Purchase, QStringLiteral("12,5x"), QStringLiteral("12,5")},                             // 5: a letter is refused
        {Purchase, QStringLiteral("-1,5E3"), QStringLiteral("-1,5E3")},                          // 6: sign, exponent
        {Stock, QStringLiteral("1.5"), QString()},                                                // 7: a point is refused
        {Vat, QStringLiteral("%18"), QString()},                                                  // 8
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        type(cases[i].control, cases[i].typed);
        EXPECT_EQ(board.text(cases[i].control), cases[i].shown) << "case " << i;
    }
    // Left by case 6, the last one to change Purchase: -1,5E3 is -1.5 × 1000 = -1500.
    EXPECT_DOUBLE_EQ(sm().value("STK_ALIS").toDouble(), -1500);
    EXPECT_EQ(sm().value("SATISTURU").toString(), QStringLiteral("KİLO"));
}

TEST_F(ProductEntryTest, ANumberBeingTypedStaysAsTyped)
{
    // The text grows one character at a time, as it would under the operator's hands. If the
    // control were redrawn from the stored number at "8,", the comma would be lost and the 5 could
    // not follow it as a decimal.
    newProduct(QStringLiteral("10101"));
    for (const char *step : {"8", "8,", "8,5"})
        type(Sale1, QString::fromLatin1(step));
    EXPECT_EQ(board.text(Sale1), QStringLiteral("8,5"));
    EXPECT_DOUBLE_EQ(sm().value("STK_SATIS").toDouble(), 8.5);
}

TEST_F(ProductEntryTest, ExitRules)
{
    newProduct(QStringLiteral("10101"));
    struct Case {
        QString control, text;
        QString message; // empty: none
        QString after;   // text afterwards
        bool focusStays;
    };
    // There are three kinds of rule. An empty barcode or name is refused, an empty price or sale
    // type is replaced by a default, and text that is not a complete number, such as a lone "-",
    // is refused but left in place for correction.
    const Case cases[] = {
        {Barcode, QString(), QStringLiteral("ürün barkodunu boş gecemezsiniz"), QString(), true}, // 0
        {Name, QString(), QStringLiteral("ürün adını boş gecemezsiniz"), QString(), true},         // 1
        {Purchase, QString(), QString(), QStringLiteral("0"), false},                              // 2
        {Sale1, QString(), QString(), QStringLiteral("0"), false},                                 // 3
        {SaleType, QString(), QString(), QStringLiteral("KİLO"), false},                           // 4
        {Sale2, QString(), QString(), QString(), false},                                           // 5: no rule
        {Purchase, QStringLiteral("-"), QStringLiteral("'-' geçerli bir sayı değil"), QStringLiteral("-"), true}, // 6
        {Vat, QStringLiteral("E"), QStringLiteral("'E' geçerli bir sayı değil"), QStringLiteral("E"), true},     // 7
        {Stock, QStringLiteral("1,2,3"), QStringLiteral("'1,2,3' geçerli bir sayı değil"), QStringLiteral("1,2,3"), true}, // 8
        {Name, QStringLiteral("ELMA"), QString(), QStringLiteral("ELMA"), false},                  // 9
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        dialogs.clear();
        type(cases[i].control, cases[i].text);
        // Stands for the control the operator moved on to. A refused exit must bring the focus
        // back from there, while an accepted one must leave it alone.
        board.setFocus(QStringLiteral("elsewhere"));
        leave(cases[i].control);
        EXPECT_EQ(dialogs.messages(), cases[i].message.isEmpty() ? QStringList() : QStringList{cases[i].message})
            << "case " << i;
        EXPECT_EQ(board.text(cases[i].control), cases[i].after) << "case " << i;
        EXPECT_EQ(board.focus(), cases[i].focusStays ? cases[i].control : QStringLiteral("elsewhere")) << "case " << i;
        // Only case 2 gets in here. Case 6 also uses Purchase, but its text stays "-".
        if (cases[i].control == Purchase && cases[i].after == QStringLiteral("0")) {
            EXPECT_DOUBLE_EQ(sm().value("STK_ALIS").toDouble(), 0) << "case " << i; // reached the new row
        }
        // Empties the control so that text such as "-" is not carried into the next case.
        type(cases[i].control, QString());
    }
}

TEST_F(ProductEntryTest, NavigatorDeleteAsksAndGoesWithTheNextApply)
{
    db.addProducts({{1, "1", "A", "ADET", 1, 1}, {2, "2", "B", "ADET", 1, 1}, {3, "3", "C", "ADET", 1, 1}});
    board.click(ProductEntry::navigatorButtonName(ProductEntry::NavigatorButton::Next));
    EXPECT_EQ(board.text(Name), QStringLiteral("B"));

    // A No must leave both the row and the change cache untouched, with the same product still
    // shown.
    dialogs.answerNo();
    board.click(ProductEntry::navigatorButtonName(ProductEntry::NavigatorButton::Delete));
    EXPECT_EQ(dialogs.shown().back().kind, ShownDialog::YesNo);
    EXPECT_EQ(dialogs.shown().back().text, QStringLiteral("Kayıt silinsin mi?"));
    EXPECT_FALSE(sm().hasPendingChanges());
    EXPECT_EQ(board.text(Name), QStringLiteral("B"));

    dialogs.answerYes();
    board.click(ProductEntry::navigatorButtonName(ProductEntry::NavigatorButton::Delete));
    // The deletion waits in the change cache as one entry, and the screen moves on to the row
    // after the deleted one.
    EXPECT_EQ(sm().pendingCount(), 1);
    EXPECT_EQ(board.text(Name), QStringLiteral("C"));
    EXPECT_EQ(db.committed().size(), 3u); // still in the database

    // The next save sends it.
    enterProduct(QStringLiteral("4"), QStringLiteral("D"));
    QList<int> ids;
    for (const QVariantMap &r : db.committed())
        ids << r.value("STK_IDN").toInt();
    // One save sent both changes: row 2 is gone, and the new product got 3 + 1 = 4 as its id.
    EXPECT_EQ(ids, (QList<int>{1, 3, 4}));
}

TEST_F(ProductEntryTest, CloseReloadsTheProductList)
{
    // The product list is a separate dataset with its own filter. The product entered below is
    // sold by ADET, so it belongs in this list once the list is read again.
    db.data->qb.setSelectSql(QStringLiteral("select * from stok where SATISTURU='ADET'"));
    db.data->qb.open();
    enterProduct(QStringLiteral("10101"), QStringLiteral("ELMA"));
    // Saving through the entry screen does not refresh the list; only closing does.
    EXPECT_TRUE(db.data->qb.isEmpty());
    board.click(Close);
    EXPECT_EQ(closes, 1);
    // The reload keeps the filter the list had, so the operator comes back to the same selection.
    EXPECT_EQ(db.data->qb.selectSql(), QStringLiteral("select * from stok where SATISTURU='ADET'"));
    ASSERT_EQ(db.data->qb.rowCount(), 1);
    EXPECT_EQ(db.data->qb.value("STK_ADI").toString(), QStringLiteral("ELMA"));
}

// Closing neither posts nor cancels the open row. It stays in the shared dataset as it was, name
// included.
TEST_F(ProductEntryTest, ClosingKeepsAProductBeingAdded)
{
    newProduct(QStringLiteral("10101"));
    type(Name, QStringLiteral("ELMA"));
    board.click(Close);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sm().state(), State::Insert);
    EXPECT_EQ(sm().value("STK_ADI").toString(), QStringLiteral("ELMA"));
}

TEST_F(ProductEntryTest, StockButtons)
{
    db.addProducts({{1, "10101", "ELMA", "KİLO", 2500, 10}, {2, "8690000000001", "SU", "ADET", 3, 2}});
    std::vector<bool> busy;
    QObject::connect(screen.get(), &ProductEntry::busyChanged, [&](bool b) { busy.push_back(b); });

    board.setFocus(Name);
    board.click(StockValue);
    // A KİLO stock is divided by 1000 before it is multiplied by its price, while an ADET stock is
    // taken as it is: 2500 / 1000 × 10 = 25 and 3 × 2 = 6, together 31.
    EXPECT_EQ(board.text(StockValueBox), QStringLiteral("31"));
    EXPECT_EQ(board.focus(), NewProduct);
    // The whole sequence is compared, so the calculation must switch busy on once and off once,
    // ending with it off.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // "No" to the new question keeps every product.
    dialogs.answerNo();
    board.click(DeleteAll);
    EXPECT_EQ(db.committed().size(), 2u);
    EXPECT_EQ(dialogs.shown().back().caption, QStringLiteral("DİKKAT"));

    dialogs.answerYes();
    board.click(DeleteAll);
    // DeleteAll takes effect in the database at once, unlike the navigator's Delete, which waits
    // for the next save.
    EXPECT_TRUE(db.committed().empty());
    EXPECT_EQ(board.text(Name), QString());

    // After deleting every product the next one gets id 1.
    enterProduct(QStringLiteral("10101"), QStringLiteral("ELMA"));
    EXPECT_EQ(committedRow(1).value("STK_ADI").toString(), QStringLiteral("ELMA"));
}

TEST_F(ProductEntryTest, ZeroAllFromTheScreenShowsTheFirstRowAfterwards)
{
    db.addProducts({{1, "10101", "ELMA", "KİLO", 2500, 10}, {2, "2", "SU", "ADET", -3, 2}});
    // Moves to the second product first, so that seeing ELMA afterwards proves the screen went
    // back to the first row.
    board.click(ProductEntry::navigatorButtonName(ProductEntry::NavigatorButton::Last));
    dialogs.answerYes();
    board.click(ZeroAll);
    EXPECT_EQ(board.text(Name), QStringLiteral("ELMA"));
    EXPECT_EQ(board.text(Stock), QStringLiteral("0"));
    dialogs.answerYes();
    // The stocks are already zeroed by now, so there is no negative one left, and the run must
    // still end with its closing message.
    board.click(ZeroNegative);
    EXPECT_EQ(dialogs.messages().last(), QStringLiteral("işlem bitti"));
}

} // namespace
