#pragma once
// Folders where a book is about to be published that hold something of the user's, at any
// depth: publishing must leave each of them byte for byte and name the entry. Shared by
// the tests of the rule itself, of batch mode and of the publish panel's overwrite.
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <vector>

namespace bw::test {

struct UserFolderCase
{
    const char *what;
    QStringList files; // inside the book folder
    QString named;     // the entry the refusal names
};

// What an earlier book "<bookName>" holds in every place publishing writes to.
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
            QStringLiteral("content/images/Harbour photo.jpg"),
            QStringLiteral("content/images/theme/bg.jpg"),
            QStringLiteral("content/audios/click.mp3"),
            QStringLiteral("content/videos/tour.mp4"),
            QStringLiteral("pdf/guide.pdf"),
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

// What a publish stopped part way may leave of a book's own files: replaced with the book.
inline QStringList stoppedRunFiles(const QString &bookName)
{
    return {QStringLiteral("data/.data.js.k2j3a1"), QStringLiteral("content/pages/page3.jpg.part"),
            QStringLiteral("offline/.%1.app-1a2b3c4d/Contents/Info.plist").arg(bookName),
            QStringLiteral("ebook/.epub-AbC123/book.epub"),
            QStringLiteral("ebook/.%1.epub.0a1b2c3d.part").arg(bookName)};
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
        {"a thesis",
         {QStringLiteral("data/results.csv"), QStringLiteral("content/thesis.tex")},
         QStringLiteral("content/thesis.tex")},
        {"a photo put into an earlier book's data", plus(QStringLiteral("data/myphoto.jpg")),
         QStringLiteral("data/myphoto.jpg")},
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
        {"photos beside the book", plus(QStringLiteral("photos/wedding.jpg")), QStringLiteral("photos")},
        {"an empty folder of the user's", plus(QStringLiteral("drafts/")), QStringLiteral("drafts")},
    };
}

// Makes the files (a path ending in "/" is an empty folder), each with its own bytes.
inline bool makeUserFolder(const QString &folder, const QStringList &files)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &file : files) {
        const QString path = folder + QLatin1Char('/') + file;
        if (file.endsWith(QLatin1Char('/')) ? !QDir().mkpath(path) : !writeFile(path, "bytes of " + file.toUtf8()))
            return false;
    }
    return true;
}

// Every entry under folder with its bytes (folders as "<folder>").
inline QMap<QString, QByteArray> folderSnapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        entries.insert(QDir(folder).relativeFilePath(path),
                       it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(path));
    }
    return entries;
}

} // namespace bw::test
