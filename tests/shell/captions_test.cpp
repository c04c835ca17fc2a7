// Every window's captions, walked control by control on the real windows,
// offscreen: each caption an operator reads (titles, labels, buttons, check
// boxes, group titles) is compared with the table of its window, and every
// caption of the table must be there. Named controls are looked up by their
// component name; the captions written beside fields carry none and are
// matched by their text. Controls that show values, not captions, are listed
// apart.
#include "box_driver.h"
#include "station_window.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace velmora;
using velmora::testing::StationWindows;

namespace {

struct Caption {
    const char *name; // component name; "" for a caption written beside a field
    const char *text;
};

// The login screen (TfrmGiris).
const Caption kLogin[] = {
    {"TfrmGiris", "       "}, // the title: seven spaces
    {"Label1", "Kullanıcı"},
    {"Label2", "Şifre"},
    {"BitBtn1", "Programı Aç"},
    {"BitBtn2", "Kapat"},
    {"Label3", "Veritabanı"},
    {"Label4", "VERİ ID"},
    {"Label5", "VERİ YOLU"},
    {"Button2", "VERİYOLU DÜZENLE"},
    // The look beyond these is the station's own.
    {"Label6", "Etiket Programı"},
    {"CapsLockNotice", "BÜYÜK HARF AÇIK"},
};
const char *const kLoginValues[] = {"Image1", "Label13"}; // logo, the maker's web address

// The main screen (TfrmBarkod), every area.
const Caption kMain[] = {
    {"TfrmBarkod", "Barkod  Yaz"},
    {"Label1", "ORVEL BARKODLU ETİKET  VEREBİLEN KANTAR PROGRAMI"},
    // Top menu bar.
    {"Button28", "Kullanıcı İşlemler"},
    {"Button6", "Stok işlemleri "},
    {"Button7", "Printer Ayarları"},
    {"Button13", "uzunluk/adet gir (cm olarak) "},
    {"Button22", "Ağırlgı Etikete Aktar"},
    {"Button5", "Etiket Yazmak İçin Aktar "},
    {"Button32", "Menuyu kapat"},
    // Working area.
    {"GroupBox3", ""},
    {"", "Ağırlık"},
    {"Label32", "prtkpl"},
    {"", "Tutar"},
    {"Label37", "115200"},
    {"", "ÜRÜNLER"},
    {"", "Stok Adı"},
    {"", " Barkod"},
    {"", "Satış Fiyatı"},
    {"", "Satış Türü"},
    {"", "Stok Mevcutu"},
    {"", "İŞLEM TÜRÜ"},
    {"Button1", "Ada Göre ürün ara"},
    {"Button4", "Barkoda Göre ürün  Ara"},
    {"", "Elle girilen agırlık"},
    {"", "Agırlık"},
    {"", "Tutar"},
    {"", "uzunluk/adet"},
    {"Button12", "Ağırlık Gir"},
    {"Button9", "&Teraziye Baglan  (f6)"},
    {"Button10", "Bağlantıyı Kes"},
    {"Button36", "Terazi bağlantı ayar ekranını aç"},
    {"Button23", "Tartı  Ekranı Aç"},
    {"Label54", "Deger gönder kapalı"},
    {"Button14", "&Yazdır  (f8)"},
    {"Button16", "&Kaydet  (f7)"},
    {"Button17", "Raporlar"},
    {"Button33", "Menüyü aç"},
    {"Button34", "Etiket ayar ekranı aç"},
    {"BitBtn3", "Kapat"},
    {"BitBtn1", "Yazdır"},
    // Sending panel.
    {"Label33", "Terazi Gönderme ekranı"},
    {"Button20", "Teraziye Değer Gönder"},
    {"Button29", " Gönderme ekranı gönder"},
    {"Button21", "Teraziye Gönderme ekranını Ac-Kapat"},
    {"Button8", "Comport Setup Ayarları"},
    {"Button31", "PANELİ KAPAT"},
    // Scale settings panel.
    {"Label40", "önce düzenle tuşuna basın  sonra kaydedin"},
    {"", "Gönder"},
    {"", "Adı"},
    {"", "comport baudrate"},
    {"", "comport No"},
    {"", "TERAZİ SEÇ"},
    {"", "Bu kasanın portu"},
    {"Button24", "Düzenle"},
    {"Button25", "Kaydet"},
    {"Button26", "Kapat"},
    // Fields panel.
    {"GroupBox1", "Alanlar"},
    {"", "Barkod"},
    {"", "Stok Kodu"},
    {"", "Stok Adı"},
    {"", "Fiyat"},
    {"", "adet/Ağırlık"},
    {"", "Mesaj"},
    {"CheckBox1", "Saat Tarih"},
    {"CheckBox2", "Stok Adı"},
    {"CheckBox3", "Fiyat+mesaj"},
    {"CheckBox4", "Ağırlık"},
    {"BitBtn5", "Etiket önizleme"},
    {"Button3", "Bilgileri Sil"},
    {"BitBtn2", "Etiket Ayar Ekranı"},
    {"CheckBox6", "Sürekli gönder"},
    {"", "Bağlı Terazi"},
    {"", "Tartı aleti Nokta Yeri"},
    {"", "Terazi Bağlantı durumu"},
    {"CheckBox5", "Terazili"},
    {"", "Kullanıcı Adı"},
    {"", "SAAT"},
    {"", "TAKViM"},
    {"Button35", "Paneli Kapat"},
    // Hidden settings group (never shown).
    {"GroupBox2", ""},
    {"", "Etiket boyu"},
    {"", "Barkod Tipi"},
    {"", "Kolon Sayısı"},
    {"", "Adet"},
    // The look beyond these is the station's own: captions of the boxes the
    // window names only by role, and the heading of the label switches.
    {"", "Barkod ön eki"},
    {"", "Baud hızı"},
    {"", "Etikete basılacaklar"},
};
// The title line and the web address, the amount display, the clocks, the logo, the lamp.
const char *const kMainValues[] = {"Label2", "Label3", "Label11", "Label44", "Label47", "Label52", "Image1", "ComLed1",
                                   "Label55", "Label56"}; // Label55: the scale line's state in words, empty until it
                                                          // changes; Label56: the journal's line, empty without one

// The product entry screen (TFrmStok).
const Caption kProduct[] = {
    {"FrmStok", "YENİ ÜRÜN GİR ORVEL YAZILIM "},
    {"Label13", "ÜRÜNLER"},
    {"Label1", "ÜRÜN BARKODU"},
    {"Label2", "ÜRÜN ADI"},
    {"Label3", "ALIŞ FİYATI"},
    {"Label4", "SATIŞ FİY1"},
    {"Label5", "SATIŞ FİY2"},
    {"Label6", "SATIŞ TÜRÜ"},
    {"Label7", "MİN STOK"},
    {"Label8", "Max Stok"},
    {"Label9", "STOK MEVCUT"},
    {"Label10", "KDV"},
    {"Label11", "STOK GRUBU"},
    {"Button1", "ÜRÜN GİR"},
    {"Button5", "KAYDET"},
    {"BitBtn1", "KAPAT"},
    {"GroupBox1", ""},
    {"Button2", "Stok mevcutlarını sıfırla"},
    {"Button3", "Tüm eksi stokları sıfırla"},
    {"Button4", "Stok degerini hesapla"},
    {"Label12", "Stok degeri"},
    {"Button6", "Stogu komple sil"},
    {"Label14",
     "ÜRÜN GİRİŞLERİNDE MUTLAKA  STOK GRUBUNA KADAR GELİP ENTERLA ÇIKIŞ YAPIN . PROGRAM SİZE YENİ KAYIT GİRİP "
     "GİRMEYEÇEGİNİZ SORAR . SATIŞ TÜRÜ ÇOK ÖNEMLİ NORMAL ÜRÜNLERDE ADETL,İ OLMALI ELMA GİBİ KIYMAGİBİ KİLO İLE "
     "SATILAN ÜRÜNLERDE KİLO OLMALI STOK MEVCUTU GRAM OLARAK GİRİLMELİ. BARKOD 5 HANE OLMALI. ÖRNEGİN 10101 GİBİ . "
     "ÇIVATA GİBİ BİR TORBADA300 ADET SATILAN ÜRÜNLERDE SAYIM OLMALI. SAYIM OLARAK AYARLANAN ÜRÜNLERİNDE BARKODU 5 "
     "HANE OLMALI. BARKOD FORMUNDA BU KİLO İLE SAYIMİLE AYARLANAN ÜRÜNLERİ SEÇTİGİNİZ ZAMAN KİLO GİR, ADETGİR TUŞUNA "
     "BASINCA SİZDEN MALIN GRAMI , ADETİ ALINIR BARKOD OTOMATİK OLARAK HAZIRLANIR. "},
};

// The reports screen (TForm2); its title is the station's own.
const Caption kReports[] = {
    {"TForm2", "Raporlar"},
    {"Label1", "Başlangıç Tarihi"},
    {"Label2", "Geçerli Tarih(Bitiş)"},
    {"Label3", "Başlangış Tarihi"},
    {"Label5", "Geçerli Tarih"},
    {"Button1", "Tüm Kayıtlar"},
    {"Button2", "Tarihe göre"},
    {"Button3", "İki tarih arası"},
    {"Button4", "Ürün adına göre"},
    {"Button5", "Personele Göre"},
    {"Button6", "Ürün adına göre İTA"},
    {"Button7", "Personele göre İTA"},
    {"Button8", "Tüm Kayıtları Sil"},
    {"Button9", "Boş Excel Sayfası"},
    {"Button10", "Excele Aktar"},
    {"Button11", "Yazdır"},
    {"BitBtn1", "Kapat"},
};
// The start-date, current-date, clock and listing mode texts.
const char *const kReportsValues[] = {"Label4", "Label6", "Label7", "Label8"};

// The user accounts screen (TForm3).
const Caption kAccounts[] = {
    {"TForm3", "Kullanıcı İşlemleri"},
    {"Label1", "Kullanıcı adı"},
    {"Label2", "Şifre"},
    {"Button1", "Yeni Kayıt"},
    {"Button2", "Düzenle"},
    {"Button3", "Sil"},
    {"Button4", "Kaydet"},
    {"Button5", "Kapat"},
    // The station's own.
    {"", "Programa giriş yapabilecek kullanıcılar"},
    {"CapsLockNotice", "BÜYÜK HARF AÇIK"},
};

// The label layout window (TfrmAyar).
const Caption kLayout[] = {
    {"TfrmAyar", "Ayarlar"},
    {"", "Barkod Genişlik"},
    {"", "Barkod Yükseklik"},
    {"", "Soldan Uzaklık (X)"},
    {"", "Üstten Uzaklık (Y)"},
    {"", "Etiket"},
    {"", "Tarih Saat"},
    {"", "Stok Adı"},
    {"", "Fiyat+mesaj"},
    {"", "Barkod"},
    {"", "Agırlık+tutar"},
    {"Button1", "Kaydet"},
    {"Button2", "Kapat"},
};
const char *const kLayoutValues[] = {"Label1"}; // what would not print, under the label's drawing

// The caption a control shows, or false when it shows none.
bool captionOf(QWidget *w, QString *text)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        *text = l->text();
        return true;
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        *text = g->title();
        return true;
    }
    // Navigator buttons show glyphs; a grid's corner button shows nothing.
    if (qobject_cast<QToolButton *>(w) || w->inherits("QTableCornerButton"))
        return false;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        *text = b->text();
        return true;
    }
    return false;
}

