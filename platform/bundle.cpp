/*
 * Finds the folder that holds the application's resources, answers scalar values from its
 * Info.plist and loads plug-ins. The folder is worked out anew on each request; the values read
 * from its list are cached in one shared state until the folder changes or the cache is dropped. A
 * mutex guards that state, so the lookups can come from several threads.
 */
#include "platform/bundle.h"

#include "platform/archive/propertylist.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <mutex>

namespace bw {

namespace {

const QString kInfoPlist = QStringLiteral("Info.plist");

// An Info.plist is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxInfoPlistSize = 16 * 1024 * 1024;

// The mutex guards the other fields and cannot be locked twice by one thread, so code that holds
// it calls lookUpFolder() and not Bundle::folder().
struct BundleState
{
    std::mutex mutex;
    QString testingFolder;
    bool cacheValid = false;
    QString cachedFolder; // the folder the cached values were read from
    QHash<QString, QString> cachedInfo;
};

BundleState &state()
{
    static BundleState s;
    return s;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists the kernel still knows where we run from.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.symLinkTarget()).absolutePath();
}

QString lookUpFolder(const QString &testingFolder)
{
    // A folder named for testing or by the environment is taken as it is, even without an
    // Info.plist; the places near the executable count only when they hold one.
    if (!testingFolder.isEmpty())
        return QDir::cleanPath(QFileInfo(testingFolder).absoluteFilePath());
    const QString fromEnvironment = qEnvironmentVariable("BRAMWICK_BUNDLE");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(QFileInfo(fromEnvironment).absoluteFilePath());

    const QString exeDir = executableFolder();
    if (exeDir.isEmpty())
        return {};
    // For an executable in /opt/app/bin these are a folder under /opt/app/share and then
    // /opt/app/resources; the first with an Info.plist wins.
    for (const char *candidate : {"/../share/bramwick", "/../resources"}) {
        const QString folder = QDir::cleanPath(exeDir + QLatin1String(candidate));
        if (QFileInfo(folder + QLatin1Char('/') + kInfoPlist).isFile())
            return folder;
    }
    return {};
}

// The top-level scalar values of a property list dictionary, as text.
QHash<QString, QString> scalarsOf(const bw::archive::plist::Value &dict)
{
    using Type = bw::archive::plist::Value::Type;
    QHash<QString, QString> values;
    if (dict.type != Type::Dict)
        return values;
    for (const auto &[name, node] : dict.dict) {
        if (!node)
            continue;
        // A repeated name keeps its last value here, whereas Value::get() answers the first.
        // Booleans, dates, data and nested collections are left out.
        switch (node->type) {
        case Type::String:
            values.insert(name, node->string);
            break;
        case Type::Integer:
            values.insert(name, QString::number(node->integer));
            break;
        case Type::Real:
            values.insert(name, QString::number(node->real, 'g', QLocale::FloatingPointShortest));
            break;
        default:
            break;
        }
    }
    return values;
}

QHash<QString, QString> readInfo(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QFile file(folder + QLatin1Char('/') + kInfoPlist);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read the bundle's information list" << file.fileName() << ":"
                             << file.errorString();
        return {};
    }
    if (file.size() > kMaxInfoPlistSize) {
        qWarning().noquote() << "The bundle's information list is too large:" << file.fileName();
        return {};
    }
    const bw::archive::plist::ValuePtr root = bw::archive::plist::parse(file.readAll());
    if (!root) {
        qWarning().noquote() << "The bundle's information list is not a property list:" << file.fileName();
        return {};
    }
    return scalarsOf(*root);
}

QString infoValue(const QString &key)
{
    BundleState &s = state();
    std::lock_guard lock(s.mutex);
    const QString folder = lookUpFolder(s.testingFolder);
    // cacheValid is kept apart from the table because an empty table is a valid answer: a missing
    // or damaged list is not read again, nor warned about, on each request.
    if (!s.cacheValid || folder != s.cachedFolder) {
        s.cachedInfo = readInfo(folder);
        s.cachedFolder = folder;
        s.cacheValid = true;
    }
    return s.cachedInfo.value(key);
}

} // namespace

QString Bundle::folder()
{
    BundleState &s = state();
    std::lock_guard lock(s.mutex);
    return lookUpFolder(s.testingFolder);
}

QString Bundle::resourcePath(const QString &relative)
{
    return folder() + QLatin1Char('/') + relative;
}

void *Bundle::openPlugin(const QString &path)
{
    // Resolves undefined symbols at once, so a missing one fails here and not at its first call,
    // keeps the plug-in's own symbols out of later libraries' lookups, and leaves its code mapped
    // even after dlclose(). Gives nullptr on failure.
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

QString Bundle::identifier()
{
    return infoValue(QStringLiteral("CFBundleIdentifier"));
}

QString Bundle::infoString(const QString &key)
{
    return infoValue(key);
}

void Bundle::setFolderForTesting(const QString &folder)
{
    BundleState &s = state();
    std::lock_guard lock(s.mutex);
    // An empty folder switches back to the usual search.
    s.testingFolder = folder;
    s.cacheValid = false;
    s.cachedInfo.clear();
}

void Bundle::reload()
{
    BundleState &s = state();
    std::lock_guard lock(s.mutex);
    s.cacheValid = false;
    s.cachedInfo.clear();
}

} // namespace bw
