// Adding pages: pictures, movies and PDF documents with their links and outline.
#include "model/stringext.h"
#include "project.h"

#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/importers.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/failure.h"
#include "platform/log.h"
#include "platform/notifications.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QVariantMap>

#include <algorithm>
#include <map>

namespace {

// Only the last suffix goes: "a.b.pdf" gives "a.b". A name that is nothing but a suffix, such as
// ".swf", gives an empty string, which addFlash refuses.
QString baseName(const QString &path)
{
    return QFileInfo(BWProject::lastPathComponent(path)).completeBaseName();
}

// The pixel size of a picture file; empty when it cannot be read, with the reason in *why.
QSize pictureSize(const QString &path, QString *why = nullptr)
{
    QImageReader reader(path);
    // Asks for the size without decoding the picture; the full decode below runs only for files
    // whose size the reader cannot tell this way.
    QSize size = reader.size();
    if (!size.isValid()) {
        const QImage image = reader.read();
        size = image.size();
    }
    // A failed decode gives a null QImage of 0 x 0, which QSize still counts as valid, so the
    // sides are tested as well.
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        return size;
    if (why) {
        // The file itself is checked before the reader's error, so that a missing or unreadable
        // file is not reported as a damaged picture.
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            *why = QStringLiteral("%1: the file cannot be read.").arg(path);
        else if (reader.error() == QImageReader::UnsupportedFormatError)
            *why = QStringLiteral("%1: not a picture in a known format.").arg(path);
        else
            *why = QStringLiteral("%1: the picture is damaged.").arg(path);
    }
    return QSize();
}

// Why a PDF gave no pages, as a sentence naming the file.
QString pdfFailure(const QString &path, bw::pdf::Document::OpenError error)
{
    // None means that the document did open, so the refusal came from addPDF's own test of page
    // count and crop boxes; the sentence after the switch says so.
    switch (error) {
    case bw::pdf::Document::OpenError::CannotRead:
        return QStringLiteral("%1: the file cannot be read.").arg(path);
    case bw::pdf::Document::OpenError::PasswordNeeded:
        return QStringLiteral("%1: the PDF needs a password to be opened.").arg(path);
    case bw::pdf::Document::OpenError::Damaged:
        return QStringLiteral("%1: the PDF is damaged or is no PDF.").arg(path);
    case bw::pdf::Document::OpenError::None:
        break;
    }
    return QStringLiteral("%1: the PDF has no page, or a page without size.").arg(path);
}

// The loading overlay's notifications: one dictionary per import, its progress replaced each time.
class LoadingProgress
{
public:
    void post(int progress)
    {
        m_info[QStringLiteral("progress")] = progress;
        bw::NotificationCenter::defaultCenter().post(bw::notes::ShowLoadingProgress, nullptr, m_info);
    }
    void hide() { bw::NotificationCenter::defaultCenter().post(bw::notes::HideLoadingProgress); }
    void hideWithInfo()
    {
        bw::NotificationCenter::defaultCenter().post(bw::notes::HideLoadingProgress, nullptr, m_info);
    }

private:
    QVariantMap m_info;
};

int pageProgress(int i, int n)
{
    // Climbs from 10 towards 80 as i runs from 0 to n - 1: page 3 of 4 gives 0.75 * 70 + 10 =
    // 62.5, cut to 62. n must not be zero; both callers call this only inside a loop over n pages.
    const float fraction = float(i) / float(n);
    return int(fraction * 70.0f + 10.0f);
}

// The outline with each destination turned into the index that, added to `base`
// plus one, is the number of the book page made from that PDF page.
BWOutlineEntry outlineForBook(const bw::pdf::OutlineEntry &entry, const BWProject &project,
                              const bw::pdf::Document *document, int base, int depth)
{
    BWOutlineEntry out;
    out.label = entry.title;
    // Works only once the pages are in the project, since the target is searched among them. With
    // base 5, an entry whose PDF page became book page 8 gets 8 - 1 - 5 = 2. An entry whose page
    // is not found keeps its label and children but has no destination and the index -1.
    const BWPagePtr page = entry.pageIndex >= 0 ? project.findPageBy(document, entry.pageIndex) : nullptr;
    out.hasDestination = page != nullptr;
    out.destinationPageIndex = page ? page->pageNumber() - 1 - base : -1;
    // Bounds the recursion for deeply nested outlines: an entry at depth 64 is kept, its children
    // are dropped.
    if (depth < 64)
        for (const auto &child : entry.children)
            out.children.push_back(outlineForBook(child, project, document, base, depth + 1));
    return out;
}

} // namespace

