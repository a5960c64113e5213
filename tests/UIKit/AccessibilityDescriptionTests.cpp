// What views tell assistive tools: names made of labels in reading order, actions that act only
// as the user could, text edits that go through the delegate (as a whole edit into a field not
// being edited), toggles and their checked state, bar buttons named in words, notifications only
// while observed.

#include "ViewTestSupport.h"

#include "NSObject.h"
#include "UIAccessibility.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDatePicker.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationItem.h"
#include "UITextField.h"
#include "UITextFieldDelegate.h"
#include "UIView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stores the address of each view, not a reference that keeps it alive, so a logged view is
// matched by identity and the test must hold its own pointer to it until the log has been
// compared.
class RecordingObserver : public UIAccessibilityObserver {
public:
    std::vector<std::pair<UIAccessibilityNotification, const UIView*>> log;
    void accessibilityNotification(UIAccessibilityNotification notification, UIView& view) override
    {
        log.emplace_back(notification, &view);
    }
};

// Installs the observer before each test body and takes it out afterwards. The pointer handed over
// is to a member of the fixture, and GoogleTest builds a new fixture for each test, so each test
// starts with an empty log.
class ObservedTest : public ::testing::Test {
protected:
    void SetUp() override { UIAccessibility::setObserver(&observer_); }
    // Must run before the fixture is destroyed: observer_ goes with it, and a pointer left
    // installed would dangle when a view in a later test changes.
    void TearDown() override { UIAccessibility::setObserver(nullptr); }
    RecordingObserver observer_;
};

// Five calls give four entries. Adding, hiding and removing the label are each told about the
// parent, whose children changed; the first setText is told about the label; the repeated setText
// adds nothing.
TEST_F(ObservedTest, ChangesAreToldOnlyWhileAnObserverIsInstalled)
{
    auto parent = UIView::initWithFrame(CGRectMake(0, 0, 100, 100));
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, 100, 20));
    parent->addSubview(label);
    label->setText("Buy milk");
    label->setText("Buy milk");  // no change, nothing told
    // Hiding counts as a change of the parent's children, not of the label's description, which is
    // why the third expected entry names the parent.
    label->setHidden(true);
    label->removeFromSuperview();
    using N = UIAccessibilityNotification;
    std::vector<std::pair<N, const UIView*>> expected{
        {N::ChildrenChanged, parent.get()},
        {N::DescriptionChanged, label.get()},
        {N::ChildrenChanged, parent.get()},
        {N::ChildrenChanged, parent.get()},
    };
    EXPECT_EQ(observer_.log, expected);

    UIAccessibility::setObserver(nullptr);
    observer_.log.clear();
    // The same kinds of change as above, and the text differs from "Buy milk", so both calls would
    // be told if an observer were installed. The empty log therefore comes from its absence.
    parent->addSubview(label);
    label->setText("Call Ann");
    EXPECT_TRUE(observer_.log.empty());
}

// One case: label frames in the container's coordinates, the indexes within labels of those to
// hide, and the joined text expected from the row.
struct LabelPlacement {
    const char* title;
    std::vector<std::pair<CGRect, std::string>> labels;
    std::vector<std::size_t> hidden;
    std::string expected;
};

class JoinedLabels : public ::testing::TestWithParam<LabelPlacement> {};

TEST_P(JoinedLabels, ReadTopToBottomThenLeftToRight)
{
    const auto& placement = GetParam();
    auto row = UIView::initWithFrame(CGRectMake(0, 0, 320, 44));
    // The labels sit in a container, as a cell's sit in its content view, added in reverse.
    auto content = UIView::initWithFrame(CGRectMake(10, 0, 300, 44));
    row->addSubview(content);
    std::vector<std::shared_ptr<UILabel>> labels;
    for (const auto& [frame, text] : placement.labels) {
        auto label = UILabel::initWithFrame(frame);
        label->setText(text);
        // Inserting at index 0 puts each label before the earlier ones. In the first placement the
        // subviews end up as subtitle, title while the expected text starts with the title, so the
        // order has to come from the frames and not from the subviews.
        content->insertSubview(label, 0);
        // Kept in the order of the placement, so that the hidden indexes pick the intended labels
        // although the subviews are reversed.
        labels.push_back(label);
    }
    for (std::size_t index : placement.hidden) labels[index]->setHidden(true);
    EXPECT_EQ(UIAccessibility::joinedLabelTexts(*row), placement.expected) << placement.title;
}

