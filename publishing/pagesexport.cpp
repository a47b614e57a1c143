/*
 * Produces the book's pages: the page list, the pictures in three sizes and the text for search,
 * in that order. Pictures are made on a thread pool, one task per page, while the calling thread
 * collects the results in page order, moves the progress on and tells the InPageOrder sinks. The
 * order of the three parts matters: the tasks also load the text of PDF pages, which the search
 * file needs afterwards. If a picture fails, the page list written at the start is removed again.
 */
#include "pagesexport.h"

#include "model/docsource.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "platform/log.h"
#include "platform/pdf.h"
#include "publishing/xmlwriting.h"
#include "publishing/viewerdatafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QXmlStreamWriter>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <vector>

namespace {

// One opened copy of each PDF per rendering thread: documents are not shared between threads.
// A locked file is opened with the password the book's own copy was opened with.
class ThreadDocuments
{
public:
    ThreadDocuments() = default;
    ThreadDocuments(const ThreadDocuments &) = delete;
    ThreadDocuments &operator=(const ThreadDocuments &) = delete;
    // The copies are closed side by side: closing one (its fonts, glyph caches and objects)
    // takes about as long as a page, and one after another they held up the end of the step.
    ~ThreadDocuments()
    {
        // Slots left empty by a failed opening are skipped. blockingMap returns only when all
        // copies are closed, so none outlives this object.
        std::vector<bw::pdf::DocumentPtr> open;
        for (auto &[key, document] : m_documents)
            if (document)
                open.push_back(std::move(document));
        QtConcurrent::blockingMap(open, [](bw::pdf::DocumentPtr &document) { document.reset(); });
    }

    // Answers the calling thread's own copy, opening it on first use, or null when the file cannot
    // be opened. The pointer stays owned by this object and is meant for the thread that asked for
    // it.
    const bw::pdf::Document *get(const QString &path, const QString &password)
    {
        // The thread is part of the key, so two threads drawing from one PDF get two documents,
        // while one thread drawing many pages of it opens it once.
        const std::pair<QThread *, QString> key{QThread::currentThread(), path};
        {
            QMutexLocker lock(&m_mutex);
            // An empty slot from an earlier failure does not count as found, so the next page of
            // that PDF tries to open it again.
            if (const auto found = m_documents.find(key); found != m_documents.end() && found->second)
                return found->second.get();
        }
        // Opened without the lock: the threads open their copies at the same time.
        bw::pdf::DocumentPtr opened = bw::pdf::Document::open(path, password);
        // The lock is needed again because other threads may be inserting into the same map. No
        // one else fills this slot in the meantime, as its key holds the current thread.
        QMutexLocker lock(&m_mutex);
        auto &slot = m_documents[key];
        slot = std::move(opened);
        return slot.get();
    }

private:
    QMutex m_mutex;
    std::map<std::pair<QThread *, QString>, bw::pdf::DocumentPtr> m_documents;
};

// The folder of content/ that holds a page's pictures of that detail.
const char *subfolderOf(int detail)
{
    switch (detail) {
    case BWPage::Medium:
        return "medium";
    case BWPage::Thumbnail:
        return "thumbs";
    default:
        return "pages";
    }
}

} // namespace

// The step count is fixed here from the pages present now: 10 pages give 10 steps, or 20 with
// vector graphics enabled. exportImage advances one step per page for the pictures. A project
// without a config counts as having no vector graphics.
BWFlashPagesExport::BWFlashPagesExport(BWProject *project)
    : BWFlashVectorExport(project, quint32(project->pages().size())
                                       * (project->config() && project->config()->enableVectorGraphics() ? 2 : 1))
{}

bool BWFlashPagesExport::makesPagePictures() const
{
    return true;
}

QString BWFlashPagesExport::templateFolder() const
{
    return project()->path() + QStringLiteral("/template");
}

void BWFlashPagesExport::sourceFiles(std::vector<BWSourceFile> &files) const
{
    // Pictures and movies are drawn from their files; a PDF page from its opened document.
    for (const auto &page : project()->pages())
        if (page->type() == BWPage::MoviePage || page->type() == BWPage::Picture)
            files.push_back({page->fileName(), QStringLiteral("Page %1").arg(page->pageNumber())});
}

// Each part runs only if the one before it succeeded. exportSearchInfo must stay last, since it
// reads text that the tasks of exportImage load.
bool BWFlashPagesExport::doExport()
{
    return exportPageInfo() && exportImage() && exportSearchInfo();
}

// The file whose age decides whether a page's pictures are stale: the PDF for a PDF page, the
// page's own file for the other types.
QString BWFlashPagesExport::sourceFileOf(const BWPage &page)
{
    if (page.type() == BWPage::PdfPage)
        return page.pdfFilePath();
    return page.fileName();
}

