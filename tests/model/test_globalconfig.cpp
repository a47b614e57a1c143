// The application-wide settings (user.cfg): where the file lies, what a new instance
// takes from the current book settings, what a file without keys gives, the stored
// keys and forms as another reader sees them, reset, unreadable files, and the FTP
// accounts' passwords, which go into the credential store and never into the file.
#include "model/globalconfig.h"
#include "model/projectconfig.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/credentials.h"

#include "entity_testing.h"
#include "settings_testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::archive;

namespace {

// Reads the environment on each call, and only the exact value "1" counts. An unset variable comes
// back as an empty string, so an ordinary run answers false and the password tests stay within the
// memory store.
bool realSecretServiceRun()
{
    return qEnvironmentVariable("BRAMWICK_TEST_SECRET_SERVICE") == QLatin1String("1");
}

// A current project in a folder of its own, no user.cfg and no instance at the start
// and at the end of each test.
class GlobalConfigTest : public test::PageObjectTest
{
protected:
    // The test credential store has to be in place before reset() is called, because reset() does
    // more than delete user.cfg: it also takes the web video key out of the store, as the last
    // test shows.
    void SetUp() override
    {
        PageObjectTest::SetUp();
        test::useTestCredentialStore();
        BWGlobalConfig::reset();
    }
    // Runs in the opposite order to SetUp(): the settings are reset while the base fixture's
    // surroundings still stand, and only then are those taken down.
    void TearDown() override
    {
        BWGlobalConfig::reset();
        PageObjectTest::TearDown();
    }

    // Goes through the fixture's own project pointer, not through BWShare, so it still reaches the
    // same book settings after a test has called BWShare::setProject(nullptr).
    BWProjectConfig &settings() { return *project->config(); }

    // Gives the book settings a link look of their own.
    void setLinkLook(const Color &over, const Color &out, float overOpacity, float outOpacity)
    {
        settings().setDefaultRollOverColor(over);
        settings().setDefaultRollOutColor(out);
        settings().setDefaultRollOverOpacity(overOpacity);
        settings().setDefaultRollOutOpacity(outOpacity);
        // The text is set only so that a test can tell it was not copied:
        // expectNewValuesBesidesTheLook() wants an empty link text, and this one would show up
        // there.
        settings().setDefaultLinkText(QStringLiteral("book settings' link text"));
    }

    // Puts bytes where user.cfg lies, as a file left by an earlier run.
    static void placeFile(const QByteArray &bytes)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with whatever lies at the path. The folder needs no preparation, because
        // pathForConfig() makes it.
        ASSERT_TRUE(test::writeFile(BWGlobalConfig::pathForConfig(), bytes));
    }

    // Reads user.cfg as at the start of a run.
    static BWGlobalConfigPtr readAsAtStart()
    {
        // The bytes must be fetched before reset(), which deletes the file along with the
        // instance. They are written back afterwards, so the next getInstance() has to build its
        // object from the file alone. With no file, or an empty one, nothing is put back and a new
        // instance with the current book settings' look results. Because reset() also clears the
        // web video key from the store, that key cannot be checked through this helper.
        const QByteArray bytes = test::readFile(BWGlobalConfig::pathForConfig());
        BWGlobalConfig::reset();
        if (!bytes.isEmpty())
            placeFile(bytes);
        return BWGlobalConfig::getInstance();
    }

    static BWFTPHostPtr account(const QString &name, const QString &address, const QString &user, int port)
    {
        auto host = std::make_shared<BWFTPHost>();
        host->setName(name);
        host->setAddress(address);
        host->setUserName(user);
        host->setPort(port);
        host->setUrl(QStringLiteral("http://") + address);
        host->setRemoteFolder(QStringLiteral("/books"));
        return host;
    }
};

