// The steps after the viewer data: the book folder, its offline zip and self-running
// Windows book, the book application, and the web search pages. The zip is read back
// with unzip, a tool we did not write.
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/zip.h"
#include "publishing/export.h"
#include "publishing/initexport.h"
#include "publishing/pagesexport.h"
#include "publishing/publishexport.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// Gives each publishing test a throwaway world: a fake bundle whose Info.plist names the brand, a
// project with a small ready-made viewer folder under template, and an empty destination. A test
// builds the book with publishFolder, runs the later step it is about on the resulting "My Book"
// folder, then checks files, bytes and error text on disk. The later steps work on a book that is
// already there, so publishFolder or an equivalent managed run comes first. The current project
// and the bundle folder are process-wide state that SetUp replaces and TearDown puts back. The web
// search text functions need none of this and are tested without the fixture.
class PublishTest : public ::testing::Test
{
protected:
    // The order matters: setIdentifier writes into the bundle folder, the earlier project must be
    // read before it is replaced, and templatePath needs the project's path to be set. Each
    // template file holds its own name as content, so a mixed-up copy would differ from its
    // source.
    void SetUp() override
    {
        bundle = makeTempFolder(QStringLiteral("pub-bundle"));
        setIdentifier(QStringLiteral("com.bramwick"));
        previous = BWShare::project();
        project = std::make_shared<BWProject>();
        BWShare::setProject(project);
        project->setPath(makeTempFolder(QStringLiteral("pub-project")) + QStringLiteral("/Book"));
        // A prepared viewer folder as the viewer-data steps leave it.
        for (const char *name :
             {"index.html", "index.htmlbak", "main.swf", "fmain.swf", "smain.swf", "html5.html", "html5.js",
              "zoom.html", "data/bookinfo.xml", "content/medium/1.jpg", "content/pages/1.jpg", "history/history.js"})
            writeFile(templatePath(QLatin1String(name)), QByteArray("file ") + name);
        dest = makeTempFolder(QStringLiteral("pub-dest"));
    }

    // Project and bundle folder live outside the fixture object, so without this the next test in
    // the same process would start with this test's settings.
    void TearDown() override
    {
        BWShare::setProject(previous);
        Bundle::setFolderForTesting(QString());
    }

    // Switches the brand, and may be called again in the middle of a test. The plist is written
    // before the folder is handed to Bundle, so a read from then on finds the new identifier. The
    // identifier goes into the XML unescaped and must therefore hold no markup characters.
    void setIdentifier(const QString &identifier)
    {
        writeFile(bundle + QStringLiteral("/Info.plist"),
                  QStringLiteral("<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>%1</string>"
                                 "</dict></plist>")
                      .arg(identifier)
                      .toUtf8());
        Bundle::setFolderForTesting(bundle);
    }

    // Path inside the project's viewer folder, the source that the publishing steps copy from.
    QString templatePath(const QString &relative) const
    {
        return project->path() + QStringLiteral("/template/") + relative;
    }
    // Path inside the published book: "index.html" gives dest/My Book/index.html, and no argument
    // gives the book folder itself without a trailing slash. It follows dest, which one test
    // changes, and the folder name must match the title the tests pass to the steps.
    QString bookPath(const QString &relative = {}) const
    {
        return dest + QStringLiteral("/My Book") + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }

    // Runs the book folder step alone, outside a manager. The step object dies on return, so its
    // message is copied to the error member first; this happens on success too, which replaces the
    // text of an earlier failure.
    bool publishFolder(bool mobile)
    {
        BWPublishTemplateExport step(project.get(), QStringLiteral("My Book"), dest, mobile);
        const bool ok = step.doExport();
        error = step.error();
        return ok;
    }

    QString bundle;
    QString dest;
    // Message of the latest publishFolder call; some tests also pass it to helpers that report
    // through a string pointer.
    QString error;
    std::shared_ptr<BWProject> project;
    // The project that was current before SetUp, kept so that TearDown can restore it.
    std::shared_ptr<BWProject> previous;
};

