#pragma once
// Small HTTP clients for the player's tests: a real one (QNetworkAccessManager)
// and a raw socket one for request lines that a real client would not send.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace bw::test {

struct HttpAnswer
{
    int status = 0; // 0 when no answer came
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
};

// A request through QNetworkAccessManager; verb is "GET", "HEAD", "POST" ...
HttpAnswer httpRequest(const QByteArray &verb, const QString &url,
                       const QList<QPair<QByteArray, QByteArray>> &headers = {});

// Sends "<verb> <target> HTTP/1.1" as it is over a plain socket and reads one answer.
HttpAnswer rawRequest(quint16 port, const QByteArray &verb, const QByteArray &target);

// True once something accepts connections on 127.0.0.1:port (waits up to timeoutMs).
bool waitForListener(quint16 port, int timeoutMs);

} // namespace bw::test
