// The page-order window and the contents editor offscreen over a 12-page book: the
// list and its preview, a drop, and labels opened for typing a tenth of a second after
// an entry is made (pictures of the windows when BRAMWICK_SCREENSHOT_DIR names a folder).
#include "editor/contentseditor.h"
#include "editor/core/editortesting.h"
#include "editor/pageorderwindow.h"
#include "model/bookmark.h"
#include "model/page.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

void saveShot(QWidget &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("BRAMWICK_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window.grab().save(QDir(dir).filePath(name));
}

// The line editor open in the view, or nullptr.
QLineEdit *openEditor(QTreeView *view)
{
    for (QLineEdit *editor : view->viewport()->findChildren<QLineEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

} // namespace

TEST(PageOrderWindow, ListsThePagesShowsTheSelectedOneAndFollowsADrop)
{
    EditorBook book;
    book.addPictures(12);
    book.editor.gotoPage(6);
    BWPageOrder window(book.project, &book.editor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QListView *list = window.pageList();
    ASSERT_EQ(list->model()->rowCount(), 12);
    EXPECT_EQ(list->model()->index(11, 0).data().toString(), QStringLiteral("Page: 12"));
    EXPECT_EQ(window.shownPage(), book.project->pageAt(0));
    EXPECT_FALSE(window.pageView()->pixmap().isNull());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(window.shownPage(), book.project->pageAt(2));
    saveShot(window, QStringLiteral("pageorder.png"));

    // Pages 3 and 4 dropped onto the first row; the spread stays where it was.
    const BWPagePtr third = book.project->pageAt(2);
    std::unique_ptr<QMimeData> data(window.model()->mimeData({window.model()->index(2), window.model()->index(3)}));
    ASSERT_TRUE(window.model()->dropMimeData(data.get(), Qt::MoveAction, -1, 0, window.model()->index(0)));
    EXPECT_EQ(book.project->pageAt(0), third);
    EXPECT_EQ(third->pageNumber(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Page: 1"));
    EXPECT_EQ(window.shownPage(), third);
    EXPECT_EQ(book.editor.leftPageIndex(), 6);
    EXPECT_EQ(book.editor.leftPage(), book.project->pageAt(5));
}

TEST(PageOrderWindow, EmptyBookShowsNoRowsAndNoPreview)
{
    EditorBook book;
    BWPageOrder window(book.project, &book.editor);
    EXPECT_EQ(window.pageList()->model()->rowCount(), 0);
    EXPECT_EQ(window.shownPage(), nullptr);
    EXPECT_TRUE(window.pageView()->pixmap().isNull());
}

TEST(ContentEditor, NewEntriesAndDoubleClicksOpenTheLabelAfterATenthOfASecond)
{
    EditorBook book;
    book.addPictures(12);
    for (const char *label : {"Cover", "Chapter 1", "Chapter 2"}) {
        auto node = std::make_shared<BWContent>();
        node->setLabel(QString::fromLatin1(label));
        node->setPageNumber(1 + 4 * int(book.project->contents().size()));
        book.project->contents().push_back(node);
    }
    BWContentEditor window(book.project);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeView *view = window.contentView();
    ASSERT_EQ(view->model()->rowCount(), 3);

    // Without a selection the edit command opens nothing.
    window.edit();
    QTest::qWait(200);
    EXPECT_EQ(openEditor(view), nullptr);

    view->setCurrentIndex(view->model()->index(1, 0));
    window.findChild<QPushButton *>(QStringLiteral("addChild"))->click();
    const QModelIndex child = view->model()->index(0, 0, view->model()->index(1, 0));
    ASSERT_TRUE(child.isValid());
    EXPECT_EQ(view->currentIndex(), child);
    EXPECT_EQ(openEditor(view), nullptr); // not yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return openEditor(view) != nullptr; }, 1000));
    QLineEdit *editor = openEditor(view);
    EXPECT_EQ(editor->text(), QStringLiteral("New content"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("New content"));
    QTest::keyClicks(editor, QStringLiteral("Section 1.1"));
    EXPECT_EQ(editor->text(), QStringLiteral("Section 1.1"));
    QTest::keyClick(editor, Qt::Key_Return);
    const auto label = [&] { return book.project->contents()[1]->children().at(0)->label(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return label() == QStringLiteral("Section 1.1"); }, 1000)) << label().toStdString();
    saveShot(window, QStringLiteral("contents.png"));

    // A double click opens the row's label the same way.
    const QRect row = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return openEditor(view) != nullptr; }, 1000));
    EXPECT_EQ(openEditor(view)->text(), QStringLiteral("Chapter 2"));
}
