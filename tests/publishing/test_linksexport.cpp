// hotlinks.xml and buttons.xml: placement, look, and what a click does.
#include "model/action.h"
#include "model/entity.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "publishing/linksexport.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// Puts links or buttons on a small two-page book, runs the export step for them and checks the XML
// it writes and the media files it copies under template/content. A test takes its project from
// twoPageBook, places objects through on(), appends them to the project's lists and then calls
// doExport, so the order of the lists becomes the order of the elements. Fragments of markup are
// compared as raw bytes, while xpath() asks the xmllint program about position and structure. The
// project is also the current one of BWShare, which the next book replaces.
std::shared_ptr<BWProject> twoPageBook()
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(test::makeTempFolder(QStringLiteral("links")) + QStringLiteral("/Book"));
    project->clearTemplate();
    // At 72 DPI one PDF point is one pixel, so the pages measure 600 x 800 pixels and the expected
    // attributes can be worked out by hand.
    project->config()->setPdfDPI(72);
    project->config()->setDefaultLinkText(QString());
    const QString pdf = test::makeTempFolder(QStringLiteral("linkspdf")) + QStringLiteral("/b.pdf");
    test::writeFile(pdf, test::makeMiniPdf({{600, 800}, {600, 800}}));
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function with a
    // return type does not allow. A failure is recorded and the test goes on.
    EXPECT_TRUE(project->addDoc(pdf));
    return project;
}

// Changes the object in place and hands the same pointer back, so that a call can wrap
// make_shared.
template<class T>
std::shared_ptr<T> on(std::shared_ptr<T> object)
{
    object->setPageNumber(0);
    // The frame is in fractions of the spread, here 1200 x 800 pixels. x is 0.625 x 1200 = 750,
    // less the 600 of the empty left half, so 150; y is 0.25 x 800 = 200; the size is 150 x 100.
    object->setFrame(QRectF(0.625, 0.25, 0.125, 0.125)); // page 1
    return object;
}

// The exit code is dropped, so a query that fails shows only as a result that differs from the
// expected text. Trimming removes the line end that xmllint prints.
QString xpath(const QString &file, const QString &expression)
{
    QByteArray out;
    test::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}, &out);
    return QString::fromUtf8(out).trimmed();
}

} // namespace

TEST(LinksExport, AttributesOfEveryActionKind)
{
    auto project = twoPageBook();
    const QString sound = test::makeTempFolder(QStringLiteral("media")) + QStringLiteral("/ding.mp3");
    test::writeFile(sound, "mp3");

    // Each action goes with a fragment its element must contain. The order matters: the XPath
    // checks below count from 1 and ask for the second and the eighth link.
    std::vector<std::pair<BWActionPtr, const char *>> kinds;
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL(QStringLiteral("https://example.org/"));
    kinds.push_back({web, "destination=\"https://example.org/\" target=\"_blank\""});
    auto noAddress = std::make_shared<BWWeblinkAction>();
    // No address at all. The fragment ends in "/>" right after the target, and the count further
    // down shows that the destination attribute is left out, not written empty.
    noAddress->setLinkURL(QString());
    noAddress->setTarget(QStringLiteral("_self"));
    kinds.push_back({noAddress, "target=\"_self\"/>"});
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(2);
    kinds.push_back({go, "destination=\"page:2\""});
    auto mail = std::make_shared<BWEmailAction>();
    mail->setEmail(QStringLiteral("a@b.c"));
    kinds.push_back({mail, "destination=\"mailto:a@b.c\""});
    auto audio = std::make_shared<BWPlayAudioAction>();
    audio->setType(0);
    // A local file: its destination becomes a path inside the book, and the file itself must be
    // copied there, as the last check confirms.
    audio->setAudioURL(sound);
    kinds.push_back({audio, "type=\"audio\" destination=\"content/audios/ding.mp3\""});
    auto webVideo = std::make_shared<BWPlayVideoAction>();
    webVideo->setType(2);
    webVideo->setVideoURL(QStringLiteral("abcdefghijk"));
    kinds.push_back({webVideo, "type=\"video\" youtubeId=\"abcdefghijk\"/>"});
    auto image = std::make_shared<BWOpenImageAction>();
    image->setType(1);
    image->setImageURL(QStringLiteral("https://example.org/i.png"));
    image->setWindowColor(Color::calibratedRGB(1, 0, 0));
    kinds.push_back({image, "type=\"image\" destination=\"https://example.org/i.png\" windowColor=\"#ff0000\""});
    auto message = std::make_shared<BWDisplayMessageAction>();
    message->setHover(true);
    // "]]>" would end a CDATA section early and "<b>" would open an element, so the text has to
    // come back unchanged when the file is parsed.
    message->setMessage(QStringLiteral("Hello <b>]]> there"));
    kinds.push_back({message, "type=\"message-hover\" popupWidth=\"680\" popupHeight=\"500\""});

    for (const auto &[action, expected] : kinds) {
        auto link = on(std::make_shared<BWLink>());
        // With no text here and no default text in the project, the rollover text has to come from
        // the action.
        link->setText(QString());
        link->setAction(action);
        project->links().push_back(link);
    }
    BWFlashWeblinkExport step(project.get());
    ASSERT_TRUE(step.doExport());
    const QString file = project->path() + QStringLiteral("/template/data/hotlinks.xml");
    const QByteArray xml = test::readFile(file);
    QByteArray out;
    // Parsed before the fragments are searched, since a byte search would also succeed in a file
    // whose markup is broken.
    ASSERT_EQ(test::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &out), 0)
        << out.constData();
    for (const auto &[action, expected] : kinds)
        EXPECT_TRUE(xml.contains(expected)) << expected << "\n" << xml.constData();
    EXPECT_TRUE(xml.contains("<hotlink page=\"1\" clickSound=\"true\" pagewidth=\"600\" x=\"150\" y=\"200\""));
    EXPECT_TRUE(xml.contains("rolloverText=\"https://example.org/\"")) << "a web link's address stands in for no text";
    EXPECT_EQ(xpath(file, QStringLiteral("count(/hotlinks/hotlink[2]/@destination)")), QStringLiteral("0"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/hotlinks/hotlink[8])")).trimmed(),
              QStringLiteral("Hello <b>]]> there"));
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/template/content/audios/ding.mp3")));
}

