// The FTP windows offscreen, against a real FTP server on 127.0.0.1: from the publish result
// window, an account is added, its folder chosen in the browser (a folder made there, a
// name already taken refused), and the published book uploaded under the first free name;
// the result window tells where it went. With BW_SCREENSHOT_DIR set, the account window,
// the account editor, the folder browser, the progress and the result windows are saved
// as pictures there.
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/globalconfig.h"
#include "platform/credentials.h"
#include "platform/ui.h"
#include "publishing/publishresult.h"
#include "publishing/publishview.h"
#include "publishing/ui/publishpanel.h"
#include "publishing/ui/publishwindows.h"
#include "upload/ftpaccounts.h"
#include "upload/ftpfolderselect.h"
#include "upload/ftpuploadprogress.h"
#include "upload/ui/ftpwindows.h"

#include "publishing/publishfixture.h"
#include "upload/ftpserver.h"
#include "upload/ftptesting.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

// grab() has the widget paint itself into a pixmap, so this works offscreen, where there is no
// screen to take a picture of.
void screenshot(QWidget *widget, const QString &name)
{
    saveScreenshot(widget->grab().toImage(), name);
}

// Alerts are scripted; every modal window is shown for real and answers for itself.
class ShownUi : public ui::ScriptedUi
{
public:
    // exec() runs its own event loop until the window closes, and the Script timer keeps firing
    // inside that loop. That is how a window shown here gets its clicks while the caller is still
    // blocked.
    int runModal(ui::ModalWindow &window) override
    {
        // Noted before exec(), so the names stand in the order of opening. Noted afterwards, a
        // nested window would come before the one that opened it.
        shown.append(window.windowName());
        return window.exec();
    }
    QStringList shown;
};

// Steps that act on the modal window on top, one after the other: each is tried every few
// milliseconds until it answers true. The script fails a step that waits too long.
class Script
{
public:
    using Step = std::function<bool(QWidget *modal)>;

    // Add the steps before start() and not from inside a step: push_back may move the function
    // that is just running. The name is what stuckAt() reports.
    void add(const QString &name, Step step) { m_steps.push_back({name, std::move(step)}); }
    void start()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // The clock starts once and is not restarted between steps, so the 60000 ms in tick() are
        // shared by the whole script.
        m_clock.start();
        m_timer.start();
    }
    // True as soon as the last step has been entered, since tick() moves m_next on before calling
    // it; also true for a script without steps.
    bool done() const { return m_next >= m_steps.size(); }
    QString stuckAt() const { return done() ? QString() : m_steps[m_next].first; }

private:
    void tick()
    {
        // While a step is still running, ticks from a nested event loop end here. A step must
        // therefore not open a modal window directly; it uses clickLater() for that.
        if (done() || m_busy)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // A step that never comes to pass: every window is closed, so the test ends and fails.
        if (m_clock.elapsed() > 60000) {
            // One window is closed per tick, the topmost first, so nested windows unwind from the
            // inside out. m_next stays where it is, which leaves done() false and stuckAt() naming
            // the step.
            modal->close();
            return;
        }
        // A step may open a nested modal window; the timer must not enter the next step from inside it.
        m_busy = true;
        const size_t current = m_next;
        // m_next moves on before the call and is put back if the step answers false, so the same
        // step is tried again at the next tick. A step may thus be called many times and should
        // change nothing before it knows it has the right window.
        ++m_next;
        if (!m_steps[current].second(modal))
            m_next = current;
        m_busy = false;
    }

    std::vector<std::pair<QString, Step>> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// A step after which the timer may run again while a button's modal window is open.
