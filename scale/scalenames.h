// Component names of the main screen's controls that the scale link reads,
// writes or handles: object name, caption, and after "->" the handler a click
// runs. The window gives its widgets these object names. The timers' handlers:
// ScaleLink::pollWeight (150 ms), autoTransfer (1 s, while resumed),
// requestCasWeight (1 s) and sendContinuously (500 ms, while on).
#pragma once

#include <QString>

namespace velmora::scale::names {

// Timers (the link's QTimer objects carry these names)
inline const QString pollTimer = QStringLiteral("Timer3");        // -> ScaleLink::pollWeight
inline const QString transferTimer = QStringLiteral("Timer5");    // -> ScaleLink::autoTransfer
inline const QString casRequestTimer = QStringLiteral("Timer7");  // -> ScaleLink::requestCasWeight
inline const QString sendingTimer = QStringLiteral("Timer10");    // -> ScaleLink::sendContinuously

// Weighing values
inline const QString weightDisplay = QStringLiteral("Label32");   // "Ağırlık"
inline const QString amountDisplay = QStringLiteral("Label11");   // "Tutar"
inline const QString weightBox = QStringLiteral("Edit15");        // "Agırlık"
inline const QString manualWeightBox = QStringLiteral("Edit6");   // "Elle girilen agırlık"
inline const QString amountBox = QStringLiteral("Edit7");         // "Tutar"
inline const QString rawChunkBox = QStringLiteral("Edit16");      // hidden
inline const QString decimals = QStringLiteral("ComboBox5");      // "Tartı aleti Nokta Yeri"
inline const QString terazili = QStringLiteral("CheckBox5");      // "Terazili"  -> ScaleLink::clearManualWeight
inline const QString scaleType = QStringLiteral("DBEdit11");      // "Bağlı Terazi" (TAKAS.GRUBU)
inline const QString price = QStringLiteral("DBEdit4");           // "Satış Fiyatı" (read only here)
inline const QString saleType = QStringLiteral("DBEdit5");        // "Satış Türü" (read only here)
inline const QString productMode = QStringLiteral("ComboBox3");   // "İŞLEM TÜRÜ" (read only here)
inline const QString enterWeight = QStringLiteral("Button12");    // "Ağırlık Gir"  -> ScaleLink::enterWeight
inline const QString transferWeight = QStringLiteral("Button22"); // "Ağırlgı Etikete Aktar"  -> ScaleLink::transferWeight

// Connection
inline const QString connect = QStringLiteral("Button9");         // "&Teraziye Baglan  (f6)"  -> ScaleLink::connectScale (also F6)
inline const QString disconnect = QStringLiteral("Button10");     // "Bağlantıyı Kes"  -> ScaleLink::disconnectScale
inline const QString baudDisplay = QStringLiteral("Label37");     // design text "115200"
inline const QString lamp = QStringLiteral("ComLed1");            // checked = lit (port open)
inline const QString openSettingsPanel = QStringLiteral("Button36"); // "Terazi bağlantı ayar ekranını aç"  -> ScaleLink::showScaleSettings
inline const QString scaleStatus = QStringLiteral("Label55");    // the scale line's state in words

// Scale settings panel
inline const QString settingsPanel = QStringLiteral("Panel2");
inline const QString settingsEdit = QStringLiteral("Button24");   // "Düzenle"  -> ScaleLink::editScaleSettings
inline const QString settingsSave = QStringLiteral("Button25");   // "Kaydet", hidden until editing  -> ScaleLink::saveScaleSettings
inline const QString settingsClose = QStringLiteral("Button26");  // "Kapat"  -> ScaleLink::closeScaleSettings
inline const QString sendValueField = QStringLiteral("DBEdit6");  // "Gönder"       TAKAS.BARKODNO
inline const QString nameField = QStringLiteral("DBEdit7");       // "Adı"          TAKAS.ADI
inline const QString baudField = QStringLiteral("DBEdit8");       // "comport baudrate" TAKAS.KASIYER
inline const QString deviceField = QStringLiteral("DBEdit9");     // "comport No"   TAKAS.TOPTANCI
inline const QString typeField = QStringLiteral("DBComboBox2");   // "TERAZİ SEÇ"   TAKAS.GRUBU (TEM, CAS)
inline const QString stationPortField = QStringLiteral("ComboBox6"); // "Bu kasanın portu" (station.ini [scale] port; the ports present)

// Sending
inline const QString sendingPanel = QStringLiteral("Panel3");
inline const QString openSendingPanel = QStringLiteral("Button23");  // "Tartı  Ekranı Aç"  -> ScaleLink::showSendingPanel
inline const QString closeSendingPanel = QStringLiteral("Button31"); // "PANELİ KAPAT"  -> ScaleLink::hideSendingPanel
inline const QString sendingBox = QStringLiteral("Memo3");
inline const QString sendingBoxTitle = QStringLiteral("Label33");    // "Terazi Gönderme ekranı"
inline const QString sendValue = QStringLiteral("Button20");         // "Teraziye Değer Gönder"  -> ScaleLink::sendValue
inline const QString sendBox = QStringLiteral("Button29");           // " Gönderme ekranı gönder"  -> ScaleLink::sendBoxContents
inline const QString toggleSendingBox = QStringLiteral("Button21");  // "Teraziye Gönderme ekranını Ac-Kapat"  -> ScaleLink::toggleSendingBox
inline const QString portSettings = QStringLiteral("Button8");       // "Comport Setup Ayarları"  -> ScaleLink::editPortSettings
inline const QString continuousSwitch = QStringLiteral("CheckBox6"); // "Sürekli gönder"
inline const QString sendState = QStringLiteral("Label54");

} // namespace velmora::scale::names
