/*
 * Delivers posts to matching observers on the posting thread and lets observers be removed from
 * any thread meanwhile. A post collects its targets under the mutex, then calls them one by one
 * with the mutex released, so a callback may add, remove or post itself. Each call is noted in its
 * entry while it runs, and removal waits on those notes until other threads have left the
 * callback. ObserverGuard ties registrations to a lifetime by keeping their ids and removing them.
 */
#include "platform/notifications.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace bw {

struct NotificationCenter::Entry
{
    ObserverId id = 0;
    QString name;
    const void *object = nullptr;
    Callback callback;
    bool removed = false;                 // guarded by the centre's mutex
    std::vector<std::thread::id> running; // one element per call in flight; guarded likewise

    // The sender is compared by address only. A post without a sender reaches just the observers
    // registered for any sender.
    bool matches(const QString &postedName, const void *sender) const
    {
        return (name.isEmpty() || name == postedName) && (object == nullptr || object == sender);
    }
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    // A static ObserverGuard using the default argument is completed after this centre, so it is
    // destroyed before it.
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, const void *object,
                                                               Callback callback)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->object = object;
    entry->callback = std::move(callback);
    std::lock_guard lock(m_mutex);
    entry->id = m_nextId++;
    m_entries.push_back(entry);
    return entry->id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::shared_ptr<Entry> entry; // released after the lock, so the callback's captures die unlocked
    std::unique_lock lock(m_mutex);
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [id](const std::shared_ptr<Entry> &e) { return e->id == id; });
    if (it == m_entries.end())
        return;
    entry = std::move(*it);
    m_entries.erase(it);
    entry->removed = true;

    // Wait for the calls running on other threads; one running on this thread is further up our own
    // stack and would never return while we wait.
    const std::thread::id self = std::this_thread::get_id();
    // The wait gives up the mutex, which the finishing calls need. A caller must hold no lock that
    // the callback takes, or neither side gets on.
    m_finished.wait(lock, [&] {
        return std::all_of(entry->running.begin(), entry->running.end(),
                           [self](std::thread::id t) { return t == self; });
    });
    lock.unlock();
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    const Notification notification{name, object, userInfo};
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(m_mutex);
        // Observers added by a callback during this post are not in the copied list and first hear
        // the next one.
        for (const auto &entry : m_entries) {
            if (entry->matches(name, object))
                targets.push_back(entry);
        }
    }

    const std::thread::id self = std::this_thread::get_id();
    for (const auto &entry : targets) {
        {
            std::lock_guard lock(m_mutex);
            // Checking and noting the call under one lock leaves no gap: a remover either sees the
            // call in running or has already set removed.
            if (entry->removed)
                continue;
            entry->running.push_back(self);
        }
        // Marks the call finished even when the callback throws.
        struct Finish
        {
            NotificationCenter *center;
            Entry *entry;
            std::thread::id self;
            ~Finish()
            {
                {
                    std::lock_guard lock(center->m_mutex);
                    auto &running = entry->running;
                    // Erases one element only: a callback that posts to itself makes running [A,
                    // A], and the inner call's end must leave [A].
                    running.erase(std::find(running.begin(), running.end(), self));
                }
                center->m_finished.notify_all();
            }
        } finish{this, entry.get(), self};
        entry->callback(notification);
    }
}

ObserverGuard::ObserverGuard(NotificationCenter &center) : m_center(&center)
{}

ObserverGuard::~ObserverGuard()
{
    reset();
}

ObserverGuard::ObserverGuard(ObserverGuard &&other) noexcept
    : m_center(other.m_center), m_ids(std::exchange(other.m_ids, {}))
{}

ObserverGuard &ObserverGuard::operator=(ObserverGuard &&other) noexcept
{
    if (this != &other) {
        // Must come before m_center changes: centres each count ids from 1, so the old ids could
        // remove strangers' observers in the new centre.
        reset();
        m_center = other.m_center;
        m_ids = std::exchange(other.m_ids, {});
    }
    return *this;
}

NotificationCenter::ObserverId ObserverGuard::add(const QString &name, const void *object,
                                                  NotificationCenter::Callback callback)
{
    const auto id = m_center->addObserver(name, object, std::move(callback));
    m_ids.push_back(id);
    return id;
}

void ObserverGuard::reset()
{
    // Emptied first, so a callback's captures that reach this guard while being destroyed find
    // nothing left to remove twice.
    const auto ids = std::exchange(m_ids, {});
    for (const auto id : ids)
        m_center->removeObserver(id);
}

} // namespace bw
