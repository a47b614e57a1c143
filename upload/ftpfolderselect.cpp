/*
 * Drives a remote folder browser through requests to an FTP client that answer later by signal.
 * Opening an account, entering a folder, going back and a successful creation all lead to
 * gotoDirectory(), and the listing's answer replaces the items and the path. Requests turn
 * canChangeFolder() off and the finish or fail slots turn it on again. The new-folder dialog
 * checks a name against its own copy of the items before the browser asks the client to create
 * anything.
 */
#include "upload/ftpfolderselect.h"

namespace {

// What a listing's path is shown and stored as: every "//" made one "/".
QString shownPath(QString path)
{
    return path.replace(QLatin1String("//"), QLatin1String("/"));
}

QString childPath(const QString &path, const QString &name)
{
    // A path ending in "/" gets a doubled slash: "/a/" and "b" give "/a//b/". shownPath()
    // collapses such doubles in the path a listing reports. The two-argument arg() fills both
    // places in one pass, so a "%2" inside the path stays as it is.
    return QStringLiteral("%1/%2/").arg(path, name);
}

} // namespace

BWFTPFolderSelect::BWFTPFolderSelect(QObject *parent) : QObject(parent), m_ftp(std::make_unique<bw::ftp::CurlFTP>())
{
    m_ftp->setVerbose(false);
    m_ftp->setShowProgress(true);
    connect(m_ftp.get(), &bw::ftp::CurlObject::listDidFinish, this, &BWFTPFolderSelect::listDidFinish);
    connect(m_ftp.get(), &bw::ftp::CurlObject::listDidFail, this, &BWFTPFolderSelect::listDidFail);
    connect(m_ftp.get(), &bw::ftp::CurlObject::createDirectoryFinish, this, &BWFTPFolderSelect::createDirectoryFinish);
    // The browser never uploads; should an upload end, the login folder is shown.
    connect(m_ftp.get(), &bw::ftp::CurlObject::uploadDidFinish, this, [this] { gotoDirectory(QStringLiteral("/")); });
}

BWFTPFolderSelect::~BWFTPFolderSelect() = default;

void BWFTPFolderSelect::setHost(const BWFTPHostPtr &host)
{
    m_host = host;
    if (!m_host)
        return;
    // Set before the listing starts, because listRemoteDirectory() is not given a port.
    m_ftp->setPort(m_host->port());
    const QString folder = m_host->remoteFolder();
    gotoDirectory(folder.isEmpty() ? QStringLiteral("/") : folder);
}

void BWFTPFolderSelect::setCanChangeFolder(bool canChange)
{
    if (m_canChangeFolder == canChange)
        return;
    m_canChangeFolder = canChange;
    emit canChangeFolderChanged(canChange);
}

void BWFTPFolderSelect::gotoDirectory(const QString &path)
{
    if (!m_host)
        return;
    setCanChangeFolder(false);
    m_ftp->listRemoteDirectory(path, m_host->address(), m_host->userName(), m_host->password());
}

void BWFTPFolderSelect::listDidFinish(const bw::ftp::RemoteFolderPtr &folder)
{
    QList<bw::ftp::RemoteFile> folders;
    for (const bw::ftp::RemoteFile &file : folder->files())
        if (file.isDir)
            folders.append(file);
    m_items = folders;
    // Slots on this signal still read the previous folder from path(); m_path follows below.
    emit itemsChanged();
    m_path = shownPath(folder->path());
    emit pathChanged(m_path);
    setCanChangeFolder(true);
    // The account may have been set to null while the listing ran.
    if (m_host)
        m_host->setRemoteFolder(m_path);
}

void BWFTPFolderSelect::listDidFail(const bw::ftp::RemoteFolderPtr &, const QString &message)
{
    // m_items and m_path stay as they were, so the rows on show still belong to m_path.
    bw::ui::showAlert(message);
    setCanChangeFolder(true);
}

void BWFTPFolderSelect::enterFolder(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    gotoDirectory(childPath(m_path, m_items[row].name));
}

QString BWFTPFolderSelect::parentPath(const QString &path)
{
    QString trimmed = path;
    // The size test keeps a lone "/". "/a/b/" is trimmed to "/a/b", the last slash is at 2,
    // left(2) is "/a", and the result is "/a/".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    return parent + QLatin1Char('/');
}

void BWFTPFolderSelect::back()
{
    // Before the first listing m_path is empty, and parentPath() makes "/" of that.
    if (m_path == QLatin1String("/"))
        return;
    gotoDirectory(parentPath(m_path));
}

void BWFTPFolderSelect::newFolder()
{
    BWFTPCreateFolder dialog(m_items);
    if (bw::ui::current().runModal(dialog) == 1)
        createNewFolder(dialog.input());
}

void BWFTPFolderSelect::createNewFolder(const QString &name)
{
    if (!m_host)
        return;
    setCanChangeFolder(false);
    m_ftp->createDirectory(name, m_path, m_host->address(), m_host->userName(), m_host->password());
}

void BWFTPFolderSelect::createDirectoryFinish(const bw::ftp::RemoteFolderPtr &, const QString &name, bool succeeded)
{
    if (succeeded) {
        // canChangeFolder() stays off here; the answer to this second request turns it on.
        gotoDirectory(childPath(m_path, name));
        return;
    }
    bw::ui::showAlert(QStringLiteral("Create directory failed"));
    setCanChangeFolder(true);
}

// ---- new-folder dialog ----------------------------------------------------------------------

BWFTPCreateFolder::BWFTPCreateFolder(const QList<bw::ftp::RemoteFile> &items, QObject *parent)
    : QObject(parent), m_items(items)
{}

bool BWFTPCreateFolder::ok()
{
    const QString name = m_input;
    QString refusal;
    if (name.isEmpty()) {
        refusal = QStringLiteral("Please input folder name");
    } else {
        // The browser hands over folders only, so a plain file of the same name is not noticed
        // here.
        for (const bw::ftp::RemoteFile &item : m_items)
            if (item.name.compare(name, Qt::CaseInsensitive) == 0)
                refusal = QStringLiteral("The folder is already exist");
    }
    if (!refusal.isEmpty()) {
        bw::ui::showAlert(refusal);
        emit focusInput();
        return false;
    }
    // Stored before the signal, so a slot that closes the window already reads the final code.
    m_resultCode = 1;
    emit closeRequested(1);
    return true;
}

void BWFTPCreateFolder::cancel()
{
    m_resultCode = 0;
    emit closeRequested(0);
}
