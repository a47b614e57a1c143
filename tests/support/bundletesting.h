/*
 * Writes an Info.plist into a temporary folder and points bw::Bundle at that folder until the
 * scope ends.
 */
#pragma once
// A bundle of its own for a test: the edition's identifier, a version, and optional
// extra entries of its Info.plist.

#include "platform/bundle.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

namespace bw::test {

class BundleScope
{
public:
    // The text in more goes into the dict unescaped, so it must be whole key and value elements in
    // valid XML.
    explicit BundleScope(const char *identifier, const QByteArray &more = {})
    {
        const QString folder = makeTempFolder(QStringLiteral("bundle"));
        const QByteArray plist =
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "<key>CFBundleIdentifier</key><string>")
            + identifier
            + "</string>\n<key>CFBundleVersion</key><string>4</string>\n"
              "<key>CFBundleShortVersionString</key><string>2.7</string>\n"
              "<key>QXBuildNumber</key><string>815</string>\n"
            + more + "</dict>\n</plist>\n";
        // A failed write marks the test as failed but does not stop it.
        EXPECT_TRUE(writeFile(folder + QStringLiteral("/Info.plist"), plist));
        bw::Bundle::setFolderForTesting(folder);
    }
    ~BundleScope()
    {
        // Clears the folder instead of restoring an earlier one, so scopes must not be nested.
        bw::Bundle::setFolderForTesting({});
        bw::Bundle::reload();
    }
    BundleScope(const BundleScope &) = delete;
    BundleScope &operator=(const BundleScope &) = delete;
};

} // namespace bw::test