// Lists the archive's entry names one per line, folders with a trailing slash, in the order of the
// zip's central directory. A failed unzip is recorded with EXPECT because ASSERT cannot be used in
// a function that returns a value; the caller then goes on with whatever was printed.
QStringList unzipList(const QString &zip)
{
    QByteArray out;
    EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, &out), 0) << out.constData();
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Both kinds of book go to the same destination, so the second pass also replaces the first book.
// As the mobile one comes last, its extra files can only have been put there by its own pass.
TEST_F(PublishTest, BookFolderDropsWhatOnlyThePreviewNeeds)
{
    for (const bool mobile : {false, true}) {
        ASSERT_TRUE(publishFolder(mobile)) << error.toStdString();
        for (const char *name : {"fmain.swf", "smain.swf", "index.htmlbak"})
            EXPECT_FALSE(QFileInfo::exists(bookPath(QLatin1String(name)))) << name;
        for (const char *name : {"index.html", "main.swf", "data/bookinfo.xml", "content/pages/1.jpg"})
            EXPECT_TRUE(QFileInfo::exists(bookPath(QLatin1String(name)))) << name;
        // One comparison covers both directions: these entries must be missing when mobile is
        // false and present when it is true.
        for (const char *name : {"content/medium", "html5.html", "html5.js", "zoom.html"})
            EXPECT_EQ(QFileInfo::exists(bookPath(QLatin1String(name))), mobile) << name << " mobile " << mobile;
    }
}

// Covers the rule that guards the user's data: an existing folder is replaced only if what it
// holds came from publishing. A refusal must name the file that caused it and leave the folder
// untouched.
TEST_F(PublishTest, FoldersThatAreNoBookAreNeverRemoved)
{
    // A folder of the user's own stays as it was.
    writeFile(bookPath(QStringLiteral("thesis.txt")), "years of work");
    EXPECT_FALSE(publishFolder(false));
    EXPECT_TRUE(error.contains(QStringLiteral("holds thesis.txt, which is not part of a published book")))
        << error.toStdString();
    EXPECT_EQ(readFile(bookPath(QStringLiteral("thesis.txt"))), QByteArray("years of work"));

    // Nor is a folder that holds the project.
    QStringList keep{project->path()};
    // Replacing the parent would take the project with it, so a folder is refused when it contains
    // a path to keep as well as when it is that path. An absent folder has nothing to lose and is
    // accepted.
    EXPECT_FALSE(publish::mayReplaceBookFolder(QFileInfo(project->path()).absolutePath(), keep, &error));
    EXPECT_FALSE(publish::mayReplaceBookFolder(project->path(), keep, &error));
    EXPECT_TRUE(publish::mayReplaceBookFolder(dest + QStringLiteral("/absent"), keep, &error));

    // Names that do not stand for one folder directly inside the destination. An empty name or "."
    // would mean the destination itself, ".." its parent, "a/b" a deeper folder, and a zero
    // character would cut the path short in system calls.
    for (const QString &name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("a") + QChar(0)}) {
        BWPublishTemplateExport step(project.get(), name, dest, false);
        EXPECT_FALSE(step.doExport()) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(bookPath(QStringLiteral("thesis.txt"))));
    }

    // An earlier published book is replaced as a whole, as publishing left it; one a file was
    // put into afterwards is not.
    QFile::remove(bookPath(QStringLiteral("thesis.txt")));
    ASSERT_TRUE(publishFolder(true));
    // A file missing from the earlier book does not block the replacement, and the new run brings
    // it back. Only an additional file, like the one written below, makes the folder count as the
    // user's.
    ASSERT_TRUE(QFile::remove(bookPath(QStringLiteral("html5.js"))));
    ASSERT_TRUE(publishFolder(true)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(bookPath(QStringLiteral("html5.js"))));
    // The name resembles a published page and lies in a folder that publishing made, so neither
    // the place nor the extension is enough to pass for a published file.
    writeFile(bookPath(QStringLiteral("content/pages/page9.jpg")), "a page the user put there");
    EXPECT_FALSE(publishFolder(true));
    EXPECT_TRUE(error.contains(QStringLiteral("holds content/pages/page9.jpg, which is not part of a published book")))
        << error.toStdString();
    EXPECT_EQ(readFile(bookPath(QStringLiteral("content/pages/page9.jpg"))), QByteArray("a page the user put there"));
    // Hidden entries are listed too, so a temporary or set-aside folder from the successful or the
    // refused runs would show up here.
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"My Book"})
        << "nothing is left beside the book";
}

