// videos.xml, sounds.xml and slideshow.xml with their media files.
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "publishing/mediaexport.h"

#include "support/failingcopies.h"
#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// Checks the steps that write videos.xml, sounds.xml and slideshow.xml together with the media
// files they copy. A test starts from book(), which also becomes the current project of BWShare,
// adds media to the project's lists, with placed() for those that need a spot on a page, and runs
// the step. It then reads the XML through data() and looks for the copies under template/content.
// Video sources are looked up in the project's assets/videos folder, and a source that is not
// there does not fail the step. The last test moves the data folder to a tiny disk to see a write
// fail.
std::shared_ptr<BWProject> book()
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(test::makeTempFolder(QStringLiteral("media")) + QStringLiteral("/Book"));
    project->clearTemplate();
    // Makes a PDF point one pixel, so the pages are 600 x 800 pixels and a spread is 1200 wide.
    project->config()->setPdfDPI(72);
    const QString pdf = test::makeTempFolder(QStringLiteral("mediapdf")) + QStringLiteral("/m.pdf");
    test::writeFile(pdf, test::makeMiniPdf({{600, 800}, {600, 800}}));
    EXPECT_TRUE(project->addDoc(pdf));
    return project;
}

// x is a parameter because it decides the page: 0.625 x 1200 = 750 lies in the right half, 150
// pixels into page 1, while 0.125 gives 150, in the left half of the first spread, where there is
// no page.
template<class T>
std::shared_ptr<T> placed(std::shared_ptr<T> object, double x = 0.625)
{
    object->setPageNumber(0);
    object->setFrame(QRectF(x, 0.25, 0.125, 0.125));
    return object;
}

// Only builds the path, so it may name a file that no step has written yet.
QString data(const BWProject &p, const char *file)
{
    return p.path() + QStringLiteral("/template/data/") + QLatin1String(file);
}

} // namespace

TEST(MediaExport, VideosWebAndLocal)
{
    auto project = book();
    auto web = placed(std::make_shared<BWVideo>());
    web->setIsYouTube(true);
    // For a web video this field holds the id and not a path; the id is written as youtubeId and
    // no file is copied for it.
    web->setVideoFile(QStringLiteral("abcdefghijk"));
    web->setAutoPlay(true);
    project->videos().push_back(web);
    // A web video whose click plays another web video: one youtubeId on the element.
    auto clickPlays = placed(std::make_shared<BWVideo>());
    clickPlays->setIsYouTube(true);
    clickPlays->setVideoFile(QStringLiteral("ownvideo_id"));
    auto other = std::make_shared<BWPlayVideoAction>();
    other->setType(2);
    // This id must not reach the element as a second youtubeId: XML forbids the same attribute
    // twice, and the xmllint run below would fail.
    other->setVideoURL(QStringLiteral("otherclipid"));
    clickPlays->setAction(other);
    project->videos().push_back(clickPlays);
    auto local = placed(std::make_shared<BWVideo>());
    // The movie itself does not exist. The step takes the converted clip.mp4 from assets/videos,
    // found by the movie's name with the new ending.
    local->setVideoFile(QStringLiteral("/movies/clip.mov"));
    local->setConvertEnable(true);
    test::writeFile(project->path() + QStringLiteral("/assets/videos/clip.mp4"), "mp4");
    project->videos().push_back(local);
    project->videos().push_back(placed(std::make_shared<BWVideo>(), 0.125)); // left of page 1: not written

    BWFlashVideoExport step(project.get());
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    const QByteArray xml = test::readFile(data(*project, "videos.xml"));
    // The position comes from the frame set in placed(). The fragment stops at showControl= and so
    // leaves its value open.
    EXPECT_TRUE(xml.contains("<video page=\"1\" pagewidth=\"600\" x=\"150\" y=\"200\" width=\"150\" height=\"100\" "
                             "youtubeId=\"abcdefghijk\" autoPlay=\"true\" autoRepeat=\"false\" showControl="))
        << xml.constData();
    EXPECT_TRUE(xml.contains("url=\"content/videos/clip.mp4\""));
    // Four videos were added, and the one in the empty left half is missing from the file.
    EXPECT_EQ(xml.count("<video "), 3);
    EXPECT_EQ(test::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), data(*project, "videos.xml")}),
              0);
    // Runs from the video's own id to the end of the element, so nothing of the click action can
    // stand between or behind.
    EXPECT_TRUE(xml.contains(
        "youtubeId=\"ownvideo_id\" autoPlay=\"false\" autoRepeat=\"false\" showControl=\"true\" type=\"video\"/>"))
        << xml.constData();
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/template/content/videos/clip.mp4")));

    // A local video whose file is gone is still written: there is nothing to copy.
    QFile::remove(project->path() + QStringLiteral("/assets/videos/clip.mp4"));
    // The copy of the first run goes too, so that the second run starts with neither source nor
    // copy.
    QFile::remove(project->path() + QStringLiteral("/template/content/videos/clip.mp4"));
    BWFlashVideoExport missing(project.get());
    EXPECT_TRUE(missing.doExport()) << "copy-if-newer does nothing for a missing source";
}

