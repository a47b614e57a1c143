#pragma once
// Where a book application keeps its parts, and the titles it takes from them.
// A book application is laid out as
//   <book>.app/Contents/Info.plist
//   <book>.app/Contents/MacOS/<player program>
//   <book>.app/Contents/Resources/template/index.html, data/bookinfo.xml, ...
#include <QString>

#include <optional>

namespace bw::bookplayer {

// The first port tried by the file server and the last one.
inline constexpr quint16 firstPort = 23102;
inline constexpr quint16 lastPort = 23999;

// <book>.app/Contents/Resources for a player program living in programFolder
// (<book>.app/Contents/MacOS).
QString resourceFolder(const QString &programFolder);

// <book>.app/Contents/Info.plist for a player program living in programFolder.
QString infoPlistPath(const QString &programFolder);

// The CFBundleIdentifier of an XML property list; empty when the file cannot be
// read or parsed, or has none.
QString readBundleIdentifier(const QString &plistPath);

// NO (false) for the first branding: identifier "com.bramwick" or none at all;
// YES (true) for any other identifier.
bool appVersion(const QString &bundleIdentifier);

// "KestrovaPlayer" for the second branding, "BramwickPlayer" otherwise.
QString brandingTitle(const QString &bundleIdentifier);

// The "title" attribute of the root element of a bookinfo.xml; nullopt when the
// file cannot be read or parsed or its root element has no such attribute.
std::optional<QString> readBookTitle(const QString &bookinfoPath);

} // namespace bw::bookplayer
