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
};

PageSource sourceOf(const BWPage &page)
{
    PageSource source;
    switch (page.type()) {
    case BWPage::PdfPage:
        source.pdf = page.pdfRenderRequest(BWPage::Medium);
        break;
    case BWPage::MoviePage:
        if (page.source())
            source.pictureFile = page.source()->assetsFileName();
        break;
    default:
        source.pictureFile = page.fileName();
        break;
    }
    return source;
}

QImage draw(const PageSource &source)
{
    if (source.pdf)
        return bw::pdf::renderPage(*source.pdf, nullptr);
    if (source.pictureFile.isEmpty())
        return {};
    QImageReader reader(source.pictureFile);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.width() > BWPage::kMediumWidth)
        reader.setScaledSize(QSize(BWPage::kMediumWidth,
                                   std::max(1, int(qint64(size.height()) * BWPage::kMediumWidth / size.width()))));
    return reader.read();
}

} // namespace

BWPagePictures::BWPagePictures(int capacity, QObject *parent) : QObject(parent), m_capacity(std::max(1, capacity))
{
    m_pool.setMaxThreadCount(2);
}

BWPagePictures::~BWPagePictures()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QImage BWPagePictures::picture(const BWPagePtr &page)
{
    if (!page)
        return {};
    const auto it = m_held.constFind(page.get());
    if (it != m_held.constEnd() && it->page.lock() == page) {
        m_order.remove(page.get());
        m_order.push_front(page.get());
        return it->picture;
    }
    start(page);
    return {};
}

void BWPagePictures::prefetch(const BWPagePtr &page)
{
    if (page && !contains(page.get()))
        start(page);
}

bool BWPagePictures::contains(const BWPage *page) const
{
    const auto it = m_held.constFind(page);
    return it != m_held.constEnd() && !it->page.expired();
}

void BWPagePictures::clear()
{
    ++m_generation;
    m_held.clear();
    m_order.clear();
    m_pending.clear();
}

void BWPagePictures::waitForRenders()
{
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(this);
}

void BWPagePictures::start(const BWPagePtr &page)
{
    const auto pending = m_pending.constFind(page.get());
    if (pending != m_pending.constEnd() && pending->lock() == page)
        return;
    m_pending.insert(page.get(), page);
    const PageSource source = sourceOf(*page);
    const quint64 generation = m_generation;
    const BWPage *key = page.get();
    // The destructor waits for the workers, so this object outlives every one of them; a
    // result posted to it after that is dropped with it.
    m_pool.start([this, source, generation, key] {
        const QImage picture = draw(source);
        QMetaObject::invokeMethod(
            this, [this, key, generation, picture] { finished(key, generation, picture); }, Qt::QueuedConnection);
    });
}

void BWPagePictures::finished(const BWPage *key, quint64 generation, const QImage &picture)
{
    if (generation != m_generation)
        return;
    const std::weak_ptr<BWPage> page = m_pending.take(key);
    if (page.expired())
        return; // the page went while it was drawn
    m_held.insert(key, Held{page, picture});
    m_order.remove(key);
    m_order.push_front(key);
    while (int(m_order.size()) > m_capacity) {
        m_held.remove(m_order.back());
        m_order.pop_back();
    }
    emit pictureReady(key);
}
