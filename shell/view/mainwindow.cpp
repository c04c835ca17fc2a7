/*
 * Builds the main window from the list in mainScreenDesign() and ties it to the screen board. The
 * control's name is the key throughout: it picks the widget class and the rectangle, becomes the
 * object name, and finds the control again for styling, stacking and clicks. The constructor
 * creates areas and controls, then captions, then applies the styles and the stacking order, and
 * last makes the binding and installs the key filter, since the later steps need the widgets of
 * the earlier ones. Enter and Escape from the child widgets and from the window itself meet in
 * handleKey(), which turns them into clicks on the board.
 */
#include "shell/view/mainwindow.h"

#include "core/view/boardbinding.h"
#include "shell/mainscreen.h"
#include "shell/view/logo.h"
#include "store/datasets.h"
#include "store/view/dbnavigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace velmora::shell {

namespace {

const QColor kMoneyGreen(0xc0, 0xdc, 0xc0);

// Where each control sits, in its area's coordinates.
const QHash<QString, QRect> &geometry()
{
    // Built once, at the first call. The keys must match the names in the design: a name without
    // an entry gets an empty rectangle at its parent's origin, so a new control needs a line here
    // as well.
    static const QHash<QString, QRect> g = {
        // window
        {QStringLiteral("Label2"), {8, 8, 885, 20}},
        {QStringLiteral("Panel1"), {0, 0, 901, 36}},
        {QStringLiteral("Label1"), {8, 36, 885, 28}},
        {QStringLiteral("Label56"), {8, 36, 885, 28}}, // over the title while it has a text
        {QStringLiteral("GroupBox3"), {8, 66, 885, 384}},
        {QStringLiteral("GroupBox1"), {8, 456, 885, 214}},
        {QStringLiteral("GroupBox2"), {8, 456, 320, 200}},
        {QStringLiteral("Label3"), {8, 560, 885, 64}},
        // top menu bar
        {QStringLiteral("Button28"), {4, 4, 118, 28}},
        {QStringLiteral("Button6"), {124, 4, 105, 28}},
        {QStringLiteral("Button7"), {231, 4, 108, 28}},
        {QStringLiteral("Button13"), {341, 4, 170, 28}},
        {QStringLiteral("Button22"), {513, 4, 135, 28}},
        {QStringLiteral("Button5"), {650, 4, 150, 28}},
        {QStringLiteral("Button32"), {802, 4, 95, 28}},
        // working area
        {QStringLiteral("Image1"), {10, 18, 130, 86}},
        {QStringLiteral("Label32"), {150, 18, 250, 86}},
        {QStringLiteral("Label11"), {410, 18, 250, 86}},
        {QStringLiteral("Button9"), {670, 18, 205, 40}},
        {QStringLiteral("Button10"), {670, 62, 205, 26}},
        {QStringLiteral("Button36"), {670, 92, 205, 26}},
        {QStringLiteral("DBNavigator1"), {104, 112, 226, 26}},
        {QStringLiteral("DBEdit2"), {104, 144, 226, 24}},
        {QStringLiteral("DBEdit1"), {104, 172, 226, 24}},
        {QStringLiteral("DBEdit4"), {104, 200, 226, 24}},
        {QStringLiteral("DBEdit5"), {104, 228, 226, 24}},
        {QStringLiteral("DBEdit3"), {104, 256, 226, 24}},
        {QStringLiteral("ComboBox3"), {104, 290, 226, 26}},
        {QStringLiteral("Button1"), {10, 326, 158, 32}},
        {QStringLiteral("Button4"), {172, 326, 158, 32}},
        {QStringLiteral("Edit6"), {474, 112, 186, 24}},
        {QStringLiteral("Edit15"), {474, 140, 186, 24}},
        {QStringLiteral("Edit7"), {474, 168, 186, 24}},
        {QStringLiteral("Edit8"), {474, 196, 186, 24}},
        {QStringLiteral("Edit10"), {474, 224, 186, 24}},
        {QStringLiteral("Button12"), {474, 254, 186, 28}},
        {QStringLiteral("Label37"), {474, 290, 186, 24}},
        {QStringLiteral("Button23"), {340, 326, 150, 32}},
        {QStringLiteral("Label54"), {496, 326, 164, 32}},
        {QStringLiteral("Label55"), {10, 362, 650, 18}},
        {QStringLiteral("Button14"), {670, 124, 205, 58}},
        {QStringLiteral("Button16"), {670, 186, 205, 44}},
        {QStringLiteral("Button17"), {670, 236, 205, 28}},
        {QStringLiteral("Button33"), {670, 268, 205, 26}},
        {QStringLiteral("Button34"), {670, 298, 205, 26}},
        {QStringLiteral("BitBtn3"), {670, 330, 205, 40}},
        {QStringLiteral("BitBtn1"), {960, 330, 80, 30}}, // beyond the right edge
        {QStringLiteral("Panel3"), {8, 108, 326, 268}},
        {QStringLiteral("Panel2"), {336, 108, 328, 268}},
        // sending panel
        {QStringLiteral("Label33"), {8, 6, 306, 18}},
        {QStringLiteral("Memo3"), {8, 26, 308, 96}},
        {QStringLiteral("Button20"), {8, 128, 152, 30}},
        {QStringLiteral("Button29"), {164, 128, 152, 30}},
        {QStringLiteral("Button21"), {8, 162, 308, 28}},
        {QStringLiteral("Button8"), {8, 194, 308, 28}},
        {QStringLiteral("Button31"), {8, 230, 308, 30}},
        // scale settings panel
        {QStringLiteral("Label40"), {8, 4, 312, 20}},
        {QStringLiteral("DBEdit6"), {134, 30, 186, 24}},
        {QStringLiteral("DBEdit7"), {134, 58, 186, 24}},
        {QStringLiteral("DBEdit8"), {134, 86, 186, 24}},
        {QStringLiteral("DBEdit9"), {134, 114, 186, 24}},
        {QStringLiteral("DBComboBox2"), {134, 142, 186, 24}},
        {QStringLiteral("ComboBox6"), {134, 170, 186, 24}},
        {QStringLiteral("Button24"), {8, 206, 100, 32}},
        {QStringLiteral("Button25"), {114, 206, 100, 32}},
        {QStringLiteral("Button26"), {220, 206, 100, 32}},
        // fields panel
        {QStringLiteral("Edit1"), {92, 22, 238, 24}},
        {QStringLiteral("Edit2"), {92, 48, 238, 24}},
        {QStringLiteral("Edit3"), {92, 74, 238, 24}},
        {QStringLiteral("Edit4"), {92, 100, 238, 24}},
        {QStringLiteral("Edit5"), {92, 126, 238, 24}},
        {QStringLiteral("Edit18"), {92, 152, 238, 24}},
        {QStringLiteral("Button3"), {92, 182, 116, 26}},
        {QStringLiteral("BitBtn5"), {212, 182, 118, 26}},
        {QStringLiteral("CheckBox1"), {348, 42, 170, 22}},
        {QStringLiteral("CheckBox2"), {348, 66, 170, 22}},
        {QStringLiteral("CheckBox3"), {348, 90, 170, 22}},
        {QStringLiteral("CheckBox4"), {348, 114, 170, 22}},
        {QStringLiteral("BitBtn2"), {348, 146, 170, 28}},
        {QStringLiteral("Button35"), {348, 180, 170, 28}},
        {QStringLiteral("CheckBox6"), {538, 20, 150, 22}},
        {QStringLiteral("CheckBox5"), {700, 20, 150, 22}},
        {QStringLiteral("DBEdit11"), {700, 48, 90, 24}},
        {QStringLiteral("ComboBox5"), {700, 76, 90, 24}},
        {QStringLiteral("ComLed1"), {700, 104, 24, 24}},
        {QStringLiteral("Edit17"), {700, 134, 175, 24}},
        {QStringLiteral("Label44"), {590, 166, 90, 24}},
        {QStringLiteral("Label47"), {760, 166, 115, 24}},
        // hidden settings group
        {QStringLiteral("ComboBox4"), {110, 22, 200, 24}},
        {QStringLiteral("ComboBox1"), {110, 50, 200, 24}},
        {QStringLiteral("SpinEdit1"), {110, 78, 80, 24}},
        {QStringLiteral("SpinEdit2"), {110, 106, 80, 24}},
        {QStringLiteral("Label52"), {110, 134, 200, 24}},
        {QStringLiteral("Edit16"), {110, 162, 200, 24}},
    };
    return g;
}

// Captions beside the controls: area, text, place.
struct Caption {
    // Object name of the parent widget; the rectangle below is relative to it.
    const char *area;
    const char *text;
    QRect rect;
    // Entries that leave this out are drawn in the normal weight.
    bool bold = false;
};

const std::vector<Caption> &captions()
{
    static const std::vector<Caption> c = {
        {"GroupBox3", "ÜRÜNLER", {10, 112, 92, 26}, true},
        {"GroupBox3", "Stok Adı", {10, 144, 92, 24}},
        {"GroupBox3", " Barkod", {10, 172, 92, 24}},
        {"GroupBox3", "Satış Fiyatı", {10, 200, 92, 24}},
        {"GroupBox3", "Satış Türü", {10, 228, 92, 24}},
        {"GroupBox3", "Stok Mevcutu", {10, 256, 92, 24}},
        {"GroupBox3", "İŞLEM TÜRÜ", {10, 290, 92, 26}, true},
        {"GroupBox3", "Elle girilen agırlık", {340, 112, 132, 24}},
        {"GroupBox3", "Agırlık", {340, 140, 132, 24}},
        {"GroupBox3", "Tutar", {340, 168, 132, 24}},
        {"GroupBox3", "Barkod ön eki", {340, 196, 132, 24}},
        {"GroupBox3", "uzunluk/adet", {340, 224, 132, 24}},
        {"GroupBox3", "Baud hızı", {340, 290, 132, 24}},
        {"Panel2", "Gönder", {8, 30, 124, 24}},
        {"Panel2", "Adı", {8, 58, 124, 24}},
        {"Panel2", "comport baudrate", {8, 86, 124, 24}},
        {"Panel2", "comport No", {8, 114, 124, 24}},
        {"Panel2", "TERAZİ SEÇ", {8, 142, 124, 24}, true},
        {"Panel2", "Bu kasanın portu", {8, 170, 124, 24}},
        {"GroupBox1", "Barkod", {10, 22, 80, 24}},
        {"GroupBox1", "Stok Kodu", {10, 48, 80, 24}},
        {"GroupBox1", "Stok Adı", {10, 74, 80, 24}},
        {"GroupBox1", "Fiyat", {10, 100, 80, 24}},
        {"GroupBox1", "adet/Ağırlık", {10, 126, 80, 24}},
        {"GroupBox1", "Mesaj", {10, 152, 80, 24}},
        {"GroupBox1", "Etikete basılacaklar", {348, 20, 170, 20}, true},
        {"GroupBox1", "Bağlı Terazi", {538, 48, 160, 24}},
        {"GroupBox1", "Tartı aleti Nokta Yeri", {538, 76, 160, 24}},
        {"GroupBox1", "Terazi Bağlantı durumu", {538, 104, 160, 24}},
        {"GroupBox1", "Kullanıcı Adı", {538, 134, 160, 24}},
        {"GroupBox1", "SAAT", {538, 166, 50, 24}, true},
        {"GroupBox1", "TAKViM", {696, 166, 62, 24}, true},
        {"GroupBox2", "Etiket boyu", {8, 22, 100, 24}},
        {"GroupBox2", "Barkod Tipi", {8, 50, 100, 24}},
        {"GroupBox2", "Kolon Sayısı", {8, 78, 100, 24}},
        {"GroupBox2", "Adet", {8, 106, 100, 24}},
    };
    return c;
}

// Creates one control as a child of `parent`, which owns it, with the class chosen by the name's
// prefix or by its full name. `navigator` is written only when the control is DBNavigator1 and
// keeps its value otherwise.
QWidget *makeControl(const ControlDesign &c, QWidget *parent, store::StationData &data,
                     OperatorDialogs &dialogs, store::DbNavigator **navigator)
{
    const QString &n = c.name;
    QWidget *w = nullptr;
    if (n.startsWith(QLatin1String("Button")) || n.startsWith(QLatin1String("BitBtn"))) {
        auto *b = new QPushButton(c.text, parent);
        // Qt turns this on by itself only for buttons inside a QDialog, which this window is not.
        // With it a focused button clicks itself on Enter, and handleKey() relies on that when it
        // lets the key pass.
        b->setAutoDefault(true);
        w = b;
    } else if (n == QLatin1String("Image1")) {
        auto *l = new ClickableLabel(parent);
        // Drawn at the size the table gives the control, so the picture fills the label without
        // scaling.
        l->setPixmap(stationLogo(geometry().value(n).size()));
        l->setCursor(Qt::PointingHandCursor);
        w = l;
    } else if (n == QLatin1String("ComLed1")) {
        w = new Lamp(parent);
    } else if (n == QLatin1String("DBNavigator1")) {
        auto *nav = new store::DbNavigator(parent);
        nav->setDataset(&data.qb);
        nav->setDialogs(&dialogs);
        using B = store::DbNavigator;
        nav->setVisibleButtons({B::First, B::Prior, B::Next, B::Last, B::Cancel, B::Refresh});
        nav->setHint(B::First, QStringLiteral("ilk  kayit"));
        nav->setHint(B::Prior, QStringLiteral("onceki kayit"));
        nav->setHint(B::Next, QStringLiteral("sonraki kayit"));
        nav->setHint(B::Last, QStringLiteral("son kayit"));
        nav->setHint(B::Cancel, QStringLiteral("iptal et"));
        *navigator = nav;
        w = nav;
    } else if (n.startsWith(QLatin1String("Label"))) {
        w = new QLabel(c.text, parent);
    } else if (n.startsWith(QLatin1String("Edit")) || n.startsWith(QLatin1String("DBEdit"))) {
        w = new QLineEdit(c.text, parent);
    } else if (n.startsWith(QLatin1String("ComboBox")) || n.startsWith(QLatin1String("DBComboBox"))) {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        // Text typed by the operator stays in the field and is not added to the list on Enter.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(c.items);
        // Must follow addItems(): filling an empty box selects its first item and puts that item's
        // text into the field.
        box->setEditText(c.text);
        w = box;
    } else if (n.startsWith(QLatin1String("CheckBox"))) {
        auto *box = new QCheckBox(c.text, parent);
        box->setChecked(c.checked);
        w = box;
    } else if (n.startsWith(QLatin1String("Memo"))) {
        w = new QPlainTextEdit(parent);
    } else if (n.startsWith(QLatin1String("SpinEdit"))) {
        auto *spin = new QSpinBox(parent);
        // The range comes before the value, because setValue() clamps to the range in force. With
        // the default limit of 99 a text of "500" would become 99; a text that is no number
        // converts to 0 and ends as 1.
        spin->setRange(1, n == QLatin1String("SpinEdit1") ? 10 : 1000);
        spin->setValue(c.text.toInt());
        w = spin;
    } else if (n.startsWith(QLatin1String("GroupBox"))) {
        w = new QGroupBox(c.text, parent);
        w->setAutoFillBackground(true); // opaque over what lies beneath
    } else {
        // Names that match no prefix above, such as Panel1 to Panel3, become raised frames. They
        // fill their background so that controls under them do not show through, and styleWindow()
        // colours that fill.
        auto *frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Raised);
        frame->setLineWidth(2);
        frame->setAutoFillBackground(true);
        w = frame;
    }
    // control() and the constructor's search for areas find the widget by this name, so it must be
    // set before a child asks for its parent.
    w->setObjectName(n);
    if (!c.hint.isEmpty())
        w->setToolTip(c.hint);
    w->setGeometry(geometry().value(n));
    // An explicit hide() lasts when the parent is shown; a child that was not hidden this way
    // appears together with its parent.
    if (!c.visible)
        w->hide();
    return w;
}

