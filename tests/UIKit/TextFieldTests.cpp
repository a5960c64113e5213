// The text field as a person uses it, driven through the harness as the window host would: keys
// and typed text over combining marks, emoji sequences, flags and right-to-left text, the UTF-16
// ranges the delegate is offered, refused changes, undo and redo, the clipboards, input-method
// compositions, the ways editing ends, the caret's blink and scrolling.

#include "HeadlessHarness.h"
#include "NSRunLoop.h"
#include "PixelTestSupport.h"
#include "UIApplication.h"
#include "UIKeyCommand.h"
#include "UILabel.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace {

// Shorthands for the texts of the cases.
const std::string eAcute = "e\xCC\x81";                                     // e + combining acute
const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";            // thumbs up + medium skin tone
const std::string germany = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";             // two regional indicators
const std::string france = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";              // four Hebrew letters

UIKey key(UIKey::Code code, bool shift = false, bool control = false)
{
    UIKey k;
    k.code = code;
    k.shift = shift;
    k.control = control;
    if (code == UIKey::Space) k.characters = " ";
    return k;
}
UIKey ctrl(char c, bool shift = false)
{
    UIKey k = key(UIKey::Character, shift, true);
    k.characters = std::string(1, c);
    return k;
}

CGPoint centreOf(const std::shared_ptr<UIView>& view)
{
    CGRect frame = HeadlessHarness::frameInWindow(view);
    return CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
}

// What the delegate was asked and told, in order; it answers as allow says.
class RecordingDelegate : public NSObject, public UITextFieldDelegate {
public:
    std::vector<std::string> log;
    bool allowChanges = true;
    bool allowReturn = true;
    bool allowEnd = true;

    bool shouldChangeCharactersInRange(UITextField&, NSRange range, const std::string& replacement) override
    {
        log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + replacement + "'");
        return allowChanges;
    }
    void textFieldDidBeginEditing(UITextField&) override { log.push_back("did begin"); }
    bool textFieldShouldEndEditing(UITextField&) override { return allowEnd; }
    void textFieldDidEndEditing(UITextField&) override { log.push_back("did end"); }
    bool textFieldShouldReturn(UITextField&) override
    {
        log.push_back("return");
        return allowReturn;
    }
    bool textFieldShouldClear(UITextField&) override
    {
        log.push_back("clear");
        return true;
    }
    std::vector<std::string> changes() const
    {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.rfind("change", 0) == 0) out.push_back(line);
        return out;
    }
};

// A screen with two fields and a label (which takes no focus), and Ctrl+S and Escape as its own
// key commands, so that keys the fields pass on can be seen arriving.
class FieldsScreen : public UIViewController {
public:
    std::shared_ptr<UITextField> first, second;
    std::shared_ptr<UILabel> label;
    std::vector<std::string> commands;

    void viewDidLoad() override
    {
        view()->setBackgroundColor(UIColor::whiteColor());
        first = UITextField::initWithFrame(CGRectMake(10, 50, 200, 31));
        first->setBorderStyle(UITextBorderStyleRoundedRect);
        second = UITextField::initWithFrame(CGRectMake(10, 100, 200, 31));
        second->setBorderStyle(UITextBorderStyleRoundedRect);
        label = UILabel::initWithFrame(CGRectMake(10, 200, 200, 30));
        label->setText("Label");
        view()->addSubview(first);
        view()->addSubview(second);
        view()->addSubview(label);
    }
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override
    {
        return {UIKeyCommand::keyCommandWithInput(UIKey::Character, "s", UIKeyModifierControl, [this] { commands.push_back("save"); }),
                UIKeyCommand::keyCommandWithInput(UIKey::Escape, "", 0, [this] { commands.push_back("escape"); })};
    }
};

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_shared<FieldsScreen>();
        harness.launchWithRootViewController(screen);
        field = screen->first;
        delegate = std::make_shared<RecordingDelegate>();
        field->setDelegate(delegate);
        for (auto event : {UIControlEventEditingDidBegin, UIControlEventEditingChanged, UIControlEventEditingDidEnd,
                           UIControlEventEditingDidEndOnExit})
            field->addHandler([this, event](UIControl&) { events.push_back(eventName(event)); }, event);
    }
    static std::string eventName(unsigned event)
    {
        switch (event) {
        case UIControlEventEditingDidBegin: return "begin";
        case UIControlEventEditingChanged: return "changed";
        case UIControlEventEditingDidEnd: return "end";
        default: return "exit";
        }
    }
    // Focuses the field with the text in it and the caret at the end, forgetting what that took.
    void start(const std::string& text)
    {
        field->setText(text);
        ASSERT_TRUE(field->becomeFirstResponder());
        delegate->log.clear();
        events.clear();
    }
    CGPoint pointInField(CGFloat x) const
    {
        CGRect frame = HeadlessHarness::frameInWindow(field);
        return CGPointMake(frame.origin.x + x, CGRectGetMidY(frame));
    }
    // The window point of the caret position before byte index of the field's text.
    CGPoint pointOfIndex(std::size_t index) const
    {
        TextLayout layout(field->text(), field->font()->font());
        CGRect text = field->textRectForBounds(field->bounds());
        return pointInField(text.origin.x - field->horizontalScrollOffset() + layout.caretRect(index).origin.x);
    }

    HeadlessHarness harness;
    std::shared_ptr<FieldsScreen> screen;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<std::string> events;
};

