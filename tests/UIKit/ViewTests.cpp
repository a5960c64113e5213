// The view tree: ownership, layout before drawing, autoresizing, hit testing, conversion,
// drawing with alpha and hidden views, and what the window knows it must redraw.

#include "ViewTestSupport.h"

#include "UILabel.h"

using mirelda::test::near;
using mirelda::test::pixelAt;

using mirelda::test::makeView;
using mirelda::test::RecordingView;

class ViewTest : public mirelda::test::WindowFixture {};

TEST_F(ViewTest, SubviewsAreHeldAndTheSuperviewIsNot)
{
    auto parent = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    // A weak pointer lets the test watch the child without keeping it alive: after the inner block
    // only the parent holds it.
    std::weak_ptr<UIView> weakChild;
    {
        auto child = UIView::initWithFrame(CGRectMake(10, 10, 10, 10));
        weakChild = child;
        parent->addSubview(child);
    }
    ASSERT_FALSE(weakChild.expired()) << "the superview holds its subviews";
    EXPECT_EQ(weakChild.lock()->superview(), parent);
    // The parent is not in a window yet, so its child has none either; adding the parent below
    // gives one to both.
    EXPECT_EQ(weakChild.lock()->window(), nullptr);

    window->addSubview(parent);
    EXPECT_EQ(weakChild.lock()->window(), window);

    // Re-adding moves to the front; a view never holds an ancestor or itself.
    auto second = UIView::initWithFrame(CGRectZero);
    parent->addSubview(second);
    // The order goes from child, second to second, child. The count stays at 2 because re-adding
    // moves the view instead of listing it twice.
    parent->addSubview(weakChild.lock());
    EXPECT_EQ(parent->subviews().back(), weakChild.lock());
    EXPECT_EQ(parent->subviews().size(), 2u);
    // Either call would close a loop in the tree. Both must be ignored, which leaves the parent
    // where it was, in the window.
    weakChild.lock()->addSubview(parent);
    parent->addSubview(parent);
    EXPECT_EQ(parent->superview(), window);
    // Index 5 is past the end of a list of two, and the view simply lands at the front, the last
    // place in the list.
    parent->insertSubview(second, 5);
    EXPECT_EQ(parent->subviews().back(), second);
    parent->sendSubviewToBack(second);
    EXPECT_EQ(parent->subviews().front(), second);

    // Moving to another superview takes it out of the first.
    auto other = UIView::initWithFrame(CGRectZero);
    other->addSubview(second);
    EXPECT_EQ(parent->subviews().size(), 1u);
    EXPECT_EQ(second->superview(), other);

    // The pointer from lock() lives until the end of this statement, so the child is destroyed
    // only after the call has returned.
    weakChild.lock()->removeFromSuperview();
    EXPECT_TRUE(weakChild.expired()) << "removal drops the last reference";
    // Drops the test's own reference; the window still holds the parent and lists it.
    parent.reset();
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ViewTest, LayoutRunsOnceBeforeDrawingAndAgainOnlyWhenAsked)
{
    auto view = makeView(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    Canvas canvas(CGSizeMake(320, 480), 1);
    window->renderInto(canvas);
    EXPECT_EQ(view->layoutCount, 1) << "a new view is laid out before it is first drawn";
    // Nothing changed since the last render, so the layout count must stay at 1.
    window->renderInto(canvas);
    EXPECT_EQ(view->layoutCount, 1);

    view->setNeedsLayout();
    view->setNeedsLayout();
    // A request for layout also makes the window ask for a redraw; otherwise the pending layout
    // could wait for some unrelated change.
    EXPECT_TRUE(window->needsDisplay());
    window->renderInto(canvas);
    EXPECT_EQ(view->layoutCount, 2) << "requests gather into one pass";

    view->setFrame(CGRectMake(0, 0, 100, 50));
    // Runs the pending layout at once, without a render. Only the height changed, from 100 to 50,
    // and that is enough.
    view->layoutIfNeeded();
    EXPECT_EQ(view->layoutCount, 3) << "a new size asks for layout";
    // Same size, new origin: the subviews' places inside the view still hold, so the count stays
    // at 3.
    view->setFrame(CGRectMake(20, 20, 100, 50));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layoutCount, 3) << "moving does not";
}

