// Work off the owner's thread: results come back on the owner's thread, never to an owner
// that has gone, and no thread outlives its set.
#include "platform/workthreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace bw;

namespace {

// Runs the calling thread's event loop while it waits, because results are delivered on that
// thread: a plain sleep would hold up the very delivery it waits for.
template<class Condition>
bool waitFor(Condition condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so that a condition met in the last pass counts even if the time has run
    // out.
    return condition();
}

} // namespace

TEST(WorkThreads, TheResultComesBackOnTheOwnersThreadAndTheThreadIsJoined)
{
    QObject owner;
    WorkThreads threads;
    std::optional<int> result;
    std::thread::id workedOn, deliveredOn;
    for (int k = 0; k < 3; ++k) {
        // Without this, waitFor() would be satisfied at once by the previous round's value.
        result.reset();
        threads.start<int>(
            &owner,
            [&, k] {
                workedOn = std::this_thread::get_id();
                return 40 + k;
            },
            [&](int value) {
                deliveredOn = std::this_thread::get_id();
                result = value;
            });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(*result, 40 + k);
        EXPECT_NE(workedOn, std::this_thread::get_id());
        EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    }
    // Finished threads are joined at the latest when the next work begins.
    QThread::msleep(50);
    // Neither an owner nor a receiver is required. The count of 1 that follows is this thread
    // alone, so the three earlier ones are gone.
    threads.start<int>(nullptr, [] { return 0; }, {});
    EXPECT_EQ(threads.threadCount(), 1);
}

TEST(WorkThreads, AnOwnerThatHasGoneHearsNothing)
{
    WorkThreads threads;
    std::atomic<bool> release{false};
    bool delivered = false;
    {
        QObject owner;
        // The work spins until release is set, which happens after the block, so the owner is
        // certain to be destroyed before there is a result.
        threads.start<bool>(
            &owner,
            [&] {
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return true;
            },
            [&](bool) { delivered = true; });
    }
    release = true;
    // release must be set first: this work was given no stop function, so waiting for it would
    // otherwise never end.
    threads.stopAll();
    // Gives a delivery that might still be queued its chance to arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(threads.threadCount(), 0);
}

TEST(WorkThreads, StoppingAsksRunningWorkToEndAndWaitsForIt)
{
    // Declared outside the block so that they outlive the thread that uses them, and atomic
    // because two threads touch them.
    std::atomic<bool> stop{false}, ended{false};
    {
        WorkThreads threads;
        // The last argument is the stop function. The set's destructor has to call it, as nothing
        // else sets stop.
        threads.start<int>(
            nullptr,
            [&] {
                while (!stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ended = true;
                return 1;
            },
            {}, [&] { stop = true; });
        EXPECT_EQ(threads.threadCount(), 1);
    }
    EXPECT_TRUE(stop);
    EXPECT_TRUE(ended) << "the set waited for its thread";
}
