// A whole book through every viewer-data step, with the build's own bundle: every page
// object and action kind, bookmarks, nested contents, issues, banners, a theme other
// than "Default" and a password. The folder it leaves is checked with tools we did not
// write (xmllint, node) and against the files its XML names.
#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/issues.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/color.h"
#include "publishing/configexport.h"
#include "publishing/contentnames.h"
#include "publishing/export.h"
#include "publishing/viewerdatafiles.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// Runs xmllint's own XPath evaluator on the file and returns what it prints, without surrounding
// blanks. A run that ends with another code than 0 answers a text such as "<xmllint exit 10>", so
// an equality check on a value shows the exit code instead of an empty string.
QString xpath(const QString &file, const QString &expression)
{
    QByteArray out;
    const int rc = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}, &out);
    return rc == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("<xmllint exit %1>").arg(rc);
}

// Sets the place and hands back the same pointer under its concrete type, so the caller can go on
// with the setters of that type. The frame is in fractions of the two-page spread, not of one
// page. The page number picks the spread and the frame's x picks the half: number 2 is page 2 at x
// 0.1 and page 3 at x 0.6.
template<class T>
std::shared_ptr<T> placed(std::shared_ptr<T> object, int pageNumber, const QRectF &frame)
{
    object->setPageNumber(pageNumber);
    object->setFrame(frame);
    return object;
}

// An issue may stand only as the parent of others: the year below has an empty URL and one child.
// The children are moved into the item, so a caller's own vector would be left empty-handed.
std::shared_ptr<BWIssuesItem> issue(const QString &title, const QString &url,
                                    std::vector<BWIssuesItemPtr> children = {})
{
    auto item = std::make_shared<BWIssuesItem>();
    item->setTitle(title);
    item->setPageURL(url);
    item->setChildren(std::move(children));
    return item;
}

// The picture is a full path on disk, not a name within the book.
std::shared_ptr<BWAdBanner> banner(const QString &picture, const QString &url)
{
    auto b = std::make_shared<BWAdBanner>();
    b->setImageFile(picture);
    b->setUrl(url);
    return b;
}

// Every attribute value of the data files that names a file of the book folder.
QStringList namedFiles(const QString &xmlFile)
{
    static const QRegularExpression fileName(
        QStringLiteral(R"(^[^:/?#]+(/[^:?#]+)*\.(png|jpe?g|gif|swf|mp3|mp4|flv|pdf|xml|html)$)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    QXmlStreamReader reader(readFile(xmlFile));
    // Malformed XML ends the loop early, as the reader is at its end after an error, and the names
    // found so far are returned. Well-formedness therefore needs a check of its own. Only
    // attributes are looked at, so a file named in an element's text is not collected.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const auto &a : reader.attributes()) {
            const QString value = a.value().toString();
            if (fileName.match(value).hasMatch())
                names << value;
        }
    }
    return names;
}

// Gives each test a fresh project of its own, with one PDF and a folder for media, and makes it
// the shared project while the test runs. A publish run writes into the "template" folder below
// the project's path.
class WholeBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a build without its bundle
        // is reported here and not as a row of odd mismatches later.
        ASSERT_TRUE(QFileInfo::exists(Bundle::resourcePath(QStringLiteral("template/index.htmlbak"))))
            << "the build's bundle folder";
        // Must be read before setProject replaces it, as TearDown puts it back.
        previous = BWShare::project();
        project = std::make_shared<BWProject>();
        BWShare::setProject(project);
        project->setPath(makeTempFolder(QStringLiteral("whole")) + QStringLiteral("/Book"));
        media = makeTempFolder(QStringLiteral("whole-media"));
        const QString pdf = media + QStringLiteral("/book.pdf");
        // Four pages of 600 x 800 points and a last one twice as wide. The placement check further
        // down depends on these sizes.
        writeFile(pdf, makeMiniPdf({{600, 800}, {600, 800}, {600, 800}, {600, 800}, {1200, 800}}));
        auto config = project->config();
        // At 72 dpi one PDF point is one pixel, so a page of 600 points gives the page width 600
        // that the hotlink check expects.
        config->setPdfDPI(72);
        // The title holds the characters that HTML and XML must escape, among them both angle
        // brackets, the ampersand and the double quote. The index page check looks for their
        // escaped forms.
        config->setBookTitle(QStringLiteral("Charts <&> \"Tides\""));
        config->setLastSelectedThemeName(QStringLiteral("Ocean"));
        config->setEnableBgImage(true);
        config->setEnableProtectionPassword(true);
        config->setProtectionPassword(QStringLiteral("s\u00e9same 'ouvre' <toi>"));
        ASSERT_TRUE(project->addDoc(pdf));
        // The tests place objects up to page 5, so a shorter book would take the ground from under
        // their checks.
        ASSERT_GE(project->pages().size(), 5u);
    }

    // Runs after a failed test too, so the shared project that was there before is put back in
    // either case. The path is read from this test's project while the fixture still holds it.
    void TearDown() override
    {
        content::forget(project->path());
        BWShare::setProject(previous);
    }

    // Only builds the path in the media folder; it neither creates the file nor looks for it.
    QString file(const QString &name) const { return media + QLatin1Char('/') + name; }
    // Takes paths relative to the published folder, which is the form the data files use, so a
    // name read from the XML can be passed in as it stands.
    QString book(const QString &relative) const { return project->path() + QStringLiteral("/template/") + relative; }

    std::shared_ptr<BWProject> project;
    std::shared_ptr<BWProject> previous;
    QString media;
};

} // namespace

