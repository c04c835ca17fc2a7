/*
 * Sends the label report to a Qt preview dialog or straight to the printer. Both destinations
 * share one QPrinter, so the preview is laid out for the printer that print() uses. Only print()
 * turns a failed run into a text for the operator.
 */
#include "label/view/labeloutput.h"

#include "page/printersink.h"

#include <QPrintPreviewDialog>
#include <QTimer>

namespace velmora::label {

QtLabelOutput::QtLabelOutput(QWidget *parent) : m_parent(parent) {}

QtLabelOutput::~QtLabelOutput() = default;

QString QtLabelOutput::preview(page::Report &report)
{
    QPrintPreviewDialog dialog(&m_printer, m_parent);
    dialog.setWindowTitle(QStringLiteral("Etiket önizleme"));
    // The dialog may ask for the pages more than once, and the report runs anew each time; holding
    // it by reference works because exec() returns before this method does.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *printer) { page::printReport(report, *printer); });
    // The zero timer fires only once exec() is running its event loop.
    if (onPreviewShown)
        QTimer::singleShot(0, &dialog, [this, &dialog] { onPreviewShown(dialog); });
    dialog.exec(); // the event loop keeps the timers running meanwhile
    return QString();
}

QString QtLabelOutput::print(page::Report &report)
{
    if (!page::printReport(report, m_printer))
        return QStringLiteral("Etiket yazıcıya gönderilemedi: %1").arg(m_printer.printerName());
    return QString();
}

} // namespace velmora::label
