// The account window, the account editor, the remote folder browser, the new-folder dialog
// and the upload's progress and result, driven without widgets; the FTP server is real and
// on 127.0.0.1, the answers of dialogs are scripted.
#include "upload/ftpaccounts.h"
#include "upload/ftpfolderselect.h"
#include "upload/ftpuploadprogress.h"

#include "model/globalconfig.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "platform/credentials.h"
#include "platform/ui.h"

#include "ftpserver.h"
#include "ftptesting.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

using bw::test::FtpServer;
using bw::test::waitUntil;

namespace {

// User name, password and remote folder stay as a new host has them. Without a user name the test
// server sees an anonymous login, which the test of a failed folder creation depends on.
BWFTPHostPtr makeHost(const QString &name, const QString &address = QStringLiteral("127.0.0.1"), int port = 21)
{
    auto host = std::make_shared<BWFTPHost>();
    host->setName(name);
    host->setAddress(address);
    host->setPort(port);
    return host;
}

// The server has to be running already, because its port is read here.
BWFTPHostPtr serverHost(const FtpServer &server, const QString &remoteFolder = QStringLiteral("/"))
{
    auto host = makeHost(QStringLiteral("test server"), QStringLiteral("127.0.0.1"), server.port());
    host->setUserName(FtpServer::user());
    host->setPassword(FtpServer::password());
    host->setRemoteFolder(remoteFolder);
    return host;
}

// Keeps the order of the listing, so an index found in the result can be handed to enterFolder().
QStringList names(const QList<bw::ftp::RemoteFile> &files)
{
    QStringList list;
    for (const bw::ftp::RemoteFile &file : files)
        list.append(file.name);
    return list;
}

// Alerts add up over a whole test, oldest first. A later step therefore sees those of earlier
// steps too and has to count them in.
QStringList alertTexts(const bw::ui::ScriptedUi &ui)
{
    QStringList texts;
    for (const bw::ui::Alert &alert : ui.alerts())
        texts.append(alert.messageText);
    return texts;
}

// A project of its own with fresh book settings saved in its folder, and fresh user settings.
class AccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the credential store first, so that no password kept by an earlier test can turn
        // up for a host of this one.
        bw::credentials::resetForTesting();
        project = std::make_shared<BWProject>();
        project->setPath(bw::test::makeTempFolder(QStringLiteral("accounts")) + QStringLiteral("/Book"));
        // The folder has to exist before any account is changed, since the book settings are saved
        // into it.
        QDir().mkpath(project->path());
        project->setConfig(std::make_shared<BWProjectConfig>());
        user = std::make_shared<BWGlobalConfig>();
    }

    // The book settings as the book's folder holds them now.
    BWProjectConfigPtr savedBookSettings() const
    {
        // Reads the file anew on each call, so a check made through it sees what was saved and not
        // merely what is in memory.
        return BWProjectConfig::readFromFile(project->path() + QStringLiteral("/project.config"));
    }

    std::shared_ptr<BWProject> project;
    BWGlobalConfigPtr user;
    bw::ui::ScriptedUi ui;
    // Declared after ui because it is built from it. Members go in reverse order, so the scope
    // ends while ui still exists.
    bw::ui::CurrentScope scope{ui};
};

} // namespace

