#include "label/layout.h"

#include "core/appdirs.h"
#include "core/formats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace velmora::label {

const QStringList &LabelLayout::keys()
{
    static const QStringList k{
        QStringLiteral("Barkod_Genislik"), QStringLiteral("Barkod_Yukseklik"),
        QStringLiteral("EtiketX"), QStringLiteral("EtiketY"),
        QStringLiteral("StokKoduX"), QStringLiteral("StokKoduY"),
        QStringLiteral("StokAdiX"), QStringLiteral("StokAdiY"),
        QStringLiteral("FiyatX"), QStringLiteral("FiyatY"),
        QStringLiteral("BarkodX"), QStringLiteral("BarkodY"),
        QStringLiteral("MesajX"), QStringLiteral("MesajY"),
    };
    return k;
}

int &LabelLayout::member(const QString &key)
{
    int *const members[] = {&Barkod_Genislik, &Barkod_Yukseklik, &EtiketX, &EtiketY, &StokKoduX,
                            &StokKoduY, &StokAdiX, &StokAdiY, &FiyatX, &FiyatY, &BarkodX, &BarkodY,
                            &MesajX, &MesajY};
    const int i = keys().indexOf(key);
    if (i < 0)
        throw std::invalid_argument("unknown layout key");
    return *members[i];
}

int LabelLayout::value(const QString &key) const
{
    return const_cast<LabelLayout *>(this)->member(key);
}

bool LabelLayout::operator==(const LabelLayout &o) const
{
    for (const QString &k : keys())
        if (value(k) != o.value(k))
            return false;
    return true;
}

QString layoutPathFor(const QString &programFolder, const std::function<bool(const QString &)> &writable)
{
    // A copy run from its own folder (a build folder, /opt) keeps the file
    // beside the program; an installed program (/usr/bin) cannot write there,
    // so the same file lives in the user's configuration folder.
    if (writable(programFolder))
        return QDir(programFolder).filePath(kLayoutFileName);
    return QDir(userConfigFolder()).filePath(kLayoutFileName);
}

bool programFolderWritable(const QString &folder)
{
    // The system's program folders belong to the package manager even for
    // root, who could write there.
    const QString f = QDir::cleanPath(folder);
    for (const char *system : {"/usr", "/bin", "/sbin"})
        if (f == QLatin1String(system) || f.startsWith(QLatin1String(system) + QLatin1Char('/')))
            return false;
    return ::access(QFile::encodeName(f).constData(), W_OK) == 0;
}

QString defaultLayoutPath()
{
    return layoutPathFor(programFolder(), programFolderWritable);
}

QByteArray factoryLayout()
{
    QFile f(QStringLiteral(":/velmora/label/Settings.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool installFactoryLayout(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (QFileInfo::exists(path))
        return false;
    const QByteArray content = factoryLayout();
    if (content.isEmpty())
        return fail(QStringLiteral("the factory layout is missing from the program"));
    // Written whole under a temporary name, then linked to its name: link()
    // fails when the name exists, so a file that appeared meanwhile stays,
    // and nobody ever reads half a file.
    const QFileInfo target(path);
    QDir().mkpath(target.absolutePath());
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.Settings.ini.XXXXXX"));
    if (!tmp.open())
        return fail(QStringLiteral("%1: %2").arg(target.absolutePath(), tmp.errorString()));
    if (tmp.write(content) != content.size() || !tmp.flush())
        return fail(QStringLiteral("%1: %2").arg(tmp.fileName(), tmp.errorString()));
    ::fsync(tmp.handle());
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    if (::link(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        if (e == EEXIST)
            return false;
        return fail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(e))));
    }
    return true;
}

QString stationLayoutPath()
{
    const QString path = defaultLayoutPath();
    // A folder that cannot hold the file (a read-only program folder and
    // configuration folder) is no fault: the station then prints with the
    // factory layout it holds in memory (readStationLabelLayout).
    if (!QFileInfo::exists(path))
        installFactoryLayout(path);
    return path;
}

