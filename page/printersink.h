// The page model on a printer. Kept apart from page/report.h because QPrinter
// comes with Qt's print support, which links Qt Widgets: only the windows and
// the programs that print to a printer link this target
// (velmora_page_printer); the logic libraries, velmora-tool and the logic
// tests do without it.
#pragma once

#include "page/report.h"

#include <memory>

class QPrinter;

namespace velmora::page {

// A printer: the paper size is set to the report's, full page, one copy.
class PrinterPageSink : public PageSink {
public:
    PrinterPageSink(QPrinter &printer, double widthMm, double heightMm);
    ~PrinterPageSink() override;
    double dpiX() const override;
    double dpiY() const override;
    QPainter *beginPage(int number) override;
    void endPage() override;
    bool finish() override;

private:
    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
    bool m_ok = true;
};

// Runs `report` onto `printer`; false when no page came out.
bool printReport(Report &report, QPrinter &printer);

} // namespace velmora::page
