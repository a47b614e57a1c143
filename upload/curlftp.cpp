#include "upload/curlftp.h"
#include "upload/curloperation.h"

#include "platform/workthreads.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace bw::ftp {

// ---------------------------------------------------------------------------------------
// Paths

QString stringByRemovingTildePrefix(const QString &path)
{
    if (path.size() > 1 && path.startsWith(QLatin1String("~/")))
        return path.mid(2);
    return path;
}

QString stringByAddingTildePrefix(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("~/");
    if (path.startsWith(QLatin1Char('~')) || path.startsWith(QLatin1Char('/')))
        return path;
    return joinPath(QStringLiteral("~"), path);
}

namespace {

QString collapseSlashes(QString path)
{
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

} // namespace

QString joinPath(const QString &a, const QString &b)
{
    QString joined = collapseSlashes(a + QLatin1Char('/') + b);
    if (joined.size() > 1 && joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    return joined;
}

QString stringByAppendingPathPreservingAbsolutePaths(const QString &base, const QString &path)
{
    QString joined = joinPath(base, path);
    if (path.startsWith(QLatin1Char('/'))) {
        const qsizetype slash = joined.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            joined.insert(slash, QLatin1Char('/'));
    }
    return joined;
}

QByteArray encodePath(const QString &path)
{
    QByteArray encoded;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            encoded += '/';
        encoded += QUrl::toPercentEncoding(parts[i], QByteArray(), QByteArrayLiteral("~"));
    }
    return encoded;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

// ---------------------------------------------------------------------------------------
// Failure texts

QString getFailureDetailsForStatus(int code, const RemoteObject &record)
{
    const QString prefix = record.protocolPrefix();
    const QString host = record.hostname();
    const int port = record.port();
    const QString path = record.path();
    const QString user = record.username();
    const QString uri = QStringLiteral("%1://%2@%3:%4/%5").arg(prefix, user, host).arg(port).arg(path);
    switch (code) {
    case -1:
        return QStringLiteral("No files found to upload.");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("Unsupported protocol %1").arg(prefix);
    case CURLE_FAILED_INIT:
        return QStringLiteral("Failed to initialize %1 on %2:%3").arg(prefix, host).arg(port);
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Malformed URL %1").arg(uri);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Couldn't resolve proxy %1").arg(host);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Couldn't resolve host %1").arg(host);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Couldn't connect to host %1 on port %2").arg(host).arg(port);
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Invalid response from FTP server at %1").arg(host);
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("Access denied to directory %1").arg(path);
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Incorrect number of bytes reported by server: %1").arg(uri);
    case CURLE_QUOTE_ERROR:
        return QStringLiteral("%1 quote command invalid").arg(prefix);
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("Failed to start upload: %1").arg(uri);
    case CURLE_READ_ERROR:
        return QStringLiteral("Error reading local file.");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("cURL ran out of memory...");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Operation timed out to host %1").arg(host);
    case CURLE_FILE_COULDNT_READ_FILE:
        return QStringLiteral("Couldn't read local file, invalid permissions?");
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return QStringLiteral("Internal error. A function was called with a bad parameter.");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("Too many redirects. %1").arg(uri);
    case 51:
        return QStringLiteral("Host key verification failed for %1").arg(host);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("No response returned from the server at %1").arg(host);
    case CURLE_SEND_ERROR:
        return QStringLiteral("Failed to send network data to %1").arg(host);
    case CURLE_RECV_ERROR:
        return QStringLiteral("Failed to receive network data from %1").arg(host);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("Unrecognized transfer encoding sent from %1").arg(host);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Invalid login for %1@%2").arg(user, host);
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("Remote disk is full %1").arg(uri);
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("Remote directory not found %1:%2").arg(host, path);
    // The secure connection that every request tries first.
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Secure connection to %1 failed").arg(host);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The certificate of %1 could not be verified").arg(host);
    default:
        return QStringLiteral("Unhandled Status Code: %1").arg(code);
    }
}

// ---------------------------------------------------------------------------------------
// The transfer list

