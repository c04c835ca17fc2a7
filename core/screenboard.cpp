/*
 * Keeps the controls' values in a hash filled on demand: a setter creates the entry, marks the
 * property as set and, except for items, signals only a real difference, while the getters leave
 * the hash alone and answer an unknown name with defaults. Handlers sit in a second hash under
 * event and name, and fire() runs them in the caller before it returns. A text change emits its
 * signal first, so directly connected slots see it before the Change handlers do.
 */
#include "core/screenboard.h"

namespace velmora {

namespace {
// The number holds no colon, so the first colon ends it and no two pairs share a key: Click on
// "Edit6" gives "0:Edit6".
QString handlerKey(ScreenBoard::Event e, const QString &name)
{
    return QString::number(int(e)) + QLatin1Char(':') + name;
}
} // namespace

ScreenBoard::ScreenBoard(QObject *parent) : QObject(parent) {}

QString ScreenBoard::text(const QString &name) const { return m_controls.value(name).text; }

void ScreenBoard::setText(const QString &name, const QString &text)
{
    // Not to be used after the signal: a slot that sets a new name can grow the hash and move its
    // entries.
    Control &c = m_controls[name];
    // Marked even when the value stays the same, so that a text set to its default still counts
    // for has().
    c.set |= int(Property::Text);
    if (c.text == text)
        return;
    c.text = text;
    Q_EMIT textChanged(name, text);
    fire(Event::Change, name);
}

bool ScreenBoard::checked(const QString &name) const { return m_controls.value(name).checked; }

void ScreenBoard::setChecked(const QString &name, bool on)
{
    Control &c = m_controls[name];
    c.set |= int(Property::Checked);
    if (c.checked == on)
        return;
    c.checked = on;
    Q_EMIT checkedChanged(name, on);
}

bool ScreenBoard::enabled(const QString &name) const
{
    auto it = m_controls.constFind(name);
    return it == m_controls.constEnd() || it->enabled;
}

void ScreenBoard::setEnabled(const QString &name, bool on)
{
    Control &c = m_controls[name];
    c.set |= int(Property::Enabled);
    if (c.enabled == on)
        return;
    c.enabled = on;
    Q_EMIT enabledChanged(name, on);
}

bool ScreenBoard::visible(const QString &name) const
{
    auto it = m_controls.constFind(name);
    return it == m_controls.constEnd() || it->visible;
}

void ScreenBoard::setVisible(const QString &name, bool on)
{
    Control &c = m_controls[name];
    c.set |= int(Property::Visible);
    if (c.visible == on)
        return;
    c.visible = on;
    Q_EMIT visibleChanged(name, on);
}

QStringList ScreenBoard::items(const QString &name) const { return m_controls.value(name).items; }

void ScreenBoard::setItems(const QString &name, const QStringList &items)
{
    Control &c = m_controls[name];
    c.set |= int(Property::Items);
    c.items = items;
    Q_EMIT itemsChanged(name);
}

QString ScreenBoard::focus() const { return m_focus; }

void ScreenBoard::setFocus(const QString &name)
{
    m_focus = name;
    // Emitted for a repeated name too: m_focus is the last request, not where the focus is now.
    Q_EMIT focusRequested(name);
}

void ScreenBoard::on(Event event, const QString &name, Handler handler)
{
    m_handlers[handlerKey(event, name)].push_back(std::move(handler));
}

bool ScreenBoard::fire(Event event, const QString &name)
{
    auto it = m_handlers.constFind(handlerKey(event, name));
    if (it == m_handlers.constEnd())
        return false;
    const std::vector<Handler> handlers = *it; // a handler may register others
    for (const Handler &h : handlers)
        h();
    return true;
}

QStringList ScreenBoard::names() const { return m_controls.keys(); }

bool ScreenBoard::has(const QString &name, Property property) const
{
    auto it = m_controls.constFind(name);
    return it != m_controls.constEnd() && (it->set & int(property));
}

} // namespace velmora
