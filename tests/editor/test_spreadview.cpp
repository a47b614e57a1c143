// The spread view offscreen: objects dragged, resized, nudged and deleted with the
// mouse and keys, their frames written back as fractions of the spread; magnifying a
// page; dropped files; the navigator bar; and both in the main window.
#include "core/editortesting.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/movieicons.h"
#include "editor/editorwindows.h"
#include "editor/entityviews.h"
#include "editor/mainwindow.h"
#include "editor/navigator.h"
#include "editor/spreadview.h"
#include "model/entity.h"
#include "model/page.h"
#include "model/projectconfig.h"
#include "tools/swfbuilder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// The document view is 1000 x 667 for portrait pages of 3 : 4 in a 1000 x 700 area.
constexpr double kDocW = 1000;
// Two 3 : 4 pages side by side make a 3 : 2 spread, so a width of 1000 gives a height of 666.67,
// rounded to 667. That fits into the 700 available, so the width is what limits the size.
constexpr double kDocH = 667;

// A book with its spread view, ready for input. The view holds a pointer to the book's editor, so
// the book is declared first and destroyed last.
struct Spread
{
    EditorBook book;
    std::unique_ptr<BWPageView> view;

    // Page 1 stands alone on the right, so gotoPage(2) shows pages 2 and 3. The default of four
    // pages fills both sides of that spread. The events are processed so that the layout is done
    // before a test reads any geometry.
    explicit Spread(int pages = 4)
    {
        book.addPictures(pages);
        book.editor.gotoPage(2);
        view = std::make_unique<BWPageView>(&book.editor);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    // Puts an object on the left page unless a page number is given. The frame is in fractions of
    // the whole spread, not of one page, so an x of 0.55 lies on the right half. The editor has to
    // update its list after the project gets the object, and the view then has a sprite for it by
    // the time this returns.
    template<class T>
    std::shared_ptr<T> add(const QRectF &frame, int pageNumber = -1)
    {
        auto entity = std::make_shared<T>();
        entity->setPageNumber(pageNumber < 0 ? book.editor.leftPageIndex() : pageNumber);
        entity->setFrame(frame);
        book.project->addEntity(entity);
        book.editor.updateEntitys();
        return entity;
    }
    QWidget *document() const { return view->documentView(); }
    // Gives null when the view has no controller for the object, so a test can check for a missing
    // sprite before using it.
    BWSpriteView *sprite(const BWEntityPtr &entity) const
    {
        BWEntityViewController *controller = view->viewOf(entity.get());
        return controller ? controller->view() : nullptr;
    }
};

// Delivers the event directly and at once, without the window system. A press or release names its
// button in "button", while "buttons" holds what is down afterwards: a move passes no button but
// keeps the left one held, and a release passes the left one with none held.
void sendMouse(QWidget *w, QEvent::Type type, const QPointF &local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Drags a sprite from one point of the document view to another as a pointer would:
// each position is given in the sprite's coordinates of that moment.
void drag(BWSpriteView *sprite, const QPointF &fromInDocument, const QPointF &toInDocument, int steps = 5)
{
    // The sprite's position is read anew on each call, because the sprite moves under the pointer
    // during the drag. A point fixed once at the start would drift by the distance already moved.
    // The subtraction relies on the sprite being a direct child of the document view.
    const auto local = [sprite](const QPointF &inDocument) { return inDocument - QPointF(sprite->pos()); };
    sendMouse(sprite, QEvent::MouseButtonPress, local(fromInDocument), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        // A drag by (50, 30) in five steps moves by (10, 6) each time. The last step has i equal
        // to steps and lands on the target itself, so the release adds no further movement.
        const QPointF at = fromInDocument + (toInDocument - fromInDocument) * (double(i) / steps);
        sendMouse(sprite, QEvent::MouseMove, local(at), Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(sprite, QEvent::MouseButtonRelease, local(toInDocument), Qt::LeftButton, Qt::NoButton);
}

// Presses and releases at the same point with no move between, so the object is selected without
// being dragged.
void click(BWSpriteView *sprite)
{
    const QPointF center = QRectF(sprite->rect()).center();
    sendMouse(sprite, QEvent::MouseButtonPress, center, Qt::LeftButton, Qt::LeftButton);
    sendMouse(sprite, QEvent::MouseButtonRelease, center, Qt::LeftButton, Qt::NoButton);
}

void expectFrame(const QRectF &actual, const QRectF &expected, const char *what)
{
    // On a spread 1000 wide this tolerance is a hundredth of a pixel, while a nudge of one point
    // changes x by 0.001. A missed or doubled nudge therefore cannot slip through.
    constexpr double kTolerance = 1e-5; // frames are kept at single precision
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), kTolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), kTolerance) << what;
}

} // namespace