// True when the picture is missing, when the source is missing, or when the source is newer. A
// picture made at 10:00 from a file changed at 10:05 is drawn again; equal times count as up to
// date.
bool BWFlashPagesExport::isPageNeedUpdate(const BWPage &page, const QString &picture)
{
    const QFileInfo pictureInfo(picture);
    if (!pictureInfo.exists())
        return true;
    const QFileInfo source(sourceFileOf(page));
    if (!source.exists())
        return true;
    return pictureInfo.lastModified() < source.lastModified();
}

// Writes the page list before any picture is drawn, so the names here are a promise that
// exportImage has to keep by using the same folders and page names.
bool BWFlashPagesExport::exportPageInfo()
{
    const auto &config = project()->config();
    const bool vector = config->enableVectorGraphics();
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("pages"));
    xml.writeAttribute(QStringLiteral("preload"), QStringLiteral("true"));
    // Counts positions in the book from 1, whatever name or number the page itself carries.
    int id = 0;
    for (const auto &page : project()->pages()) {
        xml.writeStartElement(QStringLiteral("page"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(++id));
        // The shadow needs both switches: the page's own and the one for the whole book.
        xml.writeAttribute(QStringLiteral("shadow"), page->gutterShadow() && config->gutterShadow()
                                                         ? QStringLiteral("true")
                                                         : QStringLiteral("false"));
        // A movie page points to its movie, a PDF page to its vector file if those are enabled,
        // and everything else to the full-size JPEG. The thumbnail is a JPEG in all three cases.
        QString source;
        if (page->type() == BWPage::MoviePage)
            source = QStringLiteral("content/pages/page%1.%2")
                         .arg(page->pageNumber())
                         .arg(QFileInfo(page->fileName()).suffix());
        else if (page->type() == BWPage::PdfPage && vector)
            source = QStringLiteral("content/vector/%1.swf").arg(page->name());
        else
            source = QStringLiteral("content/pages/%1.jpg").arg(page->name());
        xml.writeAttribute(QStringLiteral("source"), bw::xml::clean(source));
        xml.writeAttribute(QStringLiteral("thumb"),
                           bw::xml::clean(QStringLiteral("content/thumbs/%1.jpg").arg(page->name())));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    bytes.append('\n');
    QString why;
    if (!bw::xml::writeFileAtomically(bw::publish::dataFilePath(templateFolder(), bw::publish::DataFile::Pages), bytes,
                                      &why))
        return fail(QStringLiteral("Write pages config error"), why);
    return true;
}

// Makes the missing and outdated pictures of all pages. The tasks hold references to locals of
// this function, so every way out after they start must first wait for them to end.
bool BWFlashPagesExport::exportImage()
{
    const QString folder = templateFolder();
    if (!QDir().mkpath(folder + QStringLiteral("/content/pages")))
        return fail(QStringLiteral("Create pages folder error %1")
                        .arg(QStringLiteral("cannot create ") + folder + QStringLiteral("/content/pages")));
    QDir().mkpath(folder + QStringLiteral("/content/thumbs"));
    QDir().mkpath(folder + QStringLiteral("/content/medium"));
    // Vector pages are finished first; if they fail, no picture task is started.
    if (project()->config()->enableVectorGraphics() && !exportVectorPage())
        return false;

    // Every page's pictures as one task; the tasks run on a pool, and the step takes
    // their ends in page order, so counts and texts come as if made one by one.
    QThreadPool pool;
    // Without a positive m_threads the pool takes as many threads as the machine suggests.
    pool.setMaxThreadCount(m_threads > 0 ? m_threads : QThread::idealThreadCount());
    ThreadDocuments documents;
    const auto &pages = project()->pages();
    // Each task answers why its page's pictures could not be made ("" when they were);
    // the first failure stops the tasks that have not started.
    std::atomic<bool> stopped{false};
    std::vector<QFuture<QString>> tasks;
    tasks.reserve(pages.size());
    // The pictures each task made, by detail (read once the task has ended).
    std::vector<std::array<QString, 3>> made(pages.size());
    for (const auto &page : pages) {
        const BWPage *p = page.get();
        // tasks.size() is the index of the current page, as its task has not been added yet.
        std::array<QString, 3> *madeHere = &made[tasks.size()];
        tasks.push_back(QtConcurrent::run(&pool, [this, p, folder, &documents, &stopped, madeHere]() -> QString {
            if (p->type() == BWPage::MoviePage) {
                // A movie that cannot be copied is only logged; the task goes on to the page's
                // pictures.
                QString why;
                if (!copyFileIfNeed(p->fileName(),
                                    QStringLiteral("%1/content/pages/%2.%3")
                                        .arg(folder, p->name(), QFileInfo(p->fileName()).suffix()),
                                    &why))
                    bw::log::write(why);
            }
            // Answers the same empty text as success, which is why the collecting loop checks for
            // cancellation before it looks at a result.
            if (isCancelled() || stopped)
                return QString();
            const bw::pdf::DocumentPtr opened = p->source() ? p->source()->pdfDocument() : nullptr;
            const bw::pdf::Document *document =
                p->type() == BWPage::PdfPage ? documents.get(p->pdfFilePath(), opened ? opened->password() : QString())
                                             : nullptr;
            // The page's text for search is read here, on the thread that holds its PDF open.
            if (document)
                p->loadPdfContentString(document);
            // The pictures that are missing or stale, all from one drawing of the page.
            std::array<QString, 3> wanted;
            for (const int detail : {int(BWPage::Full), int(BWPage::Medium), int(BWPage::Thumbnail)}) {
                const QString file =
                    QStringLiteral("%1/content/%2/%3.jpg").arg(folder, QLatin1String(subfolderOf(detail)), p->name());
                if (isPageNeedUpdate(*p, file))
                    wanted[size_t(detail)] = file;
            }
            if (std::all_of(wanted.begin(), wanted.end(), [](const QString &file) { return file.isEmpty(); }))
                return QString();
            QString why;
            const std::array<bool, 3> saved = p->saveImages(wanted, document, &why);
            // One wanted picture that was not saved fails the whole page, and none of the page's
            // pictures is announced.
            for (size_t detail = 0; detail < wanted.size(); ++detail) {
                if (!wanted[detail].isEmpty() && !saved[detail]) {
                    bw::log::write(QStringLiteral("Cannot make picture %1").arg(wanted[detail]));
                    return QStringLiteral("The picture of page %1 cannot be made: %2").arg(p->pageNumber()).arg(why);
                }
            }
            *madeHere = wanted;
            if (const auto *sinks = pagePictures())
                sinks->announce(bw::publish::PagePictureSink::Timing::AsMade, madePictures(wanted));
            return QString();
        }));
    }
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        // Waits in page order even if later pages finish sooner. If page 3 is ready before page 1,
        // its pictures wait here until pages 1 and 2 have been dealt with.
        tasks[size_t(i)].waitForFinished();
        if (isCancelled()) {
            // Tasks not yet started are dropped and running ones awaited before cancelPoint, as
            // they still use the documents and other locals here.
            pool.clear();
            pool.waitForDone();
            cancelPoint();
        }
        if (const QString failure = tasks[size_t(i)].result(); !failure.isEmpty()) {
            // pages.xml goes too: no book may name a picture that does not exist.
            stopped = true;
            pool.clear();
            pool.waitForDone();
            QFile::remove(bw::publish::dataFilePath(folder, bw::publish::DataFile::Pages));
            return fail(failure);
        }
        if (const auto *sinks = pagePictures())
            sinks->announce(bw::publish::PagePictureSink::Timing::InPageOrder, madePictures(made[size_t(i)]));
        setCurrentStep(currentStep() + 1);
        setInfo(QStringLiteral("Processing page %1/%2, please wait...").arg(i + 1).arg(project()->pageCount()));
    }
    return true;
}

