#pragma once
// Where the program keeps its own files and the user's documents.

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

} // namespace bw::paths
