#pragma once
// The FTP client under every FTP window: a client object starts three kinds of
// operation, each at once on a thread of its own and with its own libcurl easy handle
// (operations started one after another run side by side): listing a remote folder,
// creating a remote folder path and uploading a tree of local files. The client keeps
// the operations it started so that it can cancel them. The operations fill records (remote folder, upload) that
// windows may read at any time, and report through the client's signals, which
// are always emitted on the thread the client lives on (the main thread).
//
// Every connection tries TLS first (explicit AUTH TLS) and verifies the server's
// certificate when TLS is used; a server that does not offer TLS is spoken to in
// plain FTP. Names and paths are percent-encoded in every address; a name, path,
// host, user name or password that holds a line break is refused before anything
// is sent. Passwords never appear in a log line or a failure text.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace bw::ftp {

// A value that one thread writes while another reads it: every get and set is
// indivisible.
template<typename T>
class Guarded
{
public:
    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) {}
    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

// Transfer statuses of a remote record.
enum TransferStatus : int {
    StatusNew = 0,         // an upload record was made
    StatusQueued = 1,      // the client started an upload that has not connected yet
    StatusFinished = 5,    // a listing or upload succeeded
    StatusLoginDenied = 7, // an upload failed at the login
    StatusFailed = 8,      // a listing failed, or an upload for any other reason
};

// Promises the string without a leading "~/" when it is longer than one character;
// any other string unchanged.
QString stringByRemovingTildePrefix(const QString &path);
// Promises "~/" for the empty string, the string itself when it begins with "~" or
// "/", else "~/" joined with it.
QString stringByAddingTildePrefix(const QString &path);
// Promises base and path joined as path components (one "/" between them, repeated
// "/" collapsed, no trailing "/"); when path begins with "/", the first "/" of the
// result is doubled.
QString stringByAppendingPathPreservingAbsolutePaths(const QString &base, const QString &path);
// Promises a and b joined with exactly one "/" between them (repeated "/" collapsed,
// no trailing "/" unless the result is "/").
QString joinPath(const QString &a, const QString &b);
// Promises the path with every part between "/" percent-encoded as UTF-8 (only
// letters, digits, "-", "." and "_" stay as they are); the "/" are kept.
QByteArray encodePath(const QString &path);
// Promises whether text holds a CR, an LF or a NUL.
bool holdsLineBreak(const QString &text);

// Everything remote: server, login, path and the state of its transfer.
class RemoteObject
{
public:
    virtual ~RemoteObject() = default;

    QString protocolPrefix() const { return m_protocolPrefix.get(); }
    void setProtocolPrefix(const QString &v) { m_protocolPrefix.set(v); }
    // Server host name as the account holds it.
    QString hostname() const { return m_hostname.get(); }
    void setHostname(const QString &v) { m_hostname.set(v); }
    int port() const { return m_port; }
    void setPort(int v) { m_port = v; }
    // A folder for listings and folder creation; the remote base folder for uploads.
    QString path() const { return m_path.get(); }
    void setPath(const QString &v) { m_path.set(v); }
    // Empty means anonymous.
    QString username() const { return m_username.get(); }
    void setUsername(const QString &v) { m_username.set(v); }
    QString password() const { return m_password.get(); }
    void setPassword(const QString &v) { m_password.set(v); }
    // TransferStatus.
    int status() const { return m_status; }
    void setStatus(int v) { m_status = v; }
    bool connected() const { return m_connected; }
    void setConnected(bool v) { m_connected = v; }
    // The failure text of an upload.
    QString statusMessage() const { return m_statusMessage.get(); }
    void setStatusMessage(const QString &v) { m_statusMessage.set(v); }

private:
    Guarded<QString> m_protocolPrefix;
    Guarded<QString> m_hostname;
    std::atomic<int> m_port{21};
    Guarded<QString> m_path;
    Guarded<QString> m_username;
    Guarded<QString> m_password;
    std::atomic<int> m_status{StatusNew};
    std::atomic<bool> m_connected{false};
    Guarded<QString> m_statusMessage;
};

// One entry of a listing.
struct RemoteFile
{
    QString name;
    qint64 size = 0;
    qint64 lastModified = 0; // seconds since 1970, the listed time read as UTC
    bool isDir = false;      // can be changed into
    bool isSymLink = false;  // can be changed into and retrieved: a link
};

class RemoteFolder : public RemoteObject
{
public:
    // The entries of a successful listing, in the server's order; empty before.
    QList<RemoteFile> files() const { return m_files.get(); }
    void setFiles(const QList<RemoteFile> &files)
    {
        m_files.set(files);
        m_hasFiles = true;
    }
    // Whether a listing filled files (a failed one leaves them unset).
    bool hasFiles() const { return m_hasFiles; }
    // The server's login folder as it reported it; empty when it reported none.
    QString rootPath() const { return m_rootPath.get(); }
    void setRootPath(const QString &v) { m_rootPath.set(v); }
    // A failed listing found that the folder does not exist (its parent holds no entry of
    // its name); the failure text then says so.
    bool missing() const { return m_missing; }
    void setMissing(bool v) { m_missing = v; }

private:
    std::atomic<bool> m_missing{false};
    Guarded<QList<RemoteFile>> m_files;
    std::atomic<bool> m_hasFiles{false};
    Guarded<QString> m_rootPath;
};

