/*
 * Builds the product entry dialog and leaves its rules to ProductEntry. Widgets carry the board's
 * control names as object names, which is how the binding, the Enter handling and the signals from
 * the logic find them. The constructor creates the logic, then the widgets, then the binding, and
 * last the event filters. Closing takes a round trip: reject() clicks Close on the board, the
 * logic finishes its work, and its closeRequested signal ends the dialog.
 */
#include "catalogue/view/frmstok.h"

#include "core/formats.h"
#include "core/view/boardbinding.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

namespace velmora::catalogue {

using namespace frmstok;

namespace {

// Typed letters become upper case (Turkish rules: i -> İ).
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts it, so letters are converted as they are typed and
    // none is refused.
    State validate(QString &input, int &) const override
    {
        input = turkishUpper(input);
        return Acceptable;
    }
};

// A number field takes digits, a sign, the decimal comma and an exponent
// letter; whether the text is a number is checked when the field is left.
class NumberKeysValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Invalid makes Qt drop the keystroke. Empty text passes, and so does a sequence like
        // "-,-"; ProductEntry::numberFieldLeft() deals with that on leaving.
        return std::all_of(input.cbegin(), input.cend(), FieldBinder::isNumberCharacter) ? Acceptable : Invalid;
    }
};

QLabel *caption(const QString &name, const QString &text)
{
    auto *l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

QLineEdit *lineEdit(const QString &name, int maxLength = 0)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    // A maxLength of 0 means that Qt's own limit stays in place.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QComboBox *listField(const QString &name, const QStringList &items)
{
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->setEditable(true);
    // Typed values are accepted in the field but not added to the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // Adding items to an empty combo box selects the first one. Clearing the selection keeps the
    // field empty, so that a sale type nobody chose is not taken for "ADET".
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    return c;
}

QPushButton *button(const QString &name, const QString &text, const QString &hint = QString())
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(true); // Enter presses the focused button
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

TFrmStok::TFrmStok(store::StationData &data, OperatorDialogs &dialogs, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(Form);
    setWindowTitle(ProductEntry::caption());
    setModal(true);
    // The logic writes its texts and lists to m_board before any widget exists. The binding is
    // made further down, when both the board's content and the named widgets are there.
    m_logic = std::make_unique<ProductEntry>(m_board, data, dialogs);
    buildWidgets();

    m_binding = new BoardBinding(this, m_board, this);
    // Enter moves on like Tab, in the screen's own order; installed after the
    // binding so that it sees the key first.
    for (const QString &name : ProductEntry::tabOrder())
        if (QWidget *w = findChild<QWidget *>(name))
            w->installEventFilter(this);
    // These two are not in tabOrder(), so the loop above misses them, yet Enter has to move on
    // from them as well.
    for (const QString &name : {Barcode, MinStock})
        findChild<QWidget *>(name)->installEventFilter(this);

    connect(m_logic.get(), &ProductEntry::closeRequested, this, [this] {
        // While the flag is set, a reject() that arrives during done() goes to QDialog instead of
        // clicking Close again and starting the round trip anew.
        m_closing = true;
        QDialog::done(QDialog::Accepted);
        m_closing = false;
    });
    connect(m_logic.get(), &ProductEntry::dropDownRequested, this, [this](const QString &name) {
        if (auto *c = findChild<QComboBox *>(name))
            c->showPopup();
    });
    connect(m_logic.get(), &ProductEntry::busyChanged, this, &TFrmStok::setBusy);
}

TFrmStok::~TFrmStok()
{
    // The binding goes before the board and the logic it reports to.
    delete m_binding;
    m_binding = nullptr;
    // Override cursors are stacked for the whole application, so any still set by this window must
    // be taken off or the wait cursor would outlive it.
    while (m_busy > 0)
        setBusy(false);
}

// Widgets are created without a parent and get one when their layout joins root, which belongs to
// the dialog. The findChild() calls near the end depend on this, so the layouts must be in place
// before the Tab order is set.
void TFrmStok::buildWidgets()
{
    auto *root = new QVBoxLayout(this);

    // The navigator over the products.
    auto *navRow = new QHBoxLayout;
    navRow->addWidget(caption(QStringLiteral("Label13"), QStringLiteral("ÜRÜNLER")));
    auto *nav = new QWidget;
    nav->setObjectName(Navigator);
    auto *navLay = new QHBoxLayout(nav);
    navLay->setContentsMargins(0, 0, 0, 0);
    navLay->setSpacing(1);
    using NB = ProductEntry::NavigatorButton;
    const struct {
        NB b;
        const char *glyph;
        const char *hint;
    } navButtons[] = {
        {NB::First, "|◀", "ilk kayıt"},  {NB::Prior, "◀", "önceki kayıt"}, {NB::Next, "▶", "sonraki kayıt"},
        {NB::Last, "▶|", "son kayıt"},   {NB::Delete, "−", "kaydı sil"},    {NB::Edit, "▲", "düzelt"},
        {NB::Cancel, "✕", "iptal et"},   {NB::Refresh, "↻", "yenile"},
    };
    for (const auto &nb : navButtons) {
        auto *t = new QToolButton;
        // The same function names the button here and registers its click in ProductEntry, so the
        // two cannot drift apart.
        t->setObjectName(ProductEntry::navigatorButtonName(nb.b));
        t->setText(QString::fromUtf8(nb.glyph));
        t->setToolTip(QString::fromUtf8(nb.hint));
        // Without focus of its own, a navigator button does not make the current field lose it.
        // Clicking "next" from the group field therefore does not set off the save tied to leaving
        // that field.
        t->setFocusPolicy(Qt::NoFocus);
        navLay->addWidget(t);
    }
    navRow->addWidget(nav);
    navRow->addStretch();
    root->addLayout(navRow);

    // The product's fields.
    auto *grid = new QGridLayout;
    auto *barcode = lineEdit(Barcode, 22);
    barcode->setFocusPolicy(Qt::ClickFocus); // filled by the prompt; Tab and Enter pass it by
    auto *name = lineEdit(Name, 32);
    // The validator is parented to its field and deleted with it.
    name->setValidator(new UpperCaseValidator(name));
    auto *saleType = listField(SaleType, ProductEntry::saleTypes());
    saleType->setValidator(new UpperCaseValidator(saleType));
    // The limit is set on the inner line edit because the combo box is editable; 22 is the width
    // given in productFields().
    saleType->lineEdit()->setMaxLength(22);
    saleType->setToolTip(ProductEntry::saleTypeHint());
    auto *vat = listField(Vat, ProductEntry::vatRates());
    vat->setValidator(new NumberKeysValidator(vat));
    // Number fields get no length limit, only the key filter.
    auto number = [](const QString &n) {
        QLineEdit *e = lineEdit(n);
        e->setValidator(new NumberKeysValidator(e));
        return e;
    };
    auto *minStock = number(MinStock);
    minStock->setFocusPolicy(Qt::ClickFocus);

    // Here col is the label's column and the field goes one to its right, so the pairs use columns
    // 0 and 2: the KDV label sits at row 3, column 2, and its list at column 3.
    const struct {
        const char *label;
        const char *caption;
        QWidget *field;
        int row, col;
    } fields[] = {
        {"Label1", "ÜRÜN BARKODU", barcode, 0, 0},
        {"Label2", "ÜRÜN ADI", name, 1, 0},
        {"Label3", "ALIŞ FİYATI", number(Purchase), 2, 0},
        {"Label4", "SATIŞ FİY1", number(Sale1), 3, 0},
        {"Label5", "SATIŞ FİY2", number(Sale2), 4, 0},
        {"Label6", "SATIŞ TÜRÜ", saleType, 5, 0},
        {"Label7", "MİN STOK", minStock, 0, 2},
        {"Label8", "Max Stok", number(MaxStock), 1, 2},
        {"Label9", "STOK MEVCUT", number(Stock), 2, 2},
        {"Label10", "KDV", vat, 3, 2},
        {"Label11", "STOK GRUBU", lineEdit(Group, 22), 4, 2},
    };
    for (const auto &f : fields) {
        grid->addWidget(caption(QString::fromLatin1(f.label), QString::fromUtf8(f.caption)), f.row, f.col);
        grid->addWidget(f.field, f.row, f.col + 1);
        f.field->setMinimumWidth(200);
    }
    root->addLayout(grid);

    // Entry commands.
    auto *commands = new QHBoxLayout;
    commands->addWidget(button(NewProduct, QStringLiteral("ÜRÜN GİR"), ProductEntry::newProductHint()));
    commands->addWidget(button(Save, QStringLiteral("KAYDET")));
    commands->addStretch();
    auto *close = button(Close, QStringLiteral("KAPAT"));
    close->setFocusPolicy(Qt::ClickFocus);
    commands->addWidget(close);
    root->addLayout(commands);

    // Stock operations.
    auto *stock = new QGroupBox;
    stock->setObjectName(QStringLiteral("GroupBox1"));
    auto *stockLay = new QGridLayout(stock);
    stockLay->addWidget(button(ZeroAll, QStringLiteral("Stok mevcutlarını sıfırla"), ProductEntry::zeroAllHint()), 0, 0);
    stockLay->addWidget(button(ZeroNegative, QStringLiteral("Tüm eksi stokları sıfırla"), ProductEntry::zeroNegativeHint()), 0, 1);
    stockLay->addWidget(button(StockValue, QStringLiteral("Stok degerini hesapla")), 1, 0);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(caption(QStringLiteral("Label12"), QStringLiteral("Stok degeri")));
    // A plain field without validator or length limit. The logic does not check its text as a
    // number either, since it is bound to no column.
    valueRow->addWidget(lineEdit(StockValueBox));
    stockLay->addLayout(valueRow, 1, 1);
    stockLay->addWidget(button(DeleteAll, QStringLiteral("Stogu komple sil")), 2, 0);
    root->addWidget(stock);

    auto *instructions = caption(Instructions, ProductEntry::instructionText());
    instructions->setWordWrap(true);
    // A wrapping label's height depends on its width. Fixing the width gives the layout a definite
    // height to work with, which the fixed-size dialog needs.
    instructions->setFixedWidth(620);
    root->addWidget(instructions);

    // Tab order: the fields, "ÜRÜN GİR", the stock operations, "KAYDET", "Stogu komple sil", round again.
    const QStringList order = ProductEntry::tabOrder();
    // Chains neighbours pair by pair; the line after the loop closes the ring from the last
    // control back to the first.
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(findChild<QWidget *>(order[i]), findChild<QWidget *>(order[i + 1]));
    QWidget::setTabOrder(findChild<QWidget *>(order.last()), findChild<QWidget *>(order.first()));
    // The fields Tab passes by sit in the chain where the screen has them, so
    // that Tab from one of them (reached with the mouse) goes on to the field
    // after it, as Enter does: the barcode before the name, "MİN STOK" before
    // "Max Stok".
    const auto chainBefore = [this](const QString &field, const QString &next) {
        QWidget *f = findChild<QWidget *>(field), *n = findChild<QWidget *>(next);
        // Read before the chain is changed, since the first setTabOrder() call moves f. The result
        // is before, f, n: MinStock lands between MaxStock and whatever preceded it.
        QWidget *before = n->previousInFocusChain();
        QWidget::setTabOrder(before, f);
        QWidget::setTabOrder(f, n);
    };
    chainBefore(Barcode, order.first());
    chainBefore(MinStock, MaxStock);

    // Keeps the dialog at the size its layout asks for, so the user cannot resize it and it adapts
    // when KAYDET is shown or hidden.
    root->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrmStok::moveToNextField(QWidget *from)
{
    const QStringList order = ProductEntry::tabOrder();
    int i = order.indexOf(from->objectName());
    // Chosen so that one step forward lands on the right field: -1 leads from the barcode to index
    // 0, the name, and for "MİN STOK" 5 - 1 = 4 leads to index 5, "Max Stok".
    if (i < 0) // a field that Tab skips: the next field of the order after it
        i = from->objectName() == Barcode ? -1 : order.indexOf(MaxStock) - 1;
    // Skips hidden and disabled controls and wraps at the end. From the stock value box at index
    // 13, a hidden KAYDET at 14 is passed over and focus goes to 15. The step count is bounded by
    // the list, so the search ends even if nothing can take focus.
    for (int step = 1; step <= order.size(); ++step) {
        QWidget *next = findChild<QWidget *>(order[(i + step) % order.size()]);
        if (next && next->isVisible() && next->isEnabled()) {
            // Moving the focus is also what triggers the exit rule of the field being left, so
            // Enter in the group field leads to the save.
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TFrmStok::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // Only text and list fields are handled. On a button Enter goes on to Qt, where
        // autoDefault makes it press that button.
        if (w && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w))) {
            moveToNextField(w); // the key is consumed: no beep, no character
            // Consuming the key also keeps it from the dialog, which would otherwise answer Enter
            // in a field by pressing its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and the window's close box arrive here. They are sent through the same click as KAPAT, so
// the logic does its closing work first and the dialog ends only when closeRequested comes back.
void TFrmStok::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    m_board.click(Close);
}

void TFrmStok::setBusy(bool busy)
{
    // m_busy counts the cursors this window has put on the stack. A false without a matching true
    // is ignored, so it cannot remove a cursor set elsewhere in the application.
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busy;
    } else if (m_busy > 0) {
        QApplication::restoreOverrideCursor();
        --m_busy;
    }
}

} // namespace velmora::catalogue
