// Settings files: where the project reads and writes them (and who writes user.cfg),
// the fall-backs to the bundle's "Default.bwcfg" and to built-in defaults, the book and
// FTP passwords kept in the credential store instead of the file (in memory, with the
// user told once, when no keyring answers), and the store edition's publish folder.
#include "model/entity.h"
#include "model/globalconfig.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/bundle.h"
#include "platform/credentials.h"
#include "platform/notifications.h"
#include "platform/ui.h"

#include "settings_testing.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace bw;
using namespace bw::archive;

namespace {

// A record whose stored class name and fields are chosen per object, so a test can archive exactly
// the keys it wants, including a wrong class or a key the real class does not write. It only works
// outwards: initWithCoder is empty because the tests read these archives back as the real classes.
class HandWritten : public Coding
{
public:
    QString className = QStringLiteral("BWProjectConfig");
    // May stay empty: calling an empty std::function throws, so encodeWithCoder checks it first
    // and then stores a record without fields.
    std::function<void(KeyedArchiver &)> write;
    QString archiveClassName() const override { return className; }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        if (write)
            write(c);
    }
    void initWithCoder(KeyedUnarchiver &) override {}
};

// Answers the bytes of a settings file. The defaults (class BWProjectConfig, key "root", binary
// form) give a file that loadConfigWithFile accepts; a test overrides one of them to see how a
// file that differs in just that point is treated. The record goes in before finish, which turns
// the archive into bytes.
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
    // A failed ASSERT here makes GoogleTest skip the test body, so a bundle that was not built
    // shows up as this one message and not as wrong values in each test.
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
        // The folder has to be set before the removal, because pathForConfig depends on the
        // current bundle's identifier (see TheGlobalCopyLiesInTheBrandingsFolder). The other way
        // round, the copy of the previous bundle would be deleted and an old one of the new bundle
        // could survive. The result of remove is ignored, since having no file is the usual case.
        Bundle::setFolderForTesting(folder);
        QFile::remove(BWProject::pathForConfig());
    }

    QString folder(const QString &hint = QStringLiteral("settings")) { return test::makeTempFolder(hint); }

    test::BundleReset m_bundleReset;
};

// The values that tell the bundle's defaults from the built-in ones.
void expectBundleDefaults(const BWProjectConfig &config)
{
    // The built-in record has 0 dpi and no mobile support, so a load that fell through to it, or
    // kept an earlier value such as 600, fails here. EXPECT lets one run report every differing
    // value.
    EXPECT_EQ(config.pdfDPI(), 150u);
    EXPECT_EQ(config.imageQuality(), 80u);
    EXPECT_TRUE(config.mobileSupport());
    EXPECT_TRUE(config.showZoom());
    EXPECT_TRUE(config.showTableOfContent());
}

} // namespace

TEST_F(SettingsStorageTest, FirstStartReadsTheBundleDefaults)
{
    // The constructor alone does the reading: SetUp removed the global copy, so the bundle's file
    // is the next source.
    BWProject project;
    expectBundleDefaults(*project.config());
    EXPECT_EQ(project.config()->lastSelectedThemeName(), QStringLiteral("Default"));
    EXPECT_EQ(project.config()->defaultLang(), QStringLiteral("English"));
}

TEST_F(SettingsStorageTest, WithoutTheBundleDefaultsTheBuiltInOnesApply)
{
    // Made with an identifier only, this bundle has no Default.bwcfg, so neither the global copy
    // nor the bundle can supply a record.
    useBundle(test::makeBundle(QStringLiteral("com.bramwick")));
    BWProject project;
    EXPECT_FALSE(project.config()->mobileSupport()) << "no file was read";
    EXPECT_EQ(project.config()->pdfDPI(), 0u);
    // Not every built-in value is zero; 150 shows that the record was set up by its class and not
    // merely cleared.
    EXPECT_EQ(project.config()->bookmarkHeight(), 150);
    EXPECT_TRUE(project.config()->lastSelectedThemeName().isNull());
}

