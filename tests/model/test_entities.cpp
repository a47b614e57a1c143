// Page objects: new objects, button icons that follow the action, copies and the
// object clipboard, archives (with the values older or foreign archives fall back
// to), files found again in a moved project, where imported videos go, and the look
// and action that new links and buttons take from the book settings and recall from
// the application-wide settings.
#include "model/entity.h"
#include "model/globalconfig.h"
#include "model/projectconfig.h"

#include "entity_testing.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::archive;
using bw::test::PageObjectTest;

namespace {

// The bundle's pictures in these tests hold their own file name as text, so the content of a copy
// tells which picture it was made from.
QString fileText(const QString &path)
{
    return QString::fromUtf8(bw::test::readFile(path));
}

// copy() answers a pointer to the base class, and the cast back checks that the copy has the same
// kind as its source. It uses EXPECT because ASSERT returns without a value and so cannot stand in
// a function that answers one.
template<class T>
std::shared_ptr<T> copyOf(const T &entity)
{
    auto copy = std::dynamic_pointer_cast<T>(entity.copy());
    EXPECT_TRUE(copy);
    return copy;
}

} // namespace

TEST_F(PageObjectTest, NewObjectsStartWithTheirDefaults)
{
    // Fresh objects are compared without any setter being called, so each value below is the work
    // of the constructor. MissingKeysTakeTheirFallbacks is the counterpart: several of these
    // values differ when an archive lacks the key.
    const BWLink link;
    EXPECT_EQ(link.name(), QStringLiteral("noname"));
    EXPECT_EQ(link.pageNumber(), 0);
    EXPECT_EQ(link.frame(), QRectF());
    EXPECT_EQ(link.page(), nullptr);
    EXPECT_TRUE(link.enableClickSound());
    ASSERT_TRUE(std::dynamic_pointer_cast<BWWeblinkAction>(link.action()));

    const BWButton button;
    EXPECT_EQ(button.text(), QStringLiteral("button"));
    EXPECT_EQ(button.rollover(), QStringLiteral("none"));
    EXPECT_FALSE(button.noAction());
    EXPECT_FALSE(button.isCustomIcon());
    ASSERT_TRUE(std::dynamic_pointer_cast<BWWeblinkAction>(button.action()));
    // Two paths belong to a button's picture: iconPath names the source in the bundle, assetsPath
    // the copy in the project's assets folder. Making the button already makes that copy.
    EXPECT_EQ(button.iconPath(), bundle + QStringLiteral("/openlink.png"));
    EXPECT_EQ(button.assetsPath(), assets(QStringLiteral("openlink.png")));
    EXPECT_EQ(fileText(button.assetsPath()), QStringLiteral("openlink.png")) << "the picture is copied";

    const BWVideo video;
    EXPECT_FALSE(video.autoPlay());
    EXPECT_FALSE(video.autoRepeat());
    EXPECT_TRUE(video.showControl());
    EXPECT_FALSE(video.isYouTube());
    EXPECT_TRUE(video.convertEnable());
    EXPECT_EQ(video.videoFile(), QStringLiteral(""));
    // isNull is asked for explicitly because QString compares a null and an empty text as equal.
    EXPECT_TRUE(video.assetsPath().isNull());
    EXPECT_EQ(video.action(), nullptr);

    const BWAudio audio;
    EXPECT_FALSE(audio.repeat());
    EXPECT_FALSE(audio.controlBar());
    EXPECT_EQ(audio.action(), nullptr);

    const BWGallery gallery;
    EXPECT_TRUE(gallery.imageList().empty());
    EXPECT_FLOAT_EQ(gallery.duration(), 3.0f);
    EXPECT_FALSE(gallery.showBackground());
    // ASSERT because the colour is optional and is read in the next line.
    ASSERT_TRUE(gallery.backgroundColor());
    EXPECT_EQ(gallery.backgroundColor()->hexString(), QStringLiteral("#000000"));
}

TEST_F(PageObjectTest, AButtonsDefaultIconFollowsItsAction)
{
    struct Case
    {
        const char *actionClass;
        const char *icon;
    };
    const Case cases[] = {
        {"BWDisplayMessageAction", "showmessage.png"}, {"BWPlayVideoAction", "playvideo.png"},
        {"BWPlayAudioAction", "playaudio.png"},        {"BWWeblinkAction", "openlink.png"},
        {"BWGotoPageAction", "gotopage.png"},          {"BWEmailAction", "mailto.png"},
        {"BWOpenImageAction", "showimage.png"},
    };
    // One button goes through all the actions, so each round also shows that the default icon left
    // by the round before is recognised as a default and replaced.
    auto button = std::make_shared<BWButton>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actionClass);
        const QString icon = QString::fromLatin1(c.icon);
        button->setAction(BWAction::create(QString::fromLatin1(c.actionClass)));
        EXPECT_EQ(button->iconPath(), bundle + QLatin1Char('/') + icon);
        EXPECT_EQ(button->assetsPath(), assets(icon));
        EXPECT_EQ(fileText(assets(icon)), icon);
        EXPECT_FALSE(button->isCustomIcon());
        // The static lookup from class name to picture must agree with what setAction did.
        EXPECT_EQ(BWButton::defaultIconName(QString::fromLatin1(c.actionClass)), icon);
    }

    // Taking the action away changes nothing.
    button->setAction(std::make_shared<BWGotoPageAction>());
    button->setAction(nullptr);
    EXPECT_EQ(button->iconPath(), bundle + QStringLiteral("/gotopage.png"));

    // A default picture is known by its file name wherever it lies.
    button->setIconPath(QStringLiteral("/somewhere/else/mailto.png"));
    // The path lies outside the bundle, but mailto.png is the name of a default picture, so the
    // button does not count as having its own icon and a web link action replaces it with
    // openlink.png.
    button->setAction(std::make_shared<BWWeblinkAction>());
    EXPECT_EQ(button->iconPath(), bundle + QStringLiteral("/openlink.png"));
}

TEST_F(PageObjectTest, CustomIconsAndPlainPicturesKeepTheirIcon)
{
    auto custom = std::make_shared<BWButton>();
    // logo.png is not among the default names, which is what makes the icon a custom one. The
    // picture itself need not exist for that.
    const QString picture = assets(QStringLiteral("logo.png"));
    custom->setIconPath(picture);
    custom->setAssetsPath(picture);
    EXPECT_TRUE(custom->isCustomIcon());
    custom->setAction(std::make_shared<BWGotoPageAction>());
    EXPECT_EQ(custom->iconPath(), picture);
    EXPECT_EQ(custom->assetsPath(), picture);

    auto plain = std::make_shared<BWButton>();
    // Has to precede setAction: the button is marked as a plain picture, and the new action then
    // neither changes the icon nor copies mailto.png.
    plain->setNoAction(true);
    plain->setAction(std::make_shared<BWEmailAction>());
    EXPECT_EQ(plain->iconPath(), bundle + QStringLiteral("/openlink.png"));
    EXPECT_FALSE(QFileInfo::exists(assets(QStringLiteral("mailto.png"))));

    // Back to the default icon: no copy until the icon is updated.
    custom->setDefaultIcon();
    // openlink.png although the action goes to a page: setDefaultIcon only names the general
    // default and leaves the assets path as it was. updateIcon then picks the picture for the
    // action and makes the copy.
    EXPECT_EQ(custom->iconPath(), bundle + QStringLiteral("/openlink.png"));
    EXPECT_EQ(custom->assetsPath(), picture);
    custom->updateIcon();
    EXPECT_EQ(custom->iconPath(), bundle + QStringLiteral("/gotopage.png"));
    EXPECT_EQ(custom->assetsPath(), assets(QStringLiteral("gotopage.png")));
}

