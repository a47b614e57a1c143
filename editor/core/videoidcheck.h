#pragma once
// The check of a web video id with the service, as the video pages run it: on a thread
// of its own, with its answer handed to the main thread. A stopped check is told to end
// at once and its answer, whenever it comes, is dropped.

#include <QObject>
#include <QString>

#include "platform/workthreads.h"

#include <memory>
#include <optional>

namespace bw::props {

// The alert after a failed check.
QString invalidVideoIdMessage();
// The alert, and what it says below, after a check that could not ask for want of a key.
QString missingVideoKeyMessage();
QString missingVideoKeyInformative();

// How a check ended.
enum class VideoIdAnswer { Valid, Invalid, NoKey };
// The service's watch page of a video: "<watch address>/watch?v=<id>"; the watch address
// is the bundle's "BWYouTubeWatchAddress" setting, by default the public service's.
QString videoWatchAddress(const QString &id);

class VideoIdCheck : public QObject
{
    Q_OBJECT
public:
    VideoIdCheck() = default;
    // Stops the running checks and waits for their threads.
    ~VideoIdCheck() override;

    // Starts checking an id (a running check is stopped first) with the web video key of
    // the application-wide settings; the service's preview picture goes to the assets
    // folder of the current project.
    void start(const QString &id);
    // Stops the running check: finished is not sent for it.
    void stop();
    bool isChecking() const { return bool(m_current); }
    // Time limits of each request, in milliseconds (tests shorten them).
    void setTimeLimits(int connectMs, int totalMs);

signals:
    // The running check's answer, on the main thread.
    void finished(bw::props::VideoIdAnswer answer);

private:
    struct Run;
    void deliver(const std::shared_ptr<Run> &run, VideoIdAnswer answer);

    std::shared_ptr<Run> m_current;
    int m_connectMs = 10000;
    int m_totalMs = 30000;
    bw::WorkThreads m_work; // last: its threads end before the rest goes
};

// A page's confirmation of a web video id. An id counts as confirmed from a good answer
// until the page forgets it (the id or the source changed). A check started by the page's
// input check (OK) asks for the editor to close when it succeeds, as do all later ones of
// that page; any other succeeding check opens the service's watch page of the video.
// A refused id gets its alert before the check's end is announced.
class VideoIdConfirmation : public QObject
{
    Q_OBJECT
public:
    VideoIdConfirmation();

    bool isChecking() const { return m_checking; }
    // The id has to be checked again.
    void forget() { m_confirmed = false; }
    // For the page's input check: true when the id is confirmed; otherwise starts a check
    // (none while one runs) and answers false.
    bool confirmBeforeClosing(const QString &id);
    // The page's own check button: stops the running check, which ends without a result,
    // or starts one. The id is not confirmed meanwhile either way.
    void checkOrStop(const QString &id);

signals:
    // A check started (true) or ended (false).
    void checkingChanged(bool checking);
    // A check that was to close the editor found the id good.
    void closeRequested();

private:
    void start(const QString &id);
    // The current check's end; no result when it was stopped.
    void end(std::optional<VideoIdAnswer> result);

    VideoIdCheck m_check;
    QString m_id;
    bool m_checking = false;
    bool m_confirmed = false;
    bool m_closeWhenConfirmed = false;
};

} // namespace bw::props
