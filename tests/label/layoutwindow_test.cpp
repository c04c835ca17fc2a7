// The layout window with real widgets (offscreen).
#include "label/view/layoutwindow.h"

#include "core/dialogs.h"
#include "label/layout.h"
#include "label/labelnames.h"
#include "label/view/labeldrawing.h"
#include "label_layout_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using namespace velmora::label;

// Drives the real TfrmAyar window with QtTest key and mouse events and checks its widgets, its
// label drawing and the "Settings.ini" it reads and writes. A test puts a file in place or leaves
// it absent, opens a window with open(), acts on widgets found by object name, then reads back the
// file, m_saved and m_dialogs. The temporary folder, dialogs and counter are shared by the whole
// object, so init() resets them before each test and no test depends on another. Windows read the
// file when shown, so write() has to come before open().
class LayoutWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    // Raised by the callback open() hands to the window, so it tells a completed save from one
    // that stopped part-way.
    int m_saved = 0;

    QString path() const { return m_dir.filePath(QStringLiteral("Settings.ini")); }
    // A failed QVERIFY returns from this helper only, and the calling test runs on. The QFile
    // closes at the end of the scope, which flushes the bytes before a window reads them.
    void write(const QByteArray &b)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    // WA_DeleteOnClose deletes through deleteLater(), so the object still exists right after a
    // close and can be asked isHidden(). The caller's unique_ptr owns the window, and its
    // destructor drops a deletion still pending.
    TfrmAyar *open()
    {
        auto *w = new TfrmAyar(m_dialogs, [this] { return path(); }, [this] { ++m_saved; });
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }
    // Searches all descendants by object name and type, and gives nullptr when either does not
    // match. Many callers dereference the result at once, so renaming a widget means changing the
    // names here too.
    template <class T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // QtTest calls a slot of this name before each test function. Removing the file matters to the
    // tests that write none and expect to start from missing keys.
    void init()
    {
        QFile::remove(path());
        m_dialogs.clear();
        m_saved = 0;
    }

    void showsClampedValueAndSavesIt()
    {
        write("[Options]\nBarkod_Genislik=40\nBarkod_Yukseklik=12\nBarkodX=700\n");
        std::unique_ptr<TfrmAyar> w(open());
        QCOMPARE(w->windowTitle(), QStringLiteral("Ayarlar"));
        QCOMPARE(child<QLineEdit>(w.get(), "Edit1")->text(), QStringLiteral("40"));
        // BarkodX 700 stops at the spin field's upper limit, 500. EtiketX is missing from the
        // file, reads as 0 and is raised to the lower limit, 1.
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit9")->value(), 500);
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit1")->value(), 1);
        QTest::mouseClick(child<QPushButton>(w.get(), "Button1"), Qt::LeftButton);
        LabelLayout l;
        readLabelLayout(path(), l);
        QCOMPARE(l.BarkodX, 58); // saved as the window shows it (500), read within the label
        // The raw text is read as well because readLabelLayout brings both 700 and 500 down to 58,
        // so BarkodX alone could not show which one was saved.
        QCOMPARE(IniFile(path()).readString(kLayoutSection, QStringLiteral("BarkodX"), QString()), QStringLiteral("500"));
        QCOMPARE(l.Barkod_Yukseklik, 12);
        QCOMPARE(l.EtiketX, 1);
        QCOMPARE(m_saved, 1);
    }

    void sizeFieldsTakeThreeDigitsOnly()
    {
        std::unique_ptr<TfrmAyar> w(open());
        auto *e = child<QLineEdit>(w.get(), "Edit1");
        e->setFocus();
        // Without a file the field starts as "0", which would take up one of the three places.
        e->clear();
        QTest::keyClicks(e, QStringLiteral("4a-x5,69"));
        QCOMPARE(e->text(), QStringLiteral("456")); // letters, signs and a fourth digit refused
        // The field is full here: Backspace must still get through the digit filter, and the place
        // it frees takes the 7.
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), QStringLiteral("45"));
        QTest::keyClicks(e, QStringLiteral("7"));
        QCOMPARE(e->text(), QStringLiteral("457"));
        // Pasting brings in nothing: neither letters nor a fourth digit.
        QApplication::clipboard()->setText(QStringLiteral("12ab34"));
        // Emptied first, so that a refused paste cannot be put down to a full field. Both paste
        // shortcuts are tried, and the missing context menu closes the mouse's way to paste.
        e->clear();
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(e->text(), QString());
        QCOMPARE(e->contextMenuPolicy(), Qt::NoContextMenu);
    }

    // No file exists at the start, so its absence after the click shows that the save stopped
    // before its first key. The width is written first; an empty height would already have left
    // Barkod_Genislik in the file.
    void emptyWidthWritesNothing()
    {
        std::unique_ptr<TfrmAyar> w(open());
        child<QLineEdit>(w.get(), "Edit1")->clear();
        QTest::mouseClick(child<QPushButton>(w.get(), "Button1"), Qt::LeftButton);
        QVERIFY(!QFile::exists(path()));
        QCOMPARE(m_dialogs.messages().size(), 1);
        QCOMPARE(m_saved, 0);
    }

    void escapeAndCloseHideAndANewWindowShowsTheFile()
    {
        std::unique_ptr<TfrmAyar> first(open());
        child<QSpinBox>(first.get(), "SpinEdit2")->setValue(115);
        QTest::mouseClick(child<QPushButton>(first.get(), "Button1"), Qt::LeftButton);
        child<QSpinBox>(first.get(), "SpinEdit2")->setValue(99); // not saved
        QTest::keyClick(first.get(), Qt::Key_Escape);
        QVERIFY(first->isHidden());
        std::unique_ptr<TfrmAyar> second(open());
        // The first window is still held, so the second cannot have been given the same address.
        QVERIFY(second.get() != first.get());
        QCOMPARE(child<QSpinBox>(second.get(), "SpinEdit2")->value(), 115);
        QTest::mouseClick(child<QPushButton>(second.get(), "Button2"), Qt::LeftButton);
        QVERIFY(second->isHidden());
    }

    // An operator walks the window with the keyboard alone: Tab goes down the
    // fields in their order, a number typed past the limit is brought to it
    // when the field is left (not cut to its first digits), and Enter on a
    // focused button presses it.
    void keyboardWalkTypesPastTheLimitAndPressesWithEnter()
    {
        write("[Options]\nBarkod_Genislik=40\nBarkod_Yukseklik=12\n");
        std::unique_ptr<TfrmAyar> w(open());
        // Only an active window gives its widgets keyboard focus; before that,
        // QApplication::focusWidget() may be null.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *width = child<QLineEdit>(w.get(), "Edit1");
        width->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), width);
        QStringList order{QStringLiteral("Edit1"), QStringLiteral("Edit2")};
        for (int i = 1; i <= 12; ++i)
            order << QStringLiteral("SpinEdit%1").arg(i);
        // Edit1 stands at the end again to check that Tab wraps round: 15 names, reached with 14
        // presses.
        order << QStringLiteral("Button1") << QStringLiteral("Button2") << QStringLiteral("Edit1");
        QStringList seen{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);

        const struct {
            const char *spin;
            const char *typed;
            int shown;
        } cases[] = {{"SpinEdit9", "700", 500}, {"SpinEdit10", "0", 1}, {"SpinEdit1", "25", 25}, {"SpinEdit2", "", 1}};
        for (const auto &c : cases) {
            auto *spin = child<QSpinBox>(w.get(), c.spin);
            spin->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), spin);
            // Clears what the field showed, so the typed digits replace the old number instead of
            // joining it.
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, QString::fromLatin1(c.typed));
            // Leaving the field is what brings the number within its limits. Value and text are
            // both compared, since a spin box's text can differ from its value while it is being
            // edited.
            QTest::keyClick(spin, Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != spin);
            QCOMPARE(spin->value(), c.shown);
            QCOMPARE(spin->text(), QString::number(c.shown));
        }

        auto *save = child<QPushButton>(w.get(), "Button1");
        save->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), save);
        QTest::keyClick(save, Qt::Key_Return);
        QCOMPARE(m_saved, 1);
        const IniFile ini(path());
        QCOMPARE(ini.readString(kLayoutSection, QStringLiteral("BarkodX"), QString()), QStringLiteral("500"));
        QCOMPARE(ini.readString(kLayoutSection, QStringLiteral("BarkodY"), QString()), QStringLiteral("1"));
        QCOMPARE(ini.readString(kLayoutSection, QStringLiteral("EtiketX"), QString()), QStringLiteral("25"));

        auto *close = child<QPushButton>(w.get(), "Button2");
        close->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), close);
        QTest::keyClick(close, Qt::Key_Return);
        QVERIFY(w->isHidden());
        QVERIFY(m_dialogs.messages().isEmpty());
    }

    // The drawing's point of an element's centre.
    static QPoint centreOf(TfrmAyar *w, LabelDrawing *drawing, const QString &element)
    {
        // Item rectangles are in label millimetres, so the centre goes through toWidget() to
        // become a mouse position. An unknown element gives (-1, -1), a point outside the drawing.
        for (const LayoutPreview::Item &i : w->preview().items())
            if (i.element == element)
                return drawing->toWidget(i.rectMm.center()).toPoint();
        return QPoint(-1, -1);
    }
    // Pixels of a colour in the drawing as the window shows it: the red of
    // the marks, the blue of the printer's margins.
    static int pixelsLike(QWidget *drawing, bool red)
    {
        const QImage img = drawing->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Ranges rather than exact colours, so near shades count too. White (255, 255,
                // 255) fails the red test on green and blue, and black fails on red. The total
                // depends on the size of the grabbed image, so callers compare it with 0 or a low
                // bound.
                n += red ? c.red() > 180 && c.green() < 80 && c.blue() < 80
                         : c.blue() > 150 && c.red() < 60 && c.green() < 130;
            }
        return n;
    }
    // QtTest runs only slots without parameters, so the helpers in this section are not taken for
    // tests.
    static int markPixels(QWidget *drawing) { return pixelsLike(drawing, true); }

    // Each key in a field of the window draws the label again, before the
    // field is left: a digit in "Barkod Genişlik", an arrow in a spin field.
    void everyKeyInAFieldRedrawsTheLabel()
    {
        write(velmora::label::testing::labelLayoutIni());
        std::unique_ptr<TfrmAyar> w(open());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *width = child<QLineEdit>(w.get(), "Edit1");
        auto *nameY = child<QSpinBox>(w.get(), "SpinEdit6");
        QVERIFY(width && nameY);
        const LabelLayout before = w->preview().layout();

        QImage drawn = w->preview().page();
        width->setFocus();
        // Puts the cursor after the last digit with nothing selected, so Backspace removes exactly
        // one digit: a width of 40 would become 4, the integer division by 10 expected below.
        width->end(false);
        QTest::keyClick(width, Qt::Key_Backspace);
        QCOMPARE(w->preview().layout().Barkod_Genislik, before.Barkod_Genislik / 10);
        QVERIFY(w->preview().page() != drawn);

        // Taken again, so the arrow key is compared with the label after the Backspace and not
        // with the first one.
        drawn = w->preview().page();
        nameY->setFocus();
        QTest::keyClick(nameY, Qt::Key_Up);
        QCOMPARE(w->preview().layout().StokAdiY, before.StokAdiY + 1);
        QVERIFY(w->preview().page() != drawn);
        QCOMPARE(m_saved, 0);
    }

    // The operator drags the product name on the drawing with the mouse: it
    // moves by whole millimetres, the fields follow, the file waits for "Kaydet".
    // Dragging the barcode off the label marks it and names it under the drawing.
    void draggingOnTheDrawingMovesElementsAndMarksWhatFallsOff()
    {
        write(velmora::label::testing::labelLayoutIni());
        std::unique_ptr<TfrmAyar> w(open());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *drawing = child<LabelDrawing>(w.get(), "PaintBox1");
        auto *marks = child<QLabel>(w.get(), "Label1");
        QVERIFY(drawing && marks);
        // Mouse positions are worked out from this rectangle, so it must have been laid out with a
        // real size first.
        QVERIFY(drawing->labelRect().width() > 100);
        QCOMPARE(marks->text(), QString());
        QCOMPARE(markPixels(drawing), 0);
        QVERIFY(pixelsLike(drawing, false) > 100); // the margins' dashed frame
        // The drawing keeps the label's proportions.
        QVERIFY(qAbs(drawing->labelRect().width() / drawing->labelRect().height() - 58.0 / 40.0) < 0.01);

        const LabelLayout before = w->preview().layout();
        const double perMm = drawing->labelRect().width() / 58.0;
        const QPoint from = centreOf(w.get(), drawing, QStringLiteral("QrLabelb0"));
        // Neither distance is a whole millimetre: 3.4 must round to 3 and -2.3 to -2, upwards
        // because y grows downwards. StokAdiY has to start at 3 or more, or the field's lower
        // limit of 1 would change the result.
        const QPoint to = from + QPoint(qRound(3.4 * perMm), qRound(-2.3 * perMm));
        QTest::mousePress(drawing, Qt::LeftButton, {}, from);
        // The stop half-way shows that the distance counts from where the drag began. Rounding
        // each move by itself would turn 1.7 mm twice into 2 + 2 = 4 instead of 3.
        QTest::mouseMove(drawing, (from + to) / 2);
        QTest::mouseMove(drawing, to);
        QTest::mouseRelease(drawing, Qt::LeftButton, {}, to);
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit5")->value(), before.StokAdiX + 3);
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit6")->value(), before.StokAdiY - 2);
        QCOMPARE(w->preview().layout().StokAdiX, before.StokAdiX + 3);
        {
            QFile f(path());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), velmora::label::testing::labelLayoutIni()); // not written yet
        }

        const QPoint bar = centreOf(w.get(), drawing, QStringLiteral("QRBarcode0"));
        QTest::mousePress(drawing, Qt::LeftButton, {}, bar);
        QTest::mouseMove(drawing, bar + QPoint(qRound(20 * perMm), 0));
        QTest::mouseRelease(drawing, Qt::LeftButton, {}, bar + QPoint(qRound(20 * perMm), 0));
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit9")->value(), before.BarkodX + 20);
        // Only the start is compared, because the text goes on with the element's position in
        // millimetres.
        QVERIFY2(marks->text().startsWith(QStringLiteral("'Barkod' etiketin basılan alanının dışına taşıyor")),
                 qPrintable(marks->text()));
        QVERIFY(markPixels(drawing) > 0);
        // The README's picture of the window.
        if (const QString shot = qEnvironmentVariable("VELMORA_LAYOUT_SCREENSHOT"); !shot.isEmpty())
            w->grab().save(shot);

        // A mark does not hold back the save. Reading caps BarkodX at 58, so the comparison below
        // needs a starting value of at most 38.
        QTest::mouseClick(child<QPushButton>(w.get(), "Button1"), Qt::LeftButton);
        LabelLayout saved;
        readLabelLayout(path(), saved);
        QCOMPARE(saved.StokAdiX, before.StokAdiX + 3);
        QCOMPARE(saved.StokAdiY, before.StokAdiY - 2);
        QCOMPARE(saved.BarkodX, before.BarkodX + 20);
        QVERIFY(m_dialogs.messages().isEmpty());
    }
};

// Supplies main() with a QApplication and runs the test slots. The .moc is included after it
// because a Q_OBJECT class declared in a .cpp needs its generated code in the same file.
QTEST_MAIN(LayoutWindowTest)
#include "layoutwindow_test.moc"
