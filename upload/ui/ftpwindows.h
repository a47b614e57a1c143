#pragma once
// The FTP windows: the account window, the account editor, the remote folder browser, the
// new-folder dialog, and the upload's progress and result windows. Each is a thin dialog
// over its object in upload/, shown by the presenter installWindows() puts in place.

#include <QDialog>

class BWFTPCreateFolder;
class BWFTPFolderSelect;
class BWFTPHostEdit;
class BWFTPUpload;
class BWFTPUploadProgress;
class BWFTPUploadResult;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace bw::uploadui {

// Makes the FTP windows appear as dialogs from now on.
void installWindows();

} // namespace bw::uploadui

// The accounts, the chosen account's details and the Upload command.
class BWFTPUploadWindow : public QDialog
{
    Q_OBJECT
public:
    BWFTPUploadWindow(BWFTPUpload &upload, QWidget *parent = nullptr);

    QComboBox *hostList() const { return m_hostList; }
    QLineEdit *hostIP() const { return m_hostIP; }
    QLineEdit *hostPort() const { return m_hostPort; }
    QLineEdit *userName() const { return m_userName; }
    QLineEdit *password() const { return m_password; }
    QLineEdit *hostName() const { return m_hostName; }
    QLineEdit *remoteFolder() const { return m_remoteFolder; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *uploadButton() const { return m_upload; }

private:
    void fillList();
    void showSelection();

    BWFTPUpload &m_model;
    QComboBox *m_hostList;
    QLineEdit *m_hostIP;
    QLineEdit *m_hostPort;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QLineEdit *m_hostName;
    QLineEdit *m_remoteFolder;
    QPushButton *m_add;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_browse;
    QPushButton *m_upload;
    bool m_filling = false;
};

// One account's fields, which change the account as they are typed.
class BWFTPHostEditWindow : public QDialog
{
    Q_OBJECT
public:
    BWFTPHostEditWindow(BWFTPHostEdit &editor, QWidget *parent = nullptr);

    QLineEdit *label() const { return m_label; }
    QLineEdit *hostAddress() const { return m_hostAddress; }
    QSpinBox *port() const { return m_port; }
    QLineEdit *userName() const { return m_userName; }
    QLineEdit *password() const { return m_password; }
    QLineEdit *url() const { return m_url; }
    QLineEdit *remoteFolder() const { return m_remoteFolder; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *okButton() const { return m_ok; }

private:
    QLineEdit *m_label;
    QLineEdit *m_hostAddress;
    QSpinBox *m_port;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QLineEdit *m_url;
    QLineEdit *m_remoteFolder;
    QPushButton *m_browse;
    QPushButton *m_ok;
};

// The folders of one remote folder; double-click enters, Back goes up.
class BWFTPFolderSelectWindow : public QDialog
{
    Q_OBJECT
public:
    BWFTPFolderSelectWindow(BWFTPFolderSelect &browser, QWidget *parent = nullptr);

    QListWidget *hostList() const { return m_list; }
    QLabel *pathLabel() const { return m_path; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *newFolderButton() const { return m_newFolder; }
    QPushButton *doneButton() const { return m_done; }

private:
    void fillList();

    BWFTPFolderSelect &m_browser;
    QLabel *m_path;
    QLabel *m_status;
    QListWidget *m_list;
    QPushButton *m_back;
    QPushButton *m_newFolder;
    QPushButton *m_done;
};

// The name of a new remote folder.
class BWFTPCreateFolderWindow : public QDialog
{
    Q_OBJECT
public:
    BWFTPCreateFolderWindow(BWFTPCreateFolder &dialog, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QPushButton *okButton() const { return m_ok; }

private:
    QLineEdit *m_input;
    QPushButton *m_ok;
};

// The file being sent and the share of files sent, with Start, Abort and Cancel.
class BWFTPUploadProgressWindow : public QDialog
{
    Q_OBJECT
public:
    BWFTPUploadProgressWindow(BWFTPUploadProgress &progress, QWidget *parent = nullptr);

    QLabel *infoLabel() const { return m_info; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *abortButton() const { return m_abort; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    // Escape and the close button stop the upload, as Cancel does.
    void reject() override;

private:
    BWFTPUploadProgress &m_progress;
    QLabel *m_info;
    QProgressBar *m_bar;
    QPushButton *m_start;
    QPushButton *m_abort;
    QPushButton *m_cancel;
};

// Where the book went on the server and on the web.
class BWFTPUploadResultWindow : public QDialog
{
    Q_OBJECT
public:
    BWFTPUploadResultWindow(BWFTPUploadResult &result, QWidget *parent = nullptr);

    QLabel *urlLink() const { return m_urlLink; }
    QLabel *bookTitleText() const { return m_bookTitle; }
    QLabel *remoteFolderText() const { return m_remoteFolder; }
    QPushButton *viewOnlineButton() const { return m_view; }
    QPushButton *copyButton() const { return m_copy; }

private:
    QLabel *m_urlLink;
    QLabel *m_bookTitle;
    QLabel *m_remoteFolder;
    QPushButton *m_view;
    QPushButton *m_copy;
};
