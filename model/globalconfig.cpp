/*
 * Holds the single settings object of the run and moves it between memory, its file and the
 * credential store. getInstance() reads the file on first use and falls back to a freshly built
 * object, whose link look comes from the current project. Edits reach the disk only through
 * save(), which first builds the archive bytes and then replaces the file. The web video key takes
 * a separate path: it is read lazily, cached in the object and written to the store on save.
 */
#include "model/globalconfig.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/credentials.h"
#include "platform/files.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

namespace {

const QString kFileName = QStringLiteral("user.cfg");
const QString kRootKey = QStringLiteral("root");
// The path of the settings file serves as the account under this service name. Reading, storing
// and removing must all use the same pair, or the key is no longer found.
const QString kWebVideoKeyService = QStringLiteral("web video key");

// user.cfg holds a few values and the FTP accounts; anything far larger is not ours.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

struct Instance
{
    // Guards the pointer below, not the fields of the object it points to: callers get a shared
    // pointer and edit it without the lock.
    std::mutex mutex;
    BWGlobalConfigPtr config;
};

Instance &instance()
{
    static Instance i;
    return i;
}

const bw::archive::ClassRegistry &fileClasses()
{
    // Built once, on first use, and then shared by each later read. A class nested in the settings
    // has to be registered in registerArchiveClasses() to be known here.
    static const bw::archive::ClassRegistry registry = [] {
        bw::archive::ClassRegistry r;
        BWGlobalConfig::registerArchiveClasses(r);
        return r;
    }();
    return registry;
}

// Answers nullptr for a missing path, a folder, an oversized file, one that cannot be opened or
// bytes that do not decode; getInstance() treats all of these alike. The size is tested before
// readAll(), so a huge file is never loaded. A file of exactly 16777216 bytes still passes.
BWGlobalConfigPtr readFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return nullptr;
    return BWGlobalConfig::fromArchiveData(file.readAll());
}

} // namespace

BWGlobalConfig::BWGlobalConfig()
    : m_defaultLinkText(QStringLiteral("")), m_defaultLinkAction(QStringLiteral("BWWeblinkAction")),
      m_defaultButtonAction(QStringLiteral("BWWeblinkAction")), m_defaultWeblinkURL(QStringLiteral("http://")),
      m_defaultWeblinkTarget(QStringLiteral("_blank"))
{
    // The look is copied once, at construction; later changes in the project do not reach this
    // object. A project without settings counts as no project, and the initial values from the
    // class stay.
    const auto project = BWShare::project();
    const auto settings = project ? project->config() : nullptr;
    if (!settings)
        return;
    m_defaultRollOverOpacity = settings->defaultRollOverOpacity();
    m_defaultRollOutOpacity = settings->defaultRollOutOpacity();
    m_defaultRollOverColor = settings->defaultRollOverColor();
    m_defaultRollOutColor = settings->defaultRollOutColor();
}

QString BWGlobalConfig::pathForConfig()
{
    return BWShare::applicationSupportFolder() + QLatin1Char('/') + kFileName;
}

BWGlobalConfigPtr BWGlobalConfig::getInstance()
{
    Instance &i = instance();
    // The lock is held while the file is read and while a new object is built. The mutex is not
    // recursive, so nothing reached from here, including the project's settings, may call
    // getInstance() or reset().
    std::lock_guard lock(i.mutex);
    if (!i.config) {
        i.config = readFile(pathForConfig());
        if (!i.config)
            i.config = std::make_shared<BWGlobalConfig>();
    }
    return i.config;
}

void BWGlobalConfig::reset()
{
    Instance &i = instance();
    // Declared outside the locked block so that the old object, if this was its last owner, is
    // destroyed after the mutex is released. Others who still hold it keep a working object, and
    // its save() would write the file again.
    BWGlobalConfigPtr dropped;
    {
        std::lock_guard lock(i.mutex);
        QFile::remove(pathForConfig());
        bw::credentials::remove(kWebVideoKeyService, pathForConfig());
        dropped = std::move(i.config);
    }
}

bool BWGlobalConfig::save(QString *error) const
{
    // The accounts put their passwords into the credential store while they are
    // written, so the archive is made before the file is opened.
    const QByteArray data = archiveData();
    // No value means the key was neither read nor set in this object, so the store entry is left
    // untouched. The returned result speaks of the file alone.
    if (m_webVideoKey) {
        if (m_webVideoKey->isEmpty())
            bw::credentials::remove(kWebVideoKeyService, pathForConfig());
        else
            bw::credentials::store(kWebVideoKeyService, pathForConfig(), *m_webVideoKey);
    }
    return bw::files::writeReplacing(pathForConfig(), data, error, bw::files::Durability::Synced);
}

