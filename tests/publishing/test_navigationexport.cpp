// The placement rule of page objects, bookmarks.xml and contents.xml.
#include "model/bookmark.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "publishing/navigationexport.h"
#include "publishing/placement.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// A current project of picture pages of the given pixel sizes; a page of width
// 1200 counts as a half of a wide page of its source, whose first page is 600 wide.
std::shared_ptr<BWProject> projectOf(const std::vector<QSize> &sizes)
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(test::makeTempFolder(QStringLiteral("nav")) + QStringLiteral("/Book"));
    // No picture needs to exist at this path: the pages get their type, size and number by hand
    // below, and the tests that use them draw nothing.
    auto source = std::make_shared<BWDocSource>(QStringLiteral("/x/p.png"));
    for (size_t i = 0; i < sizes.size(); ++i) {
        auto page = std::make_shared<BWPage>(source);
        page->setType(BWPage::Picture);
        page->setPdfPageNumber(-1);
        page->setBounds(QRectF(QPointF(0, 0), sizes[i]));
        // Page numbers count from 1, the index from 0.
        page->setPageNumber(int(i) + 1);
        page->setIsDoublePage(sizes[i].width() == 1200);
        project->pages().push_back(page);
    }
    // The pages were pushed straight into the list, so the count has to be set beside it. An empty
    // list of sizes gives a project with no pages, to which a PDF can be added later.
    project->setPageCount(int(sizes.size()));
    return project;
}

// The exit code is not looked at: a query that fails shows as a text other than the expected one.
QString xpath(const QString &file, const QString &expression)
{
    QByteArray out;
    test::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}, &out);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

