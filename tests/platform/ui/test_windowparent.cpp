// A dialog of ours opens over the modal window on top, else over the active window.
#include "platform/ui/windowparent.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowParentTest, TheModalWindowOnTopElseTheActiveWindow)
{
    QWidget main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(bw::ui::activeParent(), &main);

    // A modal window over it: dialogs go over that one, not behind it.
    QDialog modal(&main);
    modal.setModal(true);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    EXPECT_EQ(bw::ui::activeParent(), &modal);

    modal.hide();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(bw::ui::activeParent(), &main);
    main.hide();
}

} // namespace