std::vector<bw::publish::PagePicture> BWFlashPagesExport::madePictures(const std::array<QString, 3> &pictures) const
{
    const QString folder = templateFolder() + QLatin1Char('/');
    std::vector<bw::publish::PagePicture> made;
    for (const BWPage::Detail detail : {BWPage::Full, BWPage::Medium, BWPage::Thumbnail})
        if (const QString &file = pictures[size_t(detail)]; !file.isEmpty())
            made.push_back({file.mid(folder.size()), file, detail});
    return made;
}

// Writes one entry per page, even for a page without text, so that the running number keeps
// matching the position in the book.
bool BWFlashPagesExport::exportSearchInfo()
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("eBook"));
    int number = 0;
    for (const auto &page : project()->pages()) {
        QString text = page->pdfContentString();
        // Null characters are not allowed in XML, and U+FFFC only stands in for an embedded
        // object, so neither is of use in searchable text.
        text.remove(QChar(0));
        text.remove(QChar(0xFFFC));
        text = bw::xml::clean(text);
        xml.writeStartElement(QStringLiteral("page"));
        xml.writeAttribute(QStringLiteral("pageNumber"), QString::number(++number));
        xml.writeStartElement(QStringLiteral("text"));
        // QXmlStreamWriter splits the section where the text itself contains "]]>", so page text
        // cannot end it early.
        xml.writeCDATA(text);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    QString why;
    if (!bw::xml::writeFileAtomically(bw::publish::dataFilePath(templateFolder(), bw::publish::DataFile::Search), bytes,
                                      &why))
        return fail(QStringLiteral("Write search info error"), why);
    return true;
}
