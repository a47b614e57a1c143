#pragma once
// One FTP account: the server and login that reach a web site, the folder to upload
// into and the web address under which that folder is seen. Kept in the book
// settings and in the application-wide settings; its password lives in the
// credential store, never in their files.

#include "platform/archive/coding.h"

#include <QString>

#include <memory>

class BWFTPHost;
using BWFTPHostPtr = std::shared_ptr<BWFTPHost>;

class BWFTPHost : public bw::archive::Coding
{
public:
    // A new account: remote folder "/", port 21, nothing else.
    BWFTPHost();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Server host name; a leading "ftp://" is accepted.
    QString address() const { return m_address; }
    void setAddress(const QString &address) { m_address = address; }
    // Web address of the site's root.
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    // Login name; empty means anonymous.
    QString userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString remoteFolder() const { return m_remoteFolder; }
    void setRemoteFolder(const QString &remoteFolder) { m_remoteFolder = remoteFolder; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    // A separate account with all seven values; a missing remote folder becomes "/".
    BWFTPHostPtr copy() const;

    // The credential store entry of this account's password: (service, account).
    // The service names the server and port ("ftp://host:21"), the account the login.
    QString credentialService() const;
    QString credentialAccount() const;

    QString archiveClassName() const override { return QStringLiteral("BWFTPHost"); }
    // Writes "name", "address", "userName", "url", "remoteFolder" and "port" (a number
    // object). The password goes into the credential store instead: an empty one removes
    // the entry, one never given (null) leaves it alone.
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    // Reads from an empty record: "name", "address", "url", "password" (only files of old
    // carry it), "userName", "remoteFolder" ("/" when missing), "port" (21 when missing).
    // Without a stored password the one in the credential store is taken.
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

    static void registerArchiveClass(bw::archive::ClassRegistry &registry);

private:
    QString m_name;
    QString m_address;
    QString m_url;
    QString m_userName;
    QString m_password;
    QString m_remoteFolder;
    int m_port = 21;
};