// A record stored as the application-wide settings, with whatever keys the test writes.
QByteArray handWritten(std::function<void(KeyedArchiver &)> write,
                       const QString &className = QStringLiteral("BWGlobalConfig"))
{
    // The class name is a parameter so that a test can store a well-formed archive whose root is
    // of another class. An empty function is accepted for write too and gives a record without any
    // key.
    auto record = test::partial(className, std::move(write));
    KeyedArchiver archiver;
    archiver.encodeObject(QStringLiteral("root"), record);
    return archiver.finish(Format::Binary);
}

// Checks the values that a new instance has whatever the current project says. The colours and
// opacities are left to the caller, since they depend on the book settings.
void expectNewValuesBesidesTheLook(const BWGlobalConfig &config)
{
    EXPECT_EQ(config.defaultLinkText(), QStringLiteral(""));
    // QString compares a null string equal to an empty one, so the line before cannot tell them
    // apart. The difference matters here: a new instance has an empty text, while a file that
    // lacks the key gives a null one.
    EXPECT_FALSE(config.defaultLinkText().isNull());
    EXPECT_EQ(config.defaultLinkAction(), QStringLiteral("BWWeblinkAction"));
    EXPECT_EQ(config.defaultButtonAction(), QStringLiteral("BWWeblinkAction"));
    EXPECT_EQ(config.defaultWeblinkURL(), QStringLiteral("http://"));
    EXPECT_EQ(config.defaultWeblinkTarget(), QStringLiteral("_blank"));
    EXPECT_EQ(config.defaultGotoPageNumber(), 0);
    EXPECT_TRUE(config.ftpHosts().empty());
}

} // namespace

TEST_F(GlobalConfigTest, ANewInstanceTakesTheLinkLookOfTheCurrentBookSettings)
{
    // The two colours differ in colour space and alpha as well as in hue, so a mix-up of over and
    // out would show. The opacities 0.75 and 0.25 are exact in binary, which allows a plain
    // comparison of floats.
    const Color red = Color::calibratedRGB(1, 0, 0), green = Color::deviceRGB(0, 1, 0, 0.5);
    setLinkLook(red, green, 0.75f, 0.25f);

    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    EXPECT_EQ(config->defaultRollOverColor(), red);
    EXPECT_EQ(config->defaultRollOutColor(), green);
    EXPECT_EQ(config->defaultRollOverOpacity(), 0.75f);
    EXPECT_EQ(config->defaultRollOutOpacity(), 0.25f);
    // The link text is not taken from the book settings.
    expectNewValuesBesidesTheLook(*config);
    // The check comes after getInstance() and all the getters, so neither making the instance nor
    // reading from it may leave a file behind.
    EXPECT_FALSE(QFileInfo::exists(BWGlobalConfig::pathForConfig())) << "nothing is written before save()";

    // Without a current project the look stays empty.
    BWShare::setProject(nullptr);
    // Built directly and not through getInstance(), which would hand back the instance made above
    // with its red and green look.
    const BWGlobalConfig alone;
    EXPECT_FALSE(alone.defaultRollOverColor());
    EXPECT_FALSE(alone.defaultRollOutColor());
    EXPECT_EQ(alone.defaultRollOverOpacity(), 0.0f);
    EXPECT_EQ(alone.defaultRollOutOpacity(), 0.0f);
    expectNewValuesBesidesTheLook(alone);
}

TEST_F(GlobalConfigTest, TheInstanceStaysForTheRunAndChangesReachTheFileOnlyBySave)
{
    const BWGlobalConfigPtr first = BWGlobalConfig::getInstance();
    // Compares the pointers, not the contents: both calls must give the very same object, or a
    // change made through one holder would be lost to the others.
    EXPECT_EQ(BWGlobalConfig::getInstance(), first);
    first->setDefaultWeblinkURL(QStringLiteral("http://example.com/kept"));
    EXPECT_FALSE(QFileInfo::exists(BWGlobalConfig::pathForConfig()));

    ASSERT_TRUE(first->save());
    // readAsAtStart() drops the instance that was changed, so the address can only have come from
    // the file.
    EXPECT_EQ(readAsAtStart()->defaultWeblinkURL(), QStringLiteral("http://example.com/kept"));
}

