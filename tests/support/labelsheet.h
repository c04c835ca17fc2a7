// Reading a printed label back as a person with a scanner and a ruler would:
// the barcode decoded by zbarimg from a PNG, and from the PDF rasterised by
// pdftoppm at a label printer's 203 dpi and at 300 dpi; the text lines' boxes
// from `pdftotext -bbox`, and the bars' box from the rasterised page.
#pragma once

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace velmora::testing {

struct LabelSheetRun {
    int exitCode = -1;
    QByteArray out, err;
};

inline LabelSheetRun runProgram(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return LabelSheetRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                         p.readAllStandardError()};
}

// The barcodes zbarimg reads in an image, as "TYPE:value".
inline QStringList decodeBarcodes(const QString &image)
{
    const LabelSheetRun r = runProgram(QStringLiteral("zbarimg"), {QStringLiteral("-q"), image});
    QStringList out;
    for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.trimmed();
    return out;
}

// The first page of `pdf` as a PNG at `dpi`, written into `dir`.
inline QString rasterise(const QString &pdf, int dpi, const QString &dir)
{
    const QString base = dir + QStringLiteral("/page%1").arg(dpi);
    runProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), pdf, base});
    return base + QStringLiteral(".png");
}

struct TextBox {
    QRectF mm; // millimetres from the page's top-left corner
    QString text;
};

// Every word of the first page with its box, from `pdftotext -bbox`.
inline QList<TextBox> wordBoxes(const QString &pdf, QSizeF *pageMm = nullptr)
{
    const LabelSheetRun r = runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QString html = QString::fromUtf8(r.out);
    const double mm = 25.4 / 72.0;
    static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    const auto pm = page.match(html);
    if (pageMm && pm.hasMatch())
        *pageMm = QSizeF(pm.captured(1).toDouble() * mm, pm.captured(2).toDouble() * mm);
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<TextBox> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble() * mm, y0 = m.captured(2).toDouble() * mm;
        const double x1 = m.captured(3).toDouble() * mm, y1 = m.captured(4).toDouble() * mm;
        out << TextBox{QRectF(QPointF(x0, y0), QPointF(x1, y1)), m.captured(5)};
    }
    return out;
}

// Words on the same baseline joined into lines (one per label element).
inline QList<TextBox> textLines(const QList<TextBox> &words)
{
    QList<TextBox> lines;
    for (const TextBox &w : words) {
        auto line = std::find_if(lines.begin(), lines.end(), [&](const TextBox &l) {
            return std::abs(l.mm.top() - w.mm.top()) < 0.05 && std::abs(l.mm.bottom() - w.mm.bottom()) < 0.05;
        });
        if (line == lines.end()) {
            lines << w;
        } else {
            line->mm = line->mm.united(w.mm);
            line->text += QLatin1Char(' ') + w.text;
        }
    }
    return lines;
}

// The box of the dark pixels of `page` (rasterised at `dpi`) that lie outside
// every word: the bars.
inline QRectF barsBox(const QImage &page, double dpi, const QList<TextBox> &words)
{
    const double pxPerMm = dpi / 25.4;
    QImage mask(page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const TextBox &w : words) {
        const QRect r = QRectF(w.mm.topLeft() * pxPerMm, w.mm.bottomRight() * pxPerMm).toAlignedRect().adjusted(-1, -1, 1, 1);
        for (int y = std::max(0, r.top()); y <= std::min(page.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(page.width() - 1, r.right()); ++x)
                mask.setPixel(x, y, 255);
    }
    int x0 = page.width(), y0 = page.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128 && qGray(mask.pixel(x, y)) == 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return QRectF();
    return QRectF(QPointF(x0 / pxPerMm, y0 / pxPerMm), QPointF((x1 + 1) / pxPerMm, (y1 + 1) / pxPerMm));
}

// What is wrong with the label in `pdf` that should carry the EAN-13
// `barcode`: an empty list when every text line and the bars lie inside the
// page without touching each other, and the barcode reads at 203 and 300 dpi.
inline QStringList labelSheetProblems(const QString &pdf, const QString &barcode)
{
    QStringList problems;
    QTemporaryDir dir;
    for (int dpi : {203, 300}) {
        const QString png = rasterise(pdf, dpi, dir.path());
        const QStringList read = decodeBarcodes(png);
        if (read != QStringList{QStringLiteral("EAN-13:") + barcode})
            problems << QStringLiteral("at %1 dpi zbarimg read [%2]").arg(dpi).arg(read.join(QLatin1Char(',')));
    }
    QSizeF page;
    const QList<TextBox> words = wordBoxes(pdf, &page);
    const QRectF inside(QPointF(0, 0), page);
    // The digits under the bars belong to the barcode; the rest are the label's lines.
    QList<TextBox> digits, others;
    for (const TextBox &w : words)
        (barcode.contains(w.text) && w.text.size() >= 6 ? digits : others) << w;
    QString digitText;
    for (const TextBox &w : digits)
        digitText += w.text;
    if (digitText.right(12) != barcode.right(12))
        problems << QStringLiteral("the digits under the bars do not read %1").arg(barcode);
    const QList<TextBox> lines = textLines(others);
    const QString png300 = rasterise(pdf, 300, dir.path());
    const QRectF bars = barsBox(QImage(png300), 300, words);
    if (bars.isEmpty())
        problems << QStringLiteral("no bars");
    for (int i = 0; i < lines.size(); ++i) {
        if (!inside.contains(lines[i].mm))
            problems << QStringLiteral("'%1' leaves the label").arg(lines[i].text);
        if (lines[i].mm.intersects(bars))
            problems << QStringLiteral("'%1' lies on the bars").arg(lines[i].text);
        for (int j = i + 1; j < lines.size(); ++j)
            if (lines[i].mm.intersects(lines[j].mm))
                problems << QStringLiteral("'%1' overlaps '%2'").arg(lines[i].text, lines[j].text);
        for (const TextBox &d : digits)
            if (lines[i].mm.intersects(d.mm))
                problems << QStringLiteral("'%1' overlaps the barcode's digits").arg(lines[i].text);
    }
    if (!inside.contains(bars))
        problems << QStringLiteral("the bars leave the label");
    return problems;
}

} // namespace velmora::testing