// The last index is kept in the book settings even when the list comes from the user settings, so
// it can point outside the list and has to be brought into range.
TEST_F(AccountsTest, ListComesFromUserSettingsElseBookSettingsElseADefaultHostAndTheLastIndexIsClamped)
{
    struct Case
    {
        int userHosts;
        int bookHosts;
        int lastHostIndex;
        BWFTPUpload::Source source;
        QString firstName;
        int selected;
    };
    // With three user accounts a last index of 5 becomes 2 and -4 becomes 0. With two book
    // accounts 7 becomes 1. The first row fills both lists to show that the user settings win.
    const QList<Case> cases = {
        {3, 2, 1, BWFTPUpload::Source::UserSettings, QStringLiteral("user 0"), 1},
        {3, 0, 5, BWFTPUpload::Source::UserSettings, QStringLiteral("user 0"), 2},
        {3, 2, -4, BWFTPUpload::Source::UserSettings, QStringLiteral("user 0"), 0},
        {0, 2, 7, BWFTPUpload::Source::BookSettings, QStringLiteral("book 0"), 1},
        {0, 0, 3, BWFTPUpload::Source::DefaultHost, QStringLiteral("default host"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("user %1, book %2, last %3")
                         .arg(c.userHosts)
                         .arg(c.bookHosts)
                         .arg(c.lastHostIndex)
                         .toStdString());
        std::vector<BWFTPHostPtr> userHosts, bookHosts;
        for (int i = 0; i < c.userHosts; ++i)
            userHosts.push_back(makeHost(QStringLiteral("user %1").arg(i)));
        for (int i = 0; i < c.bookHosts; ++i)
            bookHosts.push_back(makeHost(QStringLiteral("book %1").arg(i)));
        user->setFtpHosts(userHosts);
        project->config()->setFtpHosts(bookHosts);
        project->config()->setLastHostIndex(c.lastHostIndex);

        // Made only after the settings are filled, because the window is checked for its source
        // and selection straight after construction.
        BWFTPUpload window(project, user);
        EXPECT_EQ(window.source(), c.source);
        ASSERT_FALSE(window.hosts().empty());
        EXPECT_EQ(window.hosts().front()->name(), c.firstName);
        EXPECT_EQ(window.selectedIndex(), c.selected);
        if (c.source == BWFTPUpload::Source::DefaultHost) {
            ASSERT_EQ(window.hosts().size(), 1u);
            EXPECT_TRUE(window.hosts().front()->address().isEmpty());
            EXPECT_EQ(window.hosts().front()->remoteFolder(), QStringLiteral("/"));
        }
        // The list is the very list of the settings it came from.
        if (c.source == BWFTPUpload::Source::UserSettings) {
            // Compares addresses, not contents. An equal copy would fail, and accounts added in
            // the window would then not reach the settings.
            EXPECT_EQ(&window.hosts(), &user->ftpHosts());
        } else if (c.source == BWFTPUpload::Source::BookSettings) {
            EXPECT_EQ(&window.hosts(), &project->config()->ftpHosts());
        }
    }
}

TEST_F(AccountsTest, AddEditChooseAndRemoveAccountsSaveTheBookSettingsAndClosingSavesTheUserSettings)
{
    user->setFtpHosts({makeHost(QStringLiteral("first"))});
    BWFTPUpload window(project, user);

    // A name without an address is refused; the editor is then closed without OK.
    ui.planModal(0, [](bw::ui::ModalWindow &w) {
        // The cast to a reference throws when another kind of window opens, so the plan cannot go
        // on with the wrong one.
        auto &editor = dynamic_cast<BWFTPHostEdit &>(w);
        EXPECT_EQ(editor.title(), QStringLiteral("Add FTP Account"));
        int focused = 0;
        QObject::connect(&editor, &BWFTPHostEdit::focusAddress, [&] { ++focused; });
        // The name is checked before the address. This first try fails on the name and the second,
        // with a name given, on the address, so focusAddress is sent once for two refusals.
        editor.ok();
        editor.host()->setName(QStringLiteral("half"));
        editor.ok();
        EXPECT_EQ(focused, 1);
        EXPECT_EQ(editor.resultCode(), 0);
    });
    window.addHost();
    EXPECT_EQ(alertTexts(ui),
              (QStringList{QStringLiteral("please input FTP name"), QStringLiteral("please input FTP address")}));
    EXPECT_EQ(window.hosts().size(), 1u);
    ASSERT_TRUE(savedBookSettings()); // saved either way

    ui.planModal(1, [](bw::ui::ModalWindow &w) {
        auto &editor = dynamic_cast<BWFTPHostEdit &>(w);
        editor.host()->setName(QStringLiteral("site"));
        editor.host()->setAddress(QStringLiteral("ftp.example.org"));
        editor.host()->setUserName(QStringLiteral("me"));
        editor.host()->setPassword(QStringLiteral("pw-in-the-store"));
        editor.ok();
        EXPECT_EQ(editor.resultCode(), 1);
    });
    window.addHost();
    ASSERT_EQ(user->ftpHosts().size(), 2u); // the user settings' own list grew
    // The new account is selected at once, which is why the fields below show its address.
    EXPECT_EQ(window.selectedIndex(), 1);
    EXPECT_EQ(window.field(BWFTPUpload::Field::Address), QStringLiteral("ftp.example.org"));

    // Account 1 is already selected, so going to 0 and back makes both saves visible as a change
    // in the file.
    window.selectHost(0);
    EXPECT_EQ(savedBookSettings()->lastHostIndex(), 0);
    window.selectHost(1);
    EXPECT_EQ(savedBookSettings()->lastHostIndex(), 1);

    // Edits act at once and stay even when the editor is left without OK.
    ui.planModal(0, [](bw::ui::ModalWindow &w) {
        // The lambda never calls ok(). The change still arrives because the editor works on the
        // host in the list and not on a copy.
        auto &editor = dynamic_cast<BWFTPHostEdit &>(w);
        EXPECT_EQ(editor.title(), QStringLiteral("Edit FTP Account"));
        editor.host()->setRemoteFolder(QStringLiteral("/www"));
    });
    window.edit();
    EXPECT_EQ(user->ftpHosts()[1]->remoteFolder(), QStringLiteral("/www"));
    // The accounts belong to the user settings, yet the book's file receives the whole list as
    // well.
    ASSERT_EQ(savedBookSettings()->ftpHosts().size(), 2u);
    EXPECT_EQ(savedBookSettings()->ftpHosts()[1]->remoteFolder(), QStringLiteral("/www"));

    window.windowWillClose();
    // The raw bytes are kept next to the parsed settings, because only they can show that the
    // password was not written.
    const QByteArray file = bw::test::readFile(BWGlobalConfig::pathForConfig());
    const BWGlobalConfigPtr saved = BWGlobalConfig::fromArchiveData(file);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->ftpHosts().size(), 2u);
    EXPECT_EQ(saved->ftpHosts()[1]->name(), QStringLiteral("site"));
    // The password is in the credential store, not in the file.
    EXPECT_FALSE(file.contains("pw-in-the-store"));
    // Getting the password back after loading proves that it was stored elsewhere and not simply
    // dropped.
    EXPECT_EQ(saved->ftpHosts()[1]->password(), QStringLiteral("pw-in-the-store"));

    // The first call removes the selected account and leaves another selected, so the second can
    // empty the list. The index is then -1, and the book's file follows.
    window.removeHost();
    window.removeHost();
    EXPECT_TRUE(window.hosts().empty());
    EXPECT_EQ(window.selectedIndex(), -1);
    EXPECT_TRUE(savedBookSettings()->ftpHosts().empty());
    window.removeHost(); // nothing left to remove

    // With the list empty the fields make the account.
    window.setField(BWFTPUpload::Field::Address, QStringLiteral("ftp.typed.org"));
    window.setField(BWFTPUpload::Field::UserName, QStringLiteral("typed"));
    window.setField(BWFTPUpload::Field::Password, QStringLiteral("pw"));
    window.setField(BWFTPUpload::Field::WebAddress, QStringLiteral("typed.org"));
    window.setField(BWFTPUpload::Field::Port, QStringLiteral("2121"));
    // The port typed as text arrives as a number, and the remote folder, which no field was given
    // for, becomes "/".
    const BWFTPHostPtr typed = window.hostFromFields();
    EXPECT_EQ(typed->address(), QStringLiteral("ftp.typed.org"));
    EXPECT_EQ(typed->userName(), QStringLiteral("typed"));
    EXPECT_EQ(typed->url(), QStringLiteral("typed.org"));
    EXPECT_EQ(typed->remoteFolder(), QStringLiteral("/"));
    EXPECT_EQ(typed->port(), 2121);
    // A window that never opened would leave the checks in its lambda unrun, and only this line
    // would tell.
    EXPECT_TRUE(ui.allPlansUsed());
}