TEST_F(GlobalConfigTest, TheFileLiesBesideTheGlobalBookSettings)
{
    struct Case
    {
        const char *identifier;
        const char *path;
    };
    // The folder follows from the bundle identifier, and two identifiers may share one: the first
    // two cases end in the same Bramwick folder.
    const Case cases[] = {
        {"com.bramwick", "/.local/share/Bramwick/user.cfg"},
        {"com.bramwick.professional", "/.local/share/Bramwick/user.cfg"},
        {"org.kestrova", "/.local/share/Kestrova/user.cfg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        Bundle::setFolderForTesting(test::makeBundle(QString::fromLatin1(c.identifier)));
        const QString expected = test::homeFolder() + QLatin1String(c.path);
        // The folder is removed first so that the existence check below means something. It is the
        // call of pathForConfig() on the next line that has to make it again.
        QDir(QFileInfo(expected).absolutePath()).removeRecursively();
        EXPECT_EQ(BWGlobalConfig::pathForConfig(), expected);
        EXPECT_TRUE(QFileInfo(expected).absoluteDir().exists()) << "the folder is made when the path is asked for";
        EXPECT_EQ(QFileInfo(BWGlobalConfig::pathForConfig()).absolutePath(),
                  QFileInfo(BWProject::pathForConfig()).absolutePath());
    }
}

TEST_F(GlobalConfigTest, AnotherReaderFindsTheKeysInOrderInTheirForms)
{
    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    // Only the roll-over colour is given a value. The roll-out colour stays empty and is expected
    // as "nil" below: a colour without a value is still written under its key, not left out.
    config->setDefaultRollOverColor(Color::calibratedRGB(1, 0, 0));
    config->setFtpHosts(
        {account(QStringLiteral("site"), QStringLiteral("ftp.example.com"), QStringLiteral("ann"), 21)});
    ASSERT_TRUE(config->save());

    const QJsonObject summary = test::settingsFileRecords(BWGlobalConfig::pathForConfig());
    EXPECT_EQ(summary[QStringLiteral("format")].toString(), QStringLiteral("binary"));
    EXPECT_EQ(summary[QStringLiteral("root")].toString(), QStringLiteral("BWGlobalConfig"));
    const test::StoredRecord stored = test::storedRecord(summary, QStringLiteral("BWGlobalConfig"));
    // The order of this table is part of the check. Entry i must be the i-th key of the record, so
    // a new or moved key in the archive means a change here at the same place.
    const std::pair<const char *, const char *> expected[] = {
        {"defaultRollOverOpacity", "real"},
        {"defaultRollOutOpacity", "real"},
        {"defaultRollOverColor", "colour"},
        {"defaultRollOutColor", "nil"},
        {"defaultLinkText", "string"},
        {"defaultLinkAction", "string"},
        {"defaultButtonAction", "string"},
        {"defaultWeblinkURL", "string"},
        {"defaultWeblinkTarget", "string"},
        {"defaultGotoPageNumber", "int"},
        {"ftpHosts", "list"},
    };
    // Has to stop the test on a mismatch, because the loop below indexes stored.keys by the
    // table's positions and would run past the end of a shorter list.
    ASSERT_EQ(stored.keys.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(stored.keys[qsizetype(i)], QString::fromLatin1(expected[i].first));
        EXPECT_EQ(stored.form(QString::fromLatin1(expected[i].first)), QString::fromLatin1(expected[i].second));
    }
    EXPECT_EQ(stored.value(QStringLiteral("defaultLinkAction")).toString(), QStringLiteral("BWWeblinkAction"));
    // The reader gives an object in a list by its class name, so this shows what kind of record is
    // stored and nothing about the account's own fields.
    EXPECT_EQ(stored.value(QStringLiteral("ftpHosts")).toArray().first().toString(), QStringLiteral("BWFTPHost"));
}

TEST_F(GlobalConfigTest, EveryFieldSurvivesSavingAndReading)
{
    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    // Each value differs from what a new instance holds, so a field that is skipped in saving or
    // reading cannot pass by luck. The opacities are sums of powers of two (0.625 is 5/8, 0.125 is
    // 1/8) and survive the trip exactly. The text has a character outside ASCII, the page number
    // is negative, and the second account has no user name.
    config->setDefaultRollOverOpacity(0.625f);
    config->setDefaultRollOutOpacity(0.125f);
    config->setDefaultRollOverColor(Color::calibratedRGB(0.5, 0.25, 0.125));
    config->setDefaultRollOutColor(Color::deviceWhite(0.75, 0.5));
    config->setDefaultLinkText(QStringLiteral("Weiter »"));
    config->setDefaultLinkAction(QStringLiteral("BWEmailAction"));
    config->setDefaultButtonAction(QStringLiteral("BWPlayVideoAction"));
    config->setDefaultWeblinkURL(QStringLiteral("https://example.com/a?b=c"));
    config->setDefaultWeblinkTarget(QStringLiteral("_self"));
    config->setDefaultGotoPageNumber(-3);
    config->setFtpHosts({account(QStringLiteral("one"), QStringLiteral("ftp.one.example"), QStringLiteral("ann"), 21),
                         account(QStringLiteral("two"), QStringLiteral("ftp.two.example"), QString(), 2121)});
    ASSERT_TRUE(config->save());

    const BWGlobalConfigPtr read = readAsAtStart();
    // If the old instance came back, all the comparisons below would hold the object against
    // itself and prove nothing.
    ASSERT_NE(read, config);
    EXPECT_EQ(read->defaultRollOverOpacity(), 0.625f);
    EXPECT_EQ(read->defaultRollOutOpacity(), 0.125f);
    EXPECT_EQ(read->defaultRollOverColor(), Color::calibratedRGB(0.5, 0.25, 0.125));
    EXPECT_EQ(read->defaultRollOutColor(), Color::deviceWhite(0.75, 0.5));
    EXPECT_EQ(read->defaultLinkText(), QStringLiteral("Weiter »"));
    EXPECT_EQ(read->defaultLinkAction(), QStringLiteral("BWEmailAction"));
    EXPECT_EQ(read->defaultButtonAction(), QStringLiteral("BWPlayVideoAction"));
    EXPECT_EQ(read->defaultWeblinkURL(), QStringLiteral("https://example.com/a?b=c"));
    EXPECT_EQ(read->defaultWeblinkTarget(), QStringLiteral("_self"));
    EXPECT_EQ(read->defaultGotoPageNumber(), -3);
    ASSERT_EQ(read->ftpHosts().size(), 2u);
    EXPECT_EQ(read->ftpHosts()[0]->name(), QStringLiteral("one"));
    EXPECT_EQ(read->ftpHosts()[0]->userName(), QStringLiteral("ann"));
    EXPECT_EQ(read->ftpHosts()[1]->address(), QStringLiteral("ftp.two.example"));
    EXPECT_EQ(read->ftpHosts()[1]->port(), 2121);
    EXPECT_EQ(read->ftpHosts()[1]->remoteFolder(), QStringLiteral("/books"));
}

TEST_F(GlobalConfigTest, AFileWithOnlyFtpAccountsGivesTheMissingValuesNotTheNewOnes)
{
    // Gives the book settings a look that a new instance would take over. The empty colours and
    // zero opacities expected below therefore show that reading a file does not fall back on the
    // book settings.
    setLinkLook(Color::calibratedRGB(1, 0, 0), Color::calibratedRGB(0, 0, 1), 0.5f, 0.5f);
    const auto host = account(QStringLiteral("site"), QStringLiteral("ftp.example.com"), QStringLiteral("ann"), 21);
    placeFile(handWritten(
        [&](KeyedArchiver &c) { c.encodeList(QStringLiteral("ftpHosts"), std::vector<BWFTPHostPtr>{host}); }));

    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    EXPECT_FALSE(config->defaultRollOverColor());
    EXPECT_FALSE(config->defaultRollOutColor());
    EXPECT_EQ(config->defaultRollOverOpacity(), 0.0f);
    EXPECT_EQ(config->defaultRollOutOpacity(), 0.0f);
    for (const QString &text : {config->defaultLinkText(), config->defaultLinkAction(), config->defaultButtonAction(),
                                config->defaultWeblinkURL(), config->defaultWeblinkTarget()})
        EXPECT_TRUE(text.isNull()) << text.toStdString();
    EXPECT_EQ(config->defaultGotoPageNumber(), 0);
    ASSERT_EQ(config->ftpHosts().size(), 1u);
    EXPECT_EQ(config->ftpHosts()[0]->address(), QStringLiteral("ftp.example.com"));

    // And a file without any key has no accounts either.
    placeFile(handWritten({}));
    EXPECT_TRUE(readAsAtStart()->ftpHosts().empty());
}

TEST_F(GlobalConfigTest, AnUnreadableFileGivesANewInstanceThatTheNextSaveReplaces)
{
    const Color red = Color::calibratedRGB(1, 0, 0);
    setLinkLook(red, red, 0.3f, 0.2f);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // The damaged list is given with its length, 12, because it contains a zero byte: eight bytes
    // of "bplist00" and four more. Without the length the array would end at that zero, after ten
    // bytes.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"text", QByteArray("defaultLinkAction = BWEmailAction\n")},
        {"damaged property list", QByteArray("bplist00\xff\xfe\x00\x01", 12)},
        {"archive of the book settings", handWritten(
                                             [](KeyedArchiver &c) {
                                                 // The archive itself is sound and even has a key of
                                                 // the right name, but its root is of another class.
                                                 // The value must not get through: the default action
                                                 // expected below is BWWeblinkAction.
                                                 c.encodeString(QStringLiteral("defaultLinkAction"),
                                                                QStringLiteral("BWEmailAction"));
                                             },
                                             QStringLiteral("BWProjectConfig"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before placeFile(), since reset() deletes user.cfg and would take the prepared
        // bytes with it. It also drops the instance of the previous case.
        BWGlobalConfig::reset();
        placeFile(c.bytes);
        const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
        // An unreadable file is treated like no file at all: the look comes from the book
        // settings. That differs from a readable file without keys, which gives an empty look.
        EXPECT_EQ(config->defaultRollOverColor(), red);
        EXPECT_EQ(config->defaultRollOutOpacity(), 0.2f);
        expectNewValuesBesidesTheLook(*config);

        ASSERT_TRUE(config->save());
        EXPECT_EQ(readAsAtStart()->defaultLinkAction(), QStringLiteral("BWWeblinkAction"));
    }
}

TEST_F(GlobalConfigTest, ResetDeletesTheFileAndTheNextInstanceFollowsTheBookSettingsOfThatMoment)
{
    const Color red = Color::calibratedRGB(1, 0, 0), blue = Color::calibratedRGB(0, 0, 1);
    setLinkLook(red, red, 0.5f, 0.5f);
    const BWGlobalConfigPtr before = BWGlobalConfig::getInstance();
    before->setDefaultLinkAction(QStringLiteral("BWGotoPageAction"));
    ASSERT_TRUE(before->save());

    // The book settings change after the instance has taken its look. Nothing links the two from
    // then on, so the old red stays until a reset.
    setLinkLook(blue, blue, 0.25f, 0.125f);
    EXPECT_EQ(BWGlobalConfig::getInstance()->defaultRollOverColor(), red) << "the instance stays until reset";

    BWGlobalConfig::reset();
    EXPECT_FALSE(QFileInfo::exists(BWGlobalConfig::pathForConfig()));
    const BWGlobalConfigPtr after = BWGlobalConfig::getInstance();
    // The test still holds the old instance in before, so its memory cannot have been reused and
    // different pointers do mean a different object.
    EXPECT_NE(after, before);
    EXPECT_EQ(after->defaultRollOverColor(), blue);
    EXPECT_EQ(after->defaultRollOutColor(), blue);
    EXPECT_EQ(after->defaultRollOverOpacity(), 0.25f);
    EXPECT_EQ(after->defaultRollOutOpacity(), 0.125f);
    // The action saved earlier was BWGotoPageAction. Getting the default back shows that reset()
    // discards both the instance and the stored value.
    EXPECT_EQ(after->defaultLinkAction(), QStringLiteral("BWWeblinkAction"));

    BWGlobalConfig::reset(); // without a file: nothing to delete, no complaint
    EXPECT_TRUE(BWGlobalConfig::getInstance());
}

TEST_F(GlobalConfigTest, AFailedSaveIsAnsweredButChangesNothing)
{
    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    config->setDefaultWeblinkTarget(QStringLiteral("_top"));
    // A folder where the file should be: it cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(BWGlobalConfig::pathForConfig()));
    // The failure is reported only through the return value. The instance keeps the changed
    // target, so a caller can try save() again without setting anything anew.
    EXPECT_FALSE(config->save());
    EXPECT_EQ(config->defaultWeblinkTarget(), QStringLiteral("_top"));
    QDir(BWGlobalConfig::pathForConfig()).removeRecursively();
}

// ---- the FTP accounts' passwords (also run against a real Secret Service) ----

TEST_F(GlobalConfigTest, FtpPasswordsStayOutOfTheFileAndComeBackFromTheStore)
{
    // The ö makes the password's UTF-8 and UTF-16 bytes differ, which is why both forms are looked
    // for in the file below.
    const QString secret = QStringLiteral("ftp-Pa55wört");
    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    auto host = account(QStringLiteral("site"), QStringLiteral("ftp.userconfig.example"), QStringLiteral("ann"), 2121);
    host->setPassword(secret);
    config->setFtpHosts({host});
    ASSERT_TRUE(config->save());

    const QByteArray bytes = test::readFile(BWGlobalConfig::pathForConfig());
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    // A binary property list keeps text outside ASCII as UTF-16 with the high byte first, so the
    // UTF-8 search alone would miss a password written there. The ö, U+00F6, becomes the bytes 00
    // F6 here, while its UTF-8 form is C3 B6.
    QByteArray utf16be;
    for (const QChar ch : secret)
        utf16be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xff));
    EXPECT_FALSE(bytes.contains(utf16be));
    const test::StoredRecord stored =
        test::storedRecord(test::settingsFileRecords(BWGlobalConfig::pathForConfig()), QStringLiteral("BWFTPHost"));
    // Guards the next check: if no BWFTPHost record were found, the absence of a password field in
    // it would say nothing.
    EXPECT_FALSE(stored.keys.isEmpty());
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("password")));

    // Against a real Secret Service the next run finds the password in the keyring; the
    // memory store ends with the run, so there only a reading in the same run is asked.
    if (realSecretServiceRun())
        credentials::resetForTesting();
    const BWGlobalConfigPtr read = readAsAtStart();
    ASSERT_EQ(read->ftpHosts().size(), 1u);
    EXPECT_EQ(read->ftpHosts()[0]->password(), secret);
}

