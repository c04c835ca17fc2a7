/*
 * Prints a report as one job on a QPrinter. The constructor sets the paper, page 1 opens a painter
 * on the printer, later pages reuse that painter after newPage(), and finish() ends it. A failure
 * stays recorded in m_ok, so finish() still returns false when the steps after it succeed.
 */
#include "page/printersink.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace velmora::page {

namespace {

QPageSize paperSize(double widthMm, double heightMm)
{
    return QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

} // namespace

PrinterPageSink::PrinterPageSink(QPrinter &printer, double widthMm, double heightMm) : m_printer(printer)
{
    m_printer.setFullPage(true);
    m_printer.setPageLayout(QPageLayout(paperSize(widthMm, heightMm), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_printer.setCopyCount(1);
}

PrinterPageSink::~PrinterPageSink()
{
    // A run that stops early leaves the painter open; it is ended here while the caller's printer
    // still exists.
    if (m_painter)
        m_painter->end();
}

double PrinterPageSink::dpiX() const { return m_printer.logicalDpiX(); }
double PrinterPageSink::dpiY() const { return m_printer.logicalDpiY(); }

QPainter *PrinterPageSink::beginPage(int number)
{
    if (number > 1) {
        if (!m_painter || !m_printer.newPage()) {
            m_ok = false;
            return nullptr;
        }
        return m_painter.get();
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_printer)) {
        m_ok = false;
        m_painter.reset();
        return nullptr;
    }
    return m_painter.get();
}

void PrinterPageSink::endPage() {}

bool PrinterPageSink::finish()
{
    if (m_painter) {
        // end() stands first so that it runs even when m_ok is already false.
        m_ok = m_painter->end() && m_ok;
        m_painter.reset();
    }
    return m_ok;
}

bool printReport(Report &report, QPrinter &printer)
{
    PrinterPageSink sink(printer, report.pageWidthMm(), report.pageHeightMm());
    return report.run(sink) > 0;
}

} // namespace velmora::page