bool BWProject::addDoc(const QString &path, QString *error)
{
    // Only the part after the last dot counts, so "a.pdf.png" is taken as a picture, and so is a
    // name without a dot; pictureSize then decides whether it can be read.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return addPDF(path, error);
    if (extension == QLatin1String("swf") || extension == QLatin1String("flv"))
        return addFlash(path, error);
    return addImage(path, error);
}

bool BWProject::addImage(const QString &path, QString *error)
{
    QString why;
    const QSize size = pictureSize(path, &why);
    // Measured before the copy is made, so a file that is no readable picture puts nothing into
    // the assets folder.
    if (size.isEmpty()) {
        bw::setError(error, why);
        return false;
    }
    BWImageImport import;
    import.setSource(path);
    if (!import.doImport()) {
        bw::setError(error, import.error());
        return false;
    }
    auto source = std::make_shared<BWDocSource>(path);
    source->setAssetsFileName(import.dest());
    appendDoc(source);
    // Pages are drawn from the copy, never from the user's file.
    appendSinglePage(source, BWPage::Picture, import.dest(), size);
    return true;
}

bool BWProject::addFlash(const QString &path, QString *error)
{
    // The picture's path is built from both: without a project folder it would start at
    // "/assets/", and without a base name it would be just ".jpg".
    if (m_path.isEmpty() || baseName(path).isEmpty()) {
        bw::setError(error, QStringLiteral("%1: the movie cannot be drawn.").arg(path));
        return false;
    }
    BWFlashPageImport import;
    import.setSource(path);
    import.setDest(m_path + QStringLiteral("/assets/") + baseName(path) + QStringLiteral(".jpg"));
    if (!import.doImport()) {
        bw::log::write(QStringLiteral("import flash error"));
        bw::setError(error, QStringLiteral("%1: the movie cannot be drawn.").arg(path));
        return false;
    }
    // The page takes its size from the rendered picture, not from the movie.
    const QSize size = pictureSize(import.dest());
    if (size.isEmpty()) {
        // No record names the rendered picture yet, so it is removed here rather than left behind
        // in the assets folder.
        QFile::remove(import.dest());
        bw::log::write(QStringLiteral("import flash error"));
        bw::setError(error, QStringLiteral("%1: the movie cannot be drawn.").arg(path));
        return false;
    }
    auto source = std::make_shared<BWDocSource>(path);
    source->setAssetsFileName(import.dest());
    appendDoc(source);
    // The page names the movie itself, while the source's assets file is the picture rendered from
    // it.
    appendSinglePage(source, BWPage::MoviePage, path, size);
    return true;
}

void BWProject::appendDoc(const BWDocSourcePtr &source)
{
    emit listAboutToChange(List::Docs);
    m_docs.push_back(source);
    emit listChanged(List::Docs);
}

void BWProject::appendSinglePage(const BWDocSourcePtr &source, BWPage::Type type, const QString &fileName,
                                 const QSize &size)
{
    // Must be asked before the page is appended, while an empty list still means a new book.
    if (m_pages.empty())
        setTitle(baseName(source->fileName()));
    auto page = std::make_shared<BWPage>(source);
    // Page numbers count from 1 and the page is not in the list yet, so with three pages present
    // the new one is number 4.
    page->setPageNumber(int(m_pages.size()) + 1);
    page->setType(type);
    page->setFileName(fileName);
    page->setBounds(QRectF(0, 0, size.width(), size.height()));
    page->setName(QStringLiteral("page%1").arg(page->pageNumber()));
    emit listAboutToChange(List::Pages);
    m_pages.push_back(page);
    emit listChanged(List::Pages);
    setPageCount(int(m_pages.size()));
    setIsChanged(true);
}

