/*
 * Builds the login form as a fixed-size, frameless ellipse whose controls carry the screen board's
 * keys as object names. The constructor places all widgets by coordinates, then creates the board
 * binding, and last puts the event filter on the children. Enter and Escape reach handleKey()
 * either through that filter or through the window's own key handler, and it clicks on the board
 * instead of on the widget. The logo is left until the first paint.
 */
#include "shell/view/loginwindow.h"

#include "core/capslockstate.h"
#include "core/view/boardbinding.h"
#include "core/view/passwordbox.h"
#include "shell/login.h"
#include "shell/view/logo.h"
#include "store/datasets.h"
#include "store/view/dbnavigator.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegion>

namespace velmora::shell {

namespace {

// Makes a label without text; the caller sets it where it is known here. The font family is the
// inherited one, and only size and weight change. Sizes are in pixels, like the fixed rectangles
// they have to fit.
QLabel *caption(QWidget *parent, const QString &name, const QRect &r, int px, bool bold,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(r);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(align);
    return l;
}

// A caption's own text colour, in its palette: a style sheet would give each
// of these labels a style of its own to make before the window is shown.
void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// The logo, drawn when the window is painted the first time: its fonts are
// loaded then, once the window is on the screen.
class LogoLabel : public QLabel {
public:
    LogoLabel(const QSize &size, QWidget *parent) : QLabel(parent), m_size(size) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Setting the pixmap asks for another paint; this test keeps the logo from being made
        // again then.
        if (pixmap().isNull())
            setPixmap(stationLogo(m_size));
        QLabel::paintEvent(event);
    }

private:
    QSize m_size;
};

} // namespace