TEST(SpreadView, LaysTheSpreadOutAndShowsBothPages)
{
    Spread s;
    EXPECT_EQ(s.document()->size(), QSize(int(kDocW), int(kDocH)));
    EXPECT_EQ(s.view->leftPageView()->page(), s.book.editor.leftPage());
    EXPECT_EQ(s.view->rightPageView()->page(), s.book.editor.rightPage());
    // Each page takes half of the 1000 pixels and the full height, with no gap at the fold.
    EXPECT_EQ(s.view->leftPageView()->geometry(), QRect(0, 0, 500, 667));
    EXPECT_EQ(s.view->rightPageView()->geometry(), QRect(500, 0, 500, 667));
    // The pictures arrive from the workers without the view waiting for them.
    s.view->pictures().waitForRenders();
    // Asking for the pictures makes sense only after the wait above, since the workers may still
    // be drawing when the view is already laid out.
    EXPECT_TRUE(s.view->pictures().contains(s.book.editor.leftPage().get()));
    EXPECT_TRUE(s.view->pictures().contains(s.book.editor.rightPage().get()));
}

TEST(SpreadView, DragResizeNudgeAndDeleteALink)
{
    Spread s;
    const auto link = s.add<BWLink>(QRectF(0.25, 0.1, 0.2, 0.1));
    BWSpriteView *sprite = s.sprite(link);
    ASSERT_NE(sprite, nullptr);
    // 0.25 and 0.2 of 1000 give 250 and 200. 0.1 of 667 is 66.7, which rounds to 67 for both the
    // top and the height.
    EXPECT_EQ(sprite->geometry(), QRect(250, 67, 200, 67));

    // Dragged by (50, 30) pixels: x by 50 / 1000 of the spread, y (from the top) by 30 / 667.
    const QPointF start = QRectF(sprite->geometry()).center();
    drag(sprite, start, start + QPointF(50, 30));
    // The movement is added to the stored fraction, not read back from the rounded sprite. The
    // sprite's top at 67 would stand for 0.10045 instead of 0.1, an error well above the
    // tolerance.
    expectFrame(link->frame(), QRectF(0.30, 0.1 + 30 / kDocH, 0.2, 0.1), "moved");
    EXPECT_EQ(s.book.editor.selectedEntity(), link);
    EXPECT_TRUE(sprite->isSelected());
    EXPECT_TRUE(s.book.project->isChanged());

    // The bottom-right handle dragged by (40, 20): the right and bottom edges follow the pointer.
    const QRectF before = link->frame();
    // handleRect() answers in the sprite's own coordinates, so the sprite's position is added to
    // get a point of the document view, as drag() expects.
    const QPointF handle = QRectF(sprite->handleRect(7)).center() + QPointF(sprite->pos());
    const QPointF to = handle + QPointF(40, 20);
    drag(sprite, handle, to);
    // The new size runs from the unchanged top left corner to the pointer, not from the old size
    // plus (40, 20). The centre of the handle need not lie on the corner itself, so the two can
    // differ slightly.
    expectFrame(
        link->frame(),
        QRectF(before.x(), before.y(), (to.x() - before.x() * kDocW) / kDocW, (to.y() - before.y() * kDocH) / kDocH),
        "resized");

    // Nudged with the arrow keys, one point at a time; with Shift they size it.
    QRectF f = link->frame();
    // The keys go to the document view, not to the sprite, and act on the selected object. One
    // point is 1 / 1000 of the width or 1 / 667 of the height. The frame is read again before each
    // key, so every step is compared with the one just before it.
    QTest::keyClick(s.document(), Qt::Key_Right);
    expectFrame(link->frame(), f.translated(1 / kDocW, 0), "right");
    f = link->frame();
    QTest::keyClick(s.document(), Qt::Key_Up);
    expectFrame(link->frame(), f.translated(0, -1 / kDocH), "up");
    f = link->frame();
    QTest::keyClick(s.document(), Qt::Key_Right, Qt::ShiftModifier);
    expectFrame(link->frame(), f.adjusted(0, 0, 1 / kDocW, 0), "wider");
    f = link->frame();
    // Shift with Down takes one point off the height by lifting the bottom edge. The top stays, so
    // only the last value of the rectangle changes.
    QTest::keyClick(s.document(), Qt::Key_Down, Qt::ShiftModifier);
    expectFrame(link->frame(), f.adjusted(0, 0, 0, -1 / kDocH), "shorter keeps the top");

    // Delete removes it from the book and from the spread.
    QTest::keyClick(s.document(), Qt::Key_Delete);
    // The test still holds its own pointer to the link, so the object itself lives on. What counts
    // is that the editor, the project and the view have all let go of it and that nothing stays
    // selected.
    EXPECT_TRUE(s.book.editor.entitys().empty());
    EXPECT_TRUE(s.book.project->links().empty());
    EXPECT_TRUE(s.view->entityViews().empty());
    EXPECT_EQ(s.view->selectedView(), nullptr);
}

