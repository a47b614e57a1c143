// The project: page-order changes and what follows its pages, page removal, the
// working folders, asset clean-up and the untitled folder of each running program.
#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// A current project in a fresh folder with `count` picture pages named after their number.
std::shared_ptr<BWProject> projectWithPages(int count)
{
    auto project = std::make_shared<BWProject>();
    project->setPath(test::makeTempFolder(QStringLiteral("project")) + QStringLiteral("/Book"));
    // Makes this the current project, which static helpers such as currentAssetsPath work from.
    // The path is set first, so they see the fresh folder.
    BWShare::setProject(project);
    auto source = std::make_shared<BWDocSource>(QStringLiteral("/pictures/p.png"));
    for (int i = 1; i <= count; ++i) {
        auto page = std::make_shared<BWPage>(source);
        page->setType(BWPage::Picture);
        // Page numbers start at 1 while the list is indexed from 0: page n sits at pages()[n - 1].
        page->setPageNumber(i);
        page->setName(QStringLiteral("page%1").arg(i));
        project->pages().push_back(page);
    }
    // The count is kept apart from the list, so filling pages() directly requires setting it as
    // well.
    project->setPageCount(count);
    return project;
}

// Moves the page at `from` (1-based) to `to` (1-based) the way the editor does.
void movePage(BWProject &project, int from, int to)
{
    // The order may change only between the begin and end calls: begin has to run while the old
    // order still stands, and end then moves the objects and numbers to match the new one.
    project.beginUpdatePageOrder();
    auto &pages = project.pages();
    // A copy of the shared pointer, not a reference, so the page outlives its removal from the
    // list.
    auto page = pages[size_t(from - 1)];
    pages.erase(pages.begin() + (from - 1));
    // The target position counts in the list after the removal. Moving 3 to 1 in 1, 2, 3, 4 gives
    // 3, 1, 2, 4; moving 2 to 3 in 1, 2, 3 gives 1, 3, 2.
    pages.insert(pages.begin() + (to - 1), page);
    project.endUpdatePageOrder();
}

// Frames are fractions of a two-page spread: x below 0.5 is the left page, from 0.5 the right one.
// For objects other than sounds the page number is the even number of the spread's left page, so 2
// with x 0.625 means page 3, and 0 with x 0.625 means page 1.
template<class T>
std::shared_ptr<T> entityOn(BWProject &project, int pageNumber, double x, double width = 0.125)
{
    auto e = std::make_shared<T>();
    e->setPageNumber(pageNumber);
    e->setFrame(QRectF(x, 0.25, width, 0.125));
    project.addEntity(e);
    return e;
}

} // namespace