// One request of an upload: a file, or the marker that makes an empty folder.
class FileTransfer
{
public:
    FileTransfer(const QString &localPath, const QString &remotePath) : m_localPath(localPath), m_remotePath(remotePath)
    {}

    // The name of the marker file sent into an empty folder and deleted after it.
    static QString emptyFilename() { return QStringLiteral(".empty"); }

    QString localPath() const { return m_localPath.get(); }
    // Base folder / the walked folder's name / the file's path inside it; for a marker
    // the empty folder's path joined with ".empty".
    QString remotePath() const { return m_remotePath.get(); }
    bool isEmptyDirectory() const { return m_isEmptyDirectory; }
    void setEmptyDirectory(bool v) { m_isEmptyDirectory = v; }
    // The local path named in the upload does not exist.
    bool fileNotFound() const { return m_fileNotFound; }
    void setFileNotFound(bool v) { m_fileNotFound = v; }
    // Size of the local file in bytes (links followed); 0 for markers and missing files.
    double totalBytes() const { return m_totalBytes; }
    void setTotalBytes(double v) { m_totalBytes = v; }

private:
    Guarded<QString> m_localPath;
    Guarded<QString> m_remotePath;
    std::atomic<bool> m_isEmptyDirectory{false};
    std::atomic<bool> m_fileNotFound{false};
    std::atomic<double> m_totalBytes{0};
};
using FileTransferPtr = std::shared_ptr<FileTransfer>;

class Upload : public RemoteObject
{
public:
    // Files or folders to upload.
    QStringList localFiles() const { return m_localFiles.get(); }
    void setLocalFiles(const QStringList &v) { m_localFiles.set(v); }
    // One per file or empty folder, made when the upload starts, in sending order.
    QList<FileTransferPtr> transfers() const { return m_transfers.get(); }
    void setTransfers(const QList<FileTransferPtr> &v) { m_transfers.set(v); }
    // The transfer being sent.
    FileTransferPtr currentTransfer() const { return m_currentTransfer.get(); }
    void setCurrentTransfer(const FileTransferPtr &v) { m_currentTransfer.set(v); }
    int totalFiles() const { return m_totalFiles; }
    void setTotalFiles(int v) { m_totalFiles = v; }
    // Index + 1 of the last transfer sent.
    int totalFilesUploaded() const { return m_totalFilesUploaded; }
    void setTotalFilesUploaded(int v) { m_totalFilesUploaded = v; }
    double totalBytes() const { return m_totalBytes; }
    void setTotalBytes(double v) { m_totalBytes = v; }
    int progress() const { return m_progress; }
    void setProgress(int v) { m_progress = v; }
    double totalBytesUploaded() const { return m_totalBytesUploaded; }
    void setTotalBytesUploaded(double v) { m_totalBytesUploaded = v; }
    // Set before the upload starts, for one local folder: the folder goes up under a hidden
    // name of its own and is renamed to its name after its last file, so that nothing half
    // sent is ever seen under that name; an upload that fails or is cancelled removes what it
    // sent under the hidden name again. The rename fails when a folder of the name that is
    // not empty is there by then.
    bool staged() const { return m_staged; }
    void setStaged(bool v) { m_staged = v; }

private:
    std::atomic<bool> m_staged{false};
    Guarded<QStringList> m_localFiles;
    Guarded<QList<FileTransferPtr>> m_transfers;
    Guarded<FileTransferPtr> m_currentTransfer;
    std::atomic<int> m_totalFiles{0};
    std::atomic<int> m_totalFilesUploaded{0};
    std::atomic<double> m_totalBytes{0};
    std::atomic<int> m_progress{0};
    std::atomic<double> m_totalBytesUploaded{0};
};

using RemoteFolderPtr = std::shared_ptr<RemoteFolder>;
using UploadPtr = std::shared_ptr<Upload>;

// Promises the failure text of a libcurl result code for the record it concerns
// (-1: nothing to upload). Never holds the password.
QString getFailureDetailsForStatus(int code, const RemoteObject &record);

// Promises the transfers for the given local paths, in sending order, with the remote
// paths under prefix; adds their sizes to *totalBytes. Folders are walked depth first
// (parents before their contents, hidden entries included, names in byte order, linked
// folders not entered); an empty folder, or an entry that is neither a file nor a folder
// with contents (a broken link), becomes a marker transfer.
QList<FileTransferPtr> enumerateFilesToUpload(const QStringList &localFiles, const QString &prefix, double *totalBytes);

// What a listing may hold: a listing beyond either limit fails with a message that says so.
struct ListingLimits
{
    static constexpr qsizetype lineBytes = 16 * 1024; // one line, without its line end
    static constexpr qsizetype lines = 100000;        // lines read (entries and others)
};

