// The real product entry window, offscreen, on a real embedded database.
#include "catalogue/view/frmstok.h"
#include "catalogue_db.h"
#include "core/dialogs.h"
#include "core/view/qtdialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::catalogue;
using namespace velmora::catalogue::frmstok;

// Drives the window through keys and clicks and then checks three places: what the widgets show,
// what the dialogs recorded and what a second connection finds committed. init gives each test,
// and each data row, its own database; the test adds its products and then calls open, which
// builds the window on them. Names such as Name or Purchase are the widgets' object names, used
// both to find a widget and to compare the focus.
class FrmStokTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueDb> db;
    // Answers are set before the action that asks for them, because the dialog is answered inside
    // that action. shown() records dialogs of every kind in order, while messages() leaves the
    // questions out. One object serves all tests, so init has to clear it.
    ScriptedDialogs dialogs;
    // Declared after db, so it is destroyed first even without cleanup: the window works on the
    // data that db owns.
    std::unique_ptr<TFrmStok> form;

    // Finds a widget by object name. It needs an open window and gives null for an unknown name,
    // which most callers would dereference at once.
    QWidget *w(const QString &name) { return form->findChild<QWidget *>(name); }
    // The focus of the whole application, or an empty string while none of its windows is active.
    // Tests that open real boxes ask form->focusWidget() instead, which keeps its value while
    // another window is active.
    QString focused() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
    // Takes the dialogs as a parameter so that a test can run the window with real message boxes
    // instead of the scripted ones.
    void open(OperatorDialogs &d)
    {
        form = std::make_unique<TFrmStok>(*db->data, d);
        form->show();
        // Until the window is active there is no focus widget, and the focus checks and typeEnter
        // would find nothing.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Types into whatever has the focus and presses Enter there, so a row of calls follows the
    // window's own order of fields. An empty text presses Enter alone and passes the field by.
    void typeEnter(const QString &text)
    {
        QWidget *f = QApplication::focusWidget();
        QVERIFY(f);
        if (!text.isEmpty())
            QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
    }

private Q_SLOTS:
    void init()
    {
        db = std::make_unique<CatalogueDb>();
        // Answers left over from one test would otherwise be given to the next one's dialogs.
        dialogs.clear();
    }
    void cleanup()
    {
        // The window goes before the database it works on; the CatalogueDb destructor then closes
        // the reader and the working data.
        form.reset();
        db.reset();
    }

    // Checks the window as it stands before a product is begun: texts, lengths, the hidden save
    // button and the way Tab takes.
    void opensWithItsTextsAndOrder()
    {
        db->addProducts({{1, "10101", "ELMA", "KİLO", 1, 1}});
        open(dialogs);
        QCOMPARE(form->windowTitle(), QStringLiteral("YENİ ÜRÜN GİR ORVEL YAZILIM "));
        QVERIFY(form->isModal());
        QVERIFY(!w(Save)->isVisible());
        QCOMPARE(focused(), NewProduct);
        QCOMPARE(qobject_cast<QLabel *>(w(Instructions))->text(), ProductEntry::instructionText());
        QCOMPARE(w(NewProduct)->toolTip(), QStringLiteral("tıklayın kaydetmek istediginiz ürünün barkodunu okutun"));
        QCOMPARE(w(ZeroAll)->toolTip(), QStringLiteral("tüm ürünlerin stok mevcutlarını sufırlar"));
        QCOMPARE(qobject_cast<QLineEdit *>(w(Barcode))->maxLength(), 22);
        QCOMPARE(qobject_cast<QLineEdit *>(w(Name))->maxLength(), 32);

        // Tab from the name field walks the screen's order, passing by the
        // barcode, "MİN STOK" and the hidden "KAYDET", and comes round again.
        w(Name)->setFocus();
        // The starting field and 15 Tabs make 16 entries, the last of them the name field again,
        // so a field too many or too few shows up as a difference.
        QStringList seen{focused()};
        for (int i = 0; i < 15; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << focused();
        }
        // The save button has a place in the order but is hidden here, and Tab does not stop on
        // hidden widgets. The name is added at the end for the step that closes the round.
        QStringList expected = ProductEntry::tabOrder();
        expected.removeAll(Save);
        expected << Name;
        QCOMPARE(seen, expected);
    }

    // One product from the barcode prompt to the committed row, with Enter alone moving between
    // the fields.
    void keyboardEntryWithEnter()
    {
        open(dialogs);
        // The prompt opens while the click is being handled, so its answer has to be ready before
        // the click.
        dialogs.answerText(QStringLiteral("10101"));
        QTest::mouseClick(w(NewProduct), Qt::LeftButton);
        QVERIFY(w(Save)->isVisible());
        // Waits for the focus to arrive; the moves made by Enter further down are complete when
        // the key returns.
        QTRY_COMPARE(focused(), Name);
        typeEnter(QStringLiteral("elma"));
        // The name is turned to capitals while it is typed.
        QCOMPARE(qobject_cast<QLineEdit *>(w(Name))->text(), QStringLiteral("ELMA"));
        QCOMPARE(focused(), Purchase);
        typeEnter(QStringLiteral("1x0"));
        // The letter is dropped and the digits around it stay, "1x0" giving "10".
        QCOMPARE(qobject_cast<QLineEdit *>(w(Purchase))->text(), QStringLiteral("10"));
        // Goes into the first sale price. The comma is the decimal sign, and the row checked below
        // holds 12.5.
        typeEnter(QStringLiteral("12,5"));
        typeEnter(QString());                 // sale price 2
        QCOMPARE(focused(), SaleType);
        typeEnter(QStringLiteral("kilo"));
        QCOMPARE(focused(), MaxStock);        // "MİN STOK" is passed by
        typeEnter(QString());
        // The empty Enter before this passed the maximum stock, so 2500 lands in the stock field,
        // stored as STOK_MEVCUTU.
        typeEnter(QStringLiteral("2500"));
        QCOMPARE(focused(), Vat);
        typeEnter(QStringLiteral("18"));
        QCOMPARE(focused(), Group);
        // Set before the group is typed, because Enter there saves and then asks at once whether
        // another product follows.
        dialogs.answerNo();
        typeEnter(QStringLiteral("meyve"));   // leaving the group stores the product

        QCOMPARE(dialogs.shown().back().text, QStringLiteral("Yeni Kayıt Girecekmisiniz"));
        // After "no" the focus goes back to the button that begins a product, and the save button
        // is hidden again.
        QTRY_COMPARE(focused(), NewProduct);
        QVERIFY(!w(Save)->isVisible());
        // Read through the second connection, so a row that was written but not committed would be
        // missing.
        const auto rows = db->committed();
        QCOMPARE(int(rows.size()), 1);
        const QVariantMap &r = rows[0];
        // The first product in an empty table gets number 1.
        QCOMPARE(r.value("STK_IDN").toInt(), 1);
        QCOMPARE(r.value("STK_ADI").toString(), QStringLiteral("ELMA"));
        QCOMPARE(r.value("STK_ALIS").toDouble(), 10.0);
        QCOMPARE(r.value("STK_SATIS").toDouble(), 12.5);
        // The second price was passed by with an empty Enter and has to come back without a value,
        // not as 0.
        QVERIFY(!r.value("STKSATIS2").isValid());
        // "kilo" is stored with the Turkish dotted capital İ; the group two checks below keeps its
        // small letters.
        QCOMPARE(r.value("SATISTURU").toString(), QStringLiteral("KİLO"));
        QCOMPARE(r.value("STOK_MEVCUTU").toDouble(), 2500.0);
        QCOMPARE(r.value("KDV").toDouble(), 18.0);
        QCOMPARE(r.value("STK_GRUBU").toString(), QStringLiteral("meyve"));
        // The question about a next product does not count here, as it is in shown() only.
        QCOMPARE(dialogs.messages(), QStringList());

        // Enter on the focused "ÜRÜN GİR" starts the next product.
        dialogs.answerCancel();
        // The cancel set just before ends the barcode prompt that this key opens, so no second
        // product is begun.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs.shown().back().kind, ShownDialog::Input);
        QCOMPARE(dialogs.shown().back().caption, QStringLiteral("barkod girişi"));
    }

    // Names typed letter by letter or pasted into "ÜRÜN ADI": what the field
    // shows afterwards is what the database holds after the save, and a text
    // the code page cannot hold is refused as a whole with one message
    // naming the field and the character as the operator sees it.
    void namesStoreAsTheyShow_data()
    {
        // The order of the columns is the order of the values in each row, and the names are those
        // that QFETCH asks for.
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refused"); // the character the message names; empty: no message
        // Typed, each character is judged alone, so "ELMA " stays and only the emoji is refused.
        // Pasted, the text is one piece, and the next row leaves the field empty.
        QTest::newRow("emoji typed") << QStringLiteral("ELMA 🍎") << false << QStringLiteral("ELMA ") << QStringLiteral("🍎");
        QTest::newRow("emoji pasted") << QStringLiteral("KAHVE ☕") << true << QString() << QStringLiteral("☕");
        // Two code points that the operator sees as one character; the message has to name both
        // together.
        QTest::newRow("emoji with skin tone pasted") << QStringLiteral("EL 👍🏽") << true << QString() << QStringLiteral("👍🏽");
        // S followed by a combining cedilla becomes the single letter Ş, which the code page
        // holds.
        QTest::newRow("decomposed Ş pasted") << QStringLiteral("S\u0327EKER") << true << QStringLiteral("ŞEKER") << QString();
        QTest::newRow("decomposed Ş typed") << QStringLiteral("S\u0327EKER") << false << QStringLiteral("ŞEKER") << QString();
        QTest::newRow("decomposed small ğ pasted, turned upper") << QStringLiteral("dog\u0306an") << true << QStringLiteral("DOĞAN") << QString();
        // None of these letters fits, and the message names just the first.
        QTest::newRow("Greek pasted") << QStringLiteral("ΓΑΛΑ") << true << QString() << QStringLiteral("Γ");
        QTest::newRow("Arabic pasted") << QStringLiteral("تمر") << true << QString() << QStringLiteral("ت");
        QTest::newRow("euro sign typed") << QStringLiteral("ÇAY €") << false << QStringLiteral("ÇAY €") << QString();
        // 6 Turkish letters, a space and the 25 letters A to Y make 32. The width counts
        // characters: in UTF-8 the Turkish letters would take two bytes each.
        QTest::newRow("32 letters, the column's width") << QStringLiteral("ÇĞİÖŞÜ ABCDEFGHIJKLMNOPQRSTUVWXY")
                                                        << true << QStringLiteral("ÇĞİÖŞÜ ABCDEFGHIJKLMNOPQRSTUVWXY") << QString();
    }
    void namesStoreAsTheyShow()
    {
        QFETCH(QString, input);
        QFETCH(bool, pasted);
        QFETCH(QString, stored);
        QFETCH(QString, refused);
        open(dialogs);
        dialogs.answerText(QStringLiteral("10101"));
        QTest::mouseClick(w(NewProduct), Qt::LeftButton);
        QTRY_COMPARE(focused(), Name);
        auto *name = qobject_cast<QLineEdit *>(w(Name));
        // Only what is said from here on belongs to the input under test.
        const int before = dialogs.messages().size();
        if (pasted) {
            QApplication::clipboard()->setText(input);
            QTest::keySequence(name, QKeySequence::Paste);
        } else {
            // One key a character, as a keyboard or an input method gives it:
            // an emoji comes as one key whose text is its two UTF-16 units.
            for (const char32_t c : input.toUcs4())
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
        }
        const QStringList said = dialogs.messages().mid(before);
        if (refused.isEmpty()) {
            QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('|'))));
        } else {
            // One message for the whole text, even where several characters are refused.
            QCOMPARE(said.size(), 1);
            QVERIFY2(said[0].contains(QStringLiteral("\"ÜRÜN ADI\"")), qPrintable(said[0]));
            // With the quotation marks around it, a message naming only half of an emoji with its
            // skin tone does not match.
            QVERIFY2(said[0].contains(QLatin1Char('"') + refused + QLatin1Char('"')), qPrintable(said[0]));
        }
        QCOMPARE(name->text(), stored);

        // Stored with the save; an empty name stores nothing.
        if (stored.isEmpty())
            QTest::keyClicks(name, QStringLiteral("YEDEK"));
        // A save without a sale type would open that list instead of storing the product.
        QTest::keyClicks(w(SaleType), QStringLiteral("adet"));
        dialogs.answerNo();
        QTest::mouseClick(w(Save), Qt::LeftButton);
        const auto rows = db->committed();
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].value("STK_ADI").toString(), stored.isEmpty() ? QStringLiteral("YEDEK") : stored);
        // The save must not alter the shown name either: field and row are equal afterwards,
        // trailing space included.
        QCOMPARE(name->text(), rows[0].value("STK_ADI").toString());
    }

    // A missing sale type stops the save: one message, the list opened for the operator, and no
    // row in the database.
    void saveWithoutSaleTypeOpensTheList()
    {
        open(dialogs);
        dialogs.answerText(QStringLiteral("10101"));
        QTest::mouseClick(w(NewProduct), Qt::LeftButton);
        QTest::keyClicks(w(Name), QStringLiteral("ELMA"));
        QTest::mouseClick(w(Save), Qt::LeftButton);
        auto *combo = qobject_cast<QComboBox *>(w(SaleType));
        QTRY_VERIFY(combo->view()->isVisible());
        // Closes the list before the remaining checks, so that it is not still open when the
        // window is destroyed.
        combo->hidePopup();
        QVERIFY(db->committed().empty());
        QCOMPARE(dialogs.messages().size(), 1);
    }

    // Escape has to close the window with Accepted, where a plain QDialog would report Rejected,
    // and reload the product list on the way.
    void escapeClosesAndReloadsTheList()
    {
        db->addProducts({{1, "1", "A", "ADET", 1, 1}});
        // Gives the list a filter of its own, so the reload runs on the statement set here and not
        // on the default one.
        db->data->qb.setSelectSql(QStringLiteral("select * from stok where SATISTURU='ADET'"));
        db->data->qb.open();
        open(dialogs);
        // Changes the table without going through a dataset. The "B" expected at the end can
        // therefore come only from the reload.
        db->data->working.execute(QStringLiteral("update STOK set STK_ADI = 'B'"));
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(db->data->qb.value("STK_ADI").toString(), QStringLiteral("B"));
    }

    // With real message boxes: a box opened while a field is left must not
    // count as leaving the field the focus moved to.
    void refusedNumberKeepsTheFocusWithRealBoxes()
    {
        QtDialogs real;
        open(real);
        ScriptedDialogs prompt;
        // Begins the product on the dataset itself, because the button would open a real barcode
        // prompt and block the test.
        db->data->sm.append();
        db->data->sm.setValue("STK_IDN", 1);
        db->data->sm.setValue("STOK_BARKOD", "10101");
        // Sets the fields without keys or focus changes. The sale type is a combo box, so the cast
        // to a line edit gives null and the other branch fills it.
        for (const auto &[name, text] : {std::pair{Name, "ELMA"}, {Purchase, "1"}, {Sale1, "2"}, {SaleType, "ADET"}})
            qobject_cast<QLineEdit *>(w(name)) ? qobject_cast<QLineEdit *>(w(name))->setText(QString::fromUtf8(text))
                                               : qobject_cast<QComboBox *>(w(name))->setEditText(QString::fromUtf8(text));
        w(Vat)->setFocus();
        QTRY_COMPARE(focused(), Vat);
        // The field lets a minus sign be typed, as a number may begin with it; alone it is not a
        // number, which shows only when the field is left.
        QTest::keyClicks(w(Vat), QStringLiteral("-"));

        QStringList boxes;
        QTimer closer;
        // A real box runs its own event loop inside the key press below, so the test cannot go on
        // until something closes it. The timer runs in that loop and does so.
        connect(&closer, &QTimer::timeout, this, [&] {
            // The product window is modal as well; the cast lets only message boxes through.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->text();
                // A box without an OK button, such as a question, is rejected, so that an
                // unexpected one is recorded and does not hang the test.
                box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
            }
        });
        closer.start(20);
        QTest::keyClick(w(Vat), Qt::Key_Return);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0], QStringLiteral("'-' geçerli bir sayı değil"));
        // Asks the window and not the application, since the box may have taken the activation
        // away for a moment.
        QTRY_COMPARE(form->focusWidget()->objectName(), Vat);
        // Five rounds of the 20 ms timer, enough for a second box to be seen and counted.
        QTest::qWait(100);
        QCOMPARE(boxes.size(), 1); // no question: the group field was never left
        QVERIFY(db->committed().empty());
        // The refused number leaves the product as it was, still being entered and not stored.
        QCOMPARE(db->data->sm.state(), store::Dataset::State::Insert);
        closer.stop();
    }

    // A box from elsewhere (F8 on the main screen, say) while the operator is
    // in the group field does not leave the field: nothing is stored.
    void anotherWindowsBoxDoesNotLeaveTheField()
    {
        open(dialogs);
        dialogs.answerText(QStringLiteral("10101"));
        QTest::mouseClick(w(NewProduct), Qt::LeftButton);
        QTRY_COMPARE(focused(), Name);
        QTest::keyClicks(w(Name), QStringLiteral("ELMA"));
        // The group is the field whose leaving stores the product, so a focus loss wrongly taken
        // for leaving it would save here.
        w(Group)->setFocus();
        QTRY_COMPARE(focused(), Group);
        const size_t shownBefore = dialogs.shown().size();

        // Set before the box is opened, because exec() returns only once the box is closed.
        QTimer::singleShot(50, this, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->accept();
        });
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Etiket"), QStringLiteral("elsewhere"), QMessageBox::Ok);
        box.exec();

        // Compares counts, since the barcode prompt from the start of the test is already
        // recorded.
        QCOMPARE(dialogs.shown().size(), shownBefore); // no save step, no question
        QCOMPARE(db->data->sm.state(), store::Dataset::State::Insert);
        QCOMPARE(form->focusWidget()->objectName(), Group);
    }

    // Counts the row changes of the product dataset by the cursor shown at that moment. The busy
    // cursor has to cover the whole walk and be gone afterwards.
    void busyCursorWhileTheCatalogueIsWalked()
    {
        std::vector<Product> products;
        // Stocks from 1 to 20, so that no product is at zero before the walk and the later value
        // of 0 proves that they were changed.
        for (int i = 1; i <= 20; ++i)
            products.push_back({i, QString::number(i), QStringLiteral("P%1").arg(i), "ADET", double(i), 1});
        db->addProducts(products);
        open(dialogs);
        int busyRows = 0, idleRows = 0;
        // The condition picks one of the two counters, and the increment behind the bracket
        // applies to the one picked.
        connect(&db->data->sm, &store::Dataset::currentRowChanged, this, [&] {
            (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor ? busyRows
                                                                                                          : idleRows)++;
        });
        // Confirms the question that comes before all stocks are set to zero.
        dialogs.answerYes();
        QTest::mouseClick(w(ZeroAll), Qt::LeftButton);
        QCOMPARE(dialogs.messages().last(), QStringLiteral("işlem bitti"));
        // At least one row change for each of the 20 products; moves before or after the walk may
        // add more.
        QVERIFY(busyRows >= 20);
        QCOMPARE(idleRows, 0);
        QVERIFY(!QApplication::overrideCursor());

        QTest::mouseClick(w(StockValue), Qt::LeftButton);
        // The prices are all 1, so a stock left over anywhere would make the sum larger than 0.
        QCOMPARE(qobject_cast<QLineEdit *>(w(StockValueBox))->text(), QStringLiteral("0"));
        QTRY_COMPARE(focused(), NewProduct);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Messages name no internal names: the stock value box left while the
    // product is only browsed says so in Turkish.
    void leavingTheStockValueWhileBrowsingSaysSoInTurkish()
    {
        db->addProducts({{1, "10101", "ELMA", "KİLO", 1, 1}});
        open(dialogs);
        QTest::mouseClick(w(StockValueBox), Qt::LeftButton);
        QTRY_COMPARE(focused(), StockValueBox);
        QTest::keyClicks(w(StockValueBox), QStringLiteral("5"));
        QTest::keyClick(w(StockValueBox), Qt::Key_Tab);
        // Compares the whole list, so a second message would fail as well. The window opens on a
        // stored product, and typing into this box does not begin an edit.
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Kayıt düzenleme durumunda değil")});
        QCOMPARE(dialogs.shown().size(), size_t(1)); // no question: nothing was stored
    }

    // A database set read-only: the save says so in Turkish, the engine's
    // text after it; nothing is stored.
    void savingOnAReadOnlyDatabaseSaysSoInTurkish()
    {
        db->addProducts({{1, "10101", "ELMA", "KİLO", 1, 1}});
        // Changing the mode needs the database to itself, so the working connection is closed
        // first. The reader is not open yet either: committed() opens it on first use, and calling
        // it before this point would keep a connection.
        db->data.reset();
        QProcess gfix;
        // The engine's own command line tool, which has to be on the path.
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                           QStringLiteral("SYSDBA"), db->path});
        QVERIFY(gfix.waitForFinished(30000));
        QCOMPARE(gfix.exitCode(), 0);
        // A new working connection, which now meets the read-only database; the window is built on
        // it afterwards.
        db->data = std::make_unique<store::StationData>();
        db->data->openWorking(db->path, {});
        open(dialogs);
        dialogs.answerText(QStringLiteral("20202"));
        QTest::mouseClick(w(NewProduct), Qt::LeftButton);
        QTRY_COMPARE(focused(), Name);
        // In the order of the fields: name, purchase 3, first price 6, second price empty, sale
        // type, maximum stock empty, stock 10, VAT 8. The minimum stock is not among them, as
        // Enter passes it by.
        for (const char *text : {"ARMUT", "3", "6", "", "ADET", "", "10", "8"})
            typeEnter(QString::fromUtf8(text));
        QCOMPARE(focused(), Group);
        // Enter in the group field starts the save, which is where the engine refuses.
        typeEnter(QStringLiteral("meyve"));
        const QStringList messages = dialogs.messages();
        QCOMPARE(messages.size(), 1);
        // The operator's sentence has to be the first line by itself; the engine's own text may
        // follow on the lines after it.
        const QStringList lines = messages[0].split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("Veritabanı salt okunur: değişiklik kaydedilemedi"));
        QVERIFY2(messages[0].contains(QStringLiteral("attempted update on read-only database")), qPrintable(messages[0]));
        // Only the product added at the start is there.
        QCOMPARE(int(db->committed().size()), 1);
    }

    // Browsing with the navigator shows each product's values as the operator
    // reads them (decimal comma); typing into a browsed product edits it, the
    // navigator's cancel puts the stored value back; leaving the group field
    // while only browsing says so in Turkish and stores nothing.
    void browsingShowsTheRowAndTypingEditsIt()
    {
        db->addProducts({{1, "10101", "ELMA", "KİLO", 2500.5, 12.75}, {2, "20202", "ARMUT", "ADET", 3, 4}});
        open(dialogs);
        // Presses a navigator button as the operator does; a button that is missing or hidden
        // fails the check first.
        auto nav = [this](ProductEntry::NavigatorButton b) {
            auto *t = w(ProductEntry::navigatorButtonName(b));
            QVERIFY(t);
            QVERIFY(t->isVisible());
            QTest::mouseClick(t, Qt::LeftButton);
        };
        // Reads a field whatever its kind: line edits give their text, and the combo box gives its
        // current text.
        auto text = [this](const QString &name) {
            if (auto *e = qobject_cast<QLineEdit *>(w(name)))
                return e->text();
            return qobject_cast<QComboBox *>(w(name))->currentText();
        };
        nav(ProductEntry::NavigatorButton::First);
        QCOMPARE(text(Barcode), QStringLiteral("10101"));
        QCOMPARE(text(Name), QStringLiteral("ELMA"));
        // The stored 12.75 is shown with a decimal comma, while the whole number 4 of the next
        // product is shown without decimals.
        QCOMPARE(text(Purchase), QStringLiteral("12,75"));
        QCOMPARE(text(Stock), QStringLiteral("2500,5"));
        QCOMPARE(text(SaleType), QStringLiteral("KİLO"));
        QCOMPARE(text(Vat), QStringLiteral("8"));
        nav(ProductEntry::NavigatorButton::Next);
        QCOMPARE(text(Name), QStringLiteral("ARMUT"));
        QCOMPARE(text(Purchase), QStringLiteral("4"));

        QTest::mouseClick(w(Purchase), Qt::LeftButton);
        QTRY_COMPARE(focused(), Purchase);
        // Puts the caret behind the 4 and drops any selection, so the 5 is added to make 45 and
        // does not replace the price.
        QTest::keyClick(w(Purchase), Qt::Key_End);
        QTest::keyClicks(w(Purchase), QStringLiteral("5"));
        // Typing alone takes the dataset from browsing to editing, with no button pressed.
        QCOMPARE(db->data->sm.state(), store::Dataset::State::Edit);
        nav(ProductEntry::NavigatorButton::Cancel);
        QCOMPARE(db->data->sm.state(), store::Dataset::State::Browse);
        QCOMPARE(text(Purchase), QStringLiteral("4"));

        // Back in browsing after the cancel, so Enter in the group field has nothing to store.
        w(Group)->setFocus();
        QTRY_COMPARE(focused(), Group);
        QTest::keyClick(w(Group), Qt::Key_Return);
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Kayıt düzenleme durumunda değil")});
        QCOMPARE(dialogs.shown().size(), size_t(1)); // no question
        // The rows come ordered by STK_IDN, so index 1 is the second product, with its price
        // unchanged.
        QCOMPARE(db->committed()[1].value("STK_ALIS").toDouble(), 4.0);
    }

    // The fields Tab passes by, reached with the mouse: Tab and Enter go on
    // as from their place in the order; the barcode left empty says so and
    // keeps the focus. The navigator's delete asks first.
    void mouseOnlyFieldsAndTheNavigatorsDelete()
    {
        db->addProducts({{1, "10101", "ELMA", "KİLO", 2500, 12}, {2, "20202", "ARMUT", "ADET", 3, 4}});
        open(dialogs);
        // Both keys have to behave alike, so the same steps run once with Tab and once with Enter.
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
            QTest::mouseClick(w(Barcode), Qt::LeftButton);
            QTRY_COMPARE(focused(), Barcode);
            QTest::keyClick(w(Barcode), key);
            QCOMPARE(focused(), Name);
            QTest::mouseClick(w(MinStock), Qt::LeftButton);
            QTRY_COMPARE(focused(), MinStock);
            QTest::keyClick(w(MinStock), key);
            QCOMPARE(focused(), MaxStock);
        }
        // Leaving a filled barcode or the minimum stock asks and says nothing.
        QVERIFY(dialogs.shown().empty());

        QTest::mouseClick(w(Barcode), Qt::LeftButton);
        QTRY_COMPARE(focused(), Barcode);
        // Select all and delete empty the field by keys, as the operator would.
        QTest::keyClick(w(Barcode), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w(Barcode), Qt::Key_Delete);
        QTest::mouseClick(w(Name), Qt::LeftButton);
        QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("ürün barkodunu boş gecemezsiniz")});
        // The click on the name had already moved the focus, so its return is waited for.
        QTRY_COMPARE(focused(), Barcode);
        QTest::keyClicks(w(Barcode), QStringLiteral("30303"));
        QTest::keyClick(w(Barcode), Qt::Key_Return);
        QCOMPARE(focused(), Name);
        // Still the one message from before: with a barcode entered, the field can be left.
        QCOMPARE(dialogs.messages().size(), 1);

        auto *del = w(ProductEntry::navigatorButtonName(ProductEntry::NavigatorButton::Delete));
        // Drops the edit begun by the new barcode, so the delete starts from a browsed product.
        QTest::mouseClick(w(ProductEntry::navigatorButtonName(ProductEntry::NavigatorButton::Cancel)), Qt::LeftButton);
        // Taken after the cancel: "no" has to leave this name in place, and "yes" has to bring up
        // another one.
        const QString name = qobject_cast<QLineEdit *>(w(Name))->text();
        dialogs.answerNo();
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(dialogs.shown().back().text, QStringLiteral("Kayıt silinsin mi?"));
        QCOMPARE(dialogs.shown().back().caption, QStringLiteral("DİKKAT"));
        QCOMPARE(qobject_cast<QLineEdit *>(w(Name))->text(), name);
        dialogs.answerYes();
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(dialogs.shown().back().text, QStringLiteral("Kayıt silinsin mi?"));
        QVERIFY(qobject_cast<QLineEdit *>(w(Name))->text() != name); // the next product shows
    }
};

// Supplies main() with the QApplication that widgets need. The moc file is included after the
// class because Q_OBJECT stands in this source file and not in a header.
QTEST_MAIN(FrmStokTest)
#include "frmstok_test.moc"