// Walks `window` and gives every difference from its table.
QStringList compareCaptions(QWidget *window, const Caption *table, size_t n, const char *const *values, size_t m)
{
    QStringList problems;
    QHash<QString, QString> named;
    QStringList beside;
    for (size_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(table[i].name), text = QString::fromUtf8(table[i].text);
        if (name.isEmpty())
            beside << text;
        else
            named.insert(name, text);
    }
    QStringList valueNames;
    for (size_t i = 0; i < m; ++i)
        valueNames << QString::fromLatin1(values[i]);

    const QString windowName = window->objectName();
    if (!named.contains(windowName))
        problems << QStringLiteral("no title in the table for %1").arg(windowName);
    else if (window->windowTitle() != named.take(windowName))
        problems << QStringLiteral("title [%1]").arg(window->windowTitle());

    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        QString text;
        if (w->window() != window || w->objectName().startsWith(QLatin1String("qt_")) || !captionOf(w, &text))
            continue;
        const QString name = w->objectName();
        if (valueNames.contains(name))
            continue;
        if (name.isEmpty()) {
            if (!beside.removeOne(text))
                problems << QStringLiteral("caption [%1] is not in the table").arg(text);
        } else if (!named.contains(name)) {
            problems << QStringLiteral("%1 [%2] is not in the table").arg(name, text);
        } else if (const QString expected = named.take(name); expected != text) {
            problems << QStringLiteral("%1 shows [%2], not [%3]").arg(name, text, expected);
        }
    }
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        problems << QStringLiteral("%1 [%2] is missing").arg(it.key(), it.value());
    for (const QString &text : std::as_const(beside))
        problems << QStringLiteral("caption [%1] is missing").arg(text);
    return problems;
}