TEST_F(SettingsStorageTest, UnreadableFilesSilentlyGiveTheDefaults)
{
    // The path is kept in a local because the cases below build their files in the same folder,
    // some of them only when the loop reaches them.
    const QString dir = folder();
    struct Case
    {
        const char *what;
        // A function and not a path, so that each file or folder is made right before it is read.
        std::function<QString()> make; // answers the path to read
    };
    const auto file = [&](const char *name, const QByteArray &bytes) {
        // Copies name, bytes and dir into the inner function. It runs in the loop below, long
        // after the parameters of this call and the temporary byte array are gone, so capturing
        // them by reference would leave it with dangling references.
        return [=] {
            const QString path = dir + QLatin1Char('/') + QLatin1String(name);
            test::writeFile(path, bytes);
            return path;
        };
    };
    // Where a case holds a value at all it is pdfDPI 300, so a reader that picked it up from an
    // unacceptable file would show 300 and not the bundle's 150. The "bytes" case passes its
    // length of 12 (8 for "bplist00" and 4 more), because a length taken from the terminator would
    // stop at the \x00 after 10.
    const Case cases[] = {
        {"missing file", [&] { return dir + QStringLiteral("/none.bwcfg"); }},
        {"empty file", file("empty.bwcfg", QByteArray())},
        {"text", file("text.bwcfg", "pdfDPI = 300\n")},
        {"bytes", file("bytes.bwcfg", QByteArray("bplist00\xff\xfe\x00\x01", 12))},
        {"property list that is no archive",
         file(
             "plain.bwcfg",
             R"(<?xml version="1.0"?><plist version="1.0"><dict><key>pdfDPI</key><integer>300</integer></dict></plist>)")},
        {"archive of another record",
         file("other.bwcfg", handWrittenArchive([](KeyedArchiver &c) { c.encodeInt(QStringLiteral("pdfDPI"), 300); },
                                                QStringLiteral("BWIssuesItem")))},
        {"archive without the root key",
         file("rootless.bwcfg", handWrittenArchive([](KeyedArchiver &c) { c.encodeInt(QStringLiteral("pdfDPI"), 300); },
                                                   QStringLiteral("BWProjectConfig"), QStringLiteral("object")))},
        {"a folder",
         [&] {
             // A folder exists under the name but cannot be read as a file, which a mere check for
             // existence would not notice.
             QDir().mkpath(dir + QStringLiteral("/folder.bwcfg"));
             return dir + QStringLiteral("/folder.bwcfg");
         }},
        {"empty path", [] { return QString(); }},
    };
    BWProject project;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One project serves all cases, so the previous load has left 150 behind. Setting 600
        // first makes sure the load really replaces the record; one that gave up and left it alone
        // would be caught.
        project.config()->setPdfDPI(600);
        project.loadConfigWithFile(c.make());
        expectBundleDefaults(*project.config());
    }

    // A keyed archive of the record in XML form is still one: it is read.
    const QString xml =
        file("xml.bwcfg", handWrittenArchive([](KeyedArchiver &c) { c.encodeInt(QStringLiteral("pdfDPI"), 300); },
                                             QStringLiteral("BWProjectConfig"), QStringLiteral("root"), Format::Xml))();
    project.loadConfigWithFile(xml);
    // 300 differs from both the 600 set in the loop and the bundle's 150, so it can only come from
    // the XML file.
    EXPECT_EQ(project.config()->pdfDPI(), 300u);
}

TEST_F(SettingsStorageTest, SavingWritesTheGlobalAndTheProjectCopy)
{
    BWProject first;
    // The project needs an existing folder for its own copy; saveConfig does not report a copy
    // that it could not write.
    first.setPath(folder(QStringLiteral("book")));
    first.config()->setPdfDPI(300);
    first.config()->setBookTitle(QStringLiteral("Atlas"));
    first.saveConfig();

    // Read directly from the file through the record class, without a project, so no fall-back can
    // hide a copy that was not written.
    const auto projectCopy = BWProjectConfig::readFromFile(first.path() + QStringLiteral("/project.config"));
    ASSERT_TRUE(projectCopy);
    EXPECT_EQ(projectCopy->bookTitle(), QStringLiteral("Atlas"));

    // A new project starts with the settings saved last.
    BWProject next;
    // No path has been set on this project, so the values can only come from the global copy that
    // first wrote.
    EXPECT_EQ(next.config()->pdfDPI(), 300u);
    EXPECT_EQ(next.config()->bookTitle(), QStringLiteral("Atlas"));

    // A book without its own copy gets the defaults, not the global copy.
    next.loadConfigWithFile(folder(QStringLiteral("other")) + QStringLiteral("/project.config"));
    // The global copy holds 300 dpi at this point, so the 150 expected here shows that the
    // fall-back goes straight to the bundle.
    expectBundleDefaults(*next.config());

    // Without a project folder only the global copy is written.
    next.setPath(QString());
    // 72 is neither the 150 in memory nor the 300 saved earlier, so reading it back proves that
    // this save reached the global copy.
    next.config()->setPdfDPI(72);
    next.saveConfig();
    next.loadConfig();
    EXPECT_EQ(next.config()->pdfDPI(), 72u);
}