TEST_F(PageObjectTest, TheIconCopyNeverReplacesAnotherFileNorItsSource)
{
    // Another file of that name in the assets folder is kept; the copy takes the next free name.
    bw::test::writeFile(assets(QStringLiteral("gotopage.png")), "another picture");
    auto button = std::make_shared<BWButton>();
    button->setAction(std::make_shared<BWGotoPageAction>());
    EXPECT_EQ(fileText(assets(QStringLiteral("gotopage.png"))), QStringLiteral("another picture"));
    // The name is taken by a file with other content, so a number is put in front: gotopage.png
    // becomes 1_gotopage.png.
    EXPECT_EQ(button->assetsPath(), assets(QStringLiteral("1_gotopage.png")));
    EXPECT_EQ(fileText(assets(QStringLiteral("1_gotopage.png"))), QStringLiteral("gotopage.png"));
    // The same picture again is reused, not copied a third time.
    auto again = std::make_shared<BWButton>();
    again->setAction(std::make_shared<BWGotoPageAction>());
    // The second button meets the same foreign file, but 1_gotopage.png already holds the bundle's
    // picture and is used as it is. Without that check each new button would add another numbered
    // file.
    EXPECT_EQ(again->assetsPath(), assets(QStringLiteral("1_gotopage.png")));
    EXPECT_FALSE(QFileInfo::exists(assets(QStringLiteral("2_gotopage.png"))));

    // A bundle that is the assets folder itself: the picture already lies there.
    bw::test::writeFile(assets(QStringLiteral("gotopage.png")), "gotopage.png");
    // Source and destination are now the same file. Opening it for writing before it is read would
    // empty it, so the content is checked as well as the path.
    bw::Bundle::setFolderForTesting(folder + QStringLiteral("/assets"));
    button->setAction(std::make_shared<BWGotoPageAction>());
    EXPECT_EQ(button->assetsPath(), assets(QStringLiteral("gotopage.png")));
    EXPECT_EQ(fileText(assets(QStringLiteral("gotopage.png"))), QStringLiteral("gotopage.png"));

    // The same folder under another spelling is not emptied either.
    bw::Bundle::setFolderForTesting(folder + QStringLiteral("/./assets"));
    // With "/./" in the path the two names differ as text but mean the same file, so comparing the
    // bare strings would not be enough to notice it.
    button->setAction(std::make_shared<BWGotoPageAction>());
    EXPECT_EQ(fileText(assets(QStringLiteral("gotopage.png"))), QStringLiteral("gotopage.png"));

    // A bundle without the picture: the copies already there stay.
    bw::Bundle::setFolderForTesting(bw::test::makeTempFolder(QStringLiteral("empty-bundle")));
    // A new button is needed here, as the first one already has its assets path from the steps
    // before.
    auto other = std::make_shared<BWButton>();
    other->setAction(std::make_shared<BWGotoPageAction>());
    EXPECT_FALSE(other->assetsPath().isEmpty());
    // A source that cannot be read must not cost the project the copies made earlier.
    EXPECT_EQ(fileText(assets(QStringLiteral("gotopage.png"))), QStringLiteral("gotopage.png"));
    EXPECT_EQ(fileText(assets(QStringLiteral("1_gotopage.png"))), QStringLiteral("gotopage.png"));
}

// Runs without the fixture and clears the current project itself, since that is shared by the
// program and a test before may have left one. The constructor must cope with having no assets
// folder to copy into.
TEST(Buttons, WithoutAProjectNothingIsCopied)
{
    BWShare::setProject(nullptr);
    const BWButton button;
    EXPECT_TRUE(button.assetsPath().isNull());
    // Having no copy does not turn the icon into a custom one.
    EXPECT_FALSE(button.isCustomIcon());
}