BWDocSourcePtr BWProject::appendPdfSource(const QString &path, bw::pdf::DocumentPtr &document, QString *error)
{
    BWPDFImport import;
    import.setSource(path);
    // A copy that failed or came out short is never recorded: the book would name a file
    // that is not whole.
    if (!import.doImport()) {
        bw::log::write(QStringLiteral("add pdf failed %1: %2").arg(path, import.error()));
        bw::setError(error, import.error());
        return nullptr;
    }
    // Pages are drawn from the copy in the assets folder, never from the user's file.
    if (auto copy = QFileInfo::exists(import.dest()) ? bw::pdf::Document::open(import.dest()) : nullptr)
        document = copy;
    auto source = std::make_shared<BWDocSource>(path);
    // The source holds the very object that findPageBy later compares by address. Callers must
    // therefore go on with `document` as this method leaves it, not with a pointer they kept from
    // before the call. When the copy does not open, that is still the document they passed in.
    source->setPdfDocument(document);
    source->setAssetsFileName(import.dest());
    appendDoc(source);
    m_pdfDocs.push_back(document);
    return source;
}

BWPagePtr BWProject::appendPdfPage(const BWDocSourcePtr &source, int index)
{
    // Sends no signals and leaves the page count alone; callers do both once for the whole run.
    // `index` counts from 0 within the PDF, the page number from 1 across the book, so the two
    // drift apart after earlier pages or split spreads.
    auto page = std::make_shared<BWPage>(source);
    page->setPdfPageNumber(index);
    page->setPageNumber(int(m_pages.size()) + 1);
    page->setName(QStringLiteral("page%1").arg(page->pageNumber()));
    m_pages.push_back(page);
    return page;
}

bool BWProject::addPDF(const QString &path, QString *error)
{
    // The first post opens the loading display, so each way out of this method has to hide it
    // again.
    LoadingProgress progress;
    progress.post(0);
    // The number of pages before this import; outline destinations are counted from here.
    const int base = int(m_pages.size());
    auto opened = bw::pdf::Document::OpenError::None;
    bw::pdf::DocumentPtr document = bw::pdf::Document::open(path, QString(), &opened);
    const int count = document ? document->pageCount() : 0;
    // Every page is measured before anything is copied or appended: one page with a side below 1
    // refuses the whole PDF and leaves the lists as they were.
    bool sized = count > 0;
    for (int i = 0; sized && i < count; ++i) {
        const QRectF box = document->cropBox(i);
        sized = box.width() >= 1 && box.height() >= 1;
    }
    if (!sized) {
        bw::log::write(QStringLiteral("add pdf failed %1").arg(path));
        progress.hide();
        bw::setError(error, pdfFailure(path, opened));
        return false;
    }

    progress.post(10);
    const BWDocSourcePtr source = appendPdfSource(path, document, error);
    if (!source) {
        progress.hide();
        return false;
    }

    if (m_pages.empty()) {
        const QString title = document->title();
        setTitle(removeNotAllowedChar(title.isEmpty() ? baseName(path) : title));
    }

    emit listAboutToChange(List::Pages);
    std::vector<BWPagePtr> made;
    // The first page is the measure and is never split. With a first width of 600, a page 1200
    // wide exceeds it by 600, more than 300, and becomes two halves; one 850 wide exceeds it by
    // 250 and stays single.
    const int firstWidth = int(document->cropBox(0).width());
    for (int i = 0; i < count; ++i) {
        progress.post(pageProgress(i, count));
        const BWPagePtr page = appendPdfPage(source, i);
        made.push_back(page);
        const int width = int(document->cropBox(i).width());
        // A later page much wider than the first is a two-page spread: a left and a right half.
        if (i > 0 && width - firstWidth > firstWidth / 2) {
            // Both halves carry the same PDF page index. The left one is appended first and gets
            // the lower number, so findPageBy answers the left half for links and outline entries
            // that lead to this page.
            page->setIsLeftPage(true);
            page->setIsDoublePage(true);
            const BWPagePtr right = appendPdfPage(source, i);
            right->setIsLeftPage(false);
            right->setIsDoublePage(true);
            made.push_back(right);
        }
    }
    emit listChanged(List::Pages);
    progress.hide();

    // Runs after all pages exist, because a link may lead to a later page. Only the pages made
    // here are parsed; going over m_pages would import the links of earlier PDFs a second time.
    for (const auto &page : made)
        parsePageElement(page);
    progress.post(90);

    if (m_config && m_config->importTableOfContent()) {
        emit listAboutToChange(List::Contents);
        for (const auto &entry : document->outline())
            m_contents.push_back(BWContent::withOutline(outlineForBook(entry, *this, document.get(), base, 0), base));
        // Entries of several documents are merged by page number. The stable sort keeps the order
        // of entries on the same page; children stay in outline order under their parent.
        std::stable_sort(m_contents.begin(), m_contents.end(), [](const BWContentPtr &a, const BWContentPtr &b) {
            return a->pageNumber() < b->pageNumber();
        });
        emit listChanged(List::Contents);
    }
    setPageCount(int(m_pages.size()));
    setIsChanged(true);
    progress.hideWithInfo();
    return true;
}