// Checks the layout of the self-running book: the player, then the zip, then ten digits giving the
// player's length, which is where the zip begins.
TEST_F(PublishTest, OfflineZipAndSelfRunningBook)
{
    // The size has seven digits so that the padding of the trailer can be seen. Replacing two
    // bytes by the two letters that open a Windows program keeps the length at 1234567.
    QByteArray player(1234567, 'P');
    player.replace(0, 2, "MZ");
    writeFile(bundle + QStringLiteral("/Rastelon.exe"), player);
    ASSERT_TRUE(publishFolder(false));
    // The second run starts with the first run's zip and program already in the offline folder,
    // which lies inside the folder being packed. Without an exclusion the archive would grow with
    // every publish.
    for (int run = 0; run < 2; ++run) {
        BWPublishOfflineExport step(project.get(), QStringLiteral("My Book"), dest, true);
        ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    }
    const QString zip = bookPath(QStringLiteral("offline/My Book.zip"));
    const QStringList entries = unzipList(zip);
    EXPECT_TRUE(entries.contains(QStringLiteral("index.html")));
    EXPECT_TRUE(entries.contains(QStringLiteral("main.swf")));
    EXPECT_TRUE(entries.contains(QStringLiteral("data/")));
    // The offline folder itself is listed although its content is left out, which is why the loop
    // below lets the bare "offline/" entry through.
    EXPECT_TRUE(entries.contains(QStringLiteral("offline/")));
    for (const QString &entry : entries)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("offline/")) && entry != QStringLiteral("offline/"))
            << "the second run packed the first one's files: " << entry.toStdString();

    const QByteArray exe = readFile(bookPath(QStringLiteral("offline/My Book.exe")));
    const QByteArray zipBytes = readFile(zip);
    // The sizes must add up exactly before the slices below mean anything: 1234567 bytes of
    // player, the zip, and 10 bytes of trailer. The length 1234567 is padded with three zeros to
    // "0001234567".
    ASSERT_EQ(exe.size(), player.size() + zipBytes.size() + 10);
    EXPECT_EQ(exe.right(10), QByteArray("0001234567"));
    EXPECT_TRUE(exe.startsWith(player));
    EXPECT_EQ(exe.mid(player.size(), zipBytes.size()), zipBytes);

    // Without the player the step fails and leaves no program with a bad trailer.
    QFile::remove(bundle + QStringLiteral("/Rastelon.exe"));
    // A program from the two earlier runs is still on disk here, so the step must also take away
    // the old one when it fails, not merely avoid writing a new one.
    BWPublishOfflineExport missing(project.get(), QStringLiteral("My Book"), dest, true);
    EXPECT_FALSE(missing.doExport());
    EXPECT_TRUE(missing.error().contains(QStringLiteral("Rastelon.exe"))) << missing.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(bookPath(QStringLiteral("offline/My Book.exe"))));
    // Under the other branding the other player is taken.
    setIdentifier(QStringLiteral("com.kestrova"));
    EXPECT_TRUE(BWPublishOfflineExport::playerPath().endsWith(QStringLiteral("/OstrelPlayer.exe")));
}

