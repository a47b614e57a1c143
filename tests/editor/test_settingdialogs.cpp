// The settings window's dialogs offscreen: the page-by-page spine shadow, the
// advertising picture editor, the issues library editor, the theme editor and the
// theme import dialog. Set BRAMWICK_SCREENSHOTS to a folder to get their pictures.
#include "editor/pageshadowwindow.h"

#include "editor/core/editortesting.h"

#include "model/page.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Saves a picture of the widget when BRAMWICK_SCREENSHOTS names a folder.
void screenshot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("BRAMWICK_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.show();
    QTest::qWait(50);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void clickItemCheck(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    // The check box sits at the start of the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + rect.height() / 2, rect.center().y()));
}

// A check box takes clicks on its box and label only, not on the rest of its row.
void clickCheckBox(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

TEST(PageShadowDialog, ChecksAndTheCheckAllBoxChangeThePages)
{
    EditorBook book;
    book.addPictures(5);
    for (const BWPagePtr &page : book.project->pages())
        page->setGutterShadow(true);
    BWPageShadowSetting setting(book.project.get());
    BWPageShadowDialog dialog(setting);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Checked);
    ASSERT_EQ(dialog.pageList()->count(), 5);

    clickItemCheck(dialog.pageList(), 2); // page 3 off: page 2 follows
    EXPECT_FALSE(book.project->pages()[1]->gutterShadow());
    EXPECT_FALSE(book.project->pages()[2]->gutterShadow());
    EXPECT_EQ(dialog.pageList()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::PartiallyChecked);

    clickCheckBox(dialog.checkButton()); // mixed: every page on
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Checked);
    for (const BWPagePtr &page : book.project->pages())
        EXPECT_TRUE(page->gutterShadow());
    QTest::keyClick(dialog.checkButton(), Qt::Key_Space); // on: every page off
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Unchecked);
    EXPECT_EQ(setting.checkAll(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog.pageList()->item(i)->checkState(), Qt::Unchecked);
    clickCheckBox(dialog.checkButton()); // off: Qt would show mixed, the box turns on
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Checked);
    EXPECT_EQ(setting.checkAll(), 1);
    screenshot(dialog, QStringLiteral("page-shadow"));
}
