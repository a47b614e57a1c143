// Where our files live: the per-user folders must sit under the (temporary)
// home and exist once asked for; the bundle must be found from the environment,
// the testing override or next to the executable, and its Info.plist read in
// either property-list form.
#include "platform/bundle.h"
#include "platform/paths.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <plist/plist.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace bw;

namespace {

QString canonical(const QString &path)
{
    // Resolves links and "..", so two spellings of one folder compare equal. A path that does not
    // exist comes out empty.
    return QFileInfo(path).canonicalFilePath();
}

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv
{
public:
    // The old state is read in the initialisers, before the body overwrites it. Whether the
    // variable was set is kept apart from its value, because an unset variable and an empty one
    // both read as empty.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was not set has to be removed again; putting back an empty value would
        // leave it set.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Both arguments go into the XML as they are, so the caller must have escaped them and must pass
// whole key and value pairs.
QByteArray xmlInfoPlist(const QByteArray &identifier, const QByteArray &moreEntries = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>"
           + identifier + "</string>\n" + moreEntries + "</dict>\n</plist>\n";
}

QString makeBundle(const QString &hint, const QByteArray &infoPlist)
{
    const QString folder = test::makeTempFolder(hint);
    // A non-fatal check, since the fatal kind works only in functions that return nothing. The
    // folder is returned even when the write failed.
    EXPECT_TRUE(test::writeFile(folder + QStringLiteral("/Info.plist"), infoPlist));
    return folder;
}

// Bundle keeps its folder and values in static state, so each test starts and ends with a reset:
// neither an override nor a cached value can reach the next test.
class BundleTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        qunsetenv("BRAMWICK_BUNDLE");
        // An empty folder means no override; the lookup then goes back to the environment and the
        // executable.
        Bundle::setFolderForTesting({});
        Bundle::reload();
    }
};

} // namespace

TEST(Paths, FoldersLieUnderTheHomeAndExistOnceAskedFor)
{
    // Both sides of the comparison are made canonical, in case the temporary home is reached
    // through a link.
    const QString home = canonical(test::homeFolder());
    for (const QString &product : {QStringLiteral("Bramwick"), QStringLiteral("Kestrova")}) {
        SCOPED_TRACE(product.toStdString());
        const QString support = paths::applicationSupportFolder(product);
        const QString documents = paths::documentsFolder(product);
        // Existence is checked before the paths, because the canonical form of a missing folder
        // would be empty.
        EXPECT_TRUE(QFileInfo(support).isDir());
        EXPECT_TRUE(QFileInfo(documents).isDir());
        EXPECT_EQ(canonical(support), home + QStringLiteral("/.local/share/") + product);
        EXPECT_EQ(canonical(documents), home + QStringLiteral("/Documents/") + product);
    }
}

TEST(Paths, MissingParentsAreCreated)
{
    // Three levels, "not", "yet" and "there", are missing below the folder that was made.
    const QString data = test::makeTempFolder(QStringLiteral("data")) + QStringLiteral("/not/yet/there");
    ScopedEnv env("XDG_DATA_HOME", data.toUtf8());
    const QString support = paths::applicationSupportFolder(QStringLiteral("Kestrova"));
    // Compared as plain text: the answer must begin with the variable's value just as it was
    // given.
    EXPECT_EQ(support, data + QStringLiteral("/Kestrova"));
    EXPECT_TRUE(QFileInfo(support).isDir());
}

TEST(Paths, UntitledProjectSitsInTheDocumentsFolderButIsNotCreated)
{
    const QString project = paths::untitledProjectFolder(QStringLiteral("Bramwick"));
    EXPECT_EQ(project, paths::documentsFolder(QStringLiteral("Bramwick")) + QStringLiteral("/Untitle Project"));
    EXPECT_TRUE(QFileInfo(QFileInfo(project).absolutePath()).isDir());
    // Asking for the project's path must leave nothing on disk under that name.
    EXPECT_FALSE(QFileInfo::exists(project));
}

