#include "platform/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace bw {

namespace {

const QString kInfoPlist = QStringLiteral("Info.plist");

// An Info.plist is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxInfoPlistSize = 16 * 1024 * 1024;

struct BundleState
{
    std::mutex mutex;
    QString testingFolder;
    bool cacheValid = false;
    QString cachedFolder;             // the folder the cached values were read from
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
    if (!testingFolder.isEmpty())
        return QDir::cleanPath(QFileInfo(testingFolder).absoluteFilePath());
    const QString fromEnvironment = qEnvironmentVariable("BRAMWICK_BUNDLE");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(QFileInfo(fromEnvironment).absoluteFilePath());

    const QString exeDir = executableFolder();
    if (exeDir.isEmpty())
        return {};
    for (const char *candidate : {"/../share/bramwick", "/../resources"}) {
        const QString folder = QDir::cleanPath(exeDir + QLatin1String(candidate));
        if (QFileInfo(folder + QLatin1Char('/') + kInfoPlist).isFile())
            return folder;
    }
    return {};
}

// The top-level scalar values of a property list dictionary, as text.
QHash<QString, QString> scalarsOf(plist_t dict)
{
    QHash<QString, QString> values;
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return values;

    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it)
        return values;
    for (;;) {
        char *key = nullptr;
        plist_t node = nullptr;
        plist_dict_next_item(dict, it, &key, &node);
        if (!key)
            break;
        const QString name = QString::fromUtf8(key);
        free(key);
        if (!node)
            continue;

        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char *text = nullptr;
            plist_get_string_val(node, &text);
            if (text) {
                values.insert(name, QString::fromUtf8(text));
                free(text);
            }
            break;
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            // Negative integers come back in two's complement.
            if (number > uint64_t(std::numeric_limits<int64_t>::max()))
                values.insert(name, QString::number(static_cast<int64_t>(number)));
            else
                values.insert(name, QString::number(number));
            break;
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            values.insert(name, QString::number(number, 'g', QLocale::FloatingPointShortest));
            break;
        }
        default:
            break;
        }
    }
    free(it);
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
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    if (!bytes.isEmpty())
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) {
        qWarning().noquote() << "The bundle's information list is not a property list:" << file.fileName();
        return {};
    }
    QHash<QString, QString> values = scalarsOf(root);
    plist_free(root);
    return values;
}

QString infoValue(const QString &key)
{
    BundleState &s = state();
    std::lock_guard lock(s.mutex);
    const QString folder = lookUpFolder(s.testingFolder);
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
