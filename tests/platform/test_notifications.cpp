// The notification centre: delivery by name and sender, in registration order,
// on the posting thread; observers added or removed during a delivery; nested
// posts; removal racing a running callback on another thread; guards.
#include "platform/notifications.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace bw;
using namespace std::chrono_literals;

namespace {

using Id = NotificationCenter::ObserverId;

// Runs body on a thread and aborts the whole test program if it has not returned in time: a deadlock
// must fail the test rather than hang it.
void finishesWithin(std::chrono::seconds limit, const std::function<void()> &body)
{
    // The packaged task catches an exception thrown by the body and hands it over through the
    // future. Thrown straight out of a std::thread it would end the program with no word about the
    // test.
    std::packaged_task<void()> task(body);
    // The future must be taken before the task is moved into the thread.
    auto done = task.get_future();
    std::thread thread(std::move(task));
    // The wait is on the future because join() has no time limit.
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: the body did not return within %lld s\n", (long long)limit.count());
        // A stuck thread cannot be cancelled, and returning would leave it using the caller's
        // locals, which the body holds by reference.
        std::abort();
    }
    // Ready means that the body has ended, not yet the thread, so the join is still needed; get()
    // then rethrows what the body threw.
    thread.join();
    done.get();
}

// Only the addresses of these two serve, as sender identities; their values are not read.
const int kSenderA = 1;
const int kSenderB = 2;

} // namespace

TEST(Notifications, DeliveredOnlyToMatchingObservers)
{
    const QString doc = QStringLiteral("DocumentChange");
    const QString page = QStringLiteral("AddPage");
    struct Case
    {
        const char *what;
        // A null name asks for every name, and a null object for every sender; both conditions
        // have to hold for a delivery.
        QString observedName;
        const void *observedObject;
        QString postedName;
        const void *postedObject;
        bool delivered;
    };
    const Case cases[] = {
        {"same name, any sender", doc, nullptr, doc, &kSenderA, true},
        {"same name, no sender", doc, nullptr, doc, nullptr, true},
        {"other name", doc, nullptr, page, nullptr, false},
        {"any name", QString(), nullptr, page, &kSenderB, true},
        {"same sender", doc, &kSenderA, doc, &kSenderA, true},
        {"other sender", doc, &kSenderA, doc, &kSenderB, false},
        {"sender wanted, none given", doc, &kSenderA, doc, nullptr, false},
        {"any name from one sender", QString(), &kSenderA, page, &kSenderA, true},
        {"any name from another sender", QString(), &kSenderA, page, &kSenderB, false},
        {"names differ only in case", doc, nullptr, doc.toLower(), nullptr, false},
    };
    for (const Case &c : cases) {
        // A centre for each row, so that an observer of an earlier row cannot add to the count.
        NotificationCenter center;
        int calls = 0;
        center.addObserver(c.observedName, c.observedObject, [&](const Notification &) { ++calls; });
        center.post(c.postedName, c.postedObject);
        // The count is read right after post() with no waiting, which holds only because delivery
        // happens inside the call.
        EXPECT_EQ(calls, c.delivered ? 1 : 0) << c.what;
    }
}

