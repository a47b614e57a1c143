/*
 * Keeps a run's sinks in a list under a mutex and passes page pictures on to those with the
 * announced timing.
 */
#include "pagepictures.h"

#include <algorithm>

namespace bw::publish {

// A null sink is ignored; a sink added twice is told twice.
void PagePictureSinks::add(std::shared_ptr<PagePictureSink> sink)
{
    if (!sink)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_sinks.push_back(std::move(sink));
}

// An announcement already under way may still reach the sink, kept alive by the copied shared
// pointers.
void PagePictureSinks::remove(const PagePictureSink *sink)
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::erase_if(m_sinks, [sink](const auto &known) { return known.get() == sink; });
}

void PagePictureSinks::announce(PagePictureSink::Timing timing, const std::vector<PagePicture> &pictures) const
{
    if (pictures.empty())
        return;
    // Told without the lock: the picture threads copy theirs side by side.
    std::vector<std::shared_ptr<PagePictureSink>> sinks;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto &sink : m_sinks)
            if (sink->timing() == timing)
                sinks.push_back(sink);
    }
    for (const auto &sink : sinks)
        for (const PagePicture &picture : pictures)
            sink->take(picture);
}

} // namespace bw::publish