TEST_F(BundleTest, TheBuildBundleIsFoundNextToTheExecutable)
{
    // The variable would win over the folder next to the executable, so with it set the checks
    // below would say nothing about that step.
    ASSERT_FALSE(qEnvironmentVariableIsSet("BRAMWICK_BUNDLE"));
    // Test programs are built into <build>/bin, the bundle into <build>/resources.
    const QString buildTree = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    // The expected path contains "..", hence the canonical form. Two missing folders would both
    // come out empty and match; the identifier below rules that out.
    EXPECT_EQ(canonical(Bundle::folder()), canonical(buildTree + QStringLiteral("/resources")));
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("com.bramwick"));
    // These values change with the build, so only their presence is checked.
    for (const char *key : {"CFBundleVersion", "CFBundleShortVersionString", "QXBuildNumber"})
        EXPECT_FALSE(Bundle::infoString(QString::fromLatin1(key)).isEmpty()) << key;
    EXPECT_EQ(Bundle::resourcePath(QStringLiteral("Info.plist")), Bundle::folder() + QStringLiteral("/Info.plist"));
}

TEST_F(BundleTest, ScalarValuesReadAsText)
{
    // The bytes C3 A9 are an accented e in UTF-8, and the ampersand is written as an entity.
    // 5000000000 does not fit in 32 bits: cut down to them it would read as 705032704. The nested
    // dictionary has a Name of its own, which must not be taken for the outer one.
    const QString folder = makeBundle(
        QStringLiteral("bundle-values"),
        xmlInfoPlist("org.example.values", "\t<key>Name</key><string>Caf\xc3\xa9 &amp; Co</string>\n"
                                           "\t<key>Count</key><integer>42</integer>\n"
                                           "\t<key>Big</key><integer>5000000000</integer>\n"
                                           "\t<key>Scale</key><real>2.5</real>\n"
                                           "\t<key>Empty</key><string></string>\n"
                                           "\t<key>List</key><array><string>x</string></array>\n"
                                           "\t<key>Nested</key><dict><key>Name</key><string>n</string></dict>\n"));
    Bundle::setFolderForTesting(folder);

    struct Case
    {
        const char *key;
        // A null and an empty QString compare equal, so an empty string, a non-scalar and a
        // missing key all count as the same answer here.
        QString expected;
    };
    const Case cases[] = {
        {"CFBundleIdentifier", QStringLiteral("org.example.values")},
        {"Name", QStringLiteral("Caf\u00e9 & Co")},
        {"Count", QStringLiteral("42")},
        {"Big", QStringLiteral("5000000000")},
        {"Scale", QStringLiteral("2.5")},
        {"Empty", QString()},
        {"List", QString()},   // not a scalar
        {"Nested", QString()}, // not a scalar
        {"Missing", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bundle::infoString(QString::fromLatin1(c.key)), c.expected) << c.key;
}

TEST_F(BundleTest, BinaryInfoPlistIsRead)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("org.example.binary"));
    plist_dict_set_item(dict, "QXBuildNumber", plist_new_uint(77));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // The dictionary owns the values put into it, so freeing it frees them too.
    plist_free(dict);
    ASSERT_NE(bytes, nullptr);
    // The array copies the bytes, which lets the library's buffer be freed next. The length is
    // passed because binary data can contain zero bytes.
    const QByteArray binary(bytes, qsizetype(length));
    free(bytes);
    // Makes sure that the test really feeds the binary form and not XML.
    ASSERT_TRUE(binary.startsWith("bplist00"));

    Bundle::setFolderForTesting(makeBundle(QStringLiteral("bundle-binary"), binary));
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.binary"));
    EXPECT_EQ(Bundle::infoString(QStringLiteral("QXBuildNumber")), QStringLiteral("77"));
}

