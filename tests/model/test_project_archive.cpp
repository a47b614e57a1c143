// The project archive: a book holding every kind of record is saved in both
// layouts, copied elsewhere, opened from there and found whole, with its paths in
// the new folder; the archive is read by a property-list reader we did not write;
// broken archives and failed writes lose nothing.
#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/storedpaths.h"

#include "support/failingcopies.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <iostream>

#include <gtest/gtest.h>

using namespace bw;

namespace {

const Color kRed = Color::calibratedRGB(1, 0, 0, 0.5);
const Color kGrey = Color::calibratedWhite(0.25);

// Pairs the project with the folder it was made in. The folder is kept apart because a successful
// save moves the project's own path, and the failed-save test compares that path with the starting
// one.
struct Book
{
    std::shared_ptr<BWProject> project;
    QString folder; // the project folder
};

// A current project with a two-page PDF, a picture and every kind of record, all non-default.
Book makeBook(const QString &projectFolder)
{
    Book b;
    // The folder is stored before any save, so b.folder stays the starting place whatever later
    // happens to project->path().
    b.folder = projectFolder;
    b.project = std::make_shared<BWProject>();
    BWProject &p = *b.project;
    p.setPath(projectFolder);
    // The project becomes the current one before records are added. Code that turns stored paths
    // into real ones, such as stored::placed, takes no project argument, so the current project
    // has to be the one being built or read.
    BWShare::setProject(b.project);
    p.clearTemplate();
    const QString assets = projectFolder + QStringLiteral("/assets/");

    // Each PDF page carries its own words. Reading "second words" back from a page therefore
    // proves that the document was opened and also that the page points at the right PDF page.
    EXPECT_TRUE(
        test::makePdf(assets + QStringLiteral("book.pdf"), {{QSizeF(600, 800), QStringLiteral("first words")},
                                                            {QSizeF(600, 800), QStringLiteral("second words")}}));
    // The document has two names on purpose: the original path lies outside the project and must
    // come back untouched, while the assets name lies inside and must follow the project to its
    // new folder. The file under /original is not created here.
    auto pdf = std::make_shared<BWDocSource>(QStringLiteral("/original/book.pdf"));
    pdf->setAssetsFileName(assets + QStringLiteral("book.pdf"));
    pdf->setPdfDocument(pdf::Document::open(assets + QStringLiteral("book.pdf")));
    EXPECT_TRUE(test::makePicture(assets + QStringLiteral("photo.png"), QSize(40, 20)));
    // Unlike the PDF, the picture uses its assets path for both names, so after a move both have
    // to point into the new folder.
    auto picture = std::make_shared<BWDocSource>(assets + QStringLiteral("photo.png"));
    picture->setAssetsFileName(assets + QStringLiteral("photo.png"));
    p.docs() = {pdf, picture};

    // Both pages share one source object, and just page 0 has the gutter shadow. A reader that
    // made a source for each page, or gave both pages the same flag, would fail expectWholeBook.
    for (int i = 0; i < 2; ++i) {
        auto page = std::make_shared<BWPage>(pdf);
        page->setPdfPageNumber(i);
        page->setGutterShadow(i == 0);
        p.pages().push_back(page);
    }
    auto photo = std::make_shared<BWPage>(picture);
    photo->setType(BWPage::Picture);
    photo->setFileName(picture->fileName());
    photo->setBounds(QRectF(0, 0, 40, 20));
    photo->setIsDoublePage(true);
    photo->setIsLeftPage(false);
    p.pages().push_back(photo);
    // No page number or name is set by hand here, yet expectWholeBook wants the third page to be
    // number 3 and the second to be called "page2". The update has to come after the last page is
    // added.
    p.beginUpdatePageOrder();
    p.endUpdatePageOrder();
    // The page count is a value of its own beside the list of pages and is set to match the three
    // pages pushed above. A test that adds more pages has to raise it too.
    p.setPageCount(3);
    p.setTitle(QStringLiteral("A Book"));

    auto link = std::make_shared<BWLink>();
    link->setName(QStringLiteral("link1"));
    link->setPageNumber(2);
    // The four numbers differ and are sums of powers of two, so swapped sides are noticed and the
    // frame survives the trip through text exactly, as "{{0.125, 0.25}, {0.0625, 0.5}}".
    link->setFrame(QRectF(0.125, 0.25, 0.0625, 0.5));
    link->setOverOpacity(0.75);
    link->setOutOpacity(0.125);
    link->setOverColor(kRed);
    link->setOutColor(kGrey);
    link->setText(QStringLiteral("click me"));
    link->setEnableClickSound(false);
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL(QStringLiteral("https://example.org/x"));
    web->setTarget(QStringLiteral("_self"));
    link->setAction(web);
    p.links().push_back(link);

    // Links are later looked up by position: web address, mail, sound, video, image at 0 to 4. A
    // new link has to go at the end, and the count of 5 in expectWholeBook and the sum of lines in
    // the binary test have to follow.
    auto mailLink = std::make_shared<BWLink>();
    auto mail = std::make_shared<BWEmailAction>();
    mail->setEmail(QStringLiteral("a@b.c"));
    mailLink->setAction(mail);
    p.links().push_back(mailLink);

    auto button = std::make_shared<BWButton>();
    button->setPageNumber(2);
    button->setFrame(QRectF(0.625, 0.125, 0.125, 0.125));
    // The file holds just the word "png", as the checks on this button look at its path and not at
    // a picture. The file itself must exist, because the binary test expects no missing file but
    // the gallery's.
    test::writeFile(assets + QStringLiteral("icon.png"), "png");
    button->setIconPath(assets + QStringLiteral("icon.png"));
    button->setAssetsPath(assets + QStringLiteral("icon.png"));
    button->setText(QStringLiteral("Go"));
    button->setNoAction(true);
    button->setRollover(QStringLiteral("glow"));
    auto message = std::make_shared<BWDisplayMessageAction>();
    message->setMessage(QStringLiteral("Hello"));
    // Width and height differ so that a reader or writer that swaps them is caught.
    message->setPopupWidth(300);
    message->setPopupHeight(200);
    message->setHover(true);
    message->setWindowColor(kRed);
    button->setAction(message);
    p.buttons().push_back(button);

    // This button gets no picture of its own. The test of relative paths expects its assets path
    // to end in gotopage.png, a default that goes with its action.
    auto goButton = std::make_shared<BWButton>();
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(3);
    goButton->setAction(go);
    p.buttons().push_back(goButton);

    auto video = std::make_shared<BWVideo>();
    video->setAutoPlay(true);
    video->setAutoRepeat(true);
    video->setShowControl(true);
    video->setConvertEnable(true);
    test::writeFile(assets + QStringLiteral("intro.mp4"), "mp4");
    video->setVideoFile(assets + QStringLiteral("intro.mp4"));
    video->setAssetsPath(assets + QStringLiteral("intro.mp4"));
    p.videos().push_back(video);

    auto audio = std::make_shared<BWAudio>();
    audio->setPageNumber(3);
    test::writeFile(assets + QStringLiteral("song.mp3"), "mp3");
    audio->setAudioFile(assets + QStringLiteral("song.mp3"));
    audio->setAssetsPath(assets + QStringLiteral("song.mp3"));
    audio->setRepeat(true);
    audio->setControlBar(true);
    p.audios().push_back(audio);

    auto mediaLink = std::make_shared<BWLink>();
    auto playAudio = std::make_shared<BWPlayAudioAction>();
    // Type 0 is used here with a file of the project, whose path must move with it. The image
    // action below has type 1 and a web address, which must stay as it is.
    playAudio->setType(0);
    playAudio->setAudioURL(assets + QStringLiteral("song.mp3"));
    playAudio->setAssetsPath(assets + QStringLiteral("song.mp3"));
    mediaLink->setAction(playAudio);
    p.links().push_back(mediaLink);
    auto videoLink = std::make_shared<BWLink>();
    auto playVideo = std::make_shared<BWPlayVideoAction>();
    playVideo->setType(0);
    playVideo->setVideoURL(assets + QStringLiteral("intro.mp4"));
    playVideo->setWidth(640);
    playVideo->setHeight(360);
    playVideo->setAssetsPath(assets + QStringLiteral("intro.mp4"));
    videoLink->setAction(playVideo);
    p.links().push_back(videoLink);
    auto imageLink = std::make_shared<BWLink>();
    auto openImage = std::make_shared<BWOpenImageAction>();
    openImage->setType(1);
    openImage->setImageURL(QStringLiteral("https://example.org/big.png"));
    openImage->setWindowColor(kGrey);
    imageLink->setAction(openImage);
    p.links().push_back(imageLink);

    auto gallery = std::make_shared<BWGallery>();
    gallery->setDuration(2.5f);
    gallery->setShowBackground(true);
    gallery->setBackgroundColor(kRed);
    auto g1 = std::make_shared<BWGalleryPicture>();
    // This picture lies outside the project and no copy of it is put in the assets folder. It is
    // stored as "/pictures/one.jpg" and reads back as assets/one.jpg in the project's folder,
    // which makes it the one file missingFiles reports.
    g1->setFileName(QStringLiteral("/pictures/one.jpg"));
    g1->setUrl(QStringLiteral("https://example.org/1"));
    gallery->imageList().push_back(g1);
    p.gallerys().push_back(gallery);

    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setTitle(QStringLiteral("Chapter"));
    bookmark->setColor(kRed);
    bookmark->setPageNumber(2);
    p.bookmarks().push_back(bookmark);

    // The table of contents is a tree, so one entry is nested under another to show that children
    // are written and read along with their parent.
    auto top = std::make_shared<BWContent>();
    top->setLabel(QStringLiteral("Part one"));
    top->setPageNumber(1);
    auto child = std::make_shared<BWContent>();
    child->setLabel(QStringLiteral("Section"));
    child->setPageNumber(2);
    top->children().push_back(child);
    p.contents().push_back(top);
    return b;
}

// Copies a folder like cp -r (a real copy by a tool we did not write).
void copyTree(const QString &from, const QString &to)
{
    // With cp -r an existing target folder would receive the source inside it, so callers pass a
    // target that does not exist yet. A failed ASSERT leaves this function but not the calling
    // test, which then fails when it opens the copy.
    QByteArray out;
    ASSERT_EQ(test::runProgram(QStringLiteral("cp"), {QStringLiteral("-r"), from, to}, &out), 0) << out.constData();
}

// Checks a read project against what makeBook put in, with paths expected under the given project
// folder. Counts are exact, so a caller that added records has to take them off first. The size
// checks are ASSERTs because the lines after them index into the lists; that is also why the
// function returns void.
void expectWholeBook(BWProject &p, const QString &folder)
{
    const QString assets = folder + QStringLiteral("/assets/");
    EXPECT_EQ(p.path(), folder);
    EXPECT_EQ(p.title(), QStringLiteral("A Book"));
    // Reading a project must leave it unchanged, or a book just opened would look as if it needed
    // saving.
    EXPECT_FALSE(p.isChanged());
    ASSERT_EQ(p.docs().size(), 2u);
    EXPECT_EQ(p.docs()[0]->assetsFileName(), assets + QStringLiteral("book.pdf"));
    EXPECT_EQ(p.docs()[0]->fileName(), QStringLiteral("/original/book.pdf"));
    ASSERT_TRUE(p.docs()[0]->pdfDocument()) << "the PDF opens from the new assets folder";
    EXPECT_EQ(p.docs()[1]->fileName(), assets + QStringLiteral("photo.png"));

    ASSERT_EQ(p.pages().size(), 3u);
    EXPECT_EQ(p.pageCount(), 3);
    // This compares pointers, not contents: the page has to refer to the very object in the list
    // of documents, not to an equal copy.
    EXPECT_EQ(p.pages()[0]->source(), p.docs()[0]);
    EXPECT_EQ(p.pages()[1]->source(), p.docs()[0]) << "pages of one PDF share its source";
    EXPECT_EQ(p.pages()[1]->pdfPageNumber(), 1);
    // The text comes from the opened PDF, so this ties together the document, its new path and the
    // page number stored for the page.
    EXPECT_TRUE(p.pages()[1]->pdfContentString().contains(QStringLiteral("second words")));
    EXPECT_TRUE(p.pages()[0]->gutterShadow());
    EXPECT_FALSE(p.pages()[1]->gutterShadow());
    EXPECT_EQ(p.pages()[1]->name(), QStringLiteral("page2"));
    EXPECT_EQ(p.pages()[2]->pageNumber(), 3);
    EXPECT_EQ(p.pages()[2]->type(), int(BWPage::Picture));
    EXPECT_EQ(p.pages()[2]->fileName(), assets + QStringLiteral("photo.png"));
    EXPECT_EQ(p.pages()[2]->storedBounds(), QRectF(0, 0, 40, 20));
    EXPECT_TRUE(p.pages()[2]->isDoublePage());
    EXPECT_FALSE(p.pages()[2]->isLeftPage());

    ASSERT_EQ(p.links().size(), 5u);
    // The first link carries the full set of plain link fields; the others are there for their
    // actions and are checked through a cast, which gives null if the action was read back as
    // another class.
    const auto &link = p.links()[0];
    EXPECT_EQ(link->name(), QStringLiteral("link1"));
    EXPECT_EQ(link->pageNumber(), 2);
    EXPECT_EQ(link->frame(), QRectF(0.125, 0.25, 0.0625, 0.5));
    EXPECT_DOUBLE_EQ(link->overOpacity(), 0.75);
    EXPECT_DOUBLE_EQ(link->outOpacity(), 0.125);
    EXPECT_EQ(link->overColor(), kRed);
    EXPECT_EQ(link->outColor(), kGrey);
    EXPECT_EQ(link->text(), QStringLiteral("click me"));
    EXPECT_FALSE(link->enableClickSound());
    const auto web = std::dynamic_pointer_cast<BWWeblinkAction>(link->action());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->linkURL(), QStringLiteral("https://example.org/x"));
    EXPECT_EQ(web->target(), QStringLiteral("_self"));
    const auto mail = std::dynamic_pointer_cast<BWEmailAction>(p.links()[1]->action());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->email(), QStringLiteral("a@b.c"));
    const auto playAudio = std::dynamic_pointer_cast<BWPlayAudioAction>(p.links()[2]->action());
    ASSERT_TRUE(playAudio);
    // The stored sound path belongs to the project, so it must name the new folder and not the one
    // makeBook worked in.
    EXPECT_EQ(playAudio->audioURL(), assets + QStringLiteral("song.mp3"));
    const auto playVideo = std::dynamic_pointer_cast<BWPlayVideoAction>(p.links()[3]->action());
    ASSERT_TRUE(playVideo);
    EXPECT_EQ(playVideo->videoURL(), assets + QStringLiteral("intro.mp4"));
    EXPECT_EQ(playVideo->width(), 640);
    EXPECT_EQ(playVideo->height(), 360);
    const auto openImage = std::dynamic_pointer_cast<BWOpenImageAction>(p.links()[4]->action());
    ASSERT_TRUE(openImage);
    EXPECT_EQ(openImage->imageURL(), QStringLiteral("https://example.org/big.png")) << "web addresses are not moved";
    EXPECT_EQ(openImage->windowColor(), kGrey);

    ASSERT_EQ(p.buttons().size(), 2u);
    const auto &button = p.buttons()[0];
    EXPECT_EQ(button->iconPath(), assets + QStringLiteral("icon.png"));
    EXPECT_EQ(button->text(), QStringLiteral("Go"));
    EXPECT_TRUE(button->noAction());
    EXPECT_EQ(button->rollover(), QStringLiteral("glow"));
    EXPECT_EQ(button->frame(), QRectF(0.625, 0.125, 0.125, 0.125));
    const auto message = std::dynamic_pointer_cast<BWDisplayMessageAction>(button->action());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message(), QStringLiteral("Hello"));
    EXPECT_EQ(message->popupWidth(), 300u);
    EXPECT_EQ(message->popupHeight(), 200u);
    EXPECT_TRUE(message->hover());
    EXPECT_EQ(message->windowColor(), kRed);
    const auto go = std::dynamic_pointer_cast<BWGotoPageAction>(p.buttons()[1]->action());
    ASSERT_TRUE(go);
    EXPECT_EQ(go->pageNumber(), 3);

    ASSERT_EQ(p.videos().size(), 1u);
    const auto &video = p.videos()[0];
    EXPECT_TRUE(video->autoPlay());
    EXPECT_TRUE(video->autoRepeat());
    EXPECT_TRUE(video->showControl());
    EXPECT_TRUE(video->convertEnable());
    EXPECT_FALSE(video->isYouTube());
    EXPECT_EQ(video->videoFile(), assets + QStringLiteral("intro.mp4"));

    ASSERT_EQ(p.audios().size(), 1u);
    EXPECT_EQ(p.audios()[0]->audioFile(), assets + QStringLiteral("song.mp3"));
    EXPECT_EQ(p.audios()[0]->pageNumber(), 3);
    EXPECT_TRUE(p.audios()[0]->repeat());
    EXPECT_TRUE(p.audios()[0]->controlBar());

    ASSERT_EQ(p.gallerys().size(), 1u);
    const auto &gallery = p.gallerys()[0];
    EXPECT_FLOAT_EQ(gallery->duration(), 2.5f);
    EXPECT_TRUE(gallery->showBackground());
    EXPECT_EQ(gallery->backgroundColor(), kRed);
    ASSERT_EQ(gallery->imageList().size(), 1u);
    EXPECT_EQ(gallery->imageList()[0]->fileName(), assets + QStringLiteral("one.jpg"))
        << "a picture named outside the project is the project's own copy of that name, or missing";
    EXPECT_EQ(gallery->imageList()[0]->url(), QStringLiteral("https://example.org/1"));

    ASSERT_EQ(p.bookmarks().size(), 1u);
    EXPECT_EQ(p.bookmarks()[0]->title(), QStringLiteral("Chapter"));
    EXPECT_EQ(p.bookmarks()[0]->color(), kRed);
    EXPECT_EQ(p.bookmarks()[0]->pageNumber(), 2);
    ASSERT_EQ(p.contents().size(), 1u);
    EXPECT_EQ(p.contents()[0]->label(), QStringLiteral("Part one"));
    ASSERT_EQ(p.contents()[0]->children().size(), 1u);
    EXPECT_EQ(p.contents()[0]->children()[0]->label(), QStringLiteral("Section"));
    EXPECT_EQ(p.contents()[0]->children()[0]->pageNumber(), 2);
}

} // namespace