// In the second placement the tops are 13 and 12 but both labels are centred at 22, so they read
// as one line, left to right. In the third, index 1 is empty and index 2 ("High") is hidden;
// neither leaves a stray ", " behind. The last gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Placements, JoinedLabels,
    ::testing::Values(
        LabelPlacement{"title over subtitle", {{CGRectMake(0, 2, 200, 20), "Buy milk"}, {CGRectMake(0, 24, 200, 18), "Today 10:00"}}, {}, "Buy milk, Today 10:00"},
        LabelPlacement{"time right of the title, on its line",
                       {{CGRectMake(200, 13, 60, 18), "10:00"}, {CGRectMake(0, 12, 190, 20), "Buy milk"}}, {}, "Buy milk, 10:00"},
        LabelPlacement{"hidden and empty labels say nothing",
                       {{CGRectMake(0, 2, 200, 20), "Buy milk"}, {CGRectMake(0, 24, 200, 18), ""}, {CGRectMake(200, 2, 60, 18), "High"}},
                       {2}, "Buy milk"},
        LabelPlacement{"no labels", {}, {}, ""}));

// Of three action calls just one may reach the handler: "toggle" is refused because the button's
// role is a plain button, "press" runs it, and "press" after disabling is refused. The final count
// of 1 checks all three together.
TEST(AccessibilityActions, APressActsOnlyWhenTheControlIsEnabledAndOnlyAsAPress)
{
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setTitle("Save", UIControlStateNormal);
    int taps = 0;
    // The handler listens for the event of a finger lifted inside the button, so the accessibility
    // press has to arrive as an ordinary tap would.
    button->addHandler([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
    auto description = button->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::Button);
    EXPECT_EQ(description.name, "Save");
    EXPECT_TRUE(button->accessibilityChildren().empty()) << "the title is the name, not a child";

    EXPECT_FALSE(button->accessibilityPerformAction("toggle"));
    EXPECT_TRUE(button->accessibilityPerformAction("press"));
    button->setEnabled(false);
    EXPECT_FALSE(button->accessibilityDescription().states & UIAccessibilityStateEnabled);
    EXPECT_FALSE(button->accessibilityPerformAction("press"));
    EXPECT_EQ(taps, 1);
}

// Notes each request as "location+length 'replacement'" before answering, so a refused change is
// recorded as well. It allows changes until a test clears allow.
class RefusingDelegate : public NSObject, public UITextFieldDelegate {
public:
    bool allow = true;
    std::vector<std::string> asked;
    bool shouldChangeCharactersInRange(UITextField&, NSRange range, const std::string& replacement) override
    {
        asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + replacement + "'");
        return allow;
    }
};

TEST(AccessibilityText, EditsGoThroughTheDelegateAndBadRangesChangeNothing)
{
    auto field = UITextField::initWithFrame(CGRectMake(0, 0, 200, 31));
    auto delegate = std::make_shared<RefusingDelegate>();
    field->setDelegate(delegate);
    field->setPlaceholder("Title");
    // Set with the delegate already in place, yet the list of requests checked below holds a
    // single entry: setting the text from code does not ask the delegate.
    field->setText("héllo");
    int changes = 0;
    field->addHandler([&](UIControl&) { ++changes; }, UIControlEventEditingChanged);

    auto text = field->accessibilityDescription().text;
    ASSERT_TRUE(text);
    EXPECT_EQ(field->accessibilityDescription().name, "Title");
    EXPECT_EQ(text->text, "héllo");
    // The caret counts UTF-8 bytes: "é" takes two, so the end of the text is at 6, not 5.
    EXPECT_EQ(text->caret, std::string("héllo").size());

    // Bytes 1..3 are "é": the delegate hears UTF-16 units (1, length 1).
    EXPECT_TRUE(field->accessibilityReplaceText(1, 3, "e"));
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(delegate->asked, std::vector<std::string>{"1+1 'e'"});
    EXPECT_EQ(changes, 1);

    delegate->allow = false;
    EXPECT_FALSE(field->accessibilityReplaceText(0, 5, "refused"));
    EXPECT_FALSE(field->accessibilityReplaceText(4, 2, "x")) << "start after end";
    EXPECT_FALSE(field->accessibilityReplaceText(0, 99, "x")) << "past the end";
    EXPECT_FALSE(field->accessibilitySetSelection(0, 99));
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(changes, 1);

    EXPECT_TRUE(field->accessibilitySetSelection(1, 4));
    // Read again, since the text taken at the start of the test dates from before the edit and the
    // selection.
    text = field->accessibilityDescription().text;
    EXPECT_EQ(text->selectionStart, 1u);
    EXPECT_EQ(text->selectionEnd, 4u);

    field->setEnabled(false);
    // The delegate agrees again and 0 to 0 is a valid insertion at the start, so being disabled is
    // the one reason left for the refusal.
    delegate->allow = true;
    EXPECT_FALSE(field->accessibilityReplaceText(0, 0, "x")) << "a disabled field takes no typing";
    EXPECT_EQ(field->text(), "hello");
}

