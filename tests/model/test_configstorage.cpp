// Settings files: where the project reads and writes them, the fall-backs to the
// bundle's "Default.bwcfg" and to built-in defaults, the book password kept in the
// credential store instead of the file, and the store edition's publish folder.
#include "model/project.h"
#include "model/projectconfig.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/bundle.h"
#include "platform/credentials.h"
#include "platform/notifications.h"

#include "settings_testing.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::archive;

namespace {

class HandWritten : public Coding
{
public:
    QString className = QStringLiteral("BWProjectConfig");
    std::function<void(KeyedArchiver &)> write;
    QString archiveClassName() const override { return className; }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        if (write)
            write(c);
    }
    void initWithCoder(KeyedUnarchiver &) override {}
};

QByteArray handWrittenArchive(std::function<void(KeyedArchiver &)> write,
                              const QString &className = QStringLiteral("BWProjectConfig"),
                              const QString &rootKey = QStringLiteral("root"), Format format = Format::Binary)
{
    auto record = std::make_shared<HandWritten>();
    record->className = className;
    record->write = std::move(write);
    KeyedArchiver archiver;
    archiver.encodeObject(rootKey, record);
    return archiver.finish(format);
}

class SettingsStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useTestCredentialStore();
        useBundle(test::builtBundle());
        ASSERT_TRUE(QFileInfo::exists(test::builtBundle() + QStringLiteral("/Default.bwcfg")))
            << "the build writes Default.bwcfg into its bundle folder";
    }

    // Makes the bundle current and starts without a global copy, as on a first start.
    void useBundle(const QString &folder)
    {
        Bundle::setFolderForTesting(folder);
        QFile::remove(BWProject::pathForConfig());
    }

    QString folder(const QString &hint = QStringLiteral("settings")) { return test::makeTempFolder(hint); }

    test::BundleReset m_bundleReset;
};

// The values that tell the bundle's defaults from the built-in ones.
void expectBundleDefaults(const BWProjectConfig &config)
{
    EXPECT_EQ(config.pdfDPI(), 144u);
    EXPECT_EQ(config.imageQuality(), 80u);
    EXPECT_TRUE(config.mobileSupport());
    EXPECT_TRUE(config.showZoom());
    EXPECT_TRUE(config.showTableOfContent());
}

} // namespace

TEST_F(SettingsStorageTest, FirstStartReadsTheBundleDefaults)
{
    BWProject project;
    expectBundleDefaults(*project.config());
    EXPECT_EQ(project.config()->lastSelectedThemeName(), QStringLiteral("Default"));
    EXPECT_EQ(project.config()->defaultLang(), QStringLiteral("English"));
}

TEST_F(SettingsStorageTest, WithoutTheBundleDefaultsTheBuiltInOnesApply)
{
    useBundle(test::makeBundle(QStringLiteral("com.bramwick")));
    BWProject project;
    EXPECT_FALSE(project.config()->mobileSupport()) << "no file was read";
    EXPECT_EQ(project.config()->pdfDPI(), 0u);
    EXPECT_EQ(project.config()->bookmarkHeight(), 150);
    EXPECT_TRUE(project.config()->lastSelectedThemeName().isNull());
}

TEST_F(SettingsStorageTest, UnreadableFilesSilentlyGiveTheDefaults)
{
    const QString dir = folder();
    struct Case
    {
        const char *what;
        std::function<QString()> make; // answers the path to read
    };
    const auto file = [&](const char *name, const QByteArray &bytes) {
        return [=] {
            const QString path = dir + QLatin1Char('/') + QLatin1String(name);
            test::writeFile(path, bytes);
            return path;
        };
    };
    const Case cases[] = {
        {"missing file", [&] { return dir + QStringLiteral("/none.bwcfg"); }},
        {"empty file", file("empty.bwcfg", QByteArray())},
        {"text", file("text.bwcfg", "pdfDPI = 300\n")},
        {"bytes", file("bytes.bwcfg", QByteArray("bplist00\xff\xfe\x00\x01", 12))},
        {"property list that is no archive",
         file("plain.bwcfg", R"(<?xml version="1.0"?><plist version="1.0"><dict><key>pdfDPI</key><integer>300</integer></dict></plist>)")},
        {"archive of another record",
         file("other.bwcfg", handWrittenArchive([](KeyedArchiver &c) { c.encodeInt(QStringLiteral("pdfDPI"), 300); },
                                                QStringLiteral("BWIssuesItem")))},
        {"archive without the root key",
         file("rootless.bwcfg", handWrittenArchive([](KeyedArchiver &c) { c.encodeInt(QStringLiteral("pdfDPI"), 300); },
                                                   QStringLiteral("BWProjectConfig"), QStringLiteral("object")))},
        {"a folder", [&] { QDir().mkpath(dir + QStringLiteral("/folder.bwcfg")); return dir + QStringLiteral("/folder.bwcfg"); }},
        {"empty path", [] { return QString(); }},
    };
    BWProject project;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        project.config()->setPdfDPI(600);
        project.loadConfigWithFile(c.make());
        expectBundleDefaults(*project.config());
    }

    // A keyed archive of the record in XML form is still one: it is read.
    const QString xml = file("xml.bwcfg", handWrittenArchive([](KeyedArchiver &c) { c.encodeInt(QStringLiteral("pdfDPI"), 300); },
                                                             QStringLiteral("BWProjectConfig"), QStringLiteral("root"), Format::Xml))();
    project.loadConfigWithFile(xml);
    EXPECT_EQ(project.config()->pdfDPI(), 300u);
}

