/*
 * Turns an FTP account into archive values and back, with the password kept apart in the
 * credential store. The store entry is found by a service string built from address and port and
 * an account string built from the login, so encoding and decoding must agree on these three
 * fields. Encoding therefore also changes state outside the archive.
 */
#include "model/ftphost.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/credentials.h"

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

BWFTPHost::BWFTPHost() : m_remoteFolder(QStringLiteral("/"))
{}

BWFTPHostPtr BWFTPHost::copy() const
{
    auto other = std::make_shared<BWFTPHost>(*this);
    // setRemoteFolder() takes a null string as it comes, so the copied value may be null here; an
    // empty but non-null folder is kept.
    if (other->m_remoteFolder.isNull())
        other->m_remoteFolder = QStringLiteral("/");
    return other;
}

QString BWFTPHost::credentialService() const
{
    QString host = m_address.trimmed();
    if (host.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        host = host.mid(6);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return QStringLiteral("ftp://%1:%2").arg(host.toLower()).arg(m_port);
}

QString BWFTPHost::credentialAccount() const
{
    return m_userName.isNull() ? QStringLiteral("") : m_userName;
}

void BWFTPHost::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("address"), m_address);
    coder.encodeString(QStringLiteral("userName"), m_userName);
    coder.encodeString(QStringLiteral("url"), m_url);
    coder.encodeString(QStringLiteral("remoteFolder"), m_remoteFolder);
    coder.encodeNumberInt(QStringLiteral("port"), m_port);

    // An account without a server has nothing to log in to, so nothing to keep. A password
    // that was never given (null) leaves the store alone; one that was emptied removes the entry.
    if (m_address.trimmed().isEmpty() || m_password.isNull())
        return;
    if (m_password.isEmpty())
        bw::credentials::remove(credentialService(), credentialAccount());
    else
        bw::credentials::store(credentialService(), credentialAccount(), m_password);
}

void BWFTPHost::initWithCoder(KeyedUnarchiver &coder)
{
    m_name = coder.decodeString(QStringLiteral("name"));
    m_address = coder.decodeString(QStringLiteral("address"));
    m_url = coder.decodeString(QStringLiteral("url"));
    m_password = coder.decodeString(QStringLiteral("password"));
    m_userName = coder.decodeString(QStringLiteral("userName"));
    m_remoteFolder = coder.decodeString(QStringLiteral("remoteFolder"));
    if (m_remoteFolder.isNull())
        m_remoteFolder = QStringLiteral("/");
    m_port = coder.decodeNumberInt32(QStringLiteral("port"), 21);

    // This has to come last: the lookup key is computed from the address, port and login read
    // above. A non-null password from the archive wins over the store.
    if (m_password.isNull() && !m_address.trimmed().isEmpty()) {
        if (const auto kept = bw::credentials::lookup(credentialService(), credentialAccount()))
            m_password = *kept;
    }
}

void BWFTPHost::registerArchiveClass(bw::archive::ClassRegistry &registry)
{
    registry.add<BWFTPHost>(QStringLiteral("BWFTPHost"));
}
