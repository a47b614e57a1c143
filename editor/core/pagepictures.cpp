/*
 * Draws page pictures on two worker threads and caches them by page address, most recently used
 * first. picture() and prefetch() go through start(), which copies what the drawing needs out of
 * the page, so that a worker never touches the page itself. Results return as queued calls to
 * finished(), which stores them and evicts old ones, so the cache is changed only on the object's
 * own thread. A generation number marks the results that clear() has made obsolete.
 */
#include "pagepictures.h"

#include "model/docsource.h"
#include "model/page.h"
#include "platform/pdfrender.h"

#include <QImageReader>
#include <QCoreApplication>

#include <optional>

namespace {

// What a worker needs to draw a page, taken from the page on the main thread.
struct PageSource
{
    std::optional<bw::pdf::PageRenderRequest> pdf;
    QString pictureFile;
    int width = 0;
};

PageSource sourceOf(const BWPage &page, int width)
{
    PageSource source;
    switch (page.type()) {
    case BWPage::PdfPage:
        // The medium picture's request drawn at the width asked for, same shape.
        source.pdf = page.pdfRenderRequest(BWPage::Medium);
        // A medium request of 1000 by 1400 wanted 1280 wide becomes 1280 by 1792 before the
        // picture limit is applied. An empty result leaves the medium size in place.
        if (source.pdf && source.pdf->outputWidth > 0 && width != source.pdf->outputWidth) {
            const QSize output = bw::pdf::fitPictureLimit(
                QSizeF(width, double(source.pdf->outputHeight) * width / source.pdf->outputWidth));
            if (!output.isEmpty()) {
                source.pdf->outputWidth = output.width();
                source.pdf->outputHeight = output.height();
            }
        }
        break;
    case BWPage::MoviePage:
        if (page.source())
            source.pictureFile = page.source()->assetsFileName();
        break;
    default:
        source.pictureFile = page.fileName();
        break;
    }
    source.width = width;
    return source;
}

QImage draw(const PageSource &source)
{
    if (source.pdf)
        return bw::pdf::renderPage(*source.pdf, nullptr);
    if (source.pictureFile.isEmpty())
        return {};
    // A picture is read at the width asked for when it is wider, never blown up.
    QImageReader reader(source.pictureFile);
    reader.setAutoTransform(true);
    // When the reader can't tell the size, the width is -1 and the picture is read unscaled. A
    // file of 2000 by 3000 wanted 1000 wide is read at 1000 by 1500; the 64-bit product can't
    // overflow, and the height stays at least 1.
    const QSize size = reader.size();
    if (size.width() > source.width)
        reader.setScaledSize(
            QSize(source.width, std::max(1, int(qint64(size.height()) * source.width / size.width()))));
    return reader.read();
}

} // namespace

BWPagePictures::BWPagePictures(int capacity, qint64 byteBudget, QObject *parent)
    : QObject(parent), m_capacity(std::max(1, capacity)), m_byteBudget(byteBudget)
{
    m_pool.setMaxThreadCount(2);
}

BWPagePictures::~BWPagePictures()
{
    m_pool.clear();
    m_pool.waitForDone();
}

int BWPagePictures::pictureWidth(int width)
{
    constexpr int kStep = 256;
    if (width <= BWPage::kMediumWidth)
        return BWPage::kMediumWidth;
    // Above the medium width, 1100 gives 1280, while 5000 would give 5120 and is cut to 4096.
    return std::min(kMaxWidth, (width + kStep - 1) / kStep * kStep);
}

const BWPagePictures::Held *BWPagePictures::held(const BWPagePtr &page) const
{
    const auto it = m_held.constFind(page.get());
    // The address alone is not enough: a new page may be allocated where a deleted one was. The
    // weak pointer tells them apart.
    return it != m_held.constEnd() && it->page.lock() == page ? &*it : nullptr;
}

QImage BWPagePictures::picture(const BWPagePtr &page, int width)
{
    if (!page)
        return {};
    prefetch(page, width);
    const Held *have = held(page);
    if (!have)
        return {};
    m_order.remove(page.get());
    m_order.push_front(page.get());
    return have->picture;
}

void BWPagePictures::prefetch(const BWPagePtr &page, int width)
{
    if (!page)
        return;
    const int wanted = pictureWidth(width);
    const Held *have = held(page);
    if (!have || have->width < wanted)
        start(page, wanted);
}

bool BWPagePictures::contains(const BWPage *page) const
{
    const auto it = m_held.constFind(page);
    return it != m_held.constEnd() && !it->page.expired();
}

void BWPagePictures::clear()
{
    // Renders already running can't be stopped; their older number makes finished() ignore them.
    ++m_generation;
    m_held.clear();
    m_order.clear();
    m_pending.clear();
    m_bytes = 0;
}

void BWPagePictures::waitForRenders()
{
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void BWPagePictures::start(const BWPagePtr &page, int width)
{
    const auto pending = m_pending.constFind(page.get());
    // A render on the way that is at least as wide will serve this request too. A wider request
    // replaces the pending entry, while the narrower render runs on.
    if (pending != m_pending.constEnd() && pending->page.lock() == page && pending->width >= width)
        return;
    m_pending.insert(page.get(), Pending{page, width});
    const PageSource source = sourceOf(*page, width);
    const quint64 generation = m_generation;
    const BWPage *key = page.get();
    // The destructor waits for the workers, so this object outlives every one of them; a
    // result posted to it after that is dropped with it.
    m_pool.start([this, source, generation, key, width] {
        const QImage picture = draw(source);
        QMetaObject::invokeMethod(
            this, [this, key, generation, width, picture] { finished(key, generation, width, picture); },
            Qt::QueuedConnection);
    });
}

void BWPagePictures::finished(const BWPage *key, quint64 generation, int width, const QImage &picture)
{
    if (generation != m_generation)
        return;
    const auto pending = m_pending.constFind(key);
    if (pending == m_pending.constEnd())
        return; // the page went and was forgotten while it was drawn
    const BWPagePtr page = pending->page.lock();
    // With 1280 and then 2048 requested, the 1280 result leaves the entry waiting for 2048. If
    // 2048 arrives first it removes the entry, and the 1280 result is dropped above.
    if (pending->width <= width)
        m_pending.remove(key); // no wider render on the way
    if (!page)
        return; // the page went while it was drawn
    const auto have = m_held.constFind(key);
    if (have != m_held.constEnd()) {
        if (have->page.lock() == page && have->width > width)
            return; // a wider picture came first
        // The entry is about to be replaced, so its bytes leave the total first; m_bytes stays the
        // sum of what is held.
        m_bytes -= have->picture.sizeInBytes();
    }
    // A failed render is held as a null picture with its width, so it isn't started again for each
    // request at that width.
    m_held.insert(key, Held{page, picture, width});
    m_bytes += picture.sizeInBytes();
    m_order.remove(key);
    m_order.push_front(key);
    // The newest picture is at the front and the capacity is at least 1, so it always stays. Three
    // pictures of 40 MiB under a 96 MiB budget lose the oldest, leaving 80; two stay even when
    // over budget, if the capacity allows.
    while (int(m_order.size()) > m_capacity || (m_bytes > m_byteBudget && m_order.size() > 2)) {
        m_bytes -= m_held.take(m_order.back()).picture.sizeInBytes();
        m_order.pop_back();
    }
    emit pictureReady(key);
}
