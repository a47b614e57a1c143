#pragma once
// Thin helpers over libplist for the archiver, which builds its property list with
// libplist and lets it serialise the result. Reading goes through our own reader
// (propertylist.h). Internal to the archive layer.

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <memory>

namespace bw::archive::detail {

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Serialises a property list.
QByteArray toXml(plist_t node);
QByteArray toBinary(plist_t node);

// A string node; characters that XML 1.0 cannot carry are left out.
plist_t newString(const QString &value);
// Shortest text that reads back as the same double ("0.5", "1e-07").
QString numberText(double value);

} // namespace bw::archive::detail
