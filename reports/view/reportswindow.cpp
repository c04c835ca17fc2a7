#include "reports/view/reportswindow.h"

#include "core/formats.h"
#include "core/view/boardbinding.h"
#include "reports/view/pagepreview.h"
#include "reports/weighingreport.h"
#include "store/errortext.h"
#include "store/view/datasettablemodel.h"
#include "store/view/dbnavigator.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <numeric>

namespace velmora::reports {

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(true); // Enter presses the focused button, as Space does
    return b;
}

QDateEdit *picker(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(FormatSettings::turkish().shortDateFormat);
    d->setCalendarPopup(true);
    d->setDate(QDate::currentDate());
    return d;
}

QTableView *grid(QWidget *parent, const char *name)
{
    auto *t = new QTableView(parent);
    t->setObjectName(QLatin1String(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setTextElideMode(Qt::ElideRight);
    return t;
}

// Runs `refit` when the grid's viewport changes size.
class GridRefit : public QObject {
public:
    GridRefit(QObject *parent, std::function<void()> refit) : QObject(parent), m_refit(std::move(refit)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_refit();
        return false;
    }

private:
    std::function<void()> m_refit;
};

// How many rows, at most, size the columns: the first and the last ones and the
// current one (a listing can hold a hundred thousand weighings).
constexpr int kSampledRows = 200;

// Columns as wide as their heading and their content (a sample of the rows),
// within the grid's width: when they do not all fit, only the text columns
// named in `narrowable` give way, down to their heading's width; dates and
// numbers are never cut.
void fitColumns(QTableView *view, const QStringList &narrowable)
{
    QAbstractItemModel *model = view->model();
    const int columns = model->columnCount(), rows = model->rowCount();
    if (columns == 0)
        return;
    const QFontMetrics cellMetrics(view->font());
    const QFontMetrics headMetrics(view->horizontalHeader()->font());
    QStyle *style = view->style();
    const int cellPad = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 6;
    const int headPad = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view) + 6;

    QVector<int> sample;
    if (rows <= kSampledRows) {
        for (int r = 0; r < rows; ++r)
            sample << r;
    } else {
        for (int r = 0; r < kSampledRows / 2; ++r)
            sample << r << rows - 1 - r;
        if (view->currentIndex().isValid())
            sample << view->currentIndex().row();
    }
    QVector<int> want(columns), least(columns);
    for (int c = 0; c < columns; ++c) {
        least[c] = headMetrics.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + headPad;
        want[c] = least[c];
        for (int r : std::as_const(sample))
            want[c] = std::max(want[c], cellMetrics.horizontalAdvance(model->index(r, c).data().toString()) + cellPad);
    }
    // The room the columns have.
    int room = view->viewport()->width();
    const int total = std::accumulate(want.cbegin(), want.cend(), 0);
    if (total > room) {
        int excess = total - room, slack = 0;
        QVector<bool> gives(columns, false);
        for (int c = 0; c < columns; ++c) {
            const QString field = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
            gives[c] = narrowable.contains(field) && want[c] > least[c];
            if (gives[c])
                slack += want[c] - least[c];
        }
        if (slack > 0) {
            const double share = std::min(1.0, double(excess) / slack);
            for (int c = 0; c < columns; ++c)
                if (gives[c])
                    want[c] -= int(std::ceil((want[c] - least[c]) * share));
        }
    }
    for (int c = 0; c < columns; ++c)
        view->setColumnWidth(c, want[c]);
}

// A grid follows its dataset's current row and keeps it in view, its columns
// sized to their content; clicking a row moves the dataset.
void linkGrid(QTableView *view, store::DatasetTableModel *model, store::Dataset &dataset, QStringList narrowable)
{
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model](const QModelIndex &current) {
                         if (current.isValid() && current.row() != model->currentRow())
                             model->moveDatasetTo(current.row());
                     });
    // The row is the dataset's own: the model may hear of a move only after
    // this does (the summary model takes its dataset afresh at every total).
    auto follow = [view, model, &dataset] {
        const int row = dataset.isOpen() ? dataset.recNo() - 1 : -1;
        if (row < 0 || row >= model->rowCount())
            return;
        const QModelIndex at = model->index(row, 0);
        {
            const QSignalBlocker block(view->selectionModel());
            view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        view->scrollTo(at);
        view->viewport()->update();
    };
    QObject::connect(&dataset, &store::Dataset::currentRowChanged, view, follow);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [view, follow, narrowable] {
        follow();
        fitColumns(view, narrowable);
    });
    // The room changes with the window: size the columns again and keep the
    // current row in view.
    auto *refit = new GridRefit(view, [view, follow, narrowable] {
        fitColumns(view, narrowable);
        follow();
    });
    view->viewport()->installEventFilter(refit);
}

} // namespace