// Saves as a package, copies and renames it as a user would in a file manager, and reads it with a
// fresh project. The package is a folder Book.bwp that holds the archive Book.bwp and, beside it,
// the project folder Book.
TEST(ProjectArchive, PackageLayoutSurvivesACopyElsewhere)
{
    const QString place = test::makeTempFolder(QStringLiteral("pkg"));
    Book book = makeBook(place + QStringLiteral("/work/Book"));
    const QString package = place + QStringLiteral("/saved/Book.bwp");
    ASSERT_TRUE(book.project->saveDocument(package, true));
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Book.bwp")).isFile());
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Book/assets/book.pdf")).isFile());
    // After the save the project in memory works on the saved copy, so its document no longer
    // names the file in the work folder.
    EXPECT_EQ(book.project->docs()[0]->assetsFileName(), package + QStringLiteral("/Book/assets/book.pdf"))
        << "writing into a package names the copies in its own assets folder";

    // The space in the folder name checks that paths are taken as they are. Just the parent is
    // made beforehand, so that cp creates Moved.bwp itself instead of copying into it.
    const QString moved = place + QStringLiteral("/other disk/Moved.bwp");
    QDir().mkpath(QFileInfo(moved).absolutePath());
    copyTree(package, moved);
    // The package's inner names follow the package's name when it is renamed as a whole.
    QDir(moved).rename(QStringLiteral("Book.bwp"), QStringLiteral("Moved.bwp"));
    // Both inner names have to change together: the project folder is named after the archive
    // without its ending, so Moved.bwp is looked for beside Moved.
    QDir(moved).rename(QStringLiteral("Book"), QStringLiteral("Moved"));

    auto reader = std::make_shared<BWProject>();
    // The fresh project is made current before it reads, since paths are placed in the folder of
    // the current project and not of the one that wrote the archive.
    BWShare::setProject(reader);
    ASSERT_TRUE(reader->openDocument(moved));
    EXPECT_TRUE(reader->isSinglePackage());
    EXPECT_EQ(reader->fileName(), moved + QStringLiteral("/Moved.bwp"));
    expectWholeBook(*reader, moved + QStringLiteral("/Moved"));
}