TEST(Placement, ObjectsLandOnTheirPagesInPixels)
{
    // Book pages 1 to 3 of 600 x 800, then a wide page split into pages 4 and 5.
    auto project = projectOf({});
    // With one pixel to a point, the spreads in the table are 1200 x 800 pixels.
    project->config()->setPdfDPI(72);
    const QString pdf = test::makeTempFolder(QStringLiteral("placepdf")) + QStringLiteral("/p.pdf");
    test::writeFile(pdf, test::makeMiniPdf({{600, 800}, {600, 800}, {600, 800}, {1200, 800}}));
    ASSERT_TRUE(project->addDoc(pdf));
    // Four PDF pages give five book pages, because the 1200 wide one is split. The rows about
    // pages 4 and 5 make no sense otherwise, so the test stops here.
    ASSERT_EQ(project->pageCount(), 5);
    // pageNumber names a spread by its left page: 0 holds nothing and page 1, 2 holds pages 2 and
    // 3, 4 holds pages 4 and 5. An empty expected means that the object lands on no page.
    struct Case
    {
        const char *what;
        int pageNumber;
        QRectF frame;
        std::optional<BWPlacement> expected;
    };
    // Fractions of the spread become pixels of the page. In the second row x is 0.625 x 1200 - 600
    // = 150 and the width 0.25 x 1200 = 300. In the gutter row the frame runs from 0.25 to exactly
    // 0.5, which counts as the right page, so x is measured from that page's left edge: 300 - 600
    // = -300.
    const Case cases[] = {
        {"left half of the first spread has no page", 0, QRectF(0.125, 0.25, 0.25, 0.125), std::nullopt},
        {"right half of the first spread is page 1", 0, QRectF(0.625, 0.25, 0.25, 0.125),
         BWPlacement{1, 600, 150, 200, 300, 100}},
        {"page 3 of 600 x 800", 2, QRectF(0.625, 0.25, 0.125, 0.125), BWPlacement{3, 600, 150, 200, 150, 100}},
        {"touching the gutter is the right page", 2, QRectF(0.25, 0.5, 0.25, 0.25),
         BWPlacement{3, 600, -300, 400, 300, 200}},
        {"a half of a wide page is measured as a normal page", 4, QRectF(0.125, 0, 0.25, 0.5),
         BWPlacement{4, 600, 150, 0, 300, 400}},
        {"and so is the other half", 4, QRectF(0.625, 0, 0.25, 0.5), BWPlacement{5, 600, 150, 0, 300, 400}},
        {"past the last page", 6, QRectF(0.125, 0.25, 0.125, 0.125), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed = placeOnPage(*project, c.pageNumber, c.frame);
        // Compared first and fatally, so that past the next check both values are there to be
        // read.
        ASSERT_EQ(placed.has_value(), c.expected.has_value());
        if (!placed)
            continue;
        EXPECT_EQ(placed->page, c.expected->page);
        EXPECT_EQ(placed->pageWidth, c.expected->pageWidth);
        EXPECT_EQ(placed->x, c.expected->x);
        EXPECT_EQ(placed->y, c.expected->y);
        EXPECT_EQ(placed->width, c.expected->width);
        EXPECT_EQ(placed->height, c.expected->height);
    }
}

TEST(NavigationExport, BookmarksAndNestedContents)
{
    auto project = projectOf({QSize(600, 800), QSize(600, 800)});
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setPageNumber(2);
    // The last character is a control character that XML 1.0 cannot carry even as a reference. The
    // expected title ends without it, while the brackets, the ampersand and the quotes are
    // escaped.
    bookmark->setTitle(QStringLiteral("Chapter <1> & \"more\"\x01"));
    // Channels are cut off and not rounded: 0.999 x 255 = 254.7 gives fe and 0.5 x 255 = 127.5
    // gives 7f. Rounding would give ff8000.
    bookmark->setColor(Color::deviceRGB(0.999, 0.5, 0));
    project->bookmarks().push_back(bookmark);
    auto top = std::make_shared<BWContent>();
    top->setLabel(QStringLiteral("One"));
    top->setPageNumber(1);
    auto child = std::make_shared<BWContent>();
    child->setLabel(QStringLiteral("Two"));
    child->setPageNumber(2);
    auto grandchild = std::make_shared<BWContent>();
    grandchild->setLabel(QStringLiteral("Three"));
    grandchild->setPageNumber(2);
    // Three levels deep, so that an export stopping at the children of the top entry would be
    // noticed.
    child->children().push_back(grandchild);
    top->children().push_back(child);
    project->contents().push_back(top);

    BWFlashBookmarkExport bookmarks(project.get());
    ASSERT_TRUE(bookmarks.doExport());
    // The whole bookmarks step counts as one unit of progress.
    EXPECT_EQ(bookmarks.currentStep(), 1u);
    BWFlashContentExport contents(project.get());
    ASSERT_TRUE(contents.doExport());

    const QString data = project->path() + QStringLiteral("/template/data/");
    const QByteArray bookmarksXml = test::readFile(data + QStringLiteral("bookmarks.xml"));
    EXPECT_TRUE(bookmarksXml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(bookmarksXml.contains(
        "<bookmark page=\"2\" content=\"Chapter &lt;1&gt; &amp; &quot;more&quot;\" color=\"#fe7f00\"/>"))
        << bookmarksXml.constData();
    // The path matches only if the nesting is kept, since a flat list would give an empty text.
    EXPECT_EQ(xpath(data + QStringLiteral("contents.xml"),
                    QStringLiteral("string(/contents/content/content/content/@title)")),
              QStringLiteral("Three"));
    EXPECT_EQ(xpath(data + QStringLiteral("contents.xml"), QStringLiteral("string(/contents/content/content/@page)")),
              QStringLiteral("2"));

    // A data folder that cannot be written (a file stands in its place): the step fails with its message.
    QDir(project->path() + QStringLiteral("/template/data")).removeRecursively();
    // The folder has to be removed first, as a file cannot be created where a folder of that name
    // stands.
    test::writeFile(project->path() + QStringLiteral("/template/data"), "x");
    BWFlashBookmarkExport blocked(project.get());
    EXPECT_FALSE(blocked.doExport());
    // The message is checked in three parts: the step's own text, the path of the file, and the
    // reason given by the system.
    EXPECT_TRUE(blocked.error().startsWith(QStringLiteral("Write bookmarks error: cannot write ")))
        << blocked.error().toStdString();
    EXPECT_TRUE(blocked.error().contains(project->path() + QStringLiteral("/template/data/bookmarks.xml")));
    EXPECT_TRUE(blocked.error().endsWith(QStringLiteral("Not a directory"))) << blocked.error().toStdString();
}
