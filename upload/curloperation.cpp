#include "upload/curloperation.h"
#include "upload/listparser.h"

#include "platform/log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <QDeadlineTimer>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bw::ftp {

namespace {

CURL *easy(void *handle)
{
    return static_cast<CURL *>(handle);
}

// Collects listing lines: a line cut at the end of a chunk waits for the next one. A listing
// longer than ListingLimits allow is refused: the writer then takes no more bytes, which ends
// the request, and keeps the reason.
struct ListWriter
{
    explicit ListWriter(QString path, bool keep = true) : path(std::move(path)), keep(keep) {}

    QString path; // the folder listed, for the reason
    bool keep;    // false: lines are counted and dropped
    QByteArray pending;
    QList<RemoteFile> files;
    qsizetype lines = 0;
    QString refusal;
    qint64 now = QDateTime::currentSecsSinceEpoch();

    void take(QByteArrayView line)
    {
        if (!keep)
            return;
        if (line.endsWith('\r'))
            line.chop(1);
        const auto entry = parseListLine(line, now);
        if (!entry)
            return;
        RemoteFile file;
        file.name = QString::fromUtf8(entry->name);
        file.size = entry->size;
        file.lastModified = entry->modified;
        file.isDir = entry->canChangeInto;
        file.isSymLink = entry->canChangeInto && entry->canRetrieve;
        files.append(file);
    }
    // Promises false, with the reason kept, when the line or the count goes beyond a limit.
    bool admit(qsizetype lineBytes)
    {
        if (lineBytes > ListingLimits::lineBytes + 1) // + its CR
            refusal = QStringLiteral("The server's listing of %1 has a line longer than %2 bytes.")
                          .arg(path)
                          .arg(ListingLimits::lineBytes);
        else if (++lines > ListingLimits::lines)
            refusal = QStringLiteral("The server's listing of %1 has more than %2 entries.")
                          .arg(path)
                          .arg(ListingLimits::lines);
        return refusal.isEmpty();
    }
    // A last line without its line end still counts.
    void finish()
    {
        if (!pending.isEmpty() && admit(pending.size()))
            take(pending);
        pending.clear();
    }
    void clear()
    {
        pending.clear();
        files.clear();
        lines = 0;
    }
};

size_t handleDirectoryList(char *data, size_t size, size_t count, void *userdata)
{
    auto *writer = static_cast<ListWriter *>(userdata);
    const size_t total = size * count;
    // Only the new bytes are searched for line ends: those before them held none.
    qsizetype from = writer->pending.size();
    writer->pending.append(data, qsizetype(total));
    qsizetype start = 0;
    for (qsizetype lf; (lf = writer->pending.indexOf('\n', from)) >= 0; start = from = lf + 1) {
        if (!writer->admit(lf - start))
            return 0;
        writer->take(QByteArrayView(writer->pending).sliced(start, lf - start));
    }
    writer->pending.remove(0, start);
    if (writer->pending.size() > ListingLimits::lineBytes + 1 && !writer->admit(writer->pending.size()))
        return 0;
    return total;
}

// Opens the sockets of the handle as libcurl would, and keeps the newest: while a file goes
// up, that is its data connection. A socket opened after anything but the answer to a passive
// mode request (227, 229) is a control connection.
curl_socket_t openSocket(void *userdata, curlsocktype, curl_sockaddr *address)
{
    auto *connections = static_cast<CurlOperation::Connections *>(userdata);
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    connections->last = int(socket);
    if (!connections->lastReply.startsWith("227") && !connections->lastReply.startsWith("229"))
        connections->control = int(socket);
    return socket;
}

// Keeps the last line the server answered (FTP replies reach the header function), and
// whether the control connection speaks TLS 1.3.
size_t keepReply(char *data, size_t size, size_t count, void *userdata)
{
    auto *connections = static_cast<CurlOperation::Connections *>(userdata);
    const size_t total = size * count;
    QByteArray line(data, qsizetype(std::min<size_t>(total, 1024)));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (!line.isEmpty())
        connections->lastReply = line;
    connections->tls13 = connections->operation->controlSpeaksTls13();
    return total;
}

// What an upload request reads from: the file being sent (nothing for the empty marker),
// and the operation, which is told when the file's end is reached.
struct Reading
{
    FILE *file = nullptr;
    CurlOperation *operation = nullptr;
    qint64 left = 0; // bytes of the announced size not read yet
    bool ended = false;
};

// libcurl stops asking once it has the announced size.
size_t readFile(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *reading = static_cast<Reading *>(userdata);
    const size_t got = reading->file ? std::fread(buffer, 1, size * count, reading->file) : 0;
    if (got == 0 && reading->file && std::ferror(reading->file))
        return CURL_READFUNC_ABORT;
    if (got > 0 && reading->left > qint64(got) && reading->operation->serverStoppedTransfer())
        return 0; // libcurl then reads the server's answer
    reading->left -= qint64(got);
    if ((got == 0 || reading->left <= 0) && !reading->ended) {
        reading->ended = true;
        reading->operation->awaitSessionTickets();
    }
    return got;
}

// Host names that would change what the address means are not put into one.
bool isPlainHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    for (QChar c : host)
        if (c.unicode() <= 0x20 || QStringLiteral("/\\@?#%").contains(c))
            return false;
    return true;
}

