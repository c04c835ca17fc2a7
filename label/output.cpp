/*
 * Renders a label report to images kept in memory or to a single file. ImageOutput stores a run
 * for each call, even one without pages, which it reports as a failure. FileOutput picks by the
 * path's ending: pages go to a PDF sink, or are drawn as images and stacked into one PNG.
 */
#include "label/output.h"

#include <QPainter>

namespace velmora::label {

QString ImageOutput::preview(page::Report &report)
{
    m_runs.append(Run{true, report.renderImages(m_dpi)});
    return m_runs.last().pages.isEmpty() ? QStringLiteral("Etiket çizilemedi") : QString();
}

QString ImageOutput::print(page::Report &report)
{
    m_runs.append(Run{false, report.renderImages(m_dpi)});
    return m_runs.last().pages.isEmpty() ? QStringLiteral("Etiket çizilemedi") : QString();
}

QString FileOutput::write(page::Report &report)
{
    // Cleared first, so each failure return below leaves pages() at 0.
    m_pages = 0;
    if (m_path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        page::PdfPageSink sink(m_path, report.pageWidthMm(), report.pageHeightMm(), m_dpi);
        const int pages = report.run(sink);
        if (pages == 0)
            return QStringLiteral("'%1' yazılamadı").arg(m_path);
        m_pages = pages;
        return QString();
    }
    const QList<QImage> pages = report.renderImages(m_dpi);
    if (pages.isEmpty())
        return QStringLiteral("Etiket çizilemedi");
    int height = 0;
    for (const QImage &p : pages)
        height += p.height();
    // As wide as the first page; three pages 320 high give 960, drawn at 0, 320 and 640.
    QImage all(pages.first().width(), height, QImage::Format_RGB32);
    all.setDotsPerMeterX(pages.first().dotsPerMeterX());
    all.setDotsPerMeterY(pages.first().dotsPerMeterY());
    all.fill(Qt::white);
    QPainter p(&all);
    int y = 0;
    for (const QImage &page : pages) {
        p.drawImage(0, y, page);
        y += page.height();
    }
    // The painter must let go of the image before it is saved.
    p.end();
    if (!all.save(m_path, "PNG"))
        return QStringLiteral("'%1' yazılamadı").arg(m_path);
    m_pages = int(pages.size());
    return QString();
}

} // namespace velmora::label
