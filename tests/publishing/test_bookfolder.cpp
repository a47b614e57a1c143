// When publishing may replace a book folder: only what publishing writes, at every depth,
// is ever removed, and a refusal names the first entry that is not the book's.
#include "publishing/bookfolder.h"
#include "publishing/bookstaging.h"

#include "support/testenv.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

TEST(BookFolder, ReplacedOnlyWhenEveryEntryAtEveryDepthIsTheBooks)
{
    const QString root = makeTempFolder(QStringLiteral("bookfolder"));
    const QString book = QStringLiteral("Book");
    for (const UserFolderCase &c : userFolderCases(book)) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(c.what) + QLatin1Char('/') + book;
        ASSERT_TRUE(makeCaseFolder(folder, c)) << c.what;
        const auto before = folderSnapshot(folder);
        QString error;
        EXPECT_FALSE(publish::mayReplaceBookFolder(folder, {}, &error)) << c.what;
        EXPECT_TRUE(error.startsWith(QStringLiteral("The folder %1 holds %2, which ").arg(folder, c.named)))
            << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral(": it is left as it is."))) << error.toStdString();
        EXPECT_EQ(publish::foreignBookEntry(folder), c.named) << c.what;
        EXPECT_EQ(folderSnapshot(folder), before) << c.what << ": the check removes nothing";
    }

    struct Replaced
    {
        const char *what;
        QStringList files;
    };
    const Replaced replaced[] = {
        {"absent", {}},
        {"empty", {QStringLiteral("./")}},
        {"earlier book", earlierBookFiles(book)},
    };
    for (const Replaced &c : replaced) {
        const QString folder = root + QStringLiteral("/replaced ") + QLatin1String(c.what) + QLatin1Char('/') + book;
        if (!c.files.isEmpty()) {
            ASSERT_TRUE(makeUserFolder(folder, c.files)) << c.what;
        }
        QString error;
        EXPECT_TRUE(publish::mayReplaceBookFolder(folder, {}, &error)) << c.what << ": " << error.toStdString();
    }

    // A book with publishing's record is replaced as it was left, also with files gone; a file
    // changed afterwards, or a record that is not one, keeps it.
    const QString recorded = root + QStringLiteral("/recorded/") + book;
    ASSERT_TRUE(makeRecordedBook(recorded));
    QString recordedError;
    EXPECT_TRUE(publish::mayReplaceBookFolder(recorded, {}, &recordedError)) << recordedError.toStdString();
    ASSERT_TRUE(QFile::remove(recorded + QStringLiteral("/pdf/guide.pdf")));
    EXPECT_TRUE(publish::mayReplaceBookFolder(recorded, {}, &recordedError)) << recordedError.toStdString();
    const QString touched = recorded + QStringLiteral("/content/images/Harbour photo.jpg");
    const QByteArray photo = readFile(touched);
    ASSERT_TRUE(writeFile(touched, photo)); // the same bytes, written again: no longer what was published
    EXPECT_EQ(publish::foreignBookEntry(recorded), QStringLiteral("content/images/Harbour photo.jpg"));
    EXPECT_FALSE(publish::mayReplaceBookFolder(recorded, {}, &recordedError));
    EXPECT_TRUE(recordedError.contains(QStringLiteral("which was changed after it was published")))
        << recordedError.toStdString();
    ASSERT_TRUE(writeFile(recorded + QLatin1Char('/') + QLatin1String(publish::kManifestName), "my notes"));
    EXPECT_EQ(publish::foreignBookEntry(recorded), QLatin1String(publish::kManifestName));
    // Book files are matched by the book's own name.
    const QString other = root + QStringLiteral("/renamed/Other");
    ASSERT_TRUE(makeUserFolder(other, earlierBookFiles(book)));
    EXPECT_EQ(publish::foreignBookEntry(other), QStringLiteral("ebook/Book.mobi"));

    // A link inside a book is not the book's, even one to a book file.
    const QString linked = root + QStringLiteral("/replaced earlier book/Book");
    ASSERT_TRUE(
        QFile::link(linked + QStringLiteral("/index.html"), linked + QStringLiteral("/content/images/link.jpg")));
    EXPECT_EQ(publish::foreignBookEntry(linked), QStringLiteral("content/images/link.jpg"));
    QFile::remove(linked + QStringLiteral("/content/images/link.jpg"));

    // A file whose name is not valid text, which Qt's own listing does not show, is seen.
    const QString earlier = root + QStringLiteral("/replaced earlier book/Book");
    const QByteArray odd = QFile::encodeName(earlier) + "/notes\xff\xfe.txt";
    const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    QString oddError;
    EXPECT_FALSE(publish::mayReplaceBookFolder(earlier, {}, &oddError));
    EXPECT_TRUE(oddError.contains(QStringLiteral(" holds notes"))) << oddError.toStdString();
    ::unlink(odd.constData());

    // An empty folder may go; a link in the book's place is never replaced, not even one to a book.
    QString error;
    const QString empty = root + QStringLiteral("/empty/Book");
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_TRUE(publish::mayReplaceBookFolder(empty, {}, &error)) << error.toStdString();
    const QString link = root + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(earlier, link));
    EXPECT_FALSE(publish::mayReplaceBookFolder(link, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("is a link"))) << error.toStdString();
    const QString file = root + QStringLiteral("/file");
    ASSERT_TRUE(writeFile(file, "x"));
    EXPECT_FALSE(publish::mayReplaceBookFolder(file, {}, &error));

    // The files of the project's own viewer folder belong to the book as well.
    const QString templateFolder = root + QStringLiteral("/template");
    ASSERT_TRUE(writeFile(templateFolder + QStringLiteral("/extra.css"), "x"));
    const QString withExtra = root + QStringLiteral("/extra/Book");
    ASSERT_TRUE(writeFile(withExtra + QStringLiteral("/extra.css"), "x"));
    EXPECT_FALSE(publish::mayReplaceBookFolder(withExtra, {}, &error));
    EXPECT_TRUE(publish::mayReplaceBookFolder(withExtra, {}, &error, templateFolder)) << error.toStdString();
}