// Runs the steps together in a manager, where the zip is filled while the pictures are still being
// made. The result must match what the same steps would give one after another, apart from the
// order in which the data lies in the file.
TEST_F(PublishTest, ThePicturesMadeInARunGoIntoTheZipAsTheyAreMade)
{
    QByteArray player(4321, 'P');
    player.replace(0, 2, "MZ");
    writeFile(bundle + QStringLiteral("/Rastelon.exe"), player);
    // Pages of different sizes, whose pictures may well be done out of order.
    const QString pictures = makeTempFolder(QStringLiteral("pub-picture"));
    // The large picture is the first page and the small one the second, so the second may be
    // finished earlier. The order check further down would then catch entries written in order of
    // completion.
    ASSERT_TRUE(makePicture(pictures + QStringLiteral("/big.png"), QSize(2400, 1800), Qt::green));
    ASSERT_TRUE(makePicture(pictures + QStringLiteral("/small.png"), QSize(40, 30), Qt::blue));
    ASSERT_TRUE(project->addDoc(pictures + QStringLiteral("/big.png")));
    ASSERT_TRUE(project->addDoc(pictures + QStringLiteral("/small.png")));
    const QString name = project->pages()[0]->name();
    const QString second = project->pages()[1]->name();
    const QString destParent = dest;
    // Two levels that do not exist yet, so the run has to create both. The parent is remembered to
    // check that a cancelled run takes them away again.
    dest += QStringLiteral("/new/place"); // made by the run
    // Builds the same three steps for both managers, in the order pictures, book folder, offline
    // files. It captures by reference, so it uses the changed dest.
    const auto addSteps = [&](BWExportManage &manager) {
        manager.addExport(std::make_unique<BWFlashPagesExport>(project.get()));
        manager.addExport(
            BWPublishTemplateExport::publishTemplateExportWith(project.get(), QStringLiteral("My Book"), dest, false));
        manager.addExport(
            BWPublishOfflineExport::publishOfflineExportWith(project.get(), QStringLiteral("My Book"), dest, true));
    };
    {
        BWExportManage cancelled;
        addSteps(cancelled);
        // Cancelling before the run starts makes the outcome independent of timing. The
        // destination is inspected while the manager still exists, so the clean-up has to be done
        // by run itself and not by a destructor.
        cancelled.cancel();
        EXPECT_EQ(cancelled.run(), BWExportManage::Result::Cancelled);
        EXPECT_EQ(QDir(destParent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "a run that put nothing into the destination leaves no folder it made";
    }
    BWExportManage manager;
    addSteps(manager);
    ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();

    // The zip's first entries are the run's pictures, in page order; the medium ones stay
    // out, as the book folder has no medium pictures.
    const QString zip = bookPath(QStringLiteral("offline/My Book.zip"));
    const QByteArray zipBytes = readFile(zip);
    QStringList first;
    // Walks the local headers from the start of the file, because unzip would show the directory's
    // order and not the order in which the data was written. A header has 30 fixed bytes, followed
    // by the name, an extra field and the packed data. The jump needs the packed size to stand in
    // the header itself, not in a record after the data.
    for (qsizetype at = 0; first.size() < 4 && at + 30 <= zipBytes.size();) {
        // Reads a little-endian number by starting at its last byte. For the two bytes 0x2C 0x01
        // the value is first 1, then 1 * 256 + 44 = 300. The cast to quint8 keeps bytes above 127
        // from being sign-extended and spoiling the higher bits.
        const auto field = [&](int offset, int bytes) {
            quint32 value = 0;
            for (int i = bytes - 1; i >= 0; --i)
                value = value << 8 | quint8(zipBytes.at(at + offset + i));
            return qsizetype(value);
        };
        first << QString::fromUtf8(zipBytes.mid(at + 30, field(26, 2)));
        at += 30 + field(26, 2) + field(28, 2) + field(18, 4);
    }
    EXPECT_EQ(first, (QStringList{QStringLiteral("content/pages/%1.jpg").arg(name),
                                  QStringLiteral("content/thumbs/%1.jpg").arg(name),
                                  QStringLiteral("content/pages/%1.jpg").arg(second),
                                  QStringLiteral("content/thumbs/%1.jpg").arg(second)}));
    // Everything else as a zip made afresh from the book folder (but the offline files) lists it.
    const QString fresh = makeTempFolder(QStringLiteral("pub-fresh")) + QStringLiteral("/fresh.zip");
    // The comparison archive is made outside the book folder, so it cannot pack itself.
    ASSERT_TRUE(zip::create(fresh, bookPath(), &error)) << error.toStdString();
    const QStringList entries = unzipList(zip);
    QStringList freshEntries = unzipList(fresh);
    // The record of what publishing wrote comes last, after the zip.
    freshEntries.removeIf([](const QString &e) {
        return (e.startsWith(QStringLiteral("offline/")) && e != QStringLiteral("offline/"))
               || e == QLatin1String(publish::kManifestName);
    });
    // Lists are compared in order, so the directory at the end of the zip must follow the order of
    // a fresh archive even though the data of the run's pictures comes first.
    EXPECT_EQ(entries, freshEntries);
    EXPECT_TRUE(entries.contains(QStringLiteral("content/thumbs/%1.jpg").arg(name)));
    EXPECT_FALSE(entries.contains(QStringLiteral("content/medium/%1.jpg").arg(name)));
    QByteArray out;
    // Listing reads just the directory; this unpacks every entry in memory and compares its
    // checksum, which would reveal wrong sizes or offsets from the early writing.
    EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &out), 0) << out.constData();
    // The player has 4321 bytes, so six zeros fill the trailer up to ten digits.
    EXPECT_EQ(readFile(bookPath(QStringLiteral("offline/My Book.exe"))), player + zipBytes + "0000004321");
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"My Book"})
        << "no early file is left in the destination";
}

