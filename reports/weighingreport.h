// The printed weighing report "TARTIM RAPORU": A4 portrait on the page model,
// one detail line per row of the weighing records dataset (a value too long
// for its column even in 7 pt type takes a second line and the row grows).
#pragma once

#include "page/report.h"
#include "store/store.h"

#include <QDateTime>
#include <functional>

namespace velmora::reports {

class WeighingReport {
public:
    // Reads `weighings` from its first row at every run.
    explicit WeighingReport(store::Dataset &weighings);

    page::Report &report() { return m_report; }

    // The printing date and time in the footer; unset: the time of the run.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    bool writePdf(const QString &path, int dpi = 300);
    // Pages as images (preview, tests).
    QList<QImage> renderImages(double dpi) { return m_report.renderImages(dpi); }

    enum class Column { Saat, Adi, Agirlik, Tutar, Personel };
    static constexpr int kColumns = 5;

private:
    // The printed columns' positions in the select, found once per run
    // rather than by name on every row (-1: not in the select).
    void resolveColumns();
    QVariant column(Column c) const;

    store::Dataset &m_weighings;
    page::Report m_report;
    std::function<QDateTime()> m_clock;
    QDateTime m_printedAt;
    bool m_started = false;
    int m_columnIndex[kColumns] = {-1, -1, -1, -1, -1};
};

} // namespace velmora::reports
