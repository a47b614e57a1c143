#pragma once
// The published book folder: which names it may have and when publishing may replace it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bw::publish {

// Whether name can be a book's folder name: not empty, not "." or "..", no "/" and
// no NUL. False with a sentence in *error.
bool checkBookName(const QString &name, QString *error);

// The entries publishing writes at the top of a book folder: the viewer template's
// files and folders (those of the bundle's template and of templateFolder, when
// given) and the folders the publishing steps add (web search pages, offline files,
// e-books).
QStringList bookFolderEntries(const QString &templateFolder = QString());

// Promises that removing the folder to publish a book there loses nothing but an earlier
// book: true when it is absent, empty, or holds nothing but the entries of a published
// book (bookFolderEntries; in its offline folder only that book's zip, Windows book and
// application; in its e-book folder only that book's e-books; in its web search folder
// only web search pages), and when it is none of the paths in keep nor holds one of them
// (the project folder, the sources). A link in its place is never replaced. False, with a sentence naming the first entry that is
// not the book's in *error, before anything was removed.
bool mayReplaceBookFolder(const QString &folder, const QStringList &keep, QString *error,
                          const QString &templateFolder = QString());

// The same for a folder named as the system names it (its name need not be text).
bool mayReplaceNativeBookFolder(const QByteArray &folder, const QStringList &keep, QString *error,
                                const QString &templateFolder = QString());

// Removes a file or link, or a folder with everything in it (links inside are removed,
// never followed). Nothing happens when nothing is there.
void removeEntry(const QString &path);

} // namespace bw::publish