TEST_F(SettingsStorageTest, ReadingASettingsFileClearsThePreparedViewerFolder)
{
    // No path is set here; the project already answers one of its own, and the template folder is
    // made below it.
    BWProject project;
    const QString path = folder() + QStringLiteral("/book.bwcfg");
    ASSERT_TRUE(project.saveConfigWithFile(path));

    const QString templateFolder = project.path() + QStringLiteral("/template");
    // The data folder inside makes the template folder non-empty, so removing it has to be
    // recursive.
    ASSERT_TRUE(QDir().mkpath(templateFolder + QStringLiteral("/data")));
    // Declared before the guard and so destroyed after it: the observer counts through a reference
    // to this variable.
    int posts = 0;
    ObserverGuard guard;
    guard.add(notes::DpiChanged, nullptr, [&](const Notification &) { ++posts; });
    project.loadConfigWithFile(path);
    // Only a lower bound is fixed. Callers may rely on being notified at least twice per load, not
    // on an exact number.
    EXPECT_GE(posts, 2);
    EXPECT_FALSE(QFileInfo::exists(templateFolder));
}

TEST_F(SettingsStorageTest, TheBookPasswordStaysOutOfTheFileAndReadsBack)
{
    // The é makes the stored forms differ: it is C3 A9 in UTF-8 but the single unit 00E9 in
    // UTF-16. Binary property lists store text outside ASCII as big-endian UTF-16, so a search for
    // the UTF-8 bytes alone would prove little.
    const QString password = QStringLiteral("Sésame-ouvre-toi 42");
    BWProject project;
    project.config()->setEnableProtectionPassword(true);
    project.config()->setProtectionPassword(password);
    const QString path = folder() + QStringLiteral("/book.bwcfg");
    ASSERT_TRUE(project.saveConfigWithFile(path));

    const QByteArray bytes = test::readFile(path);
    // An empty file would pass each of the searches below without having been looked at.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    // Searches for the text in the byte order of this machine; size() counts 16-bit units, hence
    // the factor 2.
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
    // Builds the big-endian form by hand, high byte first: é (0x00E9) becomes 00 E9, S (0x0053)
    // becomes 00 53.
    QByteArray utf16be;
    for (const QChar ch : password)
        utf16be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xff));
    EXPECT_FALSE(bytes.contains(utf16be));
    const test::StoredRecord stored =
        test::storedRecord(test::settingsFileRecords(path), QStringLiteral("BWProjectConfig"));
    // The key itself must be absent, not just its value empty, while the switch that turns
    // protection on stays in the file as a bool.
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("protectionPassword")));
    EXPECT_EQ(stored.form(QStringLiteral("enableProtectionPassword")), QStringLiteral("bool"));

    // Clears the record first, so that the password found after the load cannot be the one left in
    // memory.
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
    // Loading the original file once more has brought the password back after the copy gave none,
    // so there is an entry to remove here.
    project.config()->setProtectionPassword(QStringLiteral(""));
    ASSERT_TRUE(project.saveConfigWithFile(path));
    project.loadConfigWithFile(path);
    EXPECT_TRUE(project.config()->protectionPassword().isEmpty());
    // An empty password in the record could also come from an entry with empty text; only the
    // lookup shows that the entry is gone.
    EXPECT_FALSE(credentials::lookup(BWProjectConfig::passwordService(), BWProjectConfig::passwordAccount(path)));
}