QString withoutLeadingSlashes(QString path)
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// The address of a folder inside the login folder: "/" for each side, so that the
// server walks from the root into the login folder and on into the folder. Without a
// reported login folder the address is relative to where the login arrives.
QByteArray folderAddress(const QByteArray &root, const std::optional<QByteArray> &entry, const QString &path)
{
    const QString relative = withoutLeadingSlashes(path);
    QByteArray address = root;
    if (entry)
        address += encodePath(QString::fromUtf8(*entry)) + '/';
    if (!relative.isEmpty()) {
        address += encodePath(relative);
        if (!address.endsWith('/'))
            address += '/';
    }
    return address;
}

QString readableAddress(const QByteArray &address)
{
    return QUrl::fromPercentEncoding(address);
}

} // namespace

QString withoutFtpPrefix(const QString &host)
{
    return host.startsWith(QLatin1String("ftp://")) ? host.mid(6) : host;
}

// ---------------------------------------------------------------------------------------

CurlOperation::CurlOperation(void *handle, std::shared_ptr<Mailbox> mailbox)
    : m_handle(handle), m_mailbox(std::move(mailbox))
{
    if (m_handle) {
        m_connections.operation = this;
        curl_easy_setopt(easy(m_handle), CURLOPT_HEADERFUNCTION, keepReply);
        curl_easy_setopt(easy(m_handle), CURLOPT_HEADERDATA, &m_connections);
        curl_easy_setopt(easy(m_handle), CURLOPT_OPENSOCKETFUNCTION, openSocket);
        curl_easy_setopt(easy(m_handle), CURLOPT_OPENSOCKETDATA, &m_connections);
    }
}

// Over TLS 1.3 a server hands out the sessions that later connections resume in messages
// after the handshake, on every connection, and servers that require each data connection
// to resume a session (vsftpd by default) may take each session once only. libcurl keeps
// the newest session it has read, and it reads a data connection of an upload only once,
// just before it closes it: when the tickets have not arrived by then (a small file goes
// faster than the server's answer to the handshake), the next data connection offers a
// session that was used already and the server refuses it ("522 SSL connection failed:
// session reuse required"). So at the end of each file, on TLS 1.3, the data connection is
// given up to a second for them; a server that let that second pass without a word sends
// none, and is not waited for again.
bool CurlOperation::controlSpeaksTls13() const
{
    curl_tlssessioninfo *session = nullptr;
    return curl_easy_getinfo(easy(m_handle), CURLINFO_TLS_SSL_PTR, &session) == CURLE_OK && session
           && session->backend == CURLSSLBACKEND_OPENSSL && session->internals
           && SSL_version(static_cast<const SSL *>(session->internals)) == TLS1_3_VERSION;
}

void CurlOperation::awaitSessionTickets()
{
    constexpr int kWaitMs = 1000;
    if (m_sendsNoTickets || m_connections.last < 0 || !controlSpeaksTls13())
        return;
    pollfd ready{curl_socket_t(m_connections.last), POLLIN, 0};
    QDeadlineTimer deadline(kWaitMs);
    int waited = 0;
    while ((waited = ::poll(&ready, 1, int(deadline.remainingTime()))) < 0 && errno == EINTR) {}
    m_sendsNoTickets = waited == 0;
}

