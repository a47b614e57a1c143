#pragma once
// The FTP account window and the account editor, without widgets.
//
// The account window picks, adds, edits and removes accounts and starts the upload of a
// published book. Its list is the very list of the user settings when that has accounts,
// else that of the book settings when that has accounts, else a list of its own holding
// one new account named "default host". When the list is empty, the address, login, web
// address, remote folder and port typed into the window's fields make the account used.
// Closing the window writes the list into the user settings and saves them, so every
// book sees the same accounts afterwards.
//
// Main thread only.

#include "model/ftphost.h"
#include "platform/ui.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class BWGlobalConfig;
class BWProject;
class BWProjectConfig;

class BWFTPUpload : public QObject, public bw::ui::PresentedWindow<BWFTPUpload>
{
    Q_OBJECT
public:
    // The window over the accounts of the user settings and of the project's book settings
    // (a project of none: book settings of its own that are never saved), with the book
    // settings' last chosen account selected.
    explicit BWFTPUpload(std::shared_ptr<BWProject> project, std::shared_ptr<BWGlobalConfig> userSettings,
                         QObject *parent = nullptr);
    // Over the current project and this run's user settings.
    BWFTPUpload();
    ~BWFTPUpload() override;

    QString windowName() const override { return QStringLiteral("BWFTPUpload"); }
    // Shows the window until it is closed; after an upload it shows again. On closing, the
    // user settings take the list and are saved. Answers 1.
    int exec() override;

    // The published book folder to upload and the book's name, the base of its remote name.
    QString publishPath() const { return m_publishPath; }
    void setPublishPath(const QString &path) { m_publishPath = path; }
    QString bookName() const { return m_bookName; }
    void setBookName(const QString &name) { m_bookName = name; }

    // The account list (shared with the settings it came from).
    const std::vector<BWFTPHostPtr> &hosts() const { return *m_hosts; }
    // Whether the list is that of the user settings, of the book settings, or the window's own.
    enum class Source { UserSettings, BookSettings, DefaultHost };
    Source source() const { return m_source; }
    // The selected account's row; -1 when the list is empty.
    int selectedIndex() const { return m_selected; }
    BWFTPHostPtr selectedHost() const;

    // The window's fields. While an account is selected they show and change that account;
    // with an empty list they hold what was typed.
    enum class Field { Address, UserName, Password, WebAddress, RemoteFolder, Port };
    QString field(Field which) const;
    void setField(Field which, const QString &value);

    // The account chosen in the list: selected, remembered as the book's last account, and
    // the book settings saved. Nothing when the list is empty or the row is not in it.
    void selectHost(int index);
    // A new account in the editor titled "Add FTP Account"; appended and selected when the
    // editor ends with OK. The book settings are saved either way.
    void addHost();
    // The selected account in the editor titled "Edit FTP Account" (it changes the account
    // at once); then the book settings take the list and are saved.
    void edit();
    // Removes the selected account and selects the last one; the book settings take the
    // list and are saved.
    void removeHost();
    // Opens the remote folder browser for the selected account, or for one made from the
    // fields when the list is empty (the folder chosen then goes back into the field).
    void selectFolder();
    // Uploads the book to the selected account (or one made from the fields): the window
    // closes, the progress window runs and, after a successful upload, the result window;
    // then the window shows again. Last, the book settings take the list.
    void startUpload();
    // The window closes: the user settings take the list and are saved.
    void windowWillClose();

    // The account of an upload or browse with an empty list: from the fields, the remote
    // folder "/" and the port 21 when those fields are empty.
    BWFTPHostPtr hostFromFields() const;

signals:
    void hostsAboutToChange();
    void hostsChanged();
    void selectionChanged(int index);
    // The window is to close: for good, or for the upload (it shows again afterwards).
    void closeRequested();

private:
    void saveBookSettings();
    void setSelected(int index);
    void runUpload(const BWFTPHostPtr &host);

    std::shared_ptr<BWProject> m_project;
    std::shared_ptr<BWProjectConfig> m_bookSettings;
    std::shared_ptr<BWGlobalConfig> m_userSettings;
    std::vector<BWFTPHostPtr> *m_hosts = nullptr;
    std::vector<BWFTPHostPtr> m_ownHosts;
    Source m_source = Source::DefaultHost;
    int m_selected = -1;
    QString m_publishPath;
    QString m_bookName;
    QString m_fields[6];
    bool m_showing = false;
    BWFTPHostPtr m_pendingUpload;
};

// The editor of one account: its fields change the account at once; OK checks that it has
// a name and an address.
class BWFTPHostEdit : public QObject, public bw::ui::PresentedWindow<BWFTPHostEdit>
{
    Q_OBJECT
public:
    BWFTPHostEdit(const BWFTPHostPtr &host, const QString &title, QObject *parent = nullptr);

    QString windowName() const override { return QStringLiteral("BWFTPHostEdit"); }

    BWFTPHostPtr host() const { return m_host; }
    QString title() const { return m_title; }
    // 1 after OK, else 0.
    int resultCode() const { return m_resultCode; }

    // Whether the account has a name and an address; tells which is missing and asks for
    // that field's focus when not.
    bool checkInfo();
    // Closes with 1 when checkInfo() passes.
    void ok();
    // Opens the remote folder browser for the account when checkInfo() passes.
    void selectFolder();

signals:
    void focusName();
    void focusAddress();
    void closeRequested(int code);

private:
    BWFTPHostPtr m_host;
    QString m_title;
    int m_resultCode = 0;
};
