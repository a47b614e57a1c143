#pragma once
// Writing files so that each appears whole under its name or not at all. A file is written
// into a temporary file beside its place and renamed over it when complete, every write, the
// sync (when asked for) and the close checked. Copies are clones where the file system can
// clone files (the copy shares the source's blocks until either changes: nothing is written),
// else made by the kernel (copy_file_range) or, between file systems it cannot copy between,
// through one buffer; a copy of a source about to be thrown away may be a hard link to it
// (FileCopies::Linked). Only what is the user's only copy waits for the disk (Durability): a
// published book is made again from its project, so its files are not forced to the disk one
// by one as a project's own are.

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

// Where a file copy goes.
enum class CopyTarget {
    // A new file: to must not exist and is never replaced (a file of a folder being made, or
    // a name just found free). The copy is made right there and removed again on failure.
    New,
    // Over whatever is at to: the copy is made in a temporary file beside it and renamed over
    // it when whole, so that to holds the old file or the new one, never a part.
    Replacing,
};

// How a file copy is made, where its callers differ.
struct CopyOptions
{
    CopyTarget target = CopyTarget::New;
    // Synced for a copy that is the user's only one (a copy into a project's assets, a theme's
    // files); a published file stays Cached.
    Durability durability = Durability::Cached;
    FileCopies how = FileCopies::Separate;
    // The copy carries its source's modification time (so that a later run sees it up to date).
    bool keepModified = false;
};

// Promises a copy of the file from at to, as options say: the permissions the umask gives
// (executable when from is), every write, the sync and the close checked, and a copy that
// comes out shorter or longer than its source as it was opened failing. False with *error
// (when given: both paths, the step that failed and the system's reason), nothing new left
// at to and a replaced file there as it was, on failure.
bool copyFile(const QString &from, const QString &to, QString *error = nullptr, const CopyOptions &options = {});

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
// files as copyFile makes new ones (several copied at a time, each cloned where the file system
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