LabelLayout factoryLabelLayout()
{
    // The built-in file is ours: "[Options]" and "Key=number" lines.
    LabelLayout l;
    bool inOptions = false;
    for (const QByteArray &raw : factoryLayout().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inOptions = line.compare(QLatin1Char('[') + kLayoutSection + QLatin1Char(']'), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = int(line.indexOf(QLatin1Char('=')));
        if (!inOptions || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        for (const QString &k : LabelLayout::keys()) {
            if (k.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            const LayoutLimits lim = layoutLimits(k);
            l.member(k) = std::clamp(line.mid(eq + 1).trimmed().toInt(), lim.min, lim.max);
        }
    }
    return l;
}

namespace {

// Lines of the file as bytes, without their line ends.
struct Lines {
    QList<QByteArray> lines;
    QByteArray eol = "\n";
    bool endsWithEol = true;
    QByteArray bom; // the byte-order mark the file starts with, if any
};

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

Lines readLines(const QString &path)
{
    Lines l;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return l;
    QByteArray all = f.readAll();
    if (all.startsWith(kUtf8Bom)) {
        l.bom = kUtf8Bom;
        all.remove(0, kUtf8Bom.size());
    }
    if (all.contains("\r\n"))
        l.eol = "\r\n";
    if (all.isEmpty())
        return l;
    l.endsWithEol = all.endsWith('\n');
    all.replace("\r\n", "\n");
    l.lines = all.split('\n');
    if (l.endsWithEol)
        l.lines.removeLast();
    return l;
}

QByteArray trimmed(const QByteArray &b) { return b.trimmed(); }

// The section name of a "[Name]" line, or a null array.
QByteArray sectionOf(const QByteArray &line)
{
    const QByteArray t = trimmed(line);
    if (t.startsWith('[')) {
        const int close = t.indexOf(']');
        if (close > 0)
            return trimmed(t.mid(1, close - 1));
    }
    return QByteArray();
}

bool sameName(const QByteArray &a, const QString &b)
{
    return QString::fromLatin1(a).compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the key's line within section, or -1; `sectionStart`/`sectionEnd`
// give the section's header line and one past its last line (-1 when absent).
int findKey(const Lines &l, const QString &section, const QString &key, int *sectionStart, int *sectionEnd)
{
    *sectionStart = -1;
    *sectionEnd = -1;
    int found = -1;
    bool in = false;
    for (int i = 0; i < l.lines.size(); ++i) {
        const QByteArray s = sectionOf(l.lines[i]);
        if (!s.isNull()) {
            if (in) {
                *sectionEnd = i;
                return found;
            }
            if (sameName(s, section)) {
                in = true;
                *sectionStart = i;
            }
            continue;
        }
        if (!in || found >= 0)
            continue;
        const int eq = l.lines[i].indexOf('=');
        if (eq > 0 && sameName(trimmed(l.lines[i].left(eq)), key))
            found = i;
    }
    if (in)
        *sectionEnd = l.lines.size();
    return found;
}

} // namespace

namespace {

// The value of key in section of the lines read, or `defaultText`.
QString valueOf(const Lines &l, const QString &section, const QString &key, const QString &defaultText)
{
    int start, end;
    const int i = findKey(l, section, key, &start, &end);
    if (i < 0)
        return defaultText;
    const QByteArray &line = l.lines[i];
    QByteArray v = trimmed(line.mid(line.indexOf('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return QString::fromLatin1(v);
}

} // namespace

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultText) const
{
    return valueOf(readLines(m_path), section, key, defaultText);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Lines l = readLines(m_path);
    int start, end;
    const int i = findKey(l, section, key, &start, &end);
    const QByteArray line = key.toLatin1() + '=' + value.toLatin1();
    if (i >= 0) {
        l.lines[i] = line;
    } else if (start >= 0) {
        // after the section's last non-blank line
        int at = end;
        while (at - 1 > start && trimmed(l.lines[at - 1]).isEmpty())
            --at;
        l.lines.insert(at, line);
    } else {
        if (!l.lines.isEmpty() && !trimmed(l.lines.last()).isEmpty())
            l.lines.append(QByteArray());
        l.lines.append('[' + section.toLatin1() + ']');
        l.lines.append(line);
    }
    QByteArray out = l.bom + l.lines.join(l.eol);
    if (l.endsWithEol || i < 0)
        out += l.eol;
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw std::runtime_error(QStringLiteral("'%1' yazılamadı").arg(m_path).toStdString());
}

LayoutLimits layoutLimits(const QString &key)
{
    if (key == QLatin1String("EtiketY"))
        return {0, kLabelHeightPixels};
    if (key.endsWith(QLatin1Char('Y')) || key == QLatin1String("Barkod_Yukseklik"))
        return {0, kLabelHeightMm};
    return {0, kLabelWidthMm};
}

namespace {

int layoutInteger(const QString &text, const QString &path, const QString &key, LayoutLimits limits)
{
    // Blanks and a sign, then digits only; any number of them.
    const QString t = text.trimmed();
    int i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        ++i;
    bool ok = i < t.size();
    qint64 magnitude = 0;
    for (; ok && i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            ok = false;
        else
            magnitude = std::min<qint64>(magnitude * 10 + (c.unicode() - '0'), qint64(1) << 40);
    }
    if (!ok)
        throw ConversionError(QStringLiteral("%1 dosyasındaki %2 değeri '%3' geçerli bir tam sayı değil")
                                  .arg(QDir::toNativeSeparators(path), key, text));
    const qint64 v = negative ? -magnitude : magnitude;
    return int(std::clamp<qint64>(v, limits.min, limits.max));
}

} // namespace

int readLayoutInteger(const IniFile &ini, const QString &key, LayoutLimits limits)
{
    return layoutInteger(ini.readString(kLayoutSection, key, QStringLiteral("0")), ini.path(), key, limits);
}

void readLabelLayout(const QString &path, LabelLayout &layout)
{
    // The file read once for all its keys (each print reads it).
    const Lines l = readLines(path);
    for (const QString &key : LabelLayout::keys())
        layout.member(key) = layoutInteger(valueOf(l, kLayoutSection, key, QStringLiteral("0")), path, key, layoutLimits(key));
}

} // namespace velmora::label