QString BWGlobalConfig::webVideoKey() const
{
    // Asks the store once and caches the answer, even when there is no entry; a later change in
    // the store is not seen by this object.
    if (!m_webVideoKey)
        m_webVideoKey = bw::credentials::lookup(kWebVideoKeyService, pathForConfig()).value_or(QString());
    return *m_webVideoKey;
}

void BWGlobalConfig::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeFloat(QStringLiteral("defaultRollOverOpacity"), m_defaultRollOverOpacity);
    coder.encodeFloat(QStringLiteral("defaultRollOutOpacity"), m_defaultRollOutOpacity);
    coder.encodeColor(QStringLiteral("defaultRollOverColor"), m_defaultRollOverColor);
    coder.encodeColor(QStringLiteral("defaultRollOutColor"), m_defaultRollOutColor);
    coder.encodeString(QStringLiteral("defaultLinkText"), m_defaultLinkText);
    coder.encodeString(QStringLiteral("defaultLinkAction"), m_defaultLinkAction);
    coder.encodeString(QStringLiteral("defaultButtonAction"), m_defaultButtonAction);
    coder.encodeString(QStringLiteral("defaultWeblinkURL"), m_defaultWeblinkURL);
    coder.encodeString(QStringLiteral("defaultWeblinkTarget"), m_defaultWeblinkTarget);
    coder.encodeInt(QStringLiteral("defaultGotoPageNumber"), m_defaultGotoPageNumber);
    coder.encodeList(QStringLiteral("ftpHosts"), m_ftpHosts);
}

void BWGlobalConfig::initWithCoder(KeyedUnarchiver &coder)
{
    m_defaultRollOverOpacity = coder.decodeFloat(QStringLiteral("defaultRollOverOpacity"), 0.0f);
    m_defaultRollOutOpacity = coder.decodeFloat(QStringLiteral("defaultRollOutOpacity"), 0.0f);
    m_defaultRollOverColor = coder.decodeColor(QStringLiteral("defaultRollOverColor"));
    m_defaultRollOutColor = coder.decodeColor(QStringLiteral("defaultRollOutColor"));
    m_defaultLinkText = coder.decodeString(QStringLiteral("defaultLinkText"));
    m_defaultLinkAction = coder.decodeString(QStringLiteral("defaultLinkAction"));
    m_defaultButtonAction = coder.decodeString(QStringLiteral("defaultButtonAction"));
    m_defaultWeblinkURL = coder.decodeString(QStringLiteral("defaultWeblinkURL"));
    m_defaultWeblinkTarget = coder.decodeString(QStringLiteral("defaultWeblinkTarget"));
    m_defaultGotoPageNumber = coder.decodeInt32(QStringLiteral("defaultGotoPageNumber"), 0);
    m_ftpHosts = coder.decodeList<BWFTPHost>(QStringLiteral("ftpHosts")).value_or(std::vector<BWFTPHostPtr>{});
}

void BWGlobalConfig::registerArchiveClasses(bw::archive::ClassRegistry &registry)
{
    // The private constructor is called with new inside a member function, where it is accessible;
    // std::make_shared could not reach it. It also avoids the public constructor, so reading a
    // file does not pull values from the current project.
    registry.add(QStringLiteral("BWGlobalConfig"), [] { return BWGlobalConfigPtr(new BWGlobalConfig(Blank{})); });
    BWFTPHost::registerArchiveClass(registry);
}

// Encoding the accounts updates their passwords in the credential store, so calling this has that
// effect even when no file is written afterwards.
QByteArray BWGlobalConfig::archiveData() const
{
    // The archiver holds the record through a shared pointer that must not own it.
    const std::shared_ptr<const BWGlobalConfig> self(this, [](const BWGlobalConfig *) {});
    KeyedArchiver archiver;
    archiver.encodeObject(kRootKey, std::const_pointer_cast<BWGlobalConfig>(self));
    return archiver.finish(bw::archive::Format::Binary);
}

BWGlobalConfigPtr BWGlobalConfig::fromArchiveData(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    KeyedUnarchiver unarchiver(data, fileClasses());
    if (!unarchiver.isValid())
        return nullptr;
    return unarchiver.decodeObjectOfClass<BWGlobalConfig>(kRootKey);
}
