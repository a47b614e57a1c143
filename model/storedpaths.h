#pragma once
// How records keep the files they name in a project archive. A file that is the
// project's own copy (below its assets folder) is stored relative to the project
// folder, "assets/<place in the assets folder>", so the book finds it again wherever
// the project folder is moved, copied or saved under a new name. Any other path
// (a file the user chose that was never copied, a web address) is stored as it is.
//
// Archives of earlier versions hold absolute paths; a reader takes the project's own
// copy of such a file when the path points outside the project. A project may come from
// anyone: a file it names is read only inside its folder (see confined() and
// staysInProject()); the files the user adds by hand are not archive paths and may lie
// anywhere.

#include <QString>

#include <functional>

namespace bw::stored {

// While alive, records encoded on this thread belong to the archive of the project
// folder `folder`: their files are stored relative to it. Scopes nest.
class ArchiveScope
{
public:
    explicit ArchiveScope(const QString &folder);
    ~ArchiveScope();
    ArchiveScope(const ArchiveScope &) = delete;
    ArchiveScope &operator=(const ArchiveScope &) = delete;

private:
    QString m_previous;
};

// Whether a stored path is one relative to the project folder ("assets/...").
bool isProjectRelative(const QString &stored);

// The stored form of a path for the archive of project folder `folder`: relative
// when the path lies in that folder's assets, or lies in an assets folder elsewhere
// (the project it was copied from) and `folder` holds a file at the same place of
// its own assets; the path unchanged otherwise.
QString storedForm(const QString &path, const QString &folder);

// storedForm() against the folder of the archive being written on this thread; the
// path unchanged when no archive is being written.
QString storedPath(const QString &path);

// The stored form of a file field that has a copy field beside it (a sound and its
// copy, a button's picture and its copy): the copy's stored form when the copy is the
// project's own copy of that file (the same file name, or the free name "<k>_<name>"
// it got when that name was taken), else storedPath(file).
QString storedFile(const QString &file, const QString &copy);

// A path read from an archive: a project-relative one lies in the current project
// folder (one that tries to leave the assets folder is taken by its file name only);
// anything else unchanged. Unchanged too when no project is current.
QString placed(const QString &stored);

// placed(), and for an absolute path outside the current project folder the project's
// own copy: the file at the same place of its assets folder, else the file of that
// name in it, when there is one; otherwise the path unchanged.
QString placedOrOwnCopy(const QString &stored);

// A file path read from an archive, as the project in `folder` may use it: a path in the
// folder as it is (cleaned); any other (absolute elsewhere, relative, leaving the folder)
// becomes the project's own copy, the file at the same place of its assets folder when
// there is one, else "<folder>/assets/<file name>", which names the file as missing when
// the project has no copy of that name. Null when the path names no file.
QString confined(const QString &path, const QString &folder);

// Whether the file at path may be read as a file of the project in `folder`: true for a
// path outside the folder (a file the user chose), and for one inside only when it stays
// inside once every link on its way (the file itself, the folders above it) is followed.
bool staysInProject(const QString &path, const QString &folder);

// A file field in memory after the project was written to an archive of project
// folder `folder`: moved into `folder` when its stored form is relative there.
QString relocated(const QString &path, const QString &folder);

// Each file field a record holds, handed out for reading or changing.
using FileVisitor = std::function<void(QString &path)>;

} // namespace bw::stored
