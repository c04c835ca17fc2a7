#include "label/view/layoutwindow.h"

#include "core/view/boardbinding.h"
#include "label/labelling.h"
#include "label/labellingpreview.h"
#include "label/labelnames.h"
#include "label/view/labeldrawing.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>

namespace velmora::label {

namespace {

// A spin field that lets the operator type a number past its limits (700,
// or 0) and brings it to the nearest limit when the field is left, instead
// of refusing the key that crosses the limit (which would keep "70" of a
// typed "700"). Text that is no number reads as the lowest value.
class LimitSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State own = QSpinBox::validate(input, pos);
        if (own != QValidator::Invalid)
            return own;
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,6}$"));
        return number.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }
    void fixup(QString &input) const override
    {
        bool ok = false;
        const int v = input.toInt(&ok);
        input = QString::number(ok ? std::clamp(v, minimum(), maximum()) : minimum());
    }
};

} // namespace

TfrmAyar::TfrmAyar(OperatorDialogs &dialogs, std::function<QString()> layoutPath, std::function<void()> onSaved,
                   LayoutPreviewSource source, QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(LayoutScreen::kName);
    setWindowTitle(QStringLiteral("Ayarlar"));
    m_screen = std::make_unique<LayoutScreen>(m_board, dialogs, std::move(layoutPath), std::move(onSaved));
    m_preview = std::make_unique<LayoutPreview>(m_board, std::move(source));

    auto *grid = new QGridLayout(this);
    auto addSize = [&](int row, const QString &name, const QString &caption) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->installEventFilter(this);
        e->setContextMenuPolicy(Qt::NoContextMenu); // no paste from the menu either
        grid->addWidget(e, row, 1);
    };
    addSize(0, QStringLiteral("Edit1"), QStringLiteral("Barkod Genişlik"));
    addSize(1, QStringLiteral("Edit2"), QStringLiteral("Barkod Yükseklik"));
    grid->addWidget(new QLabel(QStringLiteral("Soldan Uzaklık (X)"), this), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Üstten Uzaklık (Y)"), this), 2, 2);
    const QStringList rows{QStringLiteral("Etiket"), QStringLiteral("Tarih Saat"), QStringLiteral("Stok Adı"),
                           QStringLiteral("Fiyat+mesaj"), QStringLiteral("Barkod"), QStringLiteral("Agırlık+tutar")};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows[r], this), 3 + r, 0);
        for (int c = 0; c < 2; ++c) {
            auto *s = new LimitSpinBox(this);
            s->setRange(kSpinMin, kSpinMax);
            s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
            s->setObjectName(LayoutScreen::spinNames()[r * 2 + c]);
            grid->addWidget(s, 3 + r, 1 + c);
        }
    }
    auto *save = new QPushButton(QStringLiteral("Kaydet"), this);
    save->setObjectName(QStringLiteral("Button1"));
    auto *close = new QPushButton(QStringLiteral("Kapat"), this);
    close->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {save, close})
        b->setAutoDefault(true); // Enter presses the focused button, as Space does
    grid->addWidget(save, 9, 1);
    grid->addWidget(close, 9, 2);
    // The label as it prints, beside the fields, and what would not print under it.
    auto *drawing = new LabelDrawing(*m_preview, this);
    drawing->setMinimumSize(drawing->sizeHint());
    grid->addWidget(drawing, 0, 3, 10, 1);
    auto *marks = new QLabel(this);
    marks->setObjectName(names::layoutMarks);
    marks->setWordWrap(true);
    marks->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    marks->setStyleSheet(QStringLiteral("color: #c00000"));
    marks->setMinimumHeight(marks->fontMetrics().lineSpacing() * 3); // room for a mark or two from the start
    grid->addWidget(marks, 10, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    m_binding = std::make_unique<BoardBinding>(this, m_board);
    connect(&m_board, &ScreenBoard::visibleChanged, this, [this](const QString &name, bool on) {
        if (name != LayoutScreen::kName)
            return;
        setVisible(on);
        if (!on) {
            if (QWidget *main = parentWidget()) {
                main->raise();
                main->activateWindow();
            }
        }
    });
    adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmAyar::~TfrmAyar() = default;

TfrmAyar *TfrmAyar::open(Labelling &labelling, OperatorDialogs &dialogs, QWidget *parent)
{
    auto *w = new TfrmAyar(dialogs, [&labelling] { return labelling.layoutPath(); },
                           [&labelling] { labelling.readLabelLayout(); }, layoutPreviewSource(labelling), parent);
    w->show();
    return w;
}

bool TfrmAyar::event(QEvent *event)
{
    // Back in the window after the main screen: another product may be shown.
    if (event->type() == QEvent::WindowActivate)
        m_preview->refresh();
    return QWidget::event(event);
}

bool TfrmAyar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // Only typed digits reach a size field: pasting would bring in any
        // text of any length.
        if (edit && key->matches(QKeySequence::Paste))
            return true;
        const QString typed = key->text();
        if (edit && typed.size() == 1 && (typed[0].isPrint() || typed[0] == QChar(8))
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (!sizeFieldAccepts(edit->text(), edit->selectedText().size(), typed[0]))
                return true; // ignored
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmAyar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_board.click(QStringLiteral("Button2"));
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora::label