// The navigator is given the addresses of `data.users` and `dialogs`, so both must stay valid for
// as long as it uses them.
LoginWindow::LoginWindow(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs,
                         const QString &webAddress, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_board(board)
{
    setObjectName(QStringLiteral("TfrmGiris"));
    setFixedSize(451, 538);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0xff, 0xff)); // aqua
    pal.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x40));
    setPalette(pal);
    QFont base(QStringLiteral("Liberation Sans"));
    base.setPixelSize(13);
    setFont(base);

    // Logo and the maker's web address.
    auto *logo = new LogoLabel(QSize(151, 92), this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(150, 42, 151, 92);
    QString shortAddress = webAddress;
    // Only the label's copy loses the scheme; an address without one is shown as it is.
    shortAddress.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));
    auto *web = caption(this, QStringLiteral("Label13"), QRect(100, 138, 251, 20), 13, true, Qt::AlignCenter);
    web->setText(shortAddress);
    setTextColour(web, QColor(0x0b, 0x3d, 0x91));
    auto *title = caption(this, QStringLiteral("Label6"), QRect(80, 160, 291, 26), 19, true, Qt::AlignCenter);
    title->setText(QStringLiteral("Etiket Programı"));
    setTextColour(title, QColor(0x8b, 0x00, 0x00));

    // The account and its password.
    caption(this, QStringLiteral("Label1"), QRect(70, 200, 78, 24), 14, true);
    auto *user = new QComboBox(this);
    user->setObjectName(login::kUser);
    user->setGeometry(150, 200, 170, 26);
    m_navigator = new store::DbNavigator(this);
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setDataset(&data.users);
    m_navigator->setDialogs(&dialogs);
    m_navigator->setVisibleButtons({store::DbNavigator::First, store::DbNavigator::Prior,
                                    store::DbNavigator::Next, store::DbNavigator::Last});
    m_navigator->setGeometry(150, 230, 170, 26);
    caption(this, QStringLiteral("Label2"), QRect(70, 266, 78, 24), 14, true);
    auto *password = new QLineEdit(this);
    password->setObjectName(login::kPassword);
    makePasswordBox(password);
    password->setMaxLength(20);
    password->setGeometry(150, 266, 170, 26);
    // The program's Caps Lock, which the keyboard's lamp does not show.
    QLabel *caps = createCapsLockNotice(this, QStringLiteral("CapsLockNotice"));
    // The notice fits beside the password box because this row lies at half the height (538 / 2 =
    // 269), where the ellipse is widest: 326 + 118 = 444 of 451 pixels.
    caps->setGeometry(326, 266, 118, 26);

    auto *open = new QPushButton(this);
    open->setObjectName(login::kOpen);
    open->setGeometry(110, 306, 120, 34);
    // The window is not a QDialog, so this gives the button its look only while the focus is
    // elsewhere; Enter is then brought to it by handleKey().
    open->setDefault(true);
    QFont openFont = open->font();
    openFont.setBold(true);
    open->setFont(openFont);
    auto *close = new QPushButton(this);
    close->setObjectName(login::kClose);
    close->setGeometry(240, 306, 100, 34);

    // The working database.
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(80, 352, 291, 4);
    caption(this, QStringLiteral("Label3"), QRect(110, 358, 231, 22), 14, true, Qt::AlignCenter);
    caption(this, QStringLiteral("Label4"), QRect(92, 384, 80, 24), 12, false);
    auto *id = new QLineEdit(this);
    id->setObjectName(login::kPathId);
    id->setGeometry(175, 384, 70, 24);
    caption(this, QStringLiteral("Label5"), QRect(92, 412, 80, 24), 12, false);
    auto *path = new QLineEdit(this);
    path->setObjectName(login::kPath);
    // The limit holds for text set by the program as well as for typing.
    path->setMaxLength(25);
    keepLetterCase(path); // a path: Linux paths are case-sensitive
    path->setGeometry(175, 412, 185, 24);
    auto *edit = new QPushButton(this);
    edit->setObjectName(login::kEditPath);
    edit->setGeometry(150, 444, 151, 28);

    // Outside a QDialog a push button is not auto-default, and without that it ignores Enter.
    // handleKey() leaves Enter to a focused button and relies on this.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(true);
    // Each call puts its second widget right after its first, so the pairs have to follow the
    // chain from start to end.
    setTabOrder(user, password);
    setTabOrder(password, open);
    setTabOrder(open, close);
    setTabOrder(close, id);
    setTabOrder(id, path);
    setTabOrder(path, edit);

    m_binding = new BoardBinding(this, board, this);
    board.setItems(login::kUser, board.items(login::kUser)); // the account list, into the widget
    // Comes after the widgets are made, as findChildren() sees only those that exist, nested ones
    // included. A widget added later gets no filter, and its keys reach handleKey() only if it
    // lets them pass up to the window.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    password->setFocus();
}

void LoginWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Outside the mask the window neither shows nor takes clicks. It is taken from the current
    // size, so a new fixed size needs no change here.
    setMask(QRegion(rect(), QRegion::Ellipse));
}

void LoginWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x00, 0x80, 0x90), 6));
    p.setBrush(Qt::NoBrush);
    // The pen reaches 3 pixels to each side of its line. With an inset of 2 the outermost pixel
    // falls beyond the edge and is cut off, so no gap shows between ring and edge.
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

// True means the key is used up; false lets the focused widget have it.
bool LoginWindow::handleKey(QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier, so that one must pass. With Ctrl, Alt
    // or Meta held the key is not for the form.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    if (event->key() == Qt::Key_Escape) {
        // "Kapat" is the cancel button.
        m_board.click(login::kClose);
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button takes Enter itself; elsewhere "Programı Aç" does.
        if (qobject_cast<QAbstractButton *>(focusWidget()))
            return false;
        m_board.click(login::kOpen);
        return true;
    }
    return false;
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // The open list of the combo box is a window of its own and fails the window() test, so Enter
    // and Escape there choose from or close the list and do not act on the form.
    if (event->type() == QEvent::KeyPress && w && w != this && w->window() == this)
        return handleKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::keyPressEvent(QKeyEvent *event)
{
    // Gets the keys pressed while no child has the focus, and those a child has passed up.
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

} // namespace velmora::shell
