// Input through the window: presses capture the view they land on, wheels go to the view under
// the pointer and up its chain, keys and text to the first responder.

#include "ViewTestSupport.h"

using mirelda::test::makeView;
using mirelda::test::RecordingView;
using Strings = std::vector<std::string>;

class ViewInputTest : public mirelda::test::WindowFixture {};

TEST_F(ViewInputTest, APressCapturesItsViewUntilRelease)
{
    auto a = makeView(CGRectMake(0, 0, 100, 100));
    auto b = makeView(CGRectMake(100, 0, 100, 100));
    window->addSubview(a);
    window->addSubview(b);

    window->sendTouch(UITouchPhaseBegan, CGPointMake(50, 50), 1.0);
    EXPECT_EQ(window->touchedView(), a);
    window->sendTouch(UITouchPhaseMoved, CGPointMake(150, 50), 1.1);  // over b now
    window->sendTouch(UITouchPhaseMoved, CGPointMake(500, 900), 1.2);  // outside the window
    window->sendTouch(UITouchPhaseEnded, CGPointMake(150, 60), 1.3);
    EXPECT_EQ(a->log, (Strings{"began", "moved", "moved", "ended"}));
    EXPECT_EQ(a->lastLocation, CGPointMake(150, 60)) << "in a's coordinates, wherever the pointer is";
    EXPECT_TRUE(b->log.empty());
    EXPECT_EQ(window->touchedView(), nullptr);

    // Moves without a press (hover) and stray releases reach nobody.
    window->sendTouch(UITouchPhaseMoved, CGPointMake(50, 50), 2.0);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(50, 50), 2.1);
    EXPECT_EQ(a->log.size(), 4u);

    // A drag gesture keeps going to its view even if the view leaves the window meanwhile.
    window->sendTouch(UITouchPhaseBegan, CGPointMake(150, 50), 3.0);
    b->removeFromSuperview();
    window->sendTouch(UITouchPhaseMoved, CGPointMake(140, 50), 3.1);
    window->sendTouch(UITouchPhaseCancelled, CGPointMake(140, 50), 3.2);
    EXPECT_EQ(b->log, (Strings{"began", "moved", "cancelled"}));
}

TEST_F(ViewInputTest, AGestureViewCanTakeOverATouchInProgress)
{
    auto scroller = makeView(CGRectMake(0, 0, 320, 400));
    auto row = makeView(CGRectMake(0, 0, 320, 44));
    window->addSubview(scroller);
    scroller->addSubview(row);

    window->sendTouch(UITouchPhaseBegan, CGPointMake(10, 10), 1.0);
    window->sendTouch(UITouchPhaseMoved, CGPointMake(10, 20), 1.1);
    window->redirectTouch(scroller);  // the drag is a scroll after all
    window->sendTouch(UITouchPhaseMoved, CGPointMake(10, 60), 1.2);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(10, 80), 1.3);
    EXPECT_EQ(row->log, (Strings{"began", "moved", "cancelled"}));
    EXPECT_EQ(scroller->log, (Strings{"moved", "ended"}));
    window->redirectTouch(row);  // no touch in progress: nothing happens
    EXPECT_EQ(row->log.size(), 3u);
}

TEST_F(ViewInputTest, TouchesTheViewIgnoresPassUpTheResponderChain)
{
    auto parent = makeView(CGRectMake(0, 0, 200, 200));
    auto child = makeView(CGRectMake(10, 10, 50, 50));
    child->handlesTouches = false;
    auto inert = makeView(CGRectMake(100, 100, 50, 50));
    inert->setUserInteractionEnabled(false);
    window->addSubview(parent);
    parent->addSubview(child);
    parent->addSubview(inert);

    tap(CGPointMake(20, 20));
    EXPECT_EQ(parent->log, (Strings{"began", "ended"})) << "the child passes them on";
    tap(CGPointMake(120, 120));
    EXPECT_EQ(parent->log.size(), 4u) << "a non-interactive view is passed over by hit testing";
    EXPECT_TRUE(inert->log.empty());

    // A view controller can step into the chain between a view and its superview.
    auto controller = std::make_shared<RecordingView>();
    child->setNextResponderOverride(controller);
    tap(CGPointMake(20, 20));
    EXPECT_EQ(controller->log, (Strings{"began", "ended"}));
    EXPECT_EQ(parent->log.size(), 4u);
}

