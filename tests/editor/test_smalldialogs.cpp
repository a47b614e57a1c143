// The editor's small dialogs offscreen: the add-sound choice (pictures of each
// window when BRAMWICK_SCREENSHOT_DIR names a folder).
#include "editor/addaudiowindow.h"
#include "editor/core/requests.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

void saveShot(QWidget &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("BRAMWICK_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window.grab().save(QDir(dir).filePath(name));
}

} // namespace

TEST(AddAudioWindow, ChoosesThePageRepeatAndControlBar)
{
    BWAddAudio request;
    BWAddAudioWindow window(request);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // At creation: the left page, no repeat, no control bar.
    EXPECT_TRUE(window.pageButton(0)->isChecked());
    EXPECT_FALSE(window.pageButton(1)->isChecked());
    EXPECT_FALSE(window.findChild<QCheckBox *>(QStringLiteral("repeat"))->isChecked());
    saveShot(window, QStringLiteral("addaudio.png"));

    for (int page : {2, 1, 0, 2}) {
        QTest::mouseClick(window.pageButton(page), Qt::LeftButton);
        EXPECT_EQ(request.pageDefine, page);
        for (int other = 0; other < 3; ++other) // exactly the chosen one is on
            EXPECT_EQ(window.pageButton(other)->isChecked(), other == page);
    }
    window.findChild<QCheckBox *>(QStringLiteral("repeat"))->click();
    window.findChild<QCheckBox *>(QStringLiteral("controlBar"))->click();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("add")), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(request.pageDefine, 2);
    EXPECT_TRUE(request.repeat);
    EXPECT_TRUE(request.controlBar);
}

TEST(AddAudioWindow, AnswersOneForAddAndZeroWhenClosedOtherwise)
{
    for (const bool add : {true, false}) {
        BWAddAudio request;
        QTimer::singleShot(0, [add] {
            auto *window = qobject_cast<BWAddAudioWindow *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            QTest::mouseClick(window->pageButton(1), Qt::LeftButton);
            if (add)
                QTest::keyClick(window, Qt::Key_Return); // Add is the default button
            else
                QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_EQ(BWAddAudioWindow::present(request), add ? 1 : 0);
        EXPECT_EQ(request.pageDefine, 1);
    }
}