TEST_F(ViewTest, SubviewsFollowTheirAutoresizingMasks)
{
    // The superview grows from 100 x 100 to 200 x 150, so there are 100 points of width and 50 of
    // height to hand out. The child starts with margins of 10 left, 60 right, 20 top and 40
    // bottom. A flexible width takes it from 30 to 130, a flexible height from 40 to 90; a
    // flexible left margin moves x from 10 to 110, a flexible top margin moves y from 20 to 70.
    struct Case {
        unsigned mask;
        CGRect expected;
    } cases[] = {
        {UIViewAutoresizingNone, CGRectMake(10, 20, 30, 40)},
        {UIViewAutoresizingFlexibleWidth, CGRectMake(10, 20, 130, 40)},
        {UIViewAutoresizingFlexibleHeight, CGRectMake(10, 20, 30, 90)},
        {UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(10, 20, 130, 90)},
        {UIViewAutoresizingFlexibleLeftMargin, CGRectMake(110, 20, 30, 40)},
        {UIViewAutoresizingFlexibleTopMargin, CGRectMake(10, 70, 30, 40)},
        {UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin, CGRectMake(10, 20, 30, 40)},
        // Two flexible parts share the change in proportion to their sizes: left 10, right 60.
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin, CGRectMake(10 + 100.f * 10 / 70, 20, 30, 40)},
    };
    for (const Case& c : cases) {
        auto parent = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
        auto child = UIView::initWithFrame(CGRectMake(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // The child must already be in the tree with its mask set, since this change of size is
        // what moves it.
        parent->setFrame(CGRectMake(0, 0, 200, 150));
        CGRect f = child->frame();
        // A tolerance is needed for the shared case, where x is 10 + 1000 / 70, about 24.29.
        EXPECT_NEAR(f.origin.x, c.expected.origin.x, 0.01) << "mask " << c.mask;
        EXPECT_NEAR(f.origin.y, c.expected.origin.y, 0.01) << "mask " << c.mask;
        EXPECT_NEAR(f.size.width, c.expected.size.width, 0.01) << "mask " << c.mask;
        EXPECT_NEAR(f.size.height, c.expected.size.height, 0.01) << "mask " << c.mask;
    }

    // The window resized by the host carries a full-size content view along.
    auto content = UIView::initWithFrame(window->bounds());
    // With both margins fixed at 0, the content takes the whole change: 80 more in width and 120
    // more in height.
    content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    window->addSubview(content);
    window->setFrame(CGRectMake(0, 0, 400, 600));
    EXPECT_EQ(content->frame(), CGRectMake(0, 0, 400, 600));
}

TEST_F(ViewTest, HitTestingFindsTheFrontmostInteractiveViewByModelGeometry)
{
    auto back = makeView(CGRectMake(0, 0, 200, 200));
    auto front = makeView(CGRectMake(50, 50, 100, 100));
    auto hidden = makeView(CGRectMake(60, 60, 20, 20));
    auto transparent = makeView(CGRectMake(100, 60, 20, 20));
    auto inert = makeView(CGRectMake(60, 100, 20, 20));
    // In window coordinates this view spans 140 to 240 both ways, while front ends at 150. So 145
    // lies in both, and 170 lies in this view but outside front.
    auto overhang = makeView(CGRectMake(90, 90, 100, 100));  // reaches beyond front
    window->addSubview(back);
    back->addSubview(front);
    front->addSubview(hidden);
    front->addSubview(transparent);
    front->addSubview(inert);
    front->addSubview(overhang);
    hidden->setHidden(true);
    transparent->setAlpha(0);
    inert->setUserInteractionEnabled(false);

    struct Case {
        CGPoint point;
        std::shared_ptr<UIView> expected;
        const char* why;
    } cases[] = {
        {{10, 10}, back, "only the back view is there"},
        {{55, 55}, front, "front covers back"},
        {{65, 65}, front, "hidden views take nothing"},
        {{105, 65}, front, "transparent views take nothing"},
        {{65, 105}, front, "non-interactive views take nothing"},
        {{145, 145}, overhang, "inside the superview and the subview"},
        {{170, 170}, back, "outside its superview a subview cannot be hit"},
        {{300, 300}, window, "the window itself"},
    };
    // No event is passed: the point alone decides the result.
    for (const Case& c : cases) EXPECT_EQ(window->hitTest(c.point, nullptr), c.expected) << c.why;

    // A scrolled view (bounds origin as the offset) moves its content under the point.
    front->setBounds(CGRectMake(0, 40, 100, 100));
    EXPECT_EQ(window->hitTest(CGPointMake(145, 105), nullptr), overhang);
    // A null view stands for the window's coordinates, the same ones the hit test above uses.
    EXPECT_EQ(overhang->convertPointFromView(CGPointMake(145, 105), nullptr), CGPointMake(5, 5));
    EXPECT_EQ(overhang->convertPointToView(CGPointMake(5, 5), back.get()), CGPointMake(145, 105));
    // The back view starts at the window's origin, so the rect moves by the overhang's corner: 1 -
    // 140 = -139 and 2 - 100 = -98. Its size is unchanged.
    EXPECT_EQ(back->convertRectToView(CGRectMake(1, 2, 3, 4), overhang.get()), CGRectMake(-139, -98, 3, 4));
}

TEST_F(ViewTest, DrawingHonoursBackgroundAlphaHiddenAndClipping)
{
    auto red = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    red->setBackgroundColor(UIColor::redColor());
    auto halfBlue = UIView::initWithFrame(CGRectMake(100, 0, 100, 100));
    halfBlue->setBackgroundColor(UIColor::blueColor());
    halfBlue->setAlpha(0.5);
    auto hidden = UIView::initWithFrame(CGRectMake(200, 0, 100, 100));
    hidden->setBackgroundColor(UIColor::blackColor());
    hidden->setHidden(true);
    auto clipper = UIView::initWithFrame(CGRectMake(0, 200, 50, 50));
    clipper->setClipsToBounds(true);
    auto clipped = UIView::initWithFrame(CGRectMake(0, 0, 200, 200));
    clipped->setBackgroundColor(UIColor::greenColor());
    clipper->addSubview(clipped);
    auto free = UIView::initWithFrame(CGRectMake(100, 200, 10, 10));  // a child reaching far beyond
    // Lies at (120, 220) to (170, 270) in the window, wholly outside its superview, which ends at
    // (110, 210).
    auto overflow = UIView::initWithFrame(CGRectMake(20, 20, 50, 50));
    overflow->setBackgroundColor(UIColor::blackColor());
    free->addSubview(overflow);
    for (const auto& v : {red, halfBlue, hidden, clipper, free}) window->addSubview(v);

    for (double scale : {1.0, 2.0}) {
        // A fresh canvas for each scale has to be painted in full, although the views have not
        // changed since the first round.
        Canvas canvas(CGSizeMake(320, 480), scale);
        window->renderInto(canvas);
        EXPECT_TRUE(near(pixelAt(canvas, 50, 50), 255, 0, 0)) << scale;
        // Half of white's 255 remains in red and green, about 128, while blue is 255 in both
        // layers.
        EXPECT_TRUE(near(pixelAt(canvas, 150, 50), 128, 128, 255)) << "half blue over white, " << scale;
        EXPECT_TRUE(near(pixelAt(canvas, 250, 50), 255, 255, 255)) << "hidden, " << scale;
        EXPECT_TRUE(near(pixelAt(canvas, 25, 225), 0, 255, 0)) << scale;
        // The green view would reach x = 200, but its clipping superview ends at 50, so the
        // window's white shows here.
        EXPECT_TRUE(near(pixelAt(canvas, 75, 225), 255, 255, 255)) << "clipped to its superview, " << scale;
        EXPECT_TRUE(near(pixelAt(canvas, 140, 240), 0, 0, 0)) << "no clipping unless asked, " << scale;
    }
}

TEST_F(ViewTest, TheWindowRedrawsOnlyWhatChanged)
{
    auto a = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    a->setBackgroundColor(UIColor::redColor());
    auto b = UIView::initWithFrame(CGRectMake(200, 300, 50, 50));
    b->setBackgroundColor(UIColor::blueColor());
    // Covers (205, 305) to (245, 325) in the window, well inside b, so a change of its text adds
    // nothing to b's dirty area.
    auto label = UILabel::initWithFrame(CGRectMake(5, 5, 40, 20));
    window->addSubview(a);
    window->addSubview(b);
    b->addSubview(label);
    Canvas canvas(CGSizeMake(320, 480), 2);

    EXPECT_TRUE(window->needsDisplay());
    EXPECT_EQ(window->renderInto(canvas), CGRectMake(0, 0, 320, 480)) << "a new canvas gets everything";
    EXPECT_FALSE(window->needsDisplay());
    EXPECT_EQ(window->renderInto(canvas), CGRectZero) << "nothing changed, nothing drawn";

    b->setBackgroundColor(UIColor::greenColor());
    EXPECT_EQ(window->dirtyRect(), CGRectMake(200, 300, 50, 50));
    label->setText("Hello");
    EXPECT_EQ(window->dirtyRect(), CGRectMake(200, 300, 50, 50)) << "the label lies inside";

    // Draw on the old canvas only what is dirty: paint the rest grey first to see it is kept.
    {
        // Paints straight onto the canvas without telling the window, so the grey does not count
        // as dirty. It covers all of a, whose red would come back if a were redrawn.
        Painter painter(canvas);
        painter.fillRect(CGRectMake(0, 0, 150, 150), Color{0.5, 0.5, 0.5, 1});
    }
    EXPECT_EQ(window->renderInto(canvas), CGRectMake(200, 300, 50, 50));
    // The point is 40 points down in b, below the label's end at 25, so text cannot disturb the
    // colour.
    EXPECT_TRUE(near(pixelAt(canvas, 220, 340), 0, 255, 0));
    EXPECT_TRUE(near(pixelAt(canvas, 50, 50), 128, 128, 128)) << "outside the dirty area nothing was redrawn";

    // Moving a view dirties where it was and where it goes.
    b->setFrame(CGRectMake(0, 400, 50, 50));
    // The union is one box, from (0, 300) to (250, 450), and also takes in ground that neither
    // place covers.
    EXPECT_EQ(window->dirtyRect(), CGRectUnion(CGRectMake(200, 300, 50, 50), CGRectMake(0, 400, 50, 50)));
    window->renderInto(canvas);
    // The old place must be repainted with what lies behind it, here the window's white.
    EXPECT_TRUE(near(pixelAt(canvas, 220, 340), 255, 255, 255));
    EXPECT_TRUE(near(pixelAt(canvas, 40, 440), 0, 255, 0));

    // Removing and hiding dirty the area too; changes outside any window dirty nothing.
    b->removeFromSuperview();
    EXPECT_EQ(window->dirtyRect(), CGRectMake(0, 400, 50, 50));
    window->renderInto(canvas);
    // The test still holds b, so it can be changed, but it has no window to mark as dirty.
    b->setBackgroundColor(UIColor::redColor());
    EXPECT_FALSE(window->needsDisplay());
    a->setHidden(true);
    EXPECT_EQ(window->dirtyRect(), CGRectMake(0, 0, 100, 100));
}

TEST_F(ViewTest, OnlyViewsUnderTheDirtyAreaDraw)
{
    // Keeps the number of draws and the last rect, to show both whether a view was asked to draw
    // and for which part.
    struct Counting : UIView {
        int draws = 0;
        CGRect lastRect{};
        void drawRect(Painter&, CGRect rect) override
        {
            ++draws;
            lastRect = rect;
        }
    };
    auto top = makeView<Counting>(CGRectMake(0, 0, 320, 100));
    auto bottom = makeView<Counting>(CGRectMake(0, 300, 320, 100));
    window->addSubview(top);
    window->addSubview(bottom);
    Canvas canvas(CGSizeMake(320, 480), 2);
    window->renderInto(canvas);
    EXPECT_EQ(top->draws, 1);
    EXPECT_EQ(bottom->draws, 1);
    EXPECT_EQ(top->lastRect, CGRectMake(0, 0, 320, 100));

    // The rect is in the view's own coordinates: (10, 10) here is (10, 310) in the window, far
    // below the top view's end at 100.
    bottom->setNeedsDisplayInRect(CGRectMake(10, 10, 20, 20));
    window->renderInto(canvas);
    EXPECT_EQ(top->draws, 1) << "outside the dirty area";
    EXPECT_EQ(bottom->draws, 2);
    // The rect arrives in the same coordinates it was requested in, not the window's.
    EXPECT_EQ(bottom->lastRect, CGRectMake(10, 10, 20, 20)) << "told which part to draw";
}

TEST_F(ViewTest, GeometryThatIsNotANumberIsRefused)
{
    auto view = UIView::initWithFrame(CGRectMake(1, 2, 3, 4));
    window->addSubview(view);
    Canvas canvas(CGSizeMake(320, 480), 1);
    // Clears the first dirty area, so that the last check can show that refused geometry asks for
    // no redraw.
    window->renderInto(canvas);
    // One bad number refuses the whole rect: the valid 10s are not taken either.
    view->setFrame(CGRectMake(NAN, 0, 10, 10));
    view->setBounds(CGRectMake(0, 0, INFINITY, 10));
    view->setCenter(CGPointMake(NAN, NAN));
    EXPECT_EQ(view->frame(), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 3, 4));
    EXPECT_FALSE(window->needsDisplay());
}

TEST_F(ViewTest, SizeToFitUsesSizeThatFits)
{
    // Starts with no size, so any width found below must come from sizeToFit.
    auto label = UILabel::initWithFrame(CGRectMake(5, 6, 0, 0));
    label->setText("Groceries");
    label->sizeToFit();
    EXPECT_EQ(label->frame().origin, CGPointMake(5, 6));
    // A size of zero is not taken as a limit here, since the width that comes back is above 0.
    EXPECT_EQ(label->frame().size, label->sizeThatFits(CGSizeZero));
    EXPECT_GT(label->frame().size.width, 0);
}
