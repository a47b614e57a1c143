#pragma once
// The stand-in for the web video service (fake_video_service.py) on 127.0.0.1: started
// when made, stopped when destroyed; it answers from a plan and logs each request.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace bw::test {

class FakeVideoService
{
public:
    FakeVideoService();
    ~FakeVideoService();
    FakeVideoService(const FakeVideoService &) = delete;
    FakeVideoService &operator=(const FakeVideoService &) = delete;

    // The port it listens on; 0 when it did not start.
    int port() const { return m_port; }
    // The answers from now on: "data" for the check, "picture" for preview pictures (each with
    // "status", "body" or "hex", "delay" seconds and "location"); empties the request log.
    void plan(const QJsonObject &data, const QJsonObject &picture) const;
    // The path and query of each request since the last plan.
    QStringList requests() const;
    // Makes the program's bundle settings point at a data address and at this service's
    // pictures; moreKeys are further Info.plist entries.
    void useAsBundle(const QString &dataAddress, const QString &moreKeys = {}) const;

    // A small JPEG picture (48 x 36) as the service gives previews.
    static QByteArray previewJpeg();

private:
    QString m_folder;
    QProcess *m_process;
    int m_port = 0;
};

} // namespace bw::test
