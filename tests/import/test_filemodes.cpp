// The files a video import writes, and the book published from them, get the permissions
// the user's umask gives: a web server running as another user can serve the book.
#include "import/clips.h"
#include "import/importtesting.h"
#include "import/videoimport.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "publishing/export.h"
#include "publishing/publishexport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace bw::test;

namespace {

// lstat looks at a link itself, not at its target. The mask drops the file type and keeps the
// permission bits, so a regular file's 0100644 becomes 0644. A missing file gives -1, which equals
// no expected mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the umask for its lifetime.
struct Umask
{
    // umask sets the new mask and returns the old one, which the destructor puts back. The mask
    // belongs to the whole process, so it also holds for threads that write files during the
    // import.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST(FileModes, AConvertedVideoItsPosterAndTheBookPublishedFromThemAreReadableByAll)
{
    // With 022 a new file asked for as 0666 becomes 0644 and a new folder asked for as 0777
    // becomes 0755, the modes expected below.
    const Umask mask(022);
    auto previous = BWShare::project();
    auto project = makeCurrentProject(QStringLiteral("modes"));
    project->setConfig(std::make_shared<BWProjectConfig>());
    project->config()->setPdfDPI(36);
    project->config()->setEnableVectorGraphics(false);
    const QString pictures = makeTempFolder(QStringLiteral("modes-picture"));
    ASSERT_TRUE(makePicture(pictures + QStringLiteral("/page.png"), QSize(300, 400), Qt::green));
    ASSERT_TRUE(project->addDoc(pictures + QStringLiteral("/page.png")));

    // A source only its owner may read, as cameras and downloads often leave them.
    const QString source = makeTempFolder(QStringLiteral("modes-source")) + QStringLiteral("/clip.avi");
    ASSERT_TRUE(QFile::copy(clipPath(Clip::PatternWithSound), source));
    // The source is now 0600. An import that carried the source's permissions over to its result
    // would be caught by the 0644 checks.
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString videos = project->path() + QStringLiteral("/assets/videos");
    std::vector<QString> imported;
    // Both ways of importing are tried: one converts to MP4, the other keeps the AVI file. Each
    // writes its own video and poster.
    for (bool convert : {true, false}) {
        BWVideoImport import;
        import.setSource(source);
        import.setIsNeedConvert(convert);
        import.setDest(videos + (convert ? QStringLiteral("/clip.mp4") : QStringLiteral("/clip.avi")));
        struct End : BWVideoImportDelegate
        {
            // Empty until the import has ended, so that "not yet" differs from "failed".
            std::optional<bool> result;
            void importEnd(bool succeeded) override { result = succeeded; }
        } end;
        import.setDelegate(&end);
        ASSERT_TRUE(import.doImport());
        // doImport only tells whether the import started; the result comes through importEnd while
        // waitFor runs the event loop. The import and its delegate live for one pass of the loop,
        // so the pass must not go on before that.
        ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }));
        ASSERT_TRUE(*end.result) << import.error().toStdString();
        imported.push_back(import.dest());
        EXPECT_EQ(modeOf(import.dest()), 0644) << import.dest().toStdString();
        EXPECT_EQ(modeOf(BWVideoImport::posterPathFor(import.dest())), 0644);
        auto video = std::make_shared<BWVideo>();
        video->setVideoFile(source);
        video->setConvertEnable(convert);
        video->setImportedFile(import.dest());
        video->setFrame(QRectF(0.55, 0.1, 0.4, 0.3));
        project->videos().push_back(video);
    }
    // The book's PDF for download, private to its owner too.
    const QString pdf = pictures + QStringLiteral("/book.pdf");
    ASSERT_TRUE(writeFile(pdf, "%PDF-1.4 stand-in"));
    // This file is 0600 as well, and its copy in the book must still come out as 0644.
    ASSERT_TRUE(QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    project->config()->setShowSaveAsPDF(true);
    project->config()->setEnableDownloadPDFFile(true);
    project->config()->setDownloadPDFFile(pdf);
    // An asset an earlier version left private goes into the book readable by all all the same.
    ASSERT_TRUE(QFile::setPermissions(imported.back(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const QString dest = makeTempFolder(QStringLiteral("modes-dest"));
    BWExportManage manager;
    manager.addAllFlashExport(project.get(), QStringLiteral("My Book"));
    manager.addExport(
        BWPublishTemplateExport::publishTemplateExportWith(project.get(), QStringLiteral("My Book"), dest, false));
    manager.addExport(
        BWPublishOfflineExport::publishOfflineExportWith(project.get(), QStringLiteral("My Book"), dest, false));
    ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();

    const QString book = dest + QStringLiteral("/My Book");
    const QStringList published = QDir(book + QStringLiteral("/content/videos")).entryList(QDir::Files);
    // One MP4 and one AVI file. The AVI asset was made private again after its import, so its 0644
    // below shows that publishing does not copy the mode of an asset.
    EXPECT_EQ(published.size(), 2) << published.join(' ').toStdString();
    for (const QString &name : published)
        EXPECT_EQ(modeOf(book + QStringLiteral("/content/videos/") + name), 0644) << name.toStdString();
    EXPECT_EQ(modeOf(book + QStringLiteral("/offline/My Book.zip")), 0644);
    EXPECT_EQ(modeOf(book + QStringLiteral("/pdf/book.pdf")), 0644);
    int files = 0;
    // Hidden adds the names that start with a dot, and System the links whose target is missing,
    // so the walk leaves out no entry of the book.
    QDirIterator it(book, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int mode = modeOf(path);
        // A link has a mode of its own, 0777 on Linux, which the umask does not govern. This comes
        // before the folder test because isDir follows a link to its target.
        if (it.fileInfo().isSymLink())
            continue;
        if (it.fileInfo().isDir()) {
            // Another user needs the execute bit to enter a folder, not just the read bit.
            EXPECT_EQ(mode, 0755) << path.toStdString();
        } else {
            ++files;
            // 0755 is accepted for files that are meant to be run; it lets everyone read them just
            // as 0644 does.
            EXPECT_TRUE(mode == 0644 || mode == 0755) << path.toStdString() << " " << std::oct << mode;
        }
    }
    // Guards the loop itself: a book that was empty or in another place would pass with no file
    // checked.
    EXPECT_GT(files, 20);
    // The current project is shared by the whole program, so the one from before is put back for
    // the tests that follow.
    BWShare::setProject(previous);
}
