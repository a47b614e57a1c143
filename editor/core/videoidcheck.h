#pragma once
// The check of a web video id with the service, as the video pages run it: on a thread
// of its own, with its answer handed to the main thread. A stopped check is told to end
// at once and its answer, whenever it comes, is dropped.

#include <QObject>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

namespace bw::props {

// The alert after a failed check.
QString invalidVideoIdMessage();
// The service's watch page of a video: "<watch address>/watch?v=<id>"; the watch address
// is the bundle's "BWYouTubeWatchAddress" setting, by default the public service's.
QString videoWatchAddress(const QString &id);

class VideoIdCheck : public QObject
{
    Q_OBJECT
public:
    VideoIdCheck() = default;
    // Stops a running check and waits for its thread.
    ~VideoIdCheck() override;

    // Starts checking an id (a running check is stopped first); the service's preview
    // picture goes to the assets folder of the current project.
    void start(const QString &id);
    // Stops the running check: finished is not sent for it.
    void stop();
    bool isChecking() const { return bool(m_current); }
    // Time limits of each request, in milliseconds (tests shorten them).
    void setTimeLimits(int connectMs, int totalMs);

signals:
    // The running check's answer, on the main thread.
    void finished(bool valid);

private:
    struct Run;
    void deliver(const std::shared_ptr<Run> &run, bool valid);

    std::shared_ptr<Run> m_current;
    std::vector<std::shared_ptr<Run>> m_runs;
    std::vector<std::thread> m_threads;
    int m_connectMs = 10000;
    int m_totalMs = 30000;
};

} // namespace bw::props
