// Touches that ancestors claim: every phase of a touch is offered to the ancestors of the view
// that has it, nearest first; a claim cancels that view and hands the rest of the touch over.

#include "ViewTestSupport.h"

#include "UIButton.h"

#include <cmath>

using mirelda::test::makeView;
using mirelda::test::RecordingView;
using Strings = std::vector<std::string>;

namespace {
const char* phaseName(UITouchPhase phase)
{
    switch (phase) {
    case UITouchPhaseBegan: return "began";
    case UITouchPhaseMoved: return "moved";
    case UITouchPhaseStationary: return "stationary";
    case UITouchPhaseEnded: return "ended";
    case UITouchPhaseCancelled: return "cancelled";
    }
    return "?";
}

// Watches touches of its descendants and claims one on a given phase or once it has moved
// beyond a slop along an axis, as a scroll view or a row's swipe does. Logs "offer <phase>" for
// what it is offered and the phases that reach its own touches methods, marking those a
// descendant passed up the chain.
class Claimer : public RecordingView {
public:
    std::optional<UITouchPhase> claimOnPhase;
    CGFloat slopX = INFINITY;
    CGFloat slopY = INFINITY;
    CGPoint start{};

    bool interceptTouch(UITouch& touch, const UIEvent&) override
    {
        EXPECT_NE(touch.view().get(), this) << "only touches a descendant holds are offered";
        log.push_back(std::string("offer ") + phaseName(touch.phase()));
        CGPoint p = touch.locationInView(nullptr);
        if (touch.phase() == UITouchPhaseBegan) start = p;
        return touch.phase() == claimOnPhase || std::abs(p.x - start.x) > slopX || std::abs(p.y - start.y) > slopY;
    }
    void touchesBegan(const UITouchSet& t, const UIEvent&) override { note("began", t); }
    void touchesMoved(const UITouchSet& t, const UIEvent&) override { note("moved", t); }
    void touchesEnded(const UITouchSet& t, const UIEvent&) override { note("ended", t); }
    void touchesCancelled(const UITouchSet& t, const UIEvent&) override { note("cancelled", t); }

private:
    void note(const std::string& what, const UITouchSet& t)
    {
        bool own = !t.empty() && (*t.begin())->view().get() == this;
        log.push_back(own ? what : what + " passed up");
    }
};
}  // namespace

class TouchInterceptTest : public mirelda::test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        scroller = makeView<Claimer>(CGRectMake(0, 0, 320, 400));
        window->addSubview(scroller);
    }
    void press(CGPoint p) { window->sendTouch(UITouchPhaseBegan, p, time += 0.1); }
    void move(CGPoint p) { window->sendTouch(UITouchPhaseMoved, p, time += 0.1); }
    void release(CGPoint p) { window->sendTouch(UITouchPhaseEnded, p, time += 0.1); }

    std::shared_ptr<Claimer> scroller;
};

TEST_F(TouchInterceptTest, ADragPastTheSlopOnAButtonCancelsItsPressAndGoesToTheClaimant)
{
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(20, 20, 120, 40));
    scroller->addSubview(button);
    scroller->slopY = 10;
    Strings events;
    for (const auto& [mask, name] : std::vector<std::pair<unsigned, std::string>>{
             {UIControlEventTouchDown, "down"},
             {UIControlEventTouchUpInside, "up inside"},
             {UIControlEventTouchUpOutside, "up outside"},
             {UIControlEventTouchCancel, "cancel"}})
        button->addHandler([&events, label = name](UIControl&) { events.push_back(label); }, mask);

    press(CGPointMake(50, 30));
    move(CGPointMake(50, 36));  // within the slop: still the button's
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(window->touchedView(), button);
    move(CGPointMake(50, 52));  // past it: the scroller claims
    EXPECT_FALSE(button->isHighlighted()) << "the cancelled press unhighlights";
    EXPECT_EQ(window->touchedView(), scroller);
    move(CGPointMake(50, 120));
    release(CGPointMake(50, 130));

    EXPECT_EQ(events, (Strings{"down", "cancel"})) << "no tap for a press that became a scroll";
    EXPECT_EQ(scroller->log, (Strings{"offer began", "offer moved", "offer moved", "moved", "ended"}))
        << "the claimed move is not delivered twice, and a claimant is offered nothing of its own";
    EXPECT_EQ(window->touchedView(), nullptr);
}