// An object is tied to a page, not to a spread, so a move can change both its number and its half.
// In the second case page 2 becomes page 3: the spread number stays 2 and x goes from 0.125 to
// 0.125 + 0.5 = 0.625. In the straddling case the frame's middle, 0.4375 + 0.0625, lies exactly on
// the fold and counts as right; page 3 becomes page 2, and x drops by 0.5 to -0.0625.
TEST(PageOrder, ObjectsFollowTheirPages)
{
    struct Case
    {
        const char *what;
        int pages;
        int from, to;   // the move
        int objectPage; // the object's stored page number
        double x;       // and its frame's x (width 0.1)
        // Sounds store the number of their own page, odd or even, instead of the spread's. One
        // that moves from page 2 to page 1 therefore gets 1 where a link would get 0, though its x
        // shifts to 0.625 in the same way.
        bool sound;
        int expectedPage;
        double expectedX;
    };
    // Frames are fractions stored as 32-bit floats: the cases use exact binary fractions.
    const Case cases[] = {
        {"right half of page 3, page 3 moved to the front", 4, 3, 1, 2, 0.625, false, 0, 0.625},
        {"left half of page 2, which becomes page 3", 4, 3, 1, 2, 0.125, false, 2, 0.625},
        {"sound on page 5 that becomes page 4", 5, 5, 4, 5, 0.125, true, 4, 0.125},
        {"sound on page 2 that becomes page 1 keeps its own page's number", 3, 2, 1, 2, 0.125, true, 1, 0.625},
        {"empty left half of the first spread lands on page 1", 3, 2, 3, 0, 0.125, false, 0, 0.625},
        {"page 4 moved to the front", 4, 4, 1, 4, 0.125, false, 0, 0.625},
        {"right half straddling the fold counts as the right page", 4, 3, 2, 2, 0.4375, false, 2, -0.0625},
        {"an object past the last page keeps its number and frame", 2, 2, 1, 6, 0.125, false, 6, 0.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new project, so no move is affected by an earlier one.
        auto project = projectWithPages(c.pages);
        BWEntityPtr object;
        if (c.sound)
            object = entityOn<BWAudio>(*project, c.objectPage, c.x);
        else
            object = entityOn<BWLink>(*project, c.objectPage, c.x);
        movePage(*project, c.from, c.to);
        EXPECT_EQ(object->pageNumber(), c.expectedPage);
        EXPECT_DOUBLE_EQ(object->frame().x(), c.expectedX);
        // Pages are renumbered and renamed from their new order.
        for (int i = 0; i < c.pages; ++i) {
            EXPECT_EQ(project->pages()[size_t(i)]->pageNumber(), i + 1);
            EXPECT_EQ(project->pages()[size_t(i)]->name(), QStringLiteral("page%1").arg(i + 1));
        }
    }
}

// Bookmarks, contents entries and go-to-page actions store plain page numbers and have no frame,
// so only the number has to follow.
TEST(PageOrder, BookmarksContentsAndGoToPageActionsFollow)
{
    auto project = projectWithPages(4);
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setPageNumber(3);
    project->bookmarks().push_back(bookmark);
    auto negative = std::make_shared<BWBookmark>();
    negative->setPageNumber(-4);
    project->bookmarks().push_back(negative);
    auto top = std::make_shared<BWContent>();
    top->setPageNumber(1);
    auto child = std::make_shared<BWContent>();
    child->setPageNumber(3);
    auto grandchild = std::make_shared<BWContent>();
    grandchild->setPageNumber(4);
    child->children().push_back(grandchild);
    top->children().push_back(child);
    project->contents().push_back(top);
    // The link is there to carry the action. The action's target is followed separately from the
    // page the link itself is on.
    auto link = entityOn<BWLink>(*project, 0, 0.6);
    auto action = std::make_shared<BWGotoPageAction>();
    action->setPageNumber(3);
    link->setAction(action);

    // Old page 3 is now 1, old 1 is now 2, old 2 is now 3, and 4 stays; the expectations below
    // apply this mapping at each level of the contents tree.
    movePage(*project, 3, 1); // order now 3, 1, 2, 4
    EXPECT_EQ(bookmark->pageNumber(), 1);
    EXPECT_EQ(negative->pageNumber(), 2) << "a negative number binds to the first page";
    EXPECT_EQ(top->pageNumber(), 2);
    EXPECT_EQ(child->pageNumber(), 1);
    EXPECT_EQ(grandchild->pageNumber(), 4);
    EXPECT_EQ(action->pageNumber(), 1);
}

TEST(PageOrder, TwoObjectsOnOnePageStayTogether)
{
    auto project = projectWithPages(6);
    auto a = entityOn<BWLink>(*project, 4, 0.125);  // page 4
    auto b = entityOn<BWButton>(*project, 4, 0.25); // page 4 as well
    // After this move the objects' page is first and stays there: the order becomes 4, 1, 2, 3, 5,
    // 6, then 4, 2, 3, 5, 1, 6, then 4, 6, 2, 3, 5, 1. Both objects should end on the right half
    // of spread 0.
    movePage(*project, 4, 1);
    movePage(*project, 2, 5);
    movePage(*project, 6, 2);
    EXPECT_EQ(a->pageNumber(), b->pageNumber());
    // Compares only which half each is on, because their x values differ from the start and keep
    // their distance.
    EXPECT_EQ(a->frame().x() >= 0.5, b->frame().x() >= 0.5);
}

// Page 2 goes with its link, sound, bookmark and nested contents entry. The video shares the
// spread number 2, but its x of 0.625 puts it on page 3, so it must survive.
TEST(RemovePage, TakesItsObjectsAndLeavesGoToPageNumbers)
{
    auto project = projectWithPages(3);
    auto onPage2 = entityOn<BWLink>(*project, 2, 0.125);
    auto onPage3 = entityOn<BWVideo>(*project, 2, 0.625);
    auto sound = entityOn<BWAudio>(*project, 2, 0.125);
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setPageNumber(2);
    project->bookmarks().push_back(bookmark);
    auto top = std::make_shared<BWContent>();
    top->setPageNumber(1);
    auto child = std::make_shared<BWContent>();
    child->setPageNumber(2);
    top->children().push_back(child);
    project->contents().push_back(top);
    auto action = std::make_shared<BWGotoPageAction>();
    action->setPageNumber(2);
    onPage3->setAction(action);
    // Adding objects marks the project as changed, so the mark is cleared here; otherwise the
    // check after the removal would prove nothing.
    project->setIsChanged(false);

    project->beginUpdatePageOrder();
    // Removal needs the same begin and end calls as a move, so that what is left gets renumbered.
    // Index 1 is page 2.
    project->removePage(project->pages()[1]);
    project->endUpdatePageOrder();

    EXPECT_EQ(project->pageCount(), 2);
    EXPECT_TRUE(project->isChanged());
    EXPECT_TRUE(project->links().empty());
    EXPECT_TRUE(project->audios().empty());
    EXPECT_TRUE(project->bookmarks().empty());
    ASSERT_EQ(project->contents().size(), 1u);
    EXPECT_TRUE(top->children().empty());
    ASSERT_EQ(project->videos().size(), 1u);
    EXPECT_EQ(onPage3->pageNumber(), 2) << "old page 3 is page 2, the left page of spread 2";
    EXPECT_DOUBLE_EQ(onPage3->frame().x(), 0.125);
    EXPECT_EQ(action->pageNumber(), 2) << "a go-to-page action to a removed page keeps its number";

    // Removing the remaining pages, one at a time as the editor does, leaves a book without pages.
    for (int i = 0; i < 2; ++i) {
        project->beginUpdatePageOrder();
        // Index 0 each time, as the list shrinks. The first round makes the video's page page 1,
        // and the second takes that page and the video with it.
        project->removePage(project->pages()[0]);
        project->endUpdatePageOrder();
    }
    EXPECT_EQ(project->pageCount(), 0);
    EXPECT_TRUE(project->videos().empty());
}

TEST(ProjectFolders, ClearTemplateAndAssets)
{
    auto project = std::make_shared<BWProject>();
    const QString folder = test::makeTempFolder(QStringLiteral("folders")) + QStringLiteral("/deep/er/Book");
    project->setPath(folder);
    // Nothing exists at this path yet, neither a template nor the parent folders, and the call
    // still has to leave an assets folder behind.
    project->clearTemplate();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/assets")).isDir()) << "created with its parents";

    test::writeFile(folder + QStringLiteral("/template/data/pages.xml"), "x");
    test::writeFile(folder + QStringLiteral("/assets/a.png"), "x");
    // Now there is a template with nested folders: all of it goes, while the files in assets stay.
    project->clearTemplate();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/template")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/assets/a.png")));
    project->clearAssets();
    EXPECT_TRUE(QDir(folder + QStringLiteral("/assets")).isEmpty());

    // A template that is a link to somewhere else: the link goes, the other folder stays.
    const QString elsewhere = test::makeTempFolder(QStringLiteral("elsewhere"));
    test::writeFile(elsewhere + QStringLiteral("/keep.txt"), "keep");
    // QFile::link takes the target first and the link's name second. The name is free only because
    // the call above removed the real template folder.
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/template")));
    project->clearTemplate();
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.txt")));
    // exists() follows links and would describe the target, so the link itself is checked with
    // isSymLink().
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/template")).isSymLink());
}

