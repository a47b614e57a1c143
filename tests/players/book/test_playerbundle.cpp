// Where the player finds its book and which titles it takes.
#include "playerbundle.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace bw::bookplayer;

namespace {

// Wraps the entries in the root dictionary of a property list. They go in as raw XML, so a case
// can also pass nested dictionaries or values of the wrong type.
QByteArray plistWith(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>"
           + entries + "</dict></plist>\n";
}

TEST(PlayerBundle, FindsItsPartsFromTheProgramFolder)
{
    // Both paths come from going up one level from the program folder: ".../Contents/MacOS"
    // becomes ".../Contents/Resources". The blank in "My Book.app" has to come through unchanged.
    EXPECT_EQ(resourceFolder(QStringLiteral("/books/My Book.app/Contents/MacOS")),
              QStringLiteral("/books/My Book.app/Contents/Resources"));
    EXPECT_EQ(infoPlistPath(QStringLiteral("/books/My Book.app/Contents/MacOS")),
              QStringLiteral("/books/My Book.app/Contents/Info.plist"));
}

TEST(PlayerBundle, ReadsTheBundleIdentifier)
{
    const QString folder = bw::test::makeTempFolder(QStringLiteral("plist"));
    // Pairs of file content and expected identifier. The last two cases, an empty dictionary and a
    // file that breaks off, both expect an empty answer.
    const QList<QPair<QByteArray, QString>> cases = {
        {plistWith("<key>CFBundleName</key><string>X</string>"
                   "<key>CFBundleIdentifier</key><string>com.bramwick</string>"),
         QStringLiteral("com.bramwick")},
        {plistWith("<key>CFBundleIdentifier</key>\n\t<string>com.kestrova.player</string>"),
         QStringLiteral("com.kestrova.player")},
        // A nested dictionary's key does not count, nor does a key without a string.
        {plistWith("<key>Other</key><dict><key>CFBundleIdentifier</key><string>nested</string></dict>"
                   "<key>CFBundleName</key><string>X</string>"),
         QString()},
        {plistWith("<key>CFBundleIdentifier</key><integer>3</integer>"
                   "<key>CFBundleName</key><string>X</string>"),
         QString()},
        {plistWith(""), QString()},
        {"<plist><dict><key>CFBundleIdentifier</key><string>broken", QString()},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        const QString path = folder + QStringLiteral("/Info%1.plist").arg(++n);
        // A failed write has to stop the test here, since an unreadable file also answers an empty
        // string and would satisfy the cases that expect one.
        ASSERT_TRUE(bw::test::writeFile(path, c.first));
        EXPECT_EQ(readBundleIdentifier(path), c.second);
    }
    EXPECT_EQ(readBundleIdentifier(folder + QStringLiteral("/missing.plist")), QString());
}

TEST(PlayerBundle, BrandingFollowsTheIdentifierExactly)
{
    // The match is on the whole identifier and minds case: a capital letter or an added
    // ".professional" gives the other title. An empty identifier counts as the first brand.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("com.bramwick"), QStringLiteral("BramwickPlayer")},
        {QString(), QStringLiteral("BramwickPlayer")},
        {QStringLiteral("com.Bramwick"), QStringLiteral("KestrovaPlayer")},
        {QStringLiteral("com.bramwick.professional"), QStringLiteral("KestrovaPlayer")},
        {QStringLiteral("com.kestrova.player"), QStringLiteral("KestrovaPlayer")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        EXPECT_EQ(brandingTitle(c.first), c.second);
        EXPECT_EQ(appVersion(c.first), c.second == QLatin1String("KestrovaPlayer"));
    }
}

TEST(PlayerBundle, BookTitleIsTheRootElementsTitleAttribute)
{
    const QString folder = bw::test::makeTempFolder(QStringLiteral("bookinfo"));
    // nullopt means no usable title and an empty string means the attribute is there but empty.
    // Broken XML gives nullopt even where the root's title has already gone by, as in "Two roots",
    // so the document must be read to its end. The split literals keep "be" from being taken as
    // part of the hex escape.
    const QList<QPair<QByteArray, std::optional<QString>>> cases = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<bookinfo title=\"Summer &amp; Sea\" pages=\"12\">"
         "<page title=\"not this\"/></bookinfo>",
         QStringLiteral("Summer & Sea")},
        {"<bookinfo title=\"\xc3\x9c"
         "ber uns\"/>",
         QString::fromUtf8("\xc3\x9c"
                           "ber uns")},
        {"<bookinfo title=\"\"/>", QString()},
        {"<bookinfo pages=\"12\"><info title=\"not this\"/></bookinfo>", std::nullopt},
        {"<bookinfo title=\"Broken\">", std::nullopt},
        {"<bookinfo title=\"Two roots\"/><other/>", std::nullopt},
        {"not xml at all", std::nullopt},
        {"", std::nullopt},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        const QString path = folder + QStringLiteral("/bookinfo%1.xml").arg(++n);
        ASSERT_TRUE(bw::test::writeFile(path, c.first));
        // Comparing optionals keeps title="" apart from a missing title, which a plain QString
        // comparison would treat as equal.
        EXPECT_EQ(readBookTitle(path), c.second);
    }
    EXPECT_EQ(readBookTitle(folder + QStringLiteral("/missing.xml")), std::nullopt);
}

} // namespace