TEST_F(AccountsTest, BrowserEntersGoesBackAndMakesFoldersAndEveryListingBecomesTheRemoteFolder)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    QDir().mkpath(server.root() + QStringLiteral("/images"));
    QDir().mkpath(server.root() + QStringLiteral("/www/old"));
    bw::test::writeFile(server.root() + QStringLiteral("/readme.txt"), "r");
    // The remote folder starts empty, so the "/" found in it later can only have come from the
    // first listing.
    const BWFTPHostPtr host = serverHost(server, QString());

    BWFTPFolderSelect browser;
    // Returns before the listing is there. canChangeFolder() is false while the browser is busy
    // and true again when it is done, with success or without, so each step below waits for it.
    browser.setHost(host);
    EXPECT_FALSE(browser.canChangeFolder());
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    EXPECT_EQ(browser.path(), QStringLiteral("/"));
    // Sorted because the test does not count on the server's order. "readme.txt" is missing since
    // the browser shows folders only.
    QStringList folders = names(browser.items());
    folders.sort();
    EXPECT_EQ(folders, (QStringList{QStringLiteral("images"), QStringLiteral("www")}));
    EXPECT_EQ(host->remoteFolder(), QStringLiteral("/"));

    // Nothing selected, or at the top: nothing happens.
    browser.enterFolder(-1);
    browser.enterFolder(int(browser.items().size()));
    browser.back();
    EXPECT_TRUE(browser.canChangeFolder());

    // The index is looked up by name, as the position of "www" depends on the order of the
    // listing.
    browser.enterFolder(int(names(browser.items()).indexOf(QStringLiteral("www"))));
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    EXPECT_EQ(browser.path(), QStringLiteral("/www/"));
    EXPECT_EQ(names(browser.items()), QStringList{QStringLiteral("old")});
    EXPECT_EQ(host->remoteFolder(), QStringLiteral("/www/"));

    // "Images" is refused at the top, where "images" is; then "new" is made there.
    browser.back();
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    EXPECT_EQ(browser.path(), QStringLiteral("/"));
    // Three tries: an empty name and "Images" are refused, each with an alert and a focusInput, so
    // focused ends at 2, and "new" is accepted. Names are compared without regard to case.
    ui.planModal(1, [](bw::ui::ModalWindow &w) {
        auto &dialog = dynamic_cast<BWFTPCreateFolder &>(w);
        int focused = 0;
        QObject::connect(&dialog, &BWFTPCreateFolder::focusInput, [&] { ++focused; });
        EXPECT_FALSE(dialog.ok());
        dialog.setInput(QStringLiteral("Images"));
        EXPECT_FALSE(dialog.ok());
        dialog.setInput(QStringLiteral("new"));
        EXPECT_TRUE(dialog.ok());
        EXPECT_EQ(focused, 2);
    });
    browser.newFolder();
    EXPECT_EQ(alertTexts(ui),
              (QStringList{QStringLiteral("Please input folder name"), QStringLiteral("The folder is already exist")}));
    // Waits for the path as well, since canChangeFolder() alone would not show that the new folder
    // has been listed and entered.
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder() && browser.path() != QLatin1String("/"); }));
    EXPECT_EQ(browser.path(), QStringLiteral("/new/"));
    EXPECT_TRUE(browser.items().isEmpty());
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/new")).isDir());
    EXPECT_EQ(host->remoteFolder(), QStringLiteral("/new/"));

    // A failed listing keeps the folder and its entries on screen.
    browser.enterFolder(-1);
    // Back at the top there are now three folders: "images", "new" and "www".
    browser.back();
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    // The browser shares this host object, so the next listing logs in with the wrong password
    // while the entries of the last good one are still shown.
    host->setPassword(QStringLiteral("wrong"));
    browser.enterFolder(int(names(browser.items()).indexOf(QStringLiteral("www"))));
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    EXPECT_EQ(browser.path(), QStringLiteral("/"));
    EXPECT_EQ(browser.items().size(), 3);
    // Two alerts came from the dialog for new folders and the third from the failed listing.
    ASSERT_EQ(ui.alerts().size(), 3);
    EXPECT_TRUE(ui.alerts().last().messageText.startsWith(QStringLiteral("Invalid login")))
        << ui.alerts().last().messageText.toStdString();
    EXPECT_FALSE(ui.alerts().last().messageText.contains(QStringLiteral("wrong")));
    // The remote folder only follows a listing that succeeded, so the failed step into "www"
    // leaves it at "/".
    EXPECT_EQ(host->remoteFolder(), QStringLiteral("/"));
}

