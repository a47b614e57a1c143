/*
 * Prepares environment variables in the running process, so both functions must be called before
 * the application object is built. One provides an owner-only runtime folder, the other switches
 * off the web engine's sandbox for root. Each leaves a choice already made in the environment
 * alone.
 */
#include "app/environment.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::app {

QByteArray providePrivateRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    const uid_t uid = ::geteuid();
    const struct passwd *user = ::getpwuid(uid);
    const QByteArray name = user && user->pw_name ? QByteArray(user->pw_name) : QByteArray::number(uint(uid));
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/runtime-" + name;
    // An existing folder is no failure: a later run takes it again, after the checks below.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Only a real folder of this user's, which no one else may enter.
    struct stat info;
    // lstat does not follow links, so a symbolic link is refused even if it leads to a proper
    // folder.
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid)
        return {};
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.constData(), 0700) != 0)
        return {};
    ::setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
    return folder;
}

bool allowWebEngineAsRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")))
        return false;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    std::fputs("Running as root: the preview and the other web views run without the web engine's sandbox.\n", stderr);
    std::fflush(stderr);
    return true;
}

} // namespace bw::app