void clickLater(QAbstractButton *button)
{
    // The click waits in the event loop until the step has returned and m_busy is false again.
    // Clicked directly, the button would run the new window's exec() inside the step, and no later
    // step could ever answer that window. With the button as context, the click is dropped if the
    // button is destroyed first.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// ASSERT_EQ leaves just this function: the calling step goes on and answers true, and the test is
// marked as failed.
void doubleClickItem(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    // Item rectangles are in the viewport's coordinates, so the mouse events go to the viewport
    // and not to the list itself.
    const QRect rect = list->visualItemRect(items[0]);
    // A real double click begins with a single one, which also makes the item current.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void typeInto(QLineEdit *field, const QString &text)
{
    // Selecting the old text first makes the typed text replace it. An empty text types nothing
    // and leaves the field as it was.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

class FtpWindowsTest : public PublishFixture
{
protected:
    // The variable goes before the credentials are reset, and the base fixture, set up first, is
    // torn down last.
    void TearDown() override
    {
        qunsetenv("BRAMWICK_CREDENTIAL_STORE");
        credentials::resetForTesting();
        PublishFixture::TearDown();
    }

    void SetUp() override
    {
        PublishFixture::SetUp();
        // No keyring in this test: passwords are kept in memory without telling the user.
        qputenv("BRAMWICK_CREDENTIAL_STORE", "memory");
        credentials::resetForTesting();
        // The settings object is shared by the tests of this process; emptying its accounts keeps
        // those of an earlier test out of the next one.
        BWGlobalConfig::getInstance()->setFtpHosts({});
        bw::uploadui::installWindows();
    }
};

} // namespace

// The steps below are merely registered at first. They run from the timer while panel.publish() is
// blocked in its windows, and use this function's locals by reference, which is sound because
// publish() returns before those go out of scope.
TEST_F(FtpWindowsTest, AddAnAccountChooseItsFolderAndUploadThePublishedBookFromThePublishResult)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    // mybook is taken from the start, so the upload has to choose mybook1. With images, it also
    // gives /www the two entries counted in the browser step.
    QDir().mkpath(server.root() + QStringLiteral("/www/books/mybook"));
    QDir().mkpath(server.root() + QStringLiteral("/www/images"));

    // A real book, published by the publish panel.
    addPdf(QStringLiteral("Harbour Guide.pdf"), 2);
    BWPublishPanel panel(project);
    panel.view().setPath(dest);
    panel.view().setBookName(QStringLiteral("mybook"));
    ShownUi ui;
    ui::CurrentScope scope(ui);
    Script script;

    BWFTPUploadWindow *accounts = nullptr;
    // Each step looks at the type of the top window first. The publish progress window comes up
    // before this one, and the step answers false until the result replaces it.
    script.add(QStringLiteral("publish result: Upload"), [&](QWidget *modal) {
        auto *result = qobject_cast<BWPublishResultWindow *>(modal);
        if (!result)
            return false;
        EXPECT_TRUE(result->uploadButton()->isEnabled());
        clickLater(result->uploadButton());
        return true;
    });
    script.add(QStringLiteral("accounts: Add"), [&](QWidget *modal) {
        // Kept for the later Upload step, which checks that this very window is on top again. It
        // stays open under the editor and the browser.
        accounts = qobject_cast<BWFTPUploadWindow *>(modal);
        if (!accounts)
            return false;
        // No account anywhere yet: the one default account.
        EXPECT_EQ(accounts->hostList()->count(), 1);
        EXPECT_EQ(accounts->hostList()->currentText(), QStringLiteral("default host"));
        EXPECT_EQ(accounts->password()->echoMode(), QLineEdit::Password);
        clickLater(accounts->addButton());
        return true;
    });
    script.add(QStringLiteral("editor: fields, Browse"), [&](QWidget *modal) {
        auto *editor = qobject_cast<BWFTPHostEditWindow *>(modal);
        if (!editor)
            return false;
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Add FTP Account"));
        typeInto(editor->label(), QStringLiteral("Harbour site"));
        typeInto(editor->hostAddress(), QStringLiteral("127.0.0.1"));
        editor->port()->setValue(server.port());
        typeInto(editor->userName(), FtpServer::user());
        typeInto(editor->password(), FtpServer::password());
        typeInto(editor->url(), QStringLiteral("harbour.example.org/"));
        EXPECT_EQ(editor->password()->echoMode(), QLineEdit::Password);
        screenshot(editor, QStringLiteral("ftp-account-editor"));
        clickLater(editor->browseButton());
        return true;
    });
    BWFTPFolderSelectWindow *browser = nullptr;
    // The path alone is not enough: the list must also be enabled before a step counts or clicks
    // its entries. browser is null when another window is on top, so the steps use it after a true
    // answer and not before.
    const auto browserAt = [&](QWidget *modal, const QString &path) {
        browser = qobject_cast<BWFTPFolderSelectWindow *>(modal);
        return browser && browser->pathLabel()->text() == path && browser->hostList()->isEnabled();
    };
    script.add(QStringLiteral("browser at /: enter www"), [&](QWidget *modal) {
        if (!browserAt(modal, QStringLiteral("/")))
            return false;
        // The root has no parent folder to go back to.
        EXPECT_FALSE(browser->backButton()->isEnabled());
        doubleClickItem(browser->hostList(), QStringLiteral("www"));
        return true;
    });
    script.add(QStringLiteral("browser at /www/: New Folder"), [&](QWidget *modal) {
        if (!browserAt(modal, QStringLiteral("/www/")))
            return false;
        EXPECT_EQ(browser->hostList()->count(), 2);
        EXPECT_TRUE(browser->backButton()->isEnabled());
        clickLater(browser->newFolderButton());
        return true;
    });
    script.add(QStringLiteral("new folder: Books refused, shelf made"), [&](QWidget *modal) {
        auto *dialog = qobject_cast<BWFTPCreateFolderWindow *>(modal);
        if (!dialog)
            return false;
        // The server has books, so this name differs in case alone and is refused all the same.
        typeInto(dialog->input(), QStringLiteral("Books"));
        // Clicked directly, because the checks below need the result at once. The refusal's alert
        // is scripted and opens no window, so nothing blocks here.
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->focusWidget(), dialog->input());
        typeInto(dialog->input(), QStringLiteral("shelf"));
        // Return does the work of the OK button. The next step then finds the browser inside the
        // new folder, not back at /www/.
        QTest::keyClick(dialog->input(), Qt::Key_Return);
        return true;
    });
    script.add(QStringLiteral("browser at /www/shelf/: Back"), [&](QWidget *modal) {
        if (!browserAt(modal, QStringLiteral("/www/shelf/")))
            return false;
        EXPECT_EQ(browser->hostList()->count(), 0);
        QTest::mouseClick(browser->backButton(), Qt::LeftButton);
        return true;
    });
    script.add(QStringLiteral("browser at /www/ again: enter books"), [&](QWidget *modal) {
        if (!browserAt(modal, QStringLiteral("/www/")))
            return false;
        // books, images and the new shelf: the listing is up to date after going back.
        EXPECT_EQ(browser->hostList()->count(), 3);
        browser->hostList()->setCurrentRow(0);
        screenshot(browser, QStringLiteral("ftp-folder-browser"));
        doubleClickItem(browser->hostList(), QStringLiteral("books"));
        return true;
    });
    script.add(QStringLiteral("browser at /www/books/: Done"), [&](QWidget *modal) {
        if (!browserAt(modal, QStringLiteral("/www/books/")))
            return false;
        QTest::mouseClick(browser->doneButton(), Qt::LeftButton);
        return true;
    });
    script.add(QStringLiteral("editor: OK"), [&](QWidget *modal) {
        auto *editor = qobject_cast<BWFTPHostEditWindow *>(modal);
        if (!editor)
            return false;
        // The browser's path has come back into the editor as it was shown, with its slash at the
        // end.
        EXPECT_EQ(editor->remoteFolder()->text(), QStringLiteral("/www/books/"));
        QTest::mouseClick(editor->okButton(), Qt::LeftButton);
        return true;
    });
    script.add(QStringLiteral("accounts: Upload"), [&](QWidget *modal) {
        // Two entries, the default host and the new account, show that the editor's OK has been
        // taken in. Until then the step waits, even with the right window on top.
        if (modal != accounts || accounts->hostList()->count() != 2)
            return false;
        EXPECT_EQ(accounts->hostList()->currentText(), QStringLiteral("Harbour site"));
        EXPECT_EQ(accounts->remoteFolder()->text(), QStringLiteral("/www/books/"));
        EXPECT_EQ(accounts->hostIP()->text(), QStringLiteral("127.0.0.1"));
        screenshot(accounts, QStringLiteral("ftp-accounts"));
        clickLater(accounts->uploadButton());
        return true;
    });
    // Answering true for the result window leaves it untouched, and the next step gets the same
    // window at a later tick. That the progress window was opened at all is proved by ui.shown
    // below.
    script.add(QStringLiteral("progress"), [&](QWidget *modal) {
        // A quick upload may be over before the window is seen.
        if (qobject_cast<BWFTPUploadResultWindow *>(modal))
            return true;
        auto *progress = qobject_cast<BWFTPUploadProgressWindow *>(modal);
        if (!progress)
            return false;
        EXPECT_FALSE(progress->startButton()->isEnabled());
        screenshot(progress, QStringLiteral("ftp-upload-progress"));
        return true;
    });
    QString shownAddress;
    script.add(QStringLiteral("upload result"), [&](QWidget *modal) {
        auto *result = qobject_cast<BWFTPUploadResultWindow *>(modal);
        if (!result)
            return false;
        EXPECT_EQ(result->bookTitleText()->text(), QStringLiteral("mybook1"));
        EXPECT_EQ(result->remoteFolderText()->text(), QStringLiteral("/www/books/mybook1"));
        // Copied now, because the window is closed in this step and the text is checked after
        // publish() has returned.
        shownAddress = result->urlLink()->text();
        screenshot(result, QStringLiteral("ftp-upload-result"));
        // Both buttons should give the same address: one puts it on the clipboard, the other hands
        // it to the scripted UI, which records it.
        QTest::mouseClick(result->copyButton(), Qt::LeftButton);
        QTest::mouseClick(result->viewOnlineButton(), Qt::LeftButton);
        result->close();
        return true;
    });
    script.add(QStringLiteral("accounts again: close"), [&](QWidget *modal) {
        // A step that ends in Escape closes the window and opens none, so the key is sent
        // directly.
        auto *again = qobject_cast<BWFTPUploadWindow *>(modal);
        if (!again)
            return false;
        EXPECT_EQ(again->hostList()->currentText(), QStringLiteral("Harbour site"));
        QTest::keyClick(again, Qt::Key_Escape);
        return true;
    });
    script.add(QStringLiteral("publish result: close"), [&](QWidget *modal) {
        auto *result = qobject_cast<BWPublishResultWindow *>(modal);
        if (!result)
            return false;
        result->close();
        return true;
    });
    // Must come before publish(), which does not return until its windows have been closed by the
    // steps.
    script.start();
    EXPECT_EQ(panel.publish(), 1);
    EXPECT_TRUE(script.done()) << script.stuckAt().toStdString();

    // A window is listed once per opening, not each time it is on top again: the browser stands
    // here once for five folder views, and the account window once although three steps use it.
    EXPECT_EQ(ui.shown, (QStringList{QStringLiteral("BWPublishProgress"), QStringLiteral("BWPublishResult"),
                                     QStringLiteral("BWFTPUpload"), QStringLiteral("BWFTPHostEdit"),
                                     QStringLiteral("BWFTPFolderSelect"), QStringLiteral("BWFTPCreateFolder"),
                                     QStringLiteral("BWFTPUploadProgress"), QStringLiteral("BWFTPUploadResult")}));
    QStringList alerts;
    for (const ui::Alert &alert : ui.alerts())
        alerts.append(alert.messageText);
    // The refused Books is the one alert of the whole run, so neither the upload nor the password
    // store had anything to report.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("The folder is already exist")});
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/www/shelf")).isDir());

    // The published book is on the server under the first free name, file for file.
    const QString published = dest + QStringLiteral("/mybook");
    const QString uploaded = server.root() + QStringLiteral("/www/books/mybook1");
    // The trees compare names; of the contents, index.html is compared byte for byte.
    EXPECT_EQ(treeOf(uploaded), treeOf(published));
    EXPECT_EQ(readFile(uploaded + QStringLiteral("/index.html")), readFile(published + QStringLiteral("/index.html")));
    // The folder that already had the name was left empty: nothing was uploaded into it.
    EXPECT_TRUE(treeOf(server.root() + QStringLiteral("/www/books/mybook")).isEmpty());

    EXPECT_TRUE(shownAddress.contains(QStringLiteral("http://harbour.example.org/www/books/mybook1")))
        << shownAddress.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("http://harbour.example.org/www/books/mybook1"));
    EXPECT_EQ(ui.openedUrls(), QStringList{QStringLiteral("http://harbour.example.org/www/books/mybook1")});

    // Closing the account window put the account into the user settings, without its password.
    const QByteArray userFile = readFile(BWGlobalConfig::pathForConfig());
    // Read back from the file's bytes and not from the shared settings object, so this checks what
    // was really written.
    const BWGlobalConfigPtr saved = BWGlobalConfig::fromArchiveData(userFile);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->ftpHosts().size(), 2u);
    // Index 0 is the default host and 1 the added account; the project remembers the same index as
    // its last host below.
    EXPECT_EQ(saved->ftpHosts()[1]->name(), QStringLiteral("Harbour site"));
    EXPECT_EQ(saved->ftpHosts()[1]->remoteFolder(), QStringLiteral("/www/books/"));
    // The raw bytes are searched, so the password would be found in whatever field it stood.
    EXPECT_FALSE(userFile.contains(FtpServer::password().toUtf8()));
    EXPECT_EQ(project->config()->lastHostIndex(), 1);
}