TEST(SpreadView, ObjectsNeverLeaveTheSpread)
{
    Spread s;
    const auto link = s.add<BWLink>(QRectF(0.4, 0.4, 0.2, 0.2));
    BWSpriteView *sprite = s.sprite(link);
    const QPointF start = QRectF(sprite->geometry()).center();
    drag(sprite, start, start + QPointF(3000, 3000));
    // An object 0.2 wide and high can start at 1 - 0.2 = 0.8 at most. The move is limited and the
    // size is kept, however far the pointer goes.
    expectFrame(link->frame(), QRectF(0.8, 0.8, 0.2, 0.2), "pushed to the bottom right");
    drag(sprite, QRectF(sprite->geometry()).center(), QPointF(-3000, -3000));
    expectFrame(link->frame(), QRectF(0, 0, 0.2, 0.2), "pushed to the top left");
    // A handle dragged far out stops at the spread's edge.
    const QPointF handle = QRectF(sprite->handleRect(7)).center() + QPointF(sprite->pos());
    // The object sits at the top left corner here, so its right and bottom edges can run the full
    // way and the frame becomes the whole spread. Further out the pointer has no effect.
    drag(sprite, handle, handle + QPointF(5000, 5000));
    expectFrame(link->frame(), QRectF(0, 0, 1, 1), "grown to the whole spread");
    // Nudging at the edge keeps it there.
    QTest::keyClick(s.document(), Qt::Key_Left);
    QTest::keyClick(s.document(), Qt::Key_Up);
    // The frame already starts at 0, so a step to the left or up would make x or y negative. The
    // size must not shrink to make room for the step either.
    expectFrame(link->frame(), QRectF(0, 0, 1, 1), "nudged at the edge");
}

TEST(SpreadView, EveryKindHasItsViewAndSoundsStayPut)
{
    Spread s;
    const int left = s.book.editor.leftPageIndex();
    s.add<BWLink>(QRectF(0.05, 0.1, 0.2, 0.1));
    s.add<BWButton>(QRectF(0.3, 0.1, 0.05, 0.075));
    s.add<BWVideo>(QRectF(0.55, 0.2, 0.3, 0.3));
    s.add<BWGallery>(QRectF(0.1, 0.5, 0.3, 0.3));
    const auto leftSound = s.add<BWAudio>(QRectF(0.5, 0.5, 0.1, 0.1), left);
    const auto rightSound = s.add<BWAudio>(QRectF(0.5, 0.5, 0.1, 0.1), left + 1);
    QStringList kinds;
    // The views come grouped by kind, not in the order of adding: the link was added first and is
    // listed last. Both sounds stand together although they are on different pages.
    for (BWEntityViewController *view : s.view->entityViews())
        kinds << view->className();
    EXPECT_EQ(kinds, (QStringList{"BWVideoEntityView", "BWAudioEntityView", "BWAudioEntityView", "BWGalleryEntityView",
                                  "BWButtonEntityView", "BWLinkEntityView"}));

    // Sounds line up along the top of their own page, 32 x 32.
    BWSpriteView *sound = s.sprite(leftSound);
    // The frame given above would put the sound at half the width and height of the spread. For a
    // sound it is kept but not used for placing.
    EXPECT_EQ(sound->geometry(), QRect(0, 0, 32, 32));
    EXPECT_EQ(s.sprite(rightSound)->geometry(), QRect(500, 0, 32, 32));
    EXPECT_EQ(sound->btnSize(), 5);
    // Neither dragging nor nudging moves a sound, nor changes its frame.
    drag(sound, QPointF(16, 16), QPointF(200, 200));
    QTest::keyClick(s.document(), Qt::Key_Right);
    QTest::keyClick(s.document(), Qt::Key_Right, Qt::ShiftModifier);
    // The press at the start of the drag selected the sound, so the two keys did have an object to
    // act on and still changed nothing.
    EXPECT_EQ(s.view->selectedView(), s.view->viewOf(leftSound.get()));
    EXPECT_EQ(sound->geometry(), QRect(0, 0, 32, 32));
    expectFrame(leftSound->frame(), QRectF(0.5, 0.5, 0.1, 0.1), "sound");
}

