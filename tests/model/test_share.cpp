/*
 * Checks that the edition, branding, project extension and user folders reported by BWShare follow
 * from the bundle identifier. Tests write an Info.plist into a temporary folder, point bw::Bundle
 * at it and then query BWShare. That folder override is shared by the whole process, so tests that
 * set it also hold a BundleReset.
 */
#include "model/share.h"
#include "platform/bundle.h"

#include "support/testenv.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A bundle folder whose Info.plist carries the given identifier.
QString bundleWithIdentifier(const QString &identifier)
{
    const QString folder = bw::test::makeTempFolder(QStringLiteral("bundle"));
    // The identifier replaces %1 without XML escaping, so callers must pass text free of markup
    // characters such as & or <.
    const QString plist = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>%1</string></dict></plist>
)")
                              .arg(identifier);
    bw::test::writeFile(folder + QStringLiteral("/Info.plist"), plist.toUtf8());
    return folder;
}

// Clears the override from its destructor, so it is undone however the test body exits.
struct BundleReset
{
    ~BundleReset() { bw::Bundle::setFolderForTesting(QString()); }
};

} // namespace

TEST(BWShare, EditionFollowsTheBundleIdentifierExactly)
{
    BundleReset reset;
    struct Case
    {
        const char *identifier;
        int edition;
        bool bramwick, appStore;
        const char *product, *extension;
    };
    // Matching is exact and case-sensitive: a lowercase "professional" suffix yields edition 2,
    // while "Professional" falls through to edition 1 and the other branding.
    const Case cases[] = {
        {"com.bramwick", 0, true, false, "Bramwick", "bwp"},
        {"com.bramwick.professional", 2, true, true, "Bramwick", "bwp"},
        {"com.bramwick.Professional", 1, false, false, "Kestrova", "kvp"}, // differs in case only
        {"com.Bramwick", 1, false, false, "Kestrova", "kvp"},
        {"com.kestrova", 1, false, false, "Kestrova", "kvp"},
        {"", 1, false, false, "Kestrova", "kvp"},
    };
    for (const Case &c : cases) {
        // Switching folders within one process means a result cached from the previous row would
        // fail here.
        bw::Bundle::setFolderForTesting(bundleWithIdentifier(QString::fromLatin1(c.identifier)));
        // Adds the identifier to failure messages, as the expectations below are shared by all
        // rows.
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(BWShare::appVersion(), c.edition);
        EXPECT_EQ(BWShare::isBramwick(), c.bramwick);
        EXPECT_EQ(BWShare::isAppStore(), c.appStore);
        EXPECT_EQ(BWShare::productName(), QString::fromLatin1(c.product));
        EXPECT_EQ(BWShare::projectExtension(), QString::fromLatin1(c.extension));
        EXPECT_TRUE(BWShare::is32Bit());
    }
}

TEST(BWShare, BrandingChoosesTheUsersFolders)
{
    BundleReset reset;
    const QString home = bw::test::homeFolder();
    bw::Bundle::setFolderForTesting(bundleWithIdentifier(QStringLiteral("com.bramwick")));
    EXPECT_EQ(BWShare::applicationSupportFolder(), home + QStringLiteral("/.local/share/Bramwick"));
    // The directory must exist once its path has been requested; this test does not create it
    // itself.
    EXPECT_TRUE(QDir(BWShare::applicationSupportFolder()).exists());
    EXPECT_EQ(BWShare::untitledProjectFolder(), home + QStringLiteral("/Documents/Bramwick/Untitle Project"));

    // An unrecognised identifier selects the fallback branding, and the paths must change with it
    // mid-process.
    bw::Bundle::setFolderForTesting(bundleWithIdentifier(QStringLiteral("org.other")));
    EXPECT_EQ(BWShare::applicationSupportFolder(), home + QStringLiteral("/.local/share/Kestrova"));
    EXPECT_EQ(BWShare::documentsFolder(), home + QStringLiteral("/Documents/Kestrova"));
}

// Sets no override, so it relies on earlier tests having cleared theirs.
TEST(BWShare, TheRealBundleIsBramwick)
{
    // The build tree's bundle, found from the test program's own folder.
    EXPECT_EQ(bw::Bundle::identifier(), QStringLiteral("com.bramwick"));
    EXPECT_EQ(BWShare::appVersion(), 0);
}
