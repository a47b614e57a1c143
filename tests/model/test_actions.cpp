// Actions: the table of kinds, copies, archives (with the values older or foreign
// archives fall back to), media files found again in a moved project, the
// go-to-page action following its page through page-order changes, and the fields
// each kind remembers for the next new action in the application-wide settings.
#include "model/action.h"
#include "model/globalconfig.h"

#include "entity_testing.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::archive;
using bw::test::PageObjectTest;

namespace {

// Image and message windows take this grey both in a new action and when an archive lacks the
// colour key. It is an optional so that it compares directly with windowColor(), where nullopt
// stands for no colour at all and is a different value from grey.
const std::optional<Color> kGrey = Color::calibratedWhite(0.5);

// Moves the page at `from` (1-based) to `to` (1-based) the way the editor does.
void movePage(BWProject &project, int from, int to)
{
    // The begin and end calls must bracket the whole edit. A go-to-page action takes hold of its
    // page at the begin and works out its new number at the end, so an edit outside the bracket
    // would leave its number unchanged.
    project.beginUpdatePageOrder();
    auto &pages = project.pages();
    // This copy of the shared pointer keeps the page alive while it is out of the list. Go-to-page
    // actions hold pages only weakly, so without it the erase could destroy the page being moved.
    auto page = pages[size_t(from - 1)];
    pages.erase(pages.begin() + (from - 1));
    // The target position counts in the list without the moved page. Moving page 1 to 5 erases
    // index 0, which shifts old page 5 from index 4 to index 3, then inserts at index 4, so old
    // page 5 ends up as page 4.
    pages.insert(pages.begin() + (to - 1), page);
    project.endUpdatePageOrder();
}

} // namespace

TEST(ActionTable, NamesAndClassesByIndex)
{
    struct Row
    {
        int index;
        const char *displayName;
        const char *className;
    };
    // Indexes 0 to 6 are the real kinds and their order is part of what is checked. The rows 7, 8
    // and -1 lie just past the end, further past it and before the start; each must give "none"
    // for both names rather than read outside the table.
    const Row rows[] = {
        {0, "Web Link", "BWWeblinkAction"},
        {1, "Goto Page", "BWGotoPageAction"},
        {2, "Email Link", "BWEmailAction"},
        {3, "Play Audio in Window", "BWPlayAudioAction"},
        {4, "Play Video in Window", "BWPlayVideoAction"},
        {5, "Open Image in Window", "BWOpenImageAction"},
        {6, "Display Message in Window", "BWDisplayMessageAction"},
        {7, "none", "none"},
        {8, "none", "none"},
        {-1, "none", "none"},
    };
    EXPECT_EQ(BWAction::numberOfActions(), 7);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(BWAction::displayNameOfAction(r.index), QString::fromLatin1(r.displayName));
        EXPECT_EQ(BWAction::classNameOfAction(r.index), QString::fromLatin1(r.className));
    }
}

TEST(ActionTable, EveryClassNameMakesANewActionOfItsKind)
{
    // This ties the table to the factory: a kind added to one but not to the other fails here. The
    // created object must also report the same class name it was made from, because that name is
    // what goes into archives.
    for (int i = 0; i < BWAction::numberOfActions(); ++i) {
        const QString className = BWAction::classNameOfAction(i);
        const BWActionPtr action = BWAction::create(className);
        ASSERT_TRUE(action) << className.toStdString();
        EXPECT_EQ(action->archiveClassName(), className);
        EXPECT_EQ(action->type(), 0);
        // The chain runs from the kind itself up to the root class, and its order matters because
        // the lists are compared element by element.
        EXPECT_EQ(action->archiveClassChain(),
                  (QStringList{className, QStringLiteral("BWAction"), QStringLiteral("NSObject")}));
    }
    // Lookup is exact. The table's own out-of-range answer "none", the base class, a name in the
    // wrong case and an empty name all give a null pointer, so callers have to check the result.
    for (const char *other : {"none", "BWAction", "bwweblinkaction", ""})
        EXPECT_EQ(BWAction::create(QString::fromLatin1(other)), nullptr) << other;
}

