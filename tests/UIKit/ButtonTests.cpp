// Controls and buttons: target-action for control events, tracking and the highlighted look,
// disabled controls, titles and images per state, and images by name.

#include "ViewTestSupport.h"

#include "NSClassRegistry.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UIScreen.h"
#include "TestSupport.h"

#include <cairo.h>

using mirelda::test::near;
using mirelda::test::pixelAt;

using Strings = std::vector<std::string>;

namespace {
// Stands in as the object that button actions are sent to. Its log shows how many actions arrived
// and in what form. It derives from NSObject because one test also hands it over as a
// weak_ptr<NSObject> with an action that takes an NSObject&.
class Target : public NSObject {
public:
    std::vector<std::string> calls;
    // A null sender is logged under another string, so a lost sender shows up as a failed
    // comparison of the log instead of passing as an ordinary save.
    void save(const std::shared_ptr<NSObject>& sender) { calls.push_back(sender ? "save" : "save without sender"); }
};

// Colour components run from 0 to 1, so a green of 0.6 is stored as 0.6 * 255 = 153.
void writeSolidPNG(const std::string& path, int width, int height, double r, double g, double b)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    // The context holds its own reference to the surface. Destroying it drops that one, and the
    // surface stays usable for the write until the last line releases it.
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}
}  // namespace

// Puts a rounded-rect button at (100, 100), 120 by 40 points, straight into the window. It covers
// x 100 to 220 and y 100 to 140, so (150, 120) is inside it and (10, 10) and (300, 300) are
// outside. Handlers for six control events append a label to `events`, which the tests compare as
// a whole list, so an extra or misplaced event fails as well as a missing one.
class ButtonTest : public mirelda::test::WindowFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the button is added to its window below.
        WindowFixture::SetUp();
        button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        button->setFrame(CGRectMake(100, 100, 120, 40));
        button->setTitle("Save", UIControlStateNormal);
        window->addSubview(button);
        // One handler per event mask. The label is copied into the lambda because the list of
        // pairs is a temporary that is gone once the loop ends, long before a handler runs.
        for (const auto& [mask, name] : std::vector<std::pair<unsigned, std::string>>{
                 {UIControlEventTouchDown, "down"},
                 {UIControlEventTouchUpInside, "up inside"},
                 {UIControlEventTouchUpOutside, "up outside"},
                 {UIControlEventTouchDragExit, "exit"},
                 {UIControlEventTouchDragEnter, "enter"},
                 {UIControlEventTouchCancel, "cancel"}})
            button->addHandler([this, label = name](UIControl&) { events.push_back(label); }, mask);
    }
    std::shared_ptr<UIButton> button;
    Strings events;
};

// Comparing the whole list also shows that a plain tap sends no drag or cancel event.
TEST_F(ButtonTest, ATapInsideSendsTouchDownThenTouchUpInside)
{
    tap(CGPointMake(150, 120));
    EXPECT_EQ(events, (Strings{"down", "up inside"}));
    EXPECT_FALSE(button->isHighlighted());
}

// The touch starts inside, leaves to (300, 300), comes back at (110, 110) and leaves again to (10,
// 10). Events are sent on crossing the edge, hence exit, enter, exit. Where the touch ends decides
// between "up inside" and "up outside".
TEST_F(ButtonTest, HighlightFollowsTheTouchAndReleaseOutsideIsNoTap)
{
    window->sendTouch(UITouchPhaseBegan, CGPointMake(150, 120), 1);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->isTracking());
    window->sendTouch(UITouchPhaseMoved, CGPointMake(300, 300), 1.1);
    EXPECT_FALSE(button->isHighlighted()) << "dragged off the button";
    window->sendTouch(UITouchPhaseMoved, CGPointMake(110, 110), 1.2);
    EXPECT_TRUE(button->isHighlighted()) << "back on it";
    window->sendTouch(UITouchPhaseMoved, CGPointMake(10, 10), 1.3);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(10, 10), 1.4);
    EXPECT_EQ(events, (Strings{"down", "exit", "enter", "exit", "up outside"}));
    EXPECT_FALSE(button->isHighlighted());

    // The log is emptied so that the second touch is judged alone. A cancelled touch sends neither
    // of the two up events, even though it was still over the button.
    events.clear();
    window->sendTouch(UITouchPhaseBegan, CGPointMake(150, 120), 5);
    window->sendTouch(UITouchPhaseCancelled, CGPointMake(150, 120), 5.1);
    EXPECT_EQ(events, (Strings{"down", "cancel"}));
    EXPECT_FALSE(button->isHighlighted());
}

