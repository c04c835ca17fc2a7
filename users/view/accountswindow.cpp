/*
 * Builds the operator accounts window at fixed positions and joins three parties: the
 * AccountsScreen logic, the ScreenBoard both share, and a navigator on the same users dataset. The
 * name and password fields and the push buttons get only object names here, and the BoardBinding
 * made at the end works on this widget tree and the board. The navigator is wired by hand, so its
 * insert and delete run the same AccountsScreen methods that serve the buttons. Escape and the
 * closeRequested signal both end in the widget's close().
 */
#include "users/view/accountswindow.h"

#include "core/view/boardbinding.h"
#include "core/view/passwordbox.h"
#include "store/errortext.h"
#include "store/view/dbnavigator.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace velmora::users {

using namespace accounts;

// The lambdas below keep references to data and dialogs, so both must outlive the window.
AccountsWindow::AccountsWindow(store::StationData &data, OperatorDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(kWindow);
    // The logic holds a reference to m_board, which is why the header declares the board first: it
    // is built before the logic and destroyed after it.
    m_logic = std::make_unique<AccountsScreen>(m_board, data, dialogs);
    // There is no layout, so the size must cover the hand-set rectangles: the right edge of the
    // Save button is 298 + 102 = 400 of 420, and the bottom of the Close button is 192 + 30 = 222
    // of 236.
    setFixedSize(420, 236);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xc0, 0xdc, 0xc0));
    setPalette(pal);
    QFont base(QStringLiteral("Liberation Sans"));
    base.setPixelSize(12);
    setFont(base);

    auto *title = new QLabel(QStringLiteral("Programa giriş yapabilecek kullanıcılar"), this);
    title->setGeometry(16, 10, 388, 20);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(14);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: #1c4a1c;"));

    auto *nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    nameLabel->setGeometry(16, 44, 100, 24);
    auto *name = new QLineEdit(this);
    name->setObjectName(kName);
    name->setMaxLength(20);
    name->setGeometry(120, 44, 280, 24);
    auto *passwordLabel = new QLabel(this);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    passwordLabel->setGeometry(16, 74, 100, 24);
    auto *password = new QLineEdit(this);
    password->setObjectName(kPassword);
    makePasswordBox(password);
    password->setMaxLength(20);
    password->setGeometry(120, 74, 170, 24);
    QLabel *caps = createCapsLockNotice(this, QStringLiteral("CapsLockNotice"));
    caps->setGeometry(296, 74, 108, 24);

    m_navigator = new store::DbNavigator(this);
    m_navigator->setObjectName(kNavigator);
    m_navigator->setDataset(&data.users);
    m_navigator->setDialogs(&dialogs);
    m_navigator->setGeometry(16, 110, 384, 28);
    // The navigator's insert and delete go through the screen's own rules (a
    // fresh id, never the last operator); a post is made durable at once.
    using Nav = store::DbNavigator;
    for (const Nav::Button button : {Nav::Insert, Nav::Delete}) {
        QToolButton *b = m_navigator->button(button);
        // The null receiver drops every existing clicked connection of the button, so this must
        // run before the connects below or it would remove those too.
        disconnect(b, &QToolButton::clicked, nullptr, nullptr);
    }
    connect(m_navigator->button(Nav::Insert), &QToolButton::clicked, this, [this] { m_logic->addOperator(); });
    // The navigator's delete asks first, as every navigator of the station does.
    connect(m_navigator->button(Nav::Delete), &QToolButton::clicked, this, [this, &dialogs] {
        if (dialogs.askYesNo(store::DbNavigator::deleteQuestion(), store::DbNavigator::deleteCaption()))
            m_logic->deleteOperator();
    });
    connect(m_navigator, &Nav::clicked, this, [this, &data, &dialogs](Nav::Button b) {
        if (b != Nav::Post)
            return;
        // An exception must not escape a slot into Qt's event loop, so a failed commit ends as a
        // message.
        try {
            data.users.applyAndCommit();
        } catch (const std::exception &e) {
            dialogs.showMessage(store::operatorMessage(e));
        }
    });

    const struct {
        QString name;
        QRect rect;
    } buttons[] = {
        {kNew, {16, 150, 90, 30}},  {kEdit, {110, 150, 90, 30}}, {kDelete, {204, 150, 90, 30}},
        {kSave, {298, 150, 102, 30}}, {kClose, {298, 192, 102, 30}},
    };
    for (const auto &b : buttons) {
        auto *button = new QPushButton(this);
        button->setObjectName(b.name);
        button->setGeometry(b.rect);
        button->setAutoDefault(true);
    }

    // Comes after all the named children have been created, so the binding is given a complete
    // widget tree.
    m_binding = new BoardBinding(this, m_board, this);
    m_binding->setEnterMovesFocus(true);
    setWindowTitle(m_board.text(kWindow));
    connect(m_logic.get(), &AccountsScreen::closeRequested, this, &QWidget::close);
    installEventFilter(this);
}

AccountsWindow::~AccountsWindow() = default;

bool AccountsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Sees Escape when the window has focus or when the focused child ignores the key and Qt
    // passes it up, as a QLineEdit does.
    if (watched == this && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::users