// A server says nothing on the control connection while a file comes in, and does not end
// the data connection before it has the whole file: either tells that it gave the file up.
// Its answer may follow the hang-up a little later; it is waited for, as for any answer.
bool CurlOperation::serverStoppedTransfer()
{
    const int control = m_connections.control;
    const int data = m_connections.last;
    if (control < 0 || data < 0 || control == data)
        return false;
    pollfd ready[2] = {{curl_socket_t(control), POLLIN, 0}, {curl_socket_t(data), POLLRDHUP, 0}};
    int polled = 0;
    while ((polled = ::poll(ready, 2, 0)) < 0 && errno == EINTR) {}
    if (polled <= 0)
        return false;
    if (ready[0].revents & (POLLIN | POLLHUP | POLLERR))
        return true;
    return (ready[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

CurlOperation::~CurlOperation()
{
    cleanupHandle();
}

void CurlOperation::cleanupHandle()
{
    if (m_handle)
        curl_easy_cleanup(easy(m_handle));
    m_handle = nullptr;
    // Closes the kept connection (with its QUIT) once no handle uses it any more.
    closeConnections();
}

void CurlOperation::closeConnections()
{
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
    m_multi = nullptr;
    m_connections.control = m_connections.last = -1;
    m_connections.tls13 = false;
}

namespace {

// The servers ("host:port") whose connections are capped at TLS 1.2.
struct TlsCaps
{
    std::mutex mutex;
    QSet<QString> servers;
};

TlsCaps &tlsCaps()
{
    static TlsCaps caps;
    return caps;
}

QString serverKey(const RemoteObject &record)
{
    return withoutFtpPrefix(record.hostname()).toLower() + QLatin1Char(':') + QString::number(record.port());
}

} // namespace

void CurlOperation::applyTlsCap(const RemoteObject &record)
{
    bool capped = false;
    {
        std::lock_guard lock(tlsCaps().mutex);
        capped = tlsCaps().servers.contains(serverKey(record));
    }
    curl_easy_setopt(easy(m_handle), CURLOPT_SSLVERSION,
                     capped ? long(CURL_SSLVERSION_DEFAULT) | long(CURL_SSLVERSION_MAX_TLSv1_2)
                            : long(CURL_SSLVERSION_DEFAULT));
}

bool CurlOperation::capTls(const RemoteObject &record)
{
    if (!m_connections.tls13)
        return false;
    std::lock_guard lock(tlsCaps().mutex);
    if (tlsCaps().servers.contains(serverKey(record)))
        return false;
    tlsCaps().servers.insert(serverKey(record));
    return true;
}

// libcurl's own blocking call waits for its sockets in steps of a second, and at some
// points of an FTP exchange (opening the data connection after EPSV) it waits out the
// whole step although nothing is pending: on a quick server every small file of a book
// then costs a second. The handle is driven here with short waits instead. It stays with
// one multi handle for the operation's life, so the control connection and the folder it
// is in are reused from one request to the next, as with the blocking call.
int CurlOperation::perform()
{
    constexpr int kWaitStepMs = 20;
    CURL *handle = easy(m_handle);
    if (!handle)
        return CURLE_FAILED_INIT;
    if (!m_multi)
        m_multi = curl_multi_init();
    auto *multi = static_cast<CURLM *>(m_multi);
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    const auto failed = [](CURLMcode code) {
        return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
    };
    m_connections.lastReply.clear();
    if (const CURLMcode added = curl_multi_add_handle(multi, handle); added != CURLM_OK)
        return failed(added);
    CURLcode result = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
            result = failed(code);
            break;
        }
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                result = message->data.result;
                done = true;
            }
        if (done || running == 0)
            break;
        if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, kWaitStepMs, nullptr); code != CURLM_OK) {
            result = failed(code);
            break;
        }
    }
    curl_multi_remove_handle(multi, handle);
    return result;
}

void CurlOperation::send(std::function<void(CurlObject &)> message, bool wait)
{
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(m_mailbox->mutex);
    if (!m_mailbox->client)
        return;
    QMetaObject::invokeMethod(
        m_mailbox->client,
        [message = std::move(message), done, mailbox = m_mailbox, client = m_mailbox->client] {
            message(*client);
            std::lock_guard lock(mailbox->mutex);
            *done = true;
            mailbox->delivered.notify_all();
        },
        Qt::QueuedConnection);
    if (wait)
        m_mailbox->delivered.wait(lock, [&] { return *done || !m_mailbox->client; });
}

void CurlOperation::sendUnlessCancelled(std::function<void(CurlObject &)> message)
{
    send([message = std::move(message), self = shared_from_this()](CurlObject &client) {
        if (!self->isCancelled())
            message(client);
    });
}