// Sets values other than the defaults on the sources, so a field that the copy does not take over
// shows up as its default. Two fields are left out on purpose: the name and a button's noAction.
TEST_F(PageObjectTest, CopiesTakeTheirKindsFields)
{
    auto link = std::make_shared<BWLink>();
    link->setName(QStringLiteral("named"));
    link->setPageNumber(4);
    link->setFrame(QRectF(0.55, 0.1, 0.2, 0.3));
    link->setOverOpacity(0.7);
    link->setOutOpacity(0.2);
    link->setOverColor(Color::calibratedRGB(1, 0, 0));
    // No colour at all is a value too: the copy has to take it over and not fall back to the
    // colour a new link gets.
    link->setOutColor(std::nullopt);
    link->setText(QStringLiteral("Tip"));
    link->setEnableClickSound(false);
    std::static_pointer_cast<BWWeblinkAction>(link->action())->setLinkURL(QStringLiteral("http://example.org/"));
    const auto linkCopy = copyOf(*link);
    // The source is called "named", yet the copy starts with the name of a new object.
    EXPECT_EQ(linkCopy->name(), QStringLiteral("noname"));
    EXPECT_EQ(linkCopy->pageNumber(), 4);
    // Compared with the source's frame and not with the numbers above, because frames are kept in
    // single precision and 0.55 does not survive that unchanged.
    EXPECT_EQ(linkCopy->frame(), link->frame());
    EXPECT_EQ(linkCopy->overOpacity(), 0.7);
    EXPECT_EQ(linkCopy->outOpacity(), 0.2);
    EXPECT_EQ(linkCopy->overColor(), Color::calibratedRGB(1, 0, 0));
    EXPECT_EQ(linkCopy->outColor(), std::nullopt);
    EXPECT_EQ(linkCopy->text(), QStringLiteral("Tip"));
    EXPECT_FALSE(linkCopy->enableClickSound());
    const auto copiedAction = std::dynamic_pointer_cast<BWWeblinkAction>(linkCopy->action());
    ASSERT_TRUE(copiedAction);
    // The action is copied along with the link. If both shared one object, the address set on the
    // copy below would change the source too.
    EXPECT_NE(copiedAction, link->action());
    copiedAction->setLinkURL(QStringLiteral("http://changed.example/"));
    EXPECT_EQ(std::static_pointer_cast<BWWeblinkAction>(link->action())->linkURL(),
              QStringLiteral("http://example.org/"));

    // A source without an action leaves the copy its own new action.
    link->setAction(nullptr);
    // copy() therefore only replaces the action if the source has one; it does not hand on the
    // null.
    EXPECT_TRUE(std::dynamic_pointer_cast<BWWeblinkAction>(copyOf(*link)->action()));

    auto button = std::make_shared<BWButton>();
    button->setIconPath(assets(QStringLiteral("logo.png")));
    button->setAssetsPath(assets(QStringLiteral("logo.png")));
    button->setText(QStringLiteral("Go"));
    button->setRollover(QStringLiteral("glow"));
    button->setNoAction(true);
    // Set after noAction, so the action is stored on the button without touching its icon.
    button->setAction(std::make_shared<BWEmailAction>());
    const auto buttonCopy = copyOf(*button);
    EXPECT_EQ(buttonCopy->text(), QStringLiteral("Go"));
    EXPECT_EQ(buttonCopy->iconPath(), assets(QStringLiteral("logo.png")));
    EXPECT_EQ(buttonCopy->rollover(), QStringLiteral("glow"));
    EXPECT_FALSE(buttonCopy->noAction()) << "noAction is not copied";
    EXPECT_EQ(buttonCopy->assetsPath(), assets(QStringLiteral("logo.png")))
        << "the copy names the picture it shows, so a save keeps that file";
    EXPECT_TRUE(std::dynamic_pointer_cast<BWEmailAction>(buttonCopy->action()));

    auto video = std::make_shared<BWVideo>();
    video->setAutoPlay(true);
    video->setAutoRepeat(true);
    video->setShowControl(false);
    video->setIsYouTube(true);
    video->setConvertEnable(false);
    video->setVideoFile(QStringLiteral("abcdefghijk"));
    // The copy must name this file too, as otherwise it would refer to the video without the
    // picture or file that belongs to it in the assets folder.
    video->setAssetsPath(assets(QStringLiteral("abcdefghijk.jpg")));
    const auto videoCopy = copyOf(*video);
    EXPECT_TRUE(videoCopy->autoPlay());
    EXPECT_TRUE(videoCopy->autoRepeat());
    EXPECT_FALSE(videoCopy->showControl());
    EXPECT_TRUE(videoCopy->isYouTube());
    EXPECT_FALSE(videoCopy->convertEnable());
    EXPECT_EQ(videoCopy->videoFile(), QStringLiteral("abcdefghijk"));
    EXPECT_EQ(videoCopy->assetsPath(), assets(QStringLiteral("abcdefghijk.jpg")))
        << "the copy names the same file, so a save keeps it";

    // The page number is the only field set here that belongs to all kinds; the others are the
    // sound's own.
    auto audio = std::make_shared<BWAudio>();
    audio->setPageNumber(3);
    audio->setAudioFile(QStringLiteral("/music/a.mp3"));
    audio->setAssetsPath(assets(QStringLiteral("a.mp3")));
    audio->setRepeat(true);
    audio->setControlBar(true);
    const auto audioCopy = copyOf(*audio);
    EXPECT_EQ(audioCopy->pageNumber(), 3);
    EXPECT_EQ(audioCopy->audioFile(), QStringLiteral("/music/a.mp3"));
    EXPECT_EQ(audioCopy->assetsPath(), assets(QStringLiteral("a.mp3")));
    EXPECT_TRUE(audioCopy->repeat());
    EXPECT_TRUE(audioCopy->controlBar());
}

TEST_F(PageObjectTest, AGalleryCopySharesItsPictureRecords)
{
    auto gallery = std::make_shared<BWGallery>();
    auto picture = std::make_shared<BWGalleryPicture>();
    picture->setFileName(QStringLiteral("/pictures/one.jpg"));
    // imageList() answers the gallery's own list by reference, so adding to it changes the gallery
    // directly.
    gallery->imageList().push_back(picture);
    gallery->setDuration(5.5f);
    gallery->setShowBackground(true);
    gallery->setBackgroundColor(Color::calibratedRGB(0, 0, 1));

    const auto copy = copyOf(*gallery);
    EXPECT_FLOAT_EQ(copy->duration(), 5.5f);
    EXPECT_TRUE(copy->showBackground());
    EXPECT_EQ(copy->backgroundColor(), Color::calibratedRGB(0, 0, 1));
    ASSERT_EQ(copy->imageList().size(), 1u);
    // Renaming the picture through the copy renames it in the source as well, because both lists
    // point to the same record. Whoever edits a picture of a copied gallery has to copy the record
    // first, as done further down.
    copy->imageList()[0]->setFileName(QStringLiteral("/pictures/two.jpg"));
    EXPECT_EQ(picture->fileName(), QStringLiteral("/pictures/two.jpg"));
    copy->imageList().push_back(std::make_shared<BWGalleryPicture>());
    EXPECT_EQ(gallery->imageList().size(), 1u) << "the list itself is the copy's own";

    // A picture's own copy is independent and does not take the editing state.
    picture->setUrl(QStringLiteral("http://example.org/"));
    // canSelect belongs to editing, so neither a copy nor an archive takes it over; the round trip
    // test checks the latter.
    picture->setCanSelect(true);
    const auto pictureCopy = picture->copy();
    EXPECT_EQ(pictureCopy->fileName(), picture->fileName());
    EXPECT_EQ(pictureCopy->url(), picture->url());
    EXPECT_FALSE(pictureCopy->canSelect());
    pictureCopy->setFileName(QStringLiteral("/pictures/three.jpg"));
    // Still the name given through the gallery copy above; the change to pictureCopy did not get
    // here.
    EXPECT_EQ(picture->fileName(), QStringLiteral("/pictures/two.jpg"));
}

TEST_F(PageObjectTest, PastingTwiceAfterOneCopyGivesTwoIndependentObjects)
{
    auto link = std::make_shared<BWLink>();
    link->setText(QStringLiteral("original"));
    // The clipboard keeps the object itself and not a copy, as the last check shows. Each paste
    // therefore has to call copy(), or two pasted objects would be one.
    BWShare::setCopyEntity(link);

    const auto first = std::dynamic_pointer_cast<BWLink>(BWShare::copyEntity()->copy());
    const auto second = std::dynamic_pointer_cast<BWLink>(BWShare::copyEntity()->copy());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // The actions must be separate as well; two links with one action would open the same address
    // after either was edited.
    EXPECT_NE(first->action(), second->action());
    first->setText(QStringLiteral("first"));
    std::static_pointer_cast<BWWeblinkAction>(first->action())->setLinkURL(QStringLiteral("http://first.example/"));
    EXPECT_EQ(second->text(), QStringLiteral("original"));
    // The address of a web link that nobody has filled in yet, so the change to the first paste
    // did not reach the second.
    EXPECT_EQ(std::static_pointer_cast<BWWeblinkAction>(second->action())->linkURL(), QStringLiteral("http://"));
    EXPECT_EQ(link->text(), QStringLiteral("original"));
    EXPECT_EQ(BWShare::copyEntity(), link);
}

TEST(Entities, FramesAreKeptAtSinglePrecision)
{
    BWLink link;
    link.setFrame(QRectF(0.1, 1.0 / 3.0, 0.2, 0.7));
    // Each number goes through float and back: 0.1 becomes about 0.1000000015. Code that compares
    // a frame with the doubles it was set from has to allow for this.
    EXPECT_EQ(link.frame(), QRectF(double(0.1f), double(1.0f / 3.0f), double(0.2f), double(0.7f)));
}