// Runs after all controls exist. The lookups are used without a null test, so the names here must
// stay in the design with the same kind of prefix: a "Label…" name yields the QLabel that the
// casts expect.
void styleWindow(MainWindow *win)
{
    auto find = [win](const char *name) { return win->control(QString::fromLatin1(name)); };
    auto font = [](QWidget *w, int px, bool bold) {
        // Starts from the widget's current font, so the family set on the window is kept and only
        // size and weight change.
        QFont f = w->font();
        f.setPixelSize(px);
        f.setBold(bold);
        w->setFont(f);
    };
    auto *title = qobject_cast<QLabel *>(find("Label1"));
    font(title, 19, true);
    title->setStyleSheet(QStringLiteral("color: #d00000;"));
    auto *waiting = qobject_cast<QLabel *>(find("Label56"));
    font(waiting, 17, true);
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setAutoFillBackground(true);
    waiting->setStyleSheet(QStringLiteral("QLabel { background: #fff2a8; color: #a00000; }"));
    auto *line = qobject_cast<QLabel *>(find("Label2"));
    font(line, 12, true);
    line->setStyleSheet(QStringLiteral("color: #1c4a1c;"));
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *web = qobject_cast<QLabel *>(find("Label3"));
    font(web, 40, true);
    web->setAlignment(Qt::AlignCenter);
    web->setStyleSheet(QStringLiteral("color: #2e6b2e;"));
    for (const char *name : {"Label32", "Label11"}) {
        auto *display = qobject_cast<QLabel *>(find(name));
        font(display, 42, true);
        // Bottom alignment and the larger top margin keep the figures below the small caption that
        // the constructor places in the upper left corner of each display.
        display->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        display->setContentsMargins(6, 16, 10, 4);
        // Disabled while the scale's last weight is stale: greyed, on a pale field.
        display->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffff00; color: #202020; border: 2px solid #807000; border-radius: 4px; }"
            "QLabel:disabled { background: #e4e4d0; color: #9a9a9a; border-color: #b0b0a0; }"));
    }
    for (const char *name : {"Label37", "Label44", "Label47", "Label54"}) {
        auto *l = qobject_cast<QLabel *>(find(name));
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        l->setStyleSheet(QStringLiteral("QLabel { background: #f4faf4; }"));
    }
    // A new style sheet replaces the one set in the loop above, so the background has to be
    // repeated here.
    qobject_cast<QLabel *>(find("Label54"))->setStyleSheet(QStringLiteral("QLabel { background: #f4faf4; color: #a00000; font-weight: bold; }"));
    qobject_cast<QLabel *>(find("Label55"))->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
    font(find("Label33"), 12, true);
    auto *hint = qobject_cast<QLabel *>(find("Label40"));
    hint->setStyleSheet(QStringLiteral("color: #a00000;"));
    hint->setAlignment(Qt::AlignCenter);
    font(find("Button9"), 14, true);
    font(find("Button14"), 18, true);
    font(find("Button16"), 15, true);
    font(find("BitBtn3"), 14, true);
    find("Button14")->setStyleSheet(QStringLiteral("QPushButton { color: #00308f; }"));
    find("BitBtn3")->setStyleSheet(QStringLiteral("QPushButton { color: #a00000; }"));
    for (const char *name : {"Panel1", "Panel2", "Panel3"}) {
        QWidget *p = find(name);
        QPalette pal = p->palette();
        // Takes effect because makeControl() made these frames fill their background with the
        // palette's Window colour.
        pal.setColor(QPalette::Window, QColor(0xd8, 0xe8, 0xd8));
        p->setPalette(pal);
    }
    // Label fields take the widths the label can print.
    for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit18"})
        qobject_cast<QLineEdit *>(find(name))->setMaxLength(200);
}

} // namespace

