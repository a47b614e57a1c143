#pragma once
// The upload of one published book to one FTP account, and the window that tells where
// the book went, without widgets.
//
// The progress window finds a free name for the book in the account's remote folder
// (book, book1, book2, ...: only folders count), copies the published folder under that
// name into a private temporary folder, and uploads the copy into the remote folder with
// per-file progress, under a hidden name that becomes the book's name once every file is
// there; Abort stops and allows a new start, Cancel stops and closes. A remote folder that
// does not exist is made by the upload (with its parents); a listing that fails on a folder
// that exists stops the upload with its reason.
//
// Main thread only: the client answers on the main thread.

#include "model/ftphost.h"
#include "platform/ui.h"
#include "upload/curlftp.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class BWFTPUploadProgress : public QObject, public bw::ui::PresentedWindow<BWFTPUploadProgress>
{
    Q_OBJECT
public:
    // Keeps the account and starts the upload at once: it runs before the window shows.
    BWFTPUploadProgress(const BWFTPHostPtr &host, const QString &publishPath, const QString &bookName,
                        QObject *parent = nullptr);
    // Cancels whatever still runs and deletes the temporary copy.
    ~BWFTPUploadProgress() override;

    QString windowName() const override { return QStringLiteral("BWFTPUploadProgress"); }

    bw::ftp::CurlFTP &ftp() { return *m_ftp; }
    BWFTPHostPtr host() const { return m_host; }
    QString publishPath() const { return m_publishPath; }
    QString bookName() const { return m_bookName; }
    // The free name chosen for the book in the account's remote folder.
    QString remoteBookName() const { return m_remoteBookName; }
    // The account's remote folder joined with remoteBookName().
    QString remoteFolder() const { return m_remoteFolder; }
    // The status line: "prepare...", then the name of the file last sent.
    QString uploadingInfo() const { return m_uploadingInfo; }
    // Percent of the files sent.
    int progress() const { return m_progress; }
    bool startEnabled() const { return m_startEnabled; }
    bool abortEnabled() const { return m_abortEnabled; }
    // The upload ended, well or not.
    bool finished() const { return m_finished; }
    // 1 after a successful upload, else 0.
    int resultCode() const { return m_resultCode; }
    // The upload record of the running upload; nullptr before it starts and after an abort.
    bw::ftp::UploadPtr upload() const { return m_upload; }

    // Lists the remote folder, then uploads (the Start button).
    void startUpload();
    // Stops the upload and allows a new start; nothing more of it is reported.
    void abort();
    // Stops the upload and closes the window with 0 (the Cancel button).
    void canacel();

    // The first of name, name1, name2, ... that no folder among files carries (exact case).
    static QString freeName(const QString &name, const QList<bw::ftp::RemoteFile> &files);

signals:
    void changed();
    // The window is to close with that code.
    void closeRequested(int code);

private:
    void setInfo(const QString &info, int progress);
    void setButtons(bool start, bool abort);
    void listDidFinish(const bw::ftp::RemoteFolderPtr &folder);
    void listDidFail(const bw::ftp::RemoteFolderPtr &folder, const QString &message);
    void beginUpload(const QString &remoteName);
    bool makeCopy(const QString &remoteName, QString *copyPath, QString *error);
    void uploadDidProgressWithFile(const QString &address, int percent);
    void uploadDidFinish(const bw::ftp::UploadPtr &upload);
    void uploadDidFail(const bw::ftp::UploadPtr &upload, const QString &message);

    std::unique_ptr<bw::ftp::CurlFTP> m_ftp;
    BWFTPHostPtr m_host;
    QString m_publishPath;
    QString m_bookName;
    QString m_remoteBookName;
    QString m_remoteFolder;
    QString m_uploadingInfo;
    int m_progress = 0;
    bool m_startEnabled = false;
    bool m_abortEnabled = false;
    bool m_finished = false;
    int m_resultCode = 0;
    bw::ftp::RemoteFolderPtr m_listing;
    bw::ftp::UploadPtr m_upload;
    std::unique_ptr<QTemporaryDir> m_copies;
};

// Where the uploaded book is: its name, its remote folder and its web address, which can
// be opened in the browser or copied.
class BWFTPUploadResult : public QObject, public bw::ui::PresentedWindow<BWFTPUploadResult>
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString windowName() const override { return QStringLiteral("BWFTPUploadResult"); }

    QString bookTitle() const { return m_bookTitle; }
    void setBookTitle(const QString &title) { m_bookTitle = title; }
    QString remoteFolder() const { return m_remoteFolder; }
    void setRemoteFolder(const QString &folder) { m_remoteFolder = folder; }
    BWFTPHostPtr host() const { return m_host; }
    void setHost(const BWFTPHostPtr &host) { m_host = host; }

    // The web address of the book: webAddress() of the account's web address and the folder.
    QString url() const;
    // Opens url() in the default browser, with every space as "%20".
    void viewOnline() const;
    // Puts url() on the clipboard as plain text, and nothing else.
    void copyToClipboard() const;

    // The web address under which remoteFolder is seen on a site at siteUrl: empty without
    // a site address; the site's document folder ("/public_html", "/httpdocs",
    // "/httpsdocs") is taken off the folder; "http://" is put in front of an address that
    // has neither "http://" nor "https://".
    static QString webAddress(const QString &siteUrl, const QString &remoteFolder);

private:
    QString m_bookTitle;
    QString m_remoteFolder;
    BWFTPHostPtr m_host;
};