// Every delegate call and ended edit, in order.
class EditLog : public NSObject, public UITextFieldDelegate {
public:
    // The answer to "should begin"; changes themselves are always allowed.
    bool allowBegin = true;
    std::vector<std::string> calls;
    bool textFieldShouldBeginEditing(UITextField&) override
    {
        calls.push_back("should begin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(UITextField&) override { calls.push_back("did begin"); }
    bool shouldChangeCharactersInRange(UITextField&, NSRange range, const std::string& replacement) override
    {
        calls.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + replacement + "'");
        return true;
    }
    // Logs the text as it stands at the end of the edit, which shows that the change was already
    // in place when the end was told.
    void textFieldDidEndEditing(UITextField& field) override { calls.push_back("did end: " + field.text()); }
};

class AccessibilityTextEdit : public mirelda::test::WindowFixture {};

TEST_F(AccessibilityTextEdit, AFieldNotBeingEditedGetsAWholeEditAroundTheChangeAndTheFocusStays)
{
    auto focused = UITextField::initWithFrame(CGRectMake(10, 10, 200, 31));
    auto other = UITextField::initWithFrame(CGRectMake(10, 50, 200, 31));
    window->addSubview(focused);
    window->addSubview(other);
    ASSERT_TRUE(focused->becomeFirstResponder());
    auto log = std::make_shared<EditLog>();
    other->setDelegate(log);
    other->setText("Home");
    std::vector<std::string> ended;
    // The cast holds because this handler is added to a text field and to nothing else.
    other->addHandler([&](UIControl& c) { ended.push_back(static_cast<UITextField&>(c).text()); }, UIControlEventEditingDidEnd);

    // Start and end are both 4, the end of "Home", so this is a pure insertion: the delegate hears
    // "4+0" and the text becomes "Home office".
    EXPECT_TRUE(other->accessibilityReplaceText(4, 4, " office"));
    EXPECT_EQ(log->calls, (std::vector<std::string>{"should begin", "did begin", "change 4+0 ' office'", "did end: Home office"}));
    EXPECT_EQ(ended, std::vector<std::string>{"Home office"});
    EXPECT_TRUE(focused->isFirstResponder()) << "the focus stays where it was";
    EXPECT_FALSE(other->isFirstResponder());

    // A field being edited takes the change into its edit, which goes on.
    log->calls.clear();
    ASSERT_TRUE(other->becomeFirstResponder());
    // Taking the focus begins an edit and logs its own calls; dropping them leaves just what the
    // replacement causes.
    log->calls.clear();
    EXPECT_TRUE(other->accessibilityReplaceText(0, 4, "Work"));
    EXPECT_EQ(log->calls, std::vector<std::string>{"change 0+4 'Work'"});
    EXPECT_EQ(ended, std::vector<std::string>{"Home office"});
    // The edit begun by taking the focus ends here, and so the second text is recorded now and not
    // at the replacement.
    ASSERT_TRUE(other->resignFirstResponder());
    EXPECT_EQ(ended, (std::vector<std::string>{"Home office", "Work office"}));

    // A delegate that refuses the edit keeps the text, and no edit ends.
    log->calls.clear();
    // The field gave up the focus above, so a replacement has to begin an edit again. The refusal
    // stops it at "should begin", before a change is asked for, and the count of ended edits stays
    // at 2.
    log->allowBegin = false;
    EXPECT_FALSE(other->accessibilityReplaceText(0, 0, "x"));
    EXPECT_EQ(log->calls, std::vector<std::string>{"should begin"});
    EXPECT_EQ(other->text(), "Work office");
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(ObservedTest, AToggleIsCheckableCheckedAsItsStatesSayAndToggledByItsAction)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Incomplete", UIControlStateNormal);
    button->setAccessibilityRole(UIAccessibilityRole::ToggleButton);
    button->setAccessibilityLabel("Completed");
    bool on = false;
    // The handler publishes the checked state itself, passing 0 to clear it. It never sets the
    // checkable state, which the description reports all the same for a toggle button.
    button->addHandler([&](UIControl& c) {
        on = !on;
        c.setAccessibilityStates(on ? unsigned(UIAccessibilityStateChecked) : 0u);
    }, UIControlEventTouchUpInside);

    auto description = button->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::ToggleButton);
    EXPECT_EQ(description.name, "Completed") << "a name that does not change as it toggles";
    EXPECT_TRUE(description.states & UIAccessibilityStateCheckable);
    EXPECT_FALSE(description.states & UIAccessibilityStateChecked);
    EXPECT_EQ(description.actions, std::vector<std::string>{"toggle"});

