#pragma once
// The pictures of the pages the spread shows, made on worker threads and kept in a
// small cache: asking for a page never waits for a render (a page not yet drawn answers
// a null picture and pictureReady() follows), and only the last few pages asked for are
// held, however long the book.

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
    // Holds at most `capacity` pictures (at least 1).
    explicit BWPagePictures(int capacity = 8, QObject *parent = nullptr);
    ~BWPagePictures() override;

    // The page's picture when it is ready, else a null picture and its render is started
    // (once; pictureReady() tells when it is there).
    QImage picture(const BWPagePtr &page);
    // Starts the page's render when its picture is neither held nor on the way.
    void prefetch(const BWPagePtr &page);
    // Whether the page's picture is held now.
    bool contains(const BWPage *page) const;
    // Forgets every picture (renders on the way are dropped when they finish).
    void clear();
    int count() const { return int(m_held.size()); }
    int capacity() const { return m_capacity; }
    // Waits for the renders on the way (tests and benchmarks).
    void waitForRenders();

signals:
    void pictureReady(const BWPage *page);

private:
    struct Held
    {
        std::weak_ptr<BWPage> page;
        QImage picture;
    };
    void start(const BWPagePtr &page);
    void finished(const BWPage *page, quint64 generation, const QImage &picture);

    int m_capacity;
    quint64 m_generation = 1;
    std::list<const BWPage *> m_order; // most recently used first
    QHash<const BWPage *, Held> m_held;
    QHash<const BWPage *, std::weak_ptr<BWPage>> m_pending;
    QThreadPool m_pool;
};
