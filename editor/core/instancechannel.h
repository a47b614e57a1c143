#pragma once
// One running editor per user and branding. The first editor listens on a local
// socket in the user's runtime folder; a later start hands its project path (or
// just a request to come to the front) to it and ends. The same channel carries
// "AddPage": any program of the user may send the files to add as pages.
//
// Messages are one JSON object per line:
//   {"open": "<path>"}                       open a project (the open event)
//   {"activate": true}                       bring the window to the front
//   {"name": "AddPage", "files": ["<path>", ...]}

#include <QJsonObject>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class BWInstanceChannel : public QObject
{
    Q_OBJECT
public:
    // The socket of the running branding, in the user's runtime folder.
    static QString defaultName();

    explicit BWInstanceChannel(const QString &name = defaultName(), QObject *parent = nullptr);
    ~BWInstanceChannel() override;

    // Hands one message to a listening editor; true when it was delivered.
    static bool send(const QString &name, const QJsonObject &message, int timeoutMs = 3000);
    // Starts listening; false when another editor listens already (or the socket cannot be made).
    bool listen();
    bool isListening() const;

    // The longest message taken, in bytes; longer ones are dropped.
    static constexpr qint64 kMaxMessage = 1 << 20;

signals:
    void openRequested(const QString &path);
    void activateRequested();
    void addPageRequested(const QStringList &files);

private:
    void handle(const QByteArray &line);
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server;
};
