#pragma once
// Where the program keeps its own files and the user's documents.

#include <QByteArray>
#include <QString>

namespace bw::paths {

// Name of the project folder opened when the user has not chosen one yet.
inline const QString kUntitledProjectName = QStringLiteral("Untitle Project");

// Promises the per-user data folder of the product (created with its parents), as an absolute path.
QString applicationSupportFolder(const QString &productName);

// Promises the product's folder inside the user's documents (created with its parents), as an absolute path.
QString documentsFolder(const QString &productName);

// Promises the path documentsFolder() answers, without creating anything.
QString documentsFolderPath(const QString &productName);

// Promises the path of the untitled project inside documentsFolder(); the project folder itself is not created.
QString untitledProjectFolder(const QString &productName);

// Promises the path with links resolved when it exists, else made absolute and cleaned,
// so that two names of one file compare equal.
QString canonicalOrAbsolute(const QString &path);

// Promises the path with links resolved as far as it exists: the deepest existing folder on it is
// resolved and the rest appended, so a path that does not exist yet compares like one that does.
QString canonicalPath(const QString &path);

// Promises whether path is folder itself or lies inside it, comparing whole components of both
// paths after canonicalPath() ("/a/bc" is not inside "/a/b").
bool isSameOrInside(const QString &path, const QString &folder);

// Paths as the system gives them (native paths) are bytes, usually but not always UTF-8;
// Qt's file functions reach only those whose bytes decode to text and encode back the same.

// Promises whether the native path comes back unchanged through Qt's decoding.
bool isDecodable(const QByteArray &nativePath);

// Promises the native path made absolute against the working folder (unchanged when it is).
QByteArray absoluteNative(const QByteArray &nativePath);

// Promises whether a file or folder is at the native path (links followed).
bool existsNative(const QByteArray &nativePath);

// Promises the native path with links resolved, decoded (U+FFFD for bytes that are no
// text), when it exists; else the absolute path, decoded and cleaned.
QString canonicalNative(const QByteArray &nativePath);

// Promises a path that Qt's file functions open as the native path: the decoded path when
// it is decodable; otherwise a link made in linkFolder (created with its parents), named
// like the path's last component with U+FFFD for what is no text, that points at the
// absolute native path. Empty when the link cannot be made.
QString openablePath(const QByteArray &nativePath, const QString &linkFolder);

// Promises to rename from to to, both native paths, never replacing anything at to (a
// file, folder or link there makes it fail with errno EEXIST); false with errno set when
// the system refused.
bool renameNative(const QByteArray &from, const QByteArray &to);

} // namespace bw::paths