TEST(NewActions, StartWithTheirDefaults)
{
    const BWWeblinkAction web;
    EXPECT_EQ(web.linkURL(), QStringLiteral("http://"));
    EXPECT_EQ(web.target(), QStringLiteral("_blank"));
    const BWGotoPageAction go;
    EXPECT_EQ(go.pageNumber(), 1);
    EXPECT_EQ(go.page(), nullptr);
    const BWEmailAction mail;
    // QString tells null from empty. A new address is empty but not null, whereas an address
    // missing from an archive reads back as null, so both checks are needed.
    EXPECT_TRUE(mail.email().isEmpty());
    EXPECT_FALSE(mail.email().isNull());
    const BWPlayVideoAction video;
    EXPECT_EQ(video.width(), 0u);
    EXPECT_EQ(video.height(), 0u);
    const BWOpenImageAction image;
    EXPECT_EQ(image.windowColor(), kGrey);
    const BWDisplayMessageAction message;
    EXPECT_EQ(message.popupWidth(), 680u);
    EXPECT_EQ(message.popupHeight(), 500u);
    EXPECT_FALSE(message.hover());
    EXPECT_EQ(message.windowColor(), kGrey);
}

TEST(ActionCopies, CopyEveryFieldAndStayIndependent)
{
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL(QStringLiteral("http://example.org/"));
    web->setTarget(QStringLiteral("_self"));
    // The copy is cast back to its own kind to reach its fields. A copy that produced another kind
    // would make the cast null, and the assertion stops the test before the pointer is used.
    auto webCopy = std::dynamic_pointer_cast<BWWeblinkAction>(web->copy());
    ASSERT_TRUE(webCopy);
    // Comparing shared pointers compares addresses, so this proves that a second object was made.
    EXPECT_NE(webCopy, web);
    EXPECT_EQ(webCopy->linkURL(), QStringLiteral("http://example.org/"));
    EXPECT_EQ(webCopy->target(), QStringLiteral("_self"));
    // Changing the copy and then reading the source shows that the two do not share their fields.
    webCopy->setLinkURL(QStringLiteral("http://other.example/"));
    EXPECT_EQ(web->linkURL(), QStringLiteral("http://example.org/"));

    auto audio = std::make_shared<BWPlayAudioAction>();
    audio->setType(1);
    audio->setAudioURL(QStringLiteral("http://example.org/a.mp3"));
    audio->setAssetsPath(QStringLiteral("/p/assets/a.mp3"));
    auto audioCopy = std::dynamic_pointer_cast<BWPlayAudioAction>(audio->copy());
    ASSERT_TRUE(audioCopy);
    EXPECT_EQ(audioCopy->type(), 1);
    EXPECT_EQ(audioCopy->audioURL(), audio->audioURL());
    EXPECT_EQ(audioCopy->assetsPath(), audio->assetsPath());

    auto video = std::make_shared<BWPlayVideoAction>();
    video->setType(2);
    video->setVideoURL(QStringLiteral("abcdefghijk"));
    video->setWidth(640);
    video->setHeight(360);
    auto videoCopy = std::dynamic_pointer_cast<BWPlayVideoAction>(video->copy());
    ASSERT_TRUE(videoCopy);
    EXPECT_EQ(videoCopy->type(), 2);
    EXPECT_EQ(videoCopy->videoURL(), QStringLiteral("abcdefghijk"));
    EXPECT_EQ(videoCopy->width(), 640u);
    EXPECT_EQ(videoCopy->height(), 360u);

    auto image = std::make_shared<BWOpenImageAction>();
    image->setImageURL(QStringLiteral("/pictures/i.png"));
    // No colour is chosen because it differs from the default grey. A copy that forgot the field
    // and kept its constructor's value would be caught.
    image->setWindowColor(std::nullopt);
    auto imageCopy = std::dynamic_pointer_cast<BWOpenImageAction>(image->copy());
    ASSERT_TRUE(imageCopy);
    EXPECT_EQ(imageCopy->imageURL(), QStringLiteral("/pictures/i.png"));
    EXPECT_EQ(imageCopy->windowColor(), std::nullopt);

    auto message = std::make_shared<BWDisplayMessageAction>();
    message->setMessage(QStringLiteral("Hello"));
    message->setPopupWidth(300);
    message->setPopupHeight(200);
    message->setHover(true);
    // As with the other message fields here, the value differs from the default of a new action,
    // so a field left out of the copy shows up as a mismatch.
    message->setWindowColor(Color::calibratedRGB(1, 0, 0));
    auto messageCopy = std::dynamic_pointer_cast<BWDisplayMessageAction>(message->copy());
    ASSERT_TRUE(messageCopy);
    EXPECT_EQ(messageCopy->message(), QStringLiteral("Hello"));
    EXPECT_EQ(messageCopy->popupWidth(), 300u);
    EXPECT_EQ(messageCopy->popupHeight(), 200u);
    EXPECT_TRUE(messageCopy->hover());
    EXPECT_EQ(messageCopy->windowColor(), Color::calibratedRGB(1, 0, 0));

    auto mail = std::make_shared<BWEmailAction>();
    mail->setEmail(QStringLiteral("someone@example.org"));
    auto mailCopy = std::dynamic_pointer_cast<BWEmailAction>(mail->copy());
    ASSERT_TRUE(mailCopy);
    EXPECT_EQ(mailCopy->email(), QStringLiteral("someone@example.org"));
}

