#pragma once
// Folders where a book is about to be published that hold something of the user's, at any
// depth: publishing must leave each of them byte for byte and name the entry. Shared by
// the tests of the rule itself, of batch mode and of the publish panel's overwrite.
#include "publishing/bookfolder.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <vector>

#include <sys/stat.h>

namespace bw::test {

struct UserFolderCase
{
    const char *what;
    QStringList files; // inside the book folder ("x|" is a pipe named x, "x/" an empty folder)
    QString named;     // the entry the refusal names
    // Made over a book that publishing recorded (publishedBookFiles): the files come after
    // the record, with the user's own bytes.
    bool recorded = false;
};

// What a book "<bookName>" published before publishing kept its record holds, where its names
// alone show it to be the book's.
inline QStringList earlierBookFiles(const QString &bookName)
{
    return {QStringLiteral("index.html"),
            QStringLiteral("main.swf"),
            QStringLiteral("AC_OETags.js"),
            QStringLiteral("history/history.js"),
            QStringLiteral("data/bookinfo.xml"),
            QStringLiteral("data/data.js"),
            QStringLiteral("data/languages/languages.xml"),
            QStringLiteral("data/languages/eng.xml"),
            QStringLiteral("content/pages/page1.jpg"),
            QStringLiteral("content/pages/page12.png"),
            QStringLiteral("content/thumbs/page1.jpg"),
            QStringLiteral("content/medium/page1.jpg"),
            QStringLiteral("content/vector/page1.swf"),
            QStringLiteral("content/images/"),
            QStringLiteral("content/audios/"),
            QStringLiteral("pdf/"),
            QStringLiteral("WebSearch/page0001.html"),
            QStringLiteral("WebSearch/page10000.html"),
            QStringLiteral("WebSearch/summary.html"),
            QStringLiteral("offline/%1.zip").arg(bookName),
            QStringLiteral("offline/%1.exe").arg(bookName),
            QStringLiteral("offline/%1.app/Contents/Info.plist").arg(bookName),
            QStringLiteral("offline/%1.app/Contents/MacOS/BramwickPlayer").arg(bookName),
            QStringLiteral("offline/%1.app/Contents/Resources/template/data/pages.xml").arg(bookName),
            QStringLiteral("offline/%1.app/Contents/Resources/template/content/pages/page1.jpg").arg(bookName),
            QStringLiteral("ebook/%1_Fixed.epub").arg(bookName),
            QStringLiteral("ebook/%1.mobi").arg(bookName)};
}

// What a book published with its record holds: the above and the files kept under the user's
// own names (media, the downloadable PDF, the theme copy).
inline QStringList publishedBookFiles(const QString &bookName)
{
    return earlierBookFiles(bookName) << QStringLiteral("html5.js")
                                      << QStringLiteral("content/images/Harbour photo.jpg")
                                      << QStringLiteral("content/images/theme/bg.jpg")
                                      << QStringLiteral("content/audios/click.mp3")
                                      << QStringLiteral("content/videos/tour.mp4") << QStringLiteral("pdf/guide.pdf");
}

// The folders that must survive: the first entry (depth first, in name order) that is not
// the book's is named.
inline std::vector<UserFolderCase> userFolderCases(const QString &bookName)
{
    const QStringList book = earlierBookFiles(bookName);
    const auto plus = [&book](const QString &file) { return QStringList(book) << file; };
    return {
        {"a small web site",
         {QStringLiteral("index.html"), QStringLiteral("content/blog/trip.md"), QStringLiteral("data/db.json")},
         QStringLiteral("content/blog")},
        {"a one-page web site",
         {QStringLiteral("index.html"), QStringLiteral("content/images/family.jpg")},
         QStringLiteral("content/images/family.jpg")},
        {"taxes and a song",
         {QStringLiteral("pdf/taxes-2025.pdf"), QStringLiteral("content/audios/song.mp3")},
         QStringLiteral("content/audios/song.mp3")},
        {"a thesis",
         {QStringLiteral("data/results.csv"), QStringLiteral("content/thesis.tex")},
         QStringLiteral("content/thesis.tex")},
        {"a photo put into an earlier book's data", plus(QStringLiteral("data/myphoto.jpg")),
         QStringLiteral("data/myphoto.jpg")},
        {"a photo put into an earlier book's pictures", plus(QStringLiteral("content/images/photo.jpg")),
         QStringLiteral("content/images/photo.jpg")},
        {"a site under the theme folder", plus(QStringLiteral("content/images/theme/site/index.html")),
         QStringLiteral("content/images/theme/site")},
        {"notes among the web search pages", plus(QStringLiteral("WebSearch/pages-notes.docx")),
         QStringLiteral("WebSearch/pages-notes.docx")},
        {"a file named like the offline book", plus(QStringLiteral("offline/%1.anything").arg(bookName)),
         QStringLiteral("offline/%1.anything").arg(bookName)},
        {"another book's zip", plus(QStringLiteral("offline/Other.zip")), QStringLiteral("offline/Other.zip")},
        {"notes inside the book application", plus(QStringLiteral("offline/%1.app/Contents/notes.txt").arg(bookName)),
         QStringLiteral("offline/%1.app/Contents/notes.txt").arg(bookName)},
        {"a draft among the e-books", plus(QStringLiteral("ebook/%1.epub.bak").arg(bookName)),
         QStringLiteral("ebook/%1.epub.bak").arg(bookName)},
        {"a picture among the page pictures", plus(QStringLiteral("content/pages/cover-draft.jpg")),
         QStringLiteral("content/pages/cover-draft.jpg")},
        {"a folder among the media", plus(QStringLiteral("content/images/holiday/1.jpg")),
         QStringLiteral("content/images/holiday")},
        {"a hidden backup of the start page", plus(QStringLiteral(".index.html.bak")),
         QStringLiteral(".index.html.bak")},
        {"a numbered hidden backup", plus(QStringLiteral(".index.html.backup1")),
         QStringLiteral(".index.html.backup1")},
        {"a hidden backup of the data", plus(QStringLiteral(".data.mybackup/bookinfo.xml")),
         QStringLiteral(".data.mybackup")},
        {"a part file", plus(QStringLiteral("index.html.part")), QStringLiteral("index.html.part")},
        {"a draft in a hidden e-book folder", plus(QStringLiteral("ebook/.epub-abc123/x/draft.txt")),
         QStringLiteral("ebook/.epub-abc123")},
        {"a file in a hidden player folder", plus(QStringLiteral("offline/.player-0123abcd/mine.txt")),
         QStringLiteral("offline/.player-0123abcd")},
        {"a pipe named like a data file", plus(QStringLiteral("data/pages.xml|")), QStringLiteral("data/pages.xml")},
        {"photos beside the book", plus(QStringLiteral("photos/wedding.jpg")), QStringLiteral("photos")},
        {"an empty folder of the user's", plus(QStringLiteral("drafts/")), QStringLiteral("drafts")},
        // Books with publishing's record: a file the record names but the user changed, or one it
        // does not name, is the user's.
        {"notes in place of the book's settings",
         {QStringLiteral("data/bookinfo.xml")},
         QStringLiteral("data/bookinfo.xml"),
         true},
        {"a photo in place of a page picture",
         {QStringLiteral("content/pages/page1.jpg")},
         QStringLiteral("content/pages/page1.jpg"),
         true},
        {"a script in place of the viewer's", {QStringLiteral("html5.js")}, QStringLiteral("html5.js"), true},
        {"a photo put into a recorded book's pictures",
         {QStringLiteral("content/images/family.jpg")},
         QStringLiteral("content/images/family.jpg"),
         true},
        {"a hidden backup in a recorded book",
         {QStringLiteral(".index.html.backup1")},
         QStringLiteral(".index.html.backup1"),
         true},
        {"a pipe in a recorded book",
         {QStringLiteral("content/audios/click.mp3.fifo|")},
         QStringLiteral("content/audios/click.mp3.fifo"),
         true},
    };
}

// Makes the files (a path ending in "/" is an empty folder, one ending in "|" a pipe), each
// with its own bytes (prefix followed by its path).
inline bool makeUserFolder(const QString &folder, const QStringList &files, const QByteArray &prefix = "bytes of ")
{
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &file : files) {
        const QString path = folder + QLatin1Char('/') + file;
        if (file.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
        } else if (file.endsWith(QLatin1Char('|'))) {
            const QString pipe = path.chopped(1);
            if (!QDir().mkpath(QFileInfo(pipe).absolutePath())
                || ::mkfifo(QFile::encodeName(pipe).constData(), 0644) != 0)
                return false;
        } else if (!writeFile(path, prefix + file.toUtf8())) {
            return false;
        }
    }
    return true;
}