TEST_F(AccountsTest, BrowserTellsAFailedFolderCreationAndKeepsTheFolder)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    // The anonymous login may only read.
    auto host = makeHost(QStringLiteral("anonymous"), QStringLiteral("127.0.0.1"), server.port());
    host->setRemoteFolder(QStringLiteral("/"));
    BWFTPFolderSelect browser;
    browser.setHost(host);
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    // Called directly, without the dialog, so that the server is what refuses the name. The
    // browser is busy from this call until the refusal arrives.
    browser.createNewFolder(QStringLiteral("nope"));
    EXPECT_FALSE(browser.canChangeFolder());
    ASSERT_TRUE(waitUntil([&] { return browser.canChangeFolder(); }));
    EXPECT_EQ(alertTexts(ui), QStringList{QStringLiteral("Create directory failed")});
    EXPECT_EQ(browser.path(), QStringLiteral("/"));
    // Looks at the server's disk, because the alert alone does not show that nothing was made.
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/nope")));
}

TEST(FtpBrowserPathTest, ParentOfAPath)
{
    // The last name is cut off and a "/" is put after what remains. "/a/b/" leaves "/a" and gives
    // "/a/", while "/www" leaves "/" and gives "//". That still means the top, and the browser
    // shows it as "/" after going back.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("/a/b/"), QStringLiteral("/a/")}, {QStringLiteral("/a/"), QStringLiteral("//")},
        {QStringLiteral("/www"), QStringLiteral("//")},   {QStringLiteral("www"), QStringLiteral("/")},
        {QStringLiteral("/a/b"), QStringLiteral("/a/")},
    };
    for (const auto &[path, parent] : cases)
        EXPECT_EQ(BWFTPFolderSelect::parentPath(path), parent) << path.toStdString();
}

