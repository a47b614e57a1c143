#pragma once
// Where an export run is started off the owner's thread, for the progress window and the
// command line alike: the work (the step manager's run, with whatever its caller does around
// it) runs on a worker thread; its end comes back on the owner's thread. A run still going
// when it is stopped, or when this goes, is cancelled at its next cancel point and its
// thread joined.

#include "platform/workthreads.h"
#include "publishing/export.h"

#include <QObject>

#include <functional>

class BWExportRun
{
public:
    // The run of manager, which must outlive this.
    explicit BWExportRun(BWExportManage &manager) : m_manager(manager) {}
    ~BWExportRun() { stop(); }
    BWExportRun(const BWExportRun &) = delete;
    BWExportRun &operator=(const BWExportRun &) = delete;

    // Starts work on a worker thread; ended gets its result on owner's thread, unless owner
    // has gone meanwhile. Once only: a run that has started is not started again.
    template<class Result>
    void start(QObject *owner, std::function<Result()> work, std::function<void(Result)> ended)
    {
        if (m_started)
            return;
        m_started = true;
        m_running = true;
        m_threads.start<Result>(
            owner, std::move(work),
            [this, ended = std::move(ended)](Result result) {
                m_running = false;
                if (ended)
                    ended(std::move(result));
            },
            [this] { m_manager.cancel(); });
    }
    // Whether the run has started and its end has not yet come back.
    bool isRunning() const { return m_running; }
    bool hasStarted() const { return m_started; }
    // Cancels a run still going and waits for its thread (for the owner's destructor).
    void stop() { m_threads.stopAll(); }

private:
    BWExportManage &m_manager;
    bool m_started = false;
    bool m_running = false;
    bw::WorkThreads m_threads; // last: its thread ends before the rest goes
};