TEST(Entities, PageReferencesDoNotKeepPagesAlive)
{
    BWVideo video;
    auto page = std::make_shared<BWPage>();
    video.setPage(page);
    EXPECT_EQ(video.page(), page);
    // Gives up the only owning pointer. If page() still answered the page afterwards, the object
    // would be keeping it alive; instead it turns null, and callers have to check for that.
    page.reset();
    EXPECT_EQ(video.page(), nullptr);
}

// Writes each kind to an archive and reads it into a new object. Most values differ from both the
// constructor's and the fall-back for a key that is not there, so a field left out on either side
// is noticed.
TEST_F(PageObjectTest, EveryKindReadsBackFieldForField)
{
    auto link = std::make_shared<BWLink>();
    // The dash, the umlaut and the angle brackets in the text further down check that characters
    // outside ASCII and markup come back unchanged.
    link->setName(QStringLiteral("Link – ü"));
    link->setPageNumber(6);
    link->setFrame(QRectF(0.55, 0.125, 0.1, 1.0 / 3.0));
    link->setOverOpacity(0.25);
    link->setOutOpacity(0.5);
    // The two colours differ in kind, one with an alpha value and one grey, and both have to come
    // back equal.
    link->setOverColor(Color::calibratedRGB(0.2, 0.4, 0.6, 0.8));
    link->setOutColor(Color::calibratedWhite(0.5));
    link->setText(QStringLiteral("<tip>"));
    link->setEnableClickSound(false);
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(9);
    link->setAction(go);
    const auto link2 = bw::test::roundTrip<BWLink>(link);
    ASSERT_TRUE(link2);
    EXPECT_EQ(link2->name(), link->name());
    EXPECT_EQ(link2->pageNumber(), 6);
    // 1/3 has no exact binary form, so this only holds because both sides were rounded to single
    // precision in the same way.
    EXPECT_EQ(link2->frame(), link->frame());
    EXPECT_EQ(link2->overOpacity(), 0.25);
    EXPECT_EQ(link2->outOpacity(), 0.5);
    EXPECT_EQ(link2->overColor(), link->overColor());
    EXPECT_EQ(link2->outColor(), link->outColor());
    EXPECT_EQ(link2->text(), QStringLiteral("<tip>"));
    EXPECT_FALSE(link2->enableClickSound());
    const auto go2 = std::dynamic_pointer_cast<BWGotoPageAction>(link2->action());
    ASSERT_TRUE(go2);
    EXPECT_EQ(go2->pageNumber(), 9);

    auto button = std::make_shared<BWButton>();
    // Comes before setNoAction, since a plain picture keeps its icon when the action changes; in
    // the other order the button would still show openlink.png and not showimage.png.
    button->setAction(std::make_shared<BWOpenImageAction>());
    button->setText(QStringLiteral("Look"));
    button->setNoAction(true);
    button->setRollover(QStringLiteral("glow"));
    const auto button2 = bw::test::roundTrip<BWButton>(button);
    ASSERT_TRUE(button2);
    EXPECT_EQ(button2->text(), QStringLiteral("Look"));
    EXPECT_TRUE(button2->noAction());
    EXPECT_EQ(button2->rollover(), QStringLiteral("glow"));
    EXPECT_EQ(button2->assetsPath(), assets(QStringLiteral("showimage.png")));
    EXPECT_EQ(button2->iconPath(), assets(QStringLiteral("showimage.png")))
        << "with its copy stored, the icon is the copy in this project";
    EXPECT_TRUE(std::dynamic_pointer_cast<BWOpenImageAction>(button2->action()));

    // Without an assets path nothing is looked up in the project's folder, so the stored name has
    // to come back exactly as it was set.
    auto video = std::make_shared<BWVideo>();
    video->setAutoPlay(true);
    video->setShowControl(true);
    video->setIsYouTube(true);
    video->setConvertEnable(true);
    video->setVideoFile(QStringLiteral("abcdefghijk"));
    const auto video2 = bw::test::roundTrip<BWVideo>(video);
    ASSERT_TRUE(video2);
    EXPECT_TRUE(video2->autoPlay());
    EXPECT_FALSE(video2->autoRepeat());
    EXPECT_TRUE(video2->showControl());
    EXPECT_TRUE(video2->isYouTube());
    EXPECT_TRUE(video2->convertEnable());
    EXPECT_EQ(video2->videoFile(), QStringLiteral("abcdefghijk"));
    EXPECT_TRUE(video2->assetsPath().isNull());
    EXPECT_EQ(video2->action(), nullptr);

    auto audio = std::make_shared<BWAudio>();
    audio->setPageNumber(3);
    audio->setAudioFile(QStringLiteral("/music/a.mp3"));
    audio->setAssetsPath(QString());
    audio->setRepeat(true);
    audio->setControlBar(true);
    const auto audio2 = bw::test::roundTrip<BWAudio>(audio);
    ASSERT_TRUE(audio2);
    EXPECT_EQ(audio2->pageNumber(), 3);
    EXPECT_EQ(audio2->audioFile(), QStringLiteral("/music/a.mp3")) << "without a copy the file stays";
    EXPECT_TRUE(audio2->assetsPath().isNull());
    EXPECT_TRUE(audio2->repeat());
    EXPECT_TRUE(audio2->controlBar());

    auto gallery = std::make_shared<BWGallery>();
    for (const char *name : {"/pictures/one.jpg", "/pictures/two.jpg"}) {
        auto picture = std::make_shared<BWGalleryPicture>();
        picture->setFileName(QString::fromLatin1(name));
        picture->setUrl(QStringLiteral("http://example.org/") + QString::fromLatin1(name));
        picture->setCanSelect(true);
        gallery->imageList().push_back(picture);
    }
    gallery->imageList().push_back(gallery->imageList()[0]); // one record shown twice
    gallery->setDuration(0.75f);
    gallery->setShowBackground(true);
    // Replaces the black a new gallery starts with, so that "no colour" is seen to be stored and
    // not refilled.
    gallery->setBackgroundColor(std::nullopt);
    const auto gallery2 = bw::test::roundTrip<BWGallery>(gallery);
    ASSERT_TRUE(gallery2);
    ASSERT_EQ(gallery2->imageList().size(), 3u);
    EXPECT_EQ(gallery2->imageList()[0]->fileName(), QStringLiteral("/pictures/one.jpg"))
        << "gallery pictures keep their paths";
    EXPECT_EQ(gallery2->imageList()[1]->url(), QStringLiteral("http://example.org//pictures/two.jpg"));
    EXPECT_FALSE(gallery2->imageList()[0]->canSelect());
    // Not just equal but the same object: the archive stores the shared record once, and reading
    // restores the sharing.
    EXPECT_EQ(gallery2->imageList()[0], gallery2->imageList()[2]);
    EXPECT_FLOAT_EQ(gallery2->duration(), 0.75f);
    EXPECT_TRUE(gallery2->showBackground());
    EXPECT_EQ(gallery2->backgroundColor(), std::nullopt);
}

