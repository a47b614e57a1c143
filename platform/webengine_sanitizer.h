#pragma once
// Included once, by the main file of each program that shows a web engine view.
//
// Sanitized builds only. The web engine's own code frees some objects through a
// sized delete of another size, a check that cannot be limited to one library and
// so is off for the whole program; and it keeps allocations to the end, which the
// leak report skips for the engine's (and fontconfig's) code alone. On a desktop session
// the D-Bus library keeps its connection's buffer to the end too (with two small blocks of
// Qt's GUI library hanging off it): skipped for that library alone.

#if defined(__SANITIZE_ADDRESS__)
#define BW_WEBENGINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BW_WEBENGINE_ASAN 1
#endif
#endif

#ifdef BW_WEBENGINE_ASAN
#ifndef BW_WEBENGINE_ASAN_OPTIONS
#define BW_WEBENGINE_ASAN_OPTIONS "new_delete_type_mismatch=0"
#endif
extern "C" const char *__asan_default_options()
{
    return BW_WEBENGINE_ASAN_OPTIONS;
}
// The suppressions stay quiet: a run that leaks nothing of its own prints nothing.
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif
