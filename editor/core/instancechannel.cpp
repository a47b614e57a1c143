/*
 * Passes one-line JSON messages between programs of the same user over a local socket. A starting
 * editor calls send, and if nobody takes the message it can call listen and become the receiver
 * itself. On the receiving side each connection's data goes through readFrom, which cuts it into
 * lines, to handle, which turns a line into one of three signals. No reply is sent back, so
 * delivery does not tell the sender whether the message was understood.
 */
#include "instancechannel.h"

#include "model/share.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

QString BWInstanceChannel::defaultName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The product name in the path gives each branding its own socket.
    return folder + QLatin1Char('/') + BWShare::productName().toLower() + QStringLiteral("-editor.socket");
}

BWInstanceChannel::BWInstanceChannel(const QString &name, QObject *parent)
    : QObject(parent), m_name(name), m_server(new QLocalServer(this))
{
    // Only this user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            // Data may have arrived before readyRead was connected, and no further signal need
            // come for it, so the socket is read once right away.
            readFrom(socket);
        }
    });
}

BWInstanceChannel::~BWInstanceChannel() = default;

bool BWInstanceChannel::isListening() const
{
    return m_server->isListening();
}

bool BWInstanceChannel::send(const QString &name, const QJsonObject &message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // Compact JSON holds no raw line break, since those inside strings are escaped. The added one
    // therefore marks the end of the message reliably.
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    socket.write(line);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool BWInstanceChannel::listen()
{
    // Someone answers: that editor runs. (Listening would take the name over silently.)
    QLocalSocket probe;
    // The probe must come before removeServer, which would otherwise take the socket away from a
    // running editor.
    probe.connectToServer(m_name);
    if (probe.waitForConnected(1000))
        return false;
    // Nobody: at most a socket left by an editor that ended.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void BWInstanceChannel::readFrom(QLocalSocket *socket)
{
    // An unfinished line stays in the socket's buffer until more data arrives.
    while (socket->canReadLine())
        handle(socket->readLine(kMaxMessage).trimmed());
    // What remains here is a line without its end. Beyond 1048576 bytes the connection is cut, so
    // a sender that never ends its line cannot fill the memory.
    if (socket->bytesAvailable() > kMaxMessage) {
        bw::log::write(QStringLiteral("editor channel: message too long, dropped"));
        socket->abort();
    }
}

void BWInstanceChannel::handle(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (!document.isObject()) {
        bw::log::write(QStringLiteral("editor channel: not a message: %1").arg(error.errorString()));
        return;
    }
    const QJsonObject message = document.object();
    // The first match wins: a message with both "open" and "activate" only opens. An "open" that
    // is not a string falls through to the next test.
    if (message.value(QStringLiteral("open")).isString()) {
        emit openRequested(message.value(QStringLiteral("open")).toString());
    } else if (message.value(QStringLiteral("activate")).toBool()) {
        emit activateRequested();
    } else if (message.value(QStringLiteral("name")).toString() == QLatin1String("AddPage")) {
        // Without a list of files nothing happens.
        const QJsonValue files = message.value(QStringLiteral("files"));
        if (!files.isArray())
            return;
        QStringList paths;
        // Entries that are not strings are skipped: ["a.pdf", 7] yields just "a.pdf". An empty
        // array still emits the signal, with an empty list.
        for (const QJsonValue &file : files.toArray())
            if (file.isString())
                paths << file.toString();
        emit addPageRequested(paths);
    }
}