TEST_F(SettingsStorageTest, SavingWritesTheGlobalAndTheProjectCopy)
{
    BWProject first;
    first.setPath(folder(QStringLiteral("book")));
    first.config()->setPdfDPI(300);
    first.config()->setBookTitle(QStringLiteral("Atlas"));
    first.saveConfig();

    const auto projectCopy = BWProjectConfig::readFromFile(first.path() + QStringLiteral("/project.config"));
    ASSERT_TRUE(projectCopy);
    EXPECT_EQ(projectCopy->bookTitle(), QStringLiteral("Atlas"));

    // A new project starts with the settings saved last.
    BWProject next;
    EXPECT_EQ(next.config()->pdfDPI(), 300u);
    EXPECT_EQ(next.config()->bookTitle(), QStringLiteral("Atlas"));

    // A book without its own copy gets the defaults, not the global copy.
    next.loadConfigWithFile(folder(QStringLiteral("other")) + QStringLiteral("/project.config"));
    expectBundleDefaults(*next.config());

    // Without a project folder only the global copy is written.
    next.setPath(QString());
    next.config()->setPdfDPI(72);
    next.saveConfig();
    next.loadConfig();
    EXPECT_EQ(next.config()->pdfDPI(), 72u);
}

TEST_F(SettingsStorageTest, ReadingASettingsFileClearsThePreparedViewerFolder)
{
    BWProject project;
    const QString path = folder() + QStringLiteral("/book.bwcfg");
    ASSERT_TRUE(project.saveConfigWithFile(path));

    const QString templateFolder = project.path() + QStringLiteral("/template");
    ASSERT_TRUE(QDir().mkpath(templateFolder + QStringLiteral("/data")));
    int posts = 0;
    ObserverGuard guard;
    guard.add(notes::DpiChanged, nullptr, [&](const Notification &) { ++posts; });
    project.loadConfigWithFile(path);
    EXPECT_GE(posts, 2);
    EXPECT_FALSE(QFileInfo::exists(templateFolder));
}

TEST_F(SettingsStorageTest, TheBookPasswordStaysOutOfTheFileAndReadsBack)
{
    const QString password = QStringLiteral("Sésame-ouvre-toi 42");
    BWProject project;
    project.config()->setEnableProtectionPassword(true);
    project.config()->setProtectionPassword(password);
    const QString path = folder() + QStringLiteral("/book.bwcfg");
    ASSERT_TRUE(project.saveConfigWithFile(path));

    const QByteArray bytes = test::readFile(path);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
    QByteArray utf16be;
    for (const QChar ch : password)
        utf16be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xff));
    EXPECT_FALSE(bytes.contains(utf16be));
    const test::StoredRecord stored = test::storedRecord(test::settingsFileRecords(path), QStringLiteral("BWProjectConfig"));
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("protectionPassword")));
    EXPECT_EQ(stored.form(QStringLiteral("enableProtectionPassword")), QStringLiteral("bool"));

    project.config()->setProtectionPassword(QString());
    project.loadConfigWithFile(path);
    EXPECT_EQ(project.config()->protectionPassword(), password);
    EXPECT_TRUE(project.config()->enableProtectionPassword());

    // The entry belongs to the file's path: a copy elsewhere carries no password.
    const QString copy = folder() + QStringLiteral("/copy.bwcfg");
    ASSERT_TRUE(QFile::copy(path, copy));
    project.loadConfigWithFile(copy);
    EXPECT_TRUE(project.config()->protectionPassword().isEmpty());

    // Emptying the password removes the entry.
    project.loadConfigWithFile(path);
    project.config()->setProtectionPassword(QStringLiteral(""));
    ASSERT_TRUE(project.saveConfigWithFile(path));
    project.loadConfigWithFile(path);
    EXPECT_TRUE(project.config()->protectionPassword().isEmpty());
    EXPECT_FALSE(credentials::lookup(BWProjectConfig::passwordService(), BWProjectConfig::passwordAccount(path)));
}