void CurlOperation::setCredentials(const RemoteObject &record)
{
    const QString user = record.username();
    const QByteArray name = user.isEmpty() ? QByteArrayLiteral("anonymous") : user.toUtf8();
    const QByteArray password = user.isEmpty() ? QByteArray() : record.password().toUtf8();
    curl_easy_setopt(easy(m_handle), CURLOPT_USERNAME, name.constData());
    curl_easy_setopt(easy(m_handle), CURLOPT_PASSWORD, password.constData());
    applyTlsCap(record);
}

QByteArray CurlOperation::rootAddress(const RemoteObject &record)
{
    QString host = withoutFtpPrefix(record.hostname());
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return record.protocolPrefix().toUtf8() + "://" + host.toUtf8() + ':' + QByteArray::number(record.port()) + '/';
}

std::optional<QString> CurlOperation::refuseRecord(const RemoteObject &record)
{
    if (holdsLineBreak(record.username()) || holdsLineBreak(record.password()))
        return QStringLiteral("The user name or the password holds a line break.");
    QString host = withoutFtpPrefix(record.hostname());
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (!isPlainHost(host))
        return getFailureDetailsForStatus(CURLE_URL_MALFORMAT, record);
    if (holdsLineBreak(record.path()))
        return refuseName(record.path());
    return std::nullopt;
}

QString CurlOperation::refuseName(const QString &name)
{
    QString shown = name;
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QChar(0), QLatin1String("\\0"));
    return QStringLiteral("The name \"%1\" holds a line break and can't be sent to the server.").arg(shown);
}

std::optional<QByteArray> CurlOperation::entryPath() const
{
    char *entry = nullptr;
    if (curl_easy_getinfo(easy(m_handle), CURLINFO_FTP_ENTRY_PATH, &entry) != CURLE_OK || !entry)
        return std::nullopt;
    return QByteArray(entry);
}

std::optional<QString> CurlOperation::failureReply() const
{
    if (m_connections.lastReply.size() < 3 || (m_connections.lastReply[0] != '4' && m_connections.lastReply[0] != '5'))
        return std::nullopt;
    QString reply = QString::fromUtf8(m_connections.lastReply);
    for (QChar &c : reply)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return reply.trimmed();
}

// ---------------------------------------------------------------------------------------
// Listing

ListOperation::ListOperation(void *handle, std::shared_ptr<Mailbox> mailbox, RemoteFolderPtr folder)
    : CurlOperation(handle, std::move(mailbox)), m_folder(std::move(folder))
{}

void ListOperation::main()
{
    QString path = m_folder->path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    bw::log::write(QStringLiteral("Fetching remote directory: %1").arg(path));

    CURL *handle = easy(m_handle);
    CURLcode result = CURLE_FAILED_INIT;
    std::optional<QString> refused = refuseRecord(*m_folder);
    ListWriter writer(path);
    if (!refused && handle) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
        setCredentials(*m_folder);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "LIST");
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, handleDirectoryList);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &writer);
        const QByteArray root = rootAddress(*m_folder);
        curl_easy_setopt(handle, CURLOPT_URL, root.constData());
        result = CURLcode(perform());
        const std::optional<QByteArray> entry = entryPath();
        if (result == CURLE_OK) {
            path.replace(QLatin1String("//"), QLatin1String("/"));
            writer.clear();
            const QByteArray address = folderAddress(root, entry, path);
            curl_easy_setopt(handle, CURLOPT_URL, address.constData());
            result = CURLcode(perform());
            writer.finish();
            if (result == CURLE_OK && !writer.refusal.isEmpty())
                result = CURLE_WRITE_ERROR;
            if (writer.refusal.isEmpty())
                m_folder->setFiles(writer.files);
            if (const auto reported = entryPath())
                m_folder->setRootPath(QString::fromUtf8(*reported));
            if (result == CURLE_REMOTE_ACCESS_DENIED && !isCancelled() && isMissing(root, entry, path)) {
                m_folder->setMissing(true);
                result = CURLE_REMOTE_FILE_NOT_FOUND;
            }
        }
    }
    cleanupHandle();
    if (isCancelled())
        return;
    const RemoteFolderPtr folder = m_folder;
    if (result == CURLE_OK && !refused) {
        folder->setStatus(StatusFinished);
        sendUnlessCancelled([folder](CurlObject &client) { Q_EMIT client.listDidFinish(folder); });
    } else {
        folder->setStatus(StatusFailed);
        const QString message = refused                     ? *refused
                                : !writer.refusal.isEmpty() ? writer.refusal
                                                            : getFailureDetailsForStatus(result, *folder);
        sendUnlessCancelled([folder, message](CurlObject &client) { Q_EMIT client.listDidFail(folder, message); });
    }
}

