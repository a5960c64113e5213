// Key commands: keys no focused view takes travel the responder chain (view, superviews, screen,
// navigation controller or presenting screen, window, application) to the first responder that
// offers a matching command; with nothing focused they start at the top visible screen. The
// navigation bar's shortcuts press its Add, Save, Cancel, Edit/Done and back buttons.

#include "ViewTestSupport.h"
#include "KeyTestSupport.h"

#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIKeyCommand.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UIViewController.h"

using mirelda::test::controlKey;
using mirelda::test::makeView;
using mirelda::test::plainKey;
using Strings = std::vector<std::string>;

namespace {

// A responder of any kind that offers commands which write their name into a shared log.
template <typename Base>
class Commanding : public Base {
public:
    // Must be set before the first keyCommands() call: each command copies this pointer when it is
    // built, and its action writes through it.
    std::shared_ptr<Strings> log;
    std::vector<std::pair<UIKey, std::string>> offered;

    // Just records the pair. The command itself is built when keyCommands() is called, so an offer
    // made after the screen is already in the window still counts.
    void offer(const UIKey& key, const std::string& name) { offered.emplace_back(key, name); }
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override
    {
        // Starts from the commands the UIKit class has of its own and appends the offered ones, so
        // wrapping a class adds to its behaviour instead of replacing it.
        auto commands = Base::keyCommands();
        // The modifiers come from the key itself, so a command offered for Ctrl+2 does not match
        // Ctrl+Shift+2. Each action captures the log and the name by value and stays valid without
        // this responder or its list of offers.
        for (const auto& [key, name] : offered)
            commands.push_back(UIKeyCommand::keyCommandWithInput(
                key.code, key.characters, UIKeyCommand::modifierFlagsOfKey(key),
                [log = log, name = name] { log->push_back(name); }));
        return commands;
    }
};

// A focusable view; keys it takes (by their characters with Ctrl) stop at it, like a text field's
// clipboard and undo keys, and the rest go on up the chain.
class Field : public UIView {
public:
    // Compared with the key's characters while Ctrl is down. Empty by default, so a plain Field
    // lets every key through.
    std::vector<std::string> takes;
    // Borrowed from the fixture, which owns the log. It must be set before a key listed in takes
    // arrives, because keyDown writes through it without a check; addField does that.
    Strings* log = nullptr;
    bool canBecomeFirstResponder() const override { return true; }
    void keyDown(const UIKey& key) override
    {
        // Returning here without calling the base ends the key's journey: nothing further up the
        // chain sees it. The "field " prefix tells a key taken here from a command run by a
        // responder, so Ctrl+Z on an editing field logs "field z".
        if (key.control && std::find(takes.begin(), takes.end(), key.characters) != takes.end()) {
            log->push_back("field " + key.characters);
            return;
        }
        // The base implementation hands the key to the next responder. Without this call the
        // screen, window and application commands could not run while a field has the focus, and
        // Tab would not reach the window.
        UIView::keyDown(key);
    }
};

// Builds a chain in which the application, window, navigation controller and root screen are all
// Commanding and write to one log. A test offers commands at the levels it cares about, sends a
// key with press() and compares the whole log, so a second command running by mistake fails as
// well as a missing one.
class KeyCommandTest : public mirelda::test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        application = std::make_shared<Commanding<UIApplication>>();
        application->log = log;
        // Installed globally because the chain ends at the shared application; TearDown takes it
        // out again so that it does not stay behind for the next test.
        UIApplication::setSharedApplication(application);
        commandWindow = std::make_shared<Commanding<UIWindow>>();
        commandWindow->log = log;
        commandWindow->setupWithFrame(CGRectMake(0, 0, 320, 480));
        commandWindow->makeKeyAndVisible();
        // Takes the place of the window the base fixture holds, so press() and the tests, which go
        // through window, use the one that can offer commands.
        window = commandWindow;

