#pragma once
// The published book folder: which names it may have and when publishing may replace it.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bw::publish {

// Whether name can be a book's folder name: not empty, not "." or "..", no "/" and
// no NUL. False with a sentence in *error.
bool checkBookName(const QString &name, QString *error);

// The one rule by which publishing replaces a book folder. Every entry in it, at every
// depth, must be a file or folder that publishing writes, matched by its place and the
// exact pattern of its name: the viewer template's own files (those of the bundle's
// template and of templateFolder, when given), index.html and main.swf, the data files of
// data/, the page pictures and vector pages of content/ ("page<N>.jpg"), the media of
// content/images, audios and videos and the PDF of pdf/ (any file: they keep the names of
// the user's files), the theme copy, WebSearch/page<NNNN>.html and summary.html,
// offline/<book>.zip, .exe and .app (the player with the viewer folder inside),
// ebook/<book>[_Fixed].epub|.mobi, and what a stopped run leaves of any of them (its hidden
// temporary files and folders). Links and names that are not text never are.
// The first entry that is none of these, as a path relative to folder ("content/blog"),
// or "" when there is none (also when the folder is absent).
QString foreignBookEntry(const QString &folder, const QString &templateFolder = QString());
QString foreignNativeBookEntry(const QByteArray &folder, const QString &templateFolder = QString());

// Promises that removing the folder to publish a book there loses nothing but an earlier
// book: true when it is absent, empty, or holds nothing but what publishing writes
// (foreignBookEntry), and when it is none of the paths in keep nor holds one of them (the
// project folder, the sources). A link in its place is never replaced. False, with a
// sentence naming the first entry that is not the book's in *error, before anything was
// removed.
bool mayReplaceBookFolder(const QString &folder, const QStringList &keep, QString *error,
                          const QString &templateFolder = QString());

// The same for a folder named as the system names it (its name need not be text).
bool mayReplaceNativeBookFolder(const QByteArray &folder, const QStringList &keep, QString *error,
                                const QString &templateFolder = QString());

// Removes a file or link, or a folder with everything in it (links inside are removed,
// never followed). Nothing happens when nothing is there.
void removeEntry(const QString &path);

} // namespace bw::publish