TEST(FtpUploadNameTest, FreeNameCountsOnlyFoldersOfTheExactName)
{
    // Sets just the name and the folder flag, which are what the choice of a free name is tested
    // on.
    const auto entry = [](const char *name, bool isDir) {
        bw::ftp::RemoteFile file;
        file.name = QString::fromUtf8(name);
        file.isDir = isDir;
        return file;
    };
    EXPECT_EQ(BWFTPUploadProgress::freeName(QStringLiteral("mybook"), {}), QStringLiteral("mybook"));
    // "mybook" and "mybook1" are taken, so the count goes on to "mybook2". The listing names
    // "mybook1" first to show that its order does not matter.
    EXPECT_EQ(BWFTPUploadProgress::freeName(QStringLiteral("mybook"),
                                            {entry("mybook1", true), entry("mybook", true), entry("x", true)}),
              QStringLiteral("mybook2"));
    // A plain file of that name does not take it, nor does a folder whose name differs in case.
    EXPECT_EQ(BWFTPUploadProgress::freeName(QStringLiteral("mybook"), {entry("mybook", false), entry("MyBook", true)}),
              QStringLiteral("mybook"));
}

TEST(FtpUploadResultTest, WebAddressOfTheUploadedBook)
{
    const QString w = QStringLiteral("books.example.org");
    struct Case
    {
        QString site;
        QString folder;
        QString address;
    };
    const QList<Case> cases = {
        {w + QStringLiteral("/"), QStringLiteral("/public_html/mybook"),
         QStringLiteral("http://") + w + QStringLiteral("/mybook")},
        {QStringLiteral("http://") + w, QStringLiteral("/httpdocs/books/mybook"),
         QStringLiteral("http://") + w + QStringLiteral("/books/mybook")},
        {QStringLiteral("http://") + w + QStringLiteral("/"), QStringLiteral("/www/mybook"),
         QStringLiteral("http://") + w + QStringLiteral("/www/mybook")},
        {w, QStringLiteral("//httpsdocs/mybook"), QStringLiteral("http://") + w + QStringLiteral("/mybook")},
        {w, QStringLiteral("mybook"), QStringLiteral("http://") + w + QStringLiteral("mybook")},
        {QStringLiteral("ftp://") + w, QStringLiteral("/mybook"),
         QStringLiteral("http://ftp://") + w + QStringLiteral("/mybook")},
        // A secure site stays secure.
        {QStringLiteral("https://") + w, QStringLiteral("/public_html/my book"),
         QStringLiteral("https://") + w + QStringLiteral("/my book")},
        {QString(), QStringLiteral("/www/mybook"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BWFTPUploadResult::webAddress(c.site, c.folder), c.address)
            << c.site.toStdString() << " " << c.folder.toStdString();
}

// A browser needs the space as "%20", while the copied text is meant to be read and keeps it.
TEST_F(AccountsTest, ResultOpensTheAddressWithSpacesEncodedAndCopiesItAsItIs)
{
    BWFTPUploadResult result;
    auto host = makeHost(QStringLiteral("site"));
    host->setUrl(QStringLiteral("books.example.org"));
    result.setHost(host);
    result.setRemoteFolder(QStringLiteral("/public_html/my book"));
    result.viewOnline();
    EXPECT_EQ(ui.openedUrls(), QStringList{QStringLiteral("http://books.example.org/my%20book")});
    result.copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://books.example.org/my book"));

    // The result shares the host, so emptying the address here takes effect without another
    // setHost(). viewOnline() then opens nothing and the count stays at 1.
    host->setUrl(QString());
    result.viewOnline();
    EXPECT_EQ(ui.openedUrls().size(), 1);
    // Copying still replaces the clipboard, with an empty text, so the address copied before does
    // not linger there.
    result.copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(AccountsTest, UploadGoesUnderTheFirstFreeNameAndTheResultShowsWhere)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    // With "mybook" and "mybook1" already taken, the upload has to go to "mybook2".
    QDir().mkpath(server.root() + QStringLiteral("/public_html/mybook"));
    QDir().mkpath(server.root() + QStringLiteral("/public_html/mybook1"));
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    const BWFTPHostPtr host = serverHost(server, QStringLiteral("/public_html"));
    host->setUrl(QStringLiteral("books.example.org/"));
    user->setFtpHosts({host});

    BWFTPUpload window(project, user);
    window.setPublishPath(book);
    window.setBookName(QStringLiteral("mybook"));
    // The values are copied out of the result window inside its plan, because they are checked
    // after startUpload() has returned and the window is done.
    QString shownFolder;
    QString shownUrl;
    QStringList infos;
    // The plans are laid in the order the windows open: first the progress, then the result.
    // Waiting inside the lambda keeps the progress window open until the upload is over.
    ui.planModal(1, [&](bw::ui::ModalWindow &w) {
        auto &progress = dynamic_cast<BWFTPUploadProgress &>(w);
        EXPECT_EQ(progress.uploadingInfo(), QStringLiteral("prepare..."));
        EXPECT_FALSE(progress.startEnabled());
        QObject::connect(&progress, &BWFTPUploadProgress::changed, [&] {
            // The signal can come repeatedly with the same text, so only a text that differs from
            // the last one is kept.
            if (infos.isEmpty() || infos.last() != progress.uploadingInfo())
                infos.append(progress.uploadingInfo());
        });
        // A failed ASSERT leaves only the lambda, not the test.
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }));
        EXPECT_EQ(progress.resultCode(), 1);
    });
    ui.planModal(1, [&](bw::ui::ModalWindow &w) {
        auto &result = dynamic_cast<BWFTPUploadResult &>(w);
        EXPECT_EQ(result.bookTitle(), QStringLiteral("mybook2"));
        shownFolder = result.remoteFolder();
        shownUrl = result.url();
    });
    window.startUpload();
    EXPECT_TRUE(ui.allPlansUsed());
    EXPECT_TRUE(ui.alerts().isEmpty());
    EXPECT_EQ(shownFolder, QStringLiteral("/public_html/mybook2"));
    EXPECT_EQ(shownUrl, QStringLiteral("http://books.example.org/mybook2"));
    EXPECT_TRUE(infos.contains(QStringLiteral("index.html"))) << infos.join(QLatin1Char('|')).toStdString();
    bw::test::expectBookOnServer(book, server.root() + QStringLiteral("/public_html/mybook2"));
    // The folder that was there before stays empty, so nothing was written under the name already
    // taken.
    EXPECT_TRUE(bw::test::treeOf(server.root() + QStringLiteral("/public_html/mybook")).isEmpty());
    // The book settings took the list.
    ASSERT_EQ(project->config()->ftpHosts().size(), 1u);
    // It is the same host object and not an equal one, so a later edit is seen from both lists.
    EXPECT_EQ(project->config()->ftpHosts()[0], host);
}