TEST_F(SettingsStorageTest, AFileThatStillCarriesThePasswordIsRead)
{
    const QString path = folder() + QStringLiteral("/old.bwcfg");
    ASSERT_TRUE(test::writeFile(path, handWrittenArchive([](KeyedArchiver &c) {
        c.encodeBool(QStringLiteral("enableProtectionPassword"), true);
        c.encodeString(QStringLiteral("protectionPassword"), QStringLiteral("from-an-old-file"));
    })));
    BWProject project;
    project.loadConfigWithFile(path);
    EXPECT_EQ(project.config()->protectionPassword(), QStringLiteral("from-an-old-file"));

    ASSERT_TRUE(project.saveConfigWithFile(path));
    EXPECT_FALSE(test::readFile(path).contains("from-an-old-file"));
    project.loadConfigWithFile(path);
    EXPECT_EQ(project.config()->protectionPassword(), QStringLiteral("from-an-old-file"));
}

TEST_F(SettingsStorageTest, StoreEditionForgetsThePublishFolderAtStartButNotOnImport)
{
    const QByteArray defaults = test::readFile(test::builtBundle() + QStringLiteral("/Default.bwcfg"));
    const QString file = folder() + QStringLiteral("/exported.bwcfg");
    struct Case
    {
        const char *identifier;
        const char *atStart;
    };
    const Case cases[] = {{"com.bramwick.professional", ""}, {"com.bramwick", "/books"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        useBundle(test::makeBundle(QString::fromLatin1(c.identifier), defaults));
        {
            BWProject writer;
            writer.config()->setLastPublishPath(QStringLiteral("/books"));
            writer.saveConfig();
            ASSERT_TRUE(writer.saveConfigWithFile(file));
        }
        BWProject project;
        EXPECT_EQ(project.config()->lastPublishPath(), QString::fromLatin1(c.atStart));
        project.loadConfigWithFile(file);
        EXPECT_EQ(project.config()->lastPublishPath(), QStringLiteral("/books"));
    }
}

TEST_F(SettingsStorageTest, TheBundleDefaultsAreASettingsFile)
{
    const QString path = test::builtBundle() + QStringLiteral("/Default.bwcfg");
    const QJsonObject summary = test::settingsFileRecords(path);
    EXPECT_EQ(summary[QStringLiteral("format")].toString(), QStringLiteral("binary"));
    EXPECT_EQ(summary[QStringLiteral("root")].toString(), QStringLiteral("BWProjectConfig"));
    const test::StoredRecord stored = test::storedRecord(summary, QStringLiteral("BWProjectConfig"));
    EXPECT_EQ(stored.keys.size(), 133);
    EXPECT_EQ(stored.value(QStringLiteral("pdfDPI")).toInt(), 144);
    EXPECT_EQ(stored.value(QStringLiteral("mobileSupport")).toBool(), true);
}

TEST_F(SettingsStorageTest, AFailedWriteLeavesTheRecordAsItWas)
{
    BWProject project;
    project.config()->setBookTitle(QStringLiteral("kept"));
    EXPECT_FALSE(project.saveConfigWithFile(folder() + QStringLiteral("/missing/folder/book.bwcfg")));
    project.setPath(folder() + QStringLiteral("/not-made-yet"));
    project.saveConfig(); // the project copy cannot be written; nothing is reported
    EXPECT_EQ(project.config()->bookTitle(), QStringLiteral("kept"));
    const auto global = BWProjectConfig::readFromFile(BWProject::pathForConfig());
    ASSERT_TRUE(global);
    EXPECT_EQ(global->bookTitle(), QStringLiteral("kept"));
}

TEST_F(SettingsStorageTest, TheGlobalCopyLiesInTheBrandingsFolder)
{
    const QString home = test::homeFolder();
    struct Case
    {
        const char *identifier;
        const char *path;
    };
    const Case cases[] = {
        {"com.bramwick", "/.local/share/Bramwick/project.config"},
        {"com.bramwick.professional", "/.local/share/Bramwick/project.config"},
        {"org.kestrova", "/.local/share/Kestrova/project.config"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        Bundle::setFolderForTesting(test::makeBundle(QString::fromLatin1(c.identifier)));
        QDir(QFileInfo(home + QLatin1String(c.path)).absolutePath()).removeRecursively();
        EXPECT_EQ(BWProject::pathForConfig(), home + QLatin1String(c.path));
        EXPECT_TRUE(QFileInfo(BWProject::pathForConfig()).absoluteDir().exists());
    }
}

TEST_F(SettingsStorageTest, SetConfigNeverLeavesTheProjectWithoutSettings)
{
    BWProject project;
    auto mine = std::make_shared<BWProjectConfig>();
    project.setConfig(mine);
    EXPECT_EQ(project.config(), mine);
    project.setConfig(nullptr);
    ASSERT_TRUE(project.config());
    EXPECT_NE(project.config(), mine);
}
