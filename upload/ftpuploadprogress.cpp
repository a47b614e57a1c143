/*
 * Uploads one book as a chain of steps that answer by signal: a listing yields a free name, the
 * published folder is copied locally under that name, and the copy goes to the client. m_listing
 * and m_upload hold the request now waited for, and the finish and fail slots ignore an answer for
 * any other. Clearing them is therefore how a stop or a new start silences older requests. The
 * result class at the end works separately and turns a remote folder into a web address.
 */
#include "upload/ftpuploadprogress.h"

#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QClipboard>

namespace {

// Copies the folder from as the new folder to; false with the reason in the user's words.
bool copyBook(const QString &from, const QString &to, QString *error)
{
    bw::files::FolderCopyFailure failure;
    if (bw::files::copyFolder(from, to, &failure))
        return true;
    // There is no default case: a new failure kind needs its own text here, or the caller gets
    // false with *error unchanged.
    switch (failure.kind) {
    case bw::files::FolderCopyFailure::NoFolder:
        *error = QStringLiteral("The folder %1 does not exist.").arg(failure.entry);
        break;
    case bw::files::FolderCopyFailure::CannotCreate:
    case bw::files::FolderCopyFailure::CannotMove:
        *error = QStringLiteral("The folder %1 could not be made.").arg(to);
        break;
    case bw::files::FolderCopyFailure::CannotMakeFolder:
        *error = QStringLiteral("The folder %1 could not be made.").arg(failure.target);
        break;
    case bw::files::FolderCopyFailure::CannotCopyLink:
        *error = QStringLiteral("The link %1 could not be copied.").arg(failure.entry);
        break;
    case bw::files::FolderCopyFailure::CannotCopyFile:
        *error = QStringLiteral("%1 could not be copied: %2").arg(failure.entry, failure.reason);
        break;
    }
    return false;
}

// Whether name can be the name of one folder: not empty, no "/", not "." or "..".
bool isFolderName(const QString &name)
{
    // The name becomes the last part of a local path. ".." would lead out of the private copy
    // folder, and a zero character would end the path early in system calls that take C strings.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

} // namespace

BWFTPUploadProgress::BWFTPUploadProgress(const BWFTPHostPtr &host, const QString &publishPath, const QString &bookName,
                                         QObject *parent)
    : QObject(parent), m_ftp(std::make_unique<bw::ftp::CurlFTP>()), m_host(host), m_publishPath(publishPath),
      m_bookName(bookName)
{
    // The host is used without a test from here on, so callers must pass an account.
    m_ftp->setVerbose(false);
    m_ftp->setShowProgress(true);
    m_ftp->setPort(m_host->port());
    connect(m_ftp.get(), &bw::ftp::CurlObject::listDidFinish, this, &BWFTPUploadProgress::listDidFinish);
    connect(m_ftp.get(), &bw::ftp::CurlObject::listDidFail, this, &BWFTPUploadProgress::listDidFail);
    connect(m_ftp.get(), &bw::ftp::CurlObject::uploadDidProgressWithFile, this,
            &BWFTPUploadProgress::uploadDidProgressWithFile);
    connect(m_ftp.get(), &bw::ftp::CurlObject::uploadDidFinish, this, &BWFTPUploadProgress::uploadDidFinish);
    connect(m_ftp.get(), &bw::ftp::CurlObject::uploadDidFail, this, &BWFTPUploadProgress::uploadDidFail);
    // Comes last, once the signals are connected. Nobody can be connected to this object yet, so a
    // window has to read its first state from the getters instead of waiting for changed().
    startUpload();
}

BWFTPUploadProgress::~BWFTPUploadProgress()
{
    // Members are destroyed in reverse order of declaration, so m_copies would go before m_ftp.
    // Ending the client first keeps a running upload from reading files that are being deleted.
    m_ftp.reset();
}

void BWFTPUploadProgress::setInfo(const QString &info, int progress)
{
    m_uploadingInfo = info;
    m_progress = progress;
    emit changed();
}

void BWFTPUploadProgress::setButtons(bool start, bool abort)
{
    m_startEnabled = start;
    m_abortEnabled = abort;
    emit changed();
}

void BWFTPUploadProgress::startUpload()
{
    setInfo(QStringLiteral("prepare..."), 0);
    const QString folder = m_host->remoteFolder();
    // Forgets an earlier upload, so its late end no longer matches in the slots.
    m_upload.reset();
    m_listing = m_ftp->listRemoteDirectory(folder.isEmpty() ? QStringLiteral("/") : folder, m_host->address(),
                                           m_host->userName(), m_host->password());
    // Both buttons stay off during the listing; beginUpload() turns Abort on.
    setButtons(false, false);
}

QString BWFTPUploadProgress::freeName(const QString &name, const QList<bw::ftp::RemoteFile> &files)
{
    QString candidate = name;
    for (int n = 1;; ++n) {
        const bool taken = std::any_of(files.begin(), files.end(), [&](const bw::ftp::RemoteFile &file) {
            return file.isDir && file.name == candidate;
        });
        if (!taken)
            return candidate;
        // The number is added to the original name, not to the last candidate. With folders "book"
        // and "book1" the candidates are "book", "book1" and "book2", and "book2" is returned. The
        // loop ends because the list is finite.
        candidate = name + QString::number(n);
    }
}

void BWFTPUploadProgress::listDidFinish(const bw::ftp::RemoteFolderPtr &folder)
{
    // After abort() or canacel() m_listing is null, so the answer of a dropped listing ends here.
    if (folder != m_listing)
        return;
    m_listing.reset();
    beginUpload(freeName(m_bookName, folder->files()));
}

void BWFTPUploadProgress::listDidFail(const bw::ftp::RemoteFolderPtr &folder, const QString &message)
{
    if (folder != m_listing)
        return;
    m_listing.reset();
    // A remote folder that is not there yet is made by the upload, with its parents; every
    // name is free in it.
    if (folder->missing()) {
        bw::log::write(QStringLiteral("%1: the upload creates it.").arg(message));
        beginUpload(m_bookName);
        return;
    }
    // Without a listing no name is known to be free: nothing goes up.
    m_finished = true;
    emit changed();
    bw::ui::showAlert(QStringLiteral("The remote folder %1 could not be listed, so the book was not uploaded.\n%2")
                          .arg(folder->path(), message));
    emit closeRequested(0);
}

bool BWFTPUploadProgress::makeCopy(const QString &remoteName, QString *copyPath, QString *error)
{
    // Tested before any folder is made, because the name is joined to the copy's path as it
    // stands.
    if (!isFolderName(remoteName)) {
        *error = QStringLiteral("\"%1\" cannot be the name of a folder.").arg(remoteName);
        return false;
    }
    // Each start copies into a fresh folder of our own: an aborted upload may still be
    // reading the copy before.
    if (!m_copies)
        m_copies = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/bramwick-upload-XXXXXX"));
    if (!m_copies->isValid()) {
        *error = m_copies->errorString();
        return false;
    }
    // The entry count serves as a fresh name. It includes "." and "..", so the first copy goes
    // into "2" and the next into "3". This relies on no copy being removed while the object lives.
    const QString parent = m_copies->filePath(QString::number(QDir(m_copies->path()).count()));
    if (!QDir().mkdir(parent)) {
        *error = QStringLiteral("The folder %1 could not be made.").arg(parent);
        return false;
    }
    *copyPath = parent + QLatin1Char('/') + remoteName;
    // The copy itself carries the remote name, since newUpload() is given only the local path and
    // the parent folder on the server.
    return copyBook(m_publishPath, *copyPath, error);
}

void BWFTPUploadProgress::beginUpload(const QString &remoteName)
{
    m_remoteBookName = remoteName;
    m_remoteFolder = bw::ftp::joinPath(m_host->remoteFolder(), remoteName);
    emit changed();
    QString copy;
    QString error;
    if (!makeCopy(remoteName, &copy, &error)) {
        bw::ui::showAlert(error);
        return;
    }
    // The book goes up under a hidden name and takes its own once complete: a failed upload
    // leaves nothing under the name, and the next attempt finds it free again.
    m_upload = m_ftp->newUpload(QStringList{copy}, m_host->address(), m_host->userName(), m_host->password(),
                                m_host->remoteFolder(), m_host->port());
    // Staging is chosen before the upload starts, and m_upload is already assigned, so the slots
    // recognise this upload's answers.
    m_upload->setStaged(true);
    m_ftp->upload(m_upload);
    setButtons(false, true);
}

void BWFTPUploadProgress::uploadDidProgressWithFile(const QString &address, int percent)
{
    // This signal brings no upload record to compare, so the only test is whether an upload is
    // being waited for.
    if (!m_upload)
        return;
    // Takes the last part of the address, also for a folder. In "a/b/" the search starts at the
    // last but one character, finds the slash at 1, and "b/" is chopped to "b". Without a slash
    // the index is -1 and the whole text is kept.
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'), address.endsWith(QLatin1Char('/')) ? -2 : -1);
    QString name = address.mid(slash + 1);
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    setInfo(name, percent);
}

void BWFTPUploadProgress::uploadDidFinish(const bw::ftp::UploadPtr &upload)
{
    if (upload != m_upload)
        return;
    // The state is complete before either signal goes out, so slots can read finished() and
    // resultCode() at once.
    m_finished = true;
    m_resultCode = 1;
    emit changed();
    emit closeRequested(1);
}

void BWFTPUploadProgress::uploadDidFail(const bw::ftp::UploadPtr &upload, const QString &message)
{
    if (upload != m_upload)
        return;
    // m_resultCode keeps its 0, which matches the code the window closes with.
    m_finished = true;
    emit changed();
    bw::ui::showAlert(message);
    emit closeRequested(0);
}

void BWFTPUploadProgress::abort()
{
    setButtons(true, false);
    // Both records are dropped before the cancel, so if the client reports the cancelled work as
    // failed, the slots ignore it and neither an alert nor a close request follows.
    m_listing.reset();
    m_upload.reset();
    m_ftp->cancelAllOperation();
    setInfo(QString(), 0);
}

void BWFTPUploadProgress::canacel()
{
    // Same order as in abort(): forget first, then cancel, so the window is asked to close once,
    // from here.
    m_listing.reset();
    m_upload.reset();
    m_ftp->cancelAllOperation();
    emit closeRequested(0);
}

// ---- result ---------------------------------------------------------------------------------

QString BWFTPUploadResult::webAddress(const QString &siteUrl, const QString &remoteFolder)
{
    if (siteUrl.isEmpty())
        return QString(QLatin1String(""));
    QString folder = remoteFolder;
    for (const char *prefix :
         {"/public_html", "/httpdocs", "/httpsdocs", "//public_html", "//httpdocs", "//httpsdocs"}) {
        // The prefix becomes "/" rather than nothing, and the replacement below joins the slashes:
        // "/public_html/book" turns into "//book" and then "/book". The loop stops at the first
        // prefix that fits.
        if (folder.startsWith(QLatin1String(prefix))) {
            folder.replace(QLatin1String(prefix), QLatin1String("/"));
            break;
        }
    }
    folder.replace(QLatin1String("//"), QLatin1String("/"));
    QString site = siteUrl;
    // The folder brings its own leading "/", so a slash at the end of the site would double it.
    // Nothing is inserted between the two, which means the folder has to begin with "/".
    if (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // A site given with its scheme keeps it; a secure one stays secure.
    if (site.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || site.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return site + folder;
    return QStringLiteral("http://") + site + folder;
}

QString BWFTPUploadResult::url() const
{
    // Without an account the site is empty, and so is the address; viewOnline() then opens
    // nothing.
    return webAddress(m_host ? m_host->url() : QString(), m_remoteFolder);
}

void BWFTPUploadResult::viewOnline() const
{
    const QString address = url();
    // replace() changes the string it is called on, hence the copy of the constant address.
    if (!address.isEmpty())
        bw::ui::current().openUrl(QString(address).replace(QLatin1Char(' '), QLatin1String("%20")));
}

void BWFTPUploadResult::copyToClipboard() const
{
    // The clipboard needs a QGuiApplication; under a plain QCoreApplication the call does nothing.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(url());
}