TEST_F(PageObjectTest, AGoToPageCopyTakesTheNumberButNotTheHeldPage)
{
    addPages(3);
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(2);
    // The page is set by hand here, outside a page-order update, to give the source something to
    // hold. The copy takes number 2 but starts with no page, and finds its own at the next begin
    // notification.
    go->setPage(project->pages()[2]);
    auto copy = std::dynamic_pointer_cast<BWGotoPageAction>(go->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pageNumber(), 2);
    EXPECT_EQ(copy->page(), nullptr);
}

TEST(ActionArchive, EveryKindReadsBackFieldForField)
{
    auto web = std::make_shared<BWWeblinkAction>();
    // The ampersand and the angle brackets are markup characters in XML, so this address survives
    // only if the archive escapes them on writing and restores them on reading.
    web->setLinkURL(QStringLiteral("https://example.org/?a=1&b=<2>"));
    web->setTarget(QStringLiteral("_top"));
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(42);
    auto mail = std::make_shared<BWEmailAction>();
    mail->setEmail(QStringLiteral("someone@example.org"));
    auto audio = std::make_shared<BWPlayAudioAction>();
    audio->setType(1);
    audio->setAudioURL(QStringLiteral("http://example.org/a.mp3"));
    auto video = std::make_shared<BWPlayVideoAction>();
    // Type 2 with a bare id instead of a path, together with an assets path, checks that having an
    // assets path alone does not cause the address to be rewritten on reading.
    video->setType(2);
    video->setVideoURL(QStringLiteral("abcdefghijk"));
    video->setWidth(1280);
    video->setHeight(720);
    video->setAssetsPath(QStringLiteral("/elsewhere/assets/poster.jpg"));
    auto image = std::make_shared<BWOpenImageAction>();
    image->setType(1);
    image->setImageURL(QStringLiteral("http://example.org/i.png"));
    image->setWindowColor(Color::calibratedRGB(0.25, 0.5, 0.75));
    auto message = std::make_shared<BWDisplayMessageAction>();
    // The line break and the characters beyond ASCII check that text is neither trimmed nor
    // damaged by the encoding.
    message->setMessage(QStringLiteral("Zeile 1\nZeile 2 – ü"));
    // This is above 2147483647, the largest signed 32-bit number, but below the unsigned limit of
    // 4294967295. Passing the width through a signed int anywhere on the way would change it.
    message->setPopupWidth(4000000000u);
    message->setPopupHeight(1);
    message->setHover(true);
    // A stored absence of colour must stay apart from a missing key, which reads as grey. The
    // writer therefore has to record the nil colour instead of leaving the key out.
    message->setWindowColor(std::nullopt);

    const auto web2 = bw::test::roundTrip<BWWeblinkAction>(web);
    ASSERT_TRUE(web2);
    EXPECT_EQ(web2->linkURL(), web->linkURL());
    EXPECT_EQ(web2->target(), QStringLiteral("_top"));
    const auto go2 = bw::test::roundTrip<BWGotoPageAction>(go);
    ASSERT_TRUE(go2);
    EXPECT_EQ(go2->pageNumber(), 42);
    const auto mail2 = bw::test::roundTrip<BWEmailAction>(mail);
    ASSERT_TRUE(mail2);
    EXPECT_EQ(mail2->email(), mail->email());
    const auto audio2 = bw::test::roundTrip<BWPlayAudioAction>(audio);
    ASSERT_TRUE(audio2);
    EXPECT_EQ(audio2->type(), 1);
    EXPECT_EQ(audio2->audioURL(), audio->audioURL());
    // QString equality treats null and empty as equal, so this holds for either one. The audio
    // action was never given an assets path.
    EXPECT_EQ(audio2->assetsPath(), QString(QStringLiteral("")));
    const auto video2 = bw::test::roundTrip<BWPlayVideoAction>(video);
    ASSERT_TRUE(video2);
    EXPECT_EQ(video2->type(), 2);
    EXPECT_EQ(video2->videoURL(), QStringLiteral("abcdefghijk")) << "a web video id is never moved";
    EXPECT_EQ(video2->width(), 1280u);
    EXPECT_EQ(video2->height(), 720u);
    EXPECT_EQ(video2->assetsPath(), video->assetsPath());
    const auto image2 = bw::test::roundTrip<BWOpenImageAction>(image);
    ASSERT_TRUE(image2);
    EXPECT_EQ(image2->type(), 1);
    EXPECT_EQ(image2->imageURL(), image->imageURL());
    EXPECT_EQ(image2->windowColor(), image->windowColor());
    const auto message2 = bw::test::roundTrip<BWDisplayMessageAction>(message);
    ASSERT_TRUE(message2);
    EXPECT_EQ(message2->message(), message->message());
    EXPECT_EQ(message2->popupWidth(), 4000000000u);
    EXPECT_EQ(message2->popupHeight(), 1u);
    EXPECT_TRUE(message2->hover());
    EXPECT_EQ(message2->windowColor(), std::nullopt) << "a stored nil colour is not the missing-key grey";
}