// The way from an older file to the credential store: reading accepts the password in the file and
// leaves the store alone, and the next save writes the file without it and makes the entry. After
// that, reading has to combine the two sources.
TEST_F(SettingsStorageTest, AFileThatStillCarriesThePasswordIsRead)
{
    const QString path = folder() + QStringLiteral("/old.bwcfg");
    ASSERT_TRUE(test::writeFile(path, handWrittenArchive([](KeyedArchiver &c) {
                                    c.encodeBool(QStringLiteral("enableProtectionPassword"), true);
                                    c.encodeString(QStringLiteral("protectionPassword"),
                                                   QStringLiteral("from-an-old-file"));
                                })));
    BWProject project;
    project.loadConfigWithFile(path);
    EXPECT_EQ(project.config()->protectionPassword(), QStringLiteral("from-an-old-file"));
    EXPECT_FALSE(credentials::lookup(BWProjectConfig::passwordService(), BWProjectConfig::passwordAccount(path)))
        << "the password moves at the next save, not before";

    ASSERT_TRUE(project.saveConfigWithFile(path));
    // This password is plain ASCII, which a binary property list stores byte for byte, so one
    // search is enough here.
    EXPECT_FALSE(test::readFile(path).contains("from-an-old-file"));
    const test::StoredRecord stored =
        test::storedRecord(test::settingsFileRecords(path), QStringLiteral("BWProjectConfig"));
    // Makes sure the record was found at all; the absence of a key in an empty result would mean
    // nothing.
    EXPECT_FALSE(stored.keys.isEmpty());
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("protectionPassword")));
    EXPECT_EQ(credentials::lookup(BWProjectConfig::passwordService(), BWProjectConfig::passwordAccount(path)),
              QStringLiteral("from-an-old-file"));
    // The file no longer holds the password, so this second load has to get it from the store.
    project.loadConfigWithFile(path);
    EXPECT_EQ(project.config()->protectionPassword(), QStringLiteral("from-an-old-file"));
}

// The same move for FTP accounts. Their entries are found through the host's own service and
// account and not through the path of the settings file, as the book password's are.
TEST_F(SettingsStorageTest, AnOldFilesFtpPasswordMovesToTheStoreAtTheNextSave)
{
    const QString path = folder() + QStringLiteral("/old-ftp.bwcfg");
    ASSERT_TRUE(
        test::writeFile(path, handWrittenArchive([](KeyedArchiver &c) {
                            // A record nested in the list is encoded with a coder of its own, h,
                            // so its keys do not mix with those of the settings record.
                            auto host = std::make_shared<HandWritten>();
                            host->className = QStringLiteral("BWFTPHost");
                            host->write = [](KeyedArchiver &h) {
                                h.encodeString(QStringLiteral("address"), QStringLiteral("ftp.old-settings.example"));
                                h.encodeString(QStringLiteral("password"), QStringLiteral("ftp-from-an-old-file"));
                                h.encodeString(QStringLiteral("userName"), QStringLiteral("carol"));
                            };
                            c.encodeObjectList(QStringLiteral("ftpHosts"), {host});
                        })));
    BWProject project;
    project.loadConfigWithFile(path);
    ASSERT_EQ(project.config()->ftpHosts().size(), 1u);
    // Held on to across the save, because the account used for the lookup at the end is asked from
    // this object.
    const BWFTPHostPtr host = project.config()->ftpHosts()[0];
    EXPECT_EQ(host->password(), QStringLiteral("ftp-from-an-old-file"));

    ASSERT_TRUE(project.saveConfigWithFile(path));
    EXPECT_FALSE(test::readFile(path).contains("ftp-from-an-old-file"));
    const test::StoredRecord stored = test::storedRecord(test::settingsFileRecords(path), QStringLiteral("BWFTPHost"));
    // Checked before the absence of the password, to show that the record looked at is really this
    // host's.
    EXPECT_EQ(stored.value(QStringLiteral("address")).toString(), QStringLiteral("ftp.old-settings.example"));
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("password")));
    EXPECT_EQ(credentials::lookup(host->credentialService(), host->credentialAccount()),
              QStringLiteral("ftp-from-an-old-file"));
}

