#pragma once
// The page pictures a run makes, told as they are made to the steps that take them: the step
// that makes them announces each page's pictures to the sinks its run holds, and the steps
// that copy or pack the book register sinks there before the run, so that the pictures are
// copied and packed while the others are drawn. The pictures go one way, from their maker
// into the sinks: neither side knows the other, nor where the other is in the step list.

#include "model/page.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace bw::publish {

// A picture of a page just made in the project's working folder.
struct PagePicture
{
    QString name; // its name in the book ("content/pages/3.jpg")
    QString file; // where it lies
    BWPage::Detail detail = BWPage::Full;
};

class PagePictureSink
{
public:
    // When a sink hears of a page's pictures: on the thread that made them, as soon as they
    // are made (pages in any order, several at a time), or on the run's thread, page after
    // page in the book's order.
    enum class Timing { AsMade, InPageOrder };

    explicit PagePictureSink(Timing timing) : m_timing(timing) {}
    virtual ~PagePictureSink() = default;
    PagePictureSink(const PagePictureSink &) = delete;
    PagePictureSink &operator=(const PagePictureSink &) = delete;

    Timing timing() const { return m_timing; }
    // One picture, told once, a page's pictures in the order full, medium, thumbnail. An
    // AsMade sink is called from several threads at a time.
    virtual void take(const PagePicture &picture) = 0;

private:
    Timing m_timing;
};

// The sinks of one run (see BWExport::pagePictures). Safe from any thread.
class PagePictureSinks
{
public:
    void add(std::shared_ptr<PagePictureSink> sink);
    // The sink hears of no pictures announced after this.
    void remove(const PagePictureSink *sink);
    // Tells the sinks of that timing the pictures of one page.
    void announce(PagePictureSink::Timing timing, const std::vector<PagePicture> &pictures) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<PagePictureSink>> m_sinks;
};

} // namespace bw::publish