namespace {

QStringList entriesOf(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    return names;
}

FileTransferPtr markerTransfer(const QString &localPath, const QString &remoteFolder)
{
    auto transfer = std::make_shared<FileTransfer>(localPath, joinPath(remoteFolder, FileTransfer::emptyFilename()));
    transfer->setEmptyDirectory(true);
    return transfer;
}

// The folder's entries (names), depth first, parents before their contents; an empty
// folder gets a marker, a linked folder with contents is not entered.
void walk(const QString &folder, const QStringList &names, const QString &remoteFolder,
          QList<FileTransferPtr> &transfers, double &totalBytes)
{
    for (const QString &name : names) {
        const QFileInfo info(folder + QLatin1Char('/') + name);
        const QString remote = joinPath(remoteFolder, name);
        if (info.isFile()) {
            auto transfer = std::make_shared<FileTransfer>(info.absoluteFilePath(), remote);
            transfer->setTotalBytes(double(info.size()));
            totalBytes += transfer->totalBytes();
            transfers.append(transfer);
        } else if (const QStringList inner = info.isDir() ? entriesOf(info.absoluteFilePath()) : QStringList();
                   !inner.isEmpty()) {
            if (!info.isSymLink())
                walk(info.absoluteFilePath(), inner, remote, transfers, totalBytes);
        } else {
            transfers.append(markerTransfer(info.absoluteFilePath(), remote));
        }
    }
}

} // namespace

QList<FileTransferPtr> enumerateFilesToUpload(const QStringList &localFiles, const QString &prefix, double *totalBytes)
{
    QList<FileTransferPtr> transfers;
    double total = 0;
    for (const QString &localPath : localFiles) {
        const QFileInfo info(localPath);
        const QString remote = joinPath(prefix, info.fileName());
        if (info.isFile()) {
            auto transfer = std::make_shared<FileTransfer>(localPath, remote);
            transfer->setTotalBytes(double(info.size()));
            total += transfer->totalBytes();
            transfers.append(transfer);
        } else if (info.isDir()) {
            const QStringList names = entriesOf(info.absoluteFilePath());
            if (names.isEmpty())
                transfers.append(markerTransfer(localPath, remote));
            else
                walk(info.absoluteFilePath(), names, remote, transfers, total);
        } else {
            auto transfer = std::make_shared<FileTransfer>(localPath, remote);
            transfer->setFileNotFound(true);
            transfers.append(transfer);
        }
    }
    if (totalBytes)
        *totalBytes += total;
    return transfers;
}

// ---------------------------------------------------------------------------------------
// The client

namespace {

// libcurl's process-wide state and the threads every client's operations run on: set up
// before the first handle; at exit the running operations are cancelled and their threads
// joined first (so that the TLS library's per-thread state is gone too), then libcurl's
// state is torn down, when no handle is in use any more.
class LibcurlProcess
{
public:
    LibcurlProcess() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~LibcurlProcess()
    {
        threads.stopAll();
        curl_global_cleanup();
    }

    bw::WorkThreads threads;
};

LibcurlProcess &libcurlProcess()
{
    static LibcurlProcess process;
    return process;
}

void initLibcurlOnce()
{
    libcurlProcess();
}

Guarded<QString> &defaultCertificateAuthorities()
{
    static Guarded<QString> path;
    return path;
}

// Closes a socket of libcurl's gently: its sending side first, then what the server still
// sends is read and dropped until the server closes its side too (within a few seconds and a
// few hundred kilobytes). A socket closed while bytes wait unread in it makes the kernel send
// a reset in place of the close, and a reset that reaches the server before it has read the
// end of an upload throws that end away: the server answers 426 and the file is cut short.
// Over TLS 1.3 the server sends its session tickets on every data connection after the
// handshake, and an upload never reads them, so a plain close fails such uploads now and
// then (with servers that reuse sessions on data connections, on a different file each time).
int closeGently(void *, curl_socket_t socket)
{
    constexpr qint64 kWaitMs = 3000;
    constexpr qsizetype kMostBytes = 256 * 1024;
    ::shutdown(socket, SHUT_WR);
    QDeadlineTimer deadline(kWaitMs);
    char buffer[16 * 1024];
    for (qsizetype dropped = 0; dropped < kMostBytes;) {
        pollfd ready{socket, POLLIN, 0};
        const int waited = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (waited < 0 && errno == EINTR)
            continue;
        if (waited <= 0)
            break;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        dropped += got;
    }
    return ::close(socket);
}

} // namespace

CurlObject::CurlObject(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    static const int registered = [] {
        qRegisterMetaType<RemoteFolderPtr>();
        qRegisterMetaType<UploadPtr>();
        return 0;
    }();
    Q_UNUSED(registered);
    m_mailbox->client = this;
    m_certificateAuthorities = defaultCertificateAuthorities().get();
    initLibcurlOnce();
}