TEST(MediaExport, AVideoPublishesTheFileItsImportWrote)
{
    auto project = book();
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    test::writeFile(videos + QStringLiteral("clip.mp4"), "the first clip");
    test::writeFile(videos + QStringLiteral("1_clip.mp4"), "the second clip");
    // A video of an earlier book records no name: its file is found by its own name.
    auto earlier = placed(std::make_shared<BWVideo>());
    earlier->setVideoFile(QStringLiteral("/one/clip.mov"));
    project->videos().push_back(earlier);
    auto renamed = placed(std::make_shared<BWVideo>());
    renamed->setVideoFile(QStringLiteral("/two/clip.mov"));
    // Without this record the name clip.mov would lead to clip.mp4, the file of the other video.
    renamed->setImportedFile(videos + QStringLiteral("1_clip.mp4"));
    project->videos().push_back(renamed);

    BWFlashVideoExport step(project.get());
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    const QByteArray xml = test::readFile(data(*project, "videos.xml"));
    // The folder in the searched text matters: a bare "clip.mp4" would also be found inside
    // "1_clip.mp4".
    const qsizetype first = xml.indexOf("url=\"content/videos/clip.mp4\"");
    const qsizetype second = xml.indexOf("url=\"content/videos/1_clip.mp4\"");
    EXPECT_GE(first, 0) << xml.constData();
    // indexOf gives -1 for a missing text, so being greater than first also proves that the second
    // address is there.
    EXPECT_GT(second, first) << xml.constData();
    const QString content = project->path() + QStringLiteral("/template/content/videos/");
    EXPECT_EQ(test::readFile(content + QStringLiteral("clip.mp4")), "the first clip");
    EXPECT_EQ(test::readFile(content + QStringLiteral("1_clip.mp4")), "the second clip");

    // A recorded file that is not there is never stood in for by another video's file.
    QFile::remove(videos + QStringLiteral("1_clip.mp4"));
    // clip.mp4 is still in the folder and fits this video's name, which makes it the tempting
    // substitute. The XML must go on naming 2_clip.mp4, and no such file may appear in the book.
    renamed->setImportedFile(videos + QStringLiteral("2_clip.mp4"));
    BWFlashVideoExport missing(project.get());
    EXPECT_TRUE(missing.doExport()) << "copy-if-newer does nothing for a missing source";
    EXPECT_FALSE(QFileInfo::exists(content + QStringLiteral("2_clip.mp4")));
    EXPECT_TRUE(test::readFile(data(*project, "videos.xml")).contains("url=\"content/videos/2_clip.mp4\""));
}

TEST(MediaExport, SoundsFollowTheSettings)
{
    auto project = book();
    const QString song = test::makeTempFolder(QStringLiteral("songs")) + QStringLiteral("/song.mp3");
    test::writeFile(song, "mp3");
    auto sound = std::make_shared<BWAudio>();
    // A page sound has no frame. Its page number is written as it stands, without the placement
    // that videos go through.
    sound->setPageNumber(2);
    sound->setAudioFile(song);
    sound->setRepeat(true);
    project->audios().push_back(sound);
    // Three switches and the music go in; expected is a piece of sounds.xml. The line breaks and
    // the indentation in it are part of the comparison.
    struct Case
    {
        bool audio, bgMusic, flip;
        QString music;
        const char *expected;
    };
    // The last two rows show that the background element stays enabled without a sound inside,
    // once because no music is set and once because background music is off although a song is
    // given. Turning the flip sound off also drops its url, while the click sound keeps its own.
    const Case cases[] = {
        {true, true, false, song, "<background enable=\"true\">\n        <sound url=\"content/audios/song.mp3\"/>"},
        {false, true, true, QStringLiteral(""), "<sound url=\"content/audios/\"/>"},
        {true, true, true, QString(),
         "<background enable=\"true\"/>\n    <flipping enable=\"true\" url=\"content/audios/turn.mp3\"/>"},
        {true, false, false, song,
         "<background enable=\"true\"/>\n    <flipping enable=\"false\"/>\n    <click enable=\"true\" "
         "url=\"content/audios/click.mp3\"/>"},
    };
    for (const Case &c : cases) {
        // All four settings are written in each round, because the rounds share one project and
        // would otherwise inherit values from the row before.
        project->config()->setEnableAudio(c.audio);
        project->config()->setEnableBgMusic(c.bgMusic);
        project->config()->setEnableFlipSound(c.flip);
        project->config()->setBackgroundMusic(c.music);
        BWFlashAudioExport step(project.get());
        ASSERT_TRUE(step.doExport());
        const QByteArray xml = test::readFile(data(*project, "sounds.xml"));
        EXPECT_TRUE(xml.contains(c.expected)) << c.expected << "\n" << xml.constData();
        // The sound of page 2 is expected in each round, also in the one with audio turned off.
        EXPECT_TRUE(xml.contains(
            "<sound pageNumber=\"2\" repeat=\"true\" controlBar=\"false\" url=\"content/audios/song.mp3\"/>"));
    }
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/template/content/audios/song.mp3")));
}

