#include "pdf.h"

#include <poppler-qt6.h>

#include <QMutex>

namespace bw::pdf {

struct Document::Private
{
    QString path;
    std::unique_ptr<Poppler::Document> doc;
    mutable QMutex mutex; // poppler documents are not safe for concurrent use

    std::unique_ptr<Poppler::Page> page(int index) const
    {
        if (index < 0 || index >= doc->numPages())
            return nullptr;
        return doc->page(index);
    }
};

Document::Document() : d(std::make_unique<Private>()) {}

Document::~Document() = default;

std::shared_ptr<Document> Document::open(const QString &path, const QString &password)
{
    const QByteArray pw = password.toUtf8();
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path, pw, pw);
    if (!doc || doc->isLocked())
        return nullptr;
    std::shared_ptr<Document> out(new Document);
    out->d->path = path;
    out->d->doc = std::move(doc);
    return out;
}

QString Document::path() const { return d->path; }

int Document::pageCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->doc->numPages();
}

QRectF Document::cropBox(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    if (!page)
        return {};
    // Poppler answers the page size in points as displayed unrotated.
    const QSizeF size = page->pageSizeF();
    const bool turned = page->orientation() == Poppler::Page::Landscape || page->orientation() == Poppler::Page::Seascape;
    return QRectF(0, 0, turned ? size.height() : size.width(), turned ? size.width() : size.height());
}

int Document::rotation(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    if (!page)
        return 0;
    switch (page->orientation()) {
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    default:
        return 0;
    }
}

QString Document::text(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    return page ? page->text(QRectF()) : QString();
}

} // namespace bw::pdf
