// The label layout the label tests print with: a 58 x 40 mm label as a shop
// would set it up, every element inside the label's 2 mm margins and none
// over another (millimetres from the printable corner; texts are one 13-pixel
// line, about 4 mm, high):
//   date and time   1, 0       product name  1, 4      price line  1, 8
//   amount line     1, 12      barcode       5, 17, 44 x 10 mm
//   the text line of Code 39, Code 128, Interleaved 2 of 5 and POSTNET
//   2 mm under the barcode, at 29 (31 to 35 mm on the label).
// Tests that need another layout change keys of this one.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <utility>
#include <vector>

namespace velmora::label::testing {

inline const std::vector<std::pair<QString, int>> &labelLayoutValues()
{
    static const std::vector<std::pair<QString, int>> v = {
        {QStringLiteral("Barkod_Genislik"), 44}, {QStringLiteral("Barkod_Yukseklik"), 10},
        {QStringLiteral("EtiketX"), 58},         {QStringLiteral("EtiketY"), 136},
        {QStringLiteral("StokKoduX"), 1},        {QStringLiteral("StokKoduY"), 0},
        {QStringLiteral("StokAdiX"), 1},         {QStringLiteral("StokAdiY"), 4},
        {QStringLiteral("FiyatX"), 1},           {QStringLiteral("FiyatY"), 8},
        {QStringLiteral("BarkodX"), 5},          {QStringLiteral("BarkodY"), 17},
        {QStringLiteral("MesajX"), 1},           {QStringLiteral("MesajY"), 12},
    };
    return v;
}

// The layout as "Settings.ini" text, with some keys changed.
inline QByteArray labelLayoutIni(const QMap<QString, int> &changes = {})
{
    QByteArray ini = "[Options]\n";
    for (const auto &[key, value] : labelLayoutValues())
        ini += key.toLatin1() + '=' + QByteArray::number(changes.value(key, value)) + '\n';
    return ini;
}

inline int labelLayoutValue(const QString &key)
{
    for (const auto &[k, v] : labelLayoutValues())
        if (k == key)
            return v;
    return 0;
}

} // namespace velmora::label::testing