// Covers both forms of addTarget: a typed member pointer, and a weak NSObject pointer with an
// action that takes the bare object.
TEST_F(ButtonTest, TargetsAreNotHeldAndActionsWireByMemberOrByRegisteredName)
{
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::save, UIControlEventTouchUpInside);
    // What an interface file does: the action as the class registry stores it.
    NSClass::Action byName = [](NSObject& t, const std::shared_ptr<NSObject>& sender) {
        // The downcast is unchecked. It holds because the target registered with this action below
        // is a Target.
        static_cast<Target&>(t).save(sender);
    };
    button->addTarget(std::weak_ptr<NSObject>(target), byName, UIControlEventTouchUpInside);
    // The same object for the same event counts twice: the two registrations are not merged, so
    // one tap logs "save" twice.
    EXPECT_EQ(button->targetCount(), 2u);
    tap(CGPointMake(150, 120));
    EXPECT_EQ(target->calls, (Strings{"save", "save"}));

    // Removal goes by object and event mask and takes out both registrations at once. The next tap
    // therefore leaves the log at two entries.
    button->removeTarget(target.get(), UIControlEventTouchUpInside);
    tap(CGPointMake(150, 120));
    EXPECT_EQ(target->calls.size(), 2u);

    button->addTarget(target, &Target::save, UIControlEventTouchUpInside);
    // The weak pointer watches the object without owning it. After the reset it can still be alive
    // just if the control holds a strong reference.
    std::weak_ptr<Target> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired()) << "the control does not keep its target alive";
    tap(CGPointMake(150, 120));  // a gone target is skipped
    // The registration of the dead target no longer counts, and the tap before it went through
    // without calling into the freed object.
    EXPECT_EQ(button->targetCount(), 0u);
}

TEST_F(ButtonTest, ADisabledButtonTakesNoTouchesAndLooksDimmed)
{
    // A recording view the size of the window goes in at index 0, beneath the button, to catch
    // touches that the disabled button lets through.
    auto behind = mirelda::test::makeView(CGRectMake(0, 0, 320, 480));
    window->insertSubview(behind, 0);
    button->setEnabled(false);
    EXPECT_EQ(button->state(), unsigned(UIControlStateDisabled));
    tap(CGPointMake(150, 120));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(behind->log, (Strings{"began", "ended"})) << "the touch falls to the view behind";
    // The check asks for some transparency, not an exact value, so the degree of dimming can
    // change without breaking the test.
    EXPECT_LT(button->titleLabel()->textStyle().color.a, 1);

    // Disabled mid-press: the press ends without a tap.
    button->setEnabled(true);
    // The touch begins on an enabled button, so "down" is logged. Disabling it before the release
    // then suppresses "up inside", and the list shows that no "cancel" is sent in its place.
    window->sendTouch(UITouchPhaseBegan, CGPointMake(150, 120), 20);
    button->setEnabled(false);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(150, 120), 20.1);
    EXPECT_EQ(events, (Strings{"down"}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ButtonTest, TitlesAndColoursFallBackToTheNormalState)
{
    // Highlighted is the one state that gets a title of its own. Disabled and Selected have none,
    // so both give the "Save" that SetUp stored for Normal.
    button->setTitle("Saving", UIControlStateHighlighted);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "Save");
    EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "Saving");
    EXPECT_EQ(button->titleForState(UIControlStateDisabled), "Save");
    EXPECT_EQ(button->titleForState(UIControlStateSelected), "Save");
    EXPECT_EQ(button->titleColorForState(UIControlStateNormal), UIColor::buttonTitleColor());
    // The test sets no colours, so the white highlighted title comes with the rounded-rect type.
    EXPECT_EQ(button->titleColorForState(UIControlStateHighlighted), UIColor::whiteColor());

    // Here the state changes through a real touch, to show that the label itself follows the state
    // and not just the lookup by state.
    window->sendTouch(UITouchPhaseBegan, CGPointMake(150, 120), 1);
    EXPECT_EQ(button->titleLabel()->text(), "Saving");
    EXPECT_EQ(button->currentTitle(), "Saving");
    window->sendTouch(UITouchPhaseEnded, CGPointMake(150, 120), 1.1);
    EXPECT_EQ(button->titleLabel()->text(), "Save");
}