// Tries each obstacle with both layouts. A save under a new name has to copy the project folder,
// and when that copy breaks off the project must keep its path, file name, document paths, changed
// flag and files, and the target must be left empty.
TEST(ProjectArchive, ASaveUnderANewNameWhoseCopyFailsKeepsTheProjectWhereItWas)
{
    // Maps the path of each file below the folder, hidden ones included, to its bytes. Comparing
    // two such maps shows a file added, removed, renamed or altered; an empty folder does not
    // show.
    const auto snapshot = [](const QString &folder) {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            files.insert(path, test::readFile(path));
        }
        return files;
    };
    // This is null where a small disk cannot be mounted. It is held to the end of the test because
    // the second case saves into its folder.
    const std::unique_ptr<test::SmallDisk> disk = test::SmallDisk::mount();
    // One obstacle to saving. The target is part of the case because a full disk is a matter of
    // where the book goes, while prepare changes the project folder that is to be copied.
    struct Case
    {
        const char *what;
        QString target; // the folder the book is saved into
        std::function<void(const QString &projectFolder)> prepare;
    };
    std::vector<Case> cases{
        {"an entry that cannot be read", test::makeTempFolder(QStringLiteral("unreadable")),
         [](const QString &folder) {
             ASSERT_TRUE(test::makeUnreadableEntry(folder + QStringLiteral("/assets/socket")));
         }},
    };
    if (disk)
        cases.push_back(
            {"a small disk that fills up", disk->folder(), [](const QString &folder) {
                 // 3 << 20 is 3 times 1,048,576, or 3,145,728 bytes. The film has to be larger
                 // than the room on the small disk, or the save would succeed and the case would
                 // test nothing.
                 ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/assets/film.mp4"), QByteArray(3 << 20, 'f')));
             }});
    else
        std::cerr << "no small disk can be mounted here: only the unreadable entry is tried\n";
    for (const Case &c : cases) {
        for (const bool package : {true, false}) {
            // Each round builds a new book in a new folder, so what one failed save leaves behind
            // cannot affect the next. The target is shared by both layouts, which works because
            // the last check of a round demands that it is empty.
            const QString place = test::makeTempFolder(QStringLiteral("failing-save"));
            Book book = makeBook(place + QStringLiteral("/work/Book"));
            c.prepare(book.folder);
            // The file name and the changed flag are set by hand to values that a successful save
            // would replace, so that it can be seen they were left alone.
            book.project->setFileName(QStringLiteral("Book.bwp"));
            book.project->setIsChanged(true);
            // The snapshot is taken after prepare, so the film counts as part of the project, and
            // before the save, so anything the save does to the folder is noticed.
            const auto before = snapshot(book.folder);
            const QString saved = c.target + QStringLiteral("/New.bwp");
            EXPECT_FALSE(book.project->saveDocument(saved, package)) << c.what;
            EXPECT_EQ(book.project->path(), book.folder) << c.what;
            EXPECT_EQ(book.project->fileName(), QStringLiteral("Book.bwp")) << c.what;
            EXPECT_EQ(book.project->docs()[0]->assetsFileName(), book.folder + QStringLiteral("/assets/book.pdf"))
                << c.what;
            EXPECT_TRUE(book.project->isChanged()) << c.what;
            EXPECT_EQ(snapshot(book.folder), before) << c.what;
            // Hidden entries are asked for so that a temporary dot file left by the copy counts
            // too; without NoDotAndDotDot the list would never be empty.
            EXPECT_TRUE(QDir(c.target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
                << c.what << ": nothing is left where it was to be saved";
        }
    }
}

// The second layout puts the archive Book.bwp and the project folder Book next to each other, so
// the folder above them is copied as a whole to keep the pair together.
TEST(ProjectArchive, SideBySideLayoutSurvivesACopyElsewhere)
{
    const QString place = test::makeTempFolder(QStringLiteral("side"));
    Book book = makeBook(place + QStringLiteral("/work/Book"));
    ASSERT_TRUE(book.project->saveDocument(place + QStringLiteral("/saved/Book.bwp"), false));
    EXPECT_TRUE(QFileInfo(place + QStringLiteral("/saved/Book/assets/photo.png")).isFile());

    copyTree(place + QStringLiteral("/saved"), place + QStringLiteral("/copy"));
    auto reader = std::make_shared<BWProject>();
    BWShare::setProject(reader);
    ASSERT_TRUE(reader->openDocument(place + QStringLiteral("/copy/Book.bwp")));
    EXPECT_FALSE(reader->isSinglePackage());
    expectWholeBook(*reader, place + QStringLiteral("/copy/Book"));
}

// Reads the archive with Python's plistlib through a small script that prints it as JSON. This
// checks the form of the file itself: key order, class chains, key spelling and shared references,
// which our own reader could get wrong in the same way as our writer.
TEST(ProjectArchive, ReadByPythonPlistlib)
{
    const QString place = test::makeTempFolder(QStringLiteral("py"));
    Book book = makeBook(place + QStringLiteral("/Book"));
    // A page whose source is not among the documents: its reference is conditional.
    auto stray = std::make_shared<BWPage>(std::make_shared<BWDocSource>(QStringLiteral("/nowhere.png")));
    // Pushed after the three pages of makeBook, so it is found at index 3 below. Its source is
    // deliberately not added to docs().
    book.project->pages().push_back(stray);
    ASSERT_TRUE(book.project->writeToURL(place + QStringLiteral("/Book.bwp")));

    QByteArray out;
    ASSERT_EQ(test::runProgram(QStringLiteral("/usr/bin/python3"),
                               {test::sourcePath(QStringLiteral("tests/platform/keyed_archive_summary.py")),
                                place + QStringLiteral("/Book.bwp")},
                               &out),
              0);
    const QJsonObject s = QJsonDocument::fromJson(out).object();
    const QJsonArray objects = s[QStringLiteral("objects")].toArray();
    // Follows a reference: in the script's JSON it is an object such as {"uid": 5}, meaning entry
    // 5 of the object list. The result is empty for entries that are plain strings, which is why
    // the title below is looked up without this helper.
    const auto entry = [&](const QJsonValue &ref) {
        return objects.at(ref.toObject()[QStringLiteral("uid")].toInt()).toObject();
    };

    // Root keys, in the order written.
    const QByteArray xml = test::readFile(place + QStringLiteral("/Book.bwp"));
    // Starting at -1 lets the first key pass at any position, while a missing key gives -1 and
    // fails, as -1 is not greater than -1. The search finds the first place a key occurs, so a
    // nested record with the same key must not stand earlier in the text.
    qsizetype last = -1;
    for (const char *key :
         {"docs", "pages", "links", "buttons", "videos", "bookmarks", "contents", "audios", "title", "gallerys"}) {
        const qsizetype at = xml.indexOf(QByteArray("<key>") + key + "</key>");
        EXPECT_GT(at, last) << key;
        last = at;
    }
    const QJsonObject top = s[QStringLiteral("top")].toObject();
    EXPECT_EQ(objects.at(top[QStringLiteral("title")].toObject()[QStringLiteral("uid")].toInt()).toString(),
              QStringLiteral("A Book"));

    const QJsonObject links = entry(top[QStringLiteral("links")]);
    EXPECT_EQ(links[QStringLiteral("class")].toString(), QStringLiteral("NSMutableArray"));
    const QJsonArray linkRefs = links[QStringLiteral("fields")].toObject()[QStringLiteral("NS.objects")].toArray();
    const QJsonObject link = entry(linkRefs[0]);
    // The class list runs from the record's own class up to NSObject. A keyed archive stores this
    // chain with each class, so a change in the class hierarchy must not leak into the file.
    EXPECT_EQ(link[QStringLiteral("classes")].toArray(), QJsonArray({"BWLink", "BWEntity", "NSObject"}));
    EXPECT_EQ(link[QStringLiteral("fields")].toObject()[QStringLiteral("frame")].toString(),
              QStringLiteral("{{0.125, 0.25}, {0.0625, 0.5}}"));
    EXPECT_EQ(
        entry(link[QStringLiteral("fields")].toObject()[QStringLiteral("action")])[QStringLiteral("classes")].toArray(),
        QJsonArray({"BWWeblinkAction", "BWAction", "NSObject"}));

    const QJsonObject buttons = entry(top[QStringLiteral("buttons")]);
    const QJsonObject button =
        entry(buttons[QStringLiteral("fields")].toObject()[QStringLiteral("NS.objects")].toArray()[0]);
    const QJsonObject message = entry(button[QStringLiteral("fields")].toObject()[QStringLiteral("action")]);
    EXPECT_EQ(message[QStringLiteral("class")].toString(), QStringLiteral("BWDisplayMessageAction"));
    // Keys are matched with their case, and this one is stored with a capital H. Spelling it like
    // the other keys would lose the flag in archives already written.
    EXPECT_TRUE(message[QStringLiteral("fields")].toObject().contains(QStringLiteral("Hover")));
    EXPECT_FALSE(message[QStringLiteral("fields")].toObject().contains(QStringLiteral("hover")));

    const QJsonArray pageRefs = entry(top[QStringLiteral("pages")])[QStringLiteral("fields")]
                                    .toObject()[QStringLiteral("NS.objects")]
                                    .toArray();
    const QJsonArray docRefs =
        entry(top[QStringLiteral("docs")])[QStringLiteral("fields")].toObject()[QStringLiteral("NS.objects")].toArray();
    const QJsonObject page0 = entry(pageRefs[0]);
    EXPECT_EQ(page0[QStringLiteral("class")].toString(), QStringLiteral("BWPage"));
    // Whole references are compared, so equal means the same uid: the PDF is stored once and both
    // of its pages point to that one object.
    EXPECT_EQ(page0[QStringLiteral("fields")].toObject()[QStringLiteral("source")], docRefs[0]);
    EXPECT_EQ(entry(pageRefs[1])[QStringLiteral("fields")].toObject()[QStringLiteral("source")], docRefs[0]);
    const QJsonObject strayPage = entry(pageRefs[3]);
    // Object 0 of a keyed archive is its null object, so uid 0 reads back as no source.
    EXPECT_EQ(strayPage[QStringLiteral("fields")]
                  .toObject()[QStringLiteral("source")]
                  .toObject()[QStringLiteral("uid")]
                  .toInt(),
              0)
        << "a source that is not among the documents is not stored";
}

namespace {

// What a read book holds, one line per document, page and object, for comparing two reads.
QStringList contentsOf(BWProject &p)
{
    // Everything is turned into text so that a comparison of two reads names the line that
    // differs. Pointers would differ between two reads, so they are replaced by positions and
    // class names.
    QStringList out;
    out << QStringLiteral("title %1, %2 pages").arg(p.title()).arg(p.pageCount());
    // Gives the position of a document in the project's list, or -1 for a source that is not in
    // it.
    const auto indexOf = [&p](const BWDocSourcePtr &doc) {
        for (size_t i = 0; i < p.docs().size(); ++i)
            if (p.docs()[i] == doc)
                return int(i);
        return -1;
    };
    for (const auto &doc : p.docs())
        out << QStringLiteral("doc %1 %2 opened %3")
                   .arg(doc->fileName(), doc->assetsFileName())
                   .arg(bool(doc->pdfDocument()));
    // The first 20 characters of the page text are enough to tell the test pages apart; the
    // longest, "second words" and "fourth words", have 12.
    for (const auto &page : p.pages())
        out << QStringLiteral("page %1 of doc %2, PDF page %3, type %4, %5, [%6]")
                   .arg(page->name())
                   .arg(indexOf(page->source()))
                   .arg(page->pdfPageNumber())
                   .arg(page->type())
                   .arg(page->fileName(), page->pdfContentString().left(20));
    for (const auto &entity : p.allEntities()) {
        QString line = QStringLiteral("%1 %2 on %3 at %4,%5 action %6")
                           .arg(entity->archiveClassName(), entity->name())
                           .arg(entity->pageNumber())
                           .arg(entity->frame().x())
                           .arg(entity->frame().y())
                           .arg(entity->action() ? entity->action()->archiveClassName() : QStringLiteral("none"));
        // The callback gets a reference through which it could change the path; here it just reads
        // it and adds it to the line.
        entity->forEachFile([&line](QString &path) { line += QLatin1Char(' ') + path; });
        out << line;
    }
    for (const auto &bookmark : p.bookmarks())
        out << QStringLiteral("bookmark %1 on %2").arg(bookmark->title()).arg(bookmark->pageNumber());
    for (const auto &content : p.contents())
        out << QStringLiteral("content %1 on %2, %3 children")
                   .arg(content->label())
                   .arg(content->pageNumber())
                   .arg(content->children().size());
    return out;
}

} // namespace

// Writes a book, lets plistlib turn the archive into the binary form and expects the same contents
// from both. Then it saves the binary-read project in place, since a reader that lost documents
// would let the clean-up delete their files.
TEST(ProjectArchive, ABookRewrittenInBinaryFormByPlistlibOpensWholeAndSavingKeepsEveryFile)
{
    const QString place = test::makeTempFolder(QStringLiteral("binary"));
    Book book = makeBook(place + QStringLiteral("/Book"));
    // Pages from a second PDF too.
    const QString assets = book.folder + QStringLiteral("/assets/");
    ASSERT_TRUE(test::makePdf(assets + QStringLiteral("p2.pdf"), {{QSizeF(500, 700), QStringLiteral("third words")},
                                                                  {QSizeF(500, 700), QStringLiteral("fourth words")}}));
    auto second = std::make_shared<BWDocSource>(QStringLiteral("/original/p2.pdf"));
    second->setAssetsFileName(assets + QStringLiteral("p2.pdf"));
    second->setPdfDocument(pdf::Document::open(assets + QStringLiteral("p2.pdf")));
    // Becomes docs()[2], after the first PDF and the picture. Its two pages become pages()[3] and
    // pages()[4].
    book.project->docs().push_back(second);
    for (int i = 0; i < 2; ++i) {
        auto page = std::make_shared<BWPage>(second);
        page->setPdfPageNumber(i);
        book.project->pages().push_back(page);
    }
    book.project->beginUpdatePageOrder();
    book.project->endUpdatePageOrder();
    book.project->setPageCount(5);
    const QString archive = place + QStringLiteral("/Book.bwp");
    ASSERT_TRUE(book.project->writeToURL(archive));

    // Reads an archive into a new project and leaves that project current. It returns a value, so
    // it can use EXPECT but not ASSERT, which needs a void function; the reason for a failed read
    // is printed from lost.
    const auto read = [&](const QString &path) {
        auto reader = std::make_shared<BWProject>();
        BWShare::setProject(reader);
        QString lost;
        EXPECT_TRUE(reader->readFromURL(path, &lost)) << lost.toStdString();
        return reader;
    };
    // The project returned by read lives until the end of the statement, which is long enough
    // because contentsOf copies all it needs into strings.
    const QStringList asWritten = contentsOf(*read(archive));
    // The 10 objects are 5 links, 2 buttons, 1 video, 1 sound and 1 gallery, so 21 lines in all.
    // Without this count, two reads that lose the same records would still compare equal.
    ASSERT_EQ(asWritten.size(), 1 + 3 + 5 + 10 + 1 + 1) << "title, documents, pages, objects, bookmark, contents";

    // Rewritten unchanged by another writer, as a plain conversion does it.
    const QString script = place + QStringLiteral("/convert.py");
    // The script loads the whole archive and closes the file before it opens the same path for
    // writing, as opening it with 'wb' empties it.
    ASSERT_TRUE(test::writeFile(
        script, "import plistlib, sys\n"
                "with open(sys.argv[1], 'rb') as f: archive = plistlib.load(f)\n"
                "with open(sys.argv[1], 'wb') as f: plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)\n"));
    QByteArray out;
    ASSERT_EQ(test::runProgram(QStringLiteral("/usr/bin/python3"), {script, archive}, &out), 0) << out.constData();
    // A binary property list begins with these eight bytes. The check makes sure that the next
    // read really meets the binary form.
    ASSERT_TRUE(test::readFile(archive).startsWith("bplist00"));

    // This project stays current until after the save below, so no other read may come between.
    const auto reader = read(archive);
    EXPECT_EQ(contentsOf(*reader), asWritten) << "every page and object, as from the XML form";
    ASSERT_EQ(reader->docs().size(), 3u);
    ASSERT_EQ(reader->pages().size(), 5u);
    ASSERT_TRUE(reader->docs()[2]->pdfDocument());
    EXPECT_TRUE(reader->pages()[4]->pdfContentString().contains(QStringLiteral("fourth words")));

    // Saved in place: the clean-up keeps every file the book names, both PDFs among them.
    // (Only the gallery picture named outside the project was never there.)
    const QStringList outsideOnly{assets + QStringLiteral("one.jpg")};
    EXPECT_EQ(reader->missingFiles(), outsideOnly);
    // Saving to the place it was read from runs the clean-up of the assets folder on files the
    // project itself uses. The list of missing files is compared before and after, and the archive
    // is then read once more.
    ASSERT_TRUE(reader->saveDocument(archive, false));
    EXPECT_EQ(reader->missingFiles(), outsideOnly);
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("book.pdf")).isFile());
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("p2.pdf")).isFile());
    EXPECT_EQ(contentsOf(*read(archive)), asWritten);
}