// The flags ask for a title bar without a close button or system menu. The board is kept by
// reference and must outlive the window.
MainWindow::MainWindow(ScreenBoard &board, store::StationData &data, OperatorDialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_board(board)
{
    setObjectName(main::kWindow);
    setWindowTitle(QStringLiteral("Barkod  Yaz"));
    setFixedSize(901, 678);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Child widgets inherit this palette, so the group boxes, which fill their background, come
    // out in the same green.
    pal.setColor(QPalette::Window, kMoneyGreen);
    setPalette(pal);
    QFont base(QStringLiteral("Liberation Sans"));
    base.setPixelSize(12);
    setFont(base);

    // Areas first, then their controls, in the designed order.
    for (const ControlDesign &c : mainScreenDesign()) {
        // The design also lists the window itself, which is already being built here.
        if (c.name == main::kWindow)
            continue;
        // An empty area means the window itself. An area has to come before its controls in the
        // design: if it is not found, the control falls back to the window and its place is wrong.
        // A control at (10, 18) in GroupBox3, which sits at (8, 66), belongs at (18, 84) of the
        // window but would land at (10, 18).
        QWidget *area = c.area.isEmpty() ? this : findChild<QWidget *>(c.area);
        makeControl(c, area ? area : this, data, dialogs, &m_navigator);
    }
    for (const Caption &c : captions()) {
        auto *area = findChild<QWidget *>(QString::fromLatin1(c.area));
        auto *l = new QLabel(QString::fromUtf8(c.text), area);
        l->setGeometry(c.rect);
        if (c.bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        // A new child goes on top of its siblings. Lowered, a caption cannot cover a control or a
        // panel that shares its place.
        l->lower();
    }
    // Captions inside the two large displays.
    for (const auto &[name, text] : {std::pair{"Label32", "Ağırlık"}, std::pair{"Label11", "Tutar"}}) {
        QWidget *display = findChild<QWidget *>(QString::fromLatin1(name));
        auto *l = new QLabel(QString::fromUtf8(text), display);
        l->setGeometry(8, 4, 120, 16);
        // The display's own "QLabel" rules also reach labels inside it. This sheet overrides them,
        // or the caption would get the yellow field and the border too.
        l->setStyleSheet(QStringLiteral("background: transparent; border: none; color: #605000; font-weight: bold; font-size: 12px;"));
    }
    styleWindow(this);
    // Panels lie over the working area.
    for (const char *name : {"Panel3", "Panel2"})
        findChild<QWidget *>(QString::fromLatin1(name))->raise();
    // Raising orders the children of one parent. At the bottom of the window GroupBox1, GroupBox2
    // and Label3 overlap, so among those that are visible the stacking decides which one is seen.
    findChild<QWidget *>(main::kFieldsPanel)->raise();

    m_binding = new BoardBinding(this, board, this);
    // makeControl() filled the lists from the design, while the board may hold different ones by
    // now. Each list is therefore written again once the binding exists.
    for (const ControlDesign &c : mainScreenDesign())
        if (!c.items.isEmpty())
            board.setItems(c.name, board.items(c.name)); // lists as the board holds them
    // Covers the widgets that exist at this point, captions and the inner parts of combo boxes
    // included. A widget created later needs the filter installed separately, or its Enter and
    // Escape skip handleKey() at first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // The logo is a label and not a button, so its click is passed to the board by hand.
    if (auto *logo = qobject_cast<ClickableLabel *>(control(QStringLiteral("Image1"))))
        connect(logo, &ClickableLabel::clicked, this, [this] { m_board.click(QStringLiteral("Image1")); });
}

// Searches all levels below the window and returns null when nothing matches. Names must be
// unique, since the first match wins.
QWidget *MainWindow::control(const QString &name) const
{
    return findChild<QWidget *>(name);
}

// Returns true when the key is used up and must go no further; false leaves it to the widget or to
// the base class.
bool MainWindow::handleKey(QWidget *focus, QKeyEvent *event)
{
    // Enter on the number pad carries the keypad modifier, so that one is let through, as is
    // Shift. Combinations with Ctrl, Alt or Meta, such as Ctrl+Enter, are left alone.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    // Works from whichever control has the focus, and without one. The key counts as used whatever
    // the click returns.
    if (event->key() == Qt::Key_Escape) {
        // "Kapat" is the cancel button.
        m_board.click(QStringLiteral("BitBtn3"));
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!focus || qobject_cast<QAbstractButton *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
            return false; // a button clicks itself; the sending box takes a new line
        // The last test catches a widget inside a combo box, so the field is recognised whether
        // the key arrives at the box or at its inner part.
        if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QComboBox *>(focus)
            || qobject_cast<QAbstractSpinBox *>(focus) || qobject_cast<QComboBox *>(focus->parentWidget())) {
            // The default button "Yazdır" takes Enter in a field; without its
            // handler the focus moves on like Tab.
            if (!m_board.click(QStringLiteral("BitBtn1")))
                focusNextChild();
            // Used up in both cases: the field never sees this Enter, so a QLineEdit does not emit
            // returnPressed for it.
            return true;
        }
    }
    return false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // The filter runs before the widget's own key handling, so handleKey() decides first. The
    // window() test leaves out children that are windows of their own, such as an open combo box
    // list, where Enter and Escape keep their usual meaning.
    if (event->type() == QEvent::KeyPress && w && w != this && w->window() == this)
        return handleKey(w, static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Reached when no child used the key or none has the focus. focusWidget() may then be null:
    // Escape still works, while Enter goes on to the base class.
    if (!handleKey(focusWidget(), event))
        QWidget::keyPressEvent(event);
}

} // namespace velmora::shell
