// Golden outputs: pages rendered now compared with reference files kept in
// tests/golden/, so that work on the drawing code cannot move a single pixel
// or a word of a printed page. Images are compared pixel by pixel; a PDF is
// compared by its words with their boxes (pdftotext -bbox) and by its pages
// rasterised with pdftoppm.
//
// VELMORA_GOLDEN_WRITE=1 writes the references instead of comparing (run it
// on a build of the code whose output is the reference, then commit them).
// A mismatching page is saved next to the test's temporary files and named
// in the failure.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#ifndef VELMORA_GOLDEN_DIR
#error "VELMORA_GOLDEN_DIR names the folder of the reference files"
#endif

namespace golden {

inline bool writing() { return qEnvironmentVariableIntValue("VELMORA_GOLDEN_WRITE") == 1; }

inline QString referencePath(const QString &name)
{
    return QStringLiteral(VELMORA_GOLDEN_DIR "/") + name;
}

// Empty when `actual` is the reference `name` (or was written as it).
inline std::string checkImage(const QImage &actual, const QString &name)
{
    const QString path = referencePath(name);
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    if (writing()) {
        // Grey pages keep as grey images (the same pixels, a third of the file).
        const QImage keep = a.allGray() ? a.convertToFormat(QImage::Format_Grayscale8) : a;
        return keep.save(path, "PNG") ? std::string() : "cannot write " + path.toStdString();
    }
    QImage ref(path);
    if (ref.isNull())
        return "no reference " + path.toStdString();
    ref = ref.convertToFormat(QImage::Format_RGB32);
    if (ref.size() != a.size())
        return name.toStdString() + ": size " + std::to_string(a.width()) + "x" + std::to_string(a.height())
             + " instead of " + std::to_string(ref.width()) + "x" + std::to_string(ref.height());
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(ref.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            differing += p[x] != q[x];
    }
    if (differing == 0)
        return std::string();
    const QString saved = QDir::temp().filePath(QStringLiteral("golden-actual-") + name);
    a.save(saved, "PNG");
    return name.toStdString() + ": " + std::to_string(differing) + " pixels differ (saved " + saved.toStdString() + ")";
}

inline std::string checkText(const QByteArray &actual, const QString &name)
{
    const QString path = referencePath(name);
    if (writing()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return "cannot write " + path.toStdString();
        f.write(actual);
        return std::string();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "no reference " + path.toStdString();
    const QList<QByteArray> ref = f.readAll().split('\n');
    const QList<QByteArray> now = actual.split('\n');
    for (qsizetype i = 0; i < std::max(ref.size(), now.size()); ++i) {
        const QByteArray r = ref.value(i), n = now.value(i);
        if (r != n)
            return name.toStdString() + " line " + std::to_string(i + 1) + ": \"" + n.toStdString()
                 + "\" instead of \"" + r.toStdString() + "\"";
    }
    return std::string();
}

// The words of a PDF with their boxes, page by page, one per line (without the
// document's metadata, which carries the time it was written).
inline QByteArray pdfWordBoxes(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(120000))
        return QByteArray();
    QByteArray out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith("<page") || t.startsWith("<word"))
            out += t + '\n';
    }
    return out;
}

// The pages of a PDF rasterised at `dpi` by pdftoppm.
inline QList<QImage> pdfPages(const QString &pdf, int dpi)
{
    QList<QImage> pages;
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
             dir.filePath(QStringLiteral("p"))});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return pages;
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("p-*.png")}, QDir::Files, QDir::Name);
    // p-1, p-2 ... p-10 are zero-padded to the same width by pdftoppm: name order is page order.
    for (const QString &f : files)
        pages.append(QImage(dir.filePath(f)));
    return pages;
}

} // namespace golden