// A folder that can't be entered may be missing or closed to the login. Its parent's listing
// tells: missing when the parent holds no entry of its name. A parent that can't be entered
// either is asked about in turn, up to the login folder, which is there.
bool ListOperation::isMissing(const QByteArray &root, const std::optional<QByteArray> &entry, const QString &path)
{
    QString folder = path;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    for (;;) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        const QString name = folder.mid(slash + 1);
        if (name.isEmpty())
            return false;
        const QString parent = slash > 0 ? folder.left(slash) : QStringLiteral("/");
        ListWriter writer(parent);
        curl_easy_setopt(easy(m_handle), CURLOPT_WRITEDATA, &writer);
        const QByteArray address = folderAddress(root, entry, parent);
        curl_easy_setopt(easy(m_handle), CURLOPT_URL, address.constData());
        const int result = perform();
        writer.finish();
        if (result == CURLE_OK && writer.refusal.isEmpty())
            return std::none_of(writer.files.begin(), writer.files.end(),
                                [&](const RemoteFile &file) { return file.name == name; });
        if (result != CURLE_REMOTE_ACCESS_DENIED || parent == QLatin1String("/"))
            return false;
        folder = parent;
    }
}

// ---------------------------------------------------------------------------------------
// Folder creation

CreateDirectoryOperation::CreateDirectoryOperation(void *handle, std::shared_ptr<Mailbox> mailbox,
                                                   RemoteFolderPtr folder, QString newDirectory)
    : CurlOperation(handle, std::move(mailbox)), m_folder(std::move(folder)), m_newDirectory(std::move(newDirectory))
{}

void CreateDirectoryOperation::main()
{
    CURL *handle = easy(m_handle);
    bool created = false;
    ListWriter dropped(m_folder->path(), false);
    if (handle && !refuseRecord(*m_folder) && !holdsLineBreak(m_newDirectory)) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
        setCredentials(*m_folder);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "LIST");
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, handleDirectoryList);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &dropped);
        const QByteArray root = rootAddress(*m_folder);
        curl_easy_setopt(handle, CURLOPT_URL, root.constData());
        if (perform() == CURLE_OK) {
            const QByteArray base = folderAddress(root, entryPath(), m_folder->path());
            bw::log::write(QStringLiteral("create directory %1 %2").arg(readableAddress(base), m_newDirectory));

            // In the current folder, each part is made (it may exist already) and entered,
            // in order; a part that can't be entered stops the chain.
            QString parts = m_newDirectory;
            parts.replace(QLatin1String("//"), QLatin1String("/"));
            QList<QByteArray> commands;
            for (const QString &part : parts.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                commands.append("*MKD " + part.toUtf8());
                commands.append("CWD " + part.toUtf8());
            }
            curl_slist *chain = nullptr;
            for (const QByteArray &command : std::as_const(commands))
                chain = curl_slist_append(chain, command.constData());
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTQUOTE, chain);
            curl_easy_setopt(handle, CURLOPT_URL, base.constData());
            perform(); // only the listing below decides
            curl_easy_setopt(handle, CURLOPT_POSTQUOTE, nullptr);
            curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
            curl_slist_free_all(chain);

            QByteArray check = base;
            if (!check.endsWith('/'))
                check += '/';
            check += encodePath(withoutLeadingSlashes(m_newDirectory)) + '/';
            setCredentials(*m_folder);
            dropped.clear();
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, handleDirectoryList);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &dropped);
            curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "LIST");
            curl_easy_setopt(handle, CURLOPT_URL, check.constData());
            created = perform() == CURLE_OK;
        }
    }
    cleanupHandle();
    if (isCancelled())
        return;
    const RemoteFolderPtr folder = m_folder;
    const QString name = m_newDirectory;
    sendUnlessCancelled(
        [folder, name, created](CurlObject &client) { Q_EMIT client.createDirectoryFinish(folder, name, created); });
}

// ---------------------------------------------------------------------------------------
// Upload

UploadOperation::UploadOperation(void *handle, std::shared_ptr<Mailbox> mailbox, UploadPtr upload)
    : CurlOperation(handle, std::move(mailbox)), m_upload(std::move(upload))
{}

QByteArray UploadOperation::urlForTransfer(const Upload &upload, const FileTransfer &transfer,
                                           const std::optional<QByteArray> &entry, QString *readable)
{
    return urlForPath(upload, transfer.remotePath(), entry, readable);
}

