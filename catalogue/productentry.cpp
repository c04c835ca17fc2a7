/*
 * Drives product entry without touching a widget: it registers callbacks on a ScreenBoard and
 * turns window shows, button clicks and field exits into edits, saves and moves on `sm`. The
 * callbacks pass through guarded(), which counts running handlers and reports their errors;
 * onExit() reads the same count to ignore exits that a handler caused itself. Field text goes
 * through m_fields, which is paused while the stock operations walk the rows. The save button and
 * two field exits share saveStep(), which commits the product and then asks whether another
 * follows.
 */
#include "catalogue/productentry.h"

#include "core/formats.h"
#include "core/textcodec.h"
#include "store/errortext.h"

#include <QDate>
#include <QDateTime>

namespace velmora::catalogue {

using namespace frmstok;
using Event = ScreenBoard::Event;
using State = store::Dataset::State;

namespace {
// Ties a control to its column, kind, width and title. The widths 22 and 32 match the maximum
// lengths the dialog sets on the same controls, so change both together. The flag is true for Name
// and SaleType, the two fields to which the dialog gives an upper-case validator.
std::vector<BoundField> productFields()
{
    return {
        {Barcode, QStringLiteral("STOK_BARKOD"), BoundField::Text, 22, false, QStringLiteral("ÜRÜN BARKODU")},
        {Name, QStringLiteral("STK_ADI"), BoundField::Text, 32, true, QStringLiteral("ÜRÜN ADI")},
        {Purchase, QStringLiteral("STK_ALIS"), BoundField::Number, 0, false, QStringLiteral("ALIŞ FİYATI")},
        {Sale1, QStringLiteral("STK_SATIS"), BoundField::Number, 0, false, QStringLiteral("SATIŞ FİY1")},
        {Sale2, QStringLiteral("STKSATIS2"), BoundField::Number, 0, false, QStringLiteral("SATIŞ FİY2")},
        {SaleType, QStringLiteral("SATISTURU"), BoundField::Text, 22, true, QStringLiteral("SATIŞ TÜRÜ")},
        {MinStock, QStringLiteral("MINSTOK"), BoundField::Number, 0, false, QStringLiteral("MİN STOK")},
        {MaxStock, QStringLiteral("MAXSTOK"), BoundField::Number, 0, false, QStringLiteral("Max Stok")},
        {Stock, QStringLiteral("STOK_MEVCUTU"), BoundField::Number, 0, false, QStringLiteral("STOK MEVCUT")},
        {Vat, QStringLiteral("KDV"), BoundField::Number, 0, false, QStringLiteral("KDV")},
        {Group, QStringLiteral("STK_GRUBU"), BoundField::Text, 22, false, QStringLiteral("STOK GRUBU")},
    };
}

const QString kAlreadyStored = QStringLiteral("BU ÜRÜN ZATEN KAYITLI YANLIZCA DÜZELTME YABABİLİRSİNİZ");
const QString kEmptyBarcode = QStringLiteral("ürün barkodunu boş gecemezsiniz");
const QString kEmptyName = QStringLiteral("ürün adını boş gecemezsiniz");
const QString kEmptySaleType = QStringLiteral(
    "satıs TÜRÜNÜ bos gecemezsiniz teraziyle tartılıp\n satılan ürünler için kilo diger tüm ürünler için adet seçin");
} // namespace

// The board, the station data and the dialogs are held by reference and must outlive this object.
// The callbacks registered below capture this, so the board may not deliver events once the object
// is gone.
ProductEntry::ProductEntry(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs, QObject *parent)
    : QObject(parent)
    , m_board(board)
    , m_data(data)
    , m_sm(data.sm)
    , m_dialogs(dialogs)
    , m_fields(data.sm, board, productFields())
    , m_ops(data.sm, dialogs)
{
    m_ops.setBusyHook([this](bool busy) { Q_EMIT busyChanged(busy); });
    // A refusal that comes with an empty message stays silent rather than opening a blank box.
    connect(&m_fields, &FieldBinder::editRefused, this, [this](const QString &message) {
        if (!message.isEmpty())
            m_dialogs.showMessage(message);
    });

    m_board.setText(Form, caption());
    m_board.setText(Instructions, instructionText());
    m_board.setItems(SaleType, saleTypes());
    m_board.setItems(Vat, vatRates());
    m_board.setVisible(Save, false); // shown by the new-product prompt

    m_board.on(Event::Show, Form, [this] { guarded([this] { showCurrentProduct(); }); });
    const std::pair<QString, void (ProductEntry::*)()> clicks[] = {
        {NewProduct, &ProductEntry::enterNewProduct}, {Save, &ProductEntry::saveProduct},
        {Close, &ProductEntry::closeProductEntry},      {ZeroAll, &ProductEntry::zeroAllStock},
        {ZeroNegative, &ProductEntry::zeroNegativeStock}, {StockValue, &ProductEntry::showStockValue},
        {DeleteAll, &ProductEntry::deleteAllProducts},
    };
    for (const auto &c : clicks) {
        // The member pointer is copied so that the lambda owns it; the table and the loop variable
        // are gone by the time a click arrives.
        auto handler = c.second;
        m_board.on(Event::Click, c.first, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    }
    for (auto b : {NavigatorButton::First, NavigatorButton::Prior, NavigatorButton::Next, NavigatorButton::Last,
                   NavigatorButton::Delete, NavigatorButton::Edit, NavigatorButton::Cancel, NavigatorButton::Refresh})
        m_board.on(Event::Click, navigatorButtonName(b), [this, b] { guarded([this, b] { navigate(b); }); });

    // Exit rules per field. For Purchase and Sale1 the number check in onExit() runs first, and
    // the rule follows only if the text passed.
    onExit(Barcode, &ProductEntry::requireBarcode);
    onExit(Name, &ProductEntry::requireName);
    onExit(Purchase, &ProductEntry::zeroEmptyPurchasePrice);
    onExit(Sale1, &ProductEntry::zeroEmptySalePrice);
    onExit(SaleType, &ProductEntry::defaultSaleTypeToKilo);
    onExit(Group, &ProductEntry::storeProductAfterGroup);
    onExit(StockValueBox, &ProductEntry::storeProductAfterStockValue);
    // These fields have no rule of their own. Registering them with nullptr still gives them the
    // number check.
    for (const QString &number : {Sale2, MinStock, MaxStock, Stock, Vat})
        onExit(number, nullptr);
}

// --- texts ------------------------------------------------------------------

QString ProductEntry::caption() { return QStringLiteral("YENİ ÜRÜN GİR ORVEL YAZILIM "); }

QString ProductEntry::instructionText()
{
    return QStringLiteral(
        "ÜRÜN GİRİŞLERİNDE MUTLAKA  STOK GRUBUNA KADAR GELİP ENTERLA ÇIKIŞ YAPIN . PROGRAM SİZE YENİ KAYIT GİRİP "
        "GİRMEYEÇEGİNİZ SORAR . SATIŞ TÜRÜ ÇOK ÖNEMLİ NORMAL ÜRÜNLERDE ADETL,İ OLMALI ELMA GİBİ KIYMAGİBİ KİLO İLE "
        "SATILAN ÜRÜNLERDE KİLO OLMALI STOK MEVCUTU GRAM OLARAK GİRİLMELİ. BARKOD 5 HANE OLMALI. ÖRNEGİN 10101 GİBİ . "
        "ÇIVATA GİBİ BİR TORBADA300 ADET SATILAN ÜRÜNLERDE SAYIM OLMALI. SAYIM OLARAK AYARLANAN ÜRÜNLERİNDE BARKODU 5 "
        "HANE OLMALI. BARKOD FORMUNDA BU KİLO İLE SAYIMİLE AYARLANAN ÜRÜNLERİ SEÇTİGİNİZ ZAMAN KİLO GİR, ADETGİR "
        "TUŞUNA BASINCA SİZDEN MALIN GRAMI , ADETİ ALINIR BARKOD OTOMATİK OLARAK HAZIRLANIR. ");
}

QString ProductEntry::newProductHint() { return QStringLiteral("tıklayın kaydetmek istediginiz ürünün barkodunu okutun"); }
QString ProductEntry::saleTypeHint()
{
    return QStringLiteral("Kilo ile satilan ürünlerde  kilo olmalı normal ürünlerde adet olmalı ");
}
QString ProductEntry::zeroAllHint() { return QStringLiteral("tüm ürünlerin stok mevcutlarını sufırlar"); }
QString ProductEntry::zeroNegativeHint()
{
    return QStringLiteral("stok mevcutu eksi olan tüm ürünlerin stok mevcutlarını sıfırlar");
}
QStringList ProductEntry::saleTypes()
{
    // StockOperations::stockValue() compares the stored text with "KİLO" and "ADET" letter by
    // letter, so a changed spelling here would make those products count as nothing in the stock
    // value.
    return {QStringLiteral("ADET"), QStringLiteral("KİLO"), QStringLiteral("SAYIM"), QStringLiteral("METRE")};
}
QStringList ProductEntry::vatRates()
{
    // Suggestions only: the list is editable, and saveStep() turns whatever text stands in the
    // field into an integer.
    return {QStringLiteral("1"), QStringLiteral("8"), QStringLiteral("18"), QStringLiteral("0")};
}

QStringList ProductEntry::tabOrder()
{
    // Barcode, MinStock and Close are left out on purpose, as the dialog lets them take focus by
    // mouse only. The dialog builds its Tab chain and its Enter moves from this list, so a name
    // added here needs a widget with that object name.
    return {Name,       Purchase, Sale1,        Sale2,      SaleType,      MaxStock, Stock, Vat, Group,
            NewProduct, ZeroAll,  ZeroNegative, StockValue, StockValueBox, Save,     DeleteAll};
}

QString ProductEntry::navigatorButtonName(NavigatorButton b)
{
    // Indexed by the enum value, so the order must stay that of NavigatorButton: Next is 2 and
    // gives "DBNavigator1_Next".
    static const char *const names[] = {"First", "Prior", "Next", "Last", "Delete", "Edit", "Cancel", "Refresh"};
    return Navigator + QLatin1Char('_') + QLatin1String(names[int(b)]);
}

QString ProductEntry::deleteQuestion() { return QStringLiteral("Kayıt silinsin mi?"); }

// --- plumbing ---------------------------------------------------------------

// A handler's errors (the data layer's, a conversion's) reach the operator in a
// message box and stop the handler at that step.
void ProductEntry::guarded(const std::function<void()> &handler)
{
    // A counter rather than a flag: if one guarded callback starts inside another, exits stay
    // ignored until the outermost one ends. The error box below also opens while the count is
    // raised, so the focus it takes does not set off an exit rule.
    ++m_running;
    try {
        handler();
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::screenMessage(e));
    }
    --m_running;
}

void ProductEntry::onExit(const QString &control, void (ProductEntry::*handler)())
{
    m_board.on(Event::Exit, control, [this, control, handler] {
        // A field left because a handler moved the focus (or opened a box) is
        // not the operator leaving it.
        if (m_running)
            return;
        // The lambda may capture by reference because guarded() calls it before returning. A
        // failed number check returns from the lambda and so skips the field's own rule.
        guarded([&] {
            if (m_fields.field(control) && m_fields.field(control)->kind == BoundField::Number
                && !numberFieldLeft(control))
                return;
            if (handler)
                (this->*handler)();
        });
    });
}

// A number field whose text is not a number cannot be left.
bool ProductEntry::numberFieldLeft(const QString &control)
{
    const QString text = m_board.text(control);
    // An empty number field may be left; this is what lets the price rules see the empty text and
    // fill in 0.
    if (text.isEmpty())
        return true;
    try {
        textToNumberStrict(text);
    } catch (const ConversionError &e) {
        // Focus goes back before the box opens. The exit this causes in the field just entered is
        // ignored, since a handler is running.
        m_board.setFocus(control);
        m_dialogs.showMessage(e.message());
        return false;
    }
    return true;
}

// Sends pending changes first, then rereads the rows; the refresh is skipped when the dataset has
// none.
void ProductEntry::applyAndRefresh()
{
    m_sm.applyAndCommit();
    if (!m_sm.isEmpty())
        m_sm.refresh();
}

// Stores the current product and asks whether another one follows.
bool ProductEntry::saveStep()
{
    // While the product is only browsed the first change is refused with the
    // data layer's not-editing error, and nothing is stored.
    m_sm.setValue(QStringLiteral("KDV"), textToInt(m_board.text(Vat), 0));
    // Stamped on every save, so correcting an old product also moves its date to today.
    m_sm.setValue(QStringLiteral("SONGIRISTAR"), calendarDateTime(QDate::currentDate()));
    m_sm.post();
    m_sm.applyAndCommit();
    m_sm.refresh();
    // The product is already committed when this question appears. The answer decides only what
    // happens next: No does not undo the save.
    return m_dialogs.askYesNo(QStringLiteral("Yeni Kayıt Girecekmisiniz"), QStringLiteral("DİKKAT"));
}

// --- handlers ---------------------------------------------------------------

void ProductEntry::showCurrentProduct()
{
    // Opens the dataset only when m_data.working is open, and leaves an already open one alone, so
    // showing the window again does not reopen it.
    if (m_data.working.isOpen() && !m_sm.isOpen())
        m_sm.open();
    m_fields.showCurrentRow();
    m_board.setFocus(NewProduct);
}

void ProductEntry::enterNewProduct()
{
    // Shown before the prompt, so the button stays visible even when the barcode is left empty or
    // refused. Callers that hide Save just before calling this get it back.
    m_board.setVisible(Save, true);
    const QString answer =
        composedText(m_dialogs.inputBox(QStringLiteral("barkod girişi"), QStringLiteral("barkod"), QString()));
    if (answer.isEmpty()) {
        m_board.setFocus(NewProduct);
        return;
    }
    // Checked before locate(), because locating can store or drop the product being edited. A
    // refused barcode therefore leaves that product as it was.
    const QString refused = firstCharacterWithoutCp1254(answer);
    if (!refused.isEmpty()) {
        m_dialogs.showMessage(characterNotStorableMessage(QStringLiteral("ÜRÜN BARKODU"), refused));
        m_board.setFocus(NewProduct);
        return;
    }
    // Locating stores a changed product still being added or edited (or drops
    // an unchanged one) first.
    if (m_sm.locate(QStringLiteral("STOK_BARKOD"), answer)) {
        m_dialogs.showMessage(kAlreadyStored);
        // A known barcode does not add a second row: the product found is opened for editing and
        // the operator continues at its name.
        m_sm.edit();
        m_board.setFocus(Name);
        return;
    }
    m_sm.last();
    // The next number is one above that of the last row, so the row order must put the highest
    // number last: 41 there gives 42, and an empty dataset starts at 1. It has to be read before
    // append(), which makes the new row the current one.
    const int id = m_sm.isEmpty() ? 1 : m_sm.value(QStringLiteral("STK_IDN")).toInt() + 1;
    m_sm.append();
    m_sm.setValue(QStringLiteral("STK_IDN"), id);
    m_sm.setValue(QStringLiteral("STOK_BARKOD"), answer.left(22));
    m_board.setFocus(Name);
}

void ProductEntry::saveProduct()
{
    if (m_board.text(Purchase).isEmpty())
        setField(Purchase, QStringLiteral("0"));
    if (m_board.text(Sale1).isEmpty())
        setField(Sale1, QStringLiteral("0"));
    // Unlike the exit rules, which fill in "KİLO", the button insists on a choice. Nothing is
    // stored on this path; the operator is put on the field, told why, and shown the list once the
    // box has closed.
    if (m_board.text(SaleType).isEmpty()) {
        m_board.setFocus(SaleType);
        m_dialogs.showMessage(kEmptySaleType);
        if (m_board.text(Vat).isEmpty())
            setField(Vat, QStringLiteral("0"));
        // Sent as a signal because this class has no widget to open.
        Q_EMIT dropDownRequested(SaleType);
        return;
    }
    if (m_board.text(Vat).isEmpty())
        setField(Vat, QStringLiteral("0"));
    if (saveStep()) {
        enterNewProduct();
        return;
    }
    // Focus leaves for NewProduct before Save is hidden, so that it does not rest on a button that
    // is disappearing.
    m_board.setFocus(NewProduct);
    m_board.setVisible(Save, false);
    applyAndRefresh();
}

void ProductEntry::closeProductEntry()
{
    store::Dataset &qb = m_data.qb;
    // When m_data.working is not open the reload is skipped, but the screen is still asked to
    // close.
    if (m_data.working.isOpen()) {
        qb.close();
        qb.open();
        if (!qb.isEmpty())
            qb.refresh();
        qb.applyAndCommit();
    }
    Q_EMIT closeRequested();
}

void ProductEntry::zeroAllStock()
{
    // Lasts until the function returns, also when the operation throws, so the binder cannot stay
    // paused.
    FieldBinder::Pause pause(m_fields);
    m_ops.zeroAllStock();
}

void ProductEntry::zeroNegativeStock()
{
    FieldBinder::Pause pause(m_fields);
    m_ops.zeroNegativeStock();
}

void ProductEntry::showStockValue()
{
    double total = 0;
    {
        // The inner block ends the pause before the result is written to the board.
        FieldBinder::Pause pause(m_fields);
        total = m_ops.stockValue();
    }
    // Written straight to the board rather than with setField(), because this box is not among
    // productFields().
    m_board.setText(StockValueBox, StockOperations::stockValueText(total));
    m_board.setFocus(NewProduct);
}

void ProductEntry::deleteAllProducts()
{
    FieldBinder::Pause pause(m_fields);
    m_ops.deleteAll();
}

void ProductEntry::requireBarcode()
{
    if (!m_board.text(Barcode).isEmpty())
        return;
    // Someone who clicks from an empty barcode into an empty name gets this message alone: pulling
    // the focus back makes Name lose it, but that exit is ignored while this handler runs.
    m_board.setFocus(Barcode);
    m_dialogs.showMessage(kEmptyBarcode);
}

void ProductEntry::requireName()
{
    if (!m_board.text(Name).isEmpty())
        return;
    m_board.setFocus(Name);
    m_dialogs.showMessage(kEmptyName);
}

void ProductEntry::zeroEmptyPurchasePrice()
{
    if (m_board.text(Purchase).isEmpty())
        setField(Purchase, QStringLiteral("0"));
}

void ProductEntry::zeroEmptySalePrice()
{
    if (m_board.text(Sale1).isEmpty())
        setField(Sale1, QStringLiteral("0"));
}

void ProductEntry::defaultSaleTypeToKilo()
{
    // Applies only when the operator passes through the field. saveProduct() still has to deal
    // with an empty sale type for a field that was never entered.
    if (m_board.text(SaleType).isEmpty())
        setField(SaleType, QStringLiteral("KİLO"));
}

void ProductEntry::storeProductAfterGroup()
{
    // Leaving the group field is itself a save, so the sale type is settled first, in case that
    // field was skipped.
    if (m_board.text(SaleType).isEmpty())
        setField(SaleType, QStringLiteral("KİLO"));
    if (saveStep()) {
        // enterNewProduct() shows Save again, so the button ends up visible after Yes and hidden
        // after No.
        m_board.setVisible(Save, false);
        enterNewProduct();
        return;
    }
    m_board.setFocus(NewProduct);
    applyAndRefresh();
    m_board.setVisible(Save, false);
}

void ProductEntry::storeProductAfterStockValue()
{
    // Hidden before the save is tried, so an error in saveStep() leaves the button hidden. The
    // text in the stock value box plays no part: leaving it stores the current product.
    m_board.setVisible(Save, false);
    if (saveStep()) {
        // Must precede enterNewProduct(), which may leave a new or opened row in editing that
        // should not be applied yet.
        applyAndRefresh();
        m_board.setVisible(Save, true);
        enterNewProduct();
        return;
    }
    m_board.setFocus(NewProduct);
    applyAndRefresh();
}

void ProductEntry::navigate(NavigatorButton b)
{
    switch (b) {
    case NavigatorButton::First: m_sm.first(); break;
    case NavigatorButton::Prior: m_sm.prior(); break;
    case NavigatorButton::Next: m_sm.next(); break;
    case NavigatorButton::Last: m_sm.last(); break;
    // Opens the current row for changes; on a row that is only browsed, saveStep() would be
    // refused.
    case NavigatorButton::Edit: m_sm.edit(); break;
    case NavigatorButton::Cancel: m_sm.cancel(); break;
    case NavigatorButton::Refresh: m_sm.refresh(); break;
    // An empty dataset skips the question altogether, and a No leaves the row unmarked.
    case NavigatorButton::Delete:
        // Marked in the change cache; the deletion goes with the next apply.
        if (!m_sm.isEmpty() && m_dialogs.askYesNo(deleteQuestion(), QStringLiteral("DİKKAT")))
            m_sm.remove();
        break;
    }
}

} // namespace velmora::catalogue