TEST_F(ButtonTest, AButtonMadeByNameWorksLikeOneMadeByType)
{
    // The registry builds the button without buttonWithType, so the type has to be set afterwards.
    // The two ASSERTs guard the pointers that the next lines dereference.
    const NSClass* cls = NSClassFromString("UIButton");
    ASSERT_TRUE(cls);
    auto made = std::dynamic_pointer_cast<UIButton>(cls->make());
    ASSERT_TRUE(made);
    made->setButtonType(UIButtonTypeRoundedRect);
    made->setFrame(CGRectMake(0, 300, 100, 40));
    made->setTitle("Done", UIControlStateNormal);
    window->addSubview(made);
    EXPECT_EQ(made->titleLabel()->superview(), made);
    EXPECT_EQ(made->titleColorForState(UIControlStateNormal), UIColor::buttonTitleColor());
    Canvas canvas(CGSizeMake(320, 480), 1);
    // Nothing reads this canvas. The window is drawn so that the title label has been laid out by
    // the time its width is checked.
    window->renderInto(canvas);
    EXPECT_GT(made->titleLabel()->frame().size.width, 10) << "laid out like any button";
}

TEST_F(ButtonTest, TheRoundedRectIsWhiteWithABlueTitleAndTurnsBlueWhenPressed)
{
    // At scale 2 the canvas has 640 by 960 pixels, while pixelAt takes points. (105, 120) lies 5
    // points in from the button's left edge, clear of the centred title.
    Canvas canvas(CGSizeMake(320, 480), 2);
    window->renderInto(canvas);
    EXPECT_TRUE(near(pixelAt(canvas, 105, 120), 255, 255, 255)) << "white face";
    CGRect title = button->titleLabel()->frame();
    EXPECT_GT(title.size.width, 20);
    // The label's frame is in the button's coordinates, so the centre of a 120 by 40 button is
    // (60, 20).
    EXPECT_NEAR(CGRectGetMidX(title), 60, 1) << "title centred";
    EXPECT_NEAR(CGRectGetMidY(title), 20, 1);
    // The title's darkest pixel is the blue of the phone's button titles.
    CGRect inWindow = button->convertRectToView(title, nullptr);
    // Glyph edges are blended with the white face, so an arbitrary title pixel may be paler than
    // the text colour. The darkest one comes closest to it, and the tolerance of 12 takes up the
    // rest.
    PixelRGBA darkest = mirelda::test::darkestPixel(canvas, inWindow);
    EXPECT_TRUE(near(darkest, 50, 79, 133, 12)) << mirelda::test::describe(darkest);

    window->sendTouch(UITouchPhaseBegan, CGPointMake(150, 120), 1);
    window->renderInto(canvas);
    PixelRGBA pressed = pixelAt(canvas, 105, 120);
    // An unpressed white face also has a blue above 200, so it is the low red that tells the
    // pressed look from the normal one.
    EXPECT_LT(pressed.r, 80);
    EXPECT_GT(pressed.b, 200) << "blue when pressed";
}

TEST_F(ButtonTest, ImagesByNameAreCachedPreferTwiceScaleAndMayBeMissing)
{
    mirelda::test::TemporaryDirectory dir;
    writeSolidPNG(dir.file("Check.png"), 24, 24, 0, 0.6, 0);
    writeSolidPNG(dir.file("Check@2x.png"), 48, 48, 0, 0.6, 0);
    writeSolidPNG(dir.file("Plain.png"), 10, 20, 1, 0, 0);
    std::string folder = dir.path();
    // Maps a bare file name to a path in the temporary folder. Returning nullopt for a file that
    // isn't there is how a name is reported as missing. The folder is captured by value, so the
    // resolver doesn't refer to a local.
    UIImage::setResourceResolverForTesting([folder](const std::string& name) -> std::optional<std::string> {
        std::string path = folder + "/" + name;
        if (!mirelda::test::fileExists(path)) return std::nullopt;
        return path;
    });

    auto lowDPI = UIImage::imageNamed("Check.png");
    ASSERT_TRUE(lowDPI);
    EXPECT_EQ(lowDPI->scale(), 1) << "a 1x screen takes the 1x file";
    // Both loads ask for the same name. Without emptying the cache, the second could get back the
    // 1x image of the first.
    UIImage::clearCache();
    UIScreen::mainScreen().setScale(2);
    auto check = UIImage::imageNamed("Check.png");
    // The scale belongs to the shared main screen, so it is put back before the ASSERT below can
    // leave the test early.
    UIScreen::mainScreen().setScale(1);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->scale(), 2) << "a HiDPI screen takes the @2x file";
    // 48 pixels at scale 2 are 24 points, the same size the 1x file gives.
    EXPECT_EQ(check->size(), CGSizeMake(24, 24)) << "points, not pixels";
    // Compares pointers, not contents: the second lookup must return the same object, even though
    // the screen is back at scale 1.
    EXPECT_EQ(UIImage::imageNamed("Check.png"), check) << "cached by name";
    // The name has no extension here and still finds Plain.png.
    EXPECT_EQ(UIImage::imageNamed("Plain")->size(), CGSizeMake(10, 20));
    EXPECT_EQ(UIImage::imageNamed("Missing.png"), nullptr);

    auto imageView = UIImageView::initWithImage(UIImage::imageNamed("Plain.png"));
    EXPECT_EQ(imageView->frame(), CGRectMake(0, 0, 10, 20));
    EXPECT_EQ(UIImageView::initWithImage(nullptr)->frame(), CGRectZero);

    // A custom button with an image shows it, and darkens it while pressed.
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    custom->setImage(UIImage::imageNamed("Plain.png"), UIControlStateNormal);
    custom->setFrame(CGRectMake(0, 300, 40, 40));
    window->addSubview(custom);
    Canvas canvas(CGSizeMake(320, 480), 1);
    window->renderInto(canvas);
    // A 10 by 20 image centred in a 40 by 40 button starts at ((40 - 10) / 2, (40 - 20) / 2) =
    // (15, 10). The pixel checked next, (20, 320), is the middle of that image in the window.
    EXPECT_EQ(custom->imageView()->frame(), CGRectMake(15, 10, 10, 20));
    EXPECT_TRUE(near(pixelAt(canvas, 20, 320), 255, 0, 0));
    custom->setHighlighted(true);
    window->renderInto(canvas);
    // Red falls from 255 to 255 * 0.6 = 153 while highlighted.
    EXPECT_TRUE(near(pixelAt(canvas, 20, 320), 153, 0, 0, 6)) << "darkened";

    // The resolver is static and would outlast this test, while the folder it points to belongs to
    // `dir`. It has to be taken out again.
    UIImage::setResourceResolverForTesting({});
}