TEST_F(AccountsTest, AMissingFolderIsMadeAFolderThatCantBeListedStopsTheUploadAndAFailedUploadIsTold)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    // A plain file under a folder's name gives a path that exists but cannot be listed, unlike the
    // missing one in the first case.
    bw::test::writeFile(server.root() + QStringLiteral("/plain"), "not a folder");

    // A remote folder that is not there is made, with its parents, and the book goes in.
    {
        auto host = serverHost(server, QStringLiteral("/missing/deeper"));
        // The upload starts with the object itself, without a call to startUpload(). The longer
        // wait leaves room for a whole book.
        BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }, 60000));
        EXPECT_EQ(alertTexts(ui), QStringList());
        EXPECT_EQ(progress.resultCode(), 1);
        EXPECT_EQ(progress.remoteFolder(), QStringLiteral("/missing/deeper/mybook"));
        bw::test::expectBookOnServer(book, server.root() + QStringLiteral("/missing/deeper/mybook"));
    }
    // A listing that fails on a name that is there: no free name is known, nothing goes up.
    {
        // The first case has already stored files on this server, so only the difference in STOR
        // commands counts.
        const qsizetype stored = server.commands().filter(QStringLiteral("STOR")).size();
        auto host = serverHost(server, QStringLiteral("/plain"));
        BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
        // Starts at -1 so that a signal that never comes cannot pass for a close with 0.
        int closedWith = -1;
        QObject::connect(&progress, &BWFTPUploadProgress::closeRequested, [&](int code) { closedWith = code; });
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }, 60000));
        EXPECT_EQ(closedWith, 0);
        EXPECT_EQ(progress.resultCode(), 0);
        // The alert names the folder and adds the reason of the failed listing on a line of its
        // own. It is the only one so far, as the first case raised none.
        EXPECT_EQ(alertTexts(ui), QStringList{QStringLiteral("The remote folder /plain could not be listed, so "
                                                             "the book was not uploaded.\nAccess denied to directory "
                                                             "/plain")});
        EXPECT_EQ(server.commands().filter(QStringLiteral("STOR")).size(), stored);
    }
    // A wrong password fails the upload: its text is shown, the window closes with 0.
    {
        auto host = serverHost(server, QStringLiteral("/"));
        host->setPassword(QStringLiteral("not-it"));
        BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
        int closedWith = -1;
        QObject::connect(&progress, &BWFTPUploadProgress::closeRequested, [&](int code) { closedWith = code; });
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }));
        EXPECT_EQ(closedWith, 0);
        EXPECT_EQ(progress.resultCode(), 0);
        // One alert is left from the case before, so this failure's text is the second.
        ASSERT_EQ(ui.alerts().size(), 2);
        EXPECT_FALSE(ui.alerts()[1].messageText.contains(QStringLiteral("not-it")));
    }
}

