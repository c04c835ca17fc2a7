// The product entry screen (TFrmStok) without widgets: the fields of the
// current product of the product maintenance dataset `sm`, the new-product
// prompt "ÜRÜN GİR", the save steps, the exit rules, the navigator and the
// four stock operations. Controls are addressed on a ScreenBoard by their
// component names below; the Qt dialog in catalogue/view binds its widgets to
// the same names.
#pragma once

#include "catalogue/fieldbinder.h"
#include "catalogue/stockoperations.h"
#include "core/dialogs.h"
#include "core/screenboard.h"
#include "store/datasets.h"

#include <QObject>
#include <functional>

namespace velmora::catalogue {

// Component names of the product entry screen: object name, caption, column,
// and after "->" the handler a click (or leaving the field) runs.
namespace frmstok {
inline const QString Form = QStringLiteral("FrmStok"); // -> ProductEntry::showCurrentProduct (shown)
inline const QString Barcode = QStringLiteral("DBEdit1");      // "ÜRÜN BARKODU"  STOK_BARKOD  -> ProductEntry::requireBarcode (left)
inline const QString Name = QStringLiteral("DBEdit2");         // "ÜRÜN ADI"      STK_ADI  -> ProductEntry::requireName (left)
inline const QString Purchase = QStringLiteral("DBEdit3");     // "ALIŞ FİYATI"   STK_ALIS  -> ProductEntry::zeroEmptyPurchasePrice (left)
inline const QString Sale1 = QStringLiteral("DBEdit4");        // "SATIŞ FİY1"    STK_SATIS  -> ProductEntry::zeroEmptySalePrice (left)
inline const QString Sale2 = QStringLiteral("DBEdit5");        // "SATIŞ FİY2"    STKSATIS2
inline const QString SaleType = QStringLiteral("DBComboBox1"); // "SATIŞ TÜRÜ"    SATISTURU  -> ProductEntry::defaultSaleTypeToKilo (left)
inline const QString MinStock = QStringLiteral("DBEdit6");     // "MİN STOK"      MINSTOK
inline const QString MaxStock = QStringLiteral("DBEdit7");     // "Max Stok"      MAXSTOK
inline const QString Stock = QStringLiteral("DBEdit8");        // "STOK MEVCUT"   STOK_MEVCUTU
inline const QString Vat = QStringLiteral("DBComboBox2");      // "KDV"           KDV
inline const QString Group = QStringLiteral("DBEdit9");        // "STOK GRUBU"    STK_GRUBU  -> ProductEntry::storeProductAfterGroup (left)
inline const QString NewProduct = QStringLiteral("Button1");   // "ÜRÜN GİR"  -> ProductEntry::enterNewProduct
inline const QString ZeroAll = QStringLiteral("Button2");      // "Stok mevcutlarını sıfırla"  -> ProductEntry::zeroAllStock
inline const QString ZeroNegative = QStringLiteral("Button3"); // "Tüm eksi stokları sıfırla"  -> ProductEntry::zeroNegativeStock
inline const QString StockValue = QStringLiteral("Button4");   // "Stok degerini hesapla"  -> ProductEntry::showStockValue
inline const QString StockValueBox = QStringLiteral("Edit1");  // "Stok degeri"  -> ProductEntry::storeProductAfterStockValue (left)
inline const QString Save = QStringLiteral("Button5");         // "KAYDET"  -> ProductEntry::saveProduct
inline const QString DeleteAll = QStringLiteral("Button6");    // "Stogu komple sil"  -> ProductEntry::deleteAllProducts
inline const QString Close = QStringLiteral("BitBtn1");        // "KAPAT"  -> ProductEntry::closeProductEntry
inline const QString Instructions = QStringLiteral("Label14");
inline const QString Navigator = QStringLiteral("DBNavigator1"); // "ÜRÜNLER"  -> ProductEntry::navigate
} // namespace frmstok

class ProductEntry : public QObject {
    Q_OBJECT
public:
    enum class NavigatorButton { First, Prior, Next, Last, Delete, Edit, Cancel, Refresh };

    ProductEntry(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                 QObject *parent = nullptr);

    ScreenBoard &board() { return m_board; }
    StockOperations &operations() { return m_ops; }
    FieldBinder &fields() { return m_fields; }

    // Texts of the screen.
    static QString caption();          // "YENİ ÜRÜN GİR ORVEL YAZILIM "
    static QString instructionText();
    static QString newProductHint();
    static QString saleTypeHint();
    static QString zeroAllHint();
    static QString zeroNegativeHint();
    static QStringList saleTypes();    // "ADET", "KİLO", "SAYIM", "METRE"
    static QStringList vatRates();     // "1", "8", "18", "0"
    // The controls in Tab and Enter order ("KAYDET" included; the window skips
    // it while hidden), wrapping to the name field.
    static QStringList tabOrder();
    // Names of the navigator's buttons on the board, e.g. "DBNavigator1_First".
    static QString navigatorButtonName(NavigatorButton b);
    static QString deleteQuestion();

    // Handlers (registered on the board by the constructor; the names table
    // above ties each control and caption to its handler).
    void showCurrentProduct();          // the window shown: opens `sm`, shows its row
    void enterNewProduct();             // asks for the barcode: finds it or adds a product
    void saveProduct();                 // fills empty prices, stores, asks for the next
    void closeProductEntry();           // refreshes the product list, then closeRequested
    void zeroAllStock();                // every stock level to 0 (asks first)
    void zeroNegativeStock();           // every negative stock level to 0 (asks first)
    void showStockValue();              // the stock value into its box
    void deleteAllProducts();           // every product deleted (asks first)
    // Fields left: an empty barcode or name keeps the cursor; an empty price
    // reads 0, an empty sale type "KİLO".
    void requireBarcode();
    void requireName();
    void zeroEmptyPurchasePrice();
    void zeroEmptySalePrice();
    void defaultSaleTypeToKilo();
    // The last field left (the group, or the stock value box): stores the
    // product and asks whether another one follows.
    void storeProductAfterGroup();
    void storeProductAfterStockValue();
    void navigate(NavigatorButton b);

Q_SIGNALS:
    void closeRequested();                           // "KAPAT" finished
    void dropDownRequested(const QString &control);  // open a list field's drop-down
    void busyChanged(bool busy);                     // a catalogue walk starts / ends

private:
    void guarded(const std::function<void()> &handler);
    void onExit(const QString &control, void (ProductEntry::*handler)());
    bool numberFieldLeft(const QString &control);
    bool saveStep();
    void applyAndRefresh();
    void setField(const QString &control, const QString &text) { m_fields.setText(control, text); }

    ScreenBoard &m_board;
    store::StationData &m_data;
    store::Dataset &m_sm;
    OperatorDialogs &m_dialogs;
    FieldBinder m_fields;
    StockOperations m_ops;
    int m_running = 0; // handlers running; exits met meanwhile are the program's own moves
};

} // namespace velmora::catalogue