// Damages a good archive in three ways and expects each to be refused as a whole, with a reason. A
// project opened in part would name fewer files, and the next save would delete the rest from the
// assets folder.
TEST(ProjectArchive, AnArchiveThatCannotBeReadWholeIsRefusedAndItsFilesStay)
{
    const QString place = test::makeTempFolder(QStringLiteral("partial"));
    Book book = makeBook(place + QStringLiteral("/Book"));
    const QString archive = place + QStringLiteral("/Book.bwp");
    ASSERT_TRUE(book.project->writeToURL(archive));
    const QByteArray whole = test::readFile(archive);
    const QStringList files = QDir(book.folder + QStringLiteral("/assets")).entryList(QDir::Files);
    // Each pattern is a regular expression applied to the archive's text. In the second case \1
    // puts back the captured key and opening tags, so the number after them becomes 99999, far
    // past the end of the object list.
    const struct
    {
        const char *what;
        const char *pattern; // replaced by `to` in the archive's text
        const char *to;
        // Text that must occur in the reason given by readFromURL, so that a refusal for some
        // other cause does not pass.
        const char *named;
    } cases[] = {
        {"a record of no known class", "<string>BWDocSource</string>", "<string>BWSource</string>", "BWSource"},
        {"a reference to no object", R"((<key>docs</key>\s*<dict>\s*<key>CF\$UID</key>\s*<integer>)\d+)", "\\1 99999",
         "object 99999 does not exist"},
        {"a list that is no list", "<key>NS.objects</key>", "<key>NS.things</key>", "not a list"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The damage is applied to the untouched text each time, so the cases do not add up. All
        // matches are replaced, which in the third case breaks each list in the archive.
        const QByteArray damaged =
            QString::fromUtf8(whole)
                .replace(QRegularExpression(QString::fromLatin1(c.pattern)), QString::fromLatin1(c.to))
                .toUtf8();
        // Fails if the pattern no longer matches, for instance after a change in how the writer
        // lays out its text; the case would otherwise read a good archive.
        ASSERT_NE(damaged, whole);
        ASSERT_TRUE(test::writeFile(archive, damaged));
        auto reader = std::make_shared<BWProject>();
        BWShare::setProject(reader);
        QString lost;
        EXPECT_FALSE(reader->readFromURL(archive, &lost));
        EXPECT_TRUE(lost.contains(QLatin1String(c.named))) << lost.toStdString();
        EXPECT_TRUE(reader->pages().empty() && reader->docs().empty()) << "never opened in part";
        // Were it saved there now, the clean-up would find nothing to remove.
        reader->setPath(book.folder);
        // The project is empty and now points at the book's folder, so no file there is named by
        // it. A clean-up that removed all unnamed files would empty the folder; after a refused
        // read it must leave the files alone.
        reader->clearNotUsingAssets();
        EXPECT_EQ(QDir(book.folder + QStringLiteral("/assets")).entryList(QDir::Files), files);
    }
}

TEST(ProjectArchive, OlderArchivesAndMissingKeys)
{
    // An archive of an earlier version: no "gallerys", no "title", a link without
    // "enableClickSound", a page past its document's end.
    const QString place = test::makeTempFolder(QStringLiteral("old"));
    Book book = makeBook(place + QStringLiteral("/Book"));
    // The galleries are emptied first, so that dropping the "gallerys" key later leaves no gallery
    // records behind in the object list.
    book.project->gallerys().clear();
    ASSERT_TRUE(book.project->writeToURL(place + QStringLiteral("/Book.bwp")));
    QByteArray xml = test::readFile(place + QStringLiteral("/Book.bwp"));
    // Removes the first occurrence of a key together with its value, working on lines of text. It
    // relies on the writer putting the key and the start of its value on separate lines; the tabs
    // left behind are harmless white space.
    const auto dropKey = [&xml](const QByteArray &key) {
        const qsizetype at = xml.indexOf("<key>" + key + "</key>");
        ASSERT_GE(at, 0) << key.constData();
        // The key and the value element right after it (a CF$UID dictionary or a one-line value).
        qsizetype end = xml.indexOf('\n', at);
        // Takes the line after the key. If it is "<dict>" the value is a reference, which holds no
        // inner dictionary, so the first "</dict>" closes it, and the 7 added is the length of
        // that tag. Otherwise the value ends with that line.
        const QByteArray next = xml.mid(end + 1, xml.indexOf('\n', end + 1) - end - 1).trimmed();
        if (next == "<dict>")
            end = xml.indexOf("</dict>", end) + 7;
        else
            end = xml.indexOf('\n', end + 1);
        xml.remove(at, end - at);
    };
    dropKey("gallerys");
    dropKey("title");
    // The first such key in the text belongs to the first link, for which makeBook stored false.
    // Reading true at the end therefore comes from the default and not from the file.
    dropKey("enableClickSound");
    // The PDF has two pages, numbered 0 and 1, so 15 lies past its end and has to be brought back
    // to 1.
    xml.replace("<key>pdfPageNumber</key>\n\t\t\t<integer>1</integer>",
                "<key>pdfPageNumber</key>\n\t\t\t<integer>15</integer>");
    ASSERT_TRUE(test::writeFile(place + QStringLiteral("/Book.bwp"), xml));

    auto reader = std::make_shared<BWProject>();
    BWShare::setProject(reader);
    ASSERT_TRUE(reader->readFromURL(place + QStringLiteral("/Book.bwp")));
    EXPECT_TRUE(reader->gallerys().empty());
    EXPECT_TRUE(reader->title().isEmpty());
    // Qt tells an empty string from a null one; a book without a stored title must have the empty
    // one.
    EXPECT_FALSE(reader->title().isNull());
    EXPECT_TRUE(reader->links()[0]->enableClickSound()) << "a link without the key plays the click sound";
    EXPECT_EQ(reader->pages()[1]->pdfPageNumber(), 1) << "clamped to the document's last page";
}

// Tries a cut-off archive, an empty file and a missing one. The read must fail and leave the
// project without records, but still in its folder.
TEST(ProjectArchive, BrokenOrMissingArchivesLeaveAnEmptyProject)
{
    const QString place = test::makeTempFolder(QStringLiteral("broken"));
    test::writeFile(place + QStringLiteral("/Broken.bwp"), "<plist><dict><key>$top</key>");
    test::writeFile(place + QStringLiteral("/Empty.bwp"), "");
    for (const QString &name :
         {QStringLiteral("Broken.bwp"), QStringLiteral("Empty.bwp"), QStringLiteral("Missing.bwp")}) {
        // The project is full before each read, so the checks below show that a failed read clears
        // the old records and does not leave them mixed with a new archive.
        Book book = makeBook(place + QStringLiteral("/Open"));
        const QString before = book.project->path();
        EXPECT_FALSE(book.project->readFromURL(place + QLatin1Char('/') + name)) << name.toStdString();
        EXPECT_TRUE(book.project->pages().empty());
        EXPECT_TRUE(book.project->links().empty());
        EXPECT_EQ(book.project->pageCount(), 0);
        EXPECT_EQ(book.project->path(), before) << "nothing was read, the project stays where it was";
    }
}

// A write that fails must not touch the archive saved before and must not mark the project as
// saved.
TEST(ProjectArchive, AFailedWriteKeepsThePreviousArchive)
{
    const QString place = test::makeTempFolder(QStringLiteral("fail"));
    Book book = makeBook(place + QStringLiteral("/Book"));
    const QString archive = place + QStringLiteral("/Book.bwp");
    ASSERT_TRUE(book.project->writeToURL(archive));
    const QByteArray saved = test::readFile(archive);

    // The new title makes a fresh archive differ from the saved one, so an overwritten file would
    // be noticed by its bytes.
    book.project->setTitle(QStringLiteral("Changed"));
    book.project->setIsChanged(true);
    // A place no file can be written to: its folder is the archive file itself.
    EXPECT_FALSE(book.project->writeToURL(archive + QStringLiteral("/inside.bwp")));
    EXPECT_TRUE(book.project->isChanged());
    EXPECT_EQ(test::readFile(archive), saved);
}

TEST(ProjectArchive, FilesAreStoredRelativeToTheProjectAndEarlierAbsolutePathsFallBackToItsCopies)
{
    const QString place = test::makeTempFolder(QStringLiteral("relative"));
    Book book = makeBook(place + QStringLiteral("/Book"));
    const QString assets = book.folder + QStringLiteral("/assets/");
    test::writeFile(assets + QStringLiteral("harbour.jpg"), "jpg");
    auto copied = std::make_shared<BWGalleryPicture>();
    copied->setFileName(assets + QStringLiteral("harbour.jpg"));
    // Goes in as the second picture, after the one that lies outside the project, so both kinds
    // are read back from one gallery.
    book.project->gallerys()[0]->imageList().push_back(copied);
    QDir().mkpath(assets + QStringLiteral("videos"));
    test::writeFile(assets + QStringLiteral("videos/clip.mp4"), "mp4");
    test::writeFile(assets + QStringLiteral("videos/clip.jpg"), "jpg");
    // The video was imported: its original lies outside the project, and the converted file lies
    // in a subfolder of assets. The archive has to name the project's file, and both videoFile and
    // assetsPath are expected to give it after reading.
    auto imported = std::make_shared<BWVideo>();
    imported->setVideoFile(QStringLiteral("/home/someone/clip.mov"));
    imported->setImportedFile(assets + QStringLiteral("videos/clip.mp4"));
    book.project->videos().push_back(imported);

    // Written beside its folder: the archive names the project's files relative to it, and
    // the files a record names that lie elsewhere as they are.
    ASSERT_TRUE(book.project->writeToURL(place + QStringLiteral("/Book.bwp")));
    const QByteArray xml = test::readFile(place + QStringLiteral("/Book.bwp"));
    // The project's folder may not occur anywhere in the text, or a copied project would still
    // point back at its first place.
    EXPECT_FALSE(xml.contains(book.folder.toUtf8()));
    for (const char *stored : {"<string>assets/book.pdf</string>", "<string>assets/harbour.jpg</string>",
                               "<string>assets/videos/clip.mp4</string>", "<string>assets/song.mp3</string>",
                               "<string>assets/icon.png</string>", "<string>/pictures/one.jpg</string>",
                               "<string>/original/book.pdf</string>", "<string>https://example.org/big.png</string>"})
        EXPECT_TRUE(xml.contains(stored)) << stored;

    // An archive of an earlier version names its files by absolute paths into a folder that
    // is gone (the untitled folder emptied at the next start); the project's own copies serve.
    const QString earlier = place + QStringLiteral("/Earlier");
    copyTree(book.folder, earlier);
    QByteArray old = xml;
    // Makes the older form from the new one: "assets/book.pdf" becomes the full path under the
    // first project folder. Paths outside the project and web addresses do not start with
    // "assets/" and stay.
    old.replace("<string>assets/", ("<string>" + book.folder + QStringLiteral("/assets/")).toUtf8());
    ASSERT_TRUE(test::writeFile(earlier + QStringLiteral(".bwp"), old));
    // Removed after the copy is made and before the read. If the first folder were still there,
    // the absolute paths would lead to real files and the fallback to the project's own copies
    // would not be tested.
    ASSERT_TRUE(QDir(book.folder).removeRecursively());
    auto reader = std::make_shared<BWProject>();
    BWShare::setProject(reader);
    ASSERT_TRUE(reader->readFromURL(earlier + QStringLiteral(".bwp")));
    const QString own = earlier + QStringLiteral("/assets/");
    const auto &pictures = reader->gallerys()[0]->imageList();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->fileName(), own + QStringLiteral("one.jpg"))
        << "no copy of it in the project: the file the project would have is named, missing";
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral("one.jpg")));
    EXPECT_EQ(pictures[1]->fileName(), own + QStringLiteral("harbour.jpg"));
    ASSERT_EQ(reader->videos().size(), 2u);
    EXPECT_EQ(reader->videos()[1]->videoFile(), own + QStringLiteral("videos/clip.mp4"));
    EXPECT_EQ(reader->videos()[1]->assetsPath(), own + QStringLiteral("videos/clip.mp4"));
    EXPECT_EQ(reader->audios()[0]->assetsPath(), own + QStringLiteral("song.mp3"));
    EXPECT_EQ(reader->buttons()[0]->assetsPath(), own + QStringLiteral("icon.png"));
    EXPECT_EQ(reader->buttons()[1]->assetsPath(), own + QStringLiteral("gotopage.png"));
    // Takes off the extra video and the extra gallery picture again, because expectWholeBook
    // demands exactly one of each.
    reader->videos().pop_back();
    reader->gallerys()[0]->imageList().pop_back();
    expectWholeBook(*reader, earlier);

    // The same archive, relative, read in a folder that lacks a file: the path names the
    // project's place for it, never a file outside the project.
    ASSERT_TRUE(test::writeFile(earlier + QStringLiteral(".bwp"), xml));
    // The file is gone, but the path read below must be the same as before: reading settles where
    // a file belongs, not whether it is there.
    QFile::remove(own + QStringLiteral("harbour.jpg"));
    auto again = std::make_shared<BWProject>();
    BWShare::setProject(again);
    ASSERT_TRUE(again->readFromURL(earlier + QStringLiteral(".bwp")));
    EXPECT_EQ(again->gallerys()[0]->imageList()[1]->fileName(), own + QStringLiteral("harbour.jpg"));
}

