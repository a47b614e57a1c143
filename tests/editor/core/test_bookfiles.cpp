// The files a book names travel with it: a new book gets a gallery, a sound, a video,
// a button and a picture action, is saved under a new name, the untitled folder is
// emptied as the next start does, and the book opened again finds every file in its
// own folder; the book published from it holds every file its data files name.
#include "editortesting.h"

#include "editor/core/propertyeditor.h"
#include "editor/core/requests.h"
#include "import/videoimport.h"
#include "model/action.h"
#include "model/entity.h"
#include "model/importers.h"
#include "model/projectconfig.h"
#include "publishing/export.h"
#include "publishing/publishexport.h"

#include "../../import/clips.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace bw::test;
using bw::ui::ScriptedUi;

namespace {

// Runs what a property page does for the object being added, as the editor's modal window.
ScriptedUi::BeforeModal editing(const std::function<void(bw::props::Session &)> &work)
{
    return [work](bw::ui::ModalWindow &window) {
        auto &editor = dynamic_cast<BWPropertyEditor &>(window);
        bw::props::Session session(editor.entity);
        work(session);
    };
}

// Every file an object names, by what names it.
QStringList filesOf(BWProject &p)
{
    QStringList out;
    for (const auto &entity : p.allEntities())
        entity->forEachFile([&out](QString &path) {
            if (!path.isEmpty())
                out << path;
        });
    for (const auto &video : p.videos())
        out << video->importedPath() << video->importedPosterPath();
    return out;
}

// Every "url", "source", "destination" and "icon" attribute below content/ in the book's data files.
QStringList namedInData(const QString &book)
{
    QStringList out;
    QDirIterator it(book + QStringLiteral("/data"), {QStringLiteral("*.xml")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            for (const auto &attribute : xml.attributes()) {
                const QString value = attribute.value().toString();
                if (value.startsWith(QLatin1String("content/")))
                    out << QFileInfo(file.fileName()).fileName() + QLatin1Char(' ') + value;
            }
        }
        EXPECT_FALSE(xml.hasError()) << file.fileName().toStdString();
    }
    return out;
}

} // namespace