TEST(ProjectFolders, TheUntitledProjectStartsEmpty)
{
    const QString untitled = BWProject::pathForUntitleProject();
    EXPECT_EQ(QFileInfo(untitled).fileName(), QStringLiteral("Untitle Project"));
    // Leftovers of an earlier session are planted before the project is built, because it is the
    // constructor that takes the untitled folder and empties it.
    test::writeFile(untitled + QStringLiteral("/assets/left.png"), "x");
    test::writeFile(untitled + QStringLiteral("/template/index.html"), "x");
    BWProject project;
    EXPECT_EQ(project.path(), untitled);
    EXPECT_TRUE(QDir(untitled + QStringLiteral("/assets")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(untitled + QStringLiteral("/template")));
    EXPECT_TRUE(project.title().isEmpty());
    EXPECT_FALSE(project.isChanged());
    EXPECT_TRUE(project.isSinglePackage());
}

TEST(ProjectFolders, ASecondProgramDoesNotEmptyTheFirstOnesUntitledBook)
{
    // The test starts its own executable again, and the child enters here. Returning early also
    // keeps the child from starting a child of its own.
    if (qEnvironmentVariableIsSet("BRAMWICK_TEST_CHILD")) {
        // The second program: report the untitled folder it took.
        BWProject project;
        // The prefix lets the parent find the path among the test runner's own output.
        printf("UNTITLED=%s\n", qPrintable(project.path()));
        return;
    }
    // Built before the child starts and alive until the end of the test, so the child meets an
    // untitled folder that is in use.
    BWProject first;
    test::writeFile(first.path() + QStringLiteral("/assets/work.png"), "x");
    QByteArray out;
    qputenv("BRAMWICK_TEST_CHILD", "1");
    // Hands over this run's home folder. With separate homes the two paths would differ anyway,
    // and the test would say nothing about sharing.
    qputenv("BRAMWICK_TEST_SHARED_HOME", test::homeFolder().toUtf8());
    const int rc = test::runProgram(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--gtest_filter=ProjectFolders.ASecondProgram*")}, &out);
    // Cleared before the first ASSERT, which would leave the function on failure. A leftover
    // BRAMWICK_TEST_CHILD would send a repeated run of this test into the child's branch.
    qunsetenv("BRAMWICK_TEST_CHILD");
    qunsetenv("BRAMWICK_TEST_SHARED_HOME");
    ASSERT_EQ(rc, 0) << out.constData();
    const qsizetype at = out.indexOf("UNTITLED=");
    ASSERT_GE(at, 0) << out.constData();
    // The 9 is the length of "UNTITLED=". With the marker at 100 and the line end at 130, this
    // takes 130 - 100 - 9 = 21 bytes from position 109.
    const QString childPath = QString::fromUtf8(out.mid(at + 9, out.indexOf('\n', at) - at - 9));
    EXPECT_NE(childPath, first.path());
    // Both folders carry the same name, so the difference between the two paths lies in a parent
    // folder.
    EXPECT_EQ(QFileInfo(childPath).fileName(), QStringLiteral("Untitle Project"));
    EXPECT_TRUE(QFileInfo::exists(first.path() + QStringLiteral("/assets/work.png")));
}

TEST(AssetCleanUp, OnlyUnusedFilesGo)
{
    auto project = projectWithPages(2);
    const QString assets = project->path() + QStringLiteral("/assets");
    // Only the names matter here, so each file holds one byte. All but three are named by
    // something in the project set up below; picture.jpg, unused.txt and sub/unused2.png are not.
    for (const char *name :
         {"book.pdf", "intro.mp4", "intro.jpg", "click.mp3", "icon.png", "sound.mp3", "picture.jpg", "clip.mov",
          "big.png", "dQw4w9WgXcQ.jpg", "download.pdf", "unused.txt", "sub/unused2.png", "sub/gallery1.jpg"})
        ASSERT_TRUE(test::writeFile(assets + QLatin1Char('/') + QLatin1String(name), "x"));

    auto doc = std::make_shared<BWDocSource>(QStringLiteral("/somewhere/book.pdf"));
    doc->setAssetsFileName(assets + QStringLiteral("/book.pdf"));
    project->docs().push_back(doc);
    auto video = entityOn<BWVideo>(*project, 0, 0.6);
    // Neither the folder nor the extension has to match: the name "intro" alone keeps intro.mp4
    // and intro.jpg.
    video->setAssetsPath(QStringLiteral("/old/place/intro.mov"));
    auto web = entityOn<BWVideo>(*project, 0, 0.6);
    web->setIsYouTube(true);
    // For a YouTube video this is the video's id, and the picture named after it, with .jpg added,
    // counts as used.
    web->setVideoFile(QStringLiteral("dQw4w9WgXcQ"));
    auto sound = entityOn<BWAudio>(*project, 1, 0.1);
    sound->setAssetsPath(assets + QStringLiteral("/sound.mp3"));
    auto button = entityOn<BWButton>(*project, 0, 0.6);
    button->setIconPath(assets + QStringLiteral("/icon.png")); // a custom icon stays when the action changes
    button->setAssetsPath(assets + QStringLiteral("/icon.png"));
    auto playAudio = std::make_shared<BWPlayAudioAction>();
    playAudio->setAssetsPath(assets + QStringLiteral("/click.mp3"));
    button->setAction(playAudio);
    auto link = entityOn<BWLink>(*project, 0, 0.6);
    auto openImage = std::make_shared<BWOpenImageAction>();
    openImage->setAssetsPath(assets + QStringLiteral("/big.png"));
    link->setAction(openImage);
    auto link2 = entityOn<BWLink>(*project, 0, 0.6);
    auto playVideo = std::make_shared<BWPlayVideoAction>();
    // The same matching without the extension applies to an action that plays a video: clip.mp4
    // keeps clip.mov.
    playVideo->setAssetsPath(assets + QStringLiteral("/clip.mp4"));
    link2->setAction(playVideo);
    auto gallery = entityOn<BWGallery>(*project, 0, 0.6);
    auto picture = std::make_shared<BWGalleryPicture>();
    // The picture's path points elsewhere, yet it keeps sub/gallery1.jpg: the file name is what is
    // compared, in subfolders of assets too.
    picture->setFileName(QStringLiteral("/anywhere/gallery1.jpg"));
    gallery->imageList().push_back(picture);
    project->config()->setDownloadPDFFile(QStringLiteral("/x/download.pdf"));

    // A linked folder and a linked file in assets are left alone, and so is what they point at.
    const QString outside = test::makeTempFolder(QStringLiteral("outside"));
    test::writeFile(outside + QStringLiteral("/precious.txt"), "keep");
    ASSERT_TRUE(QFile::link(outside, assets + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), assets + QStringLiteral("/linked.txt")));

    project->clearNotUsingAssets();

    // exists() follows links, so linked.txt passes only if both the link and the file it points at
    // are still there.
    for (const char *kept : {"book.pdf", "intro.mp4", "intro.jpg", "click.mp3", "icon.png", "sound.mp3", "clip.mov",
                             "big.png", "dQw4w9WgXcQ.jpg", "download.pdf", "sub/gallery1.jpg", "linked.txt"})
        EXPECT_TRUE(QFileInfo::exists(assets + QLatin1Char('/') + QLatin1String(kept))) << kept;
    for (const char *gone : {"unused.txt", "sub/unused2.png", "picture.jpg"})
        EXPECT_FALSE(QFileInfo::exists(assets + QLatin1Char('/') + QLatin1String(gone))) << gone;
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("/linked")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("/sub")).isDir()) << "folders are never deleted";
}

