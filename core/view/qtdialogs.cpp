/*
 * Shows the operator's messages, questions and text prompts as modal Qt boxes with Turkish
 * buttons. Each box lives on the stack and runs with exec(), so a call returns only after the box
 * has closed. The three text prompts meet in input(), which builds a QInputDialog or passes a
 * masked request to maskedInput(). A cancelled prompt gives back the default text, so a caller
 * cannot tell it from an accepted, unedited default.
 */
#include "core/view/qtdialogs.h"

#include "core/capslockstate.h"
#include "core/view/passwordbox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace velmora {

// An empty caption falls back to the application's name; only the message and question boxes use
// this, the text prompts show their caption as given.
static QString captionOr(const QString &caption)
{
    return caption.isEmpty() ? QApplication::applicationName() : caption;
}

void QtDialogs::showMessage(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, captionOr(caption), text, QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // Turkish whether or not Qt's own translation is installed.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
    box.exec();
}

bool QtDialogs::askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, captionOr(caption), text, QMessageBox::NoButton, m_parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    // Kept for the comparison after exec(), whose return value does not identify a button added
    // with its own text.
    QAbstractButton *yes = box.addButton(QStringLiteral("Evet"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Hayır"), QMessageBox::NoRole);
    box.exec();
    // Escape and the window's close button count as "Hayır", the sole button with a No role, so
    // only a press of "Evet" gives true.
    return box.clickedButton() == yes;
}

QString QtDialogs::input(const QString &caption, const QString &prompt, const QString &defaultText, bool masked,
                         bool keepCase)
{
    // Masking wins over keepCase, which is not passed on.
    if (masked)
        return maskedInput(caption, prompt, defaultText);
    QInputDialog dlg(m_parent);
    dlg.setObjectName(QStringLiteral("InputBox"));
    if (keepCase)
        keepLetterCase(&dlg);
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setTextEchoMode(QLineEdit::Normal);
    dlg.setOkButtonText(QStringLiteral("Tamam"));
    dlg.setCancelButtonText(QStringLiteral("İptal"));
    if (dlg.exec() != QDialog::Accepted)
        return defaultText;
    return dlg.textValue();
}

// A password prompt: the line masked with "*" and, beside it, the notice
// that the program's Caps Lock is on.
QString QtDialogs::maskedInput(const QString &caption, const QString &prompt, const QString &defaultText)
{
    QDialog dlg(m_parent);
    dlg.setObjectName(QStringLiteral("MaskedInputBox"));
    dlg.setWindowTitle(caption);
    auto *label = new QLabel(prompt, &dlg);
    label->setObjectName(QStringLiteral("Prompt"));
    auto *line = new QLineEdit(defaultText, &dlg);
    line->setObjectName(QStringLiteral("Answer"));
    makePasswordBox(line);
    label->setBuddy(line);
    QLabel *caps = createCapsLockNotice(&dlg, QStringLiteral("CapsLockNotice"));
    auto *buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("Tamam"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("İptal"), QDialogButtonBox::RejectRole);
    // A plain QDialog does not end by itself when its button box is pressed; without these two
    // connections neither button would close the prompt.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    auto *row = new QHBoxLayout;
    // Created without a parent; addLayout() below hands it to the dialog's layout.
    row->addWidget(line, 1);
    row->addWidget(caps);
    auto *lay = new QVBoxLayout(&dlg);
    lay->addWidget(label);
    lay->addLayout(row);
    lay->addWidget(buttons);
    // Room for 24 mask characters; the row's stretch factor gives the line any further width.
    line->setMinimumWidth(line->fontMetrics().horizontalAdvance(QLatin1Char('*')) * 24);
    line->setFocus();
    if (dlg.exec() != QDialog::Accepted)
        return defaultText;
    // The line belongs to dlg and goes with it, so its text is copied out here.
    return line->text();
}

QString QtDialogs::inputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return input(caption, prompt, defaultText, false);
}

QString QtDialogs::pathInputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return input(caption, prompt, defaultText, false, true);
}

QString QtDialogs::maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return input(caption, prompt, defaultText, true);
}

} // namespace velmora
