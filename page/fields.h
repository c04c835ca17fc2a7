// A dataset as report elements see it: fields looked up by name and read as
// text. The data layer's datasets are adapted to it where a report binds
// elements to data.
#pragma once

#include <QString>

namespace velmora::page {

class FieldSource {
public:
    virtual ~FieldSource() = default;
    virtual bool hasField(const QString &name) const = 0;
    // The current row's value of the field as text.
    virtual QString fieldText(const QString &name) const = 0;
};

} // namespace velmora::page
