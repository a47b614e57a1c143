#pragma once
// The published book folder: which names it may have and when publishing may replace it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace bw::publish {

// Whether name can be a book's folder name: not empty, not "." or "..", no "/" and
// no NUL. False with a sentence in *error.
bool checkBookName(const QString &name, QString *error);

// The record publishing keeps in a book folder of what it wrote there: every file with its
// size and modification time, every folder and link, written last, once the book is complete.
inline constexpr char kManifestName[] = ".published";

// Writes the record of what the folder holds now (checked writes, then a rename); false with
// a sentence naming the folder and the system's reason in *error.
bool writeBookRecord(const QString &folder, QString *error);

// An entry that keeps a folder from being replaced, and why.
struct ForeignEntry
{
    enum Why {
        NotTheBooks, // publishing did not write it (or the record does not name it)
        Changed,     // named by the record, but not as publishing left it
        Unreadable,  // it cannot be read (reason says why)
        Special,     // a pipe, socket or device
    };
    QString path; // relative to the folder; "" for the folder itself
    Why why = NotTheBooks;
    QString reason; // the system's reason, for Unreadable
};

// The one rule by which publishing replaces a book folder. A folder with publishing's record
// (kManifestName) holds nothing else, at every depth, than what the record names, as it
// names it: the same kind, and for a file the same size and modification time. A folder
// without one (a book published before the record was kept) holds nothing but files and
// folders whose place and name publishing gives them: the viewer template's own files (those
// of the bundle's template and of templateFolder, when given), index.html and main.swf, the
// data files of data/, the page pictures and vector pages of content/ ("page<N>.jpg"),
// WebSearch/page<NNNN>.html and summary.html, offline/<book>.zip, .exe and .app (the player
// with the viewer folder inside), ebook/<book>[_Fixed].epub|.mobi; the folders of the
// media, the downloadable PDF and the theme copy only empty, since the files there keep the
// user's own names, and no hidden names. Links, special files, entries that cannot be read
// and names that are not text never pass.
// The first entry that does not, depth first in name order, or none (also when the folder is absent).
std::optional<ForeignEntry> findForeignEntry(const QByteArray &folder, const QString &templateFolder = QString());
// The same as a path relative to folder ("content/blog"; "." for the folder itself), or "".
QString foreignBookEntry(const QString &folder, const QString &templateFolder = QString());
QString foreignNativeBookEntry(const QByteArray &folder, const QString &templateFolder = QString());

// Promises that removing the folder to publish a book there loses nothing but an earlier
// book: true when it is absent, empty, or holds nothing but what publishing writes
// (findForeignEntry), and when it is none of the paths in keep nor holds one of them (the
// project folder, the sources). A link in its place is never replaced. False, with a
// sentence naming the first entry that is not the book's in *error, before anything was
// removed.
bool mayReplaceBookFolder(const QString &folder, const QStringList &keep, QString *error,
                          const QString &templateFolder = QString());

// The same for a folder named as the system names it (its name need not be text).
bool mayReplaceNativeBookFolder(const QByteArray &folder, const QStringList &keep, QString *error,
                                const QString &templateFolder = QString());

// Makes the folder with its missing parents; false with the folder that could not be made
// and the system's reason in *error ("/x/y: Permission denied").
bool makeFolder(const QString &folder, QString *error);
// *made (when given) gets the folders made, the deepest last.
bool makeNativeFolder(const QByteArray &folder, QString *error, QList<QByteArray> *made = nullptr);

// Removes a file or link, or a folder with everything in it (links inside are removed,
// never followed). Nothing happens when nothing is there.
void removeEntry(const QString &path);

} // namespace bw::publish
