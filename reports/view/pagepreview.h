// The print preview of a report: its pages one under the other in a
// scrolling view, drawn only when they come into sight (page::PagedRun), so
// that a report of thousands of pages shows its first page at once and keeps
// only the pages in sight, and a few around them, in memory. A tool bar
// pages, zooms and prints ("Yazdır": the printer dialog, then the whole
// report onto the printer chosen).
#pragma once

#include "page/report.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPrinter>
#include <functional>
#include <memory>

class QLabel;
class QSpinBox;

namespace velmora::reports {

// The pages of a PagedRun stacked in a scroll area, drawn on demand.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    PageView(page::Report &report, page::PagedRun &run, QWidget *parent = nullptr);

    int pageCount() const { return m_run.pageCount(); }
    // The page at the top of the view (1-based; 0 without pages).
    int currentPage() const;
    void showPage(int number);
    // Page width relative to the view's width (1: the page as wide as the view).
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // Pages drawn so far and pages kept now (the view keeps a few).
    int pagesDrawn() const { return m_drawn; }
    int pagesKept() const { return int(m_cache.size()); }

Q_SIGNALS:
    void currentPageChanged(int number);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize pageSize() const; // in device-independent pixels
    int pageTop(int number) const;
    void updateScrollBars();
    const QImage &pageImage(int number, const QSize &size);

    page::Report &m_report;
    page::PagedRun &m_run;
    double m_zoom = 1.0;
    int m_drawn = 0;
    int m_lastCurrent = 0;
    QHash<int, QImage> m_cache;
    QList<int> m_recent; // most recently used last
};

class PagePreview : public QDialog {
    Q_OBJECT
public:
    // Counts the report's rows (not drawing any); `print` draws the whole
    // report onto a printer (the report's own print when unset).
    explicit PagePreview(page::Report &report, QWidget *parent = nullptr);
    ~PagePreview() override;

    QPrinter *printer() { return &m_printer; }
    PageView *view() const { return m_view; }
    int pageCount() const { return m_run->pageCount(); }
    // The whole report onto `printer`, with a progress dialog
    // ("PrintProgress") whose "Vazgeç" stops it; false when the printer
    // failed or the operator stopped it.
    bool printTo(QPrinter &printer);
    // "Yazdır": the printer dialog, then the report onto the printer chosen.
    void print();

private:
    page::Report &m_report;
    std::unique_ptr<page::PagedRun> m_run;
    QPrinter m_printer{QPrinter::HighResolution};
    PageView *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
};

} // namespace velmora::reports