        root = screen();
        navigation = std::make_shared<Commanding<UINavigationController>>();
        navigation->log = log;
        navigation->setRootViewController(root);
        // Puts the navigation controller's view into the window, which joins the screen's part of
        // the chain to the window and application above it.
        window->addSubview(navigation->view());
    }
    void TearDown() override
    {
        UIApplication::setSharedApplication(nullptr);
        WindowFixture::TearDown();
    }

    // Makes a screen already joined to the shared log but not yet shown; the test pushes or
    // presents it.
    std::shared_ptr<Commanding<UIViewController>> screen()
    {
        auto controller = std::make_shared<Commanding<UIViewController>>();
        controller->log = log;
        return controller;
    }
    // A field in parent; it takes the editing keys when asked, as a text field does.
    std::shared_ptr<Field> addField(const std::shared_ptr<UIView>& parent, bool takesEditingKeys = false)
    {
        auto field = makeView<Field>(CGRectMake(10, 10, 100, 30));
        field->log = log.get();
        if (takesEditingKeys) field->takes = {"a", "c", "v", "x", "z"};
        parent->addSubview(field);
        return field;
    }
    // Runs the key and returns what it ran.
    Strings press(const UIKey& key)
    {
        // Empties the shared vector in place instead of making a new one, since commands,
        // responders and fields all point at this one. Each result therefore holds what this key
        // alone ran, and an empty result means that no logging command or field took it.
        log->clear();
        window->sendKey(key);
        // Returned as a copy, so the next press() does not change a result the caller has kept.
        return *log;
    }

    // Created with the fixture object, before SetUp hands it to the application, window and
    // controllers.
    std::shared_ptr<Strings> log = std::make_shared<Strings>();
    std::shared_ptr<Commanding<UIApplication>> application;
    std::shared_ptr<Commanding<UIWindow>> commandWindow;
    std::shared_ptr<Commanding<UIViewController>> root;
    std::shared_ptr<Commanding<UINavigationController>> navigation;
};

TEST_F(KeyCommandTest, AKeyTravelsFromTheFocusUpToTheFirstResponderThatOffersIt)
{
    auto form = makeView<Commanding<UIView>>(CGRectMake(0, 0, 320, 200));
    form->log = log;
    root->view()->addSubview(form);
    auto field = addField(form);

    form->offer(controlKey("1"), "form");
    root->offer(controlKey("2"), "screen");
    navigation->offer(controlKey("3"), "navigation");
    commandWindow->offer(controlKey("4"), "window");
    application->offer(controlKey("5"), "application");
    // Offered at several places: the nearest to where the key starts runs it, alone.
    form->offer(controlKey("9"), "form 9");
    root->offer(controlKey("9"), "screen 9");
    navigation->offer(controlKey("9"), "navigation 9");
    navigation->offer(controlKey("8"), "navigation 8");
    commandWindow->offer(controlKey("8"), "window 8");

    struct Case {
        UIKey key;
        Strings focused;    // what runs with the field focused
        Strings unfocused;  // and with nothing focused: the key starts at the top screen
    };
    // Ctrl+1 is offered by the form alone. The form is a view below the screen, so with nothing
    // focused the key starts above it and runs nothing. Ctrl+9 shows the same shift: "form 9" from
    // the field, "screen 9" from the top screen. Return is offered nowhere and leaves the log
    // empty.
    const std::vector<Case> cases = {
        {controlKey("1"), {"form"}, {}},
        {controlKey("2"), {"screen"}, {"screen"}},
        {controlKey("3"), {"navigation"}, {"navigation"}},
        {controlKey("4"), {"window"}, {"window"}},
        {controlKey("5"), {"application"}, {"application"}},
        {controlKey("9"), {"form 9"}, {"screen 9"}},
        {controlKey("8"), {"navigation 8"}, {"navigation 8"}},
        {controlKey("2", true), {}, {}},  // the modifiers must match exactly
        {plainKey(UIKey::Return), {}, {}},
    };
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const auto& c : cases) EXPECT_EQ(press(c.key), c.focused) << c.key.characters;
    // The second pass needs the focus gone, so that the same keys start at the top screen instead
    // of at the field.
    field->resignFirstResponder();
    for (const auto& c : cases) EXPECT_EQ(press(c.key), c.unfocused) << c.key.characters << " unfocused";

    // Tab still moves the focus at the window, from nothing focused as from a focused field.
    press(plainKey(UIKey::Tab));
    EXPECT_EQ(window->firstResponder(), field);
}

TEST_F(KeyCommandTest, AViewThatTakesAKeyStopsIt)
{
    // This field takes a, c, v, x and z with Ctrl. Both z and s are also offered by the screen, so
    // the two presses differ only in whether the field stops the key.
    auto field = addField(root->view(), true);
    root->offer(controlKey("z"), "screen undo");
    root->offer(controlKey("s"), "screen save");
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(press(controlKey("z")), (Strings{"field z"}));
    EXPECT_EQ(press(controlKey("s")), (Strings{"screen save"})) << "what the field does not take goes on";
}

