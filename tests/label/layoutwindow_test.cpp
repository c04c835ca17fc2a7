// The layout window with real widgets (offscreen).
#include "label/view/layoutwindow.h"

#include "core/dialogs.h"
#include "label/layout.h"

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
};

QTEST_MAIN(LayoutWindowTest)
#include "layoutwindow_test.moc"
