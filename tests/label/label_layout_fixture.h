// The label layout the label tests print with: the factory layout a new shop
// gets, a 58 x 40 mm label with every element inside the label's 2 mm margins
// and none over another. Tests that need another layout change keys of it.
#pragma once

#include "label/layout.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <utility>
#include <vector>

namespace velmora::label::testing {

inline const std::vector<std::pair<QString, int>> &labelLayoutValues()
{
    static const std::vector<std::pair<QString, int>> v = [] {
        std::vector<std::pair<QString, int>> values;
        for (const QByteArray &line : factoryLayout().split('\n')) {
            const QByteArray t = line.trimmed();
            const int eq = t.indexOf('=');
            if (t.isEmpty() || t.startsWith(';') || t.startsWith('[') || eq < 0)
                continue;
            values.emplace_back(QString::fromLatin1(t.left(eq)), t.mid(eq + 1).toInt());
        }
        return values;
    }();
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
