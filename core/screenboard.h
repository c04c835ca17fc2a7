// A screen without widgets: the texts, states and events of a screen's controls,
// keyed by component name ("Edit6", "Label11", "Button9"). Screen logic reads
// and writes the board and registers its handlers on it; the Qt window binds
// each widget of the same objectName to it, so the logic runs the same with a
// real window, in a test, or in velmora-tool.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmora {

class ScreenBoard : public QObject {
    Q_OBJECT
public:
    enum class Event {
        Click,   // a button pressed, a check box clicked
        Change,  // a text changed (by the operator or by the program)
        Enter,   // the control got the focus
        Exit,    // the control is being left
        Show,    // the screen is shown
        Close,   // the screen is closing
    };
    using Handler = std::function<void()>;

    explicit ScreenBoard(QObject *parent = nullptr);

    // Texts: a line edit's text, a label's or button's caption, a combo box's text.
    QString text(const QString &name) const;
    void setText(const QString &name, const QString &text); // fires Change when it differs
    // Check boxes, enabled and visible states (visible and enabled default true).
    bool checked(const QString &name) const;
    void setChecked(const QString &name, bool on);
    bool enabled(const QString &name) const;
    void setEnabled(const QString &name, bool on);
    bool visible(const QString &name) const;
    void setVisible(const QString &name, bool on);
    // The items of a list control (combo box).
    QStringList items(const QString &name) const;
    void setItems(const QString &name, const QStringList &items);
    // Keyboard focus: the logic asks for it; the window moves it.
    QString focus() const;
    void setFocus(const QString &name);

    // Handlers, run in registration order.
    void on(Event event, const QString &name, Handler handler);
    // Runs the handlers of an event; what a window calls when the operator acts,
    // and what a test calls to act like one. Returns false when none is registered.
    bool fire(Event event, const QString &name);
    bool click(const QString &name) { return fire(Event::Click, name); }

    // Every name the board has seen a value for.
    QStringList names() const;
    // Whether the logic has set a property of a control: a window bound later
    // shows what was set and takes the rest (captions, design-time states)
    // from its widgets.
    enum class Property { Text = 1, Checked = 2, Enabled = 4, Visible = 8, Items = 16 };
    bool has(const QString &name, Property property) const;

Q_SIGNALS:
    void textChanged(const QString &name, const QString &text);
    void checkedChanged(const QString &name, bool on);
    void enabledChanged(const QString &name, bool on);
    void visibleChanged(const QString &name, bool on);
    void itemsChanged(const QString &name);
    void focusRequested(const QString &name);

private:
    struct Control {
        QString text;
        QStringList items;
        bool checked = false;
        bool enabled = true;
        bool visible = true;
        int set = 0; // Property bits set so far
    };
    QHash<QString, Control> m_controls;
    QHash<QString, std::vector<Handler>> m_handlers; // key: event + name
    QString m_focus;
};

} // namespace velmora
