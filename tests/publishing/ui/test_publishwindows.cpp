// The publish panel, progress and result windows offscreen: the controls drive the panel's
// object, Publish runs the real progress window to its end and opens the result window,
// and Cancel in the middle of the page pictures ends the run with 0 and keeps the earlier
// book. With BW_SCREENSHOT_DIR set, each window is also saved as a picture there.
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/ui.h"
#include "publishing/publishexport.h"
#include "publishing/publishprogress.h"
#include "publishing/publishresult.h"
#include "publishing/publishview.h"
#include "publishing/vectorexport.h"
#include "publishing/ui/publishpanel.h"
#include "publishing/ui/publishwindows.h"

#include "publishing/publishfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace bw;
using namespace bw::test;

namespace {

void screenshot(QWidget *widget, const QString &name)
{
    saveScreenshot(widget->grab().toImage(), name);
}

// Calls step with the modal window on top every few milliseconds until step answers true.
void whileModal(std::function<bool(QWidget *)> step)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && step(modal))
            timer->deleteLater();
    });
    timer->start();
}

using WindowsTest = PublishFixture;

} // namespace

TEST_F(WindowsTest, PanelControlsDriveThePanelObject)
{
    project->config()->setMobileSupport(true);
    BWPublishPanel panel(project);
    panel.resize(720, 520);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(panel.mobileSupportBox()->isChecked());
    EXPECT_FALSE(panel.appBox()->isChecked());

    panel.bookNameField()->clear();
    QTest::keyClicks(panel.bookNameField(), QStringLiteral("Harbour"));
    EXPECT_EQ(panel.view().bookName(), QStringLiteral("Harbour"));
    // A click on the box itself, at the left end of the row.
    const auto tick = [](QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };
    tick(panel.appBox());
    tick(panel.selfExecuteBox());
    tick(panel.mobileSupportBox());
    EXPECT_TRUE(panel.view().createApp());
    EXPECT_TRUE(panel.view().createSelfExecuteZip());
    EXPECT_FALSE(panel.view().mobileSupport());
    // Both e-book kinds ticked turn the e-book switch on; the switch sets both.
    tick(panel.ePubBox());
    EXPECT_FALSE(panel.eBookBox()->isChecked());
    tick(panel.mobiBox());
    EXPECT_TRUE(panel.eBookBox()->isChecked());
    EXPECT_TRUE(panel.view().createEPub() && panel.view().createMOBI());
    tick(panel.eBookBox());
    EXPECT_FALSE(panel.ePubBox()->isChecked());
    EXPECT_FALSE(panel.mobiBox()->isChecked());
    EXPECT_FALSE(panel.view().createEBook());

    // The title of the book is followed; the folder comes from the chooser.
    project->setTitle(QStringLiteral("Tide Tables"));
    EXPECT_EQ(panel.bookNameField()->text(), QStringLiteral("Tide Tables"));
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    ui.planOpen(QStringList{dest});
    QTest::mouseClick(panel.choosePathButton(), Qt::LeftButton);
    EXPECT_EQ(panel.pathField()->text(), dest);

    // Tab order runs down the panel.
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.bookNameField()->setFocus();
    const QList<QWidget *> order{panel.pathField(),      panel.choosePathButton(), panel.mobileSupportBox(),
                                 panel.selfExecuteBox(), panel.appBox(),           panel.eBookBox(),
                                 panel.ePubBox(),        panel.mobiBox()};
    for (QWidget *next : order) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    screenshot(&panel, QStringLiteral("publish-panel"));
}