// Checks whether a published file shares its storage with the working file. Sharing saves a copy,
// but a later edit of the working file would then change the published book as well.
TEST_F(PublishTest, TheBookFolderCopiesTheWorkingFilesUnlessTheyAreThrownAwayAfterTheRun)
{
    const QString pictures = makeTempFolder(QStringLiteral("pub-picture"));
    ASSERT_TRUE(makePicture(pictures + QStringLiteral("/photo.png"), QSize(800, 600), Qt::green));
    ASSERT_TRUE(project->addDoc(pictures + QStringLiteral("/photo.png")));
    const QString name = project->pages()[0]->name();
    // The run's pictures go into the book folder as they are made, the files that were there
    // before with the rest of the folder.
    const QStringList made{QStringLiteral("content/pages/%1.jpg").arg(name),
                           QStringLiteral("content/medium/%1.jpg").arg(name),
                           QStringLiteral("content/thumbs/%1.jpg").arg(name)};
    const QStringList before{QStringLiteral("content/pages/1.jpg"), QStringLiteral("index.html")};
    struct Case
    {
        const char *what;
        bool links;
    };
    for (const Case &c : {Case{"the editor's publish", false}, Case{"a scratch project's publish", true}}) {
        SCOPED_TRACE(c.what);
        // The pictures of the previous case are removed so that this run has to make them again;
        // otherwise they would count as files that were there before.
        for (const QString &picture : made)
            QFile::remove(templatePath(picture));
        BWExportManage manager;
        manager.addExport(std::make_unique<BWFlashPagesExport>(project.get()));
        auto bookFolder =
            BWPublishTemplateExport::publishTemplateExportWith(project.get(), QStringLiteral("My Book"), dest, true);
        // Has to be set before the step is moved into the manager, since the local pointer is
        // empty afterwards.
        bookFolder->setLinksWorkingFiles(c.links);
        manager.addExport(std::move(bookFolder));
        ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();
        for (const QString &file : made + before) {
            // Working files must survive the run in both cases. Equal content alone cannot tell a
            // copy from a link, so the identity of the files on disk is compared as well.
            ASSERT_TRUE(QFileInfo::exists(templatePath(file))) << file.toStdString();
            EXPECT_EQ(readFile(bookPath(file)), readFile(templatePath(file))) << file.toStdString();
            EXPECT_EQ(fileOnDisk(bookPath(file)).sameFile(fileOnDisk(templatePath(file))), c.links)
                << file.toStdString();
        }
        if (!c.links) {
            // The project keeps its working pictures: one changed in place leaves the book as it was.
            const QByteArray published = readFile(bookPath(made[0]));
            // ReadWrite overwrites the first seven bytes without replacing the file, so a link
            // would pass the change on. Closing flushes the write before the book's picture is
            // read again.
            QFile working(templatePath(made[0]));
            ASSERT_TRUE(working.open(QIODevice::ReadWrite));
            ASSERT_EQ(working.write("changed"), 7);
            working.close();
            EXPECT_EQ(readFile(bookPath(made[0])), published);
        }
    }
}

