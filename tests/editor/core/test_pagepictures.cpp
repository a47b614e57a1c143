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

TEST(PagePictures, DrawnAtTheWidthShownNeverBlownUpAndWithinTheBudget)
{
    EditorBook book;
    book.addPictures(1); // a 300 x 400 picture page
    const QString pdf = makeTempFolder(QStringLiteral("pdf")) + QStringLiteral("/book.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(595, 842), QStringLiteral("one")}, {QSizeF(595, 842), QStringLiteral("two")}}));
    ASSERT_TRUE(book.project->addPDF(pdf));
    const BWPagePtr picturePage = book.project->pages()[0];
    const BWPagePtr pdfPage = book.project->pages()[1];

    // Widths asked for are rounded up in steps, the medium width at least, within the limit.
    for (const auto &[asked, made] : {std::pair{0, BWPage::kMediumWidth},
                                      {500, BWPage::kMediumWidth},
                                      {659, 768},
                                      {1024, 1024},
                                      {1025, 1280},
                                      {100000, BWPagePictures::kMaxWidth}})
        EXPECT_EQ(BWPagePictures::pictureWidth(asked), made) << asked;

    BWPagePictures pictures(8);
    pictures.picture(pdfPage);
    pictures.waitForRenders();
    ASSERT_EQ(pictures.picture(pdfPage).width(), BWPage::kMediumWidth);
    // Magnified: the medium picture answers at once, a sharp one follows, same shape.
    int ready = 0;
    QObject::connect(&pictures, &BWPagePictures::pictureReady, [&ready] { ++ready; });
    EXPECT_EQ(pictures.picture(pdfPage, 1200).width(), BWPage::kMediumWidth);
    pictures.picture(pdfPage, 1200); // asked again while on the way: one render
    pictures.waitForRenders();
    EXPECT_EQ(ready, 1);
    const QImage sharp = pictures.picture(pdfPage, 1200);
    EXPECT_EQ(sharp.width(), 1280);
    EXPECT_NEAR(double(sharp.height()) / sharp.width(), 842.0 / 595, 0.01);
    // Shown small again, the sharp picture serves; nothing is drawn again.
    EXPECT_EQ(pictures.picture(pdfPage, 400).width(), 1280);
    pictures.waitForRenders();
    EXPECT_EQ(ready, 1);

    // A picture page is never made larger than its picture, and not asked again for it.
    pictures.picture(picturePage, 2000);
    pictures.waitForRenders();
    EXPECT_EQ(pictures.picture(picturePage, 2000).size(), QSize(300, 400));
    pictures.waitForRenders();
    EXPECT_EQ(ready, 2);

    // Large pictures count against the memory budget; the two used last stay.
    const qint64 sharpBytes = sharp.sizeInBytes();
    BWPagePictures tight(8, sharpBytes);
    for (const BWPagePtr &page : {pdfPage, picturePage}) {
        tight.picture(page, 1200);
        tight.waitForRenders();
    }
    EXPECT_EQ(tight.count(), 2);
    EXPECT_GT(tight.bytes(), sharpBytes);
    book.addPictures(1);
    tight.picture(book.project->pages().back(), 1200);
    tight.waitForRenders();
    EXPECT_EQ(tight.count(), 2);
    EXPECT_FALSE(tight.contains(pdfPage.get()));
    EXPECT_LE(tight.bytes(), sharpBytes);
}
