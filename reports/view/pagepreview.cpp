/*
 * Shows a paged report in a scrolling dialog and prints it. The view lays the pages out as one
 * vertical strip whose geometry follows from the viewport width and the zoom, renders pages as
 * they are painted and keeps a few recent images. The dialog owns the paged run, made before the
 * view that refers to it, and links the page box with the view in both directions: the box asks
 * for a page, and scrolling reports the current one back. Printing works from the report itself,
 * not from the preview images.
 */
#include "reports/view/pagepreview.h"

#include "page/printersink.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmora::reports {

namespace {
constexpr int kMargin = 12; // around the pages and between them
constexpr int kKeptPages = 6;
} // namespace

// ---- PageView ----

PageView::PageView(page::Report &report, page::PagedRun &run, QWidget *parent)
    : QAbstractScrollArea(parent), m_report(report), m_run(run)
{
    setObjectName(QStringLiteral("PageView"));
    viewport()->setObjectName(QStringLiteral("PageViewport"));
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

// At zoom 1 the page fills the viewport between its margins, and the paper's proportions give the
// height. For a viewport 824 wide and paper of 210 x 297 mm: 824 - 24 = 800 wide, 800 * 297 / 210
// = 1131 high.
QSize PageView::pageSize() const
{
    const int width = std::max(100, int(std::lround((viewport()->width() - 2 * kMargin) * m_zoom)));
    const int height = int(std::lround(width * m_report.pageHeightMm() / m_report.pageWidthMm()));
    return QSize(width, std::max(1, height));
}

int PageView::pageTop(int number) const { return kMargin + (number - 1) * (pageSize().height() + kMargin); }

int PageView::currentPage() const
{
    if (pageCount() == 0)
        return 0;
    const int stride = pageSize().height() + kMargin;
    // Rounds to the page whose top is nearest. With pages 1000 high the stride is 1012: at scroll
    // value 505, (505 + 506) / 1012 + 1 is page 1; at 506 it is page 2.
    const int n = (verticalScrollBar()->value() + stride / 2) / stride + 1;
    return std::clamp(n, 1, pageCount());
}

// Numbers out of range are ignored, so stepping back from page 1 or on from the last page does
// nothing.
void PageView::showPage(int number)
{
    if (number < 1 || number > pageCount())
        return;
    verticalScrollBar()->setValue(pageTop(number) - kMargin);
}

void PageView::setZoom(double zoom)
{
    // Read before the zoom changes, because the stride behind it changes too. The scroll range has
    // to follow before showPage(), or the bar would clamp the new position to the old range.
    const int page = currentPage();
    m_zoom = std::clamp(zoom, 0.1, 5.0);
    updateScrollBars();
    showPage(page);
    viewport()->update();
}

void PageView::updateScrollBars()
{
    const QSize page = pageSize();
    // Counted in 64 bits because many pages at a high zoom can exceed an int. The cap at half of
    // INT_MAX leaves room for sums that add a viewport height or half a stride to the scroll
    // value.
    const qint64 total = qint64(kMargin) + qint64(pageCount()) * (page.height() + kMargin);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, int(std::min<qint64>(INT_MAX / 2, std::max<qint64>(0, total - viewport()->height()))));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kMargin - viewport()->width()));
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Repaints the whole viewport instead of shifting pixels, and signals when the current page
// changes, not at each scroll step.
void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    const int current = currentPage();
    if (current != m_lastCurrent) {
        m_lastCurrent = current;
        Q_EMIT currentPageChanged(current);
    }
}

// A cached image is drawn again when its pixel size no longer fits, as after a zoom or a move to a
// screen with another pixel ratio. The reference points into the cache, so it must be used before
// the next call, which may drop entries.
const QImage &PageView::pageImage(int number, const QSize &size)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    auto it = m_cache.find(number);
    if (it == m_cache.end() || it->size() != pixels) {
        // The resolution at which the paper's width fills the page's pixels.
        const double dpi = pixels.width() * page::kMmPerInch / m_report.pageWidthMm();
        QImage image = m_run.renderPage(number, dpi, dpi);
        ++m_drawn;
        // A page that yields no image appears as a blank white sheet. Other sizes are scaled to
        // the exact pixels, so the size test above matches next time.
        if (image.isNull()) {
            image = QImage(pixels, QImage::Format_RGB32);
            image.fill(Qt::white);
        } else if (image.size() != pixels) {
            image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        image.setDevicePixelRatio(ratio);
        it = m_cache.insert(number, image);
    }
    // Moves the page to the end of the list, so dropping from the front cannot hit the page being
    // returned.
    m_recent.removeOne(number);
    m_recent.append(number);
    while (m_recent.size() > kKeptPages)
        m_cache.remove(m_recent.takeFirst());
    return m_cache[number];
}