// ---- editing over graphemes, and the delegate's UTF-16 ranges ----------------------------------------

// A step is a key or typed text.
using Step = std::variant<UIKey, std::string>;
struct EditCase {
    const char* name;
    std::string text;  // the field's text at the start, the caret at its end
    std::vector<Step> steps;
    std::string expected;
    NSRange selection;  // UTF-16
    std::vector<std::string> changes;
};
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class TextFieldEditing : public TextFieldTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(TextFieldEditing, KeysAndTextActOnWholeGraphemesAndTheDelegateSeesUTF16Ranges)
{
    const EditCase& c = GetParam();
    start(c.text);
    for (const Step& step : c.steps) {
        if (auto* k = std::get_if<UIKey>(&step)) harness.pressKey(*k);
        else harness.typeText(std::get<std::string>(step));
    }
    EXPECT_EQ(field->text(), c.expected);
    EXPECT_EQ(field->selectedRange(), c.selection) << "at " << field->selectedRange().location << "+" << field->selectedRange().length;
    EXPECT_EQ(delegate->changes(), c.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextFieldEditing,
    ::testing::Values(
        EditCase{"CombiningMarkBackspace", "a" + eAcute + "b", {key(UIKey::Left), key(UIKey::Backspace)}, "ab", {1, 0}, {"change 1+2 ''"}},
        EditCase{"CombiningMarkDelete", "a" + eAcute, {key(UIKey::Home), key(UIKey::Right), key(UIKey::Delete)}, "a", {1, 0}, {"change 1+2 ''"}},
        EditCase{"EmojiWithModifier", "a" + thumbsUp + "b", {key(UIKey::Left), key(UIKey::Backspace)}, "ab", {1, 0}, {"change 1+4 ''"}},
        EditCase{"SelectAnEmojiByShiftLeft", "a" + thumbsUp, {key(UIKey::Left, true)}, "a" + thumbsUp, {1, 4}, {}},
        EditCase{"Flags", germany + france, {key(UIKey::Left), key(UIKey::Delete)}, germany, {4, 0}, {"change 4+4 ''"}},
        EditCase{"ZwjFamily", "x" + family, {key(UIKey::Backspace)}, "x", {1, 0}, {"change 1+8 ''"}},
        // Hebrew reads right to left: Right moves back through the text.
        EditCase{"RightToLeft", shalom, {key(UIKey::Right), key(UIKey::Backspace)}, "\xD7\xA9\xD7\x9C\xD7\x9D", {2, 0}, {"change 2+1 ''"}},
        EditCase{"RightToLeftTyping", shalom, {key(UIKey::Home), std::string("\xD7\x90")}, "\xD7\x90" + shalom, {1, 0}, {"change 0+0 '\xD7\x90'"}},
        EditCase{"TypingBeyondTheBasicPlane", "", {std::string("\xC3\xA9"), std::string(thumbsUp), std::string("z")},
                 "\xC3\xA9" + thumbsUp + "z", {6, 0}, {"change 0+0 '\xC3\xA9'", "change 1+0 '" + thumbsUp + "'", "change 5+0 'z'"}},
        EditCase{"WordBackspace", "hello w\xC3\xB6rld", {key(UIKey::Backspace, false, true)}, "hello ", {6, 0}, {"change 6+5 ''"}},
        EditCase{"WordSelection", "one two three",
                 {key(UIKey::Home), key(UIKey::Right, false, true), key(UIKey::Right, true, true), key(UIKey::Backspace)},
                 "one three", {3, 0}, {"change 3+4 ''"}},
        EditCase{"TypingReplacesTheSelection", "abc", {key(UIKey::Left, true), key(UIKey::Left, true), std::string(eAcute)},
                 "a" + eAcute, {3, 0}, {"change 1+2 '" + eAcute + "'"}},
        EditCase{"ArrowCollapsesTheSelection", "abcd", {key(UIKey::Left, true), key(UIKey::Left, true), key(UIKey::Right)}, "abcd", {4, 0}, {}},
        EditCase{"SelectAllAndType", "old", {ctrl('a'), std::string("n"), std::string("ew")}, "new", {3, 0}, {"change 0+3 'n'", "change 1+0 'ew'"}},
        EditCase{"NothingToDeleteAsksNothing", "", {key(UIKey::Backspace), key(UIKey::Delete)}, "", {0, 0}, {}},
        EditCase{"LineBreaksTypedBecomeSpaces", "", {std::string("a\nb")}, "a b", {3, 0}, {"change 0+0 'a b'"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(TextFieldTest, ARefusedChangeLeavesTheTextAsItWas)
{
    start("keep");
    harness.pressKey(key(UIKey::Left, true));  // "p" selected
    harness.setClipboardText("pasted");
    delegate->allowChanges = false;
    std::vector<std::function<void()>> attempts = {
        [&] { harness.typeText("x"); },
        [&] { harness.pressKey(key(UIKey::Backspace)); },
        [&] { harness.pressKey(key(UIKey::Delete)); },
        [&] { harness.pressKey(ctrl('x')); },
        [&] { harness.pressKey(ctrl('v')); },
        [&] {
            harness.setMarkedText("\xE6\x97\xA5", 3);
            harness.typeText("\xE6\x97\xA5");
        },
    };
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        attempts[i]();
        EXPECT_EQ(field->text(), "keep") << "attempt " << i;
        EXPECT_EQ(field->markedText(), std::nullopt) << "attempt " << i;
    }
    EXPECT_EQ(delegate->changes().size(), attempts.size()) << "each was offered once";
    EXPECT_TRUE(events.empty()) << "no editing-changed for a refused change";
    EXPECT_FALSE(field->canUndo());
    // Cut still copied: refusing the deletion does not undo the copy.
    EXPECT_EQ(harness.clipboardText(), "p");
}

// ---- undo and redo ------------------------------------------------------------------------------------

TEST_F(TextFieldTest, UndoTakesBackTypingAWordAtATimeAndRedoRestoresIt)
{
    start("");
    for (char c : std::string("hello world")) harness.typeText(std::string(1, c));
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "hello ");
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->canUndo());
    harness.pressKey(ctrl('z', true));
    EXPECT_EQ(field->text(), "hello ");
    harness.pressKey(ctrl('y'));
    EXPECT_EQ(field->text(), "hello world");
    EXPECT_FALSE(field->canRedo());

    // Undoing a deletion brings the text back selected as it was; undo asks the delegate too.
    harness.pressKey(key(UIKey::Left, true, true));  // "world"
    harness.pressKey(key(UIKey::Delete));
    EXPECT_EQ(field->text(), "hello ");
    delegate->log.clear();
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "hello world");
    EXPECT_EQ(field->selectedRange(), NSMakeRange(6, 5));
    EXPECT_EQ(delegate->changes(), std::vector<std::string>{"change 6+0 'world'"});

    // A refused undo changes nothing and can be tried again; a new change forgets the redo.
    delegate->allowChanges = false;
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "hello world");
    delegate->allowChanges = true;
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "hello ");
    harness.typeText("!");
    EXPECT_FALSE(field->canRedo());

    // Text set by code is no user change: nothing to undo.
    field->setText("set");
    EXPECT_FALSE(field->canUndo());
}