TEST_F(PageObjectTest, StoredClassChainsAndKeyOrder)
{
    const QString entity = QStringLiteral("BWEntity"), object = QStringLiteral("NSObject");
    // The chain of class names that is stored with a record, from its own class up to NSObject. A
    // gallery picture is no page object, so BWEntity is not in its chain.
    const std::pair<bw::archive::CodingPtr, QStringList> cases[] = {
        {std::make_shared<BWLink>(), {QStringLiteral("BWLink"), entity, object}},
        {std::make_shared<BWButton>(), {QStringLiteral("BWButton"), entity, object}},
        {std::make_shared<BWVideo>(), {QStringLiteral("BWVideo"), entity, object}},
        {std::make_shared<BWAudio>(), {QStringLiteral("BWAudio"), entity, object}},
        {std::make_shared<BWGallery>(), {QStringLiteral("BWGallery"), entity, object}},
        {std::make_shared<BWGalleryPicture>(), {QStringLiteral("BWGalleryPicture"), object}},
    };
    // Asks for the chain among all those in the archive, because the records inside, such as a
    // link's action, bring chains of their own.
    for (const auto &[record, chain] : cases)
        EXPECT_TRUE(bw::test::storedClassChains(bw::test::archiveOf(record)).contains(chain))
            << chain.join(' ').toStdString();

    // The entity keys come first, in their order, then the kind's own.
    const QByteArray xml = bw::test::archiveOf(std::make_shared<BWLink>());
    // Starts at -1 so that a key found at position 0 would still pass. indexOf answers -1 for a
    // key that is not there, which is never greater than the position before, so an absent key
    // fails the same check as one in the wrong place.
    qsizetype at = -1;
    for (const char *key : {"name", "pageNumber", "frame", "action", "overOpacity", "outOpacity", "overColor",
                            "outColor", "text", "enableClickSound"}) {
        const qsizetype next = xml.indexOf(QByteArray("<key>") + key + "</key>");
        EXPECT_GT(next, at) << key;
        at = next;
    }
}

TEST_F(PageObjectTest, MissingKeysTakeTheirFallbacks)
{
    // Makes an archive with the right class name and chain but without a single key, as the
    // function that would write them is left empty.
    const auto empty = [](const char *className) {
        const QString name = QString::fromLatin1(className);
        return bw::test::archiveOf(std::make_shared<bw::test::PartialRecord>(
            name, QStringList{name, QStringLiteral("BWEntity"), QStringLiteral("NSObject")},
            std::function<void(KeyedArchiver &)>{}));
    };

    const auto link = bw::test::unarchive<BWLink>(empty("BWLink"));
    ASSERT_TRUE(link);
    // Null and not the "noname" of a new object: reading overwrites what the constructor set, even
    // where the archive has nothing to offer.
    EXPECT_TRUE(link->name().isNull());
    EXPECT_EQ(link->pageNumber(), 0);
    EXPECT_EQ(link->frame(), QRectF());
    EXPECT_EQ(link->action(), nullptr) << "a missing action clears the new link's one";
    EXPECT_EQ(link->overOpacity(), 0.0);
    EXPECT_EQ(link->outOpacity(), 0.0);
    EXPECT_EQ(link->overColor(), std::nullopt);
    EXPECT_EQ(link->outColor(), std::nullopt);
    EXPECT_TRUE(link->text().isNull());
    // An exception among the booleans: the others checked here read as false without their key,
    // this one as true.
    EXPECT_TRUE(link->enableClickSound()) << "a link without the key plays the click sound";

    const auto button = bw::test::unarchive<BWButton>(empty("BWButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->iconPath().isNull());
    EXPECT_TRUE(button->text().isNull());
    EXPECT_FALSE(button->noAction());
    EXPECT_TRUE(button->assetsPath().isNull());
    // Also an exception; the other texts of the button become null, the roll-over falls back to
    // the value of a new button.
    EXPECT_EQ(button->rollover(), QStringLiteral("none"));
    EXPECT_EQ(fileText(assets(QStringLiteral("openlink.png"))), QStringLiteral("openlink.png"))
        << "reading a button copies the default picture, as making one does";

    const auto video = bw::test::unarchive<BWVideo>(empty("BWVideo"));
    ASSERT_TRUE(video);
    // A new video shows its controls and is converted, one read without these keys does neither.
    // The two sets of defaults must not be merged.
    EXPECT_FALSE(video->showControl());
    EXPECT_FALSE(video->convertEnable()) << "a video without the key is not converted";
    EXPECT_TRUE(video->videoFile().isNull());

    const auto audio = bw::test::unarchive<BWAudio>(empty("BWAudio"));
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->audioFile().isNull());
    EXPECT_TRUE(audio->assetsPath().isNull());
    EXPECT_FALSE(audio->repeat());
    EXPECT_FALSE(audio->controlBar());

    const auto gallery = bw::test::unarchive<BWGallery>(empty("BWGallery"));
    ASSERT_TRUE(gallery);
    EXPECT_TRUE(gallery->imageList().empty());
    // Zero, not the 3 seconds of a new gallery.
    EXPECT_EQ(gallery->duration(), 0.0f);
    EXPECT_FALSE(gallery->showBackground());
    EXPECT_EQ(gallery->backgroundColor(), std::nullopt);

    // Uses the helper for a record without BWEntity in its chain, as gallery pictures have none.
    const auto picture = bw::test::unarchive<BWGalleryPicture>(
        bw::test::archiveOf(bw::test::partial(QStringLiteral("BWGalleryPicture"))));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->fileName().isNull());
    EXPECT_TRUE(picture->url().isNull());

    // Booleans stored as plain values where number objects are written are read too.
    const auto plain = bw::test::unarchive<BWLink>(bw::test::archiveOf(bw::test::partial(
        QStringLiteral("BWLink"), [](KeyedArchiver &c) { c.encodeBool(QStringLiteral("enableClickSound"), false); })));
    ASSERT_TRUE(plain);
    // False is the telling value here, because true would also result from not reading the key at
    // all.
    EXPECT_FALSE(plain->enableClickSound());
}