TEST_F(WindowsTest, PublishRunsTheProgressWindowThenTheResultWindow)
{
    addPdf(QStringLiteral("Harbour Guide.pdf"), 3);
    BWPublishPanel panel(project);
    panel.view().setPath(dest);
    panel.view().setBookName(QStringLiteral("Harbour Guide"));
    panel.view().setMobileSupport(true);
    panel.view().setCreateApp(QFileInfo::exists(BWPublishOfflineExport::playerPath()));
    panel.view().setCreateEPub(true);
    panel.resize(720, 520);
    panel.show();

    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    int progressCode = -1;
    ui.planModal(1, [&](ui::ModalWindow &window) {
        auto grabbed = std::make_shared<bool>(false);
        whileModal([grabbed](QWidget *modal) {
            auto *progress = qobject_cast<BWPublishProgressWindow *>(modal);
            if (progress && !*grabbed && progress->progressBar()->value() > 20) {
                *grabbed = true;
                screenshot(progress, QStringLiteral("publish-progress"));
            }
            return !progress;
        });
        progressCode = window.exec();
    });
    bool offlineShown = false, appOffered = false;
    QStringList opened;
    ui.planModal(1, [&](ui::ModalWindow &window) {
        whileModal([&](QWidget *modal) {
            auto *result = qobject_cast<BWPublishResultWindow *>(modal);
            if (!result)
                return false;
            screenshot(result, QStringLiteral("publish-result"));
            offlineShown = result->offlinePathLink()->isVisible();
            EXPECT_TRUE(result->eBookButton()->isVisible());
            // The PDF's pages hold no text: no text EPUB, and the window says why; the button
            // shows the fixed-layout EPUB.
            EXPECT_TRUE(result->notices()->isVisible());
            EXPECT_EQ(result->notices()->text(),
                      QStringLiteral("The PDF \"Harbour Guide.pdf\" has no text for the text e-book (its pages are "
                                     "pictures only, as in a scanned document): no text EPUB was made."));
            EXPECT_TRUE(result->eBookButton()->isEnabled());
            EXPECT_TRUE(result->uploadButton()->isEnabled());
            QTest::mouseClick(result->openButton(), Qt::LeftButton);
            // No file manager service here: the e-book's folder is opened.
            QTest::mouseClick(result->eBookButton(), Qt::LeftButton);
            // The app builder is not installed here: its offer, answered by the script.
            QTest::mouseClick(result->appButton(), Qt::LeftButton);
            appOffered = true;
            result->close();
            return true;
        });
        window.exec();
    });
    QTest::mouseClick(panel.publishButton(), Qt::LeftButton);
    EXPECT_EQ(progressCode, 1);
    EXPECT_TRUE(appOffered);
    EXPECT_EQ(offlineShown, panel.view().createApp());
    EXPECT_EQ(ui.modalWindows(), (QStringList{QStringLiteral("BWPublishProgress"), QStringLiteral("BWPublishResult"),
                                              QStringLiteral("BWMoxelby")}));
    EXPECT_EQ(ui.openedUrls(), (QStringList{dest + QStringLiteral("/Harbour Guide/index.html"),
                                            dest + QStringLiteral("/Harbour Guide/ebook")}));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/Harbour Guide/content/medium")));
    EXPECT_TRUE(ui.alerts().isEmpty());
}

TEST_F(WindowsTest, CancelInThePagePicturesKeepsTheEarlierBook)
{
    addPdf(QStringLiteral("Harbour Guide.pdf"), 60);
    writeFile(dest + QStringLiteral("/B/index.html"), "earlier book");
    writeFile(dest + QStringLiteral("/B/data/bookinfo.xml"), "<bookinfo/>");
    BWPublishPanel panel(project);
    panel.view().setPath(dest);
    panel.view().setBookName(QStringLiteral("B"));

    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    ui.planAlert(ui::AlertDefault); // overwrite
    bool disabledAfterClick = false;
    bool stopped = false;
    int progressCode = -1;
    QString cancelledAt;
    ui.planModal(0, [&](ui::ModalWindow &window) {
        whileModal([&](QWidget *modal) {
            auto *progress = qobject_cast<BWPublishProgressWindow *>(modal);
            if (!progress)
                return false;
            const QString info = progress->infoLabel()->text();
            if (!info.startsWith(QStringLiteral("Processing page "))
                || info.startsWith(QStringLiteral("Processing page 1/")))
                return false;
            cancelledAt = info;
            QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
            disabledAfterClick = !progress->cancelButton()->isEnabled();
            // A second request while it stops changes nothing.
            progress->close();
            return true;
        });
        auto &run = static_cast<BWPublishProgress &>(window);
        progressCode = run.exec();
        stopped = run.hasEnded() && !run.isRunning();
    });
    EXPECT_EQ(panel.publish(), 0);
    EXPECT_FALSE(cancelledAt.isEmpty());
    EXPECT_TRUE(disabledAfterClick);
    EXPECT_EQ(progressCode, 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ui.modalWindows(), QStringList{QStringLiteral("BWPublishProgress")});
    EXPECT_EQ(readFile(dest + QStringLiteral("/B/index.html")), QByteArray("earlier book"));
    // Not every page picture was made.
    const int made = QDir(project->path() + QStringLiteral("/template/content/pages")).entryList(QDir::Files).size();
    EXPECT_LT(made, 60) << cancelledAt.toStdString();
}

TEST_F(WindowsTest, AppBuilderOfferWindow)
{
    BWMoxelby offer;
    BWMoxelbyWindow window(offer);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No maker's web site in this build's bundle: nothing to open.
    EXPECT_FALSE(window.downloadButton()->isEnabled());
    EXPECT_FALSE(window.helpButton()->isEnabled());
    screenshot(&window, QStringLiteral("app-builder-offer"));
}

TEST_F(WindowsTest, PasswordWindowAsksUntilAPasswordIsTyped)
{
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    BWPDFPasswordInput input;
    input.setPdfFile(QStringLiteral("Annual Report 2025.pdf"));
    BWPDFPasswordWindow window(input);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    screenshot(&window, QStringLiteral("pdf-password"));
    EXPECT_EQ(window.passwordField()->echoMode(), QLineEdit::Password);
    // OK with nothing typed: the alert, and the window stays.
    QTest::mouseClick(window.okButton(), Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, QStringLiteral("Please input password"));
    QTest::keyClicks(window.passwordField(), QStringLiteral("s3cret"));
    QTest::keyClick(window.passwordField(), Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), 1);
    EXPECT_EQ(input.password(), QStringLiteral("s3cret"));

    // Escape is Cancel.
    BWPDFPasswordWindow again(input);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.result(), 0);
    EXPECT_EQ(input.ret(), 0);
}
