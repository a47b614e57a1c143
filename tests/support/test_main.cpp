// Main of every test program. Before anything reads a path, HOME and the XDG
// folders point into a fresh temporary folder, so that no test touches the real
// user's files; Qt runs offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#ifdef BW_TEST_WIDGETS
#include <QApplication>
#endif
#include <QTemporaryDir>

#include <cstdlib>

// Sanitizer settings of every test program, whoever starts it.
#ifdef BW_TEST_WEBENGINE
#define BW_WEBENGINE_ASAN_OPTIONS "detect_leaks=1:new_delete_type_mismatch=0"
#include "platform/webengine_sanitizer.h"
#else
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1";
}
#endif
extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char **argv)
{
    // A test that starts a second program of ours hands it its home with
    // BRAMWICK_TEST_SHARED_HOME, so both see the same user folders.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/bramwick-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QString h = qEnvironmentVariableIsSet("BRAMWICK_TEST_SHARED_HOME")
                          ? qEnvironmentVariable("BRAMWICK_TEST_SHARED_HOME")
                          : home.path();
    const auto set = [](const char *name, const QString &value) {
        QDir().mkpath(value);
        qputenv(name, value.toUtf8());
    };
    set("HOME", h);
    set("XDG_DATA_HOME", h + QStringLiteral("/.local/share"));
    set("XDG_CONFIG_HOME", h + QStringLiteral("/.config"));
    set("XDG_CACHE_HOME", h + QStringLiteral("/.cache"));
    set("XDG_STATE_HOME", h + QStringLiteral("/.local/state"));
    set("XDG_RUNTIME_DIR", h + QStringLiteral("/.runtime"));
    QFile::setPermissions(h + QStringLiteral("/.runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    qputenv("XDG_CONFIG_DIRS", "/etc/xdg");
    qunsetenv("BRAMWICK_BUNDLE");
    // Only the tests of the real credential store talk to a keyring (in a session
    // of their own); no other test may reach the developer's.
    if (qEnvironmentVariable("BRAMWICK_TEST_SECRET_SERVICE") != QLatin1String("1"))
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("BRAMWICK_SOURCE_DIR", BW_TEST_SOURCE_DIR);
    qputenv("BRAMWICK_BUILD_DIR", BW_TEST_BUILD_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

#ifdef BW_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
