// Page pictures for the spread: drawn on workers, never waited for, and held in a
// bounded cache.
#include "editortesting.h"

#include "editor/core/pagepictures.h"
#include "model/page.h"

#include <gtest/gtest.h>

using namespace bw::test;

TEST(PagePictures, DrawnOffThreadAndBounded)
{
    EditorBook book;
    book.addPictures(12);
    const QString pdf = makeTempFolder(QStringLiteral("pdf")) + QStringLiteral("/book.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(595, 842), QStringLiteral("one")}, {QSizeF(842, 595), QStringLiteral("two")}}));
    ASSERT_TRUE(book.project->addPDF(pdf));
    const auto &pages = book.project->pages();
    ASSERT_EQ(pages.size(), 14u);

    BWPagePictures pictures(4);
    int ready = 0;
    QObject::connect(&pictures, &BWPagePictures::pictureReady, [&ready] { ++ready; });
    // Asking never waits: the first answer is empty and the picture follows.
    EXPECT_TRUE(pictures.picture(pages[0]).isNull());
    EXPECT_TRUE(pictures.picture(pages[0]).isNull()); // asked again while on the way: one render
    pictures.waitForRenders();
    EXPECT_EQ(ready, 1);
    const QImage picture = pictures.picture(pages[0]);
    EXPECT_EQ(picture.size(), QSize(300, 400));

    // PDF pages come at the medium width, in their own proportions.
    pictures.picture(pages[12]);
    pictures.picture(pages[13]);
    pictures.waitForRenders();
    const QImage portrait = pictures.picture(pages[12]);
    const QImage landscape = pictures.picture(pages[13]);
    EXPECT_EQ(portrait.width(), BWPage::kMediumWidth);
    EXPECT_NEAR(double(portrait.height()) / portrait.width(), 842.0 / 595, 0.01);
    EXPECT_EQ(landscape.width(), BWPage::kMediumWidth);
    EXPECT_LT(landscape.height(), landscape.width());

    // However many pages are turned through, only the last few are held.
    for (const auto &page : pages) {
        pictures.prefetch(page);
        pictures.waitForRenders();
        EXPECT_LE(pictures.count(), 4);
    }
    EXPECT_TRUE(pictures.contains(pages[13].get()));
    EXPECT_FALSE(pictures.contains(pages[0].get()));

    // A cleared cache drops renders that were on the way.
    pictures.clear();
    pictures.prefetch(pages[1]);
    pictures.clear();
    pictures.waitForRenders();
    EXPECT_EQ(pictures.count(), 0);
}