TEST_F(FtpWindowsTest, WithNoAccountTheFieldsMakeTheAccountAndTheEditorRefusesAMissingAddress)
{
    BWFTPUpload upload(project, BWGlobalConfig::getInstance());
    ShownUi ui;
    ui::CurrentScope scope(ui);
    BWFTPUploadWindow window(upload);
    // show() and not exec(): this window is not modal, so the script further down sees nothing
    // until the editor opens.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Removing the last account leaves an empty list; the fields are then free.
    QTest::mouseClick(window.removeButton(), Qt::LeftButton);
    EXPECT_EQ(window.hostList()->count(), 0);
    EXPECT_FALSE(window.editButton()->isEnabled());
    typeInto(window.hostIP(), QStringLiteral("ftp.harbour.example.org"));
    typeInto(window.hostPort(), QStringLiteral("2121"));
    typeInto(window.remoteFolder(), QStringLiteral("/www"));
    // The typed values are read through the upload object, which shows that they reached it from
    // the window; the port comes back as a number.
    const BWFTPHostPtr typed = upload.hostFromFields();
    EXPECT_EQ(typed->address(), QStringLiteral("ftp.harbour.example.org"));
    EXPECT_EQ(typed->port(), 2121);
    EXPECT_EQ(typed->remoteFolder(), QStringLiteral("/www"));

    // Add: a name without an address is refused and the address field gets the focus.
    Script script;
    script.add(QStringLiteral("editor"), [&](QWidget *modal) {
        auto *editor = qobject_cast<BWFTPHostEditWindow *>(modal);
        if (!editor)
            return false;
        typeInto(editor->label(), QStringLiteral("No address"));
        // The alert is scripted and the editor stays open, so the refusal, the focus and the
        // Escape can all be checked within one step.
        QTest::mouseClick(editor->okButton(), Qt::LeftButton);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->focusWidget(), editor->hostAddress());
        QTest::keyClick(editor, Qt::Key_Escape);
        return true;
    });
    script.start();
    // Clicked directly, as this is outside any step: the call blocks in the editor's event loop,
    // where the timer runs the script, and returns once Escape has closed it.
    QTest::mouseClick(window.addButton(), Qt::LeftButton);
    EXPECT_TRUE(script.done()) << script.stuckAt().toStdString();
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText, QStringLiteral("please input FTP address"));
    EXPECT_EQ(window.hostList()->count(), 0);

    // Tab order runs down the window.
    window.activateWindow();
    // Without an active window the application has no focus widget, and the Tab keys below would
    // have no receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.hostIP()->setFocus();
    for (QWidget *next : std::initializer_list<QWidget *>{window.hostPort(), window.userName(), window.password(),
                                                          window.hostName(), window.remoteFolder()}) {
        // The key goes to whichever widget has the focus now, so one wrong stop also shifts the
        // checks after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST_F(FtpWindowsTest, ResultWindowWithoutAWebAddressOffersNothingToOpen)
{
    BWFTPUploadResult result;
    // The account has neither an address nor a URL, so no web address can be made from it.
    auto host = std::make_shared<BWFTPHost>();
    result.setHost(host);
    result.setBookTitle(QStringLiteral("my book"));
    result.setRemoteFolder(QStringLiteral("/my book"));
    BWFTPUploadResultWindow window(result);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.viewOnlineButton()->isEnabled());
    // The label may still show text, but not as a link.
    EXPECT_FALSE(window.urlLink()->text().contains(QStringLiteral("href")));
    EXPECT_EQ(window.bookTitleText()->text(), QStringLiteral("my book"));
}