TEST(LinksExport, APlayedVideoIsTheFileItsConversionWrote)
{
    auto project = twoPageBook();
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    // The two clips differ in content, so a copy under the wrong name is noticed.
    test::writeFile(videos + QStringLiteral("clip.mp4"), "the first clip");
    test::writeFile(videos + QStringLiteral("1_clip.mp4"), "the second clip");
    // An action of an earlier book records no name: its file is found by the video's own name.
    auto earlier = std::make_shared<BWPlayVideoAction>();
    earlier->setVideoURL(QStringLiteral("/one/clip.avi"));
    auto renamed = std::make_shared<BWPlayVideoAction>();
    renamed->setVideoURL(QStringLiteral("/two/clip.avi"));
    // Both videos are called clip.avi, so the name alone would lead to clip.mp4 for this one too
    // and play the first clip. The recorded file decides instead.
    renamed->setConvertedFile(videos + QStringLiteral("1_clip.mp4"));
    for (const auto &action : {earlier, renamed}) {
        auto link = on(std::make_shared<BWLink>());
        link->setAction(action);
        project->links().push_back(link);
    }
    BWFlashWeblinkExport step(project.get());
    ASSERT_TRUE(step.doExport());
    const QString file = project->path() + QStringLiteral("/template/data/hotlinks.xml");
    EXPECT_EQ(xpath(file, QStringLiteral("string(/hotlinks/hotlink[1]/@destination)")),
              QStringLiteral("content/videos/clip.mp4"));
    EXPECT_EQ(xpath(file, QStringLiteral("string(/hotlinks/hotlink[2]/@destination)")),
              QStringLiteral("content/videos/1_clip.mp4"));
    const QString content = project->path() + QStringLiteral("/template/content/videos/");
    EXPECT_EQ(test::readFile(content + QStringLiteral("clip.mp4")), "the first clip");
    EXPECT_EQ(test::readFile(content + QStringLiteral("1_clip.mp4")), "the second clip");
}

TEST(ButtonsExport, PicturesAreCopiedWhenNewerAndNoActionMeansNone)
{
    auto project = twoPageBook();
    const QString icon = test::makeTempFolder(QStringLiteral("icons")) + QStringLiteral("/star.png");
    test::makePicture(icon, QSize(8, 8), Qt::yellow);
    auto button = on(std::make_shared<BWButton>());
    button->setIconPath(icon);
    button->setText(QStringLiteral("Go"));
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(2);
    button->setAction(go);
    // Wins over the action set just above: the expected element closes straight after
    // rolloverText, with no destination.
    button->setNoAction(true);
    project->buttons().push_back(button);
    auto offPage = std::make_shared<BWButton>();
    // The book ends at page 2, so this button has no page to land on and the count of elements
    // stays at one.
    offPage->setPageNumber(8);
    project->buttons().push_back(offPage);

    BWFlashButtonExport step(project.get());
    ASSERT_TRUE(step.doExport());
    const QString file = project->path() + QStringLiteral("/template/data/buttons.xml");
    const QByteArray xml = test::readFile(file);
    EXPECT_TRUE(xml.contains("<button page=\"1\" pagewidth=\"600\" x=\"150\" y=\"200\" width=\"150\" height=\"100\" "
                             "rollover=\"none\" image=\"content/images/star.png\" rolloverText=\"Go\"/>"))
        << xml.constData();
    EXPECT_EQ(xml.count("<button "), 1) << "an object off the book is not written";

    const QString copy = project->path() + QStringLiteral("/template/content/images/star.png");
    const QDateTime first = QFileInfo(copy).lastModified();
    // Longer than a second, so that a second copy would show a different time even where file
    // times are kept in whole seconds.
    QThread::msleep(1100);
    ASSERT_TRUE(BWFlashButtonExport(project.get()).doExport());
    EXPECT_EQ(QFileInfo(copy).lastModified(), first) << "an unchanged picture is not copied again";
    // Writing the icon again makes it newer than its copy, which is what brings about the next
    // copy.
    test::makePicture(icon, QSize(16, 16), Qt::red);
    ASSERT_TRUE(BWFlashButtonExport(project.get()).doExport());
    EXPECT_NE(QFileInfo(copy).lastModified(), first);
}
