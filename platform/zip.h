#pragma once
// Zip archives through libzip: unpacking archives that come from outside (theme
// files users exchange) and packing a folder of ours (the offline book).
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

#include <functional>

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

// Promises a zip at zipPath holding everything below sourceFolder, with entry names
// relative to it ("index.html", "data/", "data/pages.xml"): folders depth first,
// the entries of each folder in the byte order of their UTF-8 names, folders with
// their own entry (so empty folders survive), Unix permissions and modification
// times kept, names marked UTF-8. The zip itself is left out when it lies inside
// sourceFolder. The archive is written to a temporary file beside zipPath and
// renamed over it at the end, so an earlier zip stays intact on failure. Answers
// false with a sentence in *error when sourceFolder is not a folder, holds a link
// or a special file, or a file cannot be read or the zip cannot be written.
//
// progress, when given, is called while the zip is written with the share done so
// far (0 to 1); answering false cancels: the zip is then not written and *error says
// "Cancelled".
//
// carrier, when given, names a second file written at the same time as the zip (a program
// that carries it): the file `head` (of headSize bytes), the zip's bytes, then `tail`,
// through its own temporary file renamed into place after the zip. When only it fails,
// the zip stays written and create() answers false with *error naming the carrier.
struct Carrier
{
    QString path;
    QString head;
    qint64 headSize = 0;
    QByteArray tail;
};
using Progress = std::function<bool(double done)>;
bool create(const QString &zipPath, const QString &sourceFolder, QString *error,
            const Progress &progress = {}, const Carrier *carrier = nullptr);

} // namespace bw::zip