QByteArray UploadOperation::urlForPath(const Upload &upload, const QString &remotePath,
                                       const std::optional<QByteArray> &entry, QString *readable)
{
    // The base folder is relative to the login folder whether or not it begins with "/".
    const QString remote = QLatin1Char('/') + withoutLeadingSlashes(remotePath);
    const QString path =
        entry ? stringByAppendingPathPreservingAbsolutePaths(QString::fromUtf8(*entry), remote) : remote;
    QByteArray root = rootAddress(upload);
    root.chop(1); // its "/" starts the path
    if (readable)
        *readable = QString::fromUtf8(root) + path;
    return root + encodePath(path);
}

QString UploadOperation::stagingNameFor(const QString &folderName)
{
    const QString tag = QStringLiteral(".uploading-%1")
                            .arg(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 10, 16, QLatin1Char('0'));
    const QString name = QLatin1Char('.') + folderName + tag;
    return name.toUtf8().size() <= 255 ? name : tag;
}

bool UploadOperation::mayRetry(int code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_PARTIAL_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

QString UploadOperation::sendingPath(const QString &remotePath) const
{
    if (m_stagingName.isEmpty())
        return remotePath;
    if (remotePath == m_finalRoot)
        return m_stagedRoot;
    if (remotePath.startsWith(m_finalRoot + QLatin1Char('/')))
        return m_stagedRoot + remotePath.mid(m_finalRoot.size());
    return remotePath;
}

void UploadOperation::main()
{
    const UploadPtr upload = m_upload;
    if (isCancelled()) {
        cleanupHandle();
        const QString message = upload->statusMessage();
        send([upload, message](CurlObject &client) { Q_EMIT client.uploadDidFail(upload, message); }, true);
        return;
    }
    CURL *handle = easy(m_handle);
    double totalBytes = 0;
    const QStringList localFiles = upload->localFiles();
    const QList<FileTransferPtr> transfers = enumerateFilesToUpload(localFiles, upload->path(), &totalBytes);
    upload->setTransfers(transfers);
    upload->setTotalFiles(int(transfers.size()));
    upload->setTotalFilesUploaded(0);
    upload->setTotalBytes(totalBytes);
    upload->setTotalBytesUploaded(0);
    if (upload->staged() && localFiles.size() == 1 && QFileInfo(localFiles[0]).isDir()) {
        m_finalName = QFileInfo(localFiles[0]).fileName();
        m_stagingName = stagingNameFor(m_finalName);
        m_finalRoot = joinPath(upload->path(), m_finalName);
        m_stagedRoot = joinPath(upload->path(), m_stagingName);
    }

    std::optional<QString> refused = refuseRecord(*upload);
    for (qsizetype i = 0; !refused && i < transfers.size(); ++i)
        if (holdsLineBreak(transfers[i]->remotePath()))
            refused = refuseName(transfers[i]->remotePath());
    if (refused || !handle) {
        cleanupHandle();
        upload->setStatus(StatusFailed);
        upload->setStatusMessage(refused ? *refused : getFailureDetailsForStatus(CURLE_FAILED_INIT, *upload));
        const QString message = upload->statusMessage();
        send([upload, message](CurlObject &client) { Q_EMIT client.uploadDidFail(upload, message); }, true);
        return;
    }

    setCredentials(*upload);
    curl_easy_setopt(handle, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "LIST");
    ListWriter dropped(QStringLiteral("/"), false);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, handleDirectoryList);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &dropped);
    const QByteArray root = rootAddress(*upload);
    curl_easy_setopt(handle, CURLOPT_URL, root.constData());
    int result = perform();
    if (result == CURLE_WRITE_ERROR && !dropped.refusal.isEmpty())
        m_failure = dropped.refusal;
    if (result == CURLE_OK) {
        const std::optional<QByteArray> entry = entryPath();
        result = sendAll(entry);
        if (!m_stagingName.isEmpty()) {
            if (result == CURLE_OK && !isCancelled())
                result = putInPlace(entry);
            // When no file went up because a folder could not be made, at most the hidden
            // folder itself may be there, empty: it goes quietly, and nothing else is claimed.
            const bool nothingSent = m_sent == 0 && m_folderRefused;
            if (nothingSent)
                commandsInBaseFolder({"*RMD " + m_stagingName.toUtf8()}, entry, true);
            else if ((result != CURLE_OK || isCancelled()) && m_lastAttempted >= 0 && !removeStaged(entry))
                m_failure = (m_failure.isEmpty() ? getFailureDetailsForStatus(result, *upload) : m_failure)
                            + QStringLiteral("\nWhat was sent stays on the server in %1.").arg(m_stagedRoot);
        }
    }
    cleanupHandle();
    if (!isCancelled())
        handleUploadResult(result);
}

