#include "reports/weighingreport.h"

#include "core/formats.h"

#include <QFont>
#include <algorithm>
#include <vector>

namespace velmora::reports {

namespace {

constexpr double kBandWidth = 189.97;
constexpr double kDetailHeight = 4.23;
// Below the last line of a row that wraps, as much room as a one-line row
// leaves under its text.
constexpr double kWrappedRowGap = 0.2;

page::TextElement *addText(page::Band &band, const QString &name, double left, double top,
                           const QString &text = QString())
{
    auto *t = band.create<page::TextElement>(name);
    t->setGeometryMm(left, top, 0, 4.23);
    t->setText(text);
    return t;
}

// Each text keeps to its column: from its left edge to the next text's left
// edge less a gap, the last one to the band's right edge (the right margin).
void keepTextsInColumns(page::Band &band)
{
    constexpr double kGap = 1.0;
    std::vector<page::TextElement *> texts;
    for (const auto &e : band.elements())
        if (auto *t = dynamic_cast<page::TextElement *>(e.get()))
            texts.push_back(t);
    std::sort(texts.begin(), texts.end(),
              [](const page::TextElement *a, const page::TextElement *b) { return a->size().left < b->size().left; });
    for (size_t i = 0; i < texts.size(); ++i) {
        const double left = texts[i]->size().left;
        const double right = i + 1 < texts.size() ? texts[i + 1]->size().left - kGap : band.widthMm();
        texts[i]->setFitWidthMm(right - left);
    }
}

QString numberText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? numberToText(v.toDouble()) : QString();
}

QString dateTimeText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? formatDateTime(v.toDateTime()) : QString();
}

} // namespace

WeighingReport::WeighingReport(store::Dataset &weighings)
    : m_weighings(weighings), m_report(210.0, 297.0)
{
    using Kind = page::Band::Kind;
    m_report.setMargins(10.0, 10.0, 10.0, 10.0);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10.0);
    m_report.setFont(font);

    page::Band &header = m_report.band(Kind::PageHeader);
    header.setHeightMm(7.14);
    header.setWidthMm(kBandWidth);
    addText(header, QStringLiteral("QRLabel1"), 74.08, 2.12, QStringLiteral("TARTIM RAPORU"));

    page::Band &title = m_report.band(Kind::Title);
    title.setHeightMm(8.47);
    title.setWidthMm(kBandWidth);
    addText(title, QStringLiteral("QRLabel2"), 6.35, 2.12, QStringLiteral("TARIH "));
    addText(title, QStringLiteral("QRLabel3"), 23.28, 2.12, QStringLiteral("SAAT"));
    page::TextElement *name = addText(title, QStringLiteral("QRLabel4"), 48.68, 2.12, QStringLiteral("URUN ADI"));
    name->setAutoSize(false);
    name->setWidthMm(16.40);
    addText(title, QStringLiteral("QRLabel5"), 95.25, 2.12, QStringLiteral("AGIRLIK"));
    addText(title, QStringLiteral("QRLabel6"), 118.53, 2.12, QStringLiteral("TUTAR"));
    addText(title, QStringLiteral("QRLabel7"), 158.75, 2.12, QStringLiteral("PERSONEL"));

    page::Band &detail = m_report.band(Kind::Detail);
    detail.setHeightMm(kDetailHeight);
    detail.setWidthMm(kBandWidth);
    page::TextElement *saat = addText(detail, QStringLiteral("QRDBText1"), 2.12, 0);
    page::TextElement *adi = addText(detail, QStringLiteral("QRDBText2"), 42.33, 0);
    page::TextElement *agirlik = addText(detail, QStringLiteral("QRDBText3"), 97.37, 0);
    page::TextElement *tutar = addText(detail, QStringLiteral("QRDBText4"), 120.65, 0);
    page::TextElement *personel = addText(detail, QStringLiteral("QRDBText5"), 165.10, 0);
    // The row's texts are set before the row is placed: a value too long
    // for its column even in the smallest type takes further lines, and the
    // row grows to hold them (the page breaks before a row that does not fit).
    detail.beforePlace = [this, saat, adi, agirlik, tutar, personel](page::Band &band) {
        saat->setText(dateTimeText(column(Column::Saat)));
        adi->setText(column(Column::Adi).toString());
        agirlik->setText(numberText(column(Column::Agirlik)));
        tutar->setText(numberText(column(Column::Tutar)));
        personel->setText(column(Column::Personel).toString());
        double height = kDetailHeight;
        for (const page::TextElement *t : {saat, adi, agirlik, tutar, personel})
            if (const int lines = t->lineCount(); lines > 1)
                height = std::max(height, t->size().top + lines * t->lineHeightMm() + kWrappedRowGap);
        band.setHeightMm(height);
    };

    page::Band &footer = m_report.band(Kind::PageFooter);
    footer.setHeightMm(8.47);
    footer.setWidthMm(kBandWidth);
    addText(footer, QStringLiteral("QRLabel8"), 2.12, 2.12, QStringLiteral("saat"));
    addText(footer, QStringLiteral("QRSysData1"), 12.70, 2.12)
        ->setTextFunction([this](const page::ReportPrinter &) { return formatDateTime(m_printedAt); });
    addText(footer, QStringLiteral("QRLabel9"), 141.82, 2.12, QStringLiteral("sayfa no"));
    addText(footer, QStringLiteral("QRSysData2"), 156.63, 2.12)
        ->setTextFunction([](const page::ReportPrinter &p) { return QString::number(p.pageNumber()); });

    for (page::Band *band : {&header, &title, &detail, &footer})
        keepTextsInColumns(*band);
    // Values are printed whole: never cut, never below the smallest size.
    for (page::TextElement *t : {saat, adi, agirlik, tutar, personel})
        t->setWrapWhenTooWide(true);

    m_report.beforePrint = [this] {
        m_printedAt = m_clock ? m_clock() : QDateTime::currentDateTime();
        m_started = false;
        resolveColumns();
    };
    m_report.needData = [this] {
        if (!m_weighings.isOpen())
            return false;
        if (!m_started) {
            m_started = true;
            return m_weighings.first();
        }
        return m_weighings.next();
    };
    // Pages on their own (the preview): the rows by position, counted
    // without fetching them.
    m_report.rowCount = [this] { return m_weighings.isOpen() ? m_weighings.countAllRows() : 0; };
    m_report.seekRow = [this](int row) { return m_weighings.isOpen() && m_weighings.moveTo(row); };
    m_report.currentRow = [this] { return m_weighings.isOpen() ? m_weighings.recNo() - 1 : -1; };
}

namespace {
const QString kColumnNames[WeighingReport::kColumns] = {QStringLiteral("SAAT"), QStringLiteral("ADI"),
                                                          QStringLiteral("AGIRLIK"), QStringLiteral("TUTAR"),
                                                          QStringLiteral("PERSONEL")};
} // namespace

void WeighingReport::resolveColumns()
{
    for (int c = 0; c < kColumns; ++c)
        m_columnIndex[c] = m_weighings.columnIndex(kColumnNames[c]);
}

QVariant WeighingReport::column(Column c) const
{
    // A column the select lacks is asked for by name, which says which one.
    const int i = m_columnIndex[int(c)];
    return i >= 0 ? m_weighings.valueAt(i) : m_weighings.value(kColumnNames[int(c)]);
}

bool WeighingReport::writePdf(const QString &path, int dpi)
{
    return m_report.writePdf(path, dpi, QStringLiteral("TARTIM RAPORU"));
}

} // namespace velmora::reports
