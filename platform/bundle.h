#pragma once
// The application bundle: the folder of read-only resources that ships with the
// program, described by its Info.plist.

#include <QString>

namespace bw {

class Bundle
{
public:
    Bundle() = delete;

    // Promises the absolute bundle folder: the testing override, else $BRAMWICK_BUNDLE, else
    // <executable dir>/../share/bramwick or <executable dir>/../resources when it holds an Info.plist; "" when none.
    static QString folder();

    // Promises folder() + "/" + relative, without checking that the file exists.
    static QString resourcePath(const QString &relative);

    // Opens a plug-in (dlopen); nullptr when it cannot be loaded, dlerror() says why. A plug-in
    // carries its own copy of our platform layer, and what that copy sets up in libraries shared
    // with the program (poppler's error reports) points at the plug-in's code: an opened plug-in
    // stays mapped for the rest of the run, and dlclose only drops the handle.
    static void *openPlugin(const QString &path);

    // Promises the CFBundleIdentifier of the bundle's Info.plist, "" when missing.
    static QString identifier();

    // Promises the value under key in the Info.plist as text (numbers in their usual spelling), "" when missing or not
    // a scalar.
    static QString infoString(const QString &key);

    // Promises that folder() answers this folder from now on; an empty string restores the normal lookup.
    static void setFolderForTesting(const QString &folder);

    // Promises that the next read parses the Info.plist again.
    static void reload();
};

} // namespace bw