// A pasted copy must carry its own file paths, since clean-up goes by the objects in the project,
// and the original may be deleted before it runs.
TEST(AssetCleanUp, APastedObjectKeepsItsFilesWhenTheOriginalIsGone)
{
    auto project = projectWithPages(2);
    const QString assets = project->path() + QStringLiteral("/assets");
    ASSERT_TRUE(test::writeFile(assets + QStringLiteral("/logo.png"), "png"));
    ASSERT_TRUE(test::writeFile(assets + QStringLiteral("/film.mp4"), "mp4"));
    auto button = entityOn<BWButton>(*project, 0, 0.625);
    button->setIconPath(assets + QStringLiteral("/logo.png"));
    button->setAssetsPath(assets + QStringLiteral("/logo.png"));
    auto video = entityOn<BWVideo>(*project, 0, 0.625);
    video->setVideoFile(QStringLiteral("/movies/film.mov"));
    video->setAssetsPath(assets + QStringLiteral("/film.mp4"));

    // Takes the copy-and-paste route through BWShare, which holds one entity at a time, so each is
    // pasted before the next is copied.
    for (const BWEntityPtr &original : std::vector<BWEntityPtr>{button, video}) {
        BWShare::setCopyEntity(original);
        project->addEntity(BWShare::copyEntity()->copy());
    }
    // The originals were added before their copies, so the first entry of each list is the
    // original. From here on only the copies name the two files.
    project->buttons().erase(project->buttons().begin());
    project->videos().erase(project->videos().begin());
    project->clearNotUsingAssets();
    EXPECT_TRUE(QFileInfo::exists(assets + QStringLiteral("/logo.png")));
    EXPECT_TRUE(QFileInfo::exists(assets + QStringLiteral("/film.mp4")));
}

