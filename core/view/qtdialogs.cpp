#include "core/view/qtdialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace velmora {

static QString captionOr(const QString &caption)
{
    return caption.isEmpty() ? QApplication::applicationName() : caption;
}

void QtDialogs::showMessage(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, captionOr(caption), text, QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

bool QtDialogs::askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, captionOr(caption), text, QMessageBox::NoButton, m_parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    QAbstractButton *yes = box.addButton(QStringLiteral("Evet"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Hayır"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtDialogs::input(const QString &caption, const QString &prompt, const QString &defaultText, bool masked)
{
    QInputDialog dlg(m_parent);
    dlg.setObjectName(masked ? QStringLiteral("MaskedInputBox") : QStringLiteral("InputBox"));
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(QStringLiteral("Tamam"));
    dlg.setCancelButtonText(QStringLiteral("İptal"));
    if (dlg.exec() != QDialog::Accepted)
        return defaultText;
    return dlg.textValue();
}

QString QtDialogs::inputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return input(caption, prompt, defaultText, false);
}

QString QtDialogs::maskedInputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    return input(caption, prompt, defaultText, true);
}

} // namespace velmora