TEST(SpreadView, AButtonWithAMovieIconShowsThePictureTheMovieCarries)
{
    Spread s;
    const QString folder = makeTempFolder(QStringLiteral("movieicon"));
    // The capital letters in the ending are intended: the icon has to be recognised as a movie
    // whatever the case of its suffix.
    const QString withPicture = folder + QStringLiteral("/icon.SWF");
    const QString without = folder + QStringLiteral("/empty.swf");
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // The movie carries one picture of 40 x 20, red on the left half and blue on the right, so the
    // picture taken from it can be recognised by size and by colour. The second movie has no tags
    // at all.
    ASSERT_TRUE(
        write(withPicture, swfMovie({losslessTag(1, 40, 20, halves(40, 20, qRgb(200, 0, 0), qRgb(0, 0, 200)))})));
    ASSERT_TRUE(write(without, swfMovie({})));
    const auto button = s.add<BWButton>(QRectF(0.3, 0.1, 0.1, 0.1));
    const auto bare = s.add<BWButton>(QRectF(0.6, 0.1, 0.1, 0.1));
    button->setIconPath(withPicture);
    bare->setIconPath(without);
    auto *view = static_cast<BWButtonEntityView *>(s.view->viewOf(button.get()));
    auto *bareView = static_cast<BWButtonEntityView *>(s.view->viewOf(bare.get()));
    // The views were made when the buttons were added, before they had an icon path. They pick up
    // the path only when refreshed.
    view->refresh();
    bareView->refresh();
    EXPECT_TRUE(view->isMovieIcon());
    // Drawn off the main thread: the mark shows until the picture is there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The wait lets the workers finish, and qWaitFor() runs the event loop between its
            // attempts so that a finished picture can reach the view.
            BWMovieIcons::shared().waitForRenders();
            return !view->iconImage().isNull();
        },
        10000));
    // This is the picture's own size, not that of the button, which is 100 pixels wide here.
    EXPECT_EQ(view->iconImage().size(), QSize(40, 20));
    // Column 5 lies well inside the left half, which ends at column 19. The limits are looser than
    // the 200 and 0 that were written, so a small shift in colour does no harm.
    const QColor left = view->iconImage().pixelColor(5, 10);
    EXPECT_GT(left.red(), 150);
    EXPECT_LT(left.blue(), 60);
    // The second wait gives the null check its meaning: with no rendering pending, an empty
    // picture means that the movie has none, not that it is still on its way.
    BWMovieIcons::shared().waitForRenders();
    EXPECT_TRUE(bareView->isMovieIcon());
    EXPECT_TRUE(bareView->iconImage().isNull());
}