// ---- clipboards ---------------------------------------------------------------------------------------

TEST_F(TextFieldTest, CutCopyAndPasteGoThroughTheHostsClipboard)
{
    start("alpha beta gamma");
    // A double click selects the word, which becomes the primary selection too.
    harness.tapAt(pointOfIndex(8), 2);
    EXPECT_EQ(field->selectedText(), "beta");
    harness.pressKey(ctrl('c'));
    EXPECT_EQ(harness.clipboardText(), "beta");
    EXPECT_EQ(field->text(), "alpha beta gamma");

    harness.pressKey(key(UIKey::End));
    harness.pressKey(key(UIKey::Left, true, true));
    harness.pressKey(ctrl('x'));
    EXPECT_EQ(field->text(), "alpha beta ");
    EXPECT_EQ(harness.clipboardText(), "gamma");
    EXPECT_EQ(harness.primarySelectionText(), "gamma");

    // Into the other field, replacing its selection; line breaks from elsewhere become spaces.
    ASSERT_TRUE(screen->second->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    harness.pressKey(ctrl('v'));
    EXPECT_EQ(screen->second->text(), "gamma");
    harness.setClipboardText("one\r\ntwo\nthree");
    harness.pressKey(ctrl('a'));
    harness.pressKey(ctrl('v'));
    EXPECT_EQ(screen->second->text(), "one two three");
    // An empty clipboard pastes nothing; copying nothing leaves the clipboard alone.
    harness.setClipboardText(std::nullopt);
    harness.pressKey(ctrl('v'));
    EXPECT_EQ(screen->second->text(), "one two three");
    harness.setClipboardText("kept");
    harness.pressKey(ctrl('c'));
    EXPECT_EQ(harness.clipboardText(), "kept");
}

TEST_F(TextFieldTest, AMiddleClickPastesThePrimarySelectionWhereItPointsAsOneUndoablePaste)
{
    field->setText("alpha gamma");
    ASSERT_TRUE(screen->second->becomeFirstResponder());
    delegate->log.clear();
    events.clear();
    // Another program's selection, into the unfocused field between its words: the field takes
    // the focus, the delegate is asked, and the caret follows the pasted text.
    harness.setPrimarySelectionText("beta ");
    harness.middleClickAt(pointOfIndex(6));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "alpha beta gamma");
    EXPECT_EQ(field->selectedRange().location, 11u);
    EXPECT_EQ(field->selectedRange().length, 0u);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"did begin", "change 6+0 'beta '"}));
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "changed"}));
    EXPECT_EQ(harness.primarySelectionText(), "beta ") << "pasting selects nothing";
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "alpha gamma");

    // This field's own selection, pasted into the other field: it keeps its text.
    harness.tapAt(pointOfIndex(8), 2);
    ASSERT_EQ(field->selectedText(), "gamma");
    EXPECT_EQ(harness.primarySelectionText(), "gamma");
    CGRect second = HeadlessHarness::frameInWindow(screen->second);
    harness.middleClickAt(CGPointMake(CGRectGetMaxX(second) - 10, CGRectGetMidY(second)));
    EXPECT_TRUE(screen->second->isFirstResponder());
    EXPECT_EQ(screen->second->text(), "gamma");
    EXPECT_EQ(field->text(), "alpha gamma");

    // A delegate that refuses, no selection anywhere, a click beside the fields: nothing enters.
    delegate->allowChanges = false;
    harness.middleClickAt(pointOfIndex(0));
    EXPECT_EQ(field->text(), "alpha gamma");
    EXPECT_TRUE(field->isFirstResponder()) << "the click still focuses it";
    delegate->allowChanges = true;
    harness.setPrimarySelectionText(std::nullopt);
    harness.middleClickAt(pointOfIndex(0));
    EXPECT_EQ(field->text(), "alpha gamma");
    harness.setPrimarySelectionText("stray");
    harness.middleClickAt(HeadlessHarness::frameInWindow(screen->label).origin);
    EXPECT_EQ(field->text(), "alpha gamma");
    EXPECT_EQ(screen->second->text(), "gamma");
    // A disabled field takes none.
    screen->second->setEnabled(false);
    harness.middleClickAt(CGPointMake(CGRectGetMidX(second), CGRectGetMidY(second)));
    EXPECT_EQ(screen->second->text(), "gamma");
}