TEST_F(GlobalConfigTest, AnOldFilesFtpPasswordMovesToTheStoreAtTheNextSave)
{
    // Writes the account key by key, because saving a BWFTPHost the usual way leaves the password
    // out and could not produce such a file.
    placeFile(handWritten([](KeyedArchiver &c) {
        auto old = test::partial(QStringLiteral("BWFTPHost"), [](KeyedArchiver &h) {
            h.encodeString(QStringLiteral("name"), QStringLiteral("old site"));
            h.encodeString(QStringLiteral("address"), QStringLiteral("ftp.old-file.example"));
            h.encodeString(QStringLiteral("password"), QStringLiteral("written-long-ago"));
            h.encodeString(QStringLiteral("userName"), QStringLiteral("bob"));
        });
        c.encodeObjectList(QStringLiteral("ftpHosts"), {old});
    }));
    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    ASSERT_EQ(config->ftpHosts().size(), 1u);
    const BWFTPHostPtr host = config->ftpHosts()[0];
    // Reading the file puts the password into the account in memory only. The lookup that follows
    // shows that the store is not touched until save().
    EXPECT_EQ(host->password(), QStringLiteral("written-long-ago"));
    EXPECT_FALSE(credentials::lookup(host->credentialService(), host->credentialAccount())) << "not before the save";

    ASSERT_TRUE(config->save());
    // One search is enough here: the password is plain ASCII, which a binary property list stores
    // with one byte for each character.
    EXPECT_FALSE(test::readFile(BWGlobalConfig::pathForConfig()).contains("written-long-ago"));
    const test::StoredRecord stored =
        test::storedRecord(test::settingsFileRecords(BWGlobalConfig::pathForConfig()), QStringLiteral("BWFTPHost"));
    EXPECT_FALSE(stored.fields.contains(QStringLiteral("password")));
    // The lookup is compared with the text directly, so an answer without a value fails as well as
    // a wrong one.
    EXPECT_EQ(credentials::lookup(host->credentialService(), host->credentialAccount()),
              QStringLiteral("written-long-ago"));
    EXPECT_EQ(readAsAtStart()->ftpHosts()[0]->password(), QStringLiteral("written-long-ago"));
}