void BWProject::switchPDF(const QString &path, bool importLinks, bool importContent)
{
    // Taken before the lists are emptied: a book that had pages keeps its title, and only an empty
    // one is named after the new PDF.
    const bool hadPages = !m_pages.empty();
    m_docs.clear();
    m_pages.clear();
    if (importLinks)
        m_links.clear();
    if (importContent)
        m_contents.clear();
    for (List list : {List::Docs, List::Pages, List::Links, List::Contents})
        emit listChanged(list);

    LoadingProgress progress;
    progress.post(0);
    bw::pdf::DocumentPtr document = bw::pdf::Document::open(path);
    if (!document || document->pageCount() <= 0) {
        bw::log::write(QStringLiteral("switch pdf failed %1").arg(path));
        progress.hide();
        // The old pages are already gone at this point, so the stored count has to follow them to
        // 0.
        setPageCount(0);
        return;
    }
    progress.post(10);
    const BWDocSourcePtr source = appendPdfSource(path, document);
    if (!source) {
        progress.hide();
        setPageCount(0);
        return;
    }
    if (!hadPages) {
        const QString title = document->title();
        setTitle(title.isEmpty() ? baseName(path) : title);
    }
    const int count = document->pageCount();
    // Each PDF page becomes exactly one book page here, wide ones included, so PDF index i is book
    // page i + 1.
    for (int i = 0; i < count; ++i) {
        progress.post(pageProgress(i, count));
        appendPdfPage(source, i);
    }
    emit listChanged(List::Pages);
    progress.hide();
    if (importLinks)
        for (const auto &page : m_pages)
            parsePageElement(page);
    progress.post(90);
    if (m_config && m_config->importTableOfContent() && importContent) {
        // The base is 0 because the page list was emptied first: a destination on book page 8 gets
        // index 7.
        for (const auto &entry : document->outline())
            m_contents.push_back(BWContent::withOutline(outlineForBook(entry, *this, document.get(), 0, 0), 0));
        emit listChanged(List::Contents);
    }
    setPageCount(int(m_pages.size()));
    setIsChanged(true);
    progress.hideWithInfo();
    clearTemplate();
}