// ---- compositions ---------------------------------------------------------------------------------------

TEST_F(TextFieldTest, ACompositionShowsInPlaceAndOnlyTheCommittedTextEnters)
{
    start("ab");
    harness.pressKey(key(UIKey::Left));
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // two CJK ideographs
    struct Moment {
        const char* what;
        std::function<void()> act;
        std::string text;
        std::optional<std::string> marked;
        std::size_t changesAsked;
    } moments[] = {
        {"shown", [&] { harness.setMarkedText("ni", 2); }, "ab", "ni", 0},
        {"grown", [&] { harness.setMarkedText("nihon", 5); }, "ab", "nihon", 0},
        // Keys while it shows are the input method's: nothing is deleted or moved.
        {"keys ignored", [&] {
             harness.pressKey(key(UIKey::Backspace));
             harness.pressKey(key(UIKey::Left));
             harness.pressKey(key(UIKey::Escape));
         }, "ab", "nihon", 0},
        {"cancelled", [&] { harness.cancelComposition(); }, "ab", std::nullopt, 0},
        {"again", [&] { harness.setMarkedText(nihon, 0, 3); }, "ab", nihon, 0},
        {"committed", [&] { harness.typeText(nihon); }, "a" + nihon + "b", std::nullopt, 1},
    };
    for (auto& moment : moments) {
        moment.act();
        EXPECT_EQ(field->text(), moment.text) << moment.what;
        EXPECT_EQ(field->markedText(), moment.marked) << moment.what;
        EXPECT_EQ(delegate->changes().size(), moment.changesAsked) << moment.what;
    }
    // Asked once, for the committed text at the caret.
    EXPECT_EQ(delegate->changes(), std::vector<std::string>{"change 1+0 '" + nihon + "'"});
    EXPECT_EQ(field->selectedRange(), NSMakeRange(3, 0));
    EXPECT_EQ(events, std::vector<std::string>{"changed"});
    EXPECT_TRUE(screen->commands.empty()) << "Escape left the composition for the screen";
}

TEST_F(TextFieldTest, ACompositionReplacesTheSelectionItBeganOnAndIsDrawnUnderlined)
{
    start("xyz");
    harness.pressKey(key(UIKey::Left, true));
    auto plain = harness.render();
    harness.setMarkedText("abc", 3);
    auto composing = harness.render();
    // The candidate window follows the caret at the composition's end.
    EXPECT_EQ(harness.textInputRect(), field->textInputRect());
    harness.typeText("abc");
    EXPECT_EQ(field->text(), "xyabc");
    EXPECT_EQ(delegate->changes(), std::vector<std::string>{"change 2+1 'abc'"});
    auto committed = harness.render();

    // Committed text and the same text composing differ only by the underline, below the text.
    CGRect frame = HeadlessHarness::frameInWindow(field);
    int differing = 0, lowest = 0;
    for (int y = int(frame.origin.y); y < int(CGRectGetMaxY(frame)); ++y)
        for (int x = int(frame.origin.x); x < int(CGRectGetMaxX(frame)); ++x)
            if (composing->pixel(x, y).r != committed->pixel(x, y).r) {
                ++differing;
                lowest = std::max(lowest, y);
            }
    EXPECT_GT(differing, 10) << "no underline";
    EXPECT_GT(lowest, CGRectGetMidY(frame)) << "the difference is not under the text";
    (void)plain;
}

