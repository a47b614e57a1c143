/*
 * Keeps a list of FTP accounts, lets the user choose and change them, and runs uploads with the
 * chosen one. The window works through a pointer to a list that usually lives inside a settings
 * object, so additions and removals change those settings in memory at once, while saving is a
 * separate step. exec() drives everything: it shows the window, runs an upload left pending by
 * startUpload(), shows the window again, and writes the user settings after the last showing. The
 * account editor works directly on the shared account object it is given.
 */
#include "upload/ftpaccounts.h"

#include "model/globalconfig.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "upload/ftpfolderselect.h"
#include "upload/ftpuploadprogress.h"

#include "platform/log.h"

#include <algorithm>

BWFTPUpload::BWFTPUpload() : BWFTPUpload(BWShare::project(), BWGlobalConfig::getInstance())
{}

BWFTPUpload::BWFTPUpload(std::shared_ptr<BWProject> project, std::shared_ptr<BWGlobalConfig> userSettings,
                         QObject *parent)
    : QObject(parent), m_project(std::move(project)), m_userSettings(std::move(userSettings))
{
    m_bookSettings = m_project ? m_project->config() : nullptr;
    // From here on both settings pointers are non-null, so the other methods use them unchecked. A
    // stand-alone book configuration is never written to disk, because saveBookSettings() goes
    // through the project.
    if (!m_bookSettings)
        m_bookSettings = std::make_shared<BWProjectConfig>();
    if (!m_userSettings)
        m_userSettings = std::make_shared<BWGlobalConfig>();

    if (!m_userSettings->ftpHosts().empty()) {
        // The pointer aims into the settings object, which the shared pointer member keeps alive
        // as long as this window.
        m_hosts = &m_userSettings->ftpHosts();
        m_source = Source::UserSettings;
    } else if (!m_bookSettings->ftpHosts().empty()) {
        m_hosts = &m_bookSettings->ftpHosts();
        m_source = Source::BookSettings;
    } else {
        auto host = std::make_shared<BWFTPHost>();
        host->setName(QStringLiteral("default host"));
        m_ownHosts.push_back(host);
        m_hosts = &m_ownHosts;
        m_source = Source::DefaultHost;
    }
    // The book's last account, kept inside the list.
    const int count = int(m_hosts->size());
    // Each branch above leaves at least one account, so the upper bound is never below zero, as
    // std::clamp requires. With three accounts, a stored index of 5 becomes 2 and -1 becomes 0.
    m_selected = std::clamp(int(m_bookSettings->lastHostIndex()), 0, count - 1);
    m_fields[int(Field::RemoteFolder)] = QStringLiteral("/");
    m_fields[int(Field::Port)] = QString::number(BWFTPHost().port());
}

BWFTPUpload::~BWFTPUpload() = default;

BWFTPHostPtr BWFTPUpload::selectedHost() const
{
    return m_selected >= 0 && m_selected < int(m_hosts->size()) ? (*m_hosts)[size_t(m_selected)] : nullptr;
}

QString BWFTPUpload::field(Field which) const
{
    const BWFTPHostPtr host = selectedHost();
    if (!host)
        return m_fields[int(which)];
    switch (which) {
    case Field::Address:
        return host->address();
    case Field::UserName:
        return host->userName();
    case Field::Password:
        return host->password();
    case Field::WebAddress:
        return host->url();
    case Field::RemoteFolder:
        return host->remoteFolder();
    case Field::Port:
        return QString::number(host->port());
    }
    return {};
}

void BWFTPUpload::setField(Field which, const QString &value)
{
    const BWFTPHostPtr host = selectedHost();
    if (!host) {
        // Typed text is kept as it is, even an invalid port; hostFromFields() checks it when an
        // account is needed.
        m_fields[int(which)] = value;
        return;
    }
    switch (which) {
    case Field::Address:
        host->setAddress(value);
        break;
    case Field::UserName:
        host->setUserName(value);
        break;
    case Field::Password:
        host->setPassword(value);
        break;
    case Field::WebAddress:
        host->setUrl(value);
        break;
    case Field::RemoteFolder:
        host->setRemoteFolder(value);
        break;
    case Field::Port: {
        bool ok = false;
        const int port = value.trimmed().toInt(&ok);
        // Text that is not a number from 1 to 65535 leaves the account's port unchanged: " 2121 "
        // sets 2121, while "70000" or "abc" does nothing.
        if (ok && port > 0 && port < 65536)
            host->setPort(port);
        break;
    }
    }
}

BWFTPHostPtr BWFTPUpload::hostFromFields() const
{
    auto host = std::make_shared<BWFTPHost>();
    host->setAddress(m_fields[int(Field::Address)]);
    host->setUserName(m_fields[int(Field::UserName)]);
    host->setPassword(m_fields[int(Field::Password)]);
    host->setUrl(m_fields[int(Field::WebAddress)]);
    const QString folder = m_fields[int(Field::RemoteFolder)].trimmed();
    host->setRemoteFolder(folder.isEmpty() ? QStringLiteral("/") : folder);
    bool ok = false;
    const int port = m_fields[int(Field::Port)].trimmed().toInt(&ok);
    // An unusable port text leaves the new account with the port it was constructed with.
    if (ok && port > 0 && port < 65536)
        host->setPort(port);
    return host;
}

void BWFTPUpload::saveBookSettings()
{
    if (m_project)
        m_project->saveConfigOrAlert();
}

void BWFTPUpload::setSelected(int index)
{
    // There is no range check, so callers pass a valid row or -1. The signal goes out even when
    // the index stays the same, which edit() uses to announce changed account details.
    m_selected = index;
    emit selectionChanged(index);
}