BWPagePtr BWProject::findPageBy(const bw::pdf::Document *document, int pageIndex) const
{
    // A null document would otherwise match pages whose source holds no PDF.
    if (!document)
        return nullptr;
    for (const auto &page : m_pages)
        if (page->source() && page->source()->pdfDocument().get() == document && page->pdfPageNumber() == pageIndex)
            return page;
    return nullptr;
}

void BWProject::parsePageElement(const BWPagePtr &page)
{
    if (!m_config || !m_config->importLink() || !page || !page->hasPdfPage())
        return;
    const auto document = page->source()->pdfDocument();
    const QRectF box = page->displayBox();
    // Both sides are divisors in the frame computed below. This return also comes before the first
    // signal, so listAboutToChange is not left without its listChanged.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    emit listAboutToChange(List::Links);
    // A half of a wide page is a page of half the width; each link goes to the half it lies on.
    const double pageWidth = page->isDoublePage() ? box.width() / 2 : box.width();
    const double pageLeft = page->isDoublePage() && !page->isLeftPage() ? box.x() + pageWidth : box.x();
    // This is the side in the open book, odd numbers being on the right. It is independent of
    // isLeftPage, which tells the half of a wide PDF page: a left half numbered 3 lies on the
    // right.
    const bool rightPage = page->pageNumber() % 2 == 1;
    for (const bw::pdf::Link &annotation : document->links(page->pdfPageNumber())) {
        const QRectF r = annotation.bounds;
        if (page->isDoublePage()) {
            // Called once for each half, so the centre assigns a link to just one of them, even
            // when it crosses the middle. In a box from 0 to 1200, a centre at 590 goes left and
            // one at 600 goes right.
            const bool onLeftHalf = r.center().x() < box.x() + pageWidth;
            if (onLeftHalf != page->isLeftPage())
                continue;
        }
        auto link = std::make_shared<BWLink>();
        link->setPageNumber(page->pageNumber());
        bw::log::write(QStringLiteral("Import link %1 ").arg(page->pageNumber()) + annotation.uri);
        // Frames are fractions of two facing pages, hence the doubled width. On a single page of
        // 600 x 800 at the origin, a link at x 60 and 120 wide gets x 60 / 1200 = 0.05 and width
        // 0.1.
        double x = (r.x() - pageLeft) / (2 * pageWidth);
        // PDF coordinates run upwards and the frame downwards, so the link's top edge is measured
        // from the top of the box: y 700 with height 40 on a page 800 high gives (800 - 740) / 800
        // = 0.075.
        const double y = (box.height() - (r.y() + r.height() - box.y())) / box.height();
        const double width = r.width() / (2 * pageWidth);
        const double height = r.height() / box.height();
        // A link on a right page is filed under the left page of the pair and moved over by half
        // the width: on page 5, x 0.05 becomes 0.55 and the number 4. On page 1 the number becomes
        // 0.
        if (rightPage) {
            x += 0.5;
            link->setPageNumber(page->pageNumber() - 1);
        }
        link->setFrame(QRectF(x, y, width, height));
        // A target inside the document wins over a URI when an annotation has both.
        if (annotation.pageIndex >= 0) {
            auto action = std::make_shared<BWGotoPageAction>();
            const BWPagePtr target = findPageBy(document.get(), annotation.pageIndex);
            // 0 is no page number, as pages count from 1; it marks a target with no page in the
            // book.
            action->setPageNumber(target ? target->pageNumber() : 0);
            link->setAction(action);
        } else if (!annotation.uri.isEmpty()) {
            if (annotation.uri.contains(QLatin1String("mailto"))) {
                auto action = std::make_shared<BWEmailAction>();
                // Drops the seven characters of a leading "mailto:".
                action->setEmail(annotation.uri.mid(7));
                link->setAction(action);
            } else {
                auto action = std::make_shared<BWWeblinkAction>();
                action->setLinkURL(annotation.uri);
                link->setAction(action);
            }
        }
        // An annotation with neither target page nor URI is still added, without an action being
        // set.
        m_links.push_back(link);
    }
    emit listChanged(List::Links);
}