void CurlObject::setDefaultCertificateAuthorities(const QString &path)
{
    defaultCertificateAuthorities().set(path);
}

CurlObject::~CurlObject()
{
    cancelAllOperation();
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->client = nullptr;
    m_mailbox->delivered.notify_all();
}

void CurlObject::cancelAllOperation()
{
    std::lock_guard lock(m_operationsMutex);
    for (const auto &weak : std::as_const(m_operations))
        if (auto operation = weak.lock())
            operation->cancel();
    m_operations.clear();
}

void *CurlObject::newHandle() const
{
    initLibcurlOnce();
    CURL *handle = curl_easy_init();
    if (!handle)
        return nullptr;
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_WHATEVER));
    curl_easy_setopt(handle, CURLOPT_VERBOSE, long(m_verbose));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, long(m_showProgress));
    // Operation threads: no signals for time limits.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(m_timeLimits.connect));
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_timeLimits.idle));
    if (m_timeLimits.idle > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(m_timeLimits.idle));
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(m_timeLimits.total));
    // TLS whenever the server offers it, with its certificate verified.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_certificateAuthorities.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, QFile::encodeName(m_certificateAuthorities).constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeGently);
    return handle;
}

void CurlObject::start(const std::shared_ptr<CurlOperation> &operation)
{
    {
        std::lock_guard lock(m_operationsMutex);
        m_operations.removeIf([](const std::weak_ptr<CurlOperation> &weak) { return weak.expired(); });
        m_operations.append(operation);
    }
    // Reports go through the mailbox as the operation goes; its thread is joined on this
    // client's thread once it has ended, and at the latest at exit, cancelled first.
    libcurlProcess().threads.start<bool>(
        this,
        [operation] {
            operation->run();
            return true;
        },
        {}, [operation] { operation->cancel(); });
}

CurlFTP::CurlFTP(QObject *parent) : CurlObject(parent)
{}

UploadPtr CurlFTP::uploadFilesAndDirectories(const QStringList &paths, const QString &host, const QString &username,
                                             const QString &password, const QString &directory, int port)
{
    const UploadPtr record = newUpload(paths, host, username, password, directory, port);
    upload(record);
    return record;
}

UploadPtr CurlFTP::newUpload(const QStringList &paths, const QString &host, const QString &username,
                             const QString &password, const QString &directory, int port) const
{
    auto record = std::make_shared<Upload>();
    record->setProtocolPrefix(protocolPrefix());
    record->setLocalFiles(paths);
    record->setHostname(withoutFtpPrefix(host));
    record->setUsername(username);
    record->setPassword(password);
    record->setPath(stringByRemovingTildePrefix(directory));
    record->setPort(port);
    return record;
}

void CurlFTP::upload(const UploadPtr &record)
{
    auto operation = std::make_shared<UploadOperation>(newHandle(), m_mailbox, record);
    record->setProgress(0);
    record->setStatus(StatusQueued);
    record->setConnected(false);
    start(operation);
}

RemoteFolderPtr CurlFTP::makeFolder(const QString &path, const QString &host, const QString &username,
                                    const QString &password) const
{
    auto folder = std::make_shared<RemoteFolder>();
    folder->setHostname(host);
    folder->setPort(m_port);
    folder->setUsername(username);
    folder->setPassword(password);
    folder->setProtocolPrefix(protocolPrefix());
    folder->setPath(path);
    return folder;
}

RemoteFolderPtr CurlFTP::listRemoteDirectory(const QString &path, const QString &host, const QString &username,
                                             const QString &password)
{
    const RemoteFolderPtr folder = makeFolder(path, host, username, password);
    auto operation = std::make_shared<ListOperation>(newHandle(), m_mailbox, folder);
    cancelAllOperation();
    start(operation);
    return folder;
}

RemoteFolderPtr CurlFTP::createDirectory(const QString &newDirectory, const QString &home, const QString &host,
                                         const QString &username, const QString &password)
{
    const RemoteFolderPtr folder = makeFolder(home, host, username, password);
    auto operation = std::make_shared<CreateDirectoryOperation>(newHandle(), m_mailbox, folder, newDirectory);
    cancelAllOperation();
    start(operation);
    return folder;
}

} // namespace bw::ftp
