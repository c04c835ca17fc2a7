/*
 * Queues three answers on a ScriptedDialogs, then checks that the prompts use them up in call
 * order and that every box shown is recorded.
 */
#include "core/dialogs.h"

#include <gtest/gtest.h>
#include "qt_gtest_print.h"

using namespace velmora;

TEST(ScriptedDialogs, AnswersInOrderAndRecordsWhatWasShown)
{
    ScriptedDialogs d;
    d.answerYes();
    d.answerText(QStringLiteral("1250"));
    d.answerCancel();
    // A message takes no answer, so the queued Yes is still there for askYesNo.
    d.showMessage(QStringLiteral("işlem bitti"));
    EXPECT_TRUE(d.askYesNo(QStringLiteral("Emin misiniz?"), QStringLiteral("DİKKAT")));
    EXPECT_EQ(d.inputBox(QStringLiteral("Ağırlık"), QStringLiteral("gram"), QString()), QStringLiteral("1250"));
    EXPECT_EQ(d.maskedInputBox(QStringLiteral("Şifre"), QStringLiteral("?"), QStringLiteral("def")),
              QStringLiteral("def")); // cancel returns the default
    EXPECT_FALSE(d.askYesNo(QStringLiteral("again"), QString())); // empty queue says no
    // The question asked on an empty queue is recorded too.
    ASSERT_EQ(d.shown().size(), 5u);
    EXPECT_EQ(d.shown()[1].caption, QStringLiteral("DİKKAT"));
    EXPECT_EQ(d.shown()[3].kind, ShownDialog::MaskedInput);
    EXPECT_EQ(d.messages(), QStringList{QStringLiteral("işlem bitti")});
}