template <size_t N, size_t M>
QStringList compareCaptions(QWidget *window, const Caption (&table)[N], const char *const (&values)[M])
{
    return compareCaptions(window, table, N, values, M);
}
template <size_t N>
QStringList compareCaptions(QWidget *window, const Caption (&table)[N])
{
    return compareCaptions(window, table, N, nullptr, 0);
}

} // namespace

class CaptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWindowShowsItsCaptions()
    {
        StationWindows f;
        QVERIFY(f.start());
        QCOMPARE(compareCaptions(f.login(), kLogin, kLoginValues).join(QLatin1Char('\n')), QString());
        QVERIFY(f.logIn());
        QCOMPARE(compareCaptions(f.main(), kMain, kMainValues).join(QLatin1Char('\n')), QString());

        QWidget *product = f.station->window(QStringLiteral("TFrmStok"));
        product->show(); // as "Stok işlemleri " shows it, without waiting here
        QVERIFY(QTest::qWaitForWindowExposed(product));
        QCOMPARE(compareCaptions(product, kProduct).join(QLatin1Char('\n')), QString());
        // "KAYDET", shown by the new-product prompt, with its caption.
        f.scripted.answerText(QStringLiteral("10101"));
        QTest::mouseClick(product->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
        auto *save = product->findChild<QPushButton *>(QStringLiteral("Button5"));
        QVERIFY(save->isVisible());
        QCOMPARE(save->text(), QStringLiteral("KAYDET"));
        product->hide();

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button17")), Qt::LeftButton);
        QWidget *reports = f.station->window(QStringLiteral("TForm2"));
        QTRY_VERIFY(reports->isVisible());
        QCOMPARE(compareCaptions(reports, kReports, kReportsValues).join(QLatin1Char('\n')), QString());

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button33")), Qt::LeftButton);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button28")), Qt::LeftButton);
        QWidget *accounts = f.station->window(QStringLiteral("TForm3"));
        QTRY_VERIFY(accounts->isVisible());
        QCOMPARE(compareCaptions(accounts, kAccounts).join(QLatin1Char('\n')), QString());

        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button34")), Qt::LeftButton);
        QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        QWidget *layout = f.main()->findChild<QWidget *>(QStringLiteral("TfrmAyar"));
        QVERIFY(layout);
        QCOMPARE(compareCaptions(layout, kLayout, kLayoutValues).join(QLatin1Char('\n')), QString());
    }

    // The boxes' own buttons, as the operator reads them, whether or not Qt's
    // translation is installed: a message box "Tamam", a question "Evet" and
    // "Hayır", an input box and a password box "Tamam" and "İptal".
    void everyBoxShowsItsButtons()
    {
        StationWindows f(true);
        QVERIFY(f.start());
        QStringList shown; // per box: its class, then its visible buttons' captions
        auto record = [&shown](QWidget *box) {
            QStringList captions;
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->isVisibleTo(box))
                    captions << b->text().remove(QLatin1Char('&'));
            captions.sort();
            shown << QString::fromLatin1(box->metaObject()->className()) + QLatin1Char(' ')
                         + captions.join(QLatin1Char(','));
        };
        {
            // "VERİYOLU DÜZENLE": an input box, a message box, a question.
            testing::BoxDriver boxes;
            boxes.inspect(record).inspect(record).inspect(record);
            boxes.type(QStringLiteral("./Sunvora.fdb")).enter().press(QStringLiteral("Hayır"));
            QTest::mouseClick(f.loginControl<QPushButton>(QStringLiteral("Button2")), Qt::LeftButton);
            QVERIFY(boxes.done());
        }
        QVERIFY(f.logIn());
        {
            // "Tüm Kayıtları Sil": the password box, left with Escape.
            QTest::mouseClick(f.mainControl<QPushButton>(QStringLiteral("Button17")), Qt::LeftButton);
            QWidget *reports = f.station->window(QStringLiteral("TForm2"));
            QTRY_VERIFY(reports->isVisible());
            testing::BoxDriver boxes;
            boxes.inspect(record);
            QTest::mouseClick(reports->findChild<QPushButton *>(QStringLiteral("Button8")), Qt::LeftButton);
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("QInputDialog Tamam,İptal"), QStringLiteral("QMessageBox Tamam"),
                                     QStringLiteral("QMessageBox Evet,Hayır"), QStringLiteral("QDialog Tamam,İptal")}));
    }
};

QTEST_MAIN(CaptionsTest)
#include "captions_test.moc"
