// The records nested in the book settings: issues library nodes, advertising pictures
// and FTP accounts, with their archive keys and fallbacks; an account's password goes
// through the credential store and never into the file.
#include "model/ftphost.h"
#include "model/issues.h"
#include "model/projectconfig.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/credentials.h"

#include "settings_testing.h"
#include "support/testenv.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::archive;

namespace {

// The reader finds a class by the name stored in the archive. The project settings register the
// classes nested in them too, so this one registration serves the issues, banner and account
// records alike.
ClassRegistry settingsClasses()
{
    ClassRegistry registry;
    BWProjectConfig::registerArchiveClasses(registry);
    return registry;
}

// A record of the given class name holding only what the test writes.
class HandWritten : public Coding
{
public:
    // This name is what goes into the archive, so reading it back creates the real class
    // registered under that name, not a HandWritten.
    QString className;
    // May be left empty; the record then has a class name and no keys, which is how the tests
    // reach the fallbacks for absent keys.
    std::function<void(KeyedArchiver &)> write;
    QString archiveClassName() const override { return className; }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        if (write)
            write(c);
    }
    // Stays empty because this type is used for writing only.
    void initWithCoder(KeyedUnarchiver &) override {}
};

// The key "root" has to match the one readRoot asks for. For an FTP account, writing has a side
// effect as well: a known password goes to the credential store, and some tests call this for that
// alone.
QByteArray archiveOf(const CodingPtr &root)
{
    KeyedArchiver archiver;
    archiver.encodeObject(QStringLiteral("root"), root);
    return archiver.finish(Format::Binary);
}

template<class T>
std::shared_ptr<T> readRoot(const QByteArray &data)
{
    KeyedUnarchiver unarchiver(data, settingsClasses());
    return unarchiver.decodeObjectOfClass<T>(QStringLiteral("root"));
}

// The class name must be the one T is registered under, since the record is written as HandWritten
// and read as T.
template<class T>
std::shared_ptr<T> readHandWritten(const QString &className, std::function<void(KeyedArchiver &)> write = {})
{
    auto record = std::make_shared<HandWritten>();
    record->className = className;
    record->write = std::move(write);
    return readRoot<T>(archiveOf(record));
}

// The page address ends in the title, so a test can tell from the address which node it reached.
BWIssuesItemPtr issue(const QString &title, std::vector<BWIssuesItemPtr> children = {})
{
    auto item = std::make_shared<BWIssuesItem>();
    item->setTitle(title);
    item->setPageURL(QStringLiteral("http://example.com/") + title);
    item->setChildren(std::move(children));
    return item;
}