// ---- focus and the end of editing ---------------------------------------------------------------------

struct EndCase {
    const char* name;
    std::function<void(HeadlessHarness&, FieldsScreen&)> act;
    std::vector<std::string> events;
    bool secondFocused;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class TextFieldEnding : public TextFieldTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TextFieldEnding, EditingDidEndIsSentHoweverTheFocusGoes)
{
    start("text");
    GetParam().act(harness, *screen);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(events, GetParam().events);
    EXPECT_EQ(delegate->log.back(), "did end");
    EXPECT_EQ(screen->second->isFirstResponder(), GetParam().secondFocused);
    // Text input stays on only for a field that has the focus.
    EXPECT_EQ(harness.isTextInputActive(), GetParam().secondFocused);
    EXPECT_FALSE(field->isCaretVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TextFieldEnding,
    ::testing::Values(
        EndCase{"ClickOnALabel", [](HeadlessHarness& h, FieldsScreen& s) { h.tapAt(centreOf(s.label)); }, {"end"}, false},
        EndCase{"ClickOnTheBackground", [](HeadlessHarness& h, FieldsScreen&) { h.tapAt(CGPointMake(300, 400)); }, {"end"}, false},
        EndCase{"ClickOnAnotherField", [](HeadlessHarness& h, FieldsScreen& s) { h.tap(s.second); }, {"end"}, true},
        EndCase{"Tab", [](HeadlessHarness& h, FieldsScreen&) { h.pressKey(UIKey::Tab); }, {"end"}, true},
        EndCase{"ShiftTabWrapsAround", [](HeadlessHarness& h, FieldsScreen&) { h.pressKey(key(UIKey::Tab, true)); }, {"end"}, true},
        EndCase{"Return", [](HeadlessHarness& h, FieldsScreen&) { h.pressKey(UIKey::Return); }, {"exit", "end"}, false},
        EndCase{"Code", [](HeadlessHarness&, FieldsScreen& s) { s.first->resignFirstResponder(); }, {"end"}, false},
        EndCase{"ScreenEndsEditing", [](HeadlessHarness&, FieldsScreen& s) { s.view()->endEditing(false); }, {"end"}, false},
        EndCase{"Disabled", [](HeadlessHarness&, FieldsScreen& s) { s.first->setEnabled(false); }, {"end"}, false},
        EndCase{"RemovedFromTheWindow", [](HeadlessHarness&, FieldsScreen& s) { s.first->removeFromSuperview(); }, {"end"}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// EditingDidEndWithChanges: an edit in which the user changed the text ends with it, just
// before EditingDidEnd; one that only passed through the field (or whose change was refused,
// made by code, or never committed) ends without it.
TEST_F(TextFieldTest, AnEditEndsWithChangesOnlyWhenTheUserChangedTheText)
{
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    std::vector<std::string> ends;
    field->addHandler([&](UIControl&) { ends.push_back("with changes"); }, UIControlEventEditingDidEndWithChanges);
    field->addHandler([&](UIControl&) { ends.push_back("end"); }, UIControlEventEditingDidEnd);
    auto pressClearButton = [&] {
        CGRect button = field->convertRectToView(field->clearButtonRectForBounds(field->bounds()), nullptr);
        harness.tapAt(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool changed;
    };
    const Case cases[] = {
        {"focused and left", [] {}, false},
        {"caret moved and text selected", [&] { harness.pressKey(key(UIKey::Left, true)); harness.pressKey(UIKey::Home); }, false},
        {"typed", [&] { harness.typeText("s"); }, true},
        {"typed and deleted again", [&] { harness.typeText("s"); harness.pressKey(UIKey::Backspace); }, true},
        {"deleted", [&] { harness.pressKey(UIKey::Backspace); }, true},
        {"change refused", [&] { delegate->allowChanges = false; harness.typeText("s"); }, false},
        {"text set by code", [&] { field->setText("other"); }, false},
        {"composition dropped", [&] { harness.setMarkedText("ka", 2); }, false},
        {"composition committed", [&] { harness.setMarkedText("ka", 2); harness.typeText("\xE3\x81\x8B"); }, true},
        {"clear button", pressClearButton, true},
        {"undo of an earlier edit's typing", [&] { harness.pressKey(ctrl('z')); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->allowChanges = true;
        start("text");
        if (std::string(c.what).starts_with("undo")) {
            harness.typeText("s");
            field->resignFirstResponder();
            ASSERT_TRUE(field->becomeFirstResponder());
        }
        ends.clear();
        c.act();
        // A click elsewhere (Tab would be the input method's while it composes).
        harness.tapAt(centreOf(screen->label));
        EXPECT_FALSE(field->isEditing());
        EXPECT_EQ(ends, c.changed ? (std::vector<std::string>{"with changes", "end"}) : std::vector<std::string>{"end"});
        // The next edit starts afresh.
        ends.clear();
        ASSERT_TRUE(field->becomeFirstResponder());
        field->resignFirstResponder();
        EXPECT_EQ(ends, std::vector<std::string>{"end"});
    }
}

TEST_F(TextFieldTest, AClickFocusesAndTheDelegateMayKeepTheFocus)
{
    ASSERT_FALSE(harness.isTextInputActive());
    ASSERT_TRUE(harness.tap(field));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(harness.isTextInputActive());
    EXPECT_EQ(events, std::vector<std::string>{"begin"});

    // Return refused by the delegate: still editing, nothing sent.
    delegate->allowReturn = false;
    harness.pressKey(UIKey::Return);
    EXPECT_TRUE(field->isEditing());
    // A delegate that will not let the field go keeps it through clicks and Tab.
    delegate->allowEnd = false;
    harness.tapAt(centreOf(screen->label));
    harness.pressKey(UIKey::Tab);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(events, std::vector<std::string>{"begin"});
    // Forced, it goes all the same.
    screen->view()->endEditing(true);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(TextFieldTest, KeysTheFieldDoesNotEditWithTravelOn)
{
    start("abc");
    harness.pressKey(ctrl('s'));
    harness.pressKey(UIKey::Escape);
    harness.pressKey(ctrl('a'));
    UIKey plainS = key(UIKey::Character);
    plainS.characters = "s";
    harness.pressKey(plainS);  // its text comes as typed text
    EXPECT_EQ(screen->commands, (std::vector<std::string>{"save", "escape"}));
    EXPECT_EQ(field->selectedRange(), NSMakeRange(0, 3));
}

// ---- pointer ----------------------------------------------------------------------------------------------

TEST_F(TextFieldTest, ClicksPlaceTheCaretDragsAndMultipleClicksSelect)
{
    field->setText("alpha beta");
    harness.tapAt(pointOfIndex(3));
    EXPECT_EQ(field->selectedRange(), NSMakeRange(3, 0));
    harness.drag(pointOfIndex(1), pointOfIndex(8));
    EXPECT_EQ(field->selectedRange(), NSMakeRange(1, 7));
    harness.drag(pointOfIndex(8), pointOfIndex(2));
    EXPECT_EQ(field->selectedRange(), NSMakeRange(2, 6)) << "a drag backwards";
    harness.tapAt(pointOfIndex(2), 3);
    EXPECT_EQ(field->selectedRange(), NSMakeRange(0, 10)) << "a triple click";
}

TEST_F(TextFieldTest, TheClearButtonEmptiesTheFieldAsAChangeThatCanBeUndone)
{
    field->setClearButtonMode(UITextFieldViewModeWhileEditing);
    start("some text");
    CGRect button = field->convertRectToView(field->clearButtonRectForBounds(field->bounds()), nullptr);
    harness.tapAt(CGPointMake(CGRectGetMidX(button), CGRectGetMidY(button)));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(delegate->log, std::vector<std::string>{"clear"});
    EXPECT_EQ(events, std::vector<std::string>{"changed"});
    harness.pressKey(ctrl('z'));
    EXPECT_EQ(field->text(), "some text");
}

// ---- the caret's blink, and scrolling ---------------------------------------------------------------------

TEST_F(TextFieldTest, TheCaretBlinksOnATimerOnlyWhileTheWindowIsActive)
{
    start("abc");
    EXPECT_TRUE(field->isCaretVisible());
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), 1u) << "one timer at the blink rate";
    std::vector<bool> seen;
    // A little past each phase: the timer fires at its date, never early.
    for (int i = 0; i < 4; ++i) {
        harness.advance(0.51);
        seen.push_back(field->isCaretVisible());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    // Typing shows it solid again, the blink starting over.
    harness.advance(0.51);
    ASSERT_FALSE(field->isCaretVisible());
    harness.typeText("d");
    EXPECT_TRUE(field->isCaretVisible());

    // No caret and no timer in a window without the keyboard; back when it returns.
    harness.setWindowActive(false);
    EXPECT_FALSE(field->isCaretVisible());
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), 0u);
    harness.setWindowActive(true);
    EXPECT_TRUE(field->isCaretVisible());
    field->resignFirstResponder();
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), 0u) << "the timer outlived the editing";
}

// The default alignment is natural: a text that reads right to left stands at the field's right.
TEST_F(TextFieldTest, TheTextStandsWhereItsDirectionStartsUnlessAlignedOtherwise)
{
    struct Case {
        const char* text;
        UITextAlignment alignment;
        bool startsAtTheRight;  // where the caret before its first character stands
    } cases[] = {
        {"milk", UITextAlignmentLeft, false},
        {"\xD7\x97\xD7\x9C\xD7\x91", UITextAlignmentLeft, true},  // Hebrew
        {"\xD8\xAD\xD9\x84\xD9\x8A\xD8\xA8 milk", UITextAlignmentLeft, true},  // Arabic first
        {"milk \xD8\xAD\xD9\x84\xD9\x8A\xD8\xA8", UITextAlignmentLeft, false},
        {"milk", UITextAlignmentRight, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        field->setTextAlignment(c.alignment);
        start(c.text);
        harness.pressKey(UIKey::Home);
        CGRect textRect = field->textRectForBounds(field->bounds());
        CGFloat caret = CGRectGetMidX(field->caretRect());
        EXPECT_EQ(caret > CGRectGetMidX(textRect), c.startsAtTheRight) << caret;
        field->resignFirstResponder();
    }
    field->setTextAlignment(UITextAlignmentLeft);
}

TEST_F(TextFieldTest, TextWiderThanTheFieldScrollsToKeepTheCaretInView)
{
    start("");
    std::string text;
    for (int i = 0; i < 40; ++i) harness.typeText("w");
    CGRect textRect = field->textRectForBounds(field->bounds());
    auto caretInside = [&] {
        CGRect caret = field->caretRect();
        return CGRectGetMidX(caret) >= CGRectGetMinX(textRect) && CGRectGetMidX(caret) <= CGRectGetMaxX(textRect) + 1;
    };
    EXPECT_GT(field->horizontalScrollOffset(), 0);
    EXPECT_TRUE(caretInside());
    harness.pressKey(UIKey::Home);
    EXPECT_EQ(field->horizontalScrollOffset(), 0);
    EXPECT_TRUE(caretInside());
    harness.pressKey(UIKey::End);
    EXPECT_TRUE(caretInside());
    field->resignFirstResponder();
    EXPECT_EQ(field->horizontalScrollOffset(), 0) << "a field not editing shows its start";
}

}  // namespace

// Not being edited, a text too long for the field shows from its start with an ellipsis where
// it is cut; while editing it scrolls to the caret as before, and leaving it shows the start
// again, drawn exactly as before it was ever focused.
TEST_F(TextFieldTest, ALongTextNotBeingEditedShowsItsStartAndAnEllipsis)
{
    using namespace mirelda::test;
    auto dark = [](PixelRGBA p) { return isDark(p); };
    field->setText(std::string(40, 'A'));
    CGRect text = field->convertRectToView(field->textRectForBounds(field->bounds()), nullptr);
    auto inkIn = [&](const Canvas& canvas, CGRect area) { return countPixels(canvas, area, dark) > 0; };
    // The rows the capitals' ink takes, from the first few letters, split into an upper and a lower half.
    auto never = harness.render(2);
    CGFloat top = -1, bottom = -1;
    for (CGFloat y = text.origin.y; y < CGRectGetMaxY(text); y += 0.5)
        if (inkIn(*never, CGRectMake(text.origin.x, y, 20, 0.5))) {
            if (top < 0) top = y;
            bottom = y + 0.5f;
        }
    ASSERT_GT(bottom - top, 8) << "the capitals are drawn";
    CGFloat middle = (top + bottom) / 2;
    auto rightmostInk = [&](const Canvas& canvas) {
        CGFloat last = -1;
        for (CGFloat x = text.origin.x; x < CGRectGetMaxX(text) + 2; x += 0.5)
            if (inkIn(canvas, CGRectMake(x, top, 0.5, bottom - top))) last = x;
        return last;
    };
    auto upper = [&](CGFloat from, CGFloat to) { return CGRectMake(from, top, to - from, middle - top); };
    auto lower = [&](CGFloat from, CGFloat to) { return CGRectMake(from, middle, to - from, bottom - middle); };

    // Unfocused: the start shows (a capital's full height at the left), and the last ink is an
    // ellipsis's dots, low on the line, inside the text's rectangle.
    EXPECT_TRUE(inkIn(*never, upper(text.origin.x, text.origin.x + 12)));
    CGFloat end = rightmostInk(*never);
    EXPECT_LE(end, CGRectGetMaxX(text));
    EXPECT_FALSE(inkIn(*never, upper(end - 5, end + 0.5f))) << "the text ends in an ellipsis, not a cut capital";
    EXPECT_TRUE(inkIn(*never, lower(end - 5, end + 0.5f)));

    // Editing with the caret at the end: the text's end shows, capitals up to the caret.
    ASSERT_TRUE(field->becomeFirstResponder());
    harness.pressKey(UIKey::End);
    auto editing = harness.render(2);
    EXPECT_GT(field->horizontalScrollOffset(), 0);
    CGFloat caret = field->convertRectToView(field->caretRect(), nullptr).origin.x;
    EXPECT_TRUE(inkIn(*editing, upper(caret - 12, caret - 2)));

    field->resignFirstResponder();
    auto left = harness.render(2);
    EXPECT_EQ(differingPixels(*never, *left), 0);
}

// ---- secure text entry ---------------------------------------------------------------------------------

// A password field keeps what is typed exactly, and shows (and tells) only a bullet a character:
// two passwords of one length draw alike, whatever their letters.
TEST_F(TextFieldTest, SecureTextShowsAndReadsAsABulletACharacterAndKeepsTheTypedText)
{
    using namespace mirelda::test;
    field->setSecureTextEntry(true);
    ASSERT_TRUE(field->becomeFirstResponder());
    const std::string typed = "p" + eAcute + "ss " + thumbsUp + "!";
    harness.typeText(typed);
    EXPECT_EQ(field->text(), typed);
    auto description = field->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::PasswordText);
    ASSERT_TRUE(description.text);
    // A bullet for each character (code point) typed: 9 of them.
    std::string bullets;
    for (int i = 0; i < 9; ++i) bullets += "\u25CF";
    EXPECT_EQ(description.text->text, bullets);
    EXPECT_EQ(description.text->caret, bullets.size());
    EXPECT_EQ(description.text->text.find('p'), std::string::npos);

    field->resignFirstResponder();
    auto first = harness.render(2);
    field->setText("wxyz12345");
    auto second = harness.render(2);
    EXPECT_EQ(differingPixels(*first, *second), 0) << "a password's letters show";
    field->setText("wxyz1234");
    auto shorter = harness.render(2);
    EXPECT_GT(differingPixels(*second, *shorter), 0) << "a character less draws a bullet less";

    // Shown again as text, the same field draws the letters.
    field->setSecureTextEntry(false);
    EXPECT_EQ(field->accessibilityDescription().role, UIAccessibilityRole::TextField);
    EXPECT_EQ(field->accessibilityDescription().text->text, "wxyz1234");
    EXPECT_GT(differingPixels(*shorter, *harness.render(2)), 0);
}

TEST_F(TextFieldTest, SecureTextNeverLeavesTheFieldAndIsOneWordToTheKeys)
{
    field->setSecureTextEntry(true);
    start("open sesame");
    harness.setClipboardText("kept");
    // Selected by Shift+movement and by Ctrl+A: neither the primary selection nor the clipboard
    // gets it, and cutting removes nothing.
    harness.pressKey(key(UIKey::Left, true));
    harness.pressKey(key(UIKey::Left, true));
    EXPECT_EQ(field->selectedText(), "me");
    EXPECT_NE(harness.primarySelectionText(), std::optional<std::string>("me"));
    harness.pressKey(ctrl('a'));
    harness.pressKey(ctrl('c'));
    harness.pressKey(ctrl('x'));
    EXPECT_EQ(harness.clipboardText(), "kept");
    EXPECT_EQ(field->text(), "open sesame");
    // Pasting into it works.
    harness.pressKey(key(UIKey::End));
    harness.pressKey(ctrl('v'));
    EXPECT_EQ(field->text(), "open sesamekept");

    // The words inside it are not shown, so none is a step: Ctrl+Left goes to the start, Ctrl+Delete
    // deletes to the end, a double click selects it all.
    harness.pressKey(key(UIKey::Left, false, true));
    EXPECT_EQ(field->selectedRange().location, 0u);
    harness.pressKey(key(UIKey::Right));
    harness.pressKey(key(UIKey::Delete, false, true));
    EXPECT_EQ(field->text(), "o");
    field->setText("two words");
    harness.tapAt(centreOf(field), 2);
    EXPECT_EQ(field->selectedText(), "two words");
    // Backspace takes one character, however many bytes it is.
    field->setText("ab" + eAcute);
    harness.pressKey(key(UIKey::Backspace));
    EXPECT_EQ(field->text(), "abe");
    harness.pressKey(key(UIKey::Backspace, false, true));
    EXPECT_EQ(field->text(), "");

    // An input method's composition would show the text: none is taken.
    field->setMarkedText("k", 1, 0);
    EXPECT_FALSE(field->markedText());
}

TEST_F(TextFieldTest, AssistiveToolsEditSecureTextByTheBulletsTheyRead)
{
    field->setSecureTextEntry(true);
    start("h" + eAcute + "llo");
    // The second and third bullets (bytes 3 to 9 of what is read) are "é", two code points.
    ASSERT_TRUE(field->accessibilitySetSelection(3, 9));
    EXPECT_EQ(field->selectedText(), eAcute);
    ASSERT_TRUE(field->accessibilityReplaceText(3, 9, "X"));
    EXPECT_EQ(field->text(), "hXllo");
    EXPECT_FALSE(field->accessibilityReplaceText(0, 100, "")) << "past the last bullet";
    EXPECT_EQ(field->text(), "hXllo");
}
