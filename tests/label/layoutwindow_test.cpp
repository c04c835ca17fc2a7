// The layout window with real widgets (offscreen).
#include "label/view/layoutwindow.h"

#include "core/dialogs.h"
#include "label/layout.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmora;
using namespace velmora::label;

class LayoutWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    int m_saved = 0;

    QString path() const { return m_dir.filePath(QStringLiteral("Settings.ini")); }
    void write(const QByteArray &b)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    TfrmAyar *open()
    {
        auto *w = new TfrmAyar(m_dialogs, [this] { return path(); }, [this] { ++m_saved; });
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }
    template <class T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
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
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit9")->value(), 500);
        QCOMPARE(child<QSpinBox>(w.get(), "SpinEdit1")->value(), 1);
        QTest::mouseClick(child<QPushButton>(w.get(), "Button1"), Qt::LeftButton);
        LabelLayout l;
        readLabelLayout(path(), l);
        QCOMPARE(l.BarkodX, 58); // saved as the window shows it (500), read within the label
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
        e->clear();
        QTest::keyClicks(e, QStringLiteral("4a-x5,69"));
        QCOMPARE(e->text(), QStringLiteral("456")); // letters, signs and a fourth digit refused
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), QStringLiteral("45"));
        QTest::keyClicks(e, QStringLiteral("7"));
        QCOMPARE(e->text(), QStringLiteral("457"));
        // Pasting brings in nothing: neither letters nor a fourth digit.
        QApplication::clipboard()->setText(QStringLiteral("12ab34"));
        e->clear();
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(e->text(), QString());
        QCOMPARE(e->contextMenuPolicy(), Qt::NoContextMenu);
    }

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
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *width = child<QLineEdit>(w.get(), "Edit1");
        width->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), width);
        QStringList order{QStringLiteral("Edit1"), QStringLiteral("Edit2")};
        for (int i = 1; i <= 12; ++i)
            order << QStringLiteral("SpinEdit%1").arg(i);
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
            QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, QString::fromLatin1(c.typed));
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
};

QTEST_MAIN(LayoutWindowTest)
#include "layoutwindow_test.moc"