TEST(Notifications, ObserversAreCalledInRegistrationOrderWithThePostedNotification)
{
    NotificationCenter center;
    std::vector<int> order;
    const QVariantMap info{{QStringLiteral("page"), 3}, {QStringLiteral("title"), QStringLiteral("Cover")}};
    for (int i = 0; i < 5; ++i) {
        // Odd observers ask for any name and even ones for AddPage, so the expected order shows
        // that both kinds share one sequence. Calling the named ones first would give 0, 2, 4, 1,
        // 3. The index is captured by value because the loop variable is gone by the time of the
        // post.
        center.addObserver(i % 2 ? QString() : notes::AddPage, nullptr, [&, i](const Notification &n) {
            order.push_back(i);
            EXPECT_EQ(n.name, notes::AddPage);
            EXPECT_EQ(n.object, &kSenderA);
            EXPECT_EQ(n.userInfo, info);
        });
    }
    center.post(notes::AddPage, &kSenderA, info);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Notifications, RemovedObserversAreNotCalled)
{
    NotificationCenter center;
    int first = 0, second = 0;
    const Id a = center.addObserver(notes::Publish, nullptr, [&](const Notification &) { ++first; });
    center.addObserver(notes::Publish, nullptr, [&](const Notification &) { ++second; });
    center.removeObserver(a);
    center.removeObserver(a);      // twice is harmless
    center.removeObserver(123456); // so is an unknown id
    center.post(notes::Publish);
    // The repeated and the unknown removal must leave the neighbour registered: it still gets its
    // one call.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(Notifications, RemovalDuringDeliveryTakesEffectAtOnce)
{
    NotificationCenter center;
    std::vector<QString> calls;
    // Both ids are captured by reference and read only during a post, when the registrations below
    // have filled them in.
    Id self = 0, later = 0;
    center.addObserver(notes::CloseDocument, nullptr, [&](const Notification &) {
        calls.push_back(QStringLiteral("remover"));
        center.removeObserver(later);
    });
    // Removing oneself must not wait for the running callback to end, as a removal from another
    // thread does: here that wait would be for itself.
    self = center.addObserver(notes::CloseDocument, nullptr, [&](const Notification &) {
        calls.push_back(QStringLiteral("self"));
        center.removeObserver(self);
    });
    later = center.addObserver(notes::CloseDocument, nullptr,
                               [&](const Notification &) { calls.push_back(QStringLiteral("later")); });

    // The first post calls "remover", which takes "later" out before its turn, then "self", which
    // takes itself out. The second finds only "remover", whose removal of "later" is now a repeat.
    // That makes three calls.
    finishesWithin(10s, [&] {
        center.post(notes::CloseDocument);
        center.post(notes::CloseDocument);
    });
    EXPECT_EQ(calls,
              (std::vector<QString>{QStringLiteral("remover"), QStringLiteral("self"), QStringLiteral("remover")}));
}

TEST(Notifications, ObserverAddedDuringDeliveryWaitsForTheNextPost)
{
    NotificationCenter center;
    int added = 0;
    // Keeps the second post from registering one more observer, so that the count comes from a
    // single one.
    bool once = false;
    center.addObserver(notes::AddEntity, nullptr, [&](const Notification &) {
        if (!once) {
            once = true;
            // The inner callback refers to the test's own counter, which outlives the outer
            // callback that registers it.
            center.addObserver(notes::AddEntity, nullptr, [&](const Notification &) { ++added; });
        }
    });
    center.post(notes::AddEntity);
    EXPECT_EQ(added, 0);
    center.post(notes::AddEntity);
    EXPECT_EQ(added, 1);
}

TEST(Notifications, PostsFromInsideACallbackAreDeliveredBeforeItReturns)
{
    NotificationCenter center;
    QStringList trace;
    center.addObserver(notes::BeginUpdatePageOrder, nullptr, [&](const Notification &) {
        trace << QStringLiteral("begin");
        // The nested post runs to its end here, on the same thread. A centre that held a plain
        // lock while calling observers would block at this point, hence the time limit below.
        center.post(notes::EndUpdatePageOrder);
        trace << QStringLiteral("begin returns");
    });
    center.addObserver(notes::EndUpdatePageOrder, nullptr,
                       [&](const Notification &) { trace << QStringLiteral("end"); });
    // Registered last and for any name, so it hears both posts: the nested one before "begin
    // returns", the outer one after it.
    center.addObserver(QString(), nullptr, [&](const Notification &n) { trace << QStringLiteral("all:") + n.name; });

    finishesWithin(10s, [&] { center.post(notes::BeginUpdatePageOrder); });
    EXPECT_EQ(trace,
              (QStringList{QStringLiteral("begin"), QStringLiteral("end"), QStringLiteral("all:EndUpdatePageOrder"),
                           QStringLiteral("begin returns"), QStringLiteral("all:BeginUpdatePageOrder")}));
}

TEST(Notifications, RemovalFromAnotherThreadWaitsForTheRunningCallback)
{
    NotificationCenter center;
    // A promise can be set only once, so this callback must run exactly once: the test makes a
    // single post.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> callbackReturned{false};
    std::atomic<bool> removalReturned{false};
    std::atomic<bool> returnedInOrder{false};

    const Id id = center.addObserver(notes::ShowLoadingProgress, nullptr, [&](const Notification &) {
        entered.set_value();
        released.wait();
        // Leaves a gap between the release and the end of the callback. A removal that returned at
        // the release would find callbackReturned still false.
        std::this_thread::sleep_for(20ms);
        callbackReturned = true;
    });

    // The post needs its own thread since it stays blocked in the callback until the release.
    std::thread poster([&] { center.post(notes::ShowLoadingProgress); });
    // Removal may start only when the callback is known to be running; if it came first, the
    // callback would not run and there would be nothing to wait for.
    entered.get_future().wait();
    std::thread remover([&] {
        center.removeObserver(id);
        returnedInOrder = callbackReturned.load();
        removalReturned = true;
    });
    // Gives the removal time to return too early. A removal that waits properly cannot return
    // before the release, however slow the machine is.
    std::this_thread::sleep_for(150ms);
    // An expectation and not an assertion: leaving the test here would skip the release and
    // destroy two threads that are not joined.
    EXPECT_FALSE(removalReturned.load()) << "removal returned while the callback was still running";
    release.set_value();
    poster.join();
    remover.join();
    EXPECT_TRUE(returnedInOrder.load());
}

TEST(Notifications, NoCallAfterRemovalReturnsUnderContention)
{
    NotificationCenter center;
    constexpr int kObservers = 16;
    std::atomic<bool> gone[kObservers];
    std::atomic<int> lateCalls{0};
    std::vector<Id> ids;
    for (int i = 0; i < kObservers; ++i) {
        // Cleared before the observer is registered, since the callback reads it.
        gone[i] = false;
        ids.push_back(center.addObserver(notes::DocumentChange, nullptr, [&, i](const Notification &) {
            // A flag already set at the start means that the call began after removal had
            // returned; the second check, after the pause, catches a removal that did not wait for
            // this call.
            if (gone[i].load())
                ++lateCalls;
            std::this_thread::sleep_for(50us);
            if (gone[i].load()) // removal returned while this call was still running
                ++lateCalls;
        }));
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            while (!stop.load())
                center.post(notes::DocumentChange);
        });
    }
    for (int i = 0; i < kObservers; ++i) {
        std::this_thread::sleep_for(2ms);
        center.removeObserver(ids[i]);
        // Set only after removeObserver() has returned, so a callback that sees true is late by
        // definition. Set earlier, it would count rightful calls.
        gone[i] = true;
    }
    stop = true;
    // Joined before the count is read and before the flags and the centre go out of scope.
    for (auto &t : posters)
        t.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST(Notifications, GuardsRemoveTheirObserversAndMoveThem)
{
    NotificationCenter center;
    int calls = 0;
    const auto count = [&](const Notification &) { ++calls; };
    {
        // Declared in the outer block so that it outlives the guard whose observers it takes over.
        ObserverGuard outer(center);
        {
            ObserverGuard guard(center);
            guard.add(notes::DpiChanged, nullptr, count);
            guard.add(QString(), nullptr, count);
            center.post(notes::DpiChanged);
            // One call comes from the observer of the name, the other from the observer of any
            // name.
            EXPECT_EQ(calls, 2);

            outer = std::move(guard); // the moved-from guard must not remove them
        }
        // The inner guard has been destroyed by now, yet its two observers must still answer.
        calls = 0;
        center.post(notes::DpiChanged);
        EXPECT_EQ(calls, 2);

        ObserverGuard replacement(center);
        replacement.add(notes::DpiChanged, nullptr, count);
        // Three observers are registered before this assignment and one after it. A count of 3
        // below would mean that the old ones stayed, 0 that the new one was lost.
        outer = std::move(replacement); // the two observers held before go
        calls = 0;
        center.post(notes::DpiChanged);
        EXPECT_EQ(calls, 1);

        // Move construction must hand over the registration without adding or dropping one.
        ObserverGuard moved(std::move(outer));
        calls = 0;
        center.post(notes::DpiChanged);
        EXPECT_EQ(calls, 1);
    }
    calls = 0;
    center.post(notes::DpiChanged);
    EXPECT_EQ(calls, 0);
}

TEST(Notifications, AnObserverMayDestroyItsOwnGuard)
{
    // A guard made without a centre registers with the default one, which the whole process
    // shares. The observer has to be gone by the end of the test because it refers to its locals.
    auto &center = NotificationCenter::defaultCenter();
    auto guard = std::make_unique<ObserverGuard>();
    int calls = 0;
    guard->add(notes::HideLoadingProgress, nullptr, [&](const Notification &) {
        // Counted before the reset, so the callback touches nothing of the test's after its
        // observer is removed.
        ++calls;
        guard.reset();
    });
    // The first post runs the callback and removes it, the second finds nobody, which leaves the
    // count at 1.
    finishesWithin(10s, [&] {
        center.post(notes::HideLoadingProgress);
        center.post(notes::HideLoadingProgress);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(guard, nullptr);
}