// What a killed run leaves beside a book goes with the next run or the editor's start: only
// the program's own names, never a run still going, and an earlier book moved aside comes back.
TEST(BookStaging, LeftoversOfKilledRunsGoByTheirExactNames)
{
    const QString root = makeTempFolder(QStringLiteral("staging"));
    const QString book = root + QStringLiteral("/Book");
    ASSERT_TRUE(makeRecordedBook(book));
    const QStringList leftovers{
        QStringLiteral(".Book.publish-0123abcd/Book/index.html"),
        QStringLiteral(".Book.publish-89abcdef/"),
        QStringLiteral(".Book.zip-0123456789ab"),
        QStringLiteral("..Book.exe-0123456789ab"),
        QStringLiteral(".copy-0a1b2c3d/content/pages/page1.jpg"),
    };
    const QStringList kept{
        QStringLiteral(".Book.publish-0123abcde/mine.txt"),
        QStringLiteral(".Book.publish-0123ABCD/mine.txt"),
        QStringLiteral(".Other.publish-0123abcd/mine.txt"),
        QStringLiteral("Book.publish-0123abcd/mine.txt"),
        QStringLiteral(".copy-notes/mine.txt"),
        QStringLiteral(".Book.zip-backup"),
        QStringLiteral(".Book.publish-01234567|"),
    };
    ASSERT_TRUE(makeUserFolder(root, leftovers + kept));
    const auto bookBefore = folderSnapshot(book);
    // A run going on beside the same book holds its work folder.
    publish::BookStaging running(book);
    QString error;
    ASSERT_TRUE(running.open(&error)) << error.toStdString();
    ASSERT_TRUE(writeFile(running.bookFolder() + QStringLiteral("/index.html"), "being made"));

    publish::BookStaging::removeLeftovers(book);
    for (const QString &entry : leftovers)
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + entry.section(QLatin1Char('/'), 0, 0)))
            << entry.toStdString();
    for (const QString &entry : kept)
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + QString(entry).remove(QLatin1Char('|'))))
            << entry.toStdString();
    EXPECT_EQ(readFile(running.bookFolder() + QStringLiteral("/index.html")), QByteArray("being made"));
    EXPECT_EQ(folderSnapshot(book), bookBefore);
    running.abandon();
    EXPECT_FALSE(QFileInfo::exists(running.workFolder()));

    // Killed between moving the earlier book aside and renaming the new one in (on a file
    // system that cannot exchange two folders): the earlier book comes back.
    const QString aside = root + QStringLiteral("/.Book.publish-fedcba98");
    ASSERT_TRUE(QDir().mkpath(aside));
    ASSERT_TRUE(QDir().rename(book, aside + QStringLiteral("/.earlier")));
    ASSERT_TRUE(makeUserFolder(aside + QStringLiteral("/Book"), {QStringLiteral("index.html")}));
    publish::BookStaging::removeLeftovers(book);
    EXPECT_EQ(folderSnapshot(book), bookBefore);
    EXPECT_FALSE(QFileInfo::exists(aside));
}

// A run that cannot write beside the book says so, naming the folder and the system's reason,
// before anything else happens.
TEST(BookStaging, AFolderThatCannotBeWrittenIsFoundFirst)
{
    const QString root = makeTempFolder(QStringLiteral("staging-file"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/plain"), "a file, not a folder"));
    publish::BookStaging inFile(root + QStringLiteral("/plain/Book"));
    QString error;
    EXPECT_FALSE(inFile.open(&error));
    EXPECT_EQ(error, QStringLiteral("%1/plain/Book cannot be read (Not a directory): it is left as it is.").arg(root));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"plain"});
}
