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
// The service is reached at two addresses, settings of the bundle's Info.plist:
// "BWYouTubeDataAddress" (default "https://www.googleapis.com") and
// "BWYouTubePictureAddress" (default "http://img.youtube.com"). The data interface needs
// a key, which the user gives (the application-wide settings keep it); without one
// nothing is asked of the service. The key is never logged.
class BWYouTubeVideoImport : public BWImport
{
    Q_OBJECT
public:
    bool doImport() override;

    // The key for the service's data interface; set before doImport().
    void setKey(const QString &key) { m_key = key; }
    // Whether the last doImport() answered false because no key was set.
    bool missingKey() const { return m_missingKey; }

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
    QString m_key;
    bool m_missingKey = false;
    int m_connectMs = 10000;
    int m_totalMs = 30000;
};
