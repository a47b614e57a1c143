#pragma once
// Work off the thread that asked for it. Each piece of work runs on a thread of its own;
// its result is handed back to the owner's thread through the owner's event loop, never
// to an owner that has gone meanwhile. Threads that have finished are joined as soon as
// their result has been handed back (and when the next work starts); every thread still
// running is asked to stop and joined when the set is stopped or destroyed, so no thread
// outlives what it works for.
//
// A set belongs to its owner (a member of it), or is the process-wide one, whose work
// is stopped and joined when the application object goes.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace bw {

class WorkThreads
{
public:
    WorkThreads() = default;
    // Promises that every running work was asked to stop and its thread joined.
    ~WorkThreads();
    WorkThreads(const WorkThreads &) = delete;
    WorkThreads &operator=(const WorkThreads &) = delete;

    // Promises to run work on a new thread and then, on the thread of owner (the
    // application object when none is given), deliver with its result, unless owner is
    // gone by then. stop, when given, is how stopAll() asks the work to end soon; it is
    // called on the thread that stops the set.
    template<class Result>
    void start(QObject *owner, std::function<Result()> work, std::function<void(Result)> deliver,
               std::function<void()> stop = {})
    {
        QPointer<QObject> target(owner ? owner : QCoreApplication::instance());
        launch(
            [this, target, work = std::move(work), deliver = std::move(deliver)](const std::shared_ptr<Entry> &entry) {
                Result result = work();
                // Marked done before the result is handed over: the owner's thread joins this
                // one before it delivers, so a delivered result has no thread left behind it.
                entry->done = true;
                if (target)
                    QMetaObject::invokeMethod(
                        target.data(),
                        [this, target, deliver, result = std::move(result)] {
                            reap();
                            if (target && deliver)
                                deliver(result);
                        },
                        Qt::QueuedConnection);
            },
            std::move(stop));
    }

    // Promises that every running work was asked to stop and every thread joined.
    void stopAll();
    // Promises the number of threads not yet joined.
    int threadCount() const;

    // The process-wide set: stopped and joined when the application object goes (or, without
    // one, when the process ends).
    static WorkThreads &process();

private:
    struct Entry
    {
        std::thread thread;
        std::atomic<bool> done{false};
        std::function<void()> stop;
    };
    void launch(std::function<void(const std::shared_ptr<Entry> &)> body, std::function<void()> stop);
    // Joins the threads that have finished.
    void reap();

    mutable std::mutex m_lock;
    std::list<std::shared_ptr<Entry>> m_entries;
};

} // namespace bw