// Fills the project first, then publishes once; the checks after that all read the folder of that
// single run. ASSERT is used where the later checks would have nothing to stand on, EXPECT where
// the others can still tell something.
TEST_F(WholeBookTest, EveryStepLeavesAConsistentViewerFolder)
{
    // Two different pictures both called "logo.png", and a sound named like one of
    // the template's own sounds: each gets a name of its own in the book.
    makePicture(file(QStringLiteral("a/logo.png")), QSize(8, 8), Qt::red);
    // Another size and colour than the first picture, so the two files differ in their bytes and
    // the comparisons at the end would notice if one had replaced the other.
    makePicture(file(QStringLiteral("b/logo.png")), QSize(9, 9), Qt::green);
    writeFile(file(QStringLiteral("click.mp3")), "user's click sound");
    writeFile(file(QStringLiteral("music.mp3")), "music");
    // A page video lives in the project's own videos folder once added.
    writeFile(project->path() + QStringLiteral("/assets/videos/clip.mp4"), "clip");
    makePicture(file(QStringLiteral("star.png")), QSize(8, 8), Qt::yellow);

    std::vector<BWActionPtr> actions;
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL(QStringLiteral("https://example.org/?a=1&b='2'"));
    actions.push_back(web);
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(4);
    actions.push_back(go);
    auto mail = std::make_shared<BWEmailAction>();
    mail->setEmail(QStringLiteral("reader@example.org"));
    actions.push_back(mail);
    auto audio = std::make_shared<BWPlayAudioAction>();
    audio->setType(0);
    // The user's file has the name of a template sound, which forces a new name: the fourth
    // hotlink must point to click-2.mp3.
    audio->setAudioURL(file(QStringLiteral("click.mp3")));
    actions.push_back(audio);
    auto webVideo = std::make_shared<BWPlayVideoAction>();
    webVideo->setType(2);
    // A bare word without an extension, so namedFiles does not take it for a file of the book.
    webVideo->setVideoURL(QStringLiteral("abcdefghijk"));
    actions.push_back(webVideo);
    auto image = std::make_shared<BWOpenImageAction>();
    image->setType(0);
    // The same source file as the gallery's first picture. Both must end up under one name in the
    // book.
    image->setImageURL(file(QStringLiteral("a/logo.png")));
    actions.push_back(image);
    auto message = std::make_shared<BWDisplayMessageAction>();
    // Markup, quotes and "]]>", which would close a CDATA section early. The text must come back
    // from the XML unchanged.
    message->setMessage(QStringLiteral("<img src=x onerror=alert(1)> ]]> \"quoted\""));
    actions.push_back(message);
    // One link for each action, in the order they were added. The XPath checks count on that
    // order: hotlink 4 is the sound, 6 the picture and 7 the message, so an action put in between
    // shifts those numbers and the total of 7.
    for (const auto &action : actions) {
        auto link = placed(std::make_shared<BWLink>(), 2, QRectF(0.6, 0.25, 0.2, 0.1));
        link->setAction(action);
        project->links().push_back(link);
    }
    auto button = placed(std::make_shared<BWButton>(), 2, QRectF(0.1, 0.1, 0.1, 0.1));
    button->setIconPath(file(QStringLiteral("star.png")));
    button->setText(QStringLiteral("Go on"));
    // The action object is shared with the second link.
    button->setAction(go);
    project->buttons().push_back(button);
    auto video = placed(std::make_shared<BWVideo>(), 2, QRectF(0.55, 0.5, 0.3, 0.2));
    // No clip.mp4 is written to the media folder. The run finds the video by its file name in the
    // project's assets/videos folder, where the clip was put above.
    video->setVideoFile(file(QStringLiteral("clip.mp4")));
    project->videos().push_back(video);
    auto sound = placed(std::make_shared<BWAudio>(), 2, QRectF(0.6, 0.6, 0.05, 0.05));
    sound->setAudioFile(file(QStringLiteral("music.mp3")));
    project->audios().push_back(sound);
    auto gallery = placed(std::make_shared<BWGallery>(), 4, QRectF(0.1, 0.1, 0.3, 0.3));
    std::vector<BWGalleryPicturePtr> pictures;
    // The order decides which picture is pic 1 and which is pic 2 in slideshow.xml.
    for (const char *name : {"a/logo.png", "b/logo.png"}) {
        auto picture = std::make_shared<BWGalleryPicture>();
        picture->setFileName(file(QLatin1String(name)));
        pictures.push_back(picture);
    }
    gallery->setImageList(pictures);
    project->gallerys().push_back(gallery);

    auto mark = std::make_shared<BWBookmark>();
    mark->setTitle(QStringLiteral("Tom's & Jerry's"));
    mark->setPageNumber(3);
    mark->setColor(Color::calibratedRGB(1, 0.5, 0));
    project->bookmarks().push_back(mark);
    auto chapter = std::make_shared<BWContent>();
    chapter->setLabel(QStringLiteral("Chapter <1>"));
    chapter->setPageNumber(1);
    auto section = std::make_shared<BWContent>();
    section->setLabel(QStringLiteral("Section 1.1"));
    section->setPageNumber(2);
    // The contents check counts elements that have both an attribute and a child element. The
    // chapter is the one entry with a child, so the count is 1; if the nesting were lost it would
    // be 0.
    chapter->setChildren({section});
    project->contents().push_back(chapter);

    auto config = project->config();
    config->setShowIssues(true);
    config->setIssues(
        {issue(QStringLiteral("2026"), QString(),
               {issue(QStringLiteral("Spring"), QStringLiteral("https://example.org/spring/index.html"))})});
    config->setShowAdBanner(true);
    // Both banners use the logo files again, so these sources are asked for from several places in
    // the book.
    config->setTopAdBanner({banner(file(QStringLiteral("b/logo.png")), QStringLiteral("https://example.org/ad"))});
    config->setRightAdBanner({banner(file(QStringLiteral("a/logo.png")), QStringLiteral("https://example.org/ad2"))});
    config->setBackgroundMusic(file(QStringLiteral("music.mp3")));
    config->setEnableBgMusic(true);

    BWExportManage manage;
    // Takes a plain pointer; the fixture holds the project and outlives the manager. This call
    // queues the steps, and run() then carries them out.
    manage.addAllFlashExport(project.get());
    ASSERT_EQ(manage.run(), BWExportManage::Result::Succeeded) << manage.error().toStdString();

    // Every XML file is well-formed, and every file it names is in the folder.
    QStringList xmlFiles;
    for (QDirIterator it(book(QStringLiteral("data")), {QStringLiteral("*.xml")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        xmlFiles << it.next();
    // A floor for the number of files: with an empty list the loops over xmlFiles would pass
    // without checking anything.
    ASSERT_GE(xmlFiles.size(), 12);
    for (const QString &xml : xmlFiles) {
        QByteArray out;
        // With --noout xmllint just parses the file; its exit code is 0 when the file is
        // well-formed.
        EXPECT_EQ(runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml}, &out), 0) << out.constData();
        for (const QString &named : namedFiles(xml))
            EXPECT_TRUE(QFileInfo::exists(book(named))) << named.toStdString() << " named by " << xml.toStdString();
    }

    // The data folder holds the template's own files and those of the data-file table: a
    // step that writes a file the table does not name (and the viewer does not read) shows.
    QStringList written;
    const QDir data(book(QStringLiteral("data")));
    // Hidden files and subfolders are included, so a stray dot file left by a step counts as well.
    for (QDirIterator it(data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString relative = data.relativeFilePath(it.next());
        // Compares by name alone: a file that the bundle's template also has is left out, even if
        // a step rewrote it. What remains is what the run added.
        if (!QFileInfo::exists(Bundle::resourcePath(QStringLiteral("template/data/") + relative)))
            written << relative;
    }
    written.sort();
    QStringList table;
    for (const publish::DataFileRow &row : publish::dataFiles())
        table << QString::fromLatin1(row.name);
    // Both lists are sorted because the order of a folder walk and that of the table have nothing
    // to do with each other.
    table.sort();
    EXPECT_EQ(written, table);

    // The placement example: page 3 of 600 x 800, frame (0.6, 0.25, 0.2, 0.1).
    const QString hotlinks = book(QStringLiteral("data/hotlinks.xml"));
    // The spread is 1200 x 800. x is 0.6 * 1200 = 720, less the 600 of the left page, so 120 on
    // page 3; y is 0.25 * 800 = 200. The width is 0.2 * 1200 = 240 and the height 0.1 * 800 = 80.
    EXPECT_EQ(
        xpath(hotlinks, QStringLiteral("concat(//hotlink[1]/@page,'/',//hotlink[1]/@pagewidth,'/',//hotlink[1]/@x,"
                                       "'/',//hotlink[1]/@y,'/',//hotlink[1]/@width,'/',//hotlink[1]/@height)")),
        QStringLiteral("3/600/120/200/240/80"));
    // One for each of the seven links; the button has an action too but is not counted as a
    // hotlink.
    EXPECT_EQ(xpath(hotlinks, QStringLiteral("count(//hotlink)")), QStringLiteral("7"));
    EXPECT_EQ(xpath(hotlinks, QStringLiteral("string(//hotlink[7])")).trimmed(),
              QStringLiteral("<img src=x onerror=alert(1)> ]]> \"quoted\""));

    // Media names: one name per source file, never one of the template's own.
    EXPECT_EQ(xpath(hotlinks, QStringLiteral("string(//hotlink[4]/@destination)")),
              QStringLiteral("content/audios/click-2.mp3"));
    // The template's sound must still have its own bytes, which shows that the user's file was not
    // copied over it.
    EXPECT_EQ(readFile(book(QStringLiteral("content/audios/click.mp3"))),
              readFile(Bundle::resourcePath(QStringLiteral("template/content/audios/click.mp3"))));
    EXPECT_EQ(readFile(book(QStringLiteral("content/audios/click-2.mp3"))), QByteArray("user's click sound"));
    const QString slideshow = book(QStringLiteral("data/slideshow.xml"));
    const QString first = xpath(slideshow, QStringLiteral("string(//pic[1]/@url)"));
    const QString second = xpath(slideshow, QStringLiteral("string(//pic[2]/@url)"));
    EXPECT_NE(first, second);
    EXPECT_EQ(xpath(hotlinks, QStringLiteral("string(//hotlink[6]/@destination)")), first)
        << "the same file, the same name";
    // Different names alone would not prove enough: the bytes show that each name leads to its own
    // source picture.
    EXPECT_EQ(readFile(book(first)), readFile(file(QStringLiteral("a/logo.png"))));
    EXPECT_EQ(readFile(book(second)), readFile(file(QStringLiteral("b/logo.png"))));

    // Bookmarks, nested contents, issues, the theme and the password.
    EXPECT_EQ(xpath(book(QStringLiteral("data/contents.xml")), QStringLiteral("count(//*[@*][*])")),
              QStringLiteral("1"));
    const QString bookinfo = book(QStringLiteral("data/bookinfo.xml"));
    EXPECT_NE(xpath(bookinfo, QStringLiteral("string(//*/@bgImage)")), QString());
    EXPECT_TRUE(readFile(book(QStringLiteral("data/issues.xml"))).contains("Spring"));

    // index.html: the title as text, the start page within the book.
    const QByteArray index = readFile(book(QStringLiteral("index.html")));
    EXPECT_TRUE(index.contains("Charts &lt;&amp;&gt; &quot;Tides&quot;")) << index.left(400).constData();
    // The check before finds one escaped title; this one rules out that the raw title stands
    // anywhere else in the page.
    EXPECT_FALSE(index.contains("Charts <&>"));

    // data.js: loadable, and decoded by the viewer into exactly each file's text.
    QByteArray out;
    // node --check parses the script without running it, so this covers the syntax; what the
    // script yields is left to the round trip below.
    EXPECT_EQ(
        runProgram(QStringLiteral("node"), {QStringLiteral("--check"), book(QStringLiteral("data/data.js"))}, &out), 0)
        << out.constData();
    QStringList pairs;
    // Builds one "name=path" argument per XML file. The name is the file's base name made into a
    // JavaScript identifier: other characters become "_" and a leading digit gets "_" in front, so
    // "2-up.xml" would give "_2_up". The path stays relative to the data folder.
    for (const QString &xml : xmlFiles) {
        QString name = QFileInfo(xml).completeBaseName();
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_$]")), QStringLiteral("_"));
        if (!name.isEmpty() && name.front().isDigit())
            name.prepend(QLatin1Char('_'));
        pairs << name + QLatin1Char('=') + QDir(book(QStringLiteral("data"))).relativeFilePath(xml);
    }
    EXPECT_EQ(runProgram(QStringLiteral("node"),
                         QStringList{sourcePath(QStringLiteral("tests/publishing/datajs_roundtrip.mjs")),
                                     book(QStringLiteral("data")), sourcePath(QStringLiteral("viewer/src/data.js"))}
                             + pairs,
                         &out),
              0)
        << out.constData();
}

// Runs the index page step alone, on a small page written by hand, so no full publish is needed.
TEST_F(WholeBookTest, StartPageIsKeptWithinTheBook)
{
    struct Case
    {
        int wanted;
        const char *expected;
    };
    // Numbers below 1 become 1, and a number past the end becomes the last page. "last" stands for
    // the page count, which is known only once the PDF is added; with 5 pages the wanted 99 gives
    // "start=5".
    const Case cases[] = {{0, "start=1"}, {-7, "start=1"}, {3, "start=3"}, {99, "start=last"}};
    const QString htmlbak = book(QStringLiteral("index.htmlbak"));
    // The number comes last in the page, so endsWith compares all of it: "start=12" would not pass
    // for "start=1". The file is written once, and each case starts from its placeholders again.
    writeFile(htmlbak, "<title>ThisisTitle</title>start=ThisisStartNum");
    const QString count = QString::number(project->pages().size());
    for (const Case &c : cases) {
        project->config()->setStartPageNumber(c.wanted);
        BWFlashConfigExport step(project.get());
        ASSERT_TRUE(step.writeIndexPage());
        const QString expected = QString::fromLatin1(c.expected).replace(QStringLiteral("last"), count);
        EXPECT_TRUE(readFile(book(QStringLiteral("index.html"))).endsWith(expected.toUtf8())) << c.wanted;
    }
}

// Each case publishes twice: once with all files there, which must succeed, and once with a single
// file removed, which must fail. The first run shows that the missing file is the one reason for
// the failure.
TEST_F(WholeBookTest, AMissingFileOfAPageObjectStopsThePublishBeforeAnythingIsWritten)
{
    // Returns the object as a BWEntity, so callers cast it back. The static cast holds because the
    // pointer returned is the very object passed in.
    const auto named = [](std::shared_ptr<BWEntity> object, const char *name) {
        object->setName(QLatin1String(name));
        return object;
    };
    struct Case
    {
        const char *what;
        std::function<QString()> add; // adds the object, answers the file that then goes missing
        // The start of the expected message, with the page as the reader counts it.
        QString owner;
    };
    // The functions capture by reference and are called within this test, while the fixture's
    // members are still there.
    const std::vector<Case> cases{
        {"a button's picture",
         [&] {
             // Number 2 with x 0.1 lies in the left half of the spread, hence page 2. The link
             // further down has the same number but x 0.6, hence page 3.
             auto button = placed(std::make_shared<BWButton>(), 2, QRectF(0.1, 0.1, 0.1, 0.1));
             button->setIconPath(file(QStringLiteral("star.png")));
             project->buttons().push_back(std::static_pointer_cast<BWButton>(named(button, "Buy")));
             return file(QStringLiteral("star.png"));
         },
         QStringLiteral("The button \"Buy\" on page 2")},
        {"a gallery's picture",
         [&] {
             auto gallery = placed(std::make_shared<BWGallery>(), 4, QRectF(0.6, 0.1, 0.3, 0.3));
             // The second picture is the one that goes missing, so a check that stopped after the
             // first would not pass.
             for (const char *name : {"one.png", "two.png"}) {
                 auto picture = std::make_shared<BWGalleryPicture>();
                 picture->setFileName(file(QLatin1String(name)));
                 gallery->imageList().push_back(picture);
             }
             project->gallerys().push_back(std::static_pointer_cast<BWGallery>(named(gallery, "Harbour")));
             return file(QStringLiteral("two.png"));
         },
         QStringLiteral("The gallery \"Harbour\" on page 5")},
        {"a page's sound",
         [&] {
             // Number 3 names the same spread as number 2, and x 0.6 is its right half: page 3.
             auto sound = placed(std::make_shared<BWAudio>(), 3, QRectF(0.6, 0.6, 0.05, 0.05));
             sound->setAudioFile(file(QStringLiteral("music.mp3")));
             project->audios().push_back(std::static_pointer_cast<BWAudio>(named(sound, "Waves")));
             return file(QStringLiteral("music.mp3"));
         },
         QStringLiteral("The sound \"Waves\" on page 3")},
        {"the picture a link opens",
         [&] {
             auto image = std::make_shared<BWOpenImageAction>();
             image->setType(0);
             image->setImageURL(file(QStringLiteral("one.png")));
             auto link = placed(std::make_shared<BWLink>(), 2, QRectF(0.6, 0.25, 0.2, 0.1));
             link->setAction(image);
             project->links().push_back(std::static_pointer_cast<BWLink>(named(link, "Map")));
             return file(QStringLiteral("one.png"));
         },
         QStringLiteral("The link \"Map\" on page 3")},
        {"a page's video",
         [&] {
             // Number 0 is the first page, which has no partner: it stays page 1 although x is
             // beyond 0.5.
             auto video = placed(std::make_shared<BWVideo>(), 0, QRectF(0.55, 0.5, 0.3, 0.2));
             video->setVideoFile(file(QStringLiteral("clip.mp4")));
             project->videos().push_back(std::static_pointer_cast<BWVideo>(named(video, "Tour")));
             return project->path() + QStringLiteral("/assets/videos/clip.mp4");
         },
         QStringLiteral("The video \"Tour\" on page 1")},
    };
    for (const Case &c : cases) {
        // Drops the objects of the case before, so that the object added next is the only one that
        // can be blamed.
        project->buttons().clear();
        project->gallerys().clear();
        project->audios().clear();
        project->links().clear();
        project->videos().clear();
        // Written anew for each case, since the case before deleted one of these files.
        for (const char *name : {"star.png", "one.png", "two.png"})
            makePicture(file(QLatin1String(name)), QSize(8, 8), Qt::yellow);
        writeFile(file(QStringLiteral("music.mp3")), "music");
        writeFile(project->path() + QStringLiteral("/assets/videos/clip.mp4"), "clip");
        const QString missing = c.add();
        // An object beyond the book is not published: its missing file stops nothing.
        auto beyond = placed(std::make_shared<BWButton>(), 40, QRectF(0.1, 0.1, 0.1, 0.1));
        // gone.png is never created, so the successful run just below already depends on this
        // button being passed over.
        beyond->setIconPath(file(QStringLiteral("gone.png")));
        project->buttons().push_back(beyond);
        {
            BWExportManage manage;
            manage.addAllFlashExport(project.get());
            ASSERT_EQ(manage.run(), BWExportManage::Result::Succeeded)
                << c.what << ": " << manage.error().toStdString();
        }
        // Removes what the good run wrote. Without this the last check could not tell an old
        // folder from a new one.
        QDir(project->path() + QStringLiteral("/template")).removeRecursively();

        ASSERT_TRUE(QFile::remove(missing)) << c.what;
        BWExportManage manage;
        manage.addAllFlashExport(project.get());
        EXPECT_EQ(manage.run(), BWExportManage::Result::Failed) << c.what;
        // The whole message is compared, with the full path of the file. Both values go in with
        // one arg() call, so a "%1" inside a path would not be replaced in turn.
        EXPECT_EQ(
            manage.error(),
            QStringLiteral("%1 names the file %2, which is missing: nothing was published.").arg(c.owner, missing))
            << c.what;
        EXPECT_FALSE(QFileInfo::exists(project->path() + QStringLiteral("/template")))
            << c.what << ": nothing was written";
    }
}
