// Scroll views: the exact offset and its rebased bounds, insets and range, programmatic scrolls.

#include "UIScrollView.h"
#include "ViewTestSupport.h"

#include <cmath>

using mirelda::test::makeView;

namespace {
// Counts the hook calls a table would lay out its rows in.
class ObservedScrollView : public UIScrollView {
public:
    int didScroll = 0;
    int originChanges = 0;
    void scrollViewDidScroll() override { ++didScroll; }
    void contentOriginDidChange() override
    {
        ++originChanges;
        UIScrollView::contentOriginDidChange();
    }
};
}  // namespace

class ScrollViewTest : public mirelda::test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        scroller = makeView<ObservedScrollView>(CGRectMake(0, 0, 320, 400));
        scroller->setContentSize(CGSizeMake(320, 2000));
        window->addSubview(scroller);
    }
    std::shared_ptr<ObservedScrollView> scroller;
};

TEST_F(ScrollViewTest, TheOffsetIsTheBoundsOriginAndTheRangeFollowsSizeAndInsets)
{
    EXPECT_TRUE(scroller->clipsToBounds());
    scroller->setContentOffset(CGPointMake(0, 300));
    EXPECT_EQ(scroller->bounds().origin, CGPointMake(0, 300));
    EXPECT_EQ(scroller->didScroll, 1);
    scroller->setContentOffset(CGPointMake(0, 300));
    EXPECT_EQ(scroller->didScroll, 1) << "no change, no call";

    // Moving the bounds is scrolling too.
    scroller->setBounds(CGRectMake(0, 120, 320, 400));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, 120}));

    scroller->setContentInset(UIEdgeInsetsMake(20, 0, 30, 0));
    EXPECT_EQ(scroller->minimumContentOffset(), (UIScrollOffset{0, -20}));
    EXPECT_EQ(scroller->maximumContentOffset(), (UIScrollOffset{0, 2000 + 30 - 400}));

    // Content shorter than the view: the range is the top alone, and an offset beyond it is
    // pulled back once nothing scrolls.
    scroller->setContentOffset(CGPointMake(0, 1500));
    scroller->setContentSize(CGSizeMake(320, 100));
    EXPECT_EQ(scroller->maximumContentOffset(), (UIScrollOffset{0, -20}));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, -20}));

    // Numbers that are not numbers change nothing.
    scroller->setContentOffset(CGPointMake(0, NAN));
    scroller->setContentSize(CGSizeMake(INFINITY, 100));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, -20}));
    EXPECT_EQ(scroller->contentSize(), CGSizeMake(320, 100));
}

TEST_F(ScrollViewTest, FarOffsetsAreExactAndFramesStaySmall)
{
    constexpr double rowHeight = 44;
    constexpr double far = 100000 * rowHeight;  // 4,400,000: a float steps by half a point there
    scroller->setExactContentSize(320, far + 1000);
    auto row = makeView(CGRectMake(0, 0, 320, 44));
    scroller->addSubview(row);

    // Many small steps down to far away, each exact: no drift.
    double exact = 0;
    for (int i = 0; i < 1000; ++i) {
        exact += far / 1000 + 0.25;
        scroller->setExactContentOffset(UIScrollOffset{0, exact});
    }
    EXPECT_EQ(scroller->exactContentOffset().y, exact);
    EXPECT_GT(scroller->originChanges, 0);
    EXPECT_LE(std::fabs(scroller->bounds().origin.y), 4096.0f) << "bounds stay near the base";

    // A row placed at its exact content y shows exactly where it should, to the quarter point.
    double rowY = exact + 10;
    row->setFrame(CGRectMake(0, static_cast<CGFloat>(rowY - scroller->contentOriginY()), 320, 44));
    CGRect inWindow = row->convertRectToView(row->bounds(), nullptr);
    EXPECT_FLOAT_EQ(inWindow.origin.y, 10.0f);
    EXPECT_LT(std::fabs(row->frame().origin.y), 5000.0f);
}

TEST_F(ScrollViewTest, ContentPlacedOnceStaysInPlaceWhenTheBaseMoves)
{
    scroller->setContentSize(CGSizeMake(320, 20000));
    auto row = makeView(CGRectMake(0, 9100, 320, 44));
    scroller->addSubview(row);
    for (double y : {3000.0, 6000.0, 9000.0}) scroller->setExactContentOffset(UIScrollOffset{0, y});
    ASSERT_GT(scroller->originChanges, 0);
    EXPECT_EQ(row->convertRectToView(row->bounds(), nullptr).origin.y, 100);
    scroller->setExactContentOffset(UIScrollOffset{0, 0});
    EXPECT_EQ(row->convertRectToView(row->bounds(), nullptr).origin.y, 9100);
}

TEST_F(ScrollViewTest, AnimatedScrollsGlideToTheTargetAndReportEveryStep)
{
    scroller->setContentOffset(CGPointMake(0, 600), true);
    EXPECT_EQ(scroller->contentOffset().y, 0) << "nothing moves before the first frame";
    advance(0.1);
    EXPECT_GT(scroller->contentOffset().y, 0);
    EXPECT_LT(scroller->contentOffset().y, 600);
    for (int i = 0; i < 30; ++i) advance(1.0 / 60);
    EXPECT_EQ(scroller->contentOffset().y, 600);
    EXPECT_GE(scroller->didScroll, 3);

    // A new target mid-way takes over from where the content is.
    scroller->setContentOffset(CGPointMake(0, 0), true);
    advance(0.1);
    scroller->setContentOffset(CGPointMake(0, 900), true);
    for (int i = 0; i < 40; ++i) advance(1.0 / 60);
    EXPECT_EQ(scroller->contentOffset().y, 900);
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeeded)
{
    struct Case {
        double startY;
        CGRect rect;
        double expectedY;
    } cases[] = {
        {0, CGRectMake(0, 100, 320, 44), 0},           // already visible
        {0, CGRectMake(0, 500, 320, 44), 144},         // below: its bottom at the bottom edge
        {800, CGRectMake(0, 300, 320, 44), 300},       // above: its top at the top edge
        {0, CGRectMake(0, 1990, 320, 44), 1600},       // past the end: the range's end
        {0, CGRectMake(0, 700, 320, 900), 700},        // taller than the view: its top
    };
    for (const auto& c : cases) {
        scroller->setExactContentOffset(UIScrollOffset{0, c.startY});
        scroller->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(scroller->exactContentOffset().y, c.expectedY) << "rect at " << c.rect.origin.y;
    }
}