// "title(child, child(...))" of a tree, to compare trees in one line.
QString outline(const BWIssuesItem &item)
{
    QStringList children;
    // Each child is outlined in full before it is joined, so nesting shows as nested brackets; a
    // leaf yields its bare title. Node 2023 with two leaves gives "2023(Nov, Dec)".
    for (const auto &c : item.children())
        children << outline(*c);
    return item.title()
           + (children.isEmpty() ? QString()
                                 : QLatin1Char('(') + children.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

class FtpHostTest : public ::testing::Test
{
protected:
    // Runs before each test body, because both writing and reading an account can reach the
    // credential store.
    void SetUp() override { test::useTestCredentialStore(); }

    // A server name of this test alone: entries in a real keyring outlive the test.
    QString server(const QString &domain = QStringLiteral("example.com")) const
    {
        return QStringLiteral("ftp-%1.%2").arg(m_id, domain);
    }
    // The Id128 form is plain hex digits without braces or dashes, so its first 12 fit in a server
    // name. The value is fixed for the life of the fixture: server() gives the same name on each
    // call within a test, and an entry written under it can be found again.
    const QString m_id = QUuid::createUuid().toString(QUuid::Id128).left(12);

    // An archive of an account as another reader sees it.
    static test::StoredRecord storedHost(const QByteArray &archive)
    {
        // The archive goes through a real file because the record reader takes a path.
        const QString path = test::makeTempFolder(QStringLiteral("host")) + QStringLiteral("/host.archive");
        // This is EXPECT and not ASSERT because the function returns a value, and a failing ASSERT
        // would need a plain return.
        EXPECT_TRUE(test::writeFile(path, archive));
        return test::storedRecord(test::settingsFileRecords(path), QStringLiteral("BWFTPHost"));
    }

    // The password is deliberately left unset. That differs from an empty one: when the account is
    // written, unset leaves a stored entry alone and empty removes it.
    static BWFTPHostPtr account(const QString &address, const QString &user, int port = 21)
    {
        auto host = std::make_shared<BWFTPHost>();
        host->setName(QStringLiteral("site"));
        host->setAddress(address);
        host->setUserName(user);
        host->setPort(port);
        return host;
    }
};

} // namespace

// A node built in code starts with placeholder texts, but one read from a record without keys has
// null strings: the placeholders must not come back as if they had been saved.
TEST(BWIssuesItem, NewNodeAndNodeWithoutKeys)
{
    const BWIssuesItem fresh;
    EXPECT_EQ(fresh.title(), QStringLiteral("issues title"));
    EXPECT_EQ(fresh.pageURL(), QStringLiteral("issues URL"));
    EXPECT_TRUE(fresh.children().empty());

    const auto read = readHandWritten<BWIssuesItem>(QStringLiteral("BWIssuesItem"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->title().isNull());
    EXPECT_TRUE(read->pageURL().isNull());
    EXPECT_TRUE(read->children().empty());
}

TEST(BWIssuesItem, ThreeLevelTreeKeepsItsOrder)
{
    const auto root =
        issue(QStringLiteral("library"),
              {issue(QStringLiteral("2023"), {issue(QStringLiteral("Nov")), issue(QStringLiteral("Dec"))}),
               issue(QStringLiteral("2024"), {issue(QStringLiteral("Jan"))}), issue(QStringLiteral("extra"))});
    const auto read = readRoot<BWIssuesItem>(archiveOf(root));
    ASSERT_TRUE(read);
    EXPECT_EQ(outline(*read), QStringLiteral("library(2023(Nov, Dec), 2024(Jan), extra)"));
    // Follows the path library, 2023, Dec, to show that addresses travel with their nodes and not
    // just the titles.
    EXPECT_EQ(read->children()[0]->children()[1]->pageURL(), QStringLiteral("http://example.com/Dec"));
}

TEST(BWAdBanner, NewBannerBannerWithoutKeysAndCopies)
{
    const BWAdBanner fresh;
    EXPECT_EQ(fresh.imageFile(), QStringLiteral(""));
    // A null QString compares equal to an empty one, so the comparison above would pass for both;
    // this line settles that a new banner has an empty, non-null name.
    EXPECT_FALSE(fresh.imageFile().isNull());
    EXPECT_EQ(fresh.url(), QStringLiteral(""));
    EXPECT_EQ(fresh.duration(), 5u);

    const auto read = readHandWritten<BWAdBanner>(QStringLiteral("BWAdBanner"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->imageFile().isNull());
    EXPECT_TRUE(read->url().isNull());
    // An absent duration reads as 0, not as the 5 of a new banner.
    EXPECT_EQ(read->duration(), 0u);

    auto banner = std::make_shared<BWAdBanner>();
    banner->setImageFile(QStringLiteral("/p/ad.gif"));
    banner->setUrl(QStringLiteral("http://example.com"));
    banner->setDuration(12);
    const auto copy = banner->copy();
    // Only the copy is changed: the original must still say 12, which shows that the two share no
    // state.
    copy->setDuration(1);
    EXPECT_EQ(banner->duration(), 12u);
    EXPECT_EQ(copy->imageFile(), banner->imageFile());

    const auto again = readRoot<BWAdBanner>(archiveOf(banner));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->imageFile(), QStringLiteral("/p/ad.gif"));
    EXPECT_EQ(again->url(), QStringLiteral("http://example.com"));
    EXPECT_EQ(again->duration(), 12u);
}

TEST_F(FtpHostTest, NewAccountAndAccountWithoutPortOrFolder)
{
    const BWFTPHost fresh;
    EXPECT_EQ(fresh.remoteFolder(), QStringLiteral("/"));
    EXPECT_EQ(fresh.port(), 21);
    EXPECT_TRUE(fresh.name().isNull());
    EXPECT_TRUE(fresh.password().isNull());

    // Unlike the issues node and the banner, an account read without these keys gets the values of
    // a new one: port 21 and folder "/". The login has no such fallback and stays null.
    const auto read = readHandWritten<BWFTPHost>(QStringLiteral("BWFTPHost"), [server = server()](KeyedArchiver &c) {
        c.encodeString(QStringLiteral("name"), QStringLiteral("site"));
        c.encodeString(QStringLiteral("address"), server);
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->port(), 21);
    EXPECT_EQ(read->remoteFolder(), QStringLiteral("/"));
    EXPECT_TRUE(read->userName().isNull());
    EXPECT_TRUE(read->password().isNull());
}

TEST_F(FtpHostTest, KeysInOrderWithoutThePassword)
{
    auto host = account(server(), QStringLiteral("anna"), 2121);
    host->setUrl(QStringLiteral("http://www.example.com"));
    host->setRemoteFolder(QStringLiteral("/htdocs"));
    host->setPassword(QStringLiteral("ftp-secret-1"));
    const test::StoredRecord stored = storedHost(archiveOf(host));
    // The order is part of the expectation, as is the absence of a password key.
    EXPECT_EQ(stored.keys, QStringList({"name", "address", "userName", "url", "remoteFolder", "port"}));
    EXPECT_EQ(stored.form(QStringLiteral("port")), QStringLiteral("number(int)"));
    EXPECT_EQ(stored.value(QStringLiteral("port")).toInt(), 2121);
    // Searches the raw bytes, so the password would be noticed under another key or inside another
    // value too.
    EXPECT_FALSE(archiveOf(host).contains("ftp-secret-1"));

    const auto read = readRoot<BWFTPHost>(archiveOf(host));
    ASSERT_TRUE(read);
    // The archive holds no password, so this value can only have come from the credential store.
    EXPECT_EQ(read->password(), QStringLiteral("ftp-secret-1"));
    EXPECT_EQ(read->url(), QStringLiteral("http://www.example.com"));
    EXPECT_EQ(read->remoteFolder(), QStringLiteral("/htdocs"));
}

TEST_F(FtpHostTest, APasswordInAnOldFileStaysUsableAndLeavesTheFile)
{
    // The lambda is called on the spot to build the record. Its keys come in another order than
    // the writer uses, with the password ahead of the login, so reading must not depend on key
    // order.
    const QByteArray old = archiveOf([this] {
        auto record = std::make_shared<HandWritten>();
        record->className = QStringLiteral("BWFTPHost");
        record->write = [server = server()](KeyedArchiver &c) {
            c.encodeString(QStringLiteral("name"), QStringLiteral("old"));
            c.encodeString(QStringLiteral("address"), QStringLiteral("ftp://") + server);
            c.encodeString(QStringLiteral("url"), QStringLiteral("http://old.example.com"));
            c.encodeString(QStringLiteral("password"), QStringLiteral("kept-from-before"));
            c.encodeString(QStringLiteral("userName"), QStringLiteral("bob"));
            c.encodeNumberInt(QStringLiteral("port"), 2100);
        };
        return record;
    }());
    const auto read = readRoot<BWFTPHost>(old);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->password(), QStringLiteral("kept-from-before"));

    const QByteArray saved = archiveOf(read);
    EXPECT_FALSE(saved.contains("kept-from-before"));
    EXPECT_FALSE(storedHost(saved).fields.contains(QStringLiteral("password")));
    const auto again = readRoot<BWFTPHost>(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->password(), QStringLiteral("kept-from-before"));
}

TEST_F(FtpHostTest, PasswordEntriesFollowServerPortAndLogin)
{
    auto host = account(server(), QStringLiteral("anna"));
    host->setPassword(QStringLiteral("first"));
    archiveOf(host); // writing the account keeps its password

    struct Case
    {
        const char *what;
        std::function<void(KeyedArchiver &)> write;
        QString expected; // null: no password
    };
    // The returned lambda captures by value, since it runs long after this call has ended. It
    // writes no password, so whatever the reader returns comes from the store.
    const auto hostKeys = [](const QString &address, const QString &user, int port) {
        return [=](KeyedArchiver &c) {
            c.encodeString(QStringLiteral("address"), address);
            c.encodeString(QStringLiteral("userName"), user);
            c.encodeNumberInt(QStringLiteral("port"), port);
        };
    };
    const Case cases[] = {
        {"same account", hostKeys(server(), QStringLiteral("anna"), 21), QStringLiteral("first")},
        {"address spelled with ftp:// and a slash",
         hostKeys(QStringLiteral("ftp://") + server().toUpper() + QStringLiteral("/"), QStringLiteral("anna"), 21),
         QStringLiteral("first")},
        {"another login", hostKeys(server(), QStringLiteral("bob"), 21), QString()},
        {"another port", hostKeys(server(), QStringLiteral("anna"), 2121), QString()},
        {"another server", hostKeys(server(QStringLiteral("example.org")), QStringLiteral("anna"), 21), QString()},
    };
    // Server, port and login must all match the stored entry. The scheme, letter case and a
    // trailing slash in the address do not count, so the second case still finds "first".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = readHandWritten<BWFTPHost>(QStringLiteral("BWFTPHost"), c.write);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->password(), c.expected);
        // Needed beside the comparison because null and empty strings compare equal; an account
        // without an entry must report null.
        EXPECT_EQ(read->password().isNull(), c.expected.isNull());
    }
}

TEST_F(FtpHostTest, AnEmptiedPasswordRemovesTheEntryAnUnknownOneLeavesIt)
{
    auto host = account(server(QStringLiteral("example.net")), QStringLiteral("carl"));
    host->setPassword(QStringLiteral("s1"));
    archiveOf(host);

    // Same server, login and port as the first account, so both share one entry. Writing this one
    // must not wipe "s1" merely because it does not know the password.
    auto unknown = account(server(QStringLiteral("example.net")), QStringLiteral("carl")); // password never given
    const auto readBack = readRoot<BWFTPHost>(archiveOf(unknown));
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->password(), QStringLiteral("s1"));

    // Empty but not null: this means the user cleared the password, and the next write deletes the
    // entry.
    host->setPassword(QStringLiteral(""));
    const auto emptied = readRoot<BWFTPHost>(archiveOf(host));
    ASSERT_TRUE(emptied);
    EXPECT_TRUE(emptied->password().isEmpty());
    // Asks the store directly, since an empty password on the account read back would not prove
    // that the entry is gone.
    EXPECT_FALSE(credentials::lookup(host->credentialService(), host->credentialAccount()));
}

TEST_F(FtpHostTest, CopyIsSeparateAndHasAFolder)
{
    auto host = account(server(), QStringLiteral("anna"), 990);
    host->setUrl(QStringLiteral("http://example.com"));
    host->setPassword(QStringLiteral("pw"));
    // The null folder is set on the original to show that copy() replaces it with "/".
    host->setRemoteFolder(QString());
    const auto copy = host->copy();
    EXPECT_EQ(copy->remoteFolder(), QStringLiteral("/"));
    EXPECT_EQ(copy->name(), host->name());
    EXPECT_EQ(copy->address(), host->address());
    EXPECT_EQ(copy->url(), host->url());
    EXPECT_EQ(copy->userName(), host->userName());
    // No archive is written in this test, so the password has to be carried over by copy() itself.
    EXPECT_EQ(copy->password(), QStringLiteral("pw"));
    EXPECT_EQ(copy->port(), 990);
    copy->setPort(21);
    EXPECT_EQ(host->port(), 990);
}