int UploadOperation::sendOne(const FileTransfer &transfer, const QByteArray &address, bool freshConnection)
{
    CURL *handle = easy(m_handle);
    FILE *file = nullptr;
    if (!transfer.isEmptyDirectory()) {
        file = std::fopen(QFile::encodeName(transfer.localPath()).constData(), "rb");
        if (!file) {
            m_failure = QStringLiteral("Couldn't read local file %1: %2")
                            .arg(transfer.localPath(), QString::fromLocal8Bit(std::strerror(errno)));
            return CURLE_FILE_COULDNT_READ_FILE;
        }
    }
    curl_slist *postQuote = nullptr;
    if (transfer.isEmptyDirectory())
        postQuote = curl_slist_append(postQuote, ("DELE " + FileTransfer::emptyFilename()).toUtf8().constData());
    // A connection of its own replaces the kept one, which is closed first: a server that
    // allows few logins at a time never sees two of ours.
    if (freshConnection)
        closeConnections();
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, postQuote);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    Reading reading{file, this, qint64(transfer.totalBytes())};
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readFile);
    curl_easy_setopt(handle, CURLOPT_READDATA, &reading);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer.totalBytes()));
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    const int result = perform();
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, nullptr);
    curl_slist_free_all(postQuote);
    if (file)
        std::fclose(file);
    return result;
}

int UploadOperation::sendAll(const std::optional<QByteArray> &entry)
{
    const UploadPtr upload = m_upload;
    const QList<FileTransferPtr> transfers = upload->transfers();
    const qsizetype count = transfers.size();
    for (qsizetype i = 0; i < count; ++i) {
        const FileTransferPtr &transfer = transfers[i];
        upload->setCurrentTransfer(transfer);
        if (transfer->fileNotFound()) {
            m_failure = QStringLiteral("Local file not found: %1").arg(transfer->localPath());
            bw::log::write(m_failure);
            return CURLE_FILE_COULDNT_READ_FILE;
        }
        m_lastAttempted = i;
        QString readable;
        urlForTransfer(*upload, *transfer, entry, &readable);
        const QByteArray address = urlForPath(*upload, sendingPath(transfer->remotePath()), entry);
        int result = sendOne(*transfer, address, false);
        std::optional<QString> reply = result != CURLE_OK ? failureReply() : std::nullopt;
        if (result != CURLE_OK && m_failure.isEmpty() && reply && reply->startsWith(QLatin1String("425"))
            && !isCancelled() && capTls(*upload)) {
            // A server that wants each data connection to resume the control connection's TLS
            // session may refuse the sessions of TLS 1.3; TLS 1.2 sessions it takes.
            bw::log::write(QStringLiteral("The server %1 refused a data connection over TLS 1.3 (\"%2\"): its "
                                          "connections use TLS 1.2 from now on.")
                               .arg(withoutFtpPrefix(upload->hostname()), *reply));
            applyTlsCap(*upload);
            result = sendOne(*transfer, address, true);
            reply = result != CURLE_OK ? failureReply() : std::nullopt;
        }
        // A lasting refusal (a 5xx answer) is not asked again.
        if (result != CURLE_OK && m_failure.isEmpty() && mayRetry(result) && !isCancelled()
            && !(reply && reply->startsWith(QLatin1Char('5')))) {
            // Once more, on a connection of its own.
            bw::log::write(
                QStringLiteral("retrying: %1 after %2")
                    .arg(transfer->remotePath(), reply.value_or(getFailureDetailsForStatus(result, *upload))));
            result = sendOne(*transfer, address, true);
            reply = result != CURLE_OK ? failureReply() : std::nullopt;
        }
        if (result != CURLE_OK) {
            if (!m_failure.isEmpty())
                return result;
            if (result == CURLE_REMOTE_ACCESS_DENIED) {
                // The folder the file goes into could be neither entered nor made.
                m_folderRefused = true;
                const QString folder = transfer->remotePath().section(QLatin1Char('/'), 0, -2);
                m_failure = reply ? QStringLiteral("Couldn't create the folder %1: the server answered \"%2\".")
                                        .arg(folder, *reply)
                                  : QStringLiteral("Couldn't create the folder %1.").arg(folder);
            } else {
                m_failure = reply ? QStringLiteral("Couldn't upload %1: the server answered \"%2\".")
                                        .arg(transfer->remotePath(), *reply)
                                  : QStringLiteral("Couldn't upload %1: %2")
                                        .arg(transfer->remotePath(), getFailureDetailsForStatus(result, *upload));
            }
            return result;
        }
        ++m_sent;
        if (isCancelled())
            return CURLE_OK;
        const int percent = int(float(i) / float(count) * 100.0f);
        bw::log::write(QStringLiteral("uploading: %1 %2").arg(readable.section(QLatin1Char('/'), -1)).arg(percent));
        send([readable, percent](CurlObject &client) { Q_EMIT client.uploadDidProgressWithFile(readable, percent); });
        upload->setTotalFilesUploaded(int(i) + 1);
    }
    return CURLE_OK;
}