// A picture is scaled for the size it is shown at: a new picture or a new size is scaled
// anew, the same size draws from the copy kept.
TEST(SpreadView, ObjectPicturesFollowTheirFileAndTheirSize)
{
    Spread s;
    const QString folder = makeTempFolder(QStringLiteral("scaled"));
    // Writes a 40 x 20 picture with columns 0 to 19 in one colour and the rest in the other. PNG
    // keeps the colours exactly, which the equality checks below depend on.
    const auto halves = [&](const QString &name, const QColor &left, const QColor &right) {
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(right);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                picture.setPixelColor(x, y, left);
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(picture.save(path));
        return path;
    };
    const auto button = s.add<BWButton>(QRectF(0.1, 0.1, 0.01, 0.01));
    button->setIconPath(halves(QStringLiteral("red-blue.png"), Qt::red, Qt::blue));
    auto *view = static_cast<BWButtonEntityView *>(s.view->viewOf(button.get()));
    ASSERT_TRUE(view);
    view->refresh();
    const auto shown = [&] { return view->view()->grab().toImage(); };
    // The first drawing makes the scaled copy, so its key can be read only afterwards. The second
    // drawing at the same size must leave the key alone, which shows that nothing was scaled
    // again.
    shown();
    const qint64 small = view->icon().scaled().cacheKey();
    shown();
    EXPECT_EQ(view->icon().scaled().cacheKey(), small);

    // Larger: scaled again; a picture pixel is ten pixels wide now.
    button->setFrame(QRectF(0.1, 0.1, 0.4, 0.3));
    // setFrame() changes only the object, so the sprite has to be placed again to take the new
    // size. 0.4 x 0.3 of the spread is 400 x 200 pixels, ten times the picture in both directions.
    view->placeFromEntity();
    QImage image = shown();
    const double ratio = image.devicePixelRatio();
    const QPoint middle(int(image.width() / 2), int(image.height() / 2));
    // The grabbed image is in device pixels, hence the ratio. At 15 pixels from the middle the
    // sample is one and a half picture pixels away from the colour edge, clear of any blending
    // there, so the colours can be compared exactly.
    const int off = int(15 * ratio);
    EXPECT_EQ(image.pixelColor(middle - QPoint(off, 0)), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(middle + QPoint(off, 0)), QColor(Qt::blue));
    EXPECT_NE(view->icon().scaled().cacheKey(), small);

    // Another picture at the same size is drawn, not the one kept.
    button->setIconPath(halves(QStringLiteral("green-white.png"), Qt::green, Qt::white));
    // The size has not changed since the last drawing, so a copy kept by size alone would still
    // show red and blue.
    view->refresh();
    image = shown();
    EXPECT_EQ(image.pixelColor(middle - QPoint(off, 0)), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(middle + QPoint(off, 0)), QColor(Qt::white));
}

TEST(SpreadView, SelectionFollowsClicksAndNewObjects)
{
    Spread s;
    const auto a = s.add<BWLink>(QRectF(0.05, 0.1, 0.2, 0.1));
    const auto b = s.add<BWLink>(QRectF(0.55, 0.1, 0.2, 0.1));
    click(s.sprite(a));
    EXPECT_EQ(s.book.editor.selectedEntity(), a);
    click(s.sprite(b));
    EXPECT_EQ(s.book.editor.selectedEntity(), b);
    EXPECT_FALSE(s.sprite(a)->isSelected());
    EXPECT_TRUE(s.sprite(b)->isSelected());
    // A click on a page clears the selection.
    QTest::mouseClick(s.document(), Qt::LeftButton, {}, QPoint(400, 600));
    // The point clicked is at a height of 600, far below both links, which end near 134, so it
    // meets only the page.
    EXPECT_EQ(s.book.editor.selectedEntity(), nullptr);
    EXPECT_FALSE(s.sprite(b)->isSelected());
    // A new object announced on the spread becomes the selected one.
    bw::NotificationCenter::defaultCenter().post(bw::notes::AddEntity, a.get());
    // The note carries the object itself as its sender, and that is how the view knows which one
    // to select. Nothing was selected just before, so the selection can come only from the note.
    EXPECT_EQ(s.view->selectedView(), s.view->viewOf(a.get()));
    EXPECT_EQ(s.book.editor.selectedEntity(), a);
}

