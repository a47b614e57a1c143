#pragma once
// Writing zip archives of our own (the offline book, the Windows book that carries one),
// with our own writer of the zip format on zlib: stored and deflated entries (files
// deflated ahead on several threads), Zip64 records where sizes, offsets or counts need
// them, Unix permissions and times, UTF-8 names. Reading archives from outside is
// zipreader.h's (through libzip).

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace bw::zip {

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
bool create(const QString &zipPath, const QString &sourceFolder, QString *error, const Progress &progress = {},
            const Carrier *carrier = nullptr, EarlyEntries *early = nullptr);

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
