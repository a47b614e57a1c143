/*
 * Blocking HTTP helpers for tests, each request returning status, headers and body in an
 * HttpAnswer. httpRequest goes through Qt's network stack, while rawRequest writes the request
 * text to a loopback socket and parses the reply by hand. Both spin a local event loop until the
 * reply ends or a timeout strikes. waitForListener blocks its thread instead, so a server that has
 * yet to start must do so in another thread or process.
 */
#include "httpclient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace bw::test {

// The first match wins; a missing header and one with an empty value both give an empty array.
QByteArray HttpAnswer::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

HttpAnswer httpRequest(const QByteArray &verb, const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    // A stalled transfer is aborted, which still emits finished, so the loop below ends.
    request.setTransferTimeout(20000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    QNetworkReply *reply = verb == "GET"    ? manager.get(request)
                           : verb == "HEAD" ? manager.head(request)
                                            : manager.sendCustomRequest(request, verb);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    // Without an HTTP response the attribute is invalid and the status becomes 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        answer.headers.append({pair.first, pair.second});
    reply->deleteLater();
    return answer;
}

// The target goes out verbatim, without the normalising a QUrl could bring.
HttpAnswer rawRequest(quint16 port, const QByteArray &verb, const QByteArray &target)
{
    // Runs the event loop while waiting: the server may live in this same thread.
    HttpAnswer answer;
    QTcpSocket socket;
    QByteArray data;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        socket.write(verb + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    // The reply may come in pieces, so each read parses everything gathered so far again; clearing
    // the headers prevents duplicates.
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        data += socket.readAll();
        const qsizetype headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        // "HTTP/1.1 404 Not Found" gives 404; a malformed line gives 0.
        answer.status = lines.value(0).trimmed().split(' ').value(1).toInt();
        answer.headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        bool known = false;
        const qint64 length = answer.header("Content-Length").toLongLong(&known);
        answer.body = data.mid(headerEnd + 4);
        // Without a Content-Length, or with a HEAD reply announcing a body it doesn't carry, the
        // wait lasts until disconnect, error or timeout.
        if (known && answer.body.size() >= length) {
            answer.body.truncate(length);
            loop.quit();
        }
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    timeout.start(20000);
    loop.exec();
    return answer;
}

bool waitForListener(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Checked only between attempts, so the call can overrun by roughly one connect wait plus the
    // pause; a zero timeout tries nothing.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500))
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace bw::test