TEST_F(TouchInterceptTest, AClaimOnTheWayFromPressToRelease)
{
    // Which phase the ancestor claims on, and what each side then sees.
    struct Case {
        UITouchPhase claimOn;
        Strings child;
        Strings claimant;
    };
    const std::vector<Case> cases = {
        // A press that stops a coasting list: the row never sees it.
        {UITouchPhaseBegan, {}, {"offer began", "moved", "ended"}},
        {UITouchPhaseMoved, {"began", "cancelled"}, {"offer began", "offer moved", "ended"}},
        // Claiming the release: the child is cancelled, the claimant saw the release in the offer.
        {UITouchPhaseEnded, {"began", "moved", "cancelled"}, {"offer began", "offer moved", "offer ended"}},
        {UITouchPhaseCancelled, {"began", "moved", "cancelled"}, {"offer began", "offer moved", "offer cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(phaseName(c.claimOn));
        auto row = makeView(CGRectMake(0, 0, 320, 44));
        scroller->addSubview(row);
        scroller->log.clear();
        scroller->claimOnPhase = c.claimOn;

        press(CGPointMake(10, 10));
        move(CGPointMake(10, 14));
        window->sendTouch(c.claimOn == UITouchPhaseCancelled ? UITouchPhaseCancelled : UITouchPhaseEnded,
                          CGPointMake(10, 16), time += 0.1);
        EXPECT_EQ(row->log, c.child);
        EXPECT_EQ(scroller->log, c.claimant);
        EXPECT_EQ(window->touchedView(), nullptr);
        row->removeFromSuperview();
    }
}

TEST_F(TouchInterceptTest, NestedClaimantsAreOfferedNearestFirstAndAnOuterOneCanTakeOverLater)
{
    // A vertical list whose rows take horizontal swipes, inside a view that watches but never claims.
    auto watcher = makeView<Claimer>(CGRectMake(0, 0, 320, 400));
    auto swiper = makeView<Claimer>(CGRectMake(0, 0, 320, 44));
    auto content = makeView(CGRectMake(0, 0, 320, 44));
    scroller->removeFromSuperview();
    window->addSubview(watcher);
    watcher->addSubview(scroller);
    scroller->addSubview(swiper);
    swiper->addSubview(content);
    swiper->slopX = 10;
    scroller->slopY = 10;

    press(CGPointMake(100, 20));
    move(CGPointMake(104, 22));
    EXPECT_EQ(content->log, (Strings{"began", "moved"})) << "declined offers change nothing for the touched view";
    // Both would claim this move; the nearest ancestor is asked first and gets it.
    move(CGPointMake(130, 40));
    EXPECT_EQ(window->touchedView(), swiper);
    EXPECT_EQ(scroller->log, (Strings{"offer began", "offer moved"})) << "not offered a phase already claimed";
    // The swipe's holder is itself offered the next move by its ancestors: the list claims it.
    move(CGPointMake(130, 60));
    EXPECT_EQ(window->touchedView(), scroller);
    release(CGPointMake(130, 70));

    EXPECT_EQ(content->log, (Strings{"began", "moved", "cancelled"}));
    EXPECT_EQ(swiper->log, (Strings{"offer began", "offer moved", "offer moved", "cancelled"}));
    EXPECT_EQ(scroller->log, (Strings{"offer began", "offer moved", "offer moved", "ended"}));
    EXPECT_EQ(watcher->log, (Strings{"offer began", "offer moved", "offer ended"}))
        << "a watcher further out is offered only the phases no nearer ancestor claimed";
}

TEST_F(TouchInterceptTest, PhasesAPlainDescendantPassesUpAreToldApartFromTheClaimedOnes)
{
    // A plain view handles no touches: the chain passes them to the scroller as well, marked by
    // the touch still naming the descendant; its cancellation on the claim too.
    auto label = UIView::initWithFrame(CGRectMake(0, 0, 320, 44));
    scroller->addSubview(label);
    scroller->slopY = 10;
    press(CGPointMake(10, 10));
    move(CGPointMake(10, 40));
    move(CGPointMake(10, 60));
    release(CGPointMake(10, 60));
    EXPECT_EQ(scroller->log, (Strings{"offer began", "began passed up", "offer moved", "cancelled passed up", "moved",
                                      "ended"}));
}

TEST_F(TouchInterceptTest, RedirectingReadsAsACancellationToTheViewThatHadTheTouch)
{
    std::vector<UITouchPhase> seen;
    struct Row : RecordingView {
        std::vector<UITouchPhase>* seen;
        void touchesCancelled(const UITouchSet& t, const UIEvent&) override { seen->push_back((*t.begin())->phase()); }
    };
    auto watched = makeView<Row>(CGRectMake(0, 50, 320, 44));
    watched->seen = &seen;
    scroller->addSubview(watched);
    press(CGPointMake(10, 60));
    move(CGPointMake(10, 70));
    window->redirectTouch(scroller);
    EXPECT_EQ(seen, (std::vector<UITouchPhase>{UITouchPhaseCancelled}));
    move(CGPointMake(10, 80));
    EXPECT_EQ(scroller->log.back(), "moved");
}
