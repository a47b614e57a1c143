#pragma once
// The operations of the FTP client (private to upload/): each owns one libcurl easy
// handle from creation to the end of its run, runs once on a thread of its own and
// reports through its client's mailbox.

#include "upload/curlftp.h"

#include <condition_variable>
#include <functional>
#include <optional>

namespace bw::ftp {

// Where operations post their messages: the client while it lives, nobody after.
struct Mailbox
{
    std::mutex mutex;
    std::condition_variable delivered;
    CurlObject *client = nullptr;
};

// Promises the host name without a leading "ftp://": accounts may hold it either way.
QString withoutFtpPrefix(const QString &host);

class CurlOperation : public std::enable_shared_from_this<CurlOperation>
{
public:
    CurlOperation(void *handle, std::shared_ptr<Mailbox> mailbox);
    virtual ~CurlOperation();

    CurlOperation(const CurlOperation &) = delete;
    CurlOperation &operator=(const CurlOperation &) = delete;

    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    // Runs the operation on the calling thread (its own thread).
    void run() { main(); }
    // Called when a file's last byte was handed to libcurl: waits a little, on TLS 1.3, for
    // the sessions the server sends on the data connection (see the definition).
    void awaitSessionTickets();
    // Promises whether the server gave up the upload's data connection while bytes were still
    // to come: it hung up, or it answered on the control connection (a refusal such as "552
    // Transfer aborted. File too large"); the file then ends early so that libcurl reads that
    // answer instead of failing on the broken connection.
    bool serverStoppedTransfer();
    // Promises whether the handle's control connection speaks TLS 1.3 (during a request).
    bool controlSpeaksTls13() const;
    // Promises the request's connections at TLS 1.2 at most for a server whose data
    // connections were refused over TLS 1.3.
    void applyTlsCap(const RemoteObject &record);

protected:
    virtual void main() = 0;

    // Promises the message called on the client's thread, after the messages sent before
    // it; with wait, returns only after it was called or once the client is gone.
    void send(std::function<void(CurlObject &)> message, bool wait = false);
    // Like send(), but the message is dropped on the main thread when the operation has been
    // cancelled by then: a listing replaced by a newer one never reports, however late.
    void sendUnlessCancelled(std::function<void(CurlObject &)> message);
    // Promises the login of record on the handle: anonymous with an empty password when it
    // has no user name.
    void setCredentials(const RemoteObject &record);
    // Runs one request on the handle and promises its result (as curl_easy_perform would).
    int perform();
    // Promises the handle cleaned up; later calls do nothing.
    void cleanupHandle();
    // Promises the kept connection closed (with its QUIT): the next request logs in anew.
    void closeConnections();
    // Promises the server's connections capped at TLS 1.2 from now on, in every operation of
    // the process, when the control connection in use speaks TLS 1.3; false when it does not
    // or the cap holds already.
    bool capTls(const RemoteObject &record);
    // Promises "ftp://host:port/" for the record (a leading "ftp://" of the host dropped).
    static QByteArray rootAddress(const RemoteObject &record);
    // Promises the failure text when the record's host, user name or password can't be put
    // into a request (a line break, or a host that would change the address), else nothing.
    static std::optional<QString> refuseRecord(const RemoteObject &record);
    // Promises the text that refuses a name or path holding a line break.
    static QString refuseName(const QString &name);
    // Promises the server's login folder that the last request learnt, or nothing.
    std::optional<QByteArray> entryPath() const;
    // Promises the last line the server answered during the last request when it tells a
    // failure (a 4xx or 5xx reply), without its line end; else nothing.
    std::optional<QString> failureReply() const;

