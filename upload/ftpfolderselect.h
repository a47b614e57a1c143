#pragma once
// The remote folder browser of an FTP account and its new-folder dialog, without widgets.
// The browser lists the folders of one remote folder at a time, enters a folder, goes back
// to the parent and makes new folders; every folder it lists becomes the account's remote
// folder at once. Paths are relative to the login folder ("/" is the login folder).
//
// Main thread only: the client answers on the main thread.

#include "model/ftphost.h"
#include "platform/ui.h"
#include "upload/curlftp.h"

#include <QList>
#include <QObject>
#include <QString>

class BWFTPFolderSelect : public QObject, public bw::ui::PresentedWindow<BWFTPFolderSelect>
{
    Q_OBJECT
public:
    explicit BWFTPFolderSelect(QObject *parent = nullptr);
    // Destroying the browser destroys its client, which cancels whatever still runs.
    ~BWFTPFolderSelect() override;

    QString windowName() const override { return QStringLiteral("BWFTPFolderSelect"); }

    // The client (showing progress, not verbose).
    bw::ftp::CurlFTP &ftp() { return *m_ftp; }

    BWFTPHostPtr host() const { return m_host; }
    // Keeps the account, takes its port and lists its remote folder ("/" when it has none).
    void setHost(const BWFTPHostPtr &host);

    // The folders of the current listing, in listing order.
    const QList<bw::ftp::RemoteFile> &items() const { return m_items; }
    // The folder shown now.
    QString path() const { return m_path; }
    // False while a listing or a folder creation runs.
    bool canChangeFolder() const { return m_canChangeFolder; }

    // Lists path with the account's login; a listing or creation still running is dropped.
    void gotoDirectory(const QString &path);
    // Enters the folder of that row of items; nothing for a row that is not there.
    void enterFolder(int row);
    // Lists the parent folder; nothing at "/".
    void back();
    // Asks for a name with the new-folder dialog, then makes that folder here.
    void newFolder();
    // Makes the folder name inside path; on success the new folder is listed.
    void createNewFolder(const QString &name);

    // The path of the parent folder of path, ending in "/": /a/b/ -> /a/, /a/ -> "/".
    static QString parentPath(const QString &path);

signals:
    void itemsChanged();
    void pathChanged(const QString &path);
    void canChangeFolderChanged(bool canChange);

private:
    void setCanChangeFolder(bool canChange);
    void listDidFinish(const bw::ftp::RemoteFolderPtr &folder);
    void listDidFail(const bw::ftp::RemoteFolderPtr &folder, const QString &message);
    void createDirectoryFinish(const bw::ftp::RemoteFolderPtr &folder, const QString &name, bool succeeded);

    std::unique_ptr<bw::ftp::CurlFTP> m_ftp;
    BWFTPHostPtr m_host;
    QList<bw::ftp::RemoteFile> m_items;
    QString m_path;
    bool m_canChangeFolder = true;
};

// Asks for the name of a new remote folder and refuses an empty name and the name of a
// folder that is already there (ignoring case).
class BWFTPCreateFolder : public QObject, public bw::ui::PresentedWindow<BWFTPCreateFolder>
{
    Q_OBJECT
public:
    explicit BWFTPCreateFolder(const QList<bw::ftp::RemoteFile> &items, QObject *parent = nullptr);

    QString windowName() const override { return QStringLiteral("BWFTPCreateFolder"); }

    const QList<bw::ftp::RemoteFile> &items() const { return m_items; }
    // The name field's text.
    QString input() const { return m_input; }
    void setInput(const QString &text) { m_input = text; }
    // 1 after a name was accepted, else 0.
    int resultCode() const { return m_resultCode; }

    // Accepts the name (result 1, the window closes) or tells why not and asks for the
    // name field's focus; answers whether it was accepted.
    bool ok();
    // Closes the window with result 0.
    void cancel();

signals:
    void focusInput();
    void closeRequested(int code);

private:
    QList<bw::ftp::RemoteFile> m_items;
    QString m_input;
    int m_resultCode = 0;
};
