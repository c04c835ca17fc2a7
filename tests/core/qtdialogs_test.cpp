// The station's real boxes, offscreen, answered with keys: the password prompt
// masks with "*" and shows the program's Caps Lock beside its line.
#include "box_driver.h"

#include "core/capslockstate.h"
#include "core/view/qtdialogs.h"

#include <QLabel>
#include <QLineEdit>

using namespace velmora;
using velmora::testing::BoxDriver;

class QtDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordPromptMasksWithStars()
    {
        QtDialogs dialogs;
        // Both states run on the same QtDialogs object, so the notice must follow the state at the
        // time each box opens.
        for (const bool caps : {false, true}) {
            CapsLockState::instance().setOn(caps);
            // Set up before the call because maskedInputBox returns only after the box is closed.
            // A new driver in each round keeps seen() at one entry.
            BoxDriver boxes;
            // Starts as the opposite of what is expected, so the comparison below fails if the
            // inspection never ran.
            bool noticeShown = !caps, beside = false;
            boxes.inspect([&](QWidget *box) {
                auto *notice = box->findChild<QLabel *>(QStringLiteral("CapsLockNotice"));
                auto *line = box->findChild<QLineEdit *>();
                noticeShown = notice && notice->isVisible();
                // Beside means three things: the notice starts at or after the right edge of the
                // line, the vertical middle of the line falls within the notice's height, and the
                // notice is wide enough for its text.
                beside = notice && line && notice->geometry().left() >= line->geometry().right()
                    && notice->geometry().top() <= line->geometry().center().y()
                    && line->geometry().center().y() <= notice->geometry().bottom()
                    && notice->fontMetrics().horizontalAdvance(notice->text()) <= notice->width();
            });
            boxes.type(QStringLiteral("PAROLA7"));
            QCOMPARE(dialogs.maskedInputBox(QStringLiteral(" sifre girin"), QStringLiteral("sifre"), QString()),
                     QStringLiteral("PAROLA7"));
            QCOMPARE(boxes.seen().size(), size_t(1));
            QCOMPARE(boxes.seen()[0].title, QStringLiteral(" sifre girin"));
            QCOMPARE(boxes.seen()[0].text, QStringLiteral("sifre"));
            // Seven characters typed, seven stars shown.
            QCOMPARE(boxes.seen()[0].echoed, QStringLiteral("*******"));
            QCOMPARE(noticeShown, caps);
            // The position matters only while the notice is visible, so it is not checked with
            // Caps Lock off.
            if (caps)
                QVERIFY(beside);
        }
        // The state is one shared instance, so it is switched back for the boxes that follow.
        CapsLockState::instance().setOn(false);
        // Cancelled (Esc): the default comes back.
        {
            // This driver is given nothing to type. Its scope ends before the next driver is
            // created, so the two never handle the same box.
            BoxDriver cancel;
            QCOMPARE(dialogs.maskedInputBox(QStringLiteral(" sifre girin"), QStringLiteral("sifre"), QStringLiteral("x")),
                     QStringLiteral("x"));
        }
        // A plain input box shows what is typed.
        BoxDriver plain;
        plain.type(QStringLiteral("abc"));
        QCOMPARE(dialogs.inputBox(QStringLiteral("barkod girişi"), QStringLiteral("barkod"), QString()),
                 QStringLiteral("abc"));
        QCOMPARE(plain.seen()[0].echoed, QStringLiteral("abc"));
    }
};

QTEST_MAIN(QtDialogsTest)
#include "qtdialogs_test.moc"
