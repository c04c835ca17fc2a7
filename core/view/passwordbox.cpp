#include "core/view/passwordbox.h"

#include "core/capslockstate.h"

#include <QLabel>
#include <QLineEdit>

namespace velmora {

QString capsLockNoticeText() { return QStringLiteral("BÜYÜK HARF AÇIK"); }

void makePasswordBox(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    // The style's own mask character is a disc; the station shows "*".
    box->setStyleSheet(box->styleSheet() + QStringLiteral(" QLineEdit { lineedit-password-character: 42; }"));
}

QLabel *createCapsLockNotice(QWidget *parent, const QString &objectName)
{
    auto *notice = new QLabel(capsLockNoticeText(), parent);
    notice->setObjectName(objectName);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = notice->font();
    font.setBold(true);
    font.setPixelSize(11);
    notice->setFont(font);
    QPalette pal = notice->palette();
    pal.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
    notice->setPalette(pal);
    CapsLockState &caps = CapsLockState::instance();
    notice->setVisible(caps.isOn());
    QObject::connect(&caps, &CapsLockState::changed, notice, &QLabel::setVisible);
    return notice;
}

} // namespace velmora
