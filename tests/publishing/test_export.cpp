// The step engine: counts, progress, the first failure, cancel, copy-if-newer.
#include "model/project.h"
#include "model/share.h"
#include "publishing/export.h"
#include "publishing/initexport.h"
#include "platform/bundle.h"

#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// A step that counts its units one by one, or jumps, or fails, or cancels its run.
class ScriptedStep : public BWExport
{
public:
    // Count ends at exactly its announced units and CountFewer stops one short, while Jump sets
    // the last unit in one call. Fail and Cancel stop a run from inside a step.
    enum Behaviour { Count, Jump, Fail, Cancel, CountFewer };
    ScriptedStep(Behaviour b, quint32 units, std::vector<int> *ran, int id)
        : BWExport(nullptr, units), m_behaviour(b), m_ran(ran), m_id(id)
    {}
    // Runs inside doExport() at unit 1, so a test can cancel the manager while this step is in
    // progress.
    std::function<void()> onCancel;
    bool doExport() override
    {
        // Recorded before the behaviour is chosen, so a step that fails or cancels still counts as
        // having run.
        m_ran->push_back(m_id);
        switch (m_behaviour) {
        case Jump:
            // Reads the maximum at run time, so a later setMaxStep() changes where the jump lands.
            setCurrentStep(maxStep());
            return true;
        case Fail:
            return fail(QStringLiteral("step %1 failed").arg(m_id));
        case Cancel:
            setCurrentStep(1);
            if (onCancel)
                onCancel();
            // Control must not come back from this call once the run is cancelled; the failure
            // below is reached only if it does.
            cancelPoint();
            ADD_FAILURE() << "nothing runs after a cancel point of a cancelled run";
            return true;
        case CountFewer:
        case Count:
            // CountFewer with 2 units loops once and still returns true, so a step may succeed
            // without reaching its maximum.
            for (quint32 i = 0; i < maxStep() - (m_behaviour == CountFewer ? 1 : 0); ++i) {
                setCurrentStep(currentStep() + 1);
                setInfo(QStringLiteral("unit %1").arg(i));
            }
            return true;
        }
        return false;
    }

private:
    Behaviour m_behaviour;
    // Borrowed from the test and shared by the steps of one run; the vector must outlive them.
    std::vector<int> *m_ran;
    int m_id;
};

} // namespace

TEST(ExportEngine, ProgressFailureAndCancel)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<ScriptedStep::Behaviour, quint32>> steps;
        BWExportManage::Result result;
        std::vector<int> ran;
        // Percent of the units of all added steps, rounded down: a cancel after 1 + 1 of 1 + 4 + 1
        // units gives 2 * 100 / 6 = 33.
        int progress;
    };
    using S = ScriptedStep;
    // With no steps the run succeeds but progress stays 0, not 100. The third-step failure leaves
    // 2 of 4 units, so 50, and the fourth step never runs. A step that counts 1 of its 2 units is
    // not topped up at its end, so 3 of 4 gives 75.
    const Case cases[] = {
        {"no steps", {}, BWExportManage::Result::Succeeded, {}, 0},
        {"all count", {{S::Count, 1}, {S::Count, 3}, {S::Jump, 4}}, BWExportManage::Result::Succeeded, {0, 1, 2}, 100},
        {"third fails",
         {{S::Count, 1}, {S::Count, 1}, {S::Fail, 1}, {S::Count, 1}},
         BWExportManage::Result::Failed,
         {0, 1, 2},
         50},
        {"fewer units than announced",
         {{S::Count, 2}, {S::CountFewer, 2}},
         BWExportManage::Result::Succeeded,
         {0, 1},
         75},
        {"cancel inside the second",
         {{S::Count, 1}, {S::Cancel, 4}, {S::Count, 1}},
         BWExportManage::Result::Cancelled,
         {0, 1},
         33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BWExportManage manager;
        std::vector<int> ran;
        std::vector<int> progress;
        QObject::connect(&manager, &BWExportManage::progressChanged, [&] { progress.push_back(manager.progress()); });
        int id = 0;
        for (const auto &[behaviour, units] : c.steps) {
            // Ids follow the order of adding from 0, which lets the ran list prove both order and
            // where the run stopped.
            auto step = std::make_unique<ScriptedStep>(behaviour, units, &ran, id++);
            // Must be set before the move below, which leaves step empty.
            if (behaviour == S::Cancel)
                step->onCancel = [&manager] { manager.cancel(); };
            manager.addExport(std::move(step));
        }
        EXPECT_EQ(manager.run(), c.result);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(manager.progress(), c.progress);
        // Repeated values are allowed, but progress must never go back when one step ends and the
        // next begins.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1], progress[i]);
        if (c.result == BWExportManage::Result::Failed) {
            // The id is fixed here, so a new failing case must also put its failing step third.
            EXPECT_EQ(manager.error(), QStringLiteral("step 2 failed"));
        }
    }
}