TEST(ActionArchive, ClassChainsAndKeySpellingsAreThoseOfTheStoredFormat)
{
    auto message = std::make_shared<BWDisplayMessageAction>();
    message->setHover(true);
    // The checks below look at the written bytes and not at a read-back object. A misspelt key
    // used by both writer and reader would survive a round trip yet fail to match files already
    // stored.
    const QByteArray xml = bw::test::archiveOf(message);
    EXPECT_TRUE(bw::test::storedClassChains(xml).contains(
        QStringList{QStringLiteral("BWDisplayMessageAction"), QStringLiteral("BWAction"), QStringLiteral("NSObject")}));
    EXPECT_TRUE(xml.contains("<key>Hover</key>"));
    EXPECT_FALSE(xml.contains("<key>hover</key>"));

    // A lower-case key is another key: the message does not show on hover.
    const auto lower = bw::test::unarchive<BWDisplayMessageAction>(
        bw::test::archiveOf(bw::test::partial(QStringLiteral("BWDisplayMessageAction"),
                                              [](KeyedArchiver &c) { c.encodeBool(QStringLiteral("hover"), true); })));
    // The lower-case key is accepted without an error and simply ignored, so the object still
    // reads and hover keeps its fallback of false.
    ASSERT_TRUE(lower);
    EXPECT_FALSE(lower->hover());

    // The optional assets path is left out when it is not set.
    auto audio = std::make_shared<BWPlayAudioAction>();
    audio->setAssetsPath(QString());
    // A null path leaves the key out entirely, so reading it back takes the missing-key route and
    // gives null again. A set path writes the key, as the second half checks.
    EXPECT_FALSE(bw::test::archiveOf(audio).contains("<key>assetsPath</key>"));
    audio->setAssetsPath(QStringLiteral("/p/assets/a.mp3"));
    EXPECT_TRUE(bw::test::archiveOf(audio).contains("<key>assetsPath</key>"));
}