void PageView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (pageCount() == 0)
        return;
    const QSize size = pageSize();
    const int stride = size.height() + kMargin;
    const int y0 = verticalScrollBar()->value();
    const int x0 = horizontalScrollBar()->value();
    // Zero-based range of pages near the viewport. It can include one just out of sight, which the
    // intersects test skips before it costs a rendering.
    const int first = std::max(0, (y0 - kMargin) / stride);
    const int last = std::min(pageCount() - 1, (y0 + viewport()->height()) / stride);
    const int left = std::max(kMargin, (viewport()->width() - size.width()) / 2) - x0;
    for (int n = first; n <= last; ++n) {
        const QRect r(left, kMargin + n * stride - y0, size.width(), size.height());
        if (!r.intersects(event->rect()))
            continue;
        p.fillRect(r.translated(3, 3), palette().color(QPalette::Shadow));
        p.drawImage(r, pageImage(n + 1, size));
    }
}

// ---- PagePreview ----

PagePreview::PagePreview(page::Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_run(std::make_unique<page::PagedRun>(report))
{
    setObjectName(QStringLiteral("PrintPreview"));
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    QStyle *s = style();
    QAction *printAction = bar->addAction(QStringLiteral("Yazdır"), this, &PagePreview::print);
    printAction->setObjectName(QStringLiteral("PreviewPrint"));
    // The tool bar's buttons take no focus: Ctrl+P prints without the mouse.
    printAction->setShortcut(QKeySequence::Print);
    bar->addSeparator();
    m_view = new PageView(report, *m_run, this);
    const int count = m_run->pageCount();
    bar->addAction(s->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("İlk sayfa"), this,
                   [this] { m_view->showPage(1); });
    bar->addAction(s->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Önceki sayfa"), this,
                   [this] { m_view->showPage(m_view->currentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("PreviewPage"));
    m_pageBox->setRange(count > 0 ? 1 : 0, count);
    // Typing 12 goes to page 12 once the entry is finished, without a jump to page 1 after the
    // first digit.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    bar->addWidget(new QLabel(QStringLiteral(" / %1 ").arg(count), bar));
    bar->addAction(s->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Sonraki sayfa"), this,
                   [this] { m_view->showPage(m_view->currentPage() + 1); });
    bar->addAction(s->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Son sayfa"), this,
                   [this] { m_view->showPage(m_view->pageCount()); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("Küçült"), this, [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    bar->addAction(QStringLiteral("Büyüt"), this, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    bar->addAction(QStringLiteral("Sayfa genişliği"), this, [this] { m_view->setZoom(1.0); });
    connect(m_pageBox, &QSpinBox::valueChanged, m_view, &PageView::showPage);
    connect(m_view, &PageView::currentPageChanged, m_pageBox, [this](int n) {
        // Without the block, setValue() would call showPage() and snap the view to the top of page
        // n in the middle of scrolling.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setValue(n);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    // The keys go to the pages from the start: arrows and Page Down scroll,
    // Ctrl+P prints, Esc closes.
    setFocusProxy(m_view);
    m_view->setFocus();
    QSize size(820, 900);
    // At most nine tenths of the available screen: with 1366 x 768 the height drops from 900 to
    // 691 and the width stays 820.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

PagePreview::~PagePreview() = default;

bool PagePreview::printTo(QPrinter &printer)
{
    // A long report shows how far it is and can be stopped ("Vazgeç"); the
    // pages before the stop are not printed.
    QProgressDialog progress(QStringLiteral("TARTIM RAPORU yazdırılıyor…"), QStringLiteral("Vazgeç"), 0,
                             std::max(1, m_run->pageCount()), this);
    progress.setObjectName(QStringLiteral("PrintProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setValue(0);
    // A false result stops the printing. Handling events here lets a click on the cancel button
    // arrive while pages are being produced.
    m_report.pageDone = [&progress](int page) {
        progress.setValue(std::min(page, progress.maximum()));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    const bool ok = page::printReport(m_report, printer);
    // The callback refers to the local progress dialog, so the report must not keep it after this
    // method returns.
    m_report.pageDone = nullptr;
    progress.reset();
    return ok;
}

void PagePreview::print()
{
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() == QDialog::Accepted)
        printTo(m_printer);
}

} // namespace velmora::reports
