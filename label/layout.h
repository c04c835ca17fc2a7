// The label layout: fourteen whole numbers in "Settings.ini" beside the
// program file, section "Options". The file is edited in place: other
// sections, keys and lines stay as they are.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora::label {

// Each member bears the name of its key in the file.
struct LabelLayout {
    int Barkod_Genislik = 0;
    int Barkod_Yukseklik = 0;
    int EtiketX = 0;
    int EtiketY = 0;
    int StokKoduX = 0;
    int StokKoduY = 0;
    int StokAdiX = 0;
    int StokAdiY = 0;
    int FiyatX = 0;
    int FiyatY = 0;
    int BarkodX = 0;
    int BarkodY = 0;
    int MesajX = 0;
    int MesajY = 0;

    // The fourteen keys in file order.
    static const QStringList &keys();
    // The member of a key (one of keys()).
    int &member(const QString &key);
    int value(const QString &key) const;
    bool operator==(const LabelLayout &o) const;
};

inline const QString kLayoutFileName = QStringLiteral("Settings.ini");
inline const QString kLayoutSection = QStringLiteral("Options");

// "Settings.ini" in the folder of the running program file when that folder
// is writable; otherwise in the user's configuration folder (an installed
// program), with the same format.
QString defaultLayoutPath();
// The same choice for a given program folder and writability check.
QString layoutPathFor(const QString &programFolder, const std::function<bool(const QString &)> &writable);
// The check defaultLayoutPath uses: the folder can be written and is not one of
// the system's program folders (/usr/..., /bin, /sbin), which stay untouched
// even when the program runs as root.
bool programFolderWritable(const QString &folder);

// The factory layout of the 58 x 40 mm label, built into the program: every
// element inside the label, none over another, and an EAN-13 that a scanner
// reads from a 203 dpi label printer.
QByteArray factoryLayout();
// Puts the factory layout at `path` when no file is there. A file that exists
// is never replaced, not even one written by another station at the same
// moment. False, with the reason in `error`, when the file could not be made.
bool installFactoryLayout(const QString &path, QString *error = nullptr);
// defaultLayoutPath() with the factory layout put in place there when the
// station finds no file: what the print command, the settings screen and
// `velmora-tool label` use when no layout file is named.
QString stationLayoutPath();

// The factory layout as the print reads it, from the copy built into the
// program: what the station prints with when no "Settings.ini" is found and
// none could be put in place.
LabelLayout factoryLabelLayout();

// A small INI file editor with the behaviour of the platform's profile calls:
// section and key names compared without regard to letter case, values
// trimmed (and unquoted), a write replacing the key's value in place or adding
// the key at the end of its section (the section at the end of the file), and
// reaching the disk at once. A UTF-8 byte-order mark at the start of the file
// (an editor's "UTF-8" save) is not part of the first line, and a write keeps it.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }

    // The value of key in section, or `defaultText` when the file, section or key is missing.
    QString readString(const QString &section, const QString &key, const QString &defaultText) const;
    // Writes value as text. Throws std::runtime_error when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value)
    {
        writeString(section, key, QString::number(value));
    }

private:
    QString m_path;
};

// What the 58 x 40 mm label can hold, by key: sizes, places and the step
// between columns across the label 0 to 58 mm, down the label 0 to 40 mm, the
// band height (EtiketY, screen pixels) 0 to 151 (40 mm).
constexpr int kLabelWidthMm = 58;
constexpr int kLabelHeightMm = 40;
constexpr int kLabelHeightPixels = 151;
struct LayoutLimits {
    int min;
    int max;
};
LayoutLimits layoutLimits(const QString &key);

// The value of one key of section "Options" as a whole number ("0" when the
// key is missing), brought within `limits` before anything else is done with
// it, however many digits it has. A value that is not a whole number throws
// ConversionError naming the value, the key and the file.
int readLayoutInteger(const IniFile &ini, const QString &key, LayoutLimits limits);

// Reads the fourteen keys in order, each converted strictly to a whole number
// (a missing key reads "0") and clamped to what the label can hold. Stops at
// the first key that is not a whole number with ConversionError (naming the
// value, the key and the file), the members before it already set and those
// after it unchanged.
void readLabelLayout(const QString &path, LabelLayout &layout);

} // namespace velmora::label