// Time limits of every request, in seconds; 0 means none.
struct TimeLimits
{
    int connect = 30; // reaching the server
    int idle = 60;    // the server not answering, or no byte moving
    int total = 7200; // one whole request (one file of an upload)
};

class CurlOperation;
struct Mailbox;

// The base of the client: delegate messages, handle options and the operations it started.
class CurlObject : public QObject
{
    Q_OBJECT
public:
    explicit CurlObject(QObject *parent = nullptr);
    // Cancels every operation. Operations still finishing a request report nothing.
    ~CurlObject() override;

    // Passed to every new handle as its verbose switch.
    bool verbose() const { return m_verbose; }
    void setVerbose(bool v) { m_verbose = v; }
    // Passed unchanged to every new handle as its no-progress switch (the windows set it).
    bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool v) { m_showProgress = v; }
    TimeLimits timeLimits() const { return m_timeLimits; }
    void setTimeLimits(const TimeLimits &limits) { m_timeLimits = limits; }
    // A file of certificates to trust in place of the system's (empty: the system's).
    QString certificateAuthorities() const { return m_certificateAuthorities; }
    void setCertificateAuthorities(const QString &path) { m_certificateAuthorities = path; }
    // The file every client made after this call starts with (tests trust their own
    // server's certificate through it); empty: the system's.
    static void setDefaultCertificateAuthorities(const QString &path);

    // Promises that every operation this client started stops at its next check and then
    // reports nothing (except an upload cancelled before it started: it reports a failure
    // with an empty text).
    void cancelAllOperation();

Q_SIGNALS:
    // A listing succeeded; files and rootPath are filled.
    void listDidFinish(const bw::ftp::RemoteFolderPtr &folder);
    // A listing failed and was not cancelled.
    void listDidFail(const bw::ftp::RemoteFolderPtr &folder, const QString &message);
    // A folder creation ended without being cancelled; succeeded: the new folder can be listed.
    void createDirectoryFinish(const bw::ftp::RemoteFolderPtr &folder, const QString &newDirectory, bool succeeded);
    // After each file of an upload: its address (readable, not encoded) and the percent
    // of files sent before it.
    void uploadDidProgressWithFile(const QString &address, int percent);
    // Every transfer of the upload was sent.
    void uploadDidFinish(const bw::ftp::UploadPtr &upload);
    // The upload failed. The operation waits until every receiver has returned.
    void uploadDidFail(const bw::ftp::UploadPtr &upload, const QString &message);

protected:
    // Promises a new easy handle with this client's switches and limits.
    void *newHandle() const;
    // Promises that the operation runs at once on a thread of its own and is cancelled with
    // the others.
    void start(const std::shared_ptr<CurlOperation> &operation);

    std::shared_ptr<Mailbox> m_mailbox;

private:
    bool m_verbose = false;
    bool m_showProgress = false;
    TimeLimits m_timeLimits;
    QString m_certificateAuthorities;
    std::mutex m_operationsMutex;
    QList<std::weak_ptr<CurlOperation>> m_operations;
};

// The FTP client.
class CurlFTP : public CurlObject
{
    Q_OBJECT
public:
    explicit CurlFTP(QObject *parent = nullptr);

    static int defaultPort() { return 21; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    QString protocolPrefix() const { return QStringLiteral("ftp"); }
    // The kind of client, as stored with an account: this one speaks FTP.
    enum ClientType : int { FtpClient = 1 };
    int clientType() const { return FtpClient; }

    // Promises a new upload record for the paths into the remote base folder (a leading
    // "~/" removed; relative to the login folder), not started yet (see upload()).
    UploadPtr newUpload(const QStringList &paths, const QString &host, const QString &username,
                        const QString &password = QString(), const QString &directory = QString(),
                        int port = defaultPort()) const;
    // Promises a new upload record for the paths into the remote base folder (a leading
    // "~/" removed; relative to the login folder) and starts it. Cancels nothing. Missing
    // arguments are empty, the port the default one.
    UploadPtr uploadFilesAndDirectories(const QStringList &paths, const QString &host, const QString &username,
                                        const QString &password = QString(), const QString &directory = QString(),
                                        int port = defaultPort());
    // Promises the upload started on its own thread, the record at progress 0, status
    // queued, not connected.
    void upload(const UploadPtr &upload);
    // Promises a folder record for path (relative to the login folder) with the client's
    // port, after cancelling every operation; the listing fills and reports it.
    RemoteFolderPtr listRemoteDirectory(const QString &path, const QString &host, const QString &username,
                                        const QString &password);
    // Cancels every operation, then starts the creation of newDirectory (a name or a
    // relative path "a/b") inside home; the answer is createDirectoryFinish.
    RemoteFolderPtr createDirectory(const QString &newDirectory, const QString &home, const QString &host,
                                    const QString &username, const QString &password);

private:
    RemoteFolderPtr makeFolder(const QString &path, const QString &host, const QString &username,
                               const QString &password) const;

    int m_port = 21;
};

} // namespace bw::ftp

Q_DECLARE_METATYPE(bw::ftp::RemoteFolderPtr)
Q_DECLARE_METATYPE(bw::ftp::UploadPtr)