TEST(SpreadView, DoubleClickMagnifiesAPage)
{
    Spread s;
    // The fold is at 500, so 750 falls on the right page.
    QTest::mouseDClick(s.document(), Qt::LeftButton, {}, QPoint(750, 300));
    EXPECT_TRUE(s.book.editor.zoomRightPage());
    EXPECT_EQ(s.view->zoom(), 2);
    // The doubled height comes from the exact 666.67, which gives 1333. Doubling the rounded 667
    // would give 1334.
    EXPECT_EQ(s.document()->size(), QSize(2000, 1333));
    // In the doubled document this point lies on the left page. While a page is magnified, a
    // double click ends that and does not pass the magnification on to the other page.
    QTest::mouseDClick(s.document(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_FALSE(s.book.editor.zoomRightPage());
    EXPECT_FALSE(s.book.editor.zoomLeftPage());
    EXPECT_EQ(s.view->zoom(), 1);
    EXPECT_EQ(s.document()->size(), QSize(1000, 667));

    QTest::mouseDClick(s.document(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_TRUE(s.book.editor.zoomLeftPage());
    // A new size of the page area ends it.
    s.view->resize(900, 700);
    // Only the width of the view was changed, and that alone is enough to return to the plain
    // spread.
    EXPECT_FALSE(s.book.editor.zoomLeftPage());
    EXPECT_EQ(s.view->zoom(), 1);

    // On the first spread the left side has no page: nothing magnifies there.
    s.book.editor.firstPage();
    QTest::mouseDClick(s.document(), Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_FALSE(s.book.editor.zoomLeftPage());
}

TEST(SpreadView, AMagnifiedPageIsDrawnSharp)
{
    Spread s;
    const QString pdf = makeTempFolder(QStringLiteral("sharp")) + QStringLiteral("/book.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(595, 842), QStringLiteral("one")}, {QSizeF(595, 842), QStringLiteral("two")}}));
    ASSERT_TRUE(s.book.project->addPDF(pdf));
    s.book.editor.gotoPage(4); // a picture page on the left, the PDF's first page on the right
    const BWPagePtr right = s.book.editor.rightPage();
    // The first round of events lets the view paint and ask for its pictures, the wait lets the
    // workers finish them, and the second round delivers the results. Reading the width earlier
    // could find the older picture.
    const auto drawnWidth = [&] {
        QApplication::processEvents();
        s.view->pictures().waitForRenders();
        QApplication::processEvents();
        return s.view->pictures().picture(right, 1).width();
    };
    EXPECT_EQ(drawnWidth(), BWPage::kMediumWidth);
    QTest::mouseDClick(s.document(), Qt::LeftButton, {}, QPoint(750, 300));
    ASSERT_TRUE(s.book.editor.zoomRightPage());
    // The page is now shown about 1000 pixels wide: its picture follows at that width.
    const int shown = int(s.view->rightPageView()->width() * s.view->devicePixelRatioF());
    EXPECT_GE(shown, 900);
    // The sharper picture may take more than one round to arrive, so the width is polled for up to
    // five seconds. Each attempt runs the whole sequence of drawnWidth().
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawnWidth() >= shown; }, 5000)) << drawnWidth();
}

TEST(SpreadView, DroppedPdfAddsPagesOtherFilesAreRefused)
{
    Spread s;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    const QString folder = makeTempFolder(QStringLiteral("drop"));
    const QString pdf = folder + QStringLiteral("/X.PDF");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(300, 400), QStringLiteral("a")}, {QSizeF(300, 400), QStringLiteral("b")}}));
    const QString text = folder + QStringLiteral("/notes.txt");
    ASSERT_TRUE(writeFile(text, "notes"));
    const QString png = folder + QStringLiteral("/picture.png");
    ASSERT_TRUE(makePicture(png, QSize(30, 40)));

    // Answers whether the view accepted the drag as it entered. The drop is sent in either case,
    // so a refused file must also add no pages when it is dropped all the same.
    const auto dropFile = [&](const QString &file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s.view.get(), &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s.view.get(), &drop);
        return accepted;
    };
    EXPECT_FALSE(dropFile(text));
    EXPECT_FALSE(dropFile(png));
    // The picture file is refused here too, although a project can take pages from pictures by
    // other means. The book keeps its 4 pages, and the PDF then brings its 2.
    EXPECT_EQ(s.book.pageCount(), 4);
    EXPECT_TRUE(dropFile(pdf));
    EXPECT_EQ(s.book.pageCount(), 6);
}