TEST(AssetCleanUp, VideosOfOneNameKeepTheFilesTheirImportsWrote)
{
    auto project = projectWithPages(2);
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    // Three sets of the same clip differ only in their prefix, so deciding by the bare name "clip"
    // would not tell them apart.
    for (const char *name :
         {"clip.mp4", "clip.jpg", "1_clip.mp4", "1_clip.jpg", "2_clip.mp4", "2_clip.jpg", "source.avi"})
        ASSERT_TRUE(test::writeFile(videos + QLatin1String(name), name));
    // The first import took the name; the second got the first free one; an earlier
    // import of the second (2_clip) is named by nobody any more.
    auto first = entityOn<BWVideo>(*project, 0, 0.6);
    first->setVideoFile(QStringLiteral("/one/clip.avi"));
    // The imported file settles which set belongs to a video: clip.mp4 and the clip.jpg beside it.
    first->setImportedFile(videos + QStringLiteral("clip.mp4"));
    auto second = entityOn<BWVideo>(*project, 0, 0.6);
    second->setVideoFile(videos + QStringLiteral("source.avi")); // brought in again from the assets
    // With an imported file set, the assets path below no longer keeps anything, so the 2_clip
    // pair goes. The source stays because it lies in assets and the video still names it.
    second->setImportedFile(videos + QStringLiteral("1_clip.mp4"));
    second->setAssetsPath(videos + QStringLiteral("2_clip.mp4")); // what it pointed at before
    // A click that plays a video keeps the file its conversion wrote, and the copy of its file.
    for (const char *name : {"3_clip.mp4", "3_clip.jpg", "4_clip.mp4", "4_clip.jpg"})
        ASSERT_TRUE(test::writeFile(videos + QLatin1String(name), name));
    ASSERT_TRUE(test::writeFile(project->path() + QStringLiteral("/assets/4_clip.avi"), "source"));
    auto plays = std::make_shared<BWPlayVideoAction>();
    // A converted file works for an action as an imported one does for a video: it keeps
    // 3_clip.mp4 and 3_clip.jpg. The assets path then keeps just 4_clip.avi itself, not the files
    // called 4_clip in the videos folder.
    plays->setConvertedFile(videos + QStringLiteral("3_clip.mp4"));
    plays->setAssetsPath(project->path() + QStringLiteral("/assets/4_clip.avi"));
    entityOn<BWLink>(*project, 0, 0.6)->setAction(plays);

    project->clearNotUsingAssets();
    // The names are joined to the videos folder, so "../4_clip.avi" is the copy lying directly in
    // assets.
    for (const char *kept : {"clip.mp4", "clip.jpg", "1_clip.mp4", "1_clip.jpg", "source.avi", "3_clip.mp4",
                             "3_clip.jpg", "../4_clip.avi"})
        EXPECT_TRUE(QFileInfo::exists(videos + QLatin1String(kept))) << kept;
    for (const char *gone : {"2_clip.mp4", "2_clip.jpg", "4_clip.mp4", "4_clip.jpg"})
        EXPECT_FALSE(QFileInfo::exists(videos + QLatin1String(gone))) << gone;
}

