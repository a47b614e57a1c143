/*
 * Runs the video conversion window on test clips and checks how its modal loop ends: with 1 once
 * the conversion is done, with 0 once quitting is confirmed. A scripted UI stands in for the real
 * alerts, so the answers a test needs are planned before exec(). Because exec() blocks, the user's
 * actions are set up beforehand as single-shot timers that fire inside its event loop.
 */
#include "import/ui/videoconvert.h"

#include "import/clips.h"
#include "import/importtesting.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

class VideoConvertWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { project = makeCurrentProject(QStringLiteral("window")); }
    void TearDown() override { BWShare::setProject(nullptr); }

    std::shared_ptr<BWProject> project;
    bw::ui::ScriptedUi ui;
    // Declared after ui because it is built from it; members go in reverse order, so the scope
    // ends while ui still exists.
    bw::ui::CurrentScope scope{ui};
};

} // namespace

TEST_F(VideoConvertWindowTest, ClosesItselfWithOneWhenTheConversionEnds)
{
    BWVideoConvert window;
    window.setSourceFile(clipPath(Clip::PatternWithSound));
    int highest = 0;
    // Reads the bar itself rather than the signal, so the check covers what the window shows.
    QObject::connect(&window.conversion(), &BWVideoConversion::progressChanged, &window,
                     [&] { highest = std::max(highest, window.findChild<QProgressBar *>()->value()); });
    EXPECT_EQ(window.exec(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(highest, window.findChild<QProgressBar *>()->maximum());
    EXPECT_TRUE(QFileInfo::exists(window.import()->dest()));
    EXPECT_TRUE(ui.alerts().isEmpty());
}

TEST_F(VideoConvertWindowTest, CancelAsksAndQuitEndsWithZero)
{
    BWVideoConvert window;
    window.setSourceFile(clipPath(Clip::LongPattern));
    ui.planAlert(bw::ui::AlertDefault);   // Escape, then "Cancel": the window stays
    ui.planAlert(bw::ui::AlertAlternate); // the Cancel button, then "Quit"
    // The clip must still be converting after 100 ms, or the window would be gone before the key
    // press. Planned answers are used up in order: Escape gets the first, the click the second.
    QTimer::singleShot(100, &window, [&] {
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        auto *cancel = window.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    EXPECT_EQ(window.exec(), 0);
    EXPECT_EQ(ui.alerts().size(), 2);
    EXPECT_EQ(ui.alerts().last().messageText, "Video convert not complete, do you want quit?");
    EXPECT_FALSE(window.import()->isRunning());
}

TEST_F(VideoConvertWindowTest, TheTitleBarsCloseAsksTheSameQuestion)
{
    BWVideoConvert window;
    window.setSourceFile(clipPath(Clip::LongPattern));
    ui.planAlert(bw::ui::AlertAlternate);
    QTimer::singleShot(100, &window, [&] { window.close(); });
    EXPECT_EQ(window.exec(), 0);
    EXPECT_EQ(ui.alerts().size(), 1);
}

// Saves a picture of the window half-way through a conversion when
// BW_SCREENSHOT_DIR names a folder (run by hand under Xvfb).
TEST_F(VideoConvertWindowTest, Screenshot)
{
    const QString folder = bw::test::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "BW_SCREENSHOT_DIR not set";
    BWVideoConvert window;
    window.setSourceFile(makeTempFolder(QStringLiteral("shot")) + QStringLiteral("/Summer holiday at the lake.avi"));
    // The copy takes its target from the window, so setSourceFile has to come first.
    QFile::copy(clipPath(Clip::LongPattern), window.sourceFile());
    // Answers the question that close() raises after the grab, so that exec() can return.
    ui.planAlert(bw::ui::AlertAlternate);
    QTimer::singleShot(500, &window, [&] {
        window.grab().save(folder + QStringLiteral("/videoconvert.png"));
        window.close();
    });
    window.exec();
}
