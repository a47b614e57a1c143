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
#include <memory>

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
class EarlyEntries;
//
// early, when given, holds entries of the folder written before (see EarlyEntries). Those
// still in the folder under their name and with their size are not written again: the zip
// goes on after them, and its directory lists every entry in the order above all the
// same. When any of them is no longer in the folder as it was, or the early entries were
// made for another zip or carrier, they are dropped and the zip is written in full. Either
// way create() uses them up.
bool create(const QString &zipPath, const QString &sourceFolder, QString *error,
            const Progress &progress = {}, const Carrier *carrier = nullptr, EarlyEntries *early = nullptr);

// Entries of a zip written while other work goes on, before create() packs the folder:
// files known to be final early (pictures, as they are made) go stored into a temporary
// zip, and into the carrier's temporary file when one is given, so that create() has
// only the rest to write. The temporary files are hidden files in stagingFolder (the zip's
// own folder when empty), which must outlive the wait for create() and lie on the zip's
// file system; create() renames them into place. They are removed when the entries are
// dropped unused, and when create() fails.
class EarlyEntries
{
public:
    EarlyEntries(const QString &zipPath, const Carrier *carrier = nullptr, const QString &stagingFolder = {});
    ~EarlyEntries();
    EarlyEntries(const EarlyEntries &) = delete;
    EarlyEntries &operator=(const EarlyEntries &) = delete;

    // Makes the temporary files; false with *error when they cannot be made.
    bool open(QString *error);
    // Appends the file at filePath, stored, as the entry entryName ("content/pages/page1.jpg":
    // its name as create() will find it), with its modification time and permissions. Safe
    // from any thread. False with *error when the name is taken or no file's, or when the
    // file cannot be read or the entry written; after a failed write the entries are of no
    // more use (create() then writes the zip in full).
    bool add(const QString &entryName, const QString &filePath, QString *error = nullptr);

private:
    struct Data;
    std::unique_ptr<Data> d;
    friend bool create(const QString &, const QString &, QString *, const Progress &, const Carrier *, EarlyEntries *);
};

} // namespace bw::zip