ReportsWindow::ReportsWindow(store::StationData &data, OperatorDialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_data(data), m_dialogs(dialogs), m_logic(m_board, data, dialogs)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowFlag(Qt::Window, true);
    setWindowTitle(QStringLiteral("Raporlar"));
    buildWidgets();

    m_binding = new BoardBinding(this, m_board, this);
    // The pickers are dates on the board ("dd.MM.yyyy"); the binding carries
    // their edits to the board, this carries the board's texts to them.
    connect(&m_board, &ScreenBoard::textChanged, this, [this](const QString &name, const QString &text) {
        if (name == QLatin1String("DateTimePicker1"))
            followPicker(m_startPicker, name, text);
        else if (name == QLatin1String("DateTimePicker2"))
            followPicker(m_endPicker, name, text);
    });

    ProgressBar &bar = m_logic.progressBar();
    bar.changed = [this, &bar] {
        m_progress->setRange(bar.minimum(), bar.maximum());
        m_progress->setValue(bar.position());
    };
    bar.changed();

    m_logic.setCloseHandler([this] {
        QWidget *main = m_mainWindow ? m_mainWindow.data() : (parentWidget() ? parentWidget()->window() : nullptr);
        if (main) {
            main->raise();
            main->activateWindow();
        }
        close();
    });
    m_logic.setPreviewHandler([this](WeighingReport &report) { showPreview(report); });
}

ReportsWindow::~ReportsWindow()
{
    // The board goes before the child widgets: stop mirroring first. The
    // models read datasets that outlive this window: let go of them too.
    delete m_binding;
    m_binding = nullptr;
    m_weighingModel->setDataset(nullptr);
    m_summaryModel->setDataset(nullptr);
    m_navigator->setDataset(nullptr);
}

