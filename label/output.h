// Where a print command sends the label report: the preview (shown, and
// waited on until closed) or the printer chosen with "Printer Ayarları".
// The window provides the Qt form (label/view/labeloutput.h); velmora-tool and
// the tests render the same pages to files or images.
#pragma once

#include "page/report.h"

#include <QImage>
#include <QList>
#include <QString>

namespace velmora::label {

class LabelOutput {
public:
    virtual ~LabelOutput() = default;
    // Each returns an empty text on success, otherwise the failure for the operator.
    virtual QString preview(page::Report &report) = 0;
    virtual QString print(page::Report &report) = 0;
    // The resolution the pages are drawn at (dots per inch), so that a print
    // can tell beforehand whether its barcode comes out readable.
    virtual double resolution() const = 0;
    // Whether resolution() is the printer's own (false: no printer is known).
    virtual bool resolutionKnown() const { return true; }
};

// Renders both destinations to images at a resolution; keeps every run.
class ImageOutput : public LabelOutput {
public:
    explicit ImageOutput(double dpi = 300) : m_dpi(dpi) {}
    QString preview(page::Report &report) override;
    QString print(page::Report &report) override;
    double resolution() const override { return m_dpi; }

    struct Run {
        bool preview = false;
        QList<QImage> pages;
    };
    const QList<Run> &runs() const { return m_runs; }
    void clear() { m_runs.clear(); }

private:
    double m_dpi;
    QList<Run> m_runs;
};

// Writes both destinations to one file: a PDF ("*.pdf") or a PNG (pages one
// under the other) at `dpi`. A file that cannot be written is a failure.
class FileOutput : public LabelOutput {
public:
    FileOutput(QString path, int dpi) : m_path(std::move(path)), m_dpi(dpi) {}
    QString preview(page::Report &report) override { return write(report); }
    QString print(page::Report &report) override { return write(report); }
    double resolution() const override { return m_dpi; }
    // The pages of the last file written; 0 when none was written.
    int pages() const { return m_pages; }

private:
    QString write(page::Report &report);
    QString m_path;
    int m_dpi;
    int m_pages = 0;
};

} // namespace velmora::label
