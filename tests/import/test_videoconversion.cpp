#include "import/videoconversion.h"

#include "import/clips.h"
#include "import/importtesting.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/workthreads.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

using namespace bw::test;

namespace {

class VideoConversionTest : public ::testing::Test
{
protected:
    void SetUp() override { project = makeCurrentProject(QStringLiteral("conv")); }
    void TearDown() override { BWShare::setProject(nullptr); }

    // Runs a conversion of source until it finishes; answers its code.
    std::optional<int> convert(BWVideoConversion &conversion, const QString &source)
    {
        std::optional<int> code;
        QObject::connect(&conversion, &BWVideoConversion::finished, [&](int c) { code = c; });
        conversion.setSourceFile(source);
        conversion.start();
        waitFor([&] { return code.has_value(); });
        return code;
    }

    std::shared_ptr<BWProject> project;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope{ui};
};

} // namespace

TEST_F(VideoConversionTest, ConvertsIntoTheProjectsVideosWhateverFolderTheSourceIsIn)
{
    const QString source = makeTempFolder(QStringLiteral("elsewhere")) + QStringLiteral("/Été à la mer.mov");
    QFile::copy(clipPath(Clip::PatternWithSound), source);
    BWVideoConversion conversion;
    std::vector<float> progress;
    QObject::connect(&conversion, &BWVideoConversion::progressChanged, [&](float p) { progress.push_back(p); });
    bw::log::Capture log;
    EXPECT_EQ(convert(conversion, source), 1);
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    EXPECT_EQ(conversion.import()->dest(), videos + QStringLiteral("Été à la mer.mp4"));
    EXPECT_TRUE(log.contains(QStringLiteral("video : ") + videos + QStringLiteral("Été à la mer.mp4")));
    EXPECT_EQ(streamOf(probe(videos + QStringLiteral("Été à la mer.mp4")), "video").value("codec_name").toString(),
              "h264");
    EXPECT_TRUE(QFileInfo::exists(videos + QStringLiteral("Été à la mer.jpg")));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(conversion.closeRequest()) << "a finished conversion closes without a question";
    EXPECT_TRUE(ui.alerts().isEmpty());
}

TEST_F(VideoConversionTest, ClosingWhileConvertingAsksFirst)
{
    BWVideoConversion conversion;
    std::optional<int> code;
    QObject::connect(&conversion, &BWVideoConversion::finished, [&](int c) { code = c; });
    conversion.setSourceFile(clipPath(Clip::LongPattern));
    conversion.start();
    const QString dest = conversion.import()->dest();

    ui.planAlert(bw::ui::AlertDefault); // "Cancel": go on converting
    EXPECT_FALSE(conversion.closeRequest());
    ASSERT_EQ(ui.alerts().size(), 1);
    const bw::ui::Alert asked = ui.alerts().first();
    EXPECT_EQ(asked.messageText, "Video convert not complete, do you want quit?");
    EXPECT_EQ(asked.informativeText, "");
    EXPECT_EQ(asked.defaultButton, "Cancel");
    EXPECT_EQ(asked.alternateButton, "Quit");
    EXPECT_EQ(asked.otherButton, "");
    EXPECT_FALSE(code.has_value());
    EXPECT_TRUE(conversion.import()->isRunning());

    ui.planAlert(bw::ui::AlertAlternate); // "Quit"
    EXPECT_TRUE(conversion.closeRequest());
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(conversion.import()->isRunning());
    const QString videos = QFileInfo(dest).path();
    // The stopped run ends on its own; once its thread is joined it has taken its temporary
    // files with it.
    bw::WorkThreads::process().stopAll();
    EXPECT_EQ(QDir(videos).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
    waitFor([] { return false; }, 400);
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_EQ(ui.alerts().size(), 2) << "nothing more is said of the stopped conversion";
}

TEST_F(VideoConversionTest, AFailureEndsTheWindowAndSaysWhy)
{
    // The videos folder cannot be made: a file stands in its place.
    writeFile(project->path() + QStringLiteral("/assets/videos"), "a file");
    BWVideoConversion conversion;
    EXPECT_EQ(convert(conversion, clipPath(Clip::PatternWithSound)), 0);
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, "Video convert failed");
    EXPECT_EQ(ui.alerts().first().informativeText, "cannot create the folder " + project->path() + "/assets/videos");

    // Without a project there is nowhere to convert to.
    BWShare::setProject(nullptr);
    BWVideoConversion orphan;
    EXPECT_EQ(convert(orphan, clipPath(Clip::PatternWithSound)), 0);
    EXPECT_EQ(ui.alerts().size(), 2);
}
