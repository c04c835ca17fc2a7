// A real X server for the tests that end a station with its display: an Xvfb
// on a display number of its own, and a small X client that finds a
// program's windows and types into them (key events sent to the window, as
// the server would deliver them), so that the station can be logged in on it.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora::testing {

// A display number with no socket and no lock file, from `from` on.
inline int freeDisplay(int from)
{
    for (int n = from; n < 200; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

// Starts Xvfb on a display of its own: another test run may take the same
// free number at the same moment, and then its server refuses it and this
// one moves on to the next. The display number, or -1.
inline int startXvfb(QProcess &x, const QString &xvfb, int from = 90)
{
    for (int display = freeDisplay(from); display > 0; display = freeDisplay(display + 1)) {
        x.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!x.waitForStarted(10000))
            return -1;
        QElapsedTimer t;
        t.start();
        while (x.state() == QProcess::Running
               && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)) && t.elapsed() < 10000)
            x.waitForFinished(50);
        if (x.state() == QProcess::Running && QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
            return display;
        x.kill();
        x.waitForFinished(5000);
    }
    return -1;
}

// A killed server leaves its socket and lock behind: removed with it, so that
// repeated runs do not use up the display numbers. Only when the lock is
// that server's own.
inline void removeLeftovers(int display, qint64 xPid)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display));
    if (lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == xPid) {
        lock.close();
        QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(display));
        lock.remove();
    }
}

class XClient {
public:
    explicit XClient(int display)
    {
        const QByteArray name = QByteArrayLiteral(":") + QByteArray::number(display);
        m_c = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
    }
    ~XClient()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool valid() const { return m_c && !xcb_connection_has_error(m_c); }

    // The viewable top-level windows of process `pid` (no window manager:
    // they are the root's children).
    std::vector<xcb_window_t> windowsOf(qint64 pid)
    {
        std::vector<xcb_window_t> out;
        if (!valid())
            return out;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return out;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (viewable && property32(w, m_pidAtom) == quint32(pid))
                out.push_back(w);
        }
        std::free(tree);
        return out;
    }

    // The window's title (WM_NAME).
    QString title(xcb_window_t w)
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        QString out;
        if (r && xcb_get_property_value_length(r) > 0)
            out = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return out;
    }

    // Types `text` (digits and small letters) and then Return into window `w`:
    // the keys go to the window's focused control.
    bool typeLine(xcb_window_t w, const QByteArray &text)
    {
        for (const char ch : text) {
            const xcb_keycode_t code = keycodeOf(quint32(quint8(ch)));
            if (!code)
                return false;
            key(w, code);
        }
        const xcb_keycode_t enter = keycodeOf(0xff0d); // Return
        if (!enter)
            return false;
        key(w, enter);
        xcb_flush(m_c);
        return true;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    quint32 property32(xcb_window_t w, xcb_atom_t a)
    {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, a, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        quint32 v = 0;
        if (r && xcb_get_property_value_length(r) >= 4)
            std::memcpy(&v, xcb_get_property_value(r), 4);
        std::free(r);
        return v;
    }

    // The keycode whose unshifted symbol is `keysym`, 0 when none.
    xcb_keycode_t keycodeOf(quint32 keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, quint8(count)), nullptr);
        xcb_keycode_t found = 0;
        if (r) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
            for (int i = 0; i < count && !found; ++i)
                if (syms[i * r->keysyms_per_keycode] == keysym)
                    found = xcb_keycode_t(setup->min_keycode + i);
        }
        std::free(r);
        return found;
    }

    void key(xcb_window_t w, xcb_keycode_t code)
    {
        for (const quint8 type : {quint8(XCB_KEY_PRESS), quint8(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t ev{};
            ev.response_type = type;
            ev.detail = code;
            ev.time = XCB_CURRENT_TIME;
            ev.root = m_root;
            ev.event = w;
            ev.child = XCB_NONE;
            ev.same_screen = 1;
            xcb_send_event(m_c, 0, w, type == XCB_KEY_PRESS ? quint32(XCB_EVENT_MASK_KEY_PRESS) : quint32(XCB_EVENT_MASK_KEY_RELEASE),
                           reinterpret_cast<const char *>(&ev));
        }
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

} // namespace velmora::testing