// Against a real Secret Service (run-with-secret-service): the passwords are found after
// the program forgot everything it held, and outside tools find them in the keyring.
TEST_F(SettingsStorageTest, BookAndFtpPasswordsAreFoundAfterAReloadAndByOutsideTools)
{
    // Only the value "1" lets the test run. GTEST_SKIP returns from the test body, so nothing
    // below touches a keyring on an ordinary run.
    if (qEnvironmentVariable("BRAMWICK_TEST_SECRET_SERVICE") != QLatin1String("1"))
        GTEST_SKIP() << "needs a Secret Service: runs under tests/support/run-with-secret-service";
    // Once a Secret Service was promised, a tool that cannot be found is a failure and not another
    // reason to skip; findExecutable answers an empty string in that case.
    const QString secretTool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    ASSERT_FALSE(secretTool.isEmpty()) << "scripts/bootstrap installs libsecret-tools";

    BWProject project;
    project.setPath(folder(QStringLiteral("keyring-book")));
    project.config()->setEnableProtectionPassword(true);
    project.config()->setProtectionPassword(QStringLiteral("book-Pässwort 7"));
    auto host = std::make_shared<BWFTPHost>();
    host->setName(QStringLiteral("site"));
    host->setAddress(QStringLiteral("ftp.keyring-book.example"));
    host->setUserName(QStringLiteral("dora"));
    // A port other than FTP's usual 21, so the lookup below shows that the port is part of the
    // entry.
    host->setPort(2121);
    host->setPassword(QStringLiteral("ftp-Pässwort 8"));
    project.config()->setFtpHosts({host});
    project.saveConfig();
    const QString bookCopy = project.path() + QStringLiteral("/project.config");
    // saveConfig writes both copies, and neither may hold one of the passwords.
    for (const QString &file : {bookCopy, BWProject::pathForConfig()}) {
        EXPECT_FALSE(test::readFile(file).contains("book-P")) << file.toStdString();
        EXPECT_FALSE(test::readFile(file).contains("ftp-P")) << file.toStdString();
    }

    credentials::resetForTesting(); // as in a new run
    BWProject reopened;
    reopened.loadConfigWithFile(bookCopy);
    EXPECT_EQ(reopened.config()->protectionPassword(), QStringLiteral("book-Pässwort 7"));
    ASSERT_EQ(reopened.config()->ftpHosts().size(), 1u);
    EXPECT_EQ(reopened.config()->ftpHosts()[0]->password(), QStringLiteral("ftp-Pässwort 8"));

    // Runs "secret-tool lookup" with pairs of attribute and value. One trailing newline is cut
    // off, and only if there is one, so the password itself is compared unshortened. Any exit code
    // but 0 gives nullopt, which equals no password and makes the comparison fail.
    const auto outside = [&](const QStringList &attributes) {
        QByteArray out;
        const int code = test::runProgram(secretTool, QStringList{QStringLiteral("lookup")} + attributes, &out);
        if (out.endsWith('\n'))
            out.chop(1);
        return code == 0 ? std::optional(QString::fromUtf8(out)) : std::nullopt;
    };
    // The account is derived from the path of the settings file, so the book's copy and the global
    // copy have an entry each, both with the same password.
    EXPECT_EQ(outside({QStringLiteral("service"), BWProjectConfig::passwordService(), QStringLiteral("account"),
                       BWProjectConfig::passwordAccount(bookCopy)}),
              QStringLiteral("book-Pässwort 7"));
    EXPECT_EQ(outside({QStringLiteral("service"), BWProjectConfig::passwordService(), QStringLiteral("account"),
                       BWProjectConfig::passwordAccount(BWProject::pathForConfig())}),
              QStringLiteral("book-Pässwort 7"))
        << "the global copy's entry";
    // Attributes are text, so the port 2121 is looked up as a string.
    EXPECT_EQ(outside({QStringLiteral("protocol"), QStringLiteral("ftp"), QStringLiteral("server"),
                       QStringLiteral("ftp.keyring-book.example"), QStringLiteral("port"), QStringLiteral("2121"),
                       QStringLiteral("user"), QStringLiteral("dora")}),
              QStringLiteral("ftp-Pässwort 8"));
}