TEST_F(BundleTest, UnreadableInfoPlistReadsAsMissing)
{
    // The first 120 bytes end inside the DOCTYPE line, before the dictionary begins.
    const QByteArray truncated = xmlInfoPlist("org.example.cut").left(120);
    const QByteArray cases[] = {QByteArray(), QByteArray("not a property list"), truncated,
                                QByteArray("bplist00\xff\xff\xff", 11)};
    for (const QByteArray &content : cases) {
        Bundle::setFolderForTesting(makeBundle(QStringLiteral("bundle-bad"), content));
        // The answer must be empty, not the build bundle's "com.bramwick": a chosen folder with a
        // bad file does not fall through to the next place.
        EXPECT_EQ(Bundle::identifier(), QString()) << content.toStdString();
    }

    // Here the folder has no Info.plist at all.
    Bundle::setFolderForTesting(test::makeTempFolder(QStringLiteral("bundle-empty")));
    EXPECT_EQ(Bundle::identifier(), QString());
}

TEST_F(BundleTest, LookupOrder)
{
    const QString fromEnv = makeBundle(QStringLiteral("bundle-env"), xmlInfoPlist("org.example.env"));
    const QString forTesting = makeBundle(QStringLiteral("bundle-testing"), xmlInfoPlist("org.example.testing"));

    {
        ScopedEnv env("BRAMWICK_BUNDLE", QByteArray());
        EXPECT_EQ(Bundle::identifier(), QStringLiteral("com.bramwick")) << "an empty variable is ignored";
    }
    {
        // There is no reload() after the identifier was read above, so the lookup itself has to
        // notice that the variable changed.
        ScopedEnv env("BRAMWICK_BUNDLE", fromEnv.toUtf8());
        EXPECT_EQ(Bundle::folder(), fromEnv);
        EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.env"));

        // The override wins while the variable is still set; clearing it below brings the
        // variable's bundle back.
        Bundle::setFolderForTesting(forTesting);
        EXPECT_EQ(Bundle::folder(), forTesting);
        EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.testing"));

        Bundle::setFolderForTesting({});
        EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.env"));
    }
    // The variable was unset at the end of the block, which leaves the bundle next to the
    // executable.
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("com.bramwick"));
}

TEST_F(BundleTest, ValuesAreKeptUntilReloadOrAnotherFolder)
{
    const QString folder = makeBundle(QStringLiteral("bundle-cache"), xmlInfoPlist("org.example.first"));
    Bundle::setFolderForTesting(folder);
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.first"));

    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/Info.plist"), xmlInfoPlist("org.example.second")));
    // The file already says "second", but the values read before are still the ones answered.
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.first"));
    Bundle::reload();
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.second"));

    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/Info.plist"), xmlInfoPlist("org.example.third")));
    // Going to another folder and back must read the file again. Values kept for each folder would
    // answer "second" here instead of "third".
    Bundle::setFolderForTesting(makeBundle(QStringLiteral("bundle-other"), xmlInfoPlist("org.example.other")));
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.other"));
    Bundle::setFolderForTesting(folder);
    EXPECT_EQ(Bundle::identifier(), QStringLiteral("org.example.third"));
}

TEST_F(BundleTest, ReadersOnSeveralThreadsSeeWholeValues)
{
    const QString a = makeBundle(QStringLiteral("bundle-a"), xmlInfoPlist("org.example.a"));
    const QString b = makeBundle(QStringLiteral("bundle-b"), xmlInfoPlist("org.example.b"));
    // Set before the readers start; otherwise they could read the build bundle's identifier and
    // count it as wrong.
    Bundle::setFolderForTesting(a);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString id = Bundle::identifier();
                // Either identifier is right at any moment; a mixed or an empty one is not, as it
                // would show a reader catching a switch half done.
                if (id != QLatin1String("org.example.a") && id != QLatin1String("org.example.b"))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Even rounds choose b and odd ones a, so the folder changes every time. Every seventh
        // round also drops the values, while readers may be using them.
        Bundle::setFolderForTesting(i % 2 ? a : b);
        if (i % 7 == 0)
            Bundle::reload();
    }
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