void BWFTPUpload::selectHost(int index)
{
    if (m_hosts->empty() || index < 0 || index >= int(m_hosts->size()))
        return;
    setSelected(index);
    m_bookSettings->setLastHostIndex(index);
    saveBookSettings();
}

void BWFTPUpload::addHost()
{
    auto host = std::make_shared<BWFTPHost>();
    BWFTPHostEdit editor(host, QStringLiteral("Add FTP Account"));
    // The new account joins the list only after OK, so cancelling simply drops it.
    if (bw::ui::current().runModal(editor) == 1) {
        emit hostsAboutToChange();
        m_hosts->push_back(host);
        emit hostsChanged();
        // The account shown is the account used.
        const int last = int(m_hosts->size()) - 1;
        setSelected(last);
        m_bookSettings->setLastHostIndex(last);
    }
    saveBookSettings();
}

void BWFTPUpload::edit()
{
    const BWFTPHostPtr host = selectedHost();
    if (!host)
        return;
    BWFTPHostEdit editor(host, QStringLiteral("Edit FTP Account"));
    // The result is not examined: the editor holds the same account object as the list, so changes
    // stay however it closes.
    bw::ui::current().runModal(editor);
    emit hostsChanged();
    setSelected(m_selected);
    m_bookSettings->setFtpHosts(*m_hosts);
    saveBookSettings();
}

void BWFTPUpload::removeHost()
{
    if (!selectedHost())
        return;
    emit hostsAboutToChange();
    m_hosts->erase(m_hosts->begin() + m_selected);
    emit hostsChanged();
    // Removing the only account gives 0 - 1 = -1, which makes selectedHost() null and switches
    // field() and setField() to the typed values.
    setSelected(int(m_hosts->size()) - 1);
    m_bookSettings->setFtpHosts(*m_hosts);
    saveBookSettings();
}

void BWFTPUpload::selectFolder()
{
    const BWFTPHostPtr selected = selectedHost();
    const BWFTPHostPtr host = selected ? selected : hostFromFields();
    BWFTPFolderSelect browser;
    browser.setHost(host);
    bw::ui::current().runModal(browser);
    // The account built from the fields is temporary, so the chosen folder must be copied back or
    // it would be lost.
    if (!selected)
        m_fields[int(Field::RemoteFolder)] = host->remoteFolder();
    emit selectionChanged(m_selected);
}

void BWFTPUpload::startUpload()
{
    const BWFTPHostPtr selected = selectedHost();
    const BWFTPHostPtr host = selected ? selected : hostFromFields();
    if (m_showing) {
        // The window closes first; exec() runs the upload and shows the window again.
        m_pendingUpload = host;
        emit closeRequested();
        return;
    }
    runUpload(host);
}

void BWFTPUpload::runUpload(const BWFTPHostPtr &host)
{
    BWFTPUploadProgress progress(host, m_publishPath, m_bookName);
    // Only a result of 1 leads to the result window; the book settings take the list after any
    // outcome.
    if (bw::ui::current().runModal(progress) == 1) {
        BWFTPUploadResult result;
        result.setBookTitle(progress.remoteBookName());
        result.setRemoteFolder(progress.remoteFolder());
        result.setHost(host);
        bw::ui::current().runModal(result);
    }
    m_bookSettings->setFtpHosts(*m_hosts);
}

int BWFTPUpload::exec()
{
    const Presenter &show = presenter();
    for (;;) {
        m_showing = true;
        if (show)
            show(*this);
        m_showing = false;
        if (!m_pendingUpload)
            break;
        // Taking the account also clears the member; otherwise the next plain close would start
        // the same upload again and the loop would not end.
        const BWFTPHostPtr host = std::exchange(m_pendingUpload, nullptr);
        runUpload(host);
    }
    windowWillClose();
    return 1;
}

void BWFTPUpload::windowWillClose()
{
    // This copy also carries accounts that came from the book settings, or the default one, into
    // the user settings. A failed save is logged and shown, but the window still closes.
    m_userSettings->setFtpHosts(*m_hosts);
    QString why;
    if (!m_userSettings->save(&why)) {
        bw::log::write(QStringLiteral("save FTP accounts error: %1").arg(why));
        bw::ui::showAlert(QStringLiteral("The FTP accounts could not be saved."), why);
    }
}

// ---- account editor ---------------------------------------------------------------------------

BWFTPHostEdit::BWFTPHostEdit(const BWFTPHostPtr &host, const QString &title, QObject *parent)
    : QObject(parent), m_host(host), m_title(title)
{}

bool BWFTPHostEdit::checkInfo()
{
    // The name is tested first, so when both are missing only the name is reported and focused.
    if (m_host->name().isEmpty()) {
        bw::ui::showAlert(QStringLiteral("please input FTP name"));
        emit focusName();
        return false;
    }
    if (m_host->address().isEmpty()) {
        bw::ui::showAlert(QStringLiteral("please input FTP address"));
        emit focusAddress();
        return false;
    }
    return true;
}

void BWFTPHostEdit::ok()
{
    if (!checkInfo())
        return;
    // Set before the signal, so a handler that reads resultCode() already sees 1.
    m_resultCode = 1;
    emit closeRequested(1);
}

void BWFTPHostEdit::selectFolder()
{
    if (!checkInfo())
        return;
    BWFTPFolderSelect browser;
    // The browser receives the edited account itself, so no folder has to be copied back
    // afterwards.
    browser.setHost(m_host);
    bw::ui::current().runModal(browser);
}