// A book publishing recorded, in folder: publishedBookFiles with their record.
inline bool makeRecordedBook(const QString &folder)
{
    const QString bookName = QFileInfo(folder).fileName();
    return makeUserFolder(folder, publishedBookFiles(bookName)) && bw::publish::writeBookRecord(folder, nullptr);
}

// The folder of one case.
inline bool makeCaseFolder(const QString &folder, const UserFolderCase &c)
{
    if (!c.recorded)
        return makeUserFolder(folder, c.files);
    return makeRecordedBook(folder) && makeUserFolder(folder, c.files, "the user's own ");
}

// Every entry under folder with its bytes, modification time and mode (folders as
// "<folder>", links as "<link>" and their target, pipes and the like as "<special>").
inline QMap<QString, QByteArray> folderSnapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            entries.insert(QDir(folder).relativeFilePath(path), "<gone>");
            continue;
        }
        QByteArray value = S_ISDIR(info.st_mode)   ? QByteArray("<folder>")
                           : S_ISLNK(info.st_mode) ? "<link>" + QFile::encodeName(it.fileInfo().symLinkTarget())
                           : S_ISREG(info.st_mode) ? readFile(path)
                                                   : QByteArray("<special>");
        if (!S_ISDIR(info.st_mode))
            value += " @" + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
                     + QByteArray::number(qint64(info.st_mtim.tv_nsec));
        value += " mode " + QByteArray::number(info.st_mode, 8);
        entries.insert(QDir(folder).relativeFilePath(path), value);
    }
    return entries;
}

} // namespace bw::test