TEST(ActionArchive, MissingKeysTakeTheirFallbacks)
{
    // This makes an archive whose object names the class but carries none of its fields, so each
    // read has to take its fallback.
    const auto empty = [](const char *className) {
        return bw::test::archiveOf(bw::test::partial(QString::fromLatin1(className)));
    };

    const auto web = bw::test::unarchive<BWWeblinkAction>(empty("BWWeblinkAction"));
    ASSERT_TRUE(web);
    EXPECT_TRUE(web->linkURL().isNull());
    EXPECT_EQ(web->target(), QStringLiteral("_blank"));

    const auto go = bw::test::unarchive<BWGotoPageAction>(empty("BWGotoPageAction"));
    ASSERT_TRUE(go);
    // The fallback is 0 and not the 1 of a new action. Page 0 is still usable, since a go-to-page
    // action with that number follows the first page.
    EXPECT_EQ(go->pageNumber(), 0);

    const auto mail = bw::test::unarchive<BWEmailAction>(empty("BWEmailAction"));
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->email().isNull());

    const auto audio = bw::test::unarchive<BWPlayAudioAction>(empty("BWPlayAudioAction"));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->type(), 0);
    EXPECT_TRUE(audio->audioURL().isNull());
    EXPECT_TRUE(audio->assetsPath().isNull());

    const auto video = bw::test::unarchive<BWPlayVideoAction>(empty("BWPlayVideoAction"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->type(), 0);
    EXPECT_TRUE(video->videoURL().isNull());
    EXPECT_EQ(video->width(), 0u);
    EXPECT_EQ(video->height(), 0u);

    const auto image = bw::test::unarchive<BWOpenImageAction>(empty("BWOpenImageAction"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->imageURL().isNull());
    EXPECT_EQ(image->windowColor(), kGrey);

    const auto message = bw::test::unarchive<BWDisplayMessageAction>(empty("BWDisplayMessageAction"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->message().isNull());
    // For the popup size and the window colour, unlike the strings, the missing-key values equal
    // those of a new message action. The two sets must be kept in step for these fields.
    EXPECT_EQ(message->popupWidth(), 680u);
    EXPECT_EQ(message->popupHeight(), 500u);
    EXPECT_FALSE(message->hover());
    EXPECT_EQ(message->windowColor(), kGrey);

    // A stored nil target stays nil; only a missing one is "_blank".
    const auto nilTarget = bw::test::unarchive<BWWeblinkAction>(
        bw::test::archiveOf(bw::test::partial(QStringLiteral("BWWeblinkAction"), [](KeyedArchiver &c) {
            c.encodeString(QStringLiteral("target"), QString());
        })));
    ASSERT_TRUE(nilTarget);
    EXPECT_TRUE(nilTarget->target().isNull());
}

TEST_F(PageObjectTest, MediaFilesAreFoundInTheReadingProjectsAssets)
{
    struct Case
    {
        const char *what;
        int type;
        QString url;
        QString assetsPath; // null: not stored
        QString expectedUrl;
    };
    const QString old = QStringLiteral("/old/Book/assets/");
    // A path is moved only if the type is 0, an assets path is stored and the address ends in a
    // real file name. That name is then looked for in the current project's assets, so
    // "/music/song.mp3" becomes song.mp3 there. A web address, a missing assets path, a trailing
    // ".." or an empty address each leaves the stored text as it was.
    const Case cases[] = {
        {"a local file with its copy", 0, old + "song.mp3", old + "song.mp3", assets(QStringLiteral("song.mp3"))},
        {"a local file named elsewhere", 0, QStringLiteral("/music/song.mp3"), old + "song.mp3",
         assets(QStringLiteral("song.mp3"))},
        {"a web address", 1, QStringLiteral("http://example.org/song.mp3"), old + "song.mp3",
         QStringLiteral("http://example.org/song.mp3")},
        {"a local file without a copy", 0, QStringLiteral("/music/song.mp3"), QString(),
         QStringLiteral("/music/song.mp3")},
        {"a stored name that names no file", 0, QStringLiteral("/music/.."), old + "song.mp3",
         QStringLiteral("/music/..")},
        {"an empty name", 0, QStringLiteral(""), old + "song.mp3", QStringLiteral("")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same case runs through the audio, video and image kinds in turn, since all three
        // must follow the one rule.
        auto audio = std::make_shared<BWPlayAudioAction>();
        audio->setType(c.type);
        audio->setAudioURL(c.url);
        audio->setAssetsPath(c.assetsPath);
        const auto audio2 = bw::test::roundTrip<BWPlayAudioAction>(audio);
        ASSERT_TRUE(audio2);
        // The archive is written and read under the same project, so a changed address can only
        // come from the reading step.
        EXPECT_EQ(audio2->audioURL(), c.expectedUrl);
        EXPECT_EQ(audio2->assetsPath(), c.assetsPath) << "the assets path itself is never moved";

        auto video = std::make_shared<BWPlayVideoAction>();
        video->setType(c.type);
        video->setVideoURL(c.url);
        video->setAssetsPath(c.assetsPath);
        const auto video2 = bw::test::roundTrip<BWPlayVideoAction>(video);
        ASSERT_TRUE(video2);
        EXPECT_EQ(video2->videoURL(), c.expectedUrl);

        auto image = std::make_shared<BWOpenImageAction>();
        image->setType(c.type);
        image->setImageURL(c.url);
        image->setAssetsPath(c.assetsPath);
        const auto image2 = bw::test::roundTrip<BWOpenImageAction>(image);
        ASSERT_TRUE(image2);
        EXPECT_EQ(image2->imageURL(), c.expectedUrl);
    }

    // Without a current project nothing is moved.
    BWShare::setProject(nullptr);
    auto audio = std::make_shared<BWPlayAudioAction>();
    // The type is left at its initial 0 and the values are those of the first case above, so the
    // absence of a current project is the only reason the path stays put.
    audio->setAudioURL(old + "song.mp3");
    audio->setAssetsPath(old + "song.mp3");
    EXPECT_EQ(bw::test::roundTrip<BWPlayAudioAction>(audio)->audioURL(), old + "song.mp3");
}

TEST_F(PageObjectTest, ConvertedVideosLieInTheAssetsVideosFolder)
{
    struct Case
    {
        const char *url;
        QString expected;
    };
    const QString videos = folder + QStringLiteral("/assets/videos/");
    // Only the last suffix is replaced: my.holiday.avi gives my.holiday.mp4. A leading dot does
    // not start a suffix, so .hidden gives .hidden.mp4. An empty address and one ending in ".."
    // name no file and give no path.
    const Case cases[] = {
        {"/movies/clip.mov", videos + "clip.mp4"},
        {"/movies/clip.mp4", videos + "clip.mp4"},
        {"/movies/my.holiday.avi", videos + "my.holiday.mp4"},
        {"/movies/noextension", videos + "noextension.mp4"},
        {"/movies/.hidden", videos + ".hidden.mp4"},
        {"", QString()},
        {"/movies/..", QString()},
    };
    for (const Case &c : cases) {
        auto action = std::make_shared<BWPlayVideoAction>();
        action->setVideoURL(QString::fromUtf8(c.url));
        EXPECT_EQ(action->pathForConverted(), c.expected) << c.url;
    }
    // The converted path is built from the current project's folder, so without a project there is
    // nothing to build it on and the result is null, not a relative path.
    BWShare::setProject(nullptr);
    BWPlayVideoAction action;
    action.setVideoURL(QStringLiteral("/movies/clip.mov"));
    EXPECT_TRUE(action.pathForConverted().isNull());
}

TEST_F(PageObjectTest, APlayedVideoKeepsTheNameItsConversionGaveIt)
{
    const QString videos = folder + QStringLiteral("/assets/videos/");
    auto action = std::make_shared<BWPlayVideoAction>();
    action->setVideoURL(QStringLiteral("/movies/clip.mov"));
    EXPECT_EQ(action->convertedPath(), videos + "clip.mp4") << "nothing recorded: by the video's own name";
    EXPECT_FALSE(bw::test::archiveOf(action).contains("<key>convertedFile</key>")) << "stored as before";

    // The setter is given a full path but keeps only its last part. The folder is added again from
    // the current project whenever convertedPath() is asked for, and 1_clip.mp4 now wins over the
    // clip.mp4 derived from the video's own name.
    action->setConvertedFile(videos + "1_clip.mp4");
    EXPECT_EQ(action->convertedFile(), QStringLiteral("1_clip.mp4"));
    EXPECT_EQ(std::static_pointer_cast<BWPlayVideoAction>(action->copy())->convertedFile(),
              QStringLiteral("1_clip.mp4"));
    // Stored as a name only, found in the folder the book is read from.
    const QByteArray stored = bw::test::archiveOf(action);
    const QString moved = bw::test::makeTempFolder(QStringLiteral("moved")) + QStringLiteral("/Book");
    // The order matters: the archive is made while the project lies in its first folder, and the
    // path changes before reading. A stored absolute path would still point to the first folder
    // here.
    project->setPath(moved);
    const auto read = bw::test::unarchive<BWPlayVideoAction>(stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->convertedPath(), moved + QStringLiteral("/assets/videos/1_clip.mp4"));
    const auto climbing = bw::test::unarchive<BWPlayVideoAction>(
        bw::test::archiveOf(bw::test::partial(QStringLiteral("BWPlayVideoAction"), [](KeyedArchiver &c) {
            // The name ".." refers to a folder and not to a file, so joining it to the videos
            // folder would lead out of it. The reader drops it and the action is left with no
            // recorded name.
            c.encodeString(QStringLiteral("convertedFile"), QStringLiteral(".."));
        })));
    ASSERT_TRUE(climbing);
    EXPECT_TRUE(climbing->convertedFile().isNull()) << "a stored name that is no file name is not taken";
}

TEST_F(PageObjectTest, GoToPageFollowsItsPageOrKeepsItsNumber)
{
    struct Case
    {
        const char *what;
        int pageNumber;
        std::function<void(BWProject &)> change;
        int expected;
    };
    // Each case has ten pages. Moving page 5 to the front gives 1, and removing page 1 turns 5
    // into 4. When the held page itself is removed, there is no new position and the number stays
    // 5. The numbers 11, 12 and -3 match no page and stay as they are, while 0 is taken as the
    // first page and so becomes 3 when that page moves there.
    const Case cases[] = {
        {"page 5 moved to the front", 5, [](BWProject &p) { movePage(p, 5, 1); }, 1},
        {"page 1 moved behind page 5", 5, [](BWProject &p) { movePage(p, 1, 5); }, 4},
        {"another page moved", 5, [](BWProject &p) { movePage(p, 8, 9); }, 5},
        {"page 5 removed", 5,
         [](BWProject &p) {
             p.beginUpdatePageOrder();
             p.removePage(p.pages()[4]);
             p.endUpdatePageOrder();
         },
         5},
        {"an earlier page removed", 5,
         [](BWProject &p) {
             p.beginUpdatePageOrder();
             p.removePage(p.pages()[0]);
             p.endUpdatePageOrder();
         },
         4},
        {"a number beyond the book", 12, [](BWProject &p) { movePage(p, 10, 1); }, 12},
        {"one past the last page", 11, [](BWProject &p) { movePage(p, 10, 1); }, 11},
        {"the last page", 10, [](BWProject &p) { movePage(p, 10, 1); }, 1},
        {"page 0 follows the first page", 0, [](BWProject &p) { movePage(p, 1, 3); }, 3},
        {"a negative number", -3, [](BWProject &p) { movePage(p, 1, 3); }, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The project is shared by all cases of the loop, so the pages changed by the previous
        // case are thrown away and ten new ones are made.
        project->pages().clear();
        addPages(10);
        auto action = std::make_shared<BWGotoPageAction>();
        action->setPageNumber(c.pageNumber);
        // Nothing here calls the action itself. It learns of the change only through the begin and
        // end notifications, so it must exist before the change runs.
        c.change(*project);
        EXPECT_EQ(action->pageNumber(), c.expected);
        EXPECT_EQ(action->page(), nullptr) << "the page is let go after the change";
    }
}

TEST_F(PageObjectTest, GoToPageCopiesFollowOnTheirOwn)
{
    addPages(10);
    auto source = std::make_shared<BWGotoPageAction>();
    source->setPageNumber(5);
    auto copy = std::dynamic_pointer_cast<BWGotoPageAction>(source->copy());
    ASSERT_TRUE(copy);

    // Source and copy both have number 5 and both must arrive at 1, which shows that the copy
    // listens for itself and does not depend on its source.
    movePage(*project, 5, 1);
    EXPECT_EQ(source->pageNumber(), 1);
    EXPECT_EQ(copy->pageNumber(), 1);

    // A number different from the source's lets the next move be followed by the copy alone.
    copy->setPageNumber(10);
    source.reset(); // its observation ends with it
    // If the destroyed source were still registered, this update would call into a dead object.
    // Page 10 moves to place 2, and the copy follows it.
    movePage(*project, 10, 2);
    EXPECT_EQ(copy->pageNumber(), 2);

    // A page that disappears while held is not kept alive by the action.
    project->beginUpdatePageOrder();
    std::weak_ptr<BWPage> held = project->pages()[1];
    // The copy has number 2, so at the begin it took the page at index 1. The shared pointer from
    // lock() lasts only for this statement; keeping it in a variable would hold the page alive and
    // defeat the check below.
    EXPECT_EQ(copy->page(), held.lock());
    project->pages().erase(project->pages().begin() + 1);
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(copy->page(), nullptr);
    // With its page gone, the action has nothing to look up at the end and keeps its last number.
    project->endUpdatePageOrder();
    EXPECT_EQ(copy->pageNumber(), 2);
}

TEST_F(PageObjectTest, GoToPageWithoutPagesOrProjectHoldsNothing)
{
    auto action = std::make_shared<BWGotoPageAction>();
    action->setPageNumber(1);
    // There is no page for number 1 to refer to, so the begin must leave the action empty-handed
    // without reaching into the empty list, and the end must leave the number alone.
    project->beginUpdatePageOrder();
    EXPECT_EQ(action->page(), nullptr);
    project->endUpdatePageOrder();
    EXPECT_EQ(action->pageNumber(), 1);

    addPages(2);
    BWShare::setProject(nullptr);
    // The notifications are posted by hand because there is no current project to start the
    // update. The action still receives them and has to cope with finding no project.
    bw::NotificationCenter::defaultCenter().post(bw::notes::BeginUpdatePageOrder);
    EXPECT_EQ(action->page(), nullptr);
    bw::NotificationCenter::defaultCenter().post(bw::notes::EndUpdatePageOrder);
    EXPECT_EQ(action->pageNumber(), 1);
}

// ---- what actions remember for the next new action ----------------------------

TEST_F(PageObjectTest, WebLinkAndGoToPageActionsRememberTheirFieldsTheOthersNothing)
{
    // The settings are application-wide, so the test starts from a fresh record to keep values
    // left by earlier tests out of the comparisons. The instance is fetched after the reset, as
    // one fetched before might be the old record.
    BWGlobalConfig::reset();
    const BWGlobalConfigPtr remembered = BWGlobalConfig::getInstance();

    BWWeblinkAction web;
    web.setLinkURL(QStringLiteral("https://example.com/issue-4"));
    web.setTarget(QStringLiteral("_parent"));
    // saveConfig() puts the fields into the record in memory only. Writing the record to disk is a
    // separate step, which the file check below confirms has not happened.
    web.saveConfig();
    BWGotoPageAction go;
    go.setPageNumber(12);
    go.saveConfig();
    EXPECT_EQ(remembered->defaultWeblinkURL(), QStringLiteral("https://example.com/issue-4"));
    EXPECT_EQ(remembered->defaultWeblinkTarget(), QStringLiteral("_parent"));
    EXPECT_EQ(remembered->defaultGotoPageNumber(), 12);
    EXPECT_FALSE(QFileInfo::exists(BWGlobalConfig::pathForConfig())) << "saving the file is the page object's part";

    BWWeblinkAction nextWeb;
    nextWeb.loadConfig();
    EXPECT_EQ(nextWeb.linkURL(), QStringLiteral("https://example.com/issue-4"));
    EXPECT_EQ(nextWeb.target(), QStringLiteral("_parent"));
    BWGotoPageAction nextGo;
    nextGo.loadConfig();
    EXPECT_EQ(nextGo.pageNumber(), 12);

    // The other kinds neither remember nor recall anything.
    const QByteArray before = remembered->archiveData();
    for (int i = 0; i < BWAction::numberOfActions(); ++i) {
        const QString className = BWAction::classNameOfAction(i);
        if (className == QLatin1String("BWWeblinkAction") || className == QLatin1String("BWGotoPageAction"))
            continue;
        SCOPED_TRACE(className.toStdString());
        const BWActionPtr action = BWAction::create(className);
        // Type 1 differs from the initial 0, so a loadConfig() that put the type back to its
        // starting value would be caught.
        action->setType(1);
        const QByteArray fields = test::archiveOf(action);
        action->saveConfig();
        action->loadConfig();
        EXPECT_EQ(test::archiveOf(action), fields);
        EXPECT_EQ(action->type(), 1);
    }
    EXPECT_EQ(remembered->archiveData(), before);

    // A go-to-page action recalls the number of a fresh record: 0, the first page.
    BWGlobalConfig::reset();
    // A new go-to-page action starts at 1, so reading 0 afterwards proves that loadConfig() took
    // the number from the record.
    BWGotoPageAction fresh;
    fresh.loadConfig();
    EXPECT_EQ(fresh.pageNumber(), 0);
    // The last reset keeps this test's record from reaching the tests that run after it in the
    // same process.
    BWGlobalConfig::reset();
}
