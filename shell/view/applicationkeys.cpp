#include "shell/view/applicationkeys.h"

#include "shell/capslock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace velmora::shell {

ApplicationKeys::ApplicationKeys(std::function<bool(int)> functionKey, QObject *parent)
    : QObject(parent), m_functionKey(std::move(functionKey))
{
    qApp->installEventFilter(this);
}

ApplicationKeys::~ApplicationKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ApplicationKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || m_resending || !watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int k = key->key();
    if ((k == Qt::Key_F6 || k == Qt::Key_F7 || k == Qt::Key_F8) && !(key->modifiers() & ~Qt::KeypadModifier)) {
        if (m_functionKey && m_functionKey(k - Qt::Key_F1 + 1))
            return true;
        return false;
    }
    if (!CapsLock::isOn() || key->text().isEmpty())
        return false;
    // X11 reports the keyboard's own Caps Lock in the native state (LockMask).
    const bool keyboardCaps = key->nativeModifiers() & 0x2;
    const QString text = CapsLock::apply(key->text(), key->modifiers() & Qt::ShiftModifier, keyboardCaps);
    if (text == key->text())
        return false;
    QKeyEvent changed(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                      key->nativeVirtualKey(), key->nativeModifiers(), text, key->isAutoRepeat(),
                      key->count());
    m_resending = true;
    QCoreApplication::sendEvent(watched, &changed);
    m_resending = false;
    key->setAccepted(true); // the changed key has already gone its way
    return true;
}

} // namespace velmora::shell