TEST_F(KeyCommandTest, AModalScreensCommandsWinAndTheCoveredScreensAreOffTheChain)
{
    root->offer(controlKey("1"), "covered");
    root->offer(controlKey("2"), "covered only");
    auto modal = screen();
    modal->offer(controlKey("1"), "modal");
    root->presentModalViewController(modal, false);
    EXPECT_EQ(press(controlKey("1")), (Strings{"modal"}));
    EXPECT_EQ(press(controlKey("2")), (Strings{})) << "the covered screen is not on the modal one's chain";

    // A modal navigation stack: its top screen, then it, then the presenting stack, then the window.
    root->dismissModalViewControllerAnimated(false);
    // Everything root offered earlier stays in place: its Ctrl+1 competes with the editor's, and
    // its Ctrl+2 has no other taker.
    auto editor = screen();
    editor->offer(controlKey("1"), "editor");
    auto stack = std::make_shared<Commanding<UINavigationController>>();
    stack->log = log;
    stack->offer(controlKey("3"), "modal navigation");
    stack->setRootViewController(editor);
    navigation->offer(controlKey("3"), "presenting navigation");
    navigation->offer(controlKey("4"), "presenting navigation 4");
    commandWindow->offer(controlKey("5"), "window");
    application->offer(controlKey("6"), "application");
    root->presentModalViewController(stack, false);
    ASSERT_EQ(navigation->view()->window(), nullptr) << "the covered stack has left the window";
    auto field = addField(editor->view());
    auto second = addField(editor->view());
    // The unfocused round comes first because nothing in the loop gives the focus up again. Both
    // rounds expect the same results, as the editor's view offers no commands between the field
    // and the screen.
    for (bool focused : {false, true}) {
        if (focused) {
            ASSERT_TRUE(field->becomeFirstResponder());
        }
        EXPECT_EQ(press(controlKey("1")), (Strings{"editor"})) << focused;
        EXPECT_EQ(press(controlKey("3")), (Strings{"modal navigation"})) << focused;
        EXPECT_EQ(press(controlKey("4")), (Strings{"presenting navigation 4"})) << focused;
        // Root offers Ctrl+2, yet the key goes from the modal stack to the presenting navigation
        // controller without visiting the screen that controller shows.
        EXPECT_EQ(press(controlKey("2")), (Strings{})) << focused;
        // Past the covered stack, whose view is out of the window, the window and the application.
        EXPECT_EQ(press(controlKey("5")), (Strings{"window"})) << focused;
        EXPECT_EQ(press(controlKey("6")), (Strings{"application"})) << focused;
    }
    // So Tab, which the window handles, moves the focus inside the modal screen.
    press(plainKey(UIKey::Tab));
    // The focus was on the first field after the loop's second round, so Tab goes on to the second
    // one.
    EXPECT_EQ(window->firstResponder(), second);
}

// The navigation bar's shortcuts.
class BarShortcutTest : public KeyCommandTest {
protected:
    // A bar item whose action logs the given name, so press() reports a pressed button the same
    // way as a command that ran.
    std::shared_ptr<UIBarButtonItem> item(UIBarButtonSystemItem system, const std::string& name)
    {
        return UIBarButtonItem::initWithBarButtonSystemItem(system, root, [log = log, name](NSObject&, const std::shared_ptr<NSObject>&) {
            log->push_back(name);
        });
    }
};

TEST_F(BarShortcutTest, ShortcutsPressTheItemsTheBarShows)
{
    UIKey escape = plainKey(UIKey::Escape);
    struct Case {
        const char* what;
        std::shared_ptr<UIBarButtonItem> left, right;
        UIKey key;
        Strings pressed;
    };
    auto add = item(UIBarButtonSystemItemAdd, "add");
    auto save = item(UIBarButtonSystemItemSave, "save");
    auto disabledSave = item(UIBarButtonSystemItemSave, "disabled save");
    disabledSave->setEnabled(false);
    auto cancel = item(UIBarButtonSystemItemCancel, "cancel");
    auto done = item(UIBarButtonSystemItemDone, "done");
    auto edit = item(UIBarButtonSystemItemEdit, "edit");
    const std::vector<Case> cases = {
        {"Ctrl+N presses Add", nullptr, add, controlKey("n"), {"add"}},
        {"Ctrl+Shift+N is another key", nullptr, add, controlKey("n", true), {}},
        {"no Add shown", nullptr, save, controlKey("n"), {}},
        {"Ctrl+S presses Save", cancel, save, controlKey("s"), {"save"}},
        {"a disabled Save refuses it", cancel, disabledSave, controlKey("s"), {}},
        {"Escape presses Cancel", cancel, save, escape, {"cancel"}},
        {"Ctrl+E presses Edit", nullptr, edit, controlKey("e"), {"edit"}},
        {"Ctrl+E presses Done", nullptr, done, controlKey("e"), {"done"}},
        {"Escape without Cancel or back button", nullptr, add, escape, {}},
    };
    // Both sides are set for every case, null included, so no item from the case before is left on
    // the bar to answer the key.
    for (const auto& c : cases) {
        root->navigationItem()->setLeftBarButtonItem(c.left);
        root->navigationItem()->setRightBarButtonItem(c.right);
        EXPECT_EQ(press(c.key), c.pressed) << c.what;
    }

    // The focus anywhere on the screen: the same.
    auto field = addField(root->view(), true);
    // The field takes editing keys, but n is not among them, so Ctrl+N passes through it and still
    // reaches the bar.
    ASSERT_TRUE(field->becomeFirstResponder());
    root->navigationItem()->setRightBarButtonItem(add);
    EXPECT_EQ(press(controlKey("n")), (Strings{"add"}));

    // Covered by a modal screen, the bar's items are not visible: no shortcut presses them.
    auto modal = screen();
    root->presentModalViewController(modal, false);
    EXPECT_EQ(press(controlKey("n")), (Strings{}));
}