TEST(Navigator, PageFieldButtonsAndZoom)
{
    EditorBook book;
    // Twelve pages make the spreads 1, 2-3, 4-5 and so on up to 10-11, with 12 alone on the left.
    // An even count is needed for the last spread to have no right page.
    book.addPictures(12);
    BWNagivator nav(&book.editor);
    EXPECT_EQ(nav.currentPage(), QStringLiteral("1"));

    // Typing 6 and ending the edit goes to page 6.
    BWPageNumberTextField *field = nav.inputView();
    QTest::keyClicks(field, QStringLiteral("6"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(book.editor.leftPageIndex(), 6);
    EXPECT_EQ(nav.currentPage(), QStringLiteral("6-7"));
    // Letters cannot be typed; a page past the book moves nothing.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("a1b"));
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    field->clear();
    // The digits themselves are accepted by the field. It is only on Return that 40 is found to
    // lie past page 12 and the spread stays.
    QTest::keyClicks(field, QStringLiteral("40"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(book.editor.leftPageIndex(), 6);
    // Taking the focus empties the field; leaving it empty moves nothing.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // The navigator is not shown in this test, so the field gets no focus from a window and the
    // event is sent by hand.
    QApplication::sendEvent(field, &focusIn);
    EXPECT_TRUE(field->text().isEmpty());
    nav.setSearchPage(field->text());
    EXPECT_EQ(book.editor.leftPageIndex(), 6);

    // After a navigation button the field is empty.
    field->setText(QStringLiteral("3"));
    nav.button(QStringLiteral("lastButton"))->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(book.editor.leftPageIndex(), 12);
    EXPECT_EQ(nav.currentPage(), QStringLiteral("12")); // the last spread has no right page
    nav.button(QStringLiteral("previousButton"))->click();
    EXPECT_EQ(nav.currentPage(), QStringLiteral("10-11"));
    nav.button(QStringLiteral("firstButton"))->click();
    EXPECT_EQ(nav.currentPage(), QStringLiteral("1"));
    nav.button(QStringLiteral("nextButton"))->click();
    EXPECT_EQ(nav.currentPage(), QStringLiteral("2-3"));

    // At most one page is magnified.
    nav.zoomRightButton()->click();
    EXPECT_TRUE(book.editor.zoomRightPage());
    // Magnifying the left page takes the magnification from the right one. A second click on the
    // same button switches it off, so each button works as a toggle.
    nav.zoomLeftButton()->click();
    EXPECT_TRUE(book.editor.zoomLeftPage());
    EXPECT_FALSE(book.editor.zoomRightPage());
    nav.zoomLeftButton()->click();
    EXPECT_FALSE(book.editor.zoomLeftPage());
}

TEST(SpreadView, InTheMainWindow)
{
    // Comes before the main window is built, which is then expected to have the real spread view
    // and navigator in their places.
    bw::editor::installEditorWindows();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    const QString png = makeTempFolder(QStringLiteral("pages")) + QStringLiteral("/page.png");
    makePicture(png, QSize(300, 400), Qt::yellow);
    for (int i = 0; i < 4; ++i)
        project->addImage(png);
    {
        BWMainWindowController window(project);
        auto *spread = qobject_cast<BWPageView *>(window.placeView(BWMainWindowController::Place::SpreadView));
        ASSERT_NE(spread, nullptr);
        ASSERT_NE(qobject_cast<BWNagivator *>(window.placeView(BWMainWindowController::Place::Navigator)), nullptr);
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
        BWEditorController *editor = window.editor();
        editor->gotoPage(2);
        auto link = std::make_shared<BWLink>();
        link->setPageNumber(editor->leftPageIndex());
        link->setFrame(QRectF(0.1, 0.1, 0.2, 0.1));
        project->addEntity(link);
        editor->updateEntitys();
        click(spread->viewOf(link.get())->view());
        EXPECT_EQ(editor->selectedEntity(), link);
        // With an object selected the arrows nudge it; without one they turn the spread.
        QWidget *document = spread->documentView();
        // The page number must stay while the link moves. The test asks only for a larger x, since
        // the size of the document inside the main window is not fixed here.
        QTest::keyClick(document, Qt::Key_Right);
        EXPECT_EQ(editor->leftPageIndex(), 2);
        EXPECT_GT(link->frame().x(), 0.1);
        // The bottom left corner is clear of the link, which ends at 0.2 of the height, so the
        // click clears the selection and the arrow keys turn the spread from 2 to 4 and back.
        QTest::mouseClick(document, Qt::LeftButton, {}, QPoint(5, document->height() - 5));
        EXPECT_EQ(editor->selectedEntity(), nullptr);
        QTest::keyClick(document, Qt::Key_Right);
        EXPECT_EQ(editor->leftPageIndex(), 4);
        QTest::keyClick(document, Qt::Key_Left);
        EXPECT_EQ(editor->leftPageIndex(), 2);
        // Selected again for the right clicks below. One of them falls on the bare page and,
        // unlike a left click there, must leave the selection as it is.
        click(spread->viewOf(link.get())->view());
        // A right click on an object or a page brings up the window's context menu.
        for (QWidget *target : {static_cast<QWidget *>(spread->viewOf(link.get())->view()), document}) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal(QPoint(3, 3)));
            QApplication::sendEvent(target, &menu);
            EXPECT_TRUE(window.contextMenu()->isVisible());
            // Hidden after each pass, so that the second right click has to bring the menu up by
            // itself.
            window.contextMenu()->hide();
        }
        EXPECT_EQ(editor->selectedEntity(), link);
        window.action(QStringLiteral("removeSelectedEntity"))->trigger();
        EXPECT_TRUE(editor->entitys().empty());
        EXPECT_TRUE(spread->entityViews().empty());
    }
    BWShare::setProject(nullptr);
}

// A spread with one object of each kind in the main window at 1280 x 800, with and
// without a selection; the pictures are written where BW_SCREENSHOT_DIR says.
TEST(SpreadView, OneObjectOfEachKindInTheWindow)
{
    bw::editor::installEditorWindows();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    const QString folder = makeTempFolder(QStringLiteral("kinds"));
    const QString pdf = folder + QStringLiteral("/book.pdf");
    // Three pages are needed: the cover stands alone, and the other two fill the spread that
    // gotoPage(2) shows.
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(595, 842), QStringLiteral("Cover")},
                              {QSizeF(595, 842), QStringLiteral("Left page")},
                              {QSizeF(595, 842), QStringLiteral("Right page")}}));
    ASSERT_TRUE(project->addPDF(pdf));
    QStringList pictures;
    for (const QColor &color : {QColor(Qt::darkCyan), QColor(Qt::darkMagenta), QColor(Qt::darkYellow)}) {
        pictures << folder + QStringLiteral("/g%1.png").arg(pictures.size());
        makePicture(pictures.last(), QSize(400, 300), color);
    }
    project->config()->setShowWelcome(false); // the spread itself is pictured
    BWMainWindowController window(project);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    BWEditorController *editor = window.editor();
    editor->gotoPage(2);
    const int left = editor->leftPageIndex();
    // Only hands the object to the project. The editor updates its list once, after all five have
    // been placed, and the views are read after that.
    const auto place = [&](const BWEntityPtr &entity, const QRectF &frame) {
        entity->setPageNumber(left);
        entity->setFrame(frame);
        project->addEntity(entity);
    };
    auto link = std::make_shared<BWLink>();
    link->setOutColor(bw::Color::calibratedRGB(0.1, 0.4, 0.9));
    link->setOutOpacity(0.35);
    link->setText(QStringLiteral("A link"));
    place(link, QRectF(0.06, 0.15, 0.3, 0.06));
    auto button = std::make_shared<BWButton>();
    place(button, QRectF(0.06, 0.3, 0.05, 0.075));
    place(std::make_shared<BWVideo>(), QRectF(0.55, 0.12, 0.35, 0.25));
    auto gallery = std::make_shared<BWGallery>();
    std::vector<BWGalleryPicturePtr> list;
    for (const QString &file : pictures) {
        auto picture = std::make_shared<BWGalleryPicture>();
        picture->setFileName(file);
        list.push_back(picture);
    }
    gallery->setImageList(list);
    place(gallery, QRectF(0.55, 0.5, 0.35, 0.3));
    auto sound = std::make_shared<BWAudio>();
    place(sound, QRectF(0, 0, 0.05, 0.05));
    editor->updateEntitys();
    auto *spread = qobject_cast<BWPageView *>(window.placeView(BWMainWindowController::Place::SpreadView));
    ASSERT_NE(spread, nullptr);
    ASSERT_EQ(spread->entityViews().size(), 5u);
    auto *galleryView = static_cast<BWGalleryEntityView *>(spread->viewOf(gallery.get()));
    // The three pictures are split up: the first kind of check covers the large picture, and the
    // other two appear as the small ones, which gives the count of 2.
    EXPECT_FALSE(galleryView->imageFile().isNull());
    EXPECT_EQ(galleryView->subImages().size(), 2u);
    spread->pictures().waitForRenders();
    QApplication::processEvents();

    const QString shots = bw::test::screenshotFolder();
    const auto shoot = [&](const QString &name) {
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        // A grab is in device pixels, so the window's size is multiplied by the ratio before the
        // two are compared.
        EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
        if (!shots.isEmpty())
            image.save(shots + QLatin1Char('/') + name);
    };
    shoot(QStringLiteral("spread-unselected.png"));
    for (const BWEntityPtr &entity : editor->entitys()) {
        click(spread->viewOf(entity.get())->view());
        EXPECT_EQ(editor->selectedEntity(), entity);
        // The file name is taken from the class of the view. With one object of each kind on the
        // spread the names differ, and no picture overwrites another.
        shoot(QStringLiteral("spread-selected-%1.png").arg(spread->viewOf(entity.get())->className()));
    }
    BWShare::setProject(nullptr);
}