// Sets environment variables for one test and puts them back afterwards.
class Environment
{
public:
    ~Environment()
    {
        // Goes backwards so that a variable set twice ends at its first value: with A=1 set to 2
        // and then 3, the list holds 1, 2; undoing it gives 2 and then 1. Forwards it would end at
        // 2.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
        // Comes after the variables are back, so that the next use of the credentials starts from
        // the restored environment.
        credentials::resetForTesting();
    }
    // Remembers the present value and then changes it; nullopt removes the variable. Asking
    // qEnvironmentVariableIsSet first keeps "not set" and "set to nothing" apart, since qgetenv
    // answers an empty array for both.
    void set(const char *name, const std::optional<QByteArray> &value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

private:
    // In the order of the set calls, with nullopt for a variable that did not exist. The names are
    // copies, so they need not outlive the caller's text.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

TEST_F(SettingsStorageTest, WithoutAKeyringPasswordsLiveInMemoryAndTheUserIsToldOnce)
{
    // No session bus at all: the program keeps working with the memory store.
    Environment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Dropping the bus address is not enough, because D-Bus clients also try the socket "bus" in
    // this folder. It points to a folder without one.
    env.set("XDG_RUNTIME_DIR", folder(QStringLiteral("runtime-without-bus")).toUtf8());
    env.set("BRAMWICK_CREDENTIAL_STORE", std::nullopt);
    // Has to follow the changes to the environment, so that the store is chosen anew under them.
    credentials::resetForTesting();
    // Collects the alerts for counting, in place of showing them while the test runs.
    ui::ScriptedUi scripted;
    ui::CurrentScope scope(scripted);

    BWProject project;
    project.setPath(folder(QStringLiteral("memory-book")));
    project.config()->setProtectionPassword(QStringLiteral("kept-for-this-run"));
    auto host = std::make_shared<BWFTPHost>();
    host->setAddress(QStringLiteral("ftp.memory.example"));
    host->setUserName(QStringLiteral("erin"));
    host->setPassword(QStringLiteral("ftp-kept-for-this-run"));
    project.config()->setFtpHosts({host});
    project.saveConfig(); // the global copy and the book's copy: four passwords stored
    project.saveConfig();
    EXPECT_EQ(credentials::backend(), credentials::Backend::Memory);

    // Two saves, each storing two passwords for two copies, still give one alert. ASSERT because
    // the first alert is read below.
    ASSERT_EQ(scripted.alerts().size(), 1) << "told once per run, however many passwords follow";
    EXPECT_FALSE(scripted.alerts()[0].messageText.isEmpty());
    // The FTP password "ftp-kept-for-this-run" contains the book password, so one search covers
    // both, here and in the file below.
    for (const QString &text : {scripted.alerts()[0].messageText, scripted.alerts()[0].informativeText})
        EXPECT_FALSE(text.contains(QStringLiteral("kept-for-this-run"))) << text.toStdString();

    const QString bookCopy = project.path() + QStringLiteral("/project.config");
    EXPECT_FALSE(test::readFile(bookCopy).contains("kept-for-this-run"));
    BWProject reopened;
    // Unlike the keyring test there is no reset before reopening: these passwords exist only in
    // the memory of this process.
    reopened.loadConfigWithFile(bookCopy);
    EXPECT_EQ(reopened.config()->protectionPassword(), QStringLiteral("kept-for-this-run"));
    ASSERT_EQ(reopened.config()->ftpHosts().size(), 1u);
    EXPECT_EQ(reopened.config()->ftpHosts()[0]->password(), QStringLiteral("ftp-kept-for-this-run"));
    EXPECT_EQ(scripted.alerts().size(), 1) << "reading tells nothing";
}

TEST_F(SettingsStorageTest, WhoReadsAndWritesWhichSettingsFile)
{
    // The global copy, the book's copy, an exported file and user.cfg each start with a
    // marker of their own; the record in memory holds yet another. After each event the
    // record shows which file was read, and the files that changed show which were written.
    const QString book = folder(QStringLiteral("who")) + QStringLiteral("/Book");
    ASSERT_TRUE(QDir().mkpath(book));
    // The document lies beside the book folder and has the same base name.
    const QString archive = book + QStringLiteral(".bwp");
    const QString exported = folder(QStringLiteral("who-exported")) + QStringLiteral("/exported.bwcfg");
    struct Files
    {
        QString global, bookCopy, exported, user;
    };
    const Files files{BWProject::pathForConfig(), book + QStringLiteral("/project.config"), exported,
                      BWGlobalConfig::pathForConfig()};
    // Gives each file its name, which serves both as the marker written into it and as the
    // expected value in the table. A path that is none of the first three counts as user.cfg.
    const auto names = [&](const QString &path) {
        return path == files.global     ? QStringLiteral("global copy")
               : path == files.bookCopy ? QStringLiteral("book copy")
               : path == files.exported ? QStringLiteral("exported file")
                                        : QStringLiteral("user.cfg");
    };

    using Act = std::function<std::shared_ptr<BWProject>(const std::shared_ptr<BWProject> &)>;
    // Gets the prepared project and answers the one to look at. Only the first case makes a new
    // project; the others hand theirs back.
    struct Case
    {
        const char *event;
        Act act;           // answers the project whose record is looked at
        const char *reads; // the marker the record holds afterwards
        QStringList writes;
    };
    // "in memory" under reads means that no settings file replaced the record. The names under
    // writes have to stand in the order global, book, exported, user, because the lists are
    // compared element by element with one filled in that order.
    const Case cases[] = {
        {"application start: the project object is made",
         [](const auto &) { return std::make_shared<BWProject>(); },
         "global copy",
         {}},
        {"a book is opened",
         [&](const auto &p) {
             p->readFromURL(archive);
             return p;
         },
         "book copy",
         {}},
        {"the book document is saved",
         [&](const auto &p) {
             p->writeToURL(archive);
             return p;
         },
         "in memory",
         {QStringLiteral("book copy")}},
        {"the settings are saved (settings window, library editor, publishing, welcome view, FTP accounts)",
         [](const auto &p) {
             p->saveConfig();
             return p;
         },
         "in memory",
         {QStringLiteral("global copy"), QStringLiteral("book copy")}},
        {"the settings are exported",
         [&](const auto &p) {
             p->saveConfigWithFile(exported);
             return p;
         },
         "in memory",
         {QStringLiteral("exported file")}},
        {"a settings file is imported",
         [&](const auto &p) {
             p->loadConfigWithFile(exported);
             return p;
         },
         "exported file",
         {}},
        {"a link is confirmed",
         [](const auto &p) {
             BWLink().saveConfig();
             return p;
         },
         "in memory",
         {QStringLiteral("user.cfg")}},
        {"a button is confirmed",
         [](const auto &p) {
             // Writing is recognised by changed bytes, so the button gets another action than the
             // web link it starts with; remembering the same action again could leave user.cfg as
             // it was.
             BWButton button;
             button.setAction(std::make_shared<BWGotoPageAction>());
             button.saveConfig();
             return p;
         },
         "in memory",
         {QStringLiteral("user.cfg")}},
        {"a new link recalls the last one",
         [](const auto &p) {
             BWLink().loadConfig();
             return p;
         },
         "in memory",
         {}},
        {"the application-wide settings are reset",
         [](const auto &p) {
             BWGlobalConfig::reset();
             return p;
         },
         "in memory",
         {QStringLiteral("user.cfg")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        // Each case starts over, since the one before may have changed all four files and the
        // remembered settings.
        BWGlobalConfig::reset();
        auto project = std::make_shared<BWProject>();
        project->setPath(book);
        // Links and buttons take their project from BWShare, so the cases that make one need it
        // set.
        BWShare::setProject(project);
        // Gives the opening case a document to read. It must come before the markers, because
        // saving the document also writes the book's copy and would overwrite the marker there.
        ASSERT_TRUE(project->writeToURL(archive));
        for (const QString &path : {files.global, files.bookCopy, files.exported}) {
            // Written through a bare record, so that marking a file changes neither the project's
            // record nor any other file.
            BWProjectConfig marked;
            marked.setBookTitle(names(path));
            ASSERT_TRUE(marked.writeToFile(path));
        }
        BWGlobalConfig::getInstance()->setDefaultLinkText(QStringLiteral("user.cfg"));
        ASSERT_TRUE(BWGlobalConfig::getInstance()->save());
        // Set last, after everything that could fill the record from a file or write it to one.
        project->config()->setBookTitle(QStringLiteral("in memory"));

        QHash<QString, QByteArray> before;
        for (const QString &path : {files.global, files.bookCopy, files.exported, files.user})
            before.insert(path, test::readFile(path));
        const auto looked = c.act(project);
        QStringList written;
        // Compares contents and not file times, so a file rewritten with the same bytes would go
        // unnoticed. The marker in memory differs from those in the files for that reason: saving
        // the record is bound to change them.
        for (const QString &path : {files.global, files.bookCopy, files.exported, files.user})
            if (test::readFile(path) != before.value(path))
                written << names(path);
        EXPECT_EQ(looked->config()->bookTitle(), QString::fromLatin1(c.reads));
        EXPECT_EQ(written, c.writes);
    }
    // The current project and the application-wide settings are shared by the whole program and
    // would otherwise reach the next test.
    BWShare::setProject(nullptr);
    BWGlobalConfig::reset();
}

TEST_F(SettingsStorageTest, StoreEditionForgetsThePublishFolderAtStartButNotOnImport)
{
    // The real defaults are put into both made bundles, so the two cases differ in the identifier
    // alone.
    const QByteArray defaults = test::readFile(test::builtBundle() + QStringLiteral("/Default.bwcfg"));
    const QString file = folder() + QStringLiteral("/exported.bwcfg");
    struct Case
    {
        const char *identifier;
        const char *atStart;
    };
    // With the professional identifier the folder saved in the global copy is gone at the next
    // start; with the plain one "/books" stays.
    const Case cases[] = {{"com.bramwick.professional", ""}, {"com.bramwick", "/books"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        // Also removes the global copy of the case before. Both identifiers keep it in the same
        // folder, so it would otherwise be read here.
        useBundle(test::makeBundle(QString::fromLatin1(c.identifier), defaults));
        {
            // Saves the same folder to the global copy, which the next project reads at its start,
            // and to the file that is imported afterwards. The block ends this project before the
            // next begins.
            BWProject writer;
            writer.config()->setLastPublishPath(QStringLiteral("/books"));
            writer.saveConfig();
            ASSERT_TRUE(writer.saveConfigWithFile(file));
        }
        BWProject project;
        EXPECT_EQ(project.config()->lastPublishPath(), QString::fromLatin1(c.atStart));
        project.loadConfigWithFile(file);
        // Expected for both identifiers: the publish folder is dropped at the start only, not in
        // the general reading of a file.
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
    // Fixes the number of keys the build stores. Adding a stored setting or taking one away
    // changes it, and this number has to follow.
    EXPECT_EQ(stored.keys.size(), 133);
    EXPECT_EQ(stored.value(QStringLiteral("pdfDPI")).toInt(), 150);
    EXPECT_EQ(stored.value(QStringLiteral("imageQuality")).toInt(), 80);
    EXPECT_EQ(stored.value(QStringLiteral("mobileSupport")).toBool(), true);
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("protectionPassword")));

    // No book is ever rendered at 0 dpi or at JPEG quality 0 from the defaults.
    const auto defaults = BWProjectConfig::readFromFile(path);
    ASSERT_TRUE(defaults);
    EXPECT_GT(defaults->pdfDPI(), 0u);
    EXPECT_GT(defaults->imageQuality(), 0u);
    EXPECT_LE(defaults->imageQuality(), 100u);
    // The 69.0 makes this a floating-point division; 69 / 255 in integers would be 0 and describe
    // black.
    EXPECT_EQ(defaults->windowColor(), Color::calibratedRGB(69.0 / 255, 69.0 / 255, 69.0 / 255));
    EXPECT_EQ(defaults->defaultLang(), QStringLiteral("English"));
    EXPECT_EQ(defaults->clickToZoom(), 1);
}

TEST_F(SettingsStorageTest, AFailedWriteLeavesTheRecordAsItWas)
{
    BWProject project;
    project.config()->setBookTitle(QStringLiteral("kept"));
    // The folder in between does not exist and saving does not make it, so the write fails and
    // says so in its result.
    EXPECT_FALSE(project.saveConfigWithFile(folder() + QStringLiteral("/missing/folder/book.bwcfg")));
    project.setPath(folder() + QStringLiteral("/not-made-yet"));
    project.saveConfig(); // the project copy cannot be written; nothing is reported
    EXPECT_EQ(project.config()->bookTitle(), QStringLiteral("kept"));
    // The global copy is written even though the project's copy fails, so one does not depend on
    // the other.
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
    // The first two identifiers share one folder, the third has its own.
    const Case cases[] = {
        {"com.bramwick", "/.local/share/Bramwick/project.config"},
        {"com.bramwick.professional", "/.local/share/Bramwick/project.config"},
        {"org.kestrova", "/.local/share/Kestrova/project.config"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        Bundle::setFolderForTesting(test::makeBundle(QString::fromLatin1(c.identifier)));
        // Removes the whole settings folder, so that its existence two lines on can only be the
        // work of pathForConfig. For "com.bramwick" that is .local/share/Bramwick below home,
        // which therefore must never be a user's real home.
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
    // The pointers are equal, so the project shares the record it is given and does not copy it;
    // later changes through either side are seen by both.
    EXPECT_EQ(project.config(), mine);
    // Null does not empty the project: it gets a different record, so code may use config()
    // without a check.
    project.setConfig(nullptr);
    ASSERT_TRUE(project.config());
    EXPECT_NE(project.config(), mine);
}