TEST(MediaExport, GalleriesWithTheirPictures)
{
    auto project = book();
    const QString picture = test::makeTempFolder(QStringLiteral("gal")) + QStringLiteral("/one.jpg");
    test::makePicture(picture, QSize(4, 4));
    auto gallery = placed(std::make_shared<BWGallery>());
    // Written as time="2": the fraction is cut off, where rounding would give 3.
    gallery->setDuration(2.9f);
    // With the background hidden, bgColor is written empty although a colour is set. The second
    // gallery has the same red with the background shown and gets #ff0000.
    gallery->setShowBackground(false);
    gallery->setBackgroundColor(Color::calibratedRGB(1, 0, 0));
    auto pic = std::make_shared<BWGalleryPicture>();
    pic->setFileName(picture);
    // The bare "&" has to become "&amp;" in the attribute, or the file would not parse.
    pic->setUrl(QStringLiteral("https://example.org/?a=1&b=2"));
    gallery->imageList().push_back(pic);
    project->gallerys().push_back(gallery);
    auto withBackground = placed(std::make_shared<BWGallery>());
    withBackground->setShowBackground(true);
    withBackground->setBackgroundColor(Color::calibratedRGB(1, 0, 0));
    project->gallerys().push_back(withBackground);

    BWFlashGalleryExport step(project.get());
    ASSERT_TRUE(step.doExport());
    const QString file = data(*project, "slideshow.xml");
    const QByteArray xml = test::readFile(file);
    EXPECT_TRUE(xml.contains("transition=\"fade\" ctrlBarAlpha=\"0.3\" time=\"2\" bgColor=\"\">")) << xml.constData();
    EXPECT_TRUE(xml.contains("bgColor=\"#ff0000\""));
    EXPECT_TRUE(xml.contains("<pic url=\"content/images/one.jpg\" href=\"https://example.org/?a=1&amp;b=2\"/>"));
    QByteArray out;
    EXPECT_EQ(test::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &out), 0);
    const QString copy = project->path() + QStringLiteral("/template/content/images/one.jpg");
    // Fatal, because the time of a missing file is an invalid date, and two invalid dates would
    // compare equal below.
    ASSERT_TRUE(QFileInfo::exists(copy));
    const QDateTime first = QFileInfo(copy).lastModified();
    QThread::msleep(1100);
    ASSERT_TRUE(BWFlashGalleryExport(project.get()).doExport());
    EXPECT_EQ(QFileInfo(copy).lastModified(), first) << "an unchanged picture is not copied again";
}

TEST(MediaExport, AGalleryOnAFullDiskFailsWithItsTextTheFileAndTheSystemsReason)
{
    auto project = book();
    // Just the data folder lies on the small disk, so it is the write of slideshow.xml that runs
    // out of room.
    const auto disk =
        test::SmallDisk::mountOn(project->path() + QStringLiteral("/template/data"), QStringLiteral("256k"));
    // Ends the test as skipped and not as failed where mounting is not allowed.
    if (!disk)
        GTEST_SKIP() << "no small disk can be mounted here (mount -t tmpfs needs root)";
    project->gallerys().push_back(placed(std::make_shared<BWGallery>()));
    // Run while there is still room, to leave a good file that the failing run could damage.
    ASSERT_TRUE(BWFlashGalleryExport(project.get()).doExport());
    const QString file = data(*project, "slideshow.xml");
    const QByteArray earlier = test::readFile(file);
    ASSERT_TRUE(disk->fill());

    project->gallerys().push_back(placed(std::make_shared<BWGallery>(), 0.25));
    BWFlashGalleryExport step(project.get());
    EXPECT_FALSE(step.doExport());
    // The whole message is compared: the step's own text, the path, then the system's words for a
    // full disk.
    EXPECT_EQ(step.error(), QStringLiteral("Write gallery error: cannot write %1: No space left on device").arg(file));
    EXPECT_EQ(step.info(), step.error());
    // Opening the file for writing in place would have emptied it before the disk ran out, so this
    // holds only if the old file is left alone until the new one is complete.
    EXPECT_EQ(test::readFile(file), earlier) << "the earlier file stays as it was";
}