void ReportsWindow::buildWidgets()
{
    auto *top = new QGridLayout;
    top->addWidget(label(this, "Label1", QStringLiteral("Başlangıç Tarihi")), 0, 0);
    top->addWidget(m_startPicker = picker(this, "DateTimePicker1"), 0, 1);
    top->addWidget(label(this, "Label2", QStringLiteral("Geçerli Tarih(Bitiş)")), 0, 2);
    top->addWidget(m_endPicker = picker(this, "DateTimePicker2"), 0, 3);
    top->addWidget(label(this, "Label7"), 0, 4, 1, 2);
    top->addWidget(label(this, "Label3", QStringLiteral("Başlangış Tarihi")), 1, 0);
    top->addWidget(label(this, "Label4"), 1, 1);
    top->addWidget(label(this, "Label5", QStringLiteral("Geçerli Tarih")), 1, 2);
    top->addWidget(label(this, "Label6"), 1, 3);
    top->addWidget(label(this, "Label8"), 1, 4, 1, 2);
    top->setColumnStretch(5, 1);

    auto *buttons = new QGridLayout;
    const struct {
        const char *name;
        const char *caption;
    } captions[] = {
        {"Button1", "Tüm Kayıtlar"},         {"Button2", "Tarihe göre"},
        {"Button3", "İki tarih arası"},      {"Button4", "Ürün adına göre"},
        {"Button5", "Personele Göre"},       {"Button6", "Ürün adına göre İTA"},
        {"Button7", "Personele göre İTA"},   {"Button8", "Tüm Kayıtları Sil"},
        {"Button9", "Boş Excel Sayfası"},    {"Button10", "Excele Aktar"},
        {"Button11", "Yazdır"},              {"BitBtn1", "Kapat"},
    };
    int i = 0;
    for (const auto &c : captions) {
        buttons->addWidget(button(this, c.name, QString::fromUtf8(c.caption)), i / 6, i % 6);
        ++i;
    }

    m_weighingGrid = grid(this, "DBGrid1");
    m_weighingModel = new store::DatasetTableModel(this);
    m_weighingModel->setDataset(&m_data.kayg, {{QStringLiteral("TARIH"), QStringLiteral("TARIH")},
                                               {QStringLiteral("SAAT"), QStringLiteral("SAAT")},
                                               {QStringLiteral("ADI"), QStringLiteral("ÜRÜN ADI")},
                                               {QStringLiteral("AGIRLIK"), QStringLiteral("AĞIRLIK")},
                                               {QStringLiteral("TUTAR"), QStringLiteral("TUTARI")},
                                               {QStringLiteral("PERSONEL"), QStringLiteral("KULLANICI")}});
    // Weights in kilograms with three decimals, amounts with two.
    const auto masked = [](const QString &mask) {
        return [mask](const QString &text) {
            double v = 0;
            return parseNumber(text, &v) ? formatNumber(v, mask) : text;
        };
    };
    const auto kilograms = masked(QStringLiteral("0.000"));
    const auto money = masked(QStringLiteral("0.00"));
    const Qt::Alignment number = Qt::AlignRight | Qt::AlignVCenter;
    m_weighingModel->setFieldFormat(QStringLiteral("AGIRLIK"), kilograms, number);
    m_weighingModel->setFieldFormat(QStringLiteral("TUTAR"), money, number);
    m_weighingGrid->setModel(m_weighingModel);
    linkGrid(m_weighingGrid, m_weighingModel, m_data.kayg, {QStringLiteral("ADI"), QStringLiteral("PERSONEL")});

    m_summaryGrid = grid(this, "DBGrid2");
    m_summaryModel = new store::DatasetTableModel(this);
    // Every total has columns of its own: the model lets go of the dataset
    // while it is closed and takes its columns afresh when it opens.
    connect(&m_data.summary, &store::Dataset::closed, this, [this] { m_summaryModel->setDataset(nullptr); });
    connect(&m_data.summary, &store::Dataset::opened, this,
            [this] { m_summaryModel->setDataset(&m_data.summary); });
    m_summaryModel->setFieldFormat(QStringLiteral("TOPLAM_AGIRLIK"), kilograms, number);
    m_summaryModel->setDataset(&m_data.summary);
    m_summaryGrid->setModel(m_summaryModel);
    linkGrid(m_summaryGrid, m_summaryModel, m_data.summary, {QStringLiteral("URUN_ADI"), QStringLiteral("PERSONEL")});

    m_navigator = new store::DbNavigator(this);
    m_navigator->setObjectName(QStringLiteral("DBNavigator1"));
    m_navigator->setDialogs(&m_dialogs);
    m_navigator->setDataset(&m_data.kayg);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));

    auto *grids = new QVBoxLayout;
    grids->addWidget(m_weighingGrid, 1);
    grids->addWidget(m_summaryGrid, 1);

    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(buttons);
    root->addLayout(grids, 1);
    root->addWidget(m_navigator);
    root->addWidget(m_progress);
    resize(900, 600);
}

void ReportsWindow::followPicker(QDateEdit *picker, const QString &name, const QString &text)
{
    if (picker->text() == text)
        return;
    const QDate d = parseDate(text);
    if (d.isValid())
        picker->setDate(d);
    // The picker shows a date; the board keeps what it shows.
    if (picker->text() != text)
        m_board.setText(name, picker->text());
}

void ReportsWindow::showPreview(WeighingReport &report)
{
    // The preview draws the pages it shows from the listed rows by their
    // position; the operator's row is current again when it closes.
    store::Dataset &rows = m_data.kayg;
    const int current = rows.isOpen() ? rows.recNo() : 0;
    {
        PagePreview dialog(report.report(), this);
        dialog.setWindowTitle(QStringLiteral("TARTIM RAPORU"));
        dialog.exec();
    }
    if (current > 0 && rows.isOpen())
        rows.moveTo(current - 1);
}

bool ReportsWindow::showFromMainScreen()
{
    try {
        ReportsScreen::prepareWeighings(m_data);
    } catch (const std::exception &e) {
        m_dialogs.showMessage(store::operatorMessage(e));
        return false;
    }
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace velmora::reports
