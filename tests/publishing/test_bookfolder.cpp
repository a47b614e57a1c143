// When publishing may replace a book folder: only what a published book holds is ever
// removed, and a refusal names the first entry that is not the book's.
#include "publishing/bookfolder.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

TEST(BookFolder, ReplacedOnlyWhenItHoldsNothingButABook)
{
    const QString root = makeTempFolder(QStringLiteral("bookfolder"));
    const QStringList earlierBook{QStringLiteral("index.html"), QStringLiteral("main.swf"),
                                  QStringLiteral("data/bookinfo.xml"), QStringLiteral("content/pages/page1.jpg"),
                                  QStringLiteral("history/history.js"), QStringLiteral("WebSearch/page0001.html"),
                                  QStringLiteral("WebSearch/summary.html"), QStringLiteral("offline/Book.zip"),
                                  QStringLiteral("offline/Book.exe"),
                                  QStringLiteral("offline/Book.app/Contents/Info.plist"),
                                  QStringLiteral("ebook/Book_Fixed.epub"), QStringLiteral("ebook/Book.mobi")};
    struct Case
    {
        const char *name;
        QStringList files;  // inside the folder "Book"
        bool replaced;
        QString named;      // the entry the refusal names
    };
    const Case cases[] = {
        {"absent", {}, true, {}},
        {"earlier book", earlierBook, true, {}},
        {"earlier book and the user's photos", QStringList(earlierBook) << QStringLiteral("photos/wedding.jpg"), false,
         QStringLiteral("photos")},
        {"earlier book and notes", QStringList(earlierBook) << QStringLiteral("notes.txt"), false,
         QStringLiteral("notes.txt")},
        {"a hidden file", QStringList(earlierBook) << QStringLiteral(".notes"), false, QStringLiteral(".notes")},
        {"notes among the offline files", QStringList(earlierBook) << QStringLiteral("offline/notes.txt"), false,
         QStringLiteral("offline/notes.txt")},
        {"another book's zip", QStringList(earlierBook) << QStringLiteral("offline/Other.zip"), false,
         QStringLiteral("offline/Other.zip")},
        {"notes among the e-books", QStringList(earlierBook) << QStringLiteral("ebook/draft.docx"), false,
         QStringLiteral("ebook/draft.docx")},
        {"notes among the web search pages", QStringList(earlierBook) << QStringLiteral("WebSearch/mine.txt"), false,
         QStringLiteral("WebSearch/mine.txt")},
        {"a website", {QStringLiteral("index.html"), QStringLiteral("about.html"), QStringLiteral("css/site.css")}, false,
         QStringLiteral("about.html")},
    };
    for (const Case &c : cases) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral("/Book");
        QDir().mkpath(QFileInfo(folder).absolutePath());
        for (const QString &file : c.files)
            ASSERT_TRUE(writeFile(folder + QLatin1Char('/') + file, "x"));
        QString error;
        EXPECT_EQ(publish::mayReplaceBookFolder(folder, {}, &error), c.replaced) << c.name << ": " << error.toStdString();
        if (!c.replaced) {
            EXPECT_TRUE(error.contains(QStringLiteral(" holds %1, ").arg(c.named))) << c.name << ": " << error.toStdString();
            EXPECT_TRUE(error.contains(folder)) << error.toStdString();
        }
        for (const QString &file : c.files)
            EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + file)) << "the check removes nothing";
    }

    // A file whose name is not valid text, which Qt's own listing does not show, is seen.
    const QString earlier = root + QStringLiteral("/earlier book/Book");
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
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/earlier book/Book"), link));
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
    EXPECT_TRUE(publish::bookFolderEntries(templateFolder).contains(QStringLiteral("extra.css")));
}
