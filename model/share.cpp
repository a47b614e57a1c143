/*
 * Keeps one current project and one copied entity for the whole process behind a single mutex, and
 * derives the product name, extension and folders from the bundle identifier. The setters swap a
 * pointer under the lock; the getters return a copy of it, so a caller's object stays alive even
 * if another thread replaces it. The edition is worked out anew on each call and does not use the
 * mutex.
 */
#include "share.h"

#include "platform/bundle.h"
#include "platform/paths.h"

#include <mutex>

namespace {
// A function-local static is built on first use, so other static initialisers may call BWShare
// whatever their order.
std::mutex &stateMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<BWProject> &currentProject()
{
    static std::shared_ptr<BWProject> p;
    return p;
}
std::shared_ptr<BWEntity> &copiedEntity()
{
    static std::shared_ptr<BWEntity> e;
    return e;
}
} // namespace

void BWShare::setProject(std::shared_ptr<BWProject> project)
{
    std::shared_ptr<BWProject> previous;
    {
        std::lock_guard lock(stateMutex());
        previous = std::exchange(currentProject(), std::move(project));
    }
    // `previous` is released outside the lock: a project's destructor may ask for the current one.
}

std::shared_ptr<BWProject> BWShare::project()
{
    std::lock_guard lock(stateMutex());
    return currentProject();
}

void BWShare::setCopyEntity(std::shared_ptr<BWEntity> entity)
{
    // Declared outside the inner block so that the old entity is released after the lock; the
    // mutex is not recursive, and a destructor that called BWShare again would deadlock.
    std::shared_ptr<BWEntity> previous;
    {
        std::lock_guard lock(stateMutex());
        previous = std::exchange(copiedEntity(), std::move(entity));
    }
}

std::shared_ptr<BWEntity> BWShare::copyEntity()
{
    std::lock_guard lock(stateMutex());
    return copiedEntity();
}

int BWShare::appVersion()
{
    const QString identifier = bw::Bundle::identifier();
    if (identifier == QLatin1String("com.bramwick"))
        return BramwickEdition;
    if (identifier == QLatin1String("com.bramwick.professional"))
        return StoreEdition;
    return KestrovaEdition;
}

bool BWShare::isBramwick()
{
    const int edition = appVersion();
    return edition == BramwickEdition || edition == StoreEdition;
}

bool BWShare::isAppStore()
{
    return appVersion() == StoreEdition;
}

QString BWShare::productName()
{
    return isBramwick() ? QStringLiteral("Bramwick") : QStringLiteral("Kestrova");
}

QString BWShare::projectExtension()
{
    return isBramwick() ? QStringLiteral("bwp") : QStringLiteral("kvp");
}

QString BWShare::applicationSupportFolder()
{
    return bw::paths::applicationSupportFolder(productName());
}

QString BWShare::documentsFolder()
{
    return bw::paths::documentsFolder(productName());
}

QString BWShare::untitledProjectFolder()
{
    return bw::paths::untitledProjectFolder(productName());
}
