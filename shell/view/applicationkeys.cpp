#include "shell/view/applicationkeys.h"

#include "core/capslockstate.h"
#include "shell/capslock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <optional>

#ifdef VELMORA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace velmora::shell {

namespace {

// X11's Lock modifier in a key event's native state and in the pointer's.
constexpr quint32 kLockMask = 0x2;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The keyboard's Caps Lock as the X server has it now.
std::optional<bool> x11CapsLock()
{
#ifdef VELMORA_HAVE_XCB
    if (!onX11())
        return std::nullopt;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply)
        return std::nullopt;
    const bool on = reply->mask & XCB_MOD_MASK_LOCK;
    std::free(reply);
    return on;
#else
    return std::nullopt;
#endif
}

// The letter the key of X11 key code `keyCode` gives without Shift and Caps
// Lock in the keyboard group of `state`: only the two i keys matter.
QChar x11KeyLetter(quint32 keyCode, quint32 state)
{
#ifdef VELMORA_HAVE_XCB
    if (!onX11() || keyCode < 8 || keyCode > 255)
        return QChar();
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return QChar();
    xcb_get_keyboard_mapping_reply_t *reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(keyCode), 1), nullptr);
    if (!reply)
        return QChar();
    const int perCode = reply->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int group = int((state >> 13) & 3);
    const int at = group * 2 < perCode ? group * 2 : 0;
    const xcb_keysym_t sym = perCode > 0 ? syms[at] : 0;
    std::free(reply);
    constexpr xcb_keysym_t kDotlessI = 0x2b9, kSmallI = 0x69;
    if (sym == kDotlessI)
        return QChar(0x0131);
    if (sym == kSmallI)
        return QLatin1Char('i');
    return QChar();
#else
    Q_UNUSED(keyCode);
    Q_UNUSED(state);
    return QChar();
#endif
}

} // namespace

ApplicationKeys::ApplicationKeys(std::function<bool(int)> functionKey, QObject *parent)
    : QObject(parent), m_functionKey(std::move(functionKey))
{
    CapsLockState::instance().setKeyboardReader(x11CapsLock);
    if (onX11())
        CapsLockState::instance().setKeyLetterReader(x11KeyLetter);
    qApp->installEventFilter(this);
}

ApplicationKeys::~ApplicationKeys()
{
    CapsLockState::instance().setKeyboardReader({});
    if (onX11())
        CapsLockState::instance().setKeyLetterReader({});
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ApplicationKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    CapsLockState &caps = CapsLockState::instance();
    // A window the operator comes back to: the keyboard's Caps Lock may have
    // been switched while another program had the keyboard.
    if (event->type() == QEvent::WindowActivate && static_cast<QWidget *>(watched)->isWindow()) {
        caps.readKeyboard();
        return false;
    }
    if (event->type() != QEvent::KeyPress || m_resending)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int k = key->key();
    if ((k == Qt::Key_F6 || k == Qt::Key_F7 || k == Qt::Key_F8) && !(key->modifiers() & ~Qt::KeypadModifier)) {
        if (m_functionKey && m_functionKey(k - Qt::Key_F1 + 1))
            return true;
        return false;
    }
    // The keyboard's Caps Lock: X11 gives every key event the state from just
    // before it; elsewhere the Caps Lock key switches what was last seen.
    const bool x11 = onX11();
    if (k == Qt::Key_CapsLock) {
        if (!key->isAutoRepeat())
            caps.setKeyboardOn(x11 ? !(key->nativeModifiers() & kLockMask) : !caps.keyboardOn());
        // Taken here, so that it does not travel on to the parent widgets
        // (and through this filter again).
        key->setAccepted(true);
        return true;
    }
    if (x11)
        caps.setKeyboardOn(key->nativeModifiers() & kLockMask);
    if (!caps.turned() || key->text().isEmpty() || keepsLetterCase(watched))
        return false;
    // Only an "I" asks which key it came from.
    const QChar keyLetter = key->text().contains(QLatin1Char('I'))
                                ? caps.keyLetter(key->nativeScanCode(), key->nativeModifiers())
                                : QChar();
    const QString text = CapsLock::apply(key->text(), key->modifiers() & Qt::ShiftModifier, caps.keyboardOn(), keyLetter);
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
