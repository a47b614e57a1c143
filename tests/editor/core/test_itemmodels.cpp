// Every item model of the editor checked by Qt's own model tester while it is used as
// the windows use it: rows added, edited, moved and removed, and the book changed under
// it. The tester reports each broken rule of the model/view contract as a warning of its
// category; none may appear.
#include "editortesting.h"

#include "editor/core/bookmarksmodel.h"
#include "editor/core/contentsmodel.h"
#include "editor/core/issuesmodel.h"
#include "editor/core/pageordermodel.h"
#include "model/page.h"
#include "model/projectconfig.h"

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Collects what the model tester says while it lives.
class TesterMessages
{
public:
    TesterMessages()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&TesterMessages::handle);
    }
    ~TesterMessages() { qInstallMessageHandler(m_previous); }
    const QStringList &messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            s_messages << message;
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(ItemModels, BookmarkTableKeepsTheContract)
{
    TesterMessages messages;
    EditorBook book;
    book.addPictures(6);
    BWBookmarkListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setProject(book.project);
    const int first = model.add();
    model.add();
    model.add();
    EXPECT_TRUE(model.setData(model.index(first, BWBookmarkListModel::TitleColumn), QStringLiteral("Harbour")));
    EXPECT_TRUE(model.setData(model.index(first, BWBookmarkListModel::PageColumn), 4));
    EXPECT_TRUE(model.setColor(1, Qt::red));
    EXPECT_TRUE(model.remove(2));
    book.project->removePage(book.project->pages().front());
    model.setProject(nullptr);
    model.setProject(book.project);
    EXPECT_EQ(model.rowCount(), 1); // the bookmark left on the removed first page went with it
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(ItemModels, PageListKeepsTheContractThroughDrops)
{
    TesterMessages messages;
    EditorBook book;
    book.addPictures(5);
    BWPageOrderModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setProject(book.project);
    model.setEditor(&book.editor);
    const std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0), model.index(3)}));
    EXPECT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, {}));
    book.project->removePage(book.project->pages().back());
    book.addPictures(1);
    EXPECT_EQ(model.rowCount(), 5);
    model.setProject(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(ItemModels, ContentsAndIssuesTreesKeepTheContract)
{
    TesterMessages messages;
    EditorBook book;
    book.addPictures(4);

    BWContentTreeController contents;
    QAbstractItemModelTester contentsTester(&contents, QAbstractItemModelTester::FailureReportingMode::Warning);
    contents.setProject(book.project);
    const QModelIndex chapter = contents.add({});
    contents.setData(chapter, QStringLiteral("Chapter"));
    contents.setData(chapter.siblingAtColumn(BWContentTreeController::PageColumn), 3);
    const QModelIndex section = contents.addChild(chapter);
    contents.insertChild(chapter);
    contents.insert(section);
    contents.add(section);
    contents.add({});
    EXPECT_TRUE(contents.remove(contents.index(1, 0, chapter)));
    EXPECT_TRUE(contents.remove(chapter));
    book.project->removePage(book.project->pages().front());
    EXPECT_EQ(contents.rowCount(), 0); // the entry left on the removed first page went with it

    BWIssuesModel issues;
    QAbstractItemModelTester issuesTester(&issues, QAbstractItemModelTester::FailureReportingMode::Warning);
    issues.setConfig(book.project->config());
    const QModelIndex spring = issues.add({});
    issues.addChild(spring);
    issues.setData(spring.siblingAtColumn(BWIssuesModel::AddressColumn), QStringLiteral("https://x.test/spring"));
    issues.showSample();
    EXPECT_TRUE(issues.remove(issues.index(0, 0)));
    issues.setConfig(nullptr);
    EXPECT_EQ(issues.rowCount(), 0);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(QLatin1Char('\n')).toStdString();
}
