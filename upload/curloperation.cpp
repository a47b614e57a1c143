#include "upload/curloperation.h"
#include "upload/listparser.h"

#include "platform/log.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <cstdio>

namespace bw::ftp {

namespace {

CURL *easy(void *handle)
{
    return static_cast<CURL *>(handle);
}

// Answers every byte as taken without keeping any.
size_t discardData(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// Collects listing lines: a line cut at the end of a chunk waits for the next one.
struct ListWriter
{
    QByteArray pending;
    QList<RemoteFile> files;
    qint64 now = QDateTime::currentSecsSinceEpoch();

    void take(QByteArrayView line)
    {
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
    // A last line without its line end still counts.
    void finish()
    {
        if (!pending.isEmpty())
            take(pending);
        pending.clear();
    }
    void clear()
    {
        pending.clear();
        files.clear();
    }
};

size_t handleDirectoryList(char *data, size_t size, size_t count, void *userdata)
{
    auto *writer = static_cast<ListWriter *>(userdata);
    const size_t total = size * count;
    writer->pending.append(data, qsizetype(total));
    qsizetype start = 0;
    for (qsizetype lf; (lf = writer->pending.indexOf('\n', start)) >= 0; start = lf + 1)
        writer->take(QByteArrayView(writer->pending).sliced(start, lf - start));
    writer->pending.remove(0, start);
    return total;
}

// The file being sent, or nothing for the empty marker.
size_t readFile(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *file = static_cast<FILE *>(userdata);
    if (!file)
        return 0;
    const size_t got = std::fread(buffer, 1, size * count, file);
    if (got == 0 && std::ferror(file))
        return CURL_READFUNC_ABORT;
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
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
    m_multi = nullptr;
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

// ---------------------------------------------------------------------------------------
// Listing

ListOperation::ListOperation(void *handle, std::shared_ptr<Mailbox> mailbox, RemoteFolderPtr folder)
    : CurlOperation(handle, std::move(mailbox)), m_folder(std::move(folder))
{
}

void ListOperation::main()
{
    QString path = m_folder->path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    bw::log::write(QStringLiteral("Fetching remote directory: %1").arg(path));

    CURL *handle = easy(m_handle);
    CURLcode result = CURLE_FAILED_INIT;
    std::optional<QString> refused = refuseRecord(*m_folder);
    if (!refused && handle) {
        ListWriter writer;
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
            m_folder->setFiles(writer.files);
            if (const auto reported = entryPath())
                m_folder->setRootPath(QString::fromUtf8(*reported));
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
        const QString message = refused ? *refused : getFailureDetailsForStatus(result, *folder);
        sendUnlessCancelled([folder, message](CurlObject &client) { Q_EMIT client.listDidFail(folder, message); });
    }
}

// ---------------------------------------------------------------------------------------
// Folder creation

CreateDirectoryOperation::CreateDirectoryOperation(void *handle, std::shared_ptr<Mailbox> mailbox,
                                                   RemoteFolderPtr folder, QString newDirectory)
    : CurlOperation(handle, std::move(mailbox)), m_folder(std::move(folder)), m_newDirectory(std::move(newDirectory))
{
}

void CreateDirectoryOperation::main()
{
    CURL *handle = easy(m_handle);
    bool created = false;
    if (handle && !refuseRecord(*m_folder) && !holdsLineBreak(m_newDirectory)) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
        setCredentials(*m_folder);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "LIST");
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardData);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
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
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardData);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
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
{
}

QByteArray UploadOperation::urlForTransfer(const Upload &upload, const FileTransfer &transfer,
                                           const std::optional<QByteArray> &entry, QString *readable)
{
    // The base folder is relative to the login folder whether or not it begins with "/".
    const QString remote = QLatin1Char('/') + withoutLeadingSlashes(transfer.remotePath());
    const QString path = entry ? stringByAppendingPathPreservingAbsolutePaths(QString::fromUtf8(*entry), remote)
                               : remote;
    QByteArray root = rootAddress(upload);
    root.chop(1); // its "/" starts the path
    if (readable)
        *readable = QString::fromUtf8(root) + path;
    return root + encodePath(path);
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
    const QList<FileTransferPtr> transfers = enumerateFilesToUpload(upload->localFiles(), upload->path(), &totalBytes);
    upload->setTransfers(transfers);
    upload->setTotalFiles(int(transfers.size()));
    upload->setTotalFilesUploaded(0);
    upload->setTotalBytes(totalBytes);
    upload->setTotalBytesUploaded(0);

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
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    const QByteArray root = rootAddress(*upload);
    curl_easy_setopt(handle, CURLOPT_URL, root.constData());
    int result = perform();
    if (result == CURLE_OK)
        result = sendAll(entryPath());
    cleanupHandle();
    if (!isCancelled())
        handleUploadResult(result);
}

int UploadOperation::sendAll(const std::optional<QByteArray> &entry)
{
    CURL *handle = easy(m_handle);
    const UploadPtr upload = m_upload;
    const QList<FileTransferPtr> transfers = upload->transfers();
    const qsizetype count = transfers.size();
    for (qsizetype i = 0; i < count; ++i) {
        const FileTransferPtr &transfer = transfers[i];
        upload->setCurrentTransfer(transfer);
        if (transfer->fileNotFound()) {
            bw::log::write(QStringLiteral("Local file not found: %1").arg(transfer->localPath()));
            continue;
        }
        curl_slist *postQuote = nullptr;
        if (transfer->isEmptyDirectory())
            postQuote = curl_slist_append(postQuote, ("DELE " + FileTransfer::emptyFilename()).toUtf8().constData());
        curl_easy_setopt(handle, CURLOPT_POSTQUOTE, postQuote);
        FILE *file = nullptr;
        if (!transfer->isEmptyDirectory()) {
            file = std::fopen(QFile::encodeName(transfer->localPath()).constData(), "rb");
            if (!file) {
                curl_easy_setopt(handle, CURLOPT_POSTQUOTE, nullptr);
                curl_slist_free_all(postQuote);
                continue;
            }
        }
        QString readable;
        const QByteArray address = urlForTransfer(*upload, *transfer, entry, &readable);
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, readFile);
        curl_easy_setopt(handle, CURLOPT_READDATA, file);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer->totalBytes()));
        curl_easy_setopt(handle, CURLOPT_URL, address.constData());
        const auto result = CURLcode(perform());
        curl_easy_setopt(handle, CURLOPT_POSTQUOTE, nullptr);
        curl_slist_free_all(postQuote);
        if (file)
            std::fclose(file);
        if (result != CURLE_OK)
            return result;
        if (isCancelled())
            return CURLE_OK;
        const int percent = int(float(i) / float(count) * 100.0f);
        bw::log::write(QStringLiteral("uploading: %1 %2").arg(readable.section(QLatin1Char('/'), -1)).arg(percent));
        send([readable, percent](CurlObject &client) { Q_EMIT client.uploadDidProgressWithFile(readable, percent); });
        upload->setTotalFilesUploaded(int(i) + 1);
    }
    return CURLE_OK;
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
    upload->setStatusMessage(getFailureDetailsForStatus(result, *upload));
    const QString message = upload->statusMessage();
    send([upload, message](CurlObject &client) { Q_EMIT client.uploadDidFail(upload, message); }, true);
}

} // namespace bw::ftp