TEST_F(PageObjectTest, StoredFilesAreFoundInTheReadingProjectsAssets)
{
    // The assets folder of a book that has since moved. Only the file name at the end can still be
    // of use in the project that reads the archive.
    const QString old = QStringLiteral("/old/Book/assets/");

    auto button = std::make_shared<BWButton>();
    button->setIconPath(old + "logo.png");
    button->setAssetsPath(old + "logo.png");
    const auto button2 = bw::test::roundTrip<BWButton>(button);
    ASSERT_TRUE(button2);
    // The name logo.png is taken from the stored path and joined to the assets folder of the
    // current project.
    EXPECT_EQ(button2->iconPath(), assets(QStringLiteral("logo.png")));
    EXPECT_EQ(button2->assetsPath(), old + "logo.png") << "the assets path itself is not moved";
    button->setAssetsPath(QString());
    // Without a stored assets path the picture was never copied into a project, so its own path is
    // left alone.
    EXPECT_EQ(bw::test::roundTrip<BWButton>(button)->iconPath(), old + "logo.png");

    auto video = std::make_shared<BWVideo>();
    video->setVideoFile(QStringLiteral("/movies/clip.mov"));
    video->setAssetsPath(old + "videos/clip.mp4");
    // The name comes from the video file, not from the assets path, and goes directly below
    // assets: /movies/clip.mov gives clip.mov there, not videos/clip.mp4. That the assets path is
    // set only decides whether the path is changed.
    EXPECT_EQ(bw::test::roundTrip<BWVideo>(video)->videoFile(), assets(QStringLiteral("clip.mov")));
    video->setAssetsPath(QString());
    EXPECT_EQ(bw::test::roundTrip<BWVideo>(video)->videoFile(), QStringLiteral("/movies/clip.mov"));

    auto audio = std::make_shared<BWAudio>();
    audio->setAudioFile(QStringLiteral("/music/a.mp3"));
    audio->setAssetsPath(old + "a.mp3");
    EXPECT_EQ(bw::test::roundTrip<BWAudio>(audio)->audioFile(), assets(QStringLiteral("a.mp3")));
    // The last part of this path is "..", which joined to the assets folder would name the folder
    // above it.
    audio->setAudioFile(QStringLiteral("/music/.."));
    EXPECT_EQ(bw::test::roundTrip<BWAudio>(audio)->audioFile(), QStringLiteral("/music/.."))
        << "a name that is no file name is never joined to the assets folder";

    // A link's media action is moved along with it.
    auto link = std::make_shared<BWLink>();
    auto image = std::make_shared<BWOpenImageAction>();
    image->setImageURL(old + "photo.jpg");
    // As with the objects themselves, the assets path tells that the picture belongs to a
    // project's folder and may be looked for in the new one.
    image->setAssetsPath(old + "photo.jpg");
    link->setAction(image);
    const auto image2 = std::dynamic_pointer_cast<BWOpenImageAction>(bw::test::roundTrip<BWLink>(link)->action());
    ASSERT_TRUE(image2);
    EXPECT_EQ(image2->imageURL(), assets(QStringLiteral("photo.jpg")));
}

TEST_F(PageObjectTest, ImportedVideosGoToTheAssetsVideosFolder)
{
    struct Case
    {
        const char *file;
        bool convert;
        QString expected;
    };
    const QString videos = folder + QStringLiteral("/assets/videos/");
    // With conversion the part after the last dot is replaced by mp4: "a.b.avi" becomes "a.b.mp4",
    // and "plain" gets the ending added. Without conversion the name stays whole. No name, or one
    // that means a folder, gives no destination.
    const Case cases[] = {
        {"/movies/clip.mov", true, videos + "clip.mp4"},
        {"/movies/clip.mov", false, videos + "clip.mov"},
        {"/movies/a.b.avi", true, videos + "a.b.mp4"},
        {"/movies/plain", true, videos + "plain.mp4"},
        {"/movies/plain", false, videos + "plain"},
        {"", true, QString()},
        {"", false, QString()},
        {"/movies/..", false, QString()},
        {"/movies/..", true, QString()},
    };
    for (const Case &c : cases) {
        // A new object for each case, so that no value is carried over from the one before.
        BWVideo video;
        video.setVideoFile(QString::fromUtf8(c.file));
        video.setConvertEnable(c.convert);
        EXPECT_EQ(video.pathForDest(), c.expected) << c.file << (c.convert ? " converted" : " kept");
    }
    BWShare::setProject(nullptr);
    BWVideo video;
    video.setVideoFile(QStringLiteral("/movies/clip.mov"));
    // There is no assets folder without a project, so callers have to expect a null path.
    EXPECT_TRUE(video.pathForDest().isNull());
}

TEST_F(PageObjectTest, AnImportedVideoKeepsTheNameItsImportGaveIt)
{
    const QString videos = folder + QStringLiteral("/assets/videos/");
    auto video = std::make_shared<BWVideo>();
    video->setVideoFile(QStringLiteral("/movies/clip.mov"));
    // Nothing recorded (a video of an earlier book): the name comes from the video's own file.
    EXPECT_TRUE(video->importedFile().isNull());
    // The ending is mp4 although the source is a .mov, because a new video is set to be converted.
    EXPECT_EQ(video->importedPath(), videos + "clip.mp4");
    EXPECT_EQ(video->importedPosterPath(), videos + "clip.jpg");
    EXPECT_FALSE(bw::test::archiveOf(video).contains("<key>importedFile</key>")) << "such a record is stored as before";

    // Takes a whole path and keeps two things from it: the bare name, which is stored with the
    // book, and the path of the file as the assets path. The numbered name stands for an import
    // that found clip.mp4 already taken; it could not be worked out from the source's name.
    video->setImportedFile(videos + "1_clip.mp4");
    EXPECT_EQ(video->importedFile(), QStringLiteral("1_clip.mp4"));
    EXPECT_EQ(video->assetsPath(), videos + "1_clip.mp4");
    EXPECT_EQ(video->importedPath(), videos + "1_clip.mp4");
    // The poster follows the recorded name and not the source, so the pictures of two videos
    // called clip do not get mixed up.
    EXPECT_EQ(video->importedPosterPath(), videos + "1_clip.jpg");
    EXPECT_EQ(std::static_pointer_cast<BWVideo>(video->copy())->importedFile(), QStringLiteral("1_clip.mp4"))
        << "a pasted video plays the same file";

    // Stored as a name only, it is found in the folder the book is read from; while it is
    // there it is the video's file.
    const QByteArray stored = bw::test::archiveOf(video);
    const QString moved = bw::test::makeTempFolder(QStringLiteral("moved")) + QStringLiteral("/Book");
    // The archive was made under the old path; the project now points elsewhere before anything is
    // read, as for a book moved to another folder.
    project->setPath(moved);
    const QString movedVideos = moved + QStringLiteral("/assets/videos/");
    auto read = bw::test::unarchive<BWVideo>(stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->importedFile(), QStringLiteral("1_clip.mp4"));
    EXPECT_EQ(read->importedPath(), movedVideos + "1_clip.mp4");
    // The imported name is known, but videoFile only changes once that file exists in the new
    // place.
    EXPECT_EQ(read->videoFile(), QStringLiteral("/movies/clip.mov")) << "no imported file there: the stored file stays";
    ASSERT_TRUE(bw::test::writeFile(movedVideos + "1_clip.mp4", "converted"));
    // The same bytes are read again; the one difference is the file that now exists.
    read = bw::test::unarchive<BWVideo>(stored);
    EXPECT_EQ(read->videoFile(), movedVideos + "1_clip.mp4");

    // A stored name that is no plain file name never leaves the videos folder.
    const auto withName = [](const QString &name) {
        // Builds a record with just these two keys. As convertEnable is absent it reads as false,
        // which is why the paths expected below end in clip.mov and not in clip.mp4.
        return bw::test::unarchive<BWVideo>(bw::test::archiveOf(std::make_shared<bw::test::PartialRecord>(
            QStringLiteral("BWVideo"),
            QStringList{QStringLiteral("BWVideo"), QStringLiteral("BWEntity"), QStringLiteral("NSObject")},
            [name](KeyedArchiver &c) {
                c.encodeString(QStringLiteral("videoFile"), QStringLiteral("/movies/clip.mov"));
                c.encodeString(QStringLiteral("importedFile"), name);
            })));
    };
    // Only the last part of the stored name is used, so the two steps upwards are lost.
    EXPECT_EQ(withName(QStringLiteral("../../1_clip.mp4"))->importedPath(), movedVideos + "1_clip.mp4");
    // Nothing usable is left of these names. They count as not recorded, and the path is derived
    // from the video's own file again.
    for (const QString &bad : {QStringLiteral(".."), QStringLiteral(""), QStringLiteral("/")}) {
        const auto ignored = withName(bad);
        EXPECT_TRUE(ignored->importedFile().isNull()) << bad.toStdString();
        EXPECT_EQ(ignored->importedPath(), movedVideos + "clip.mov") << bad.toStdString();
    }
}