TEST_F(BarShortcutTest, AHeldKeyDoesNotPressAButtonOnItsWayOut)
{
    auto editor = screen();
    auto stack = UINavigationController::initWithRootViewController(editor);
    // Counts presses directly, because this action must also dismiss the editor, which item() does
    // not do.
    int saves = 0;
    editor->navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(
        UIBarButtonSystemItemSave, editor, [&](NSObject&, const std::shared_ptr<NSObject>&) {
            ++saves;
            editor->dismissModalViewControllerAnimated(true);
        }));
    root->presentModalViewController(stack, true);
    press(controlKey("s"));
    EXPECT_EQ(saves, 0) << "not while the editor slides in";
    advance(1);
    // The first press saves and starts the animated dismissal. The two after it arrive while the
    // editor slides out and must find no button to press, so the count stays at 1.
    for (int i = 0; i < 3; ++i) press(controlKey("s"));  // the key's repeats
    EXPECT_EQ(saves, 1);
    // The modal screen is given up as soon as the dismissal starts, although its view leaves its
    // superview only after the animation, which the next advance(1) runs to its end.
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    advance(1);
    EXPECT_EQ(stack->view()->superview(), nullptr) << "dismissed";
}

TEST_F(BarShortcutTest, EscapeGoesBackWhenNoCancelShowsAndCtrlETogglesEditing)
{
    auto list = screen();
    navigation->pushViewController(list, false);
    list->navigationItem()->setRightBarButtonItem(list->editButtonItem());
    // The Escape and Alt+Left steps depend on a back button, which the bar shows because list was
    // pushed on top of root.
    ASSERT_TRUE(navigation->navigationBar()->backButtonView());

    press(controlKey("e"));
    EXPECT_TRUE(list->isEditing());
    EXPECT_EQ(list->editButtonItem()->title(), "Done");
    press(controlKey("e"));
    EXPECT_FALSE(list->isEditing()) << "Done is pressed the same way";

    list->navigationItem()->setLeftBarButtonItem(item(UIBarButtonSystemItemCancel, "cancel"));
    EXPECT_EQ(press(plainKey(UIKey::Escape)), (Strings{"cancel"})) << "a Cancel in the back button's place";
    EXPECT_EQ(navigation->topViewController(), list);
    // Without a left item the back button is in its place again, so the same Escape that pressed
    // Cancel now pops the screen.
    list->navigationItem()->setLeftBarButtonItem(nullptr);
    press(plainKey(UIKey::Escape));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root) << "the back button";
    press(plainKey(UIKey::Escape));
    EXPECT_EQ(navigation->topViewController(), root) << "no back button at the root";

    UIKey altLeft = plainKey(UIKey::Left);
    altLeft.alt = true;
    // The same screen is pushed again; its left item is still null, so the back button shows.
    navigation->pushViewController(list, false);
    press(altLeft);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), root) << "Alt+Left is the back button too";
    press(altLeft);
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(KeyCommandTest, ControlQTerminatesWhateverHasTheFocus)
{
    auto field = addField(root->view(), true);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Ctrl+A stops at the field and Ctrl+Q is not among its keys, so the pair shows that
    // termination comes from the key travelling on past the focus.
    press(controlKey("a"));
    EXPECT_FALSE(application->isTerminating()) << "a key the field takes";
    press(controlKey("q"));
    EXPECT_TRUE(application->isTerminating());
}

TEST_F(KeyCommandTest, TheWindowTitleIsTheTopScreensTitle)
{
    // An untitled top screen gives no value at all, not an empty string.
    EXPECT_EQ(application->windowTitle(), std::nullopt) << "an untitled screen";
    root->setTitle("Lists");
    EXPECT_EQ(application->windowTitle(), "Lists");
    auto pushed = screen();
    pushed->setTitle("Home");
    navigation->pushViewController(pushed, false);
    EXPECT_EQ(application->windowTitle(), "Home");
    auto modal = screen();
    modal->setTitle("Event Details");
    // The title is set on the screen inside the modal stack and not on the stack, so the window
    // title has to be found by going through the navigation controller to its top screen.
    auto modalNavigation = UINavigationController::initWithRootViewController(modal);
    pushed->presentModalViewController(modalNavigation, false);
    EXPECT_EQ(application->windowTitle(), "Event Details") << "the modal screen is on top";
    pushed->dismissModalViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(application->windowTitle(), "Home");
}
}  // namespace
