#pragma once
// Writing the files of a published book fast: each file appears whole under its name or
// not at all. A file is written into a temporary file beside its place and renamed over it
// when complete; copies are clones where the file system can clone files (the copy shares
// the source's blocks until either changes: nothing is written), else made by the kernel
// (copy_file_range), never through user memory; a copy of a source about to be thrown away
// may be a hard link to it (FileCopies::Linked). Nothing here waits for the disk: a published
// book is made again from its project, so its files are not forced to the disk one by one as
// a project's own are.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace bw::files {

// Every file made here gets the permissions the user's umask gives (0666 less the umask,
// 0777 less the umask for a copy of a program), never a private mode of a temporary file
// or of a copy's source: what is written may be served by a web server of another user.

// Whether a replacing write waits for the disk before the file takes its name. A file that
// is the user's only copy (a project archive, settings, the accounts, a copy in a project's
// assets) is Synced: its bytes are on the disk before the rename, and the rename is on the
// disk before the write answers, so that a crash leaves the old file or the new one, whole.
// A published file is made again from its project and stays Cached.
enum class Durability { Cached, Synced };

// A file written in pieces into a temporary file beside path (same folder, hidden name),
// renamed over path by commit(). Every write, the sync (Synced) and the close are checked:
// without a successful commit() the temporary file is removed and path is left as it was,
// byte for byte, and errorString() gives the system's reason.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &path, Durability durability = Durability::Cached);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary file; false with errorString() when it cannot be made.
    bool open();
    // Appends the bytes; false when not all of them were written.
    bool write(QByteArrayView bytes);
    // Appends the whole of the file at source with the kernel's copy; false when it cannot
    // be read or not all of it was written. *copied (when given) is the number of bytes.
    bool append(const QString &source, qint64 *copied = nullptr);
    // Overwrites bytes written before, at offset from the start (a header filled in late);
    // false when they cannot be written there.
    bool writeAt(qint64 offset, QByteArrayView bytes);
    // How many bytes were written so far.
    qint64 size() const { return m_size; }
    // Renames the complete file over path; false (and the temporary file removed) when
    // anything before failed or the rename did.
    bool commit();
    // Removes the temporary file; path stays as it was.
    void cancel();

    QString errorString() const { return m_error; }

private:
    bool failed(const QString &what, int code);

    QString m_path;
    Durability m_durability = Durability::Cached;
    QByteArray m_temporary;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_ok = true;
    QString m_error;
};

// Promises the bytes under path, written through a ReplacingFile; false with *error (when
// given, the system's reason) and path unchanged on failure. The folder of path must exist.
bool writeReplacing(const QString &path, QByteArrayView bytes, QString *error = nullptr,
                    Durability durability = Durability::Cached);

// Promises a copy of the file from under the name to (replacing a file there), written
// through a ReplacingFile. A copy that comes out shorter or longer than its source as it
// was opened fails. False with *error (when given, naming the file and the system's
// reason) and to unchanged on failure.
bool copyReplacing(const QString &from, const QString &to, QString *error = nullptr,
                   Durability durability = Durability::Cached);

// Promises a fresh, empty file beside path (same folder, a hidden name with a random part,
// ending in suffix) with the usual permissions, for a writer that opens its output by
// name and renames it over path when complete; "" with *error (when given) when none can
// be made.
QString createBeside(const QString &path, const QString &suffix, QString *error = nullptr);

// How the files of a copy are made.
enum class FileCopies {
    // Each copy a file of its own: a clone where the file system can make one, else written.
    Separate,
    // A hard link to its source where the link is the file a copy would be (same file system,
    // same permissions, owner and group), else as Separate. Only for a source that is thrown away
    // after the copy and never written in place (its writers put a new file under its name), so
    // that the copy costs no second write and nothing can change it through the source.
    Linked,
};

// Promises a copy of the file from as the new file to, cloned or made by the kernel, with the
// usual permissions (executable when from is); to must not exist (it is never replaced, so that it can only be a file
// of a folder being made). False with *error (when given), and nothing left at to, on failure.
bool copyNew(const QString &from, const QString &to, QString *error = nullptr);

// Why copyFolder stopped, with the paths each caller's own message needs.
struct FolderCopyFailure
{
    enum Kind {
        NoFolder,         // from is no folder
        CannotCreate,     // the hidden folder the copy is made in could not be made
        CannotMakeFolder, // a folder inside could not be made
        CannotCopyLink,   // a link could not be copied
        CannotCopyFile,   // a file could not be copied (reason says why)
        CannotMove,       // the finished copy could not take its name (to exists, say)
    };
    Kind kind = NoFolder;
    QString entry;   // the entry of from that could not be copied
    QString target;  // where that entry was going, named as under to
    QString staging; // the hidden folder beside to the copy was made in
    QString reason;  // the system's reason a file could not be copied
};

// What a folder copy copied: its files, their bytes, and how many of them were clones and
// how many hard links to their source.
struct CopyCounts
{
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 cloned = 0;
    qint64 linked = 0;
};

// Files of a folder copy made before the copy itself (see copyFolder): files known to be final
// early (pictures, as they are made) are copied at once into a hidden folder in stagingFolder,
// which copyFolder later completes and renames into place, so that it has only the rest to
// copy then. stagingFolder must exist and lie on the copy's file system. The hidden folder is
// removed when the early copies go unused. how says how the copies are made.
class EarlyCopies
{
public:
    EarlyCopies(const QString &from, const QString &stagingFolder, FileCopies how = FileCopies::Separate);
    ~EarlyCopies();
    EarlyCopies(const EarlyCopies &) = delete;
    EarlyCopies &operator=(const EarlyCopies &) = delete;

    // Makes the hidden folder; false with *error when it cannot be made.
    bool open(QString *error);
    // Copies the file from/relative ("content/pages/page1.jpg") now. Safe from any thread.
    // False with *error when it cannot be copied (the folder copy then copies it itself).
    bool add(const QString &relative, QString *error = nullptr);

private:
    struct Data;
    std::unique_ptr<Data> d;
    friend bool copyFolder(const QString &, const QString &, FolderCopyFailure *, CopyCounts *, EarlyCopies *,
                           FileCopies);
};

// Promises a copy of the folder from as the new folder to, which must not exist: folders,
// files as copyNew makes them (several copied at a time, each cloned where the file system
// can), and links as the links they are, never what they point at. The copy is made in a
// hidden folder beside to and takes its name only once complete. False with *failure (when
// given), and nothing left at to or beside it, on failure. *counts (when given) says what
// was copied (the files copied early included).
// early, when given and made for the folder from, holds files copied before: each still in
// from as it was then (size and modification time) is not copied again, and the copy is made
// in its hidden folder. Either way copyFolder uses the early copies up.
// how says how the files not copied early are made.
bool copyFolder(const QString &from, const QString &to, FolderCopyFailure *failure = nullptr,
                CopyCounts *counts = nullptr, EarlyCopies *early = nullptr, FileCopies how = FileCopies::Separate);

} // namespace bw::files