    void *m_handle = nullptr;
    std::shared_ptr<Mailbox> m_mailbox;

public:
    // The sockets the handle opened, and what the server answered: kept by the handle's
    // callbacks.
    struct Connections
    {
        // The server's last reply line.
        QByteArray lastReply;
        // The socket opened last (while a file goes up, its data connection); -1 before.
        int last = -1;
        // The control connection's socket; -1 before the first.
        int control = -1;
        // The control connection spoke TLS 1.3 at its last reply.
        bool tls13 = false;
        CurlOperation *operation = nullptr;
    };

private:
    // The multi handle that drives m_handle and keeps its connection between requests.
    void *m_multi = nullptr;
    Connections m_connections;
    // The server let a data connection end without sending sessions after the handshake.
    bool m_sendsNoTickets = false;

private:
    std::atomic<bool> m_cancelled{false};
};

// Lists one remote folder: learns the login folder, then lists path inside it.
class ListOperation : public CurlOperation
{
public:
    ListOperation(void *handle, std::shared_ptr<Mailbox> mailbox, RemoteFolderPtr folder);
    RemoteFolderPtr folder() const { return m_folder; }

protected:
    void main() override;

private:
    // Promises whether the folder at path (inside the login folder), which could not be
    // entered, does not exist.
    bool isMissing(const QByteArray &root, const std::optional<QByteArray> &entry, const QString &path);

    RemoteFolderPtr m_folder;
};

// Creates a folder, or a relative path of folders, inside the folder's path.
class CreateDirectoryOperation : public CurlOperation
{
public:
    CreateDirectoryOperation(void *handle, std::shared_ptr<Mailbox> mailbox, RemoteFolderPtr folder,
                             QString newDirectory);

protected:
    void main() override;

private:
    RemoteFolderPtr m_folder;
    QString m_newDirectory;
};

// Sends a tree of local files, one request per file or empty-folder marker.
class UploadOperation : public CurlOperation
{
public:
    UploadOperation(void *handle, std::shared_ptr<Mailbox> mailbox, UploadPtr upload);

    // Promises the address of a transfer: the login folder (entry, when the server reported
    // one) and the transfer's remote path inside it; readable gives it unencoded.
    static QByteArray urlForTransfer(const Upload &upload, const FileTransfer &transfer,
                                     const std::optional<QByteArray> &entry, QString *readable = nullptr);
    // The same for any remote path inside the login folder.
    static QByteArray urlForPath(const Upload &upload, const QString &remotePath,
                                 const std::optional<QByteArray> &entry, QString *readable = nullptr);
    // Promises a name for the folder's copy while it goes up: hidden, unlike any name the
    // progress window chooses, and at most 255 bytes long.
    static QString stagingNameFor(const QString &folderName);
    // Promises whether a request that failed with code may succeed when it is sent again.
    static bool mayRetry(int code);

protected:
    void main() override;

private:
    int sendAll(const std::optional<QByteArray> &entry);
    int sendOne(const FileTransfer &transfer, const QByteArray &address, bool freshConnection);
    // The remote path a transfer is sent to: under the staging name while staged.
    QString sendingPath(const QString &remotePath) const;
    // Sends the commands in the upload's base folder after changing into it.
    int commandsInBaseFolder(const QList<QByteArray> &commands, const std::optional<QByteArray> &entry,
                             bool freshConnection);
    int putInPlace(const std::optional<QByteArray> &entry);
    // Removes the files and folders sent under the staging name; false when the folder stayed.
    bool removeStaged(const std::optional<QByteArray> &entry);
    void handleUploadResult(int result);

    UploadPtr m_upload;
    // Staged uploads: the folder's own name and its name while it goes up; both empty otherwise.
    QString m_finalName;
    QString m_stagingName;
    // The remote paths of the folder under both names.
    QString m_finalRoot;
    QString m_stagedRoot;
    // Index of the last transfer a request was made for; -1 before the first.
    qsizetype m_lastAttempted = -1;
    // The failure text when it is more than the text of a libcurl code.
    QString m_failure;
    // Transfers sent so far.
    qsizetype m_sent = 0;
    // A file failed because its folder could be neither entered nor made.
    bool m_folderRefused = false;
};

} // namespace bw::ftp