TEST_F(ViewInputTest, RepeatedTapsCountUp)
{
    auto view = makeView(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    std::vector<int> counts;
    struct Counter : RecordingView {
        std::vector<int>* counts;
        void touchesBegan(const UITouchSet& t, const UIEvent&) override { counts->push_back((*t.begin())->tapCount()); }
    };
    auto counter = makeView<Counter>(CGRectMake(0, 0, 100, 100));
    counter->counts = &counts;
    window->addSubview(counter);
    for (double t : {1.0, 1.2, 1.4, 3.0}) {
        window->sendTouch(UITouchPhaseBegan, CGPointMake(50, 50), t);
        window->sendTouch(UITouchPhaseEnded, CGPointMake(50, 50), t + 0.05);
    }
    window->sendTouch(UITouchPhaseBegan, CGPointMake(50, 50), 3.2);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(50, 50), 3.25);
    window->sendTouch(UITouchPhaseBegan, CGPointMake(90, 90), 3.4);  // too far from the last
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1, 2, 1}));
}

TEST_F(ViewInputTest, TheWheelGoesToTheViewUnderThePointerThenUp)
{
    auto scroller = makeView(CGRectMake(0, 0, 320, 400));
    struct Plain : UIView {};
    auto row = std::make_shared<Plain>();
    row->setupWithFrame(CGRectMake(0, 0, 320, 44));
    window->addSubview(scroller);
    scroller->addSubview(row);

    window->sendScroll(CGPointMake(10, 10), CGPointMake(0, 30));
    EXPECT_EQ(scroller->log, (Strings{"scroll 30"})) << "the row does not scroll, its superview does";
    window->sendScroll(CGPointMake(10, 450), CGPointMake(0, 30));
    EXPECT_EQ(scroller->log.size(), 1u) << "nothing under the pointer scrolls";
}

TEST_F(ViewInputTest, KeysAndTextGoToTheFirstResponder)
{
    auto field = makeView(CGRectMake(0, 0, 100, 30));
    auto other = makeView(CGRectMake(0, 40, 100, 30));
    auto refuses = makeView(CGRectMake(0, 80, 100, 30));
    field->acceptsFocus = true;
    other->acceptsFocus = true;
    window->addSubview(field);
    window->addSubview(other);
    window->addSubview(refuses);

    window->sendKey(mirelda::test::key(UIKey::Return));
    window->sendText("lost");  // no first responder: dropped

    EXPECT_FALSE(refuses->becomeFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(window->firstResponder(), field);
    window->sendText("Milk");
    window->sendKey(mirelda::test::key(UIKey::Backspace));
    EXPECT_EQ(field->log, (Strings{"text Milk", "key " + std::to_string(int(UIKey::Backspace))}));

    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isFirstResponder());
    window->sendText("x");
    EXPECT_EQ(other->log, (Strings{"text x"}));

    // Leaving the window resigns; a view outside any window cannot become first responder.
    other->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(other->becomeFirstResponder());
    field->becomeFirstResponder();
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
}

TEST_F(ViewInputTest, TabMovesTheFocusInTreeOrderWhenNobodyTakesIt)
{
    auto form = UIView::initWithFrame(CGRectMake(0, 0, 320, 300));  // passes keys on
    window->addSubview(form);
    std::vector<std::shared_ptr<RecordingView>> fields;
    for (int i = 0; i < 3; ++i) {
        struct Field : RecordingView {
            // Like a text field: the keys it does not use go on up the chain.
            void keyDown(const UIKey& key) override { UIView::keyDown(key); }
        };
        auto field = makeView<Field>(CGRectMake(0, i * 40.f, 100, 30));
        field->acceptsFocus = true;
        form->addSubview(field);
        fields.push_back(field);
    }
    fields[1]->setHidden(true);

    UIKey tab = mirelda::test::key(UIKey::Tab);
    window->sendKey(tab);  // no focus yet and no screen: the key starts at the window
    EXPECT_EQ(window->firstResponder(), fields[0]);
    window->sendKey(tab);
    EXPECT_EQ(window->firstResponder(), fields[2]) << "hidden fields are skipped";
    window->sendKey(tab);
    EXPECT_EQ(window->firstResponder(), fields[0]) << "round again";
    tab.shift = true;
    window->sendKey(tab);
    EXPECT_EQ(window->firstResponder(), fields[2]);
}