// ---- what new links and buttons start with -----------------------------------

namespace {

// A current project and no application-wide settings at the start and the end.
class RememberedDefaultsTest : public PageObjectTest
{
protected:
    // The base class goes first to set up the project and the folders; the settings are reset
    // after that, within the environment it made.
    void SetUp() override
    {
        PageObjectTest::SetUp();
        BWGlobalConfig::reset();
    }
    void TearDown() override
    {
        // Before the base class tears down, so the mirror image of SetUp.
        BWGlobalConfig::reset();
        PageObjectTest::TearDown();
    }
    // The record of the current project itself. Changes apply to links made afterwards without any
    // saving.
    BWProjectConfig &settings() { return *project->config(); }
};

// Two clearly different colours, so a mix-up of the roll-over and the roll-out colour is noticed.
const Color kRed = Color::calibratedRGB(1, 0, 0);
const Color kBlue = Color::calibratedRGB(0, 0, 1);

} // namespace

TEST_F(RememberedDefaultsTest, ANewLinkLooksAsTheBookSettingsSay)
{
    settings().setDefaultRollOverColor(kRed);
    settings().setDefaultRollOutColor(kBlue);
    // The settings hold these opacities as float, the link as double. 0.625 and 0.125 are sums of
    // powers of two and convert exactly, so the comparison needs no tolerance; 0.6 would not do.
    settings().setDefaultRollOverOpacity(0.625f);
    settings().setDefaultRollOutOpacity(0.125f);
    settings().setDefaultLinkText(QStringLiteral("Hier klicken"));

    const BWLink link;
    EXPECT_EQ(link.overColor(), kRed);
    EXPECT_EQ(link.outColor(), kBlue);
    EXPECT_DOUBLE_EQ(link.overOpacity(), 0.625);
    EXPECT_DOUBLE_EQ(link.outOpacity(), 0.125);
    EXPECT_EQ(link.text(), QStringLiteral("Hier klicken"));
    EXPECT_TRUE(link.enableClickSound());
    const auto action = std::dynamic_pointer_cast<BWWeblinkAction>(link.action());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->linkURL(), QStringLiteral("http://"));
    EXPECT_FALSE(QFileInfo::exists(BWGlobalConfig::pathForConfig())) << "making a link writes nothing";

    // Without a current project a link has no look of its own.
    BWShare::setProject(nullptr);
    // The look comes from the project's settings, so without one the colours are unset, the
    // opacity is 0 and the text null.
    const BWLink alone;
    EXPECT_FALSE(alone.overColor());
    EXPECT_FALSE(alone.outColor());
    EXPECT_EQ(alone.overOpacity(), 0.0);
    EXPECT_TRUE(alone.text().isNull());
}

TEST_F(RememberedDefaultsTest, WithNothingRememberedANewLinkTakesTheBookSettingsLookAndAWebLink)
{
    settings().setDefaultRollOverColor(kRed);
    settings().setDefaultRollOutColor(kBlue);
    settings().setDefaultRollOverOpacity(0.5f);
    settings().setDefaultRollOutOpacity(0.25f);
    settings().setDefaultLinkText(QStringLiteral("book settings' text"));

    BWLink link;
    link.setText(QStringLiteral("typed before"));
    // An action other than the default, to show that loadConfig puts a web link in its place and
    // does not merely leave the old one.
    link.setAction(std::make_shared<BWEmailAction>());
    link.loadConfig();
    EXPECT_EQ(link.overColor(), kRed);
    EXPECT_EQ(link.outColor(), kBlue);
    EXPECT_DOUBLE_EQ(link.overOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(link.outOpacity(), 0.25);
    // The book's text is not used here, although the constructor takes it: with nothing
    // remembered, loadConfig sets the text to empty. The next line tells empty from null, which
    // the comparison alone cannot do.
    EXPECT_EQ(link.text(), QStringLiteral(""));
    EXPECT_FALSE(link.text().isNull());
    const auto action = std::dynamic_pointer_cast<BWWeblinkAction>(link.action());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->linkURL(), QStringLiteral("http://"));
    EXPECT_EQ(action->target(), QStringLiteral("_blank"));
}

