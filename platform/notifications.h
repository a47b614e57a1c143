#pragma once
// The program's notification centre: named broadcasts, delivered synchronously
// to every observer whose name and sender match.

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace bw {

struct Notification
{
    QString name;
    const void *object = nullptr; // the sender, or nullptr
    QVariantMap userInfo;
};

class NotificationCenter
{
public:
    using ObserverId = quint64;
    using Callback = std::function<void(const Notification &)>;

    // Promises an empty centre of its own; most code uses defaultCenter().
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // Promises the centre shared by the whole program.
    static NotificationCenter &defaultCenter();

    // Promises that callback receives every later post of name (empty: any name) from object
    // (nullptr: any sender), until removed; answers a never-reused id (never 0).
    ObserverId addObserver(const QString &name, const void *object, Callback callback);

    // Promises that the observer is not called again, and that when this returns no call of it is running
    // on another thread (a call running on this thread, e.g. its own, is left to finish). Unknown ids are ignored.
    void removeObserver(ObserverId id);

    // Promises to call every matching observer registered before this post, on this thread, in order of
    // registration, before returning; observers removed meanwhile are skipped. Observers may post in turn.
    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Entry;

    std::mutex m_mutex;
    std::condition_variable m_finished; // a call of some observer has returned
    std::vector<std::shared_ptr<Entry>> m_entries;
    ObserverId m_nextId = 1;
};

// Removes the observers it holds when destroyed.
class ObserverGuard
{
public:
    // Promises a guard adding to and removing from center.
    explicit ObserverGuard(NotificationCenter &center = NotificationCenter::defaultCenter());
    // Promises to remove every observer it holds.
    ~ObserverGuard();

    // Promises that other's observers are now held here and other holds none.
    ObserverGuard(ObserverGuard &&other) noexcept;
    // Promises to remove this guard's observers, then take over other's.
    ObserverGuard &operator=(ObserverGuard &&other) noexcept;
    ObserverGuard(const ObserverGuard &) = delete;
    ObserverGuard &operator=(const ObserverGuard &) = delete;

    // Promises the same as NotificationCenter::addObserver, the observer being removed with this guard.
    NotificationCenter::ObserverId add(const QString &name, const void *object, NotificationCenter::Callback callback);

    // Promises to remove every observer held so far.
    void reset();

private:
    NotificationCenter *m_center;
    std::vector<NotificationCenter::ObserverId> m_ids;
};

// Names of the notifications posted across the program.
namespace notes {
inline const QString DpiChanged = QStringLiteral("DpiChanged");
inline const QString BeginUpdatePageOrder = QStringLiteral("BeginUpdatePageOrder");
inline const QString EndUpdatePageOrder = QStringLiteral("EndUpdatePageOrder");
inline const QString ShowLoadingProgress = QStringLiteral("ShowLoadingProgress");
inline const QString HideLoadingProgress = QStringLiteral("HideLoadingProgress");
inline const QString DocumentChange = QStringLiteral("DocumentChange");
inline const QString CloseDocument = QStringLiteral("CloseDocument");
inline const QString AddEntity = QStringLiteral("AddEntity");
inline const QString AddContent = QStringLiteral("AddContent");
inline const QString Publish = QStringLiteral("Publish");
inline const QString AddPage = QStringLiteral("AddPage");
inline const QString WillRestoreSettings = QStringLiteral("WillRestoreSettings");
inline const QString DidRestoreSettings = QStringLiteral("DidRestoreSettings");
} // namespace notes

} // namespace bw