TEST_F(AccountsTest, TheBooksRemoteFolderIsWhereTheUploadPutsIt)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    QDir().mkpath(server.root() + QStringLiteral("/www"));
    // An empty remote folder is the login folder; repeated "/" name the same folder.
    for (const auto &[folder, expected] : {std::pair{QString(), QStringLiteral("/mybook")},
                                           std::pair{QStringLiteral("/www//"), QStringLiteral("/www/mybook")}}) {
        BWFTPUploadProgress progress(serverHost(server, folder), book, QStringLiteral("mybook"));
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }, 60000));
        EXPECT_EQ(progress.resultCode(), 1);
        // The path reported starts with "/" and has no doubled slash, even from "/www//". The web
        // address below is joined directly from it, so a stray slash would show up there.
        EXPECT_EQ(progress.remoteFolder(), expected);
        EXPECT_TRUE(QFileInfo(server.root() + expected + QStringLiteral("/index.html")).isFile());
        EXPECT_EQ(BWFTPUploadResult::webAddress(QStringLiteral("books.example.org"), progress.remoteFolder()),
                  QStringLiteral("http://books.example.org") + expected);
    }
}

TEST_F(AccountsTest, AbortStopsRemovesWhatWasSentAndStartUploadsAgainUnderTheSameName)
{
    // The delay on every file sent leaves time to abort while the upload is still under way.
    FtpServer server({QStringLiteral("--stor-delay"), QStringLiteral("0.3")});
    ASSERT_GT(server.port(), 0);
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    const BWFTPHostPtr host = serverHost(server, QStringLiteral("/"));
    BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
    // Waits until something has been sent, or there would be nothing on the server for the abort
    // to remove.
    ASSERT_TRUE(waitUntil([&] { return progress.abortEnabled() && progress.progress() > 0; }));
    progress.abort();
    // The buttons, the progress and the text change within abort() itself, before any answer from
    // the server is awaited.
    EXPECT_TRUE(progress.startEnabled());
    EXPECT_FALSE(progress.abortEnabled());
    EXPECT_EQ(progress.progress(), 0);
    EXPECT_EQ(progress.uploadingInfo(), QString());
    // The files sent went up under a hidden name, and go again.
    ASSERT_TRUE(waitUntil([&] { return bw::test::treeOf(server.root()).isEmpty(); }, 10000))
        << bw::test::treeOf(server.root()).join(QLatin1Char(' ')).toStdString();
    // An abort is not an end. The window stays open with its start button enabled.
    EXPECT_FALSE(progress.finished());
    EXPECT_EQ(progress.uploadingInfo(), QString());

    progress.startUpload();
    ASSERT_TRUE(waitUntil([&] { return progress.finished(); }, 60000));
    // Nothing called "mybook" was left behind, so the second try does not have to move on to
    // "mybook1".
    EXPECT_EQ(progress.remoteBookName(), QStringLiteral("mybook"));
    EXPECT_EQ(progress.resultCode(), 1);
    bw::test::expectBookOnServer(book, server.root() + QStringLiteral("/mybook"));
    // Hidden entries are included, since a leftover of the hidden name used while sending would
    // otherwise go unnoticed.
    EXPECT_EQ(QDir(server.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("mybook")});
    EXPECT_TRUE(ui.alerts().isEmpty());
}

