/*
 * Runs each piece of work on its own thread, with an entry shared between that thread and the
 * list. launch() adds the entry; reap() or stopAll() moves it out under the lock and joins it once
 * the lock is released. An entry has thus left the list before its join, so no thread is joined
 * twice.
 */
#include "platform/workthreads.h"

namespace bw {

WorkThreads::~WorkThreads()
{
    stopAll();
}

void WorkThreads::launch(std::function<void(const std::shared_ptr<Entry> &)> body, std::function<void()> stop)
{
    reap();
    auto entry = std::make_shared<Entry>();
    entry->stop = std::move(stop);
    // Held while the thread starts: a result may be delivered on another thread at once, and its
    // reap() must wait until the entry is listed.
    std::lock_guard<std::mutex> hold(m_lock);
    entry->thread = std::thread([entry, body = std::move(body)] { body(entry); });
    m_entries.push_back(std::move(entry));
}

void WorkThreads::reap()
{
    std::list<std::shared_ptr<Entry>> finished;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // A finished thread has only its last instructions left.
    for (const auto &entry : finished)
        entry->thread.join();
}

void WorkThreads::stopAll()
{
    std::list<std::shared_ptr<Entry>> all;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        all.swap(m_entries);
    }
    // Every work is asked before the first join, so they wind down side by side.
    for (const auto &entry : all)
        if (entry->stop && !entry->done)
            entry->stop();
    for (const auto &entry : all)
        entry->thread.join();
}

int WorkThreads::threadCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return int(m_entries.size());
}

WorkThreads &WorkThreads::process()
{
    static WorkThreads threads;
    // Work still running when the application object goes is stopped then, while
    // everything it uses is still there.
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { process().stopAll(); });
    });
    return threads;
}

} // namespace bw