// Checks the two path conversions directly: placed turns a stored path into one inside the current
// project, and storedForm turns a path into what the archive keeps.
TEST(ProjectArchive, StoredPathsNeverLeaveTheProjectFolder)
{
    const QString place = test::makeTempFolder(QStringLiteral("escape"));
    auto project = std::make_shared<BWProject>();
    project->setPath(place + QStringLiteral("/Book"));
    BWShare::setProject(project);
    const QString own = place + QStringLiteral("/Book/assets/");
    // A path that climbs out of assets keeps just its last name: "assets/../../etc/passwd" becomes
    // passwd in the assets folder. Subfolders are kept and double slashes joined. "assets/.." has
    // no file name to keep and comes back as it is, and so does "assetsa.png", which lacks the
    // slash after assets.
    const struct
    {
        const char *stored;
        QString placed;
    } cases[] = {
        {"assets/a.png", own + QStringLiteral("a.png")},
        {"assets/videos/a.mp4", own + QStringLiteral("videos/a.mp4")},
        {"assets/../../etc/passwd", own + QStringLiteral("passwd")},
        {"assets/videos/../../x.png", own + QStringLiteral("x.png")},
        {"assets//a.png", own + QStringLiteral("a.png")},
        {"assets/..", QStringLiteral("assets/..")},
        {"assetsa.png", QStringLiteral("assetsa.png")},
        {"https://example.org/a.png", QStringLiteral("https://example.org/a.png")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bw::stored::placed(QString::fromLatin1(c.stored)), c.placed) << c.stored;
    // A path outside every assets folder, or in another project's assets without a copy here, stays.
    EXPECT_EQ(bw::stored::storedForm(QStringLiteral("/elsewhere/a.png"), place + QStringLiteral("/Book")),
              QStringLiteral("/elsewhere/a.png"));
    EXPECT_EQ(bw::stored::storedForm(QStringLiteral("/other/assets/a.png"), place + QStringLiteral("/Book")),
              QStringLiteral("/other/assets/a.png"));
    // This path begins with the assets folder but leaves it through "..", so comparing the
    // beginning is not enough; it must not be stored as "assets/../project.config".
    EXPECT_EQ(bw::stored::storedForm(own + QStringLiteral("../project.config"), place + QStringLiteral("/Book")),
              own + QStringLiteral("../project.config"));
}

namespace {

// A current project at folder holding every kind of page object and action, each field
// set away from the default of a new one (colours set and unset), with the files they
// name in its assets folder.
std::shared_ptr<BWProject> makeEveryFieldBook(const QString &folder)
{
    // All values and the order of objects made here end up in the bytes compared with
    // tests/model/data/every_field.bwp. A change to a name, a value or the order needs the same
    // change in that file.
    auto project = std::make_shared<BWProject>();
    BWProject &p = *project;
    p.setPath(folder);
    BWShare::setProject(project);
    p.clearTemplate();
    p.setTitle(QStringLiteral("Every field"));
    const QString assets = folder + QStringLiteral("/assets/");
    for (const char *file : {"song.mp3", "videos/intro.mp4", "videos/1_clip.mp4", "big.png", "icon.png", "one.jpg"})
        EXPECT_TRUE(test::writeFile(assets + QLatin1String(file), file));

    // The page number moves the frame to the right, 0.25 for page 2 and 2.5 for page 20, so
    // objects of one kind have different frames. Values above 1 are fine here, as the frames are
    // just stored and compared.
    const auto placeObject = [](BWEntity &object, const char *name, int pageNumber) {
        object.setName(QString::fromLatin1(name));
        object.setPageNumber(pageNumber);
        object.setFrame(QRectF(0.125 * pageNumber, 0.25, 0.0625, 0.5));
    };
    // Gives a link the common values and returns it, so that a caller can change one of them. With
    // the two changes below, the links cover both colours set, one set and none set. The action
    // may be null.
    const auto addLink = [&](const char *name, int pageNumber, BWActionPtr action) {
        auto link = std::make_shared<BWLink>();
        placeObject(*link, name, pageNumber);
        link->setOverOpacity(0.75);
        link->setOutOpacity(0.125);
        link->setOverColor(kRed);
        link->setOutColor(std::nullopt);
        link->setText(QStringLiteral("click %1").arg(QLatin1String(name)));
        link->setEnableClickSound(false);
        link->setAction(std::move(action));
        p.links().push_back(link);
        return link;
    };

    auto web = std::make_shared<BWWeblinkAction>();
    // The ampersand has to be escaped in XML, so this address also tests the writer's escaping;
    // the message text further down does the same for angle brackets and quotes.
    web->setLinkURL(QStringLiteral("https://example.org/x?a=1&b=2"));
    web->setTarget(QStringLiteral("_self"));
    addLink("web", 2, web)->setOutColor(kGrey);
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(7);
    addLink("go", 4, go)->setOverColor(std::nullopt);
    auto mail = std::make_shared<BWEmailAction>();
    mail->setEmail(QStringLiteral("a@b.c"));
    addLink("mail", 6, mail);
    auto ownSound = std::make_shared<BWPlayAudioAction>();
    ownSound->setAudioURL(assets + QStringLiteral("song.mp3"));
    ownSound->setAssetsPath(assets + QStringLiteral("song.mp3"));
    addLink("own sound", 8, ownSound);
    auto webSound = std::make_shared<BWPlayAudioAction>();
    webSound->setType(1);
    webSound->setAudioURL(QStringLiteral("https://example.org/a.mp3"));
    addLink("web sound", 10, webSound);
    auto ownVideo = std::make_shared<BWPlayVideoAction>();
    ownVideo->setVideoURL(assets + QStringLiteral("videos/intro.mp4"));
    ownVideo->setAssetsPath(assets + QStringLiteral("videos/intro.mp4"));
    ownVideo->setWidth(640);
    ownVideo->setHeight(360);
    // A third path in the same action, beside the video's address and its assets path; it lies in
    // the project too and differs from them, so the fields cannot be confused.
    ownVideo->setConvertedFile(assets + QStringLiteral("videos/1_clip.mp4"));
    addLink("own video", 12, ownVideo);
    auto webVideo = std::make_shared<BWPlayVideoAction>();
    webVideo->setType(2);
    // The value is neither a path nor a web address, so it must pass through the path conversion
    // unchanged.
    webVideo->setVideoURL(QStringLiteral("abcDEF12345"));
    webVideo->setWidth(320);
    webVideo->setHeight(240);
    addLink("web video", 14, webVideo);
    auto ownImage = std::make_shared<BWOpenImageAction>();
    ownImage->setImageURL(assets + QStringLiteral("big.png"));
    ownImage->setAssetsPath(assets + QStringLiteral("big.png"));
    ownImage->setWindowColor(kRed);
    addLink("own image", 16, ownImage);
    auto webImage = std::make_shared<BWOpenImageAction>();
    webImage->setType(1);
    webImage->setImageURL(QStringLiteral("https://example.org/big.png"));
    webImage->setWindowColor(std::nullopt);
    addLink("web image", 18, webImage);
    addLink("no action", 20, nullptr);

    auto picture = std::make_shared<BWButton>();
    placeObject(*picture, "picture", 2);
    picture->setIconPath(assets + QStringLiteral("icon.png"));
    picture->setAssetsPath(assets + QStringLiteral("icon.png"));
    picture->setText(QStringLiteral("Go"));
    picture->setNoAction(true);
    picture->setRollover(QStringLiteral("glow"));
    auto message = std::make_shared<BWDisplayMessageAction>();
    message->setMessage(QStringLiteral("Hello <there> & \"you\""));
    message->setPopupWidth(300);
    message->setPopupHeight(200);
    message->setHover(true);
    message->setWindowColor(kGrey);
    picture->setAction(message);
    p.buttons().push_back(picture);
    // A default picture follows the action and is copied into the assets folder.
    auto button = std::make_shared<BWButton>();
    placeObject(*button, "button", 4);
    button->setText(QStringLiteral("Next"));
    auto nextPage = std::make_shared<BWGotoPageAction>();
    nextPage->setPageNumber(3);
    button->setAction(nextPage);
    p.buttons().push_back(button);

    auto video = std::make_shared<BWVideo>();
    placeObject(*video, "video", 2);
    video->setAutoPlay(true);
    video->setAutoRepeat(true);
    video->setShowControl(false);
    video->setConvertEnable(false);
    video->setVideoFile(assets + QStringLiteral("videos/intro.mp4"));
    video->setImportedFile(assets + QStringLiteral("videos/intro.mp4"));
    p.videos().push_back(video);
    auto webVideoObject = std::make_shared<BWVideo>();
    placeObject(*webVideoObject, "web video object", 4);
    webVideoObject->setIsYouTube(true);
    webVideoObject->setVideoFile(QStringLiteral("abcDEF12345"));
    // Cleared after the other setters, so that an object without a file of its own is stored with
    // no assets path.
    webVideoObject->setAssetsPath(QString());
    p.videos().push_back(webVideoObject);

    auto audio = std::make_shared<BWAudio>();
    placeObject(*audio, "sound", 3);
    audio->setAudioFile(assets + QStringLiteral("song.mp3"));
    audio->setAssetsPath(assets + QStringLiteral("song.mp3"));
    audio->setRepeat(true);
    audio->setControlBar(true);
    p.audios().push_back(audio);
    auto strayAudio = std::make_shared<BWAudio>();
    placeObject(*strayAudio, "stray sound", 5);
    // One of the two paths outside the project; the other is the second gallery picture. They are
    // the two strings that change when the archive is read and saved again.
    strayAudio->setAudioFile(QStringLiteral("/elsewhere/a.mp3"));
    strayAudio->setAssetsPath(QString());
    p.audios().push_back(strayAudio);

    auto gallery = std::make_shared<BWGallery>();
    placeObject(*gallery, "gallery", 6);
    gallery->setDuration(2.5f);
    gallery->setShowBackground(true);
    gallery->setBackgroundColor(kRed);
    for (const QString &file : {assets + QStringLiteral("one.jpg"), QStringLiteral("/pictures/two.jpg")}) {
        auto shown = std::make_shared<BWGalleryPicture>();
        shown->setFileName(file);
        shown->setUrl(QStringLiteral("https://example.org/") + BWProject::lastPathComponent(file));
        gallery->imageList().push_back(shown);
    }
    p.gallerys().push_back(gallery);
    // Covers the other end of the gallery's range: an empty list of pictures and no background
    // colour.
    auto bare = std::make_shared<BWGallery>();
    placeObject(*bare, "bare gallery", 8);
    bare->setBackgroundColor(std::nullopt);
    p.gallerys().push_back(bare);
    return project;
}

} // namespace

// The stored form of every page-object and action field is kept byte for byte: the saved
// archive is the one kept beside this test, and reading it and saving it again gives it back
// (but for the two paths outside the project, which read as the project's own files).
TEST(ProjectArchive, EveryFieldIsStoredByteForByteAsBefore)
{
    const QString place = test::makeTempFolder(QStringLiteral("fields"));
    const QString archive = place + QStringLiteral("/Book.bwp");
    const QByteArray expected = test::readFile(test::sourcePath(QStringLiteral("tests/model/data/every_field.bwp")));
    // An expected file that cannot be read would come back empty; stopping here gives a clearer
    // failure than a comparison with nothing.
    ASSERT_FALSE(expected.isEmpty());

    // The temporary folder differs from run to run, yet the bytes must match a fixed file. This
    // works because the paths of the project's files are stored relative to it.
    const auto book = makeEveryFieldBook(place + QStringLiteral("/Book"));
    ASSERT_TRUE(book->writeToURL(archive));
    EXPECT_EQ(test::readFile(archive), expected);

    auto reader = std::make_shared<BWProject>();
    BWShare::setProject(reader);
    ASSERT_TRUE(reader->readFromURL(archive));
    ASSERT_EQ(reader->links().size(), 10u);
    // Written over the archive it was read from, without any change in between, so a difference in
    // the result comes from reading or writing.
    ASSERT_TRUE(reader->writeToURL(archive));
    // Read back, a file named outside the project is the project's own copy of that name.
    QByteArray reread = expected;
    reread.replace("<string>/elsewhere/a.mp3</string>", "<string>assets/a.mp3</string>");
    reread.replace("<string>/pictures/two.jpg</string>", "<string>assets/two.jpg</string>");
    EXPECT_EQ(test::readFile(archive), reread);
    // Lets go of the reader as the current project, so that it does not stay in the shared place
    // after the test ends.
    BWShare::setProject(nullptr);
}
