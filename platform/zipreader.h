#pragma once
// Reading zip archives that come from outside (theme files users exchange), through
// libzip. Writing our own zips (the offline book) is zipwriter.h's.
//
// Unpacking trusts nothing in the archive. Every entry is checked before a single
// byte is written, and one bad entry refuses the whole archive: no entry may climb
// out of the destination ("..", an absolute path, a drive letter), none may be a
// link or another special file, none may be encrypted, names may not repeat, and
// the sizes the archive declares may not add up to more than a bound. What passes
// is unpacked into a fresh hidden folder beside the destination, which is renamed
// into place only when every entry was written and checked against its CRC, so the
// destination either appears complete or not at all.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bw::zip {

// The bound on the total unpacked size used when the caller names none: 2 GiB.
inline constexpr qint64 kDefaultMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;

// The most entries an archive may hold for extract().
inline constexpr qint64 kMaxEntries = 200000;

// Promises to unpack every entry of zipPath into the folder destFolder, which must
// not exist yet (its parent folders are created). Answers false with a sentence in
// *error, and leaves no file or folder behind, when the archive cannot be read, an
// entry is refused (see above), the declared sizes add up to more than
// maxTotalBytes, an entry's data is damaged, or writing fails.
bool extract(const QString &zipPath, const QString &destFolder, QString *error,
             qint64 maxTotalBytes = kDefaultMaxTotalBytes);

// Promises the entry names of zipPath as they would be unpacked (separators made
// "/", "." parts dropped; folders end in "/"), in archive order; an empty list and
// *error when the archive cannot be read.
QStringList entryNames(const QString &zipPath, QString *error);

} // namespace bw::zip
