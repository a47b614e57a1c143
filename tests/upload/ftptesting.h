#pragma once
// What a window would see of an FTP client: every delegate message in order,
// with the thread it arrived on; and a wait that keeps the event loop running.

#include "upload/curlftp.h"

#include "ftpserver.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace bw::test {

struct FtpMessages
{
    struct Message
    {
        QString kind; // "listDidFinish", "listDidFail", ...
        QString text; // failure text, new folder name or address
        int percent = -1;
        bool succeeded = false;
        bool onMainThread = false;
        ftp::RemoteFolderPtr folder;
        ftp::UploadPtr upload;
    };
    QList<Message> messages;
    // Called inside uploadDidProgressWithFile, on the main thread.
    std::function<void(int percent)> onProgress;

    explicit FtpMessages(ftp::CurlObject &client)
    {
        auto main = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
        QObject::connect(&client, &ftp::CurlObject::listDidFinish, [this, main](const ftp::RemoteFolderPtr &f) {
            messages.append({QStringLiteral("listDidFinish"), {}, -1, true, main(), f, nullptr});
        });
        QObject::connect(&client, &ftp::CurlObject::listDidFail,
                         [this, main](const ftp::RemoteFolderPtr &f, const QString &text) {
                             messages.append({QStringLiteral("listDidFail"), text, -1, false, main(), f, nullptr});
                         });
        QObject::connect(
            &client, &ftp::CurlObject::createDirectoryFinish,
            [this, main](const ftp::RemoteFolderPtr &f, const QString &name, bool ok) {
                messages.append({QStringLiteral("createDirectoryFinish"), name, -1, ok, main(), f, nullptr});
            });
        QObject::connect(
            &client, &ftp::CurlObject::uploadDidProgressWithFile, [this, main](const QString &address, int percent) {
                messages.append({QStringLiteral("progress"), address, percent, true, main(), nullptr, nullptr});
                if (onProgress)
                    onProgress(percent);
            });
        QObject::connect(&client, &ftp::CurlObject::uploadDidFinish, [this, main](const ftp::UploadPtr &u) {
            messages.append({QStringLiteral("uploadDidFinish"), {}, -1, true, main(), nullptr, u});
        });
        QObject::connect(&client, &ftp::CurlObject::uploadDidFail,
                         [this, main](const ftp::UploadPtr &u, const QString &text) {
                             messages.append({QStringLiteral("uploadDidFail"), text, -1, false, main(), nullptr, u});
                         });
    }

    // The last message, which ends an operation (not a progress message).
    bool ended() const { return !messages.isEmpty() && messages.last().kind != QLatin1String("progress"); }
    QStringList kinds() const
    {
        QStringList k;
        for (const Message &m : messages)
            k.append(m.kind);
        return k;
    }
    QList<int> percents() const
    {
        QList<int> p;
        for (const Message &m : messages)
            if (m.kind == QLatin1String("progress"))
                p.append(m.percent);
        return p;
    }
};

// A client for the server as the windows make it, with short time limits.
inline std::unique_ptr<ftp::CurlFTP> makeClient(const FtpServer &server, ftp::TimeLimits limits = {5, 5, 30})
{
    auto client = std::make_unique<ftp::CurlFTP>();
    client->setShowProgress(true);
    client->setPort(server.port());
    client->setTimeLimits(limits);
    return client;
}

// Runs the event loop until done() holds or the time is up; answers done().
inline bool waitUntil(const std::function<bool()> &done, int milliseconds = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Runs the event loop for a while, for messages that must not come.
inline void settle(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// A published book in parent: nested folders, a hidden file, an empty folder, a broken
// link, a link to a file, a linked folder and names with spaces, "#" and non-ASCII
// letters. Answers the book folder, "My Book".
inline QString makeBook(const QString &parent)
{
    const QString book = parent + QStringLiteral("/My Book");
    writeFile(book + QStringLiteral("/index.html"), "<html>");
    writeFile(book + QStringLiteral("/.htaccess"), "deny");
    writeFile(book + QStringLiteral("/data/pages.xml"), "<pages/>");
    writeFile(book + QStringLiteral("/data/deep/x #1 caf\u00e9.txt"), "x");
    QDir().mkpath(book + QStringLiteral("/empty"));
    QFile::link(QStringLiteral("nowhere"), book + QStringLiteral("/broken"));
    QFile::link(QStringLiteral("index.html"), book + QStringLiteral("/start.html"));
    QFile::link(QStringLiteral("data"), book + QStringLiteral("/linked"));
    return book;
}

// Every file and folder under root, relative, with "/" after folders, sorted.
inline QStringList treeOf(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        entries.append(it.fileInfo().isDir() ? relative + QLatin1Char('/') : relative);
    }
    entries.sort();
    return entries;
}

inline QStringList uploadedFiles(const QString &root)
{
    QStringList files;
    for (const QString &entry : treeOf(root))
        if (!entry.endsWith(QLatin1Char('/')))
            files.append(entry);
    return files;
}

// Expects the server's copy of the book to be the local one byte for byte, with the
// empty folder and the broken link as empty folders and no marker left behind.
inline void expectBookOnServer(const QString &book, const QString &remoteBook)
{
    EXPECT_EQ(treeOf(remoteBook),
              (QStringList{QStringLiteral(".htaccess"), QStringLiteral("broken/"), QStringLiteral("data/"),
                           QStringLiteral("data/deep/"), QStringLiteral("data/deep/x #1 caf\u00e9.txt"),
                           QStringLiteral("data/pages.xml"), QStringLiteral("empty/"), QStringLiteral("index.html"),
                           QStringLiteral("start.html")}));
    for (const QString &file :
         {QStringLiteral(".htaccess"), QStringLiteral("data/deep/x #1 caf\u00e9.txt"), QStringLiteral("data/pages.xml"),
          QStringLiteral("index.html"), QStringLiteral("start.html")}) {
        const QByteArray local = bw::test::readFile(book + QLatin1Char('/') + file);
        EXPECT_FALSE(local.isEmpty()) << file.toStdString();
        EXPECT_EQ(bw::test::readFile(remoteBook + QLatin1Char('/') + file), local) << file.toStdString();
    }
}

} // namespace bw::test