// The manager takes a step's units into its total in addExport() and does not follow later
// changes, so setMaxStep() belongs before adding.
TEST(ExportEngine, ATotalIsCountedWhenTheStepIsAdded)
{
    BWExportManage manager;
    std::vector<int> ran;
    auto step = std::make_unique<ScriptedStep>(ScriptedStep::Jump, 4, &ran, 0);
    // Kept because the move hands ownership to the manager, while the test still has to change the
    // step.
    ScriptedStep *raw = step.get();
    manager.addExport(std::move(step));
    raw->setMaxStep(8);
    EXPECT_EQ(manager.maxStep(), 4);
    EXPECT_EQ(manager.run(), BWExportManage::Result::Succeeded);
    // Progress is not capped at 100: 8 * 100 / 4 = 200.
    EXPECT_EQ(manager.progress(), 200) << "the jump to 8 of a total of 4";
}

TEST(ExportEngine, CopyIfNewer)
{
    const QString folder = test::makeTempFolder(QStringLiteral("copy"));
    const QString source = folder + QStringLiteral("/a.txt");
    const QString dest = folder + QStringLiteral("/out/deeper/a.txt");
    test::writeFile(source, "new");
    // Missing or empty paths: nothing happens, the destination stays.
    test::writeFile(dest, "old");
    // Having nothing to copy counts as success, so callers get true here too.
    EXPECT_TRUE(BWExport::copyFileIfNeed(QString(), dest));
    EXPECT_TRUE(BWExport::copyFileIfNeed(folder + QStringLiteral("/missing.txt"), dest));
    EXPECT_EQ(test::readFile(dest), QByteArray("old"));
    // An older destination is replaced and takes the source's time.
    QFile old(dest);
    // ReadWrite keeps the content, and the file must be open for setFileTime() to work.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // The destination was written after the source, so without this it would not be the older one.
    old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    old.close();
    EXPECT_TRUE(BWExport::copyFileIfNeed(source, dest));
    EXPECT_EQ(test::readFile(dest), QByteArray("new"));
    // Equal times are what make the next call skip the copy.
    EXPECT_EQ(QFileInfo(dest).lastModified(), QFileInfo(source).lastModified());
    // Same time: nothing to do.
    test::writeFile(dest, "changed by hand");
    QFile same(dest);
    ASSERT_TRUE(same.open(QIODevice::ReadWrite));
    // Writing the file gave it a fresh time; the source's time is put back to test equality, and
    // the differing text would reveal a copy.
    same.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
    same.close();
    EXPECT_TRUE(BWExport::copyFileIfNeed(source, dest));
    EXPECT_EQ(test::readFile(dest), QByteArray("changed by hand"));
}

TEST(InitExport, CopiesTheTemplateOnceIntoANewProjectFolder)
{
    const QString bundle = test::makeTempFolder(QStringLiteral("bundle"));
    test::writeFile(
        bundle + QStringLiteral("/Info.plist"),
        "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick</string></dict></plist>");
    test::writeFile(bundle + QStringLiteral("/template/index.htmlbak"), "viewer");
    test::writeFile(bundle + QStringLiteral("/template/data/languages/en.xml"), "strings");
    // Static state, used by all three steps below, so it is reset at the end of the test.
    Bundle::setFolderForTesting(bundle);
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    // The parent folders do not exist yet, so the step has to create the whole path.
    project->setPath(test::makeTempFolder(QStringLiteral("p")) + QStringLiteral("/not/yet/Book"));

    BWFlashInitExport step(project.get());
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    EXPECT_EQ(step.currentStep(), 1u);
    EXPECT_EQ(test::readFile(project->path() + QStringLiteral("/template/data/languages/en.xml")),
              QByteArray("strings"));
    // A second run keeps what is there.
    test::writeFile(project->path() + QStringLiteral("/template/index.htmlbak"), "prepared");
    // A fresh step, as the first has already counted its single unit.
    BWFlashInitExport again(project.get());
    ASSERT_TRUE(again.doExport());
    EXPECT_EQ(test::readFile(project->path() + QStringLiteral("/template/index.htmlbak")), QByteArray("prepared"));

    // A bundle without a template: a clear failure and no half-made folder.
    QDir(bundle + QStringLiteral("/template")).removeRecursively();
    // The template kept from the runs above would let the step succeed without needing the bundle.
    project->clearTemplate();
    BWFlashInitExport missing(project.get());
    EXPECT_FALSE(missing.doExport());
    // Only the start of the message is fixed; the rest may vary.
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("Copy template error ")));
    EXPECT_FALSE(QFileInfo::exists(project->path() + QStringLiteral("/template")));
    Bundle::setFolderForTesting(QString());
}