    // A toggle refuses "press". Had the handler run here, on would already be true, and the toggle
    // below would uncheck the button instead of checking it.
    EXPECT_FALSE(button->accessibilityPerformAction("press"));
    // Drops anything told so far, so that the comparison sees the toggle's notification alone.
    observer_.log.clear();
    EXPECT_TRUE(button->accessibilityPerformAction("toggle"));
    EXPECT_TRUE(button->accessibilityDescription().states & UIAccessibilityStateChecked);
    EXPECT_EQ(observer_.log, (std::vector<std::pair<UIAccessibilityNotification, const UIView*>>{
                                 {UIAccessibilityNotification::DescriptionChanged, button.get()}}))
        << "the flip is told (and so becomes a state change)";
    observer_.log.clear();
    button->setAccessibilityStates(UIAccessibilityStateChecked);
    EXPECT_TRUE(observer_.log.empty()) << "no change, nothing told";
    // Setting the states directly left on at true, so this toggle turns it to false and clears the
    // checked state.
    EXPECT_TRUE(button->accessibilityPerformAction("toggle"));
    EXPECT_FALSE(button->accessibilityDescription().states & UIAccessibilityStateChecked);
}

// The published buttons of a view, depth first (plain containers looked through).
void collectButtons(const UIView& view, std::vector<std::string>& names)
{
    for (auto& child : view.accessibilityChildren()) {
        auto description = child->accessibilityDescription();
        // The search stops at a button and does not enter its children. Names are appended, so the
        // caller passes an empty list.
        if (description.role == UIAccessibilityRole::Button) names.push_back(description.name);
        else collectButtons(*child, names);
    }
}

TEST(AccessibilityNames, BarButtonsOfASystemKindAreNamedInWordsTitledOnesByTheirTitle)
{
    struct Case {
        std::shared_ptr<UIBarButtonItem> item;
        std::string name;
    } cases[] = {
        {UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemAdd, nullptr, UIAction{}), "Add"},
        {UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemEdit, nullptr, UIAction{}), "Edit"},
        {UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemDone, nullptr, UIAction{}), "Done"},
        {UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemCancel, nullptr, UIAction{}), "Cancel"},
        {UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemSave, nullptr, UIAction{}), "Save"},
        {UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemFastForward, nullptr, UIAction{}), "Fast Forward"},
        {UIBarButtonItem::initWithTitle("+1", UIBarButtonItemStyleBordered, nullptr, UIAction{}), "+1"},
    };
    for (const auto& c : cases) {
        // A new bar for each case, holding one item with one button, so the collected list must
        // have exactly one name; the title "Events" must not turn up as a button.
        auto bar = std::make_shared<UINavigationBar>();
        bar->setFrame(CGRectMake(0, 0, 320, 44));
        auto item = UINavigationItem::initWithTitle("Events");
        item->setRightBarButtonItem(c.item);
        bar->setItems({item}, false);
        // The bar is in no window, so the test asks for the layout itself before reading the
        // children.
        bar->layoutIfNeeded();
        std::vector<std::string> names;
        collectButtons(*bar, names);
        EXPECT_EQ(names, std::vector<std::string>{c.name}) << c.item->title();
        EXPECT_EQ(c.item->accessibilityName(), c.name);
    }
    // Without a title of its own this item is named "Add", as in the first case; the title set
    // next takes precedence over that word.
    auto renamed = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemAdd, nullptr, UIAction{});
    renamed->setTitle("New");
    EXPECT_EQ(renamed->accessibilityName(), "New") << "a title of its own is its name";
}

TEST(AccessibilityValue, ADatePickersValueIsItsDateKeptInItsRange)
{
    auto picker = UIDatePicker::initWithFrame(CGRectMake(0, 0, 300, 32));
    picker->setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(1000000));
    int changes = 0;
    picker->addHandler([&](UIControl&) { ++changes; }, UIControlEventValueChanged);
    auto value = picker->accessibilityDescription().value;
    ASSERT_TRUE(value);
    // The value is the date as seconds since the reference date, the same number that was given to
    // setDate.
    EXPECT_EQ(value->current, 1000000);
    EXPECT_EQ(value->text, picker->text());

    // Setting the value through accessibility moves the date and sends the value-changed event
    // once, as a user's change would.
    EXPECT_TRUE(picker->accessibilitySetValue(2000000));
    EXPECT_EQ(picker->date().timeIntervalSinceReferenceDate(), 2000000);
    EXPECT_EQ(changes, 1);

    // NaN compares false with every number, so it cannot be brought into a range and is refused.
    EXPECT_FALSE(picker->accessibilitySetValue(std::numeric_limits<double>::quiet_NaN()));
    // A finite number far past the range is accepted and brought down to the maximum, so the call
    // still returns true.
    EXPECT_TRUE(picker->accessibilitySetValue(1e300));
    EXPECT_EQ(picker->date().timeIntervalSinceReferenceDate(), picker->accessibilityDescription().value->maximum);
}

}  // namespace
