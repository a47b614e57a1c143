#pragma once
// The pictures of the pages the spread shows, made on worker threads and kept in a
// small cache: asking for a page never waits for a render (a page not yet drawn answers
// a null picture and pictureReady() follows), and only the last few pages asked for are
// held, however long the book, within a memory budget. A page is drawn at the width it
// is shown at (a magnified page sharp, not blown up): asked for wider than it is held,
// it answers what it holds until the wider picture follows.

#include "model/records.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <list>
#include <memory>

class BWPagePictures : public QObject
{
    Q_OBJECT
public:
    // Holds at most `capacity` pictures (at least 1) and, beyond the two used last, no
    // more than `byteBudget` bytes of pictures.
    explicit BWPagePictures(int capacity = 8, qint64 byteBudget = kDefaultByteBudget, QObject *parent = nullptr);
    ~BWPagePictures() override;

    static constexpr qint64 kDefaultByteBudget = qint64(96) << 20;
    // The widest picture made for the spread, in pixels.
    static constexpr int kMaxWidth = 4096;
    // The width a page is drawn at when it is wanted `width` pixels wide: the medium
    // picture's width at least (also for 0, "any"), else rounded up to a step of 256
    // pixels, so that small changes of size draw nothing again; at most kMaxWidth.
    static int pictureWidth(int width);

    // The page's picture when one at least pictureWidth(width) wide is held (or the page
    // can give none wider); else the narrower picture held, or a null picture, and a render
    // at that width is started (once; pictureReady() tells when it is there).
    QImage picture(const BWPagePtr &page, int width = 0);
    // Starts the page's render at that width when no such picture is held or on the way.
    void prefetch(const BWPagePtr &page, int width = 0);
    // Whether the page's picture is held now.
    bool contains(const BWPage *page) const;
    // Forgets every picture (renders on the way are dropped when they finish).
    void clear();
    int count() const { return int(m_held.size()); }
    int capacity() const { return m_capacity; }
    // The bytes of the pictures held.
    qint64 bytes() const { return m_bytes; }
    // Waits for the renders on the way (tests and benchmarks).
    void waitForRenders();

signals:
    void pictureReady(const BWPage *page);

private:
    struct Held
    {
        std::weak_ptr<BWPage> page;
        QImage picture;
        int width = 0; // the width asked for (the picture is narrower when the page is)
    };
    struct Pending
    {
        std::weak_ptr<BWPage> page;
        int width = 0; // the widest render on the way
    };
    // The held picture of the page when it is still in the book, else nullptr.
    const Held *held(const BWPagePtr &page) const;
    void start(const BWPagePtr &page, int width);
    void finished(const BWPage *page, quint64 generation, int width, const QImage &picture);

    int m_capacity;
    qint64 m_byteBudget;
    qint64 m_bytes = 0;
    quint64 m_generation = 1;
    std::list<const BWPage *> m_order; // most recently used first
    QHash<const BWPage *, Held> m_held;
    QHash<const BWPage *, Pending> m_pending;
    QThreadPool m_pool;
};