// Uses a small fake application with an executable and a link, the two things a plain copy of file
// contents would lose.
TEST_F(PublishTest, BookApplicationCarriesTheWholeViewerFolder)
{
    const QString app = bundle + QStringLiteral("/BramwickPlayer.app");
    writeFile(app + QStringLiteral("/Contents/Info.plist"), "<plist/>");
    writeFile(app + QStringLiteral("/Contents/MacOS/player"), "#!/bin/sh\n");
    QFile::setPermissions(app + QStringLiteral("/Contents/MacOS/player"),
                          QFile::permissions(app + QStringLiteral("/Contents/MacOS/player")) | QFile::ExeOwner);
    // The link is relative to its own folder. Once copied it must lead into the new application,
    // whereas an absolute one would still point at the bundle.
    ASSERT_TRUE(QFile::link(QStringLiteral("MacOS/player"), app + QStringLiteral("/Contents/current")));
    ASSERT_TRUE(publishFolder(false));
    const QString made = bookPath(QStringLiteral("offline/My Book.app"));
    // The second run meets a finished application at the target. Copying into it instead of
    // replacing it would put the player's folder inside the first copy.
    for (int run = 0; run < 2; ++run) {
        BWPublishAppExport step(project.get(), QStringLiteral("My Book"), dest);
        ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(made + QStringLiteral("/BramwickPlayer.app"))) << "no copy nested in the first";
    EXPECT_TRUE(QFileInfo(made + QStringLiteral("/Contents/MacOS/player")).isExecutable());
    EXPECT_EQ(QFileInfo(made + QStringLiteral("/Contents/current")).symLinkTarget(),
              made + QStringLiteral("/Contents/MacOS/player"));
    // The list includes files that the non-mobile book folder does not have, such as fmain.swf and
    // content/medium, so the content must come from the project's template folder and not from the
    // published book.
    for (const char *name : {"index.html", "data/bookinfo.xml", "content/medium/1.jpg", "fmain.swf", "html5.html"})
        EXPECT_TRUE(QFileInfo::exists(made + QStringLiteral("/Contents/Resources/template/") + QLatin1String(name)))
            << name;

    // The store edition unpacks its zipped player.
    setIdentifier(QStringLiteral("com.bramwick.professional"));
    const QString staging = makeTempFolder(QStringLiteral("pub-zip"));
    QString why;
    // The player is put one level down in the staging folder, so that the archive holds
    // BramwickPlayer.app as its top entry rather than the bare Contents folder.
    ASSERT_TRUE(BWFlashInitExport::copyFolder(app, staging + QStringLiteral("/BramwickPlayer.app"), &why));
    QFile::remove(staging + QStringLiteral("/BramwickPlayer.app/Contents/current")); // zips hold no links
    ASSERT_TRUE(zip::create(bundle + QStringLiteral("/BramwickPlayer.app.zip"), staging, &why)) << why.toStdString();
    // With the unpacked player gone, the step can succeed only by way of the zip.
    QDir(app).removeRecursively();
    BWPublishAppExport store(project.get(), QStringLiteral("My Book"), dest);
    ASSERT_TRUE(store.doExport()) << store.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(made + QStringLiteral("/Contents/Info.plist")));
    EXPECT_TRUE(QFileInfo::exists(made + QStringLiteral("/Contents/Resources/template/index.html")));
    // Neither the zip nor a folder used for unpacking may stay beside the finished application,
    // not even as a hidden entry.
    EXPECT_EQ(
        QDir(bookPath(QStringLiteral("offline"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("My Book.app")});
}

// Exact strings are compared because the functions edit HTML as text, where a changed space or
// quote would go unnoticed in a looser check.
TEST(WebSearchPages, ReplacementsOfTheIndexPage)
{
    const QString index = QStringLiteral(
        "<link href=\"history/history.css\"><script src=\"AC_OETags.js\"></script><script src=\"history/history.js\">"
        "</script>BWRunViewer(\"src\", \"main?page=3\"); BWRunViewer(\"src\", \"main?page=4\"); "
        "BWRunViewer(\"src\", \"main?page=3\");<param name=\"movie\" value=\"main.swf\" />"
        "<a href=\"html5.html?page=2\">x</a></body>");
    // Page 7 is made from an index that opens at page 3. Both calls with page=3 become page=7, and
    // page=4 stays. The html5 link counts from zero, so page=2 becomes page=6. Paths gain "../"
    // because the page lies one folder deeper. The text itself contains the searched pattern,
    // which must come out escaped but not renumbered.
    const QString page =
        BWPublishWebSearchExport::pageText(index, 7, 3, QStringLiteral("a < b & \"src\", \"main?page=3\""));
    EXPECT_EQ(
        page,
        QStringLiteral(
            "<link href=\"../history/history.css\"><script src=\"../AC_OETags.js\"></script><script "
            "src=\"../history/history.js\"></script>BWRunViewer(\"src\", \"../main?page=7\"); BWRunViewer(\"src\", "
            "\"main?page=4\"); BWRunViewer(\"src\", \"../main?page=7\");<param name=\"movie\" "
            "value=\"../main.swf?page=7\" /><a href=\"../html5.html?page=6\">x</a><noscript> a &lt; b &amp; "
            "&quot;src&quot;, &quot;main?page=3&quot; </noscript> \r\n </body>"));
    // The text is inserted in front of the closing body tag, so an index without one yields a page
    // without the text.
    EXPECT_FALSE(BWPublishWebSearchExport::pageText(QStringLiteral("<p>no end"), 1, 1, QStringLiteral("text"))
                     .contains(QStringLiteral("text")));
    EXPECT_EQ(BWPublishWebSearchExport::summaryText(QStringLiteral("A<B"), {}),
              QStringLiteral("     <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"     "
                             "\"http://www.w3.org/TR/html4/loose.dtd\">     <html>     <head>      <meta "
                             "http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>A&lt;B - "
                             "Summary</title></head>      <body> </body>      </html>"));
    // File names pad the number to four digits, 12 giving page0012.html, while the visible label
    // shows it unpadded.
    EXPECT_TRUE(
        BWPublishWebSearchExport::summaryText(QStringLiteral("B"), {1, 12})
            .contains(QStringLiteral(
                "<a href=\"page0001.html\">B - Page 1</a><br/><a href=\"page0012.html\">B - Page 12</a><br/>")));
}

// The same picture is added three times and still gives three pages, so files are counted by page
// and not by source picture.
TEST_F(PublishTest, WebSearchFolderHasAPagePerBookPage)
{
    const QString picture = makeTempFolder(QStringLiteral("pub-pic")) + QStringLiteral("/p.png");
    makePicture(picture, QSize(40, 30));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(project->addDoc(picture));
    project->pages()[1]->setPdfContentString(QStringLiteral("second <page>"));
    writeFile(templatePath(QStringLiteral("index.html")), "<html><body>src\", \"main?page=1</body></html>");
    ASSERT_TRUE(publishFolder(false));
    // Written after publishing, so it is the web search step that has to clear its folder. The
    // list below would otherwise contain a fifth file.
    writeFile(bookPath(QStringLiteral("WebSearch/old.html")), "from an earlier run");
    BWPublishWebSearchExport step(project.get(), QStringLiteral("My Book"), dest);
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    EXPECT_EQ(QDir(bookPath(QStringLiteral("WebSearch"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("page0001.html"), QStringLiteral("page0002.html"),
                           QStringLiteral("page0003.html"), QStringLiteral("summary.html")}));
    // The second page turns page=1 of the index into page=2 and carries its own text, with the
    // angle brackets escaped, just before the closing body tag.
    EXPECT_EQ(readFile(bookPath(QStringLiteral("WebSearch/page0002.html"))),
              QByteArray(
                  "<html><body>src\", \"../main?page=2<noscript> second &lt;page&gt; </noscript> \r\n </body></html>"));

    // The template still has its index.html, so the failure shows that the step reads the copy in
    // the book folder; the message gives that path.
    QFile::remove(bookPath(QStringLiteral("index.html")));
    BWPublishWebSearchExport missing(project.get(), QStringLiteral("My Book"), dest);
    EXPECT_FALSE(missing.doExport());
    EXPECT_EQ(missing.error(), QStringLiteral("Loading page index error ") + bookPath(QStringLiteral("index.html")));
}