TEST_F(RememberedDefaultsTest, ANewLinkRecallsTheLinkConfirmedLast)
{
    // Each case sets up the link that is confirmed and checks the one made afterwards, which has
    // been given nothing but what user.cfg holds.
    struct Case
    {
        const char *what;
        std::function<void(BWLink &)> confirmed;   // how the confirmed link was set up
        std::function<void(const BWLink &)> check; // what the next new link holds
    };
    const Case cases[] = {
        {"red roll-over colour and an e-mail action",
         [](BWLink &l) {
             l.setOverColor(kRed);
             auto email = std::make_shared<BWEmailAction>();
             email->setEmail(QStringLiteral("ann@example.com"));
             l.setAction(email);
         },
         [](const BWLink &l) {
             EXPECT_EQ(l.overColor(), kRed);
             // The kind of action is remembered by its class, its fields only where the action
             // stores them itself; hence an e-mail action with no address.
             const auto email = std::dynamic_pointer_cast<BWEmailAction>(l.action());
             ASSERT_TRUE(email);
             EXPECT_EQ(email->email(), QStringLiteral("")) << "e-mail actions remember nothing";
         }},
        {"a go-to-page action to page 7",
         [](BWLink &l) {
             auto go = std::make_shared<BWGotoPageAction>();
             go->setPageNumber(7);
             l.setAction(go);
         },
         [](const BWLink &l) {
             const auto go = std::dynamic_pointer_cast<BWGotoPageAction>(l.action());
             ASSERT_TRUE(go);
             EXPECT_EQ(go->pageNumber(), 7);
         }},
        {"a web link to an address and a target",
         [](BWLink &l) {
             auto web = std::make_shared<BWWeblinkAction>();
             web->setLinkURL(QStringLiteral("https://example.com/spring"));
             web->setTarget(QStringLiteral("_self"));
             l.setAction(web);
         },
         [](const BWLink &l) {
             const auto web = std::dynamic_pointer_cast<BWWeblinkAction>(l.action());
             ASSERT_TRUE(web);
             EXPECT_EQ(web->linkURL(), QStringLiteral("https://example.com/spring"));
             EXPECT_EQ(web->target(), QStringLiteral("_self"));
         }},
        {"its look and text",
         [](BWLink &l) {
             // Unset is something to remember as well: without that the new link would take the
             // roll-out colour of the book settings. The other colour is in device RGB with an
             // alpha value, which must not turn into a calibrated one.
             l.setOutColor(std::nullopt);
             l.setOverColor(Color::deviceRGB(0, 1, 0, 0.5));
             l.setOverOpacity(0.75);
             l.setOutOpacity(0.0625);
             l.setText(QStringLiteral("more"));
         },
         [](const BWLink &l) {
             EXPECT_FALSE(l.outColor());
             EXPECT_EQ(l.overColor(), Color::deviceRGB(0, 1, 0, 0.5));
             EXPECT_DOUBLE_EQ(l.overOpacity(), 0.75);
             EXPECT_DOUBLE_EQ(l.outOpacity(), 0.0625);
             EXPECT_EQ(l.text(), QStringLiteral("more"));
         }},
        {"no action at all", [](BWLink &l) { l.setAction(nullptr); },
         [](const BWLink &l) {
             const auto web = std::dynamic_pointer_cast<BWWeblinkAction>(l.action());
             ASSERT_TRUE(web) << "the new link keeps the action it was made with";
             EXPECT_EQ(web->linkURL(), QStringLiteral("http://"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BWGlobalConfig::reset();
        BWLink confirmed;
        // Starts from the remembered settings, as a new link does, and is then changed and
        // confirmed.
        confirmed.loadConfig();
        c.confirmed(confirmed);
        confirmed.saveConfig();

        // As in the next run: only what user.cfg holds counts.
        const QByteArray stored = test::readFile(BWGlobalConfig::pathForConfig());
        ASSERT_FALSE(stored.isEmpty()) << "confirming a link saves the settings at once";
        // Resetting drops the settings held in memory; the bytes put aside are then written back
        // as user.cfg. Without this the next link could be served from memory, and an incomplete
        // file would go unnoticed.
        BWGlobalConfig::reset();
        ASSERT_TRUE(test::writeFile(BWGlobalConfig::pathForConfig(), stored));

        BWLink next;
        next.loadConfig();
        c.check(next);
    }
}

TEST_F(RememberedDefaultsTest, ANewButtonRecallsTheActionOfTheButtonConfirmedLast)
{
    BWButton confirmed;
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(3);
    confirmed.setAction(go);
    confirmed.saveConfig();
    // What is remembered is the name of the class, from which the next button makes its action.
    EXPECT_EQ(BWGlobalConfig::getInstance()->defaultButtonAction(), QStringLiteral("BWGotoPageAction"));
    EXPECT_EQ(BWGlobalConfig::getInstance()->defaultLinkAction(), QStringLiteral("BWWeblinkAction"))
        << "links and buttons remember their actions apart";

    // Setting the action on the first button has made this copy already. It is removed so that its
    // presence further down shows that the next button made its own.
    QFile::remove(assets(QStringLiteral("gotopage.png")));
    BWButton next;
    next.loadConfig();
    const auto action = std::dynamic_pointer_cast<BWGotoPageAction>(next.action());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->pageNumber(), 3);
    // Recalling an action has the same effect as setting one: the icon and its copy follow.
    EXPECT_EQ(next.iconPath(), bundle + QStringLiteral("/gotopage.png"));
    EXPECT_EQ(next.assetsPath(), assets(QStringLiteral("gotopage.png")));
    EXPECT_EQ(fileText(assets(QStringLiteral("gotopage.png"))), QStringLiteral("gotopage.png"));

    // A button with a picture of its own keeps it; a new link keeps its web link.
    BWButton custom;
    // own.png is no default name, so the icon is a custom one; the action is recalled all the
    // same.
    custom.setIconPath(QStringLiteral("/pictures/own.png"));
    custom.loadConfig();
    EXPECT_TRUE(std::dynamic_pointer_cast<BWGotoPageAction>(custom.action()));
    EXPECT_EQ(custom.iconPath(), QStringLiteral("/pictures/own.png"));
    BWLink link;
    link.loadConfig();
    EXPECT_TRUE(std::dynamic_pointer_cast<BWWeblinkAction>(link.action()));
}

TEST_F(RememberedDefaultsTest, ARememberedNameThatIsNoActionClassLeavesTheObjectsOwnAction)
{
    // The shared instance is changed directly, so no button or link has to be confirmed to get
    // such a name in.
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();
    for (const QString &name :
         {QStringLiteral("BWNoSuchAction"), QStringLiteral("none"), QString(), QStringLiteral("BWAction")}) {
        SCOPED_TRACE(name.toStdString());
        remembered->setDefaultLinkAction(name);
        remembered->setDefaultButtonAction(name);
        remembered->setDefaultWeblinkURL(QStringLiteral("http://example.com/remembered"));

        BWLink link;
        // Kept in order to compare the object itself. An equal pointer shows that the action was
        // left in place and not replaced by a new one of the same class.
        const BWActionPtr own = link.action();
        link.loadConfig();
        EXPECT_EQ(link.action(), own);
        // Not recognising the class name only prevents the exchange of the action; the remembered
        // address is still filled into the one that stays.
        EXPECT_EQ(std::dynamic_pointer_cast<BWWeblinkAction>(own)->linkURL(),
                  QStringLiteral("http://example.com/remembered"))
            << "the action it keeps still recalls its own fields";

        BWButton button;
        const BWActionPtr buttonsOwn = button.action();
        button.loadConfig();
        EXPECT_EQ(button.action(), buttonsOwn);
        // As the action does not change, the icon must not either.
        EXPECT_EQ(button.iconPath(), bundle + QStringLiteral("/openlink.png"));
    }
}

TEST_F(RememberedDefaultsTest, VideosSoundsAndGalleriesRememberNothing)
{
    BWVideo video;
    video.setAutoPlay(true);
    BWAudio audio;
    audio.setRepeat(true);
    BWGallery gallery;
    gallery.setDuration(7.0f);
    // Called through the base class, the way general code treats page objects. For these three
    // kinds both calls have to leave everything as it is.
    for (BWEntity *entity : std::initializer_list<BWEntity *>{&video, &audio, &gallery}) {
        entity->saveConfig();
        entity->loadConfig();
    }
    EXPECT_FALSE(QFileInfo::exists(BWGlobalConfig::pathForConfig()));
    // The values were set away from the defaults, so a loadConfig that put defaults back would be
    // seen here.
    EXPECT_TRUE(video.autoPlay());
    EXPECT_TRUE(audio.repeat());
    EXPECT_FLOAT_EQ(gallery.duration(), 7.0f);
    // Nothing may have been remembered in memory either: the shared settings archive to the same
    // bytes as a fresh record.
    EXPECT_EQ(BWGlobalConfig::getInstance()->archiveData(), BWGlobalConfig().archiveData());
}