TEST_F(ButtonTest, AFocusedButtonShowsItsRingAndSpaceOrReturnPressesIt)
{
    auto other = mirelda::test::makeView<mirelda::test::RecordingView>(CGRectMake(0, 0, 50, 30));
    other->acceptsFocus = true;
    // Added after the button, so Tab comes to the button first and to this view second.
    window->addSubview(other);
    Canvas canvas(CGSizeMake(320, 480), 1);
    window->renderInto(canvas);
    // Samples the canvas anew at each call, so the same lambda serves before and after a redraw.
    // It shows the state of the last renderInto, not of the window.
    auto ringPixel = [&] { return pixelAt(canvas, 101.5f, 120); };  // on the left edge, inside the border
    EXPECT_FALSE(near(ringPixel(), 41, 107, 219, 40)) << mirelda::test::describe(ringPixel());

    // Tab reaches the button (the tree's first focusable view), and the ring shows.
    window->sendKey(mirelda::test::key(UIKey::Tab));
    ASSERT_EQ(window->firstResponder(), button);
    window->renderInto(canvas);
    EXPECT_TRUE(near(ringPixel(), 41, 107, 219, 40)) << mirelda::test::describe(ringPixel());

    // A key press on the button sends "up inside" without a "down" before it, unlike a tap.
    struct Case {
        UIKey::Code code;
        bool control;
        Strings expected;
    };
    const Case cases[] = {
        {UIKey::Space, false, {"up inside"}},
        {UIKey::Return, false, {"up inside"}},
        {UIKey::Space, true, {}},  // a shortcut, not a press
        {UIKey::Character, false, {}},
    };
    for (const auto& c : cases) {
        // The button keeps the focus from one case to the next, so the log must be emptied or
        // earlier presses would count again.
        events.clear();
        UIKey k = mirelda::test::key(c.code);
        k.control = c.control;
        if (c.code == UIKey::Character) k.characters = "x";
        window->sendKey(k);
        EXPECT_EQ(events, c.expected) << int(c.code) << (c.control ? " with Control" : "");
    }

    // Tab on: the ring goes; a disabled button gives the focus up and is skipped.
    window->sendKey(mirelda::test::key(UIKey::Tab));
    EXPECT_EQ(window->firstResponder(), other);
    window->renderInto(canvas);
    EXPECT_FALSE(near(ringPixel(), 41, 107, 219, 40)) << mirelda::test::describe(ringPixel());
    button->becomeFirstResponder();
    button->setEnabled(false);
    // Disabling the focused button leaves the window with no first responder. The Tab below
    // therefore starts from nothing, as the first one did, but now passes the button by and lands
    // on `other`.
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(button->becomeFirstResponder());
    window->sendKey(mirelda::test::key(UIKey::Tab));
    EXPECT_EQ(window->firstResponder(), other);
}