TEST(EditorBookFiles, ANewBookSavedUnderANewNameKeepsEveryFileAfterTheUntitledFolderIsEmptied)
{
    const QString sources = makeTempFolder(QStringLiteral("book-files"));
    const QString page = sources + QStringLiteral("/page.png");
    ASSERT_TRUE(makePicture(page, QSize(300, 400), Qt::yellow));
    QStringList pictures;
    for (const char *name : {"one.png", "two.png", "three.png"}) {
        pictures << sources + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(makePicture(pictures.back(), QSize(64, 48), Qt::blue));
    }
    const QString sound = sources + QStringLiteral("/harbour.mp3");
    ASSERT_TRUE(QFile::copy(clipPath(Clip::SoundOnly), sound));
    const QString clip = sources + QStringLiteral("/boats.mp4");
    ASSERT_TRUE(QFile::copy(clipPath(Clip::SilentMp4), clip));

    EditorBook book;
    const QString untitled = book.project->path();
    ASSERT_EQ(QFileInfo(untitled).fileName(), QStringLiteral("Untitle Project"));
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    book.project->addImage(page);
    book.project->addImage(page);
    book.editor.updateEntitys();
    book.editor.gotoPage(0);

    // A gallery of three pictures, chosen in its property page.
    ui.planModal(1, editing([&](bw::props::Session &session) {
                     auto &gallery = dynamic_cast<BWGallery &>(*session.entity());
                     QStringList copies;
                     for (const QString &picture : pictures)
                         copies << session.importFile(picture);
                     bw::props::GalleryList(gallery).add(copies);
                 }));
    book.editor.addGallery();
    // A sound on the first page.
    ui.planOpen(QStringList{sound});
    ui.planModal(1);
    book.editor.addAudio();
    // A video copied in as it is, with its poster.
    ui.planModal(1, editing([&](bw::props::Session &session) {
                     auto &video = dynamic_cast<BWVideo &>(*session.entity());
                     video.setConvertEnable(false);
                     video.setVideoFile(clip);
                     BWVideoImport import;
                     import.setSource(clip);
                     import.setIsNeedConvert(false);
                     import.setDest(video.pathForDest());
                     ASSERT_TRUE(import.doImport());
                     const QDeadlineTimer deadline(20000);
                     while (import.isRunning() && !deadline.hasExpired())
                         QThread::msleep(10);
                     video.setImportedFile(import.dest());
                 }));
    book.editor.addVideo();
    // A button with its default picture that opens one of the pictures in a window.
    ui.planModal(1, editing([&](bw::props::Session &session) {
                     auto image = std::make_shared<BWOpenImageAction>();
                     image->setImageURL(pictures[0]);
                     image->setAssetsPath(session.importFile(pictures[0]));
                     session.entity()->setAction(image);
                 }));
    book.editor.addButton();

    ASSERT_EQ(book.project->gallerys().size(), 1u);
    ASSERT_EQ(book.project->gallerys()[0]->imageList().size(), 3u);
    ASSERT_EQ(book.project->audios().size(), 1u);
    ASSERT_EQ(book.project->videos().size(), 1u);
    ASSERT_EQ(book.project->buttons().size(), 1u);
    for (const QString &file : filesOf(*book.project)) {
        if (!file.startsWith(sources) && !file.contains(QLatin1String("/resources/"))) {
            EXPECT_TRUE(file.startsWith(untitled + QStringLiteral("/assets/"))) << file.toStdString();
        }
    }

    // Saved under a new name; the program's untitled folder is emptied as at the next start.
    const QString places = makeTempFolder(QStringLiteral("harbour"));
    ui.planSave(places + QStringLiteral("/Harbour"));
    ASSERT_TRUE(book.editor.saveDocument());
    const QString package = places + QStringLiteral("/Harbour.bwp");
    const QString folder = package + QStringLiteral("/Harbour");
    const QByteArray archive = readFile(package + QStringLiteral("/Harbour.bwp"));
    EXPECT_FALSE(archive.contains(untitled.toUtf8())) << "the archive names no file of the untitled folder";
    EXPECT_FALSE(archive.contains("/resources/")) << "nor a picture of the program's own";
    for (const QString &file : filesOf(*book.project))
        EXPECT_TRUE(file.startsWith(folder + QLatin1Char('/')) || file.startsWith(sources)
                    || file.contains(QLatin1String("/resources/")))
            << "the saved book works with its own files: " << file.toStdString();
    BWShare::setCopyEntity(nullptr);
    auto restarted = std::make_shared<BWProject>();
    ASSERT_EQ(restarted->path(), untitled);
    ASSERT_TRUE(QDir(untitled + QStringLiteral("/assets")).isEmpty());
    // The user's own files are gone too: the book lives on its own copies.
    ASSERT_TRUE(QDir(sources).removeRecursively());

    BWShare::setProject(restarted);
    book.editor.setProject(restarted);
    ASSERT_TRUE(book.editor.loadDocumentWithPathString(package));
    BWProject &reopened = *restarted;
    ASSERT_EQ(reopened.gallerys().size(), 1u);
    const QStringList files = filesOf(reopened);
    EXPECT_GE(files.size(), 10);
    for (const QString &file : files)
        EXPECT_TRUE(QFileInfo(file).isFile() && file.startsWith(folder + QStringLiteral("/assets/")))
            << "every object's file is the book's own: " << file.toStdString();

    // Published from there, the book holds every file its data files name.
    const QString dest = makeTempFolder(QStringLiteral("harbour-out"));
    reopened.config()->setPdfDPI(36);
    reopened.config()->setEnableSearch(false);
    reopened.config()->setEnableDownloadOffline(false);
    BWExportManage manage;
    manage.addAllFlashExport(&reopened);
    manage.addExport(
        BWPublishTemplateExport::publishTemplateExportWith(&reopened, QStringLiteral("Harbour"), dest, true));
    ASSERT_EQ(manage.run(), BWExportManage::Result::Succeeded) << manage.error().toStdString();
    const QString published = dest + QStringLiteral("/Harbour");
    const QStringList named = namedInData(published);
    for (const char *kind : {"slideshow.xml content/images/", "sounds.xml content/audios/",
                             "videos.xml content/videos/", "buttons.xml content/images/"})
        EXPECT_TRUE(std::any_of(named.begin(), named.end(),
                                [kind](const QString &n) { return n.startsWith(QLatin1String(kind)); }))
            << kind << " in " << named.join(QLatin1Char(',')).toStdString();
    for (const QString &entry : named) {
        const QString file = entry.section(QLatin1Char(' '), 1);
        EXPECT_TRUE(QFileInfo(published + QLatin1Char('/') + file).isFile()) << entry.toStdString();
    }
    EXPECT_TRUE(ui.alerts().isEmpty()) << ui.alerts().value(0).messageText.toStdString();
}