TEST_F(AccountsTest, BookThatCannotBeCopiedIsToldAndNothingIsUploaded)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const BWFTPHostPtr host = serverHost(server, QStringLiteral("/"));
    // Two ways to fail before anything is sent: "mybook" comes with a local folder that does not
    // exist, and ".." with a proper book but a name that would lead out of the remote folder.
    for (const QString &name : {QStringLiteral("mybook"), QStringLiteral("..")}) {
        const QString missing = bw::test::makeTempFolder() + QStringLiteral("/not-published");
        BWFTPUploadProgress progress(
            host, name == QLatin1String("..") ? bw::test::makeBook(bw::test::makeTempFolder()) : missing, name);
        // Counted after construction, so the alert has to come later, while waitUntil() is
        // running.
        const qsizetype alertsBefore = ui.alerts().size();
        ASSERT_TRUE(waitUntil([&] { return ui.alerts().size() > alertsBefore; }));
        // Gives an upload that should not happen time to show itself before the server is looked
        // at.
        bw::test::settle(300);
        // With nothing that could be sent, the window offers neither start nor abort, and it does
        // not count as finished.
        EXPECT_FALSE(progress.startEnabled());
        EXPECT_FALSE(progress.abortEnabled());
        EXPECT_FALSE(progress.finished());
        EXPECT_EQ(bw::test::treeOf(server.root()), QStringList()) << name.toStdString();
    }
}