TEST_F(GlobalConfigTest, TheWebVideoKeyStaysOutOfTheFileAndComeBackFromTheStore)
{
    const QString key = QStringLiteral("AIzaUserKey-0123456789_abcdefghijklmno");
    const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
    EXPECT_EQ(config->webVideoKey(), QString()) << "none is set at first";
    // The key is given with blanks before it and a line break after it, as pasted text may have.
    // The setter strips both, so the getter and later the store have the bare key.
    config->setWebVideoKey(QStringLiteral("  ") + key + QStringLiteral("\n"));
    EXPECT_EQ(config->webVideoKey(), key);
    // The entry is filed under the path of user.cfg as its account. A different path means a
    // different entry, so the lookup must use the same pathForConfig() as save().
    EXPECT_FALSE(credentials::lookup(QStringLiteral("web video key"), BWGlobalConfig::pathForConfig()))
        << "not before the save";
    ASSERT_TRUE(config->save());
    // The path and the key are both read while the first instance is still in use. No reset() may
    // come before the check below, because it would remove the entry that is looked for.
    EXPECT_FALSE(test::readFile(BWGlobalConfig::pathForConfig()).contains(key.toUtf8()));
    EXPECT_EQ(credentials::lookup(QStringLiteral("web video key"), BWGlobalConfig::pathForConfig()), key);
    if (realSecretServiceRun())
        credentials::resetForTesting();
    // A new run's instance, read from the file, finds it in the store.
    EXPECT_EQ(BWGlobalConfig::fromArchiveData(test::readFile(BWGlobalConfig::pathForConfig()))->webVideoKey(), key);

    // Cleared, it goes from the store; restoring the defaults takes it too.
    BWGlobalConfig::getInstance()->setWebVideoKey(QString());
    // An empty key is not stored as an empty entry: save() removes the entry, and the lookup has
    // no value afterwards. As with setting a key, the setter alone does not reach the store.
    ASSERT_TRUE(BWGlobalConfig::getInstance()->save());
    EXPECT_FALSE(credentials::lookup(QStringLiteral("web video key"), BWGlobalConfig::pathForConfig()));
    // The key is set and saved once more so that reset() has an entry to take away. Without this
    // the last check would pass on a store that was already empty.
    BWGlobalConfig::getInstance()->setWebVideoKey(key);
    ASSERT_TRUE(BWGlobalConfig::getInstance()->save());
    BWGlobalConfig::reset();
    EXPECT_EQ(BWGlobalConfig::getInstance()->webVideoKey(), QString());
}
