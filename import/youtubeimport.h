#pragma once

#include "model/importers.h"

#include <QString>

#include <atomic>

// Checks the id of a video of the web video service against the service's data
// interface and, when the service knows the video, stores its preview picture at
// dest(). source() is the id. doImport() blocks for two requests; callers run it on
// a worker thread. Every failure is one log line and the answer false; dest() is
// touched only by a complete new picture.
//
// The service is reached through three settings of the bundle's Info.plist:
// "BWYouTubeDataAddress" (default "https://www.googleapis.com"),
// "BWYouTubePictureAddress" (default "http://img.youtube.com") and "BWYouTubeKey",
// the application's key for the data interface (default none). The key is never logged.
class BWYouTubeVideoImport : public BWImport
{
    Q_OBJECT
public:
    bool doImport() override;

    // Ends a running doImport() at once, from any thread; it answers false.
    void stop() { m_stopped = true; }

    // Time limits of each request in milliseconds: to connect, and for the whole request.
    void setTimeLimits(int connectMs, int totalMs)
    {
        m_connectMs = connectMs;
        m_totalMs = totalMs;
    }

    // Whether an id can be one of the service's: 11 letters, digits, "_" or "-".
    static bool isValidId(const QString &id);
    // "<project>/assets/youtube/<id>.jpg".
    static QString destPathForAssets(const QString &id);

private:
    std::atomic<bool> m_stopped{false};
    int m_connectMs = 10000;
    int m_totalMs = 30000;
};
