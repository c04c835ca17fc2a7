// A real window bound to a screen board, offscreen.
#include "core/view/boardbinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

// One long scenario on a single window: each step starts from the focus, texts and check state
// that the steps before it left.
class BoardBindingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widgetsAndBoardStayInStep()
    {
        // Lives on the stack and becomes the parent of the widgets when the layout takes them, so
        // they are destroyed with it and need no delete.
        QWidget root;
        root.setObjectName(QStringLiteral("Form"));
        auto *lay = new QVBoxLayout(&root);
        auto *edit = new QLineEdit(QStringLiteral("prtkpl"));
        // The object name is the key under which the board knows the widget, so names, texts and
        // states are all set before the binding is created.
        edit->setObjectName(QStringLiteral("Edit6"));
        auto *label = new QLabel(QStringLiteral("Tutar"));
        label->setObjectName(QStringLiteral("Label11"));
        auto *button = new QPushButton(QStringLiteral("Ağırlık Gir"));
        button->setObjectName(QStringLiteral("Button12"));
        auto *check = new QCheckBox(QStringLiteral("Terazili"));
        check->setObjectName(QStringLiteral("CheckBox1"));
        check->setChecked(true);
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("ComboBox3"));
        combo->setEditable(true);
        combo->addItems({QStringLiteral("Veritabanı"), QStringLiteral("Tartılı İşlem")});
        auto *hidden = new QWidget;
        hidden->setObjectName(QStringLiteral("Panel1"));
        hidden->hide();
        auto *other = new QLineEdit;
        other->setObjectName(QStringLiteral("Edit7"));
        // The casts give the braced list a single element type. Without them the loop could not
        // deduce one from the different widget classes.
        for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(label), static_cast<QWidget *>(button),
                           static_cast<QWidget *>(check), static_cast<QWidget *>(combo), hidden,
                           static_cast<QWidget *>(other)})
            lay->addWidget(w);

        // Declared before the binding that refers to it, so the binding is destroyed first.
        ScreenBoard board;
        BoardBinding binding(&root, board);
        // Design-time state seeds the board.
        QCOMPARE(board.text(QStringLiteral("Edit6")), QStringLiteral("prtkpl"));
        QCOMPARE(board.text(QStringLiteral("Button12")), QStringLiteral("Ağırlık Gir"));
        QVERIFY(board.checked(QStringLiteral("CheckBox1")));
        QVERIFY(!board.visible(QStringLiteral("Panel1")));
        QCOMPARE(board.items(QStringLiteral("ComboBox3")).size(), 2);

        // Captured by reference in the handlers, so the checks below read live counts.
        int clicks = 0, changes = 0, exits = 0;
        board.on(ScreenBoard::Event::Click, QStringLiteral("Button12"), [&] { ++clicks; });
        board.on(ScreenBoard::Event::Change, QStringLiteral("Edit6"), [&] { ++changes; });
        board.on(ScreenBoard::Event::Exit, QStringLiteral("Edit6"), [&] { ++exits; });

        root.show();
        // Keyboard focus needs a window that is really shown, so the test waits for that before it
        // calls setFocus.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The operator types: the board follows and fires Change.
        edit->setFocus();
        // Focus arrives through the event loop, so the check is retried for a while and not made
        // once.
        QTRY_VERIFY(edit->hasFocus());
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("1250"));
        QCOMPARE(board.text(QStringLiteral("Edit6")), QStringLiteral("1250"));
        // Four keys give at least four changes. Clearing the old text may add one more, so the
        // test sets no exact count.
        QVERIFY(changes >= 4);
        // Leaving the field fires Exit.
        other->setFocus();
        QTRY_COMPARE(exits, 1);
        // The logic writes: the widgets follow.
        board.setText(QStringLiteral("Label11"), QStringLiteral("12,5"));
        QCOMPARE(label->text(), QStringLiteral("12,5"));
        board.setText(QStringLiteral("ComboBox3"), QStringLiteral("Tartılı İşlem"));
        QCOMPARE(combo->currentText(), QStringLiteral("Tartılı İşlem"));
        board.setVisible(QStringLiteral("Panel1"), true);
        // isVisible() is true only when the parents are shown too, so this relies on root.show()
        // above.
        QVERIFY(hidden->isVisible());
        board.setChecked(QStringLiteral("CheckBox1"), false);
        QVERIFY(!check->isChecked());
        // A click reaches the handler; a check box click updates the state first.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // The board has just switched the box off, so this click turns it on again and the board
        // must follow.
        check->click();
        QVERIFY(board.checked(QStringLiteral("CheckBox1")));
        // A focus request moves the focus.
        board.setFocus(QStringLiteral("Edit6"));
        // The focus left Edit6 when Edit7 took it, so having it here is the result of the board's
        // request.
        QTRY_VERIFY(edit->hasFocus());
    }
};

QTEST_MAIN(BoardBindingTest)
#include "boardbinding_test.moc"