TEST(AddEntity, GoesToTheListOfItsExactClass)
{
    auto project = projectWithPages(1);
    // Cleared so that the final check can only be met by addEntity.
    project->setIsChanged(false);
    project->addEntity(std::make_shared<BWLink>());
    project->addEntity(std::make_shared<BWButton>());
    project->addEntity(std::make_shared<BWVideo>());
    project->addEntity(std::make_shared<BWAudio>());
    project->addEntity(std::make_shared<BWGallery>());
    // Each list must hold exactly one object: one filed under a related class as well, or instead,
    // would make some count wrong.
    EXPECT_EQ(project->links().size(), 1u);
    EXPECT_EQ(project->buttons().size(), 1u);
    EXPECT_EQ(project->videos().size(), 1u);
    EXPECT_EQ(project->audios().size(), 1u);
    EXPECT_EQ(project->gallerys().size(), 1u);
    EXPECT_TRUE(project->isChanged());
}

TEST(PathHelpers, StoredNamesAreJoinedOnlyBelowTheAssetsFolder)
{
    // No pages are needed, only a current project, since the helper is static and takes the folder
    // from there.
    auto project = projectWithPages(0);
    const QString assets = project->path() + QStringLiteral("/assets/");
    struct Case
    {
        QString stored;
        QString expected;
    };
    // Only the last part of a stored path is used: "/old/Book/assets/a.png" gives "a.png", and
    // "/old/dir/" gives "dir" once the closing slash is dropped. An empty name, ".", "..", "/" and
    // a name with a null character give an empty result instead of a path, so a stored name cannot
    // lead to the assets folder itself or out of it.
    const Case cases[] = {
        {QStringLiteral("/old/Book/assets/a.png"), assets + QStringLiteral("a.png")},
        {QStringLiteral("a.png"), assets + QStringLiteral("a.png")},
        {QStringLiteral("/old/dir/"), assets + QStringLiteral("dir")},
        {QStringLiteral(""), QString()},
        {QStringLiteral("/old/.."), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("/"), QString()},
        {QStringLiteral("bad") + QChar(0) + QStringLiteral("name"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BWProject::currentAssetsPath(c.stored), c.expected) << c.stored.toStdString();
}
