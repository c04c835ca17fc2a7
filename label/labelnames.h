// Component names of the main screen's controls that the labelling part
// reads, writes or handles: object name, caption, and after "->" the handler
// a click (or a change) runs. The window gives its widgets these object names.
#pragma once

#include <QString>

namespace velmora::label::names {

// Product fields of the working area (the product list's current row)
inline const QString productBarcode = QStringLiteral("DBEdit1");  // " Barkod"        STOK_BARKOD  -> Labelling::restoreCurrencySuffix (changed)
inline const QString productName = QStringLiteral("DBEdit2");     // "Stok Adı"       STK_ADI
inline const QString productStock = QStringLiteral("DBEdit3");    // "Stok Mevcutu"   STOK_MEVCUTU
inline const QString productPrice = QStringLiteral("DBEdit4");    // "Satış Fiyatı"   STK_SATIS
inline const QString productSaleType = QStringLiteral("DBEdit5"); // "Satış Türü"     SATISTURU
inline const QString navigator = QStringLiteral("DBNavigator1");  // "ÜRÜNLER"
inline const QString mode = QStringLiteral("ComboBox3");          // "İŞLEM TÜRÜ"  -> Labelling::changeMode (changed)
inline const QString searchByName = QStringLiteral("Button1");    // "Ada Göre ürün ara"  -> Labelling::searchProductByName
inline const QString searchByBarcode = QStringLiteral("Button4"); // "Barkoda Göre ürün  Ara"  -> Labelling::searchProductByBarcode
inline const QString clearFields = QStringLiteral("Button3");     // "Bilgileri Sil"  -> Labelling::clearLabelFields
inline const QString compose = QStringLiteral("Button5");         // "Etiket Yazmak İçin Aktar "  -> Labelling::composeLabel
inline const QString enterQuantity = QStringLiteral("Button13");  // "uzunluk/adet gir (cm olarak) "  -> Labelling::enterQuantity

// Label fields of the fields panel "Alanlar"
inline const QString barcodeValue = QStringLiteral("Edit1");      // "Barkod"
inline const QString stockCode = QStringLiteral("Edit2");         // "Stok Kodu"
inline const QString labelName = QStringLiteral("Edit3");         // "Stok Adı"
inline const QString priceLine = QStringLiteral("Edit4");         // "Fiyat"
inline const QString amountLine = QStringLiteral("Edit5");        // "adet/Ağırlık"
inline const QString message = QStringLiteral("Edit18");          // "Mesaj"
// Element switches of the fields panel
inline const QString switchDateTime = QStringLiteral("CheckBox1"); // "Saat Tarih"
inline const QString switchName = QStringLiteral("CheckBox2");     // "Stok Adı"
inline const QString switchPrice = QStringLiteral("CheckBox3");    // "Fiyat+mesaj"
inline const QString switchAmount = QStringLiteral("CheckBox4");   // "Ağırlık"

// Weighing values (kept by the scale link)
inline const QString manualWeightBox = QStringLiteral("Edit6");   // "Elle girilen agırlık"
inline const QString amountBox = QStringLiteral("Edit7");         // "Tutar"
inline const QString prefixBox = QStringLiteral("Edit8");         // barcode prefix
inline const QString quantityBox = QStringLiteral("Edit10");      // "uzunluk/adet"
inline const QString weightBox = QStringLiteral("Edit15");        // "Agırlık"
inline const QString amountDisplay = QStringLiteral("Label11");   // "Tutar"
inline const QString weightDisplay = QStringLiteral("Label32");   // "Ağırlık"
inline const QString scaleType = QStringLiteral("DBEdit11");      // "Bağlı Terazi"
inline const QString connect = QStringLiteral("Button9");         // "&Teraziye Baglan  (f6)"  -> ScaleLink::connectScale

// Operator, clock
inline const QString operatorName = QStringLiteral("Edit17");
inline const QString clock = QStringLiteral("Label44");
inline const QString date = QStringLiteral("Label47");
inline const QString dateTime = QStringLiteral("Label52");

// Printing
inline const QString print = QStringLiteral("Button14");          // "&Yazdır  (f8)"  -> Labelling::printLabel (also F8)
inline const QString preview = QStringLiteral("BitBtn1");         // "Yazdır", the default button  -> Labelling::previewLabel
inline const QString previewPanel = QStringLiteral("BitBtn5");    // "Etiket önizleme"  -> Labelling::previewLabel
inline const QString save = QStringLiteral("Button16");           // "&Kaydet  (f7)"  -> Labelling::storeWeighing (also F7)
// Hidden print parameters
inline const QString labelFormat = QStringLiteral("ComboBox4");   // "Etiket boyu"
inline const QString symbology = QStringLiteral("ComboBox1");     // "Barkod Tipi"
inline const QString columns = QStringLiteral("SpinEdit1");       // "Kolon Sayısı"
inline const QString rows = QStringLiteral("SpinEdit2");          // "Adet"

// The label layout window "Ayarlar" (LayoutScreen::kName "TfrmAyar", on its own
// board); shown -> LayoutScreen::loadLayout
inline const QString layoutBarcodeWidth = QStringLiteral("Edit1");  // Barkod_Genislik
inline const QString layoutBarcodeHeight = QStringLiteral("Edit2"); // Barkod_Yukseklik
inline const QString layoutSave = QStringLiteral("Button1");     // "Kaydet"  -> LayoutScreen::saveLayout
inline const QString layoutClose = QStringLiteral("Button2");    // "Kapat"   -> LayoutScreen::closeLayout
// SpinEdit1..12: the positions, in key order (LayoutScreen::spinNames()); left -> LayoutScreen::clampPositionField
inline const QString layoutDrawing = QStringLiteral("PaintBox1"); // the label as it prints (LayoutPreview); drag -> LayoutPreview::dragTo
inline const QString layoutMarks = QStringLiteral("Label1");      // what would not print, under the drawing

} // namespace velmora::label::names
