// Qt's own texts in Turkish: the translation the window programs load at start
// turns the print dialog's buttons, a field's context menu and the standard
// buttons of message boxes Turkish, offscreen, with the real widgets.
#include "core/view/qttranslation.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Searches the whole tree below the widget, so buttons inside nested panels and button boxes are
// found, hidden ones included.
QStringList buttonTexts(const QWidget &w)
{
    QStringList out;
    for (const QPushButton *b : w.findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// Removes the & that marks the shortcut letter, so "İ&ptal" compares equal to "İptal". The list is
// taken by value, so the caller's copy stays as it was.
QStringList withoutAccelerators(QStringList texts)
{
    for (QString &t : texts)
        t.remove(QLatin1Char('&'));
    return texts;
}

} // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the test functions and skips them all if it fails. The translation
    // has to be installed first because the widgets look up their texts when they are created.
    void initTestCase()
    {
        const QString loaded = velmora::installQtTranslation();
        QVERIFY2(loaded.endsWith(QLatin1String("qtbase_tr.qm")),
                 "Qt's Turkish translation (qt6-translations-l10n) is a dependency of the station");
    }

    void printDialogButtonsAreTurkish()
    {
        // Declared before the dialog, which keeps a pointer to it, so it is destroyed after the
        // dialog.
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("Printer Ayarları"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QStringList texts = withoutAccelerators(buttonTexts(dialog));
        QVERIFY2(texts.contains(QStringLiteral("Yazdır")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("İptal")), qPrintable(texts.join(QLatin1Char('|'))));
        // Looks for leftover English as well, since a partly translated dialog could hold both
        // languages.
        QVERIFY2(!texts.contains(QStringLiteral("Print")) && !texts.contains(QStringLiteral("Cancel")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        dialog.reject();
    }

    void fieldContextMenuIsTurkish()
    {
        QLineEdit field;
        field.setText(QStringLiteral("DOMATES"));
        // createStandardContextMenu() hands the menu over to the caller, so the unique_ptr deletes
        // it, and does so before the field goes.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        // Separators have no text to check. An action's text may carry its key after a tab, as in
        // "&Undo\tCtrl+Z", so just the part before the tab is kept.
        for (const QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section(QLatin1Char('\t'), 0, 0);
        texts = withoutAccelerators(texts);
        // Checks that none of the English names is left, then that three of the Turkish ones are
        // there. The joined list is printed on failure to show what the menu held.
        for (const char *english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
            QVERIFY2(!texts.contains(QLatin1String(english)), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("Geri al")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("Kopyala")), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(QStringLiteral("Yapıştır")), qPrintable(texts.join(QLatin1Char('|'))));
    }

    void messageBoxButtonsAreTurkish()
    {
        // The buttons are given as standard ones without texts, so their captions come from Qt and
        // its translation.
        QMessageBox box(QMessageBox::Question, QStringLiteral("DİKKAT"), QStringLiteral("Silinsin mi?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // show() returns at once, while exec() would wait for an answer that nobody gives here.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QStringList texts = withoutAccelerators(buttonTexts(box));
        QVERIFY2(texts.contains(QStringLiteral("Evet")) && texts.contains(QStringLiteral("Hayır"))
                     && texts.contains(QStringLiteral("İptal")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        box.close();
    }
};

QTEST_MAIN(QtTranslationTest)
#include "qttranslation_test.moc"
