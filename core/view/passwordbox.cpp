#include "core/view/passwordbox.h"

#include "core/capslockstate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>

namespace velmora {

namespace {

// The application's style with "*" as the mask character of password boxes
// (the style's own is a disc).
class PasswordStyle : public QProxyStyle {
public:
    explicit PasswordStyle(QObject *owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        setParent(owner);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QString capsLockNoticeText() { return QStringLiteral("BÜYÜK HARF AÇIK"); }

void makePasswordBox(QLineEdit *box)
{
    // The style's own mask character is a disc; the station shows "*". A
    // style rather than a style sheet: a sheet is parsed and makes a style of
    // its own for the box, which the login window waited for.
    box->setStyle(new PasswordStyle(box));
    box->setEchoMode(QLineEdit::Password);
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
