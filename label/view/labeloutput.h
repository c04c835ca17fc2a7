// The label's two destinations in the station's window: the preview window
// (QPrintPreviewDialog; the print command waits until it is closed while the
// timers keep running) and the current printer, the one chosen with
// "Printer Ayarları", printed to without a dialog.
#pragma once

#include "label/output.h"

#include <QPointer>
#include <QPrinter>
#include <QWidget>
#include <functional>

class QPrintPreviewDialog;


namespace velmora::label {

class QtLabelOutput : public LabelOutput {
public:
    explicit QtLabelOutput(QWidget *parent = nullptr);
    ~QtLabelOutput() override;

    // The current printer; "Printer Ayarları" opens the print dialog on it.
    QPrinter &printer() { return m_printer; }
    void setParent(QWidget *parent) { m_parent = parent; }

    QString preview(page::Report &report) override;
    QString print(page::Report &report) override;
    double resolution() const override { return m_printer.resolution(); }
    // A printer of the system is chosen (not the PDF file Qt falls back to).
    bool resolutionKnown() const override
    {
        return m_printer.outputFormat() == QPrinter::NativeFormat && !m_printer.printerName().isEmpty();
    }

    // Called once the preview window is up (tests close it from here).
    std::function<void(QPrintPreviewDialog &)> onPreviewShown;

private:
    QPrinter m_printer{QPrinter::HighResolution};
    QPointer<QWidget> m_parent;
};

} // namespace velmora::label