int UploadOperation::commandsInBaseFolder(const QList<QByteArray> &commands, const std::optional<QByteArray> &entry,
                                          bool freshConnection)
{
    CURL *handle = easy(m_handle);
    QByteArray address = urlForPath(*m_upload, m_upload->path(), entry);
    if (!address.endsWith('/'))
        address += '/';
    curl_slist *chain = nullptr;
    for (const QByteArray &command : commands)
        chain = curl_slist_append(chain, command.constData());
    if (freshConnection)
        closeConnections();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, chain);
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    const int result = perform();
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_slist_free_all(chain);
    return result;
}

int UploadOperation::putInPlace(const std::optional<QByteArray> &entry)
{
    const int result =
        commandsInBaseFolder({"RNFR " + m_stagingName.toUtf8(), "RNTO " + m_finalName.toUtf8()}, entry, false);
    if (result != CURLE_OK) {
        const std::optional<QString> reply = failureReply();
        m_failure = QStringLiteral("Couldn't rename the uploaded folder to %1: %2")
                        .arg(m_finalRoot, reply ? QStringLiteral("the server answered \"%1\".").arg(*reply)
                                                : getFailureDetailsForStatus(result, *m_upload));
    }
    return result;
}

bool UploadOperation::removeStaged(const std::optional<QByteArray> &entry)
{
    // Paths inside the base folder: every file a request was made for, then every folder
    // under the staging name, deepest first. A command that fails (a file never made) is
    // passed over, except the last: the staging folder itself must go.
    const QList<FileTransferPtr> transfers = m_upload->transfers();
    QList<QByteArray> commands;
    QSet<QString> folders;
    for (qsizetype i = 0; i <= m_lastAttempted && i < transfers.size(); ++i) {
        const QString path = sendingPath(transfers[i]->remotePath());
        if (!path.startsWith(m_stagedRoot + QLatin1Char('/')))
            continue;
        const QString inside = m_stagingName + path.mid(m_stagedRoot.size());
        commands.append("*DELE " + inside.toUtf8());
        for (qsizetype slash = inside.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = inside.lastIndexOf(QLatin1Char('/'), slash - 1))
            folders.insert(inside.left(slash));
    }
    QStringList deepestFirst(folders.begin(), folders.end());
    std::sort(deepestFirst.begin(), deepestFirst.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) != b.count(QLatin1Char('/'))
                   ? a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'))
                   : a > b;
    });
    for (const QString &folder : std::as_const(deepestFirst))
        if (folder != m_stagingName)
            commands.append("*RMD " + folder.toUtf8());
    commands.append("RMD " + m_stagingName.toUtf8());
    // On a connection of its own: the one that failed may be in no state to go on.
    const int result = commandsInBaseFolder(commands, entry, true);
    if (result != CURLE_OK)
        bw::log::write(QStringLiteral("The unfinished upload %1 could not be removed: %2")
                           .arg(m_stagedRoot, failureReply().value_or(getFailureDetailsForStatus(result, *m_upload))));
    return result == CURLE_OK;
}

void UploadOperation::handleUploadResult(int result)
{
    const UploadPtr upload = m_upload;
    if (result == CURLE_OK && upload->totalFiles() == upload->totalFilesUploaded()) {
        upload->setStatus(StatusFinished);
        send([upload](CurlObject &client) { Q_EMIT client.uploadDidFinish(upload); });
        return;
    }
    upload->setStatus(result == CURLE_LOGIN_DENIED ? StatusLoginDenied : StatusFailed);
    upload->setStatusMessage(m_failure.isEmpty() ? getFailureDetailsForStatus(result, *upload) : m_failure);
    const QString message = upload->statusMessage();
    send([upload, message](CurlObject &client) { Q_EMIT client.uploadDidFail(upload, message); }, true);
}

} // namespace bw::ftp
