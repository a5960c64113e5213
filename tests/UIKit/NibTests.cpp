// Interface files: objects, properties and subviews made from a property list, outlets and
// actions connected by name, screens loading their view from one, and clear failures.

#include "HeadlessHarness.h"
#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSPropertyListSerialization.h"
#include "TestSupport.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationItem.h"
#include "UINib.h"
#include "UINibProperties.h"
#include "UIScrollView.h"
#include "UITextField.h"
#include "UIView.h"
#include "UIViewController.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

// Feeds small property lists to UINib and checks the objects, the connections and the error text
// that come back. The screen classes act as owners: the registrations under them tie the names
// written in the XML to C++ setters and methods, so instantiating a list fills their fields, and
// events then raise their counters or logs. Most tests build the list in memory through parse and
// nibWithPropertyList; those about loading by name write it to a temporary directory, point the
// shared main bundle there and put the bundle back at the end. The gauge classes show that a class
// outside the toolkit gets the same treatment through its own rows.
class NibTestOwner : public UIViewController {
public:
    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UIBarButtonItem> saveItem;
    // Held as the base type because an action receives its sender as NSObject; the test compares
    // it with the button by pointer.
    std::shared_ptr<NSObject> lastSender;
    // The counters tell a connection from a call: after instantiating they still stand at 0, and
    // one event must move the matching one to exactly 1.
    int taps = 0;
    int saves = 0;
    int loads = 0;

    // The outlet registration names this setter, so the field is filled through it when a file is
    // instantiated. The pointer comes by value and is moved into the field, which makes the owner
    // share the label with its superview.
    void setTitleLabel(std::shared_ptr<UILabel> label) { titleLabel = std::move(label); }
    void setButton(std::shared_ptr<UIButton> b) { button = std::move(b); }
    void setSaveItem(std::shared_ptr<UIBarButtonItem> item) { saveItem = std::move(item); }
    void buttonTapped(const std::shared_ptr<NSObject>& sender)
    {
        ++taps;
        lastSender = sender;
    }
    void save(const std::shared_ptr<NSObject>&) { ++saves; }
    // Tells the two ways of getting a view apart: instantiating by hand with a "view" outlet
    // leaves the count at 0, while a load started by view() raises it to 1.
    void viewDidLoad() override { ++loads; }
};

// Messages about bad outlets and actions quote the class by this name, as in "unknown outlet ...
// of class NibTestOwner", so renaming the class means changing the expected texts too.
MIRELDA_REGISTER_SUBCLASS(NibTestOwner, UIViewController);
// Takes the class, the outlet's name in the file, the type it accepts and the setter. The type
// matters: naming the button as destination of titleLabel must fail with "cannot take an object of
// class UIButton". The "view" outlet used by the fixtures has no line here, so it is found through
// the superclass.
MIRELDA_REGISTER_OUTLET(NibTestOwner, titleLabel, UILabel, setTitleLabel);
MIRELDA_REGISTER_OUTLET(NibTestOwner, button, UIButton, setButton);
MIRELDA_REGISTER_OUTLET(NibTestOwner, saveItem, UIBarButtonItem, setSaveItem);
// An action is registered by its method name alone, and that name is what the file's "action" key
// must spell: "buttonTaped" is refused when the file is instantiated, not when the button is
// tapped.
MIRELDA_REGISTER_ACTION(NibTestOwner, buttonTapped);
MIRELDA_REGISTER_ACTION(NibTestOwner, save);

// A class outside the toolkit with rows of its own: a style that only construction takes, and a
// level any time after; its subclass has no factory of its own.
class NibTestGauge : public UIView {
public:
    enum Style { Thin, Thick };
    // The default argument makes the class default constructible, which NibTestGaugeSubclass
    // depends on, since it declares no constructor.
    explicit NibTestGauge(Style style = Thin) : style_(style) {}
    Style style() const { return style_; }
    double level = 0;
    void setLevel(double value) { level = value; }

private:
    // Has no setter, so a style can enter only through the constructor. That is why "style" must
    // be a factory key below and cannot be an ordinary property row.
    Style style_;
};
// Constructors are not inherited without a using declaration, so this class can be made only with
// the default Thin style. A "style" key on it must therefore be refused rather than dropped, as
// BadRowValuesFailNamingTheObjectTheKeyAndTheFault checks.
class NibTestGaugeSubclass : public NibTestGauge {};

MIRELDA_REGISTER_SUBCLASS(NibTestGauge, UIView);
MIRELDA_REGISTER_PROPERTIES(NibTestGauge, rows)
{
    // Static, so the table outlives this registration call and the factory lambda can use it
    // without a capture. The first argument is the prefix of the long names: both "thick" and
    // "NibTestGaugeStyleThick" give Thick, and a bad value is reported as none of "thin, thick (or
    // NibTestGaugeStyleThin, ...)".
    static const auto styles = UINibDecode::named<NibTestGauge::Style>(
        "NibTestGaugeStyle", {{"thin", NibTestGauge::Thin}, {"thick", NibTestGauge::Thick}});
    // The list names the keys that are used up while the object is made; "level" is a property row
    // and goes through its setter on the finished object. Moving "style" out of the list would
    // leave the lambda without its value.
    rows.factory({"style"},
                 [](const UINibConstructionValues& values) {
                     // A file without a "style" key gives an empty optional here, so the gauge
                     // falls back to Thin, the same default as the constructor's.
                     return std::make_shared<NibTestGauge>(values.value("style", styles).value_or(NibTestGauge::Thin));
                 })
        .property("level", UINibDecode::number, &NibTestGauge::setLevel);
}
// Registered with NibTestGauge as superclass and with no rows, so "level" reaches it by the walk
// up the superclasses, while the factory of the base is not borrowed.
MIRELDA_REGISTER_SUBCLASS(NibTestGaugeSubclass, NibTestGauge);

namespace {

// Adds the XML header and the plist element around a body. The body goes in as it is, so a fixture
// has to escape its own text, as "Hello &amp; welcome" does.
std::string plistXML(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Turns a fixture body into a property list value. A body that does not parse is a mistake in the
// test itself, so it is reported here and an empty value is returned for the caller to go on with.
// It uses EXPECT because gtest's ASSERT macros need a function returning void.
NSPropertyListValue parse(const std::string& body)
{
    auto value = NSPropertyListSerialization::propertyListWithData(plistXML(body));
    EXPECT_TRUE(value) << "test fixture is no property list";
    return value.value_or(NSPropertyListValue{});
}

// A screen's file: the view with a label and a button, the outlets and the button's action.
const std::string screenFile = R"(<dict>
  <key>objects</key>
  <array>
    <dict>
      <key>id</key><string>view</string>
      <key>class</key><string>UIView</string>
      <key>frame</key><array><real>0</real><real>0</real><real>320</real><real>436</real></array>
      <key>backgroundColor</key><array><real>1</real><real>0</real><real>0</real></array>
      <key>autoresizingMask</key><array><string>flexibleWidth</string><string>flexibleHeight</string></array>
      <key>subviews</key>
      <array>
        <dict>
          <key>id</key><string>label</string>
          <key>class</key><string>UILabel</string>
          <key>frame</key><array><real>20</real><real>20</real><real>280</real><real>30</real></array>
          <key>text</key><string>Hello &amp; welcome</string>
          <key>fontSize</key><real>15</real>
          <key>textAlignment</key><string>center</string>
        </dict>
        <dict>
          <key>id</key><string>button</string>
          <key>class</key><string>UIButton</string>
          <key>frame</key><array><real>20</real><real>100</real><real>280</real><real>44</real></array>
          <key>buttonType</key><string>roundedRect</string>
          <key>title</key><string>Press</string>
        </dict>
      </array>
    </dict>
    <dict>
      <key>id</key><string>save</string>
      <key>class</key><string>UIBarButtonItem</string>
      <key>systemItem</key><string>Save</string>
      <key>enabled</key><false/>
    </dict>
  </array>
  <key>outlets</key>
  <array>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>view</string><key>destination</key><string>view</string></dict>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>titleLabel</string><key>destination</key><string>label</string></dict>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>button</string><key>destination</key><string>button</string></dict>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>saveItem</string><key>destination</key><string>save</string></dict>
  </array>
  <key>actions</key>
  <array>
    <dict><key>control</key><string>button</string><key>event</key><string>TouchUpInside</string>
          <key>target</key><string>File's Owner</string><key>action</key><string>buttonTapped</string></dict>
    <dict><key>control</key><string>save</string><key>target</key><string>File's Owner</string><key>action</key><string>save</string></dict>
  </array>
</dict>)";

// Returns the text with the first occurrence of one piece exchanged. Later occurrences stay, so
// the piece must be long enough to hit the intended place: the label's frame is picked out by its
// four numbers, not by the key.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    // If the fixture is edited and a piece no longer occurs, this fails with that piece, instead
    // of leaving a case to run on the unbroken file and fail for a puzzling reason.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(NibTest, MakesObjectsWithPropertiesAndSubviewsAndConnectsOutletsAndActions)
{
    auto owner = std::make_shared<NibTestOwner>();
    auto nib = UINib::nibWithPropertyList(parse(screenFile), "Screen");
    auto topLevel = nib->instantiateWithOwner(owner);
    // The result is an optional, empty on failure. The test must stop here, because the next line
    // dereferences it; the nib's own error says why.
    ASSERT_TRUE(topLevel) << nib->lastError();
    // The two are "view" and "save", the entries of the outer array. The label and the button sit
    // under "subviews" and do not count as top-level objects.
    EXPECT_EQ(topLevel->size(), 2u);

    // The "view" outlet has already given the owner its view, so this call returns that one and
    // starts no load.
    auto view = owner->view();
    EXPECT_EQ(view, nib->objectWithID("view"));
    EXPECT_EQ(owner->loads, 0) << "setting the outlet is no load of the view";
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 320, 436));
    // The file gives three numbers, 1, 0, 0, and the missing alpha becomes 1. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(view->backgroundColor()->color(), (Color{1, 0, 0, 1}));
    // The mask is written as an array of names, and the expected value is those flags joined by a
    // bitwise or.
    EXPECT_EQ(view->autoresizingMask(), unsigned(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
    ASSERT_TRUE(owner->titleLabel);
    EXPECT_EQ(owner->titleLabel->text(), "Hello & welcome");
    EXPECT_EQ(owner->titleLabel->font()->pointSize(), 15);
    EXPECT_EQ(owner->titleLabel->textAlignment(), UITextAlignmentCenter);
    EXPECT_EQ(owner->titleLabel->superview(), view);
    ASSERT_EQ(view->subviews().size(), 2u);
    // Subviews keep the order of the file's array, label at 0 and button at 1. The outlet must
    // hold the very object that is in the view tree, not a second one.
    EXPECT_EQ(view->subviews()[1], owner->button);
    EXPECT_EQ(owner->button->buttonType(), UIButtonTypeRoundedRect);
    EXPECT_EQ(owner->button->currentTitle(), "Press");

    // Sends the event straight to the control without a touch, so this checks the connection
    // alone; ActionsWiredFromAFileReachTheTargetOnATap goes through a real tap.
    owner->button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(owner->taps, 1);
    EXPECT_EQ(owner->lastSender, owner->button);

    ASSERT_TRUE(owner->saveItem);
    // The file has no title key for this item; the text comes from its system item.
    EXPECT_EQ(owner->saveItem->title(), "Save");
    EXPECT_FALSE(owner->saveItem->sendAction()) << "the file made it disabled";
    owner->saveItem->setEnabled(true);
    // The same call now returns true. The count of 1 after both calls shows that the refused one
    // did not reach the owner.
    EXPECT_TRUE(owner->saveItem->sendAction());
    EXPECT_EQ(owner->saves, 1);
}

// Breaks the good screen file in one place per case. Instantiating must return nothing, leave the
// reason in lastError and leave the owner untouched.
TEST(NibTest, AWrongFileFailsAtLoadNamingWhatIsWrongAndConnectsNothing)
{
    struct Case {
        // The message is a part of the error, searched for as a substring, so a case may leave out
        // the beginning with the object's name or the end of a long list of allowed names.
        std::string from, to, message;
    };
    // The cases cover wrong names, values of the wrong kind and values out of range. For example,
    // the colour array 2, 0, 0 has the right shape but its first number is too large, so it gets
    // the same message as a value that is no colour at all.
    const std::vector<Case> cases{
        {"<string>UILabel</string>", "<string>UILable</string>", "unknown class \"UILable\""},
        {"<string>titleLabel</string>", "<string>titleLabl</string>", "unknown outlet \"titleLabl\" of class NibTestOwner"},
        {"<string>buttonTapped</string>", "<string>buttonTaped</string>", "unknown action \"buttonTaped\" of class NibTestOwner"},
        {"<key>destination</key><string>label</string>", "<key>destination</key><string>lable</string>",
         "unknown object id \"lable\""},
        {"<key>fontSize</key>", "<key>fontSise</key>", "unknown property \"fontSise\""},
        {"<key>frame</key><array><real>20</real><real>20</real><real>280</real><real>30</real></array>",
         "<key>frame</key><string>20 20 280 30</string>",
         "object \"label\" property \"frame\": must be an array of four numbers"},
        {"<string>TouchUpInside</string>", "<string>TouchUp</string>", "unknown control event \"TouchUp\""},
        {"<string>roundedRect</string>", "<string>rounded</string>",
         "object \"button\" property \"buttonType\": \"rounded\" is none of custom, roundedRect"},
        {"<string>Save</string>", "<string>Sav</string>", "property \"systemItem\": \"Sav\" is none of Done, Cancel"},
        {"<string>center</string>", "<string>middle</string>", "property \"textAlignment\": \"middle\" is none of left"},
        {"<string>flexibleWidth</string>", "<string>flexibleWide</string>",
         "property \"autoresizingMask\": \"flexibleWide\" is none of"},
        {"<array><real>1</real><real>0</real><real>0</real></array>", "<string>purple</string>",
         "property \"backgroundColor\": unknown colour name \"purple\""},
        {"<array><real>1</real><real>0</real><real>0</real></array>", "<array><real>2</real><real>0</real><real>0</real></array>",
         "property \"backgroundColor\": must be a colour name or an array"},
        {"<key>fontSize</key><real>15</real>", "<key>fontSize</key><string>15</string>", "property \"fontSize\": must be a number"},
        {"<false/>", "<string>no</string>", "property \"enabled\": must be <true/> or <false/>"},
        // Properties belong to classes: a label's key on a plain view is unknown there.
        {"<key>backgroundColor</key>", "<key>text</key><string>Hi</string><key>backgroundColor</key>",
         "object \"view\" (class UIView) has the unknown property \"text\""},
        {"<key>destination</key><string>label</string>", "<key>destination</key><string>button</string>",
         "cannot take an object of class UIButton"},
    };
    for (const auto& c : cases) {
        // A fresh owner for each case, so that nothing connected in one round can hide or cause a
        // failure in the next.
        auto owner = std::make_shared<NibTestOwner>();
        auto nib = UINib::nibWithPropertyList(parse(replaced(screenFile, c.from, c.to)), "Broken");
        EXPECT_FALSE(nib->instantiateWithOwner(owner)) << c.message;
        EXPECT_NE(nib->lastError().find(c.message), std::string::npos) << "got: " << nib->lastError();
        // This holds the rule that checking comes before connecting. In the "titleLabl" case the
        // "view" outlet stands earlier in the array and is correct, yet it must not have been set
        // when the second one is found wrong.
        EXPECT_FALSE(owner->isViewLoaded()) << c.message;
        EXPECT_FALSE(owner->button) << c.message;
    }
}

// One object (or several) in a file of its own, with the owner above.
std::optional<std::vector<std::shared_ptr<NSObject>>> instantiateObjects(const std::string& objects, std::string* error)
{
    // Wraps one or more object dictionaries, simply written one after another, in a list with no
    // "outlets" or "actions" key, so both keys may be left out.
    auto nib = UINib::nibWithPropertyList(parse("<dict><key>objects</key><array>" + objects + "</array></dict>"), "Rows");
    auto result = nib->instantiateWithOwner(std::make_shared<NibTestOwner>());
    // Copies the error after success as well as failure. A null pointer means that the caller does
    // not want it.
    if (error) *error = nib->lastError();
    return result;
}

TEST(NibTest, PropertiesAreFoundOnTheClassAndItsSuperclassesByShortOrConstantName)
{
    // One row of the table: the name labels failures, the XML is handed to instantiateObjects, and
    // the check looks at what was made.
    struct Case {
        std::string name;
        std::string objects;
        // Objects arrive in the order of the file, so the checks can reach a second dictionary as
        // objects[1].
        std::function<void(const std::vector<std::shared_ptr<NSObject>>&)> check;
    };
    // Enumerated values appear here both in short form, such as "done", and as full constants,
    // such as "UITextAlignmentRight". The keys of one object may belong to different levels: for
    // the button, "title" is its own, "enabled" is its control's and "tag" is its view's.
    const std::vector<Case> cases{
        {"a button's own, its control's and its view's rows",
         "<dict><key>class</key><string>UIButton</string><key>buttonType</key><string>UIButtonTypeContactAdd</string>"
         "<key>enabled</key><false/><key>tag</key><integer>7</integer><key>title</key><string>Add</string></dict>",
         [](auto& objects) {
             // Recovers the concrete type and tests it at once, since an object of another class
             // gives null. The ASSERT after it leaves only this lambda, so the remaining cases
             // still run.
             auto button = std::dynamic_pointer_cast<UIButton>(objects[0]);
             ASSERT_TRUE(button);
             EXPECT_EQ(button->buttonType(), UIButtonTypeContactAdd);
             EXPECT_EQ(button->frame().size, CGSizeMake(29, 29)) << "made with its type, no frame given";
             EXPECT_FALSE(button->isEnabled());
             EXPECT_EQ(button->tag(), 7);
             EXPECT_EQ(button->titleForState(UIControlStateNormal), "Add");
         }},
        {"a button's content and title insets",
         "<dict><key>class</key><string>UIButton</string><key>contentEdgeInsets</key><array><integer>1</integer>"
         "<integer>2</integer><integer>3</integer><integer>4</integer></array><key>titleEdgeInsets</key><array>"
         "<integer>0</integer><integer>8</integer><integer>0</integer><integer>-8</integer></array></dict>",
         [](auto& objects) {
             auto button = std::dynamic_pointer_cast<UIButton>(objects[0]);
             ASSERT_TRUE(button);
             EXPECT_EQ(button->contentEdgeInsets().top, 1);
             // The array runs top, left, bottom, right, so 1, 2, 3, 4 puts 4 on the right.
             // Checking the first and last places would reveal another order.
             EXPECT_EQ(button->contentEdgeInsets().right, 4);
             EXPECT_EQ(button->titleEdgeInsets().left, 8);
             EXPECT_EQ(button->titleEdgeInsets().right, -8);
         }},
        {"a label's font, alignment and shadow",
         "<dict><key>class</key><string>UILabel</string><key>textAlignment</key><string>UITextAlignmentRight</string>"
         "<key>font</key><dict><key>size</key><integer>13</integer><key>style</key><string>bold</string></dict>"
         "<key>shadowOffset</key><array><integer>0</integer><integer>-1</integer></array></dict>",
         [](auto& objects) {
             auto label = std::dynamic_pointer_cast<UILabel>(objects[0]);
             ASSERT_TRUE(label);
             EXPECT_EQ(label->textAlignment(), UITextAlignmentRight);
             // A font may be a dictionary with size and style, as here, or a bare number, as in
             // the text field's case with 14.
             EXPECT_EQ(label->font()->pointSize(), 13);
             EXPECT_TRUE(label->font()->isBold());
             EXPECT_EQ(label->shadowOffset(), CGSizeMake(0, -1));
         }},
        {"a bar button item made by its system item, then styled",
         "<dict><key>class</key><string>UIBarButtonItem</string><key>systemItem</key>"
         "<string>UIBarButtonSystemItemAdd</string><key>style</key><string>done</string></dict>",
         [](auto& objects) {
             auto item = std::dynamic_pointer_cast<UIBarButtonItem>(objects[0]);
             ASSERT_TRUE(item);
             // The system item is taken while the item is made and the style is set afterwards;
             // both must survive together.
             EXPECT_EQ(item->systemItem(), UIBarButtonSystemItemAdd);
             EXPECT_EQ(item->style(), UIBarButtonItemStyleDone);
         }},
        {"a navigation item naming objects made after it",
         "<dict><key>class</key><string>UINavigationItem</string><key>title</key><string>Lists</string>"
         "<key>titleView</key><string>switcher</string><key>rightBarButtonItem</key><string>edit</string></dict>"
         "<dict><key>id</key><string>switcher</string><key>class</key><string>UIView</string></dict>"
         "<dict><key>id</key><string>edit</string><key>class</key><string>UIBarButtonItem</string>"
         "<key>systemItem</key><string>Edit</string></dict>",
         [](auto& objects) {
             auto item = std::dynamic_pointer_cast<UINavigationItem>(objects[0]);
             ASSERT_TRUE(item);
             EXPECT_EQ(item->title(), "Lists");
             // "switcher" and "edit" are defined after the item that names them, so an id can be
             // resolved only once the later objects exist. Setting such references while reading
             // the first dictionary would find nothing.
             EXPECT_EQ(item->titleView(), objects[1]);
             EXPECT_EQ(item->rightBarButtonItem(), objects[2]);
         }},
        {"a scroll view's content, insets and switches, clipping as made",
         "<dict><key>class</key><string>UIScrollView</string><key>contentSize</key><array><integer>320</integer>"
         "<integer>1200</integer></array><key>contentInset</key><array><integer>10</integer><integer>0</integer>"
         "<real>20.5</real><integer>0</integer></array><key>bounces</key><false/><key>scrollEnabled</key><false/>"
         "<key>showsVerticalScrollIndicator</key><false/><key>alwaysBounceVertical</key><true/></dict>",
         [](auto& objects) {
             auto scroller = std::dynamic_pointer_cast<UIScrollView>(objects[0]);
             ASSERT_TRUE(scroller);
             EXPECT_EQ(scroller->contentSize(), CGSizeMake(320, 1200));
             // The array mixes integer and real elements, and both count as numbers. 20.5 has an
             // exact binary form, so plain equality is enough.
             EXPECT_EQ(scroller->contentInset(), UIEdgeInsetsMake(10, 0, 20.5f, 0));
             EXPECT_FALSE(scroller->bounces());
             EXPECT_FALSE(scroller->isScrollEnabled());
             EXPECT_FALSE(scroller->showsVerticalScrollIndicator());
             // The file does not mention this key, so the value the object was made with must
             // remain, even though the vertical indicator was switched off.
             EXPECT_TRUE(scroller->showsHorizontalScrollIndicator());
             EXPECT_TRUE(scroller->alwaysBounceVertical());
             EXPECT_TRUE(scroller->clipsToBounds());
         }},
        {"a class outside the toolkit: construction key through its factory, then its rows and its view's",
         "<dict><key>class</key><string>NibTestGauge</string><key>style</key><string>NibTestGaugeStyleThick</string>"
         "<key>level</key><real>0.5</real><key>frame</key><array><integer>1</integer><integer>2</integer>"
         "<integer>3</integer><integer>4</integer></array></dict>"
         "<dict><key>class</key><string>NibTestGaugeSubclass</string><key>level</key><integer>2</integer></dict>",
         [](auto& objects) {
             auto gauge = std::dynamic_pointer_cast<NibTestGauge>(objects[0]);
             ASSERT_TRUE(gauge);
             EXPECT_EQ(gauge->style(), NibTestGauge::Thick);
             EXPECT_EQ(gauge->level, 0.5);
             EXPECT_EQ(gauge->frame(), CGRectMake(1, 2, 3, 4));
             // The base's factory returns a plain NibTestGauge, so had it been used this cast
             // would give null.
             auto subclass = std::dynamic_pointer_cast<NibTestGaugeSubclass>(objects[1]);
             ASSERT_TRUE(subclass) << "made by its own default construction, not its base's factory";
             EXPECT_EQ(subclass->level, 2) << "the base's rows apply";
         }},
        {"a text field's text, look and clear button",
         "<dict><key>class</key><string>UITextField</string><key>placeholder</key><string>Title</string>"
         "<key>text</key><string>Milk</string><key>borderStyle</key><string>roundedRect</string>"
         "<key>clearButtonMode</key><string>UITextFieldViewModeWhileEditing</string><key>font</key><integer>14</integer>"
         "<key>textColor</key><string>darkGray</string><key>textAlignment</key><string>center</string>"
         "<key>enabled</key><false/></dict>",
         [](auto& objects) {
             auto field = std::dynamic_pointer_cast<UITextField>(objects[0]);
             ASSERT_TRUE(field);
             EXPECT_EQ(field->placeholder(), "Title");
             EXPECT_EQ(field->text(), "Milk");
             EXPECT_EQ(field->borderStyle(), UITextBorderStyleRoundedRect);
             EXPECT_EQ(field->clearButtonMode(), UITextFieldViewModeWhileEditing);
             EXPECT_EQ(field->font()->pointSize(), 14);
             // Compares by isEqual rather than by pointer, because what matters is the same colour
             // and not the same object.
             EXPECT_TRUE(field->textColor()->isEqual(UIColor::darkGrayColor().get()));
             EXPECT_EQ(field->textAlignment(), UITextAlignmentCenter);
             EXPECT_FALSE(field->isEnabled()) << "its control's row";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto objects = instantiateObjects(c.objects, &error);
        // Ends the whole test on a failed instantiation, because the check below dereferences the
        // result.
        ASSERT_TRUE(objects) << error;
        c.check(*objects);
    }
}

// Each case is a small list that must fail, paired with a part of the message. An object with no
// id is named by its position, as in "object 0". Values of the right type can still be refused: a
// font size of 0, or a tag of 1.5.
TEST(NibTest, BadRowValuesFailNamingTheObjectTheKeyAndTheFault)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<dict><key>class</key><string>NibTestGauge</string><key>style</key><string>wide</string></dict>",
         "object 0 property \"style\": \"wide\" is none of thin, thick (or NibTestGaugeStyleThin, ...)"},
        {"<dict><key>class</key><string>NibTestGaugeSubclass</string><key>style</key><string>thin</string></dict>",
         "class \"NibTestGaugeSubclass\" cannot take \"style\", which NibTestGauge takes when it is made"},
        {"<dict><key>class</key><string>UINavigationItem</string><key>titleView</key><string>edit</string></dict>"
         "<dict><key>id</key><string>edit</string><key>class</key><string>UIBarButtonItem</string></dict>",
         "property \"titleView\": object \"edit\" is of class UIBarButtonItem, which it cannot take"},
        {"<dict><key>class</key><string>UINavigationItem</string><key>titleView</key><string>nothing</string></dict>",
         "unknown object id \"nothing\""},
        {"<dict><key>class</key><string>UILabel</string><key>font</key><dict><key>size</key><integer>0</integer></dict></dict>",
         "property \"font\": must be a size or a dictionary"},
        {"<dict><key>class</key><string>UILabel</string><key>font</key><dict><key>size</key><integer>12</integer>"
         "<key>weight</key><string>bold</string></dict></dict>",
         "has the unknown font key \"weight\""},
        {"<dict><key>class</key><string>UIScrollView</string><key>contentInset</key><array><integer>1</integer>"
         "</array></dict>",
         "property \"contentInset\": must be an array of four numbers (top, left, bottom, right)"},
        {"<dict><key>class</key><string>UIView</string><key>tag</key><real>1.5</real></dict>",
         "property \"tag\": must be a whole number"},
        {"<dict><key>class</key><string>UIImageView</string><key>image</key><string>NoSuchImage</string></dict>",
         "property \"image\": no image resource \"NoSuchImage\""},
    };
    for (const auto& [objects, message] : cases) {
        std::string error;
        EXPECT_FALSE(instantiateObjects(objects, &error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << "got: " << error;
    }
}

TEST(NibTest, ScreenLoadsItsViewFromItsFileAndAgainAfterAMemoryWarning)
{
    TemporaryDirectory resources;
    // The name given to initWithNibName is looked up in the resource directory with ".nib.plist"
    // added, so the two must match.
    writeFile(resources.file("NibTestOwner.nib.plist"), plistXML(screenFile));
    // Redirects the shared main bundle, which outlives this test. The reset at the end keeps later
    // tests from looking in a temporary directory.
    NSBundle::mainBundle().setResourceDirectoryForTesting(resources.path());

    auto owner = UIViewController::initWithNibName<NibTestOwner>("NibTestOwner");
    EXPECT_FALSE(owner->isViewLoaded()) << "loaded on first use";
    auto first = owner->view();
    // Here view() itself loaded the file, so viewDidLoad ran once, unlike the test that
    // instantiates the nib by hand and expects 0.
    EXPECT_EQ(owner->loads, 1);
    EXPECT_EQ(first->subviews().size(), 2u);
    EXPECT_EQ(first->nextResponder(), owner) << "the screen is its view's next responder";

    // Off screen, a memory warning releases the view; the next use loads the file again.
    owner->didReceiveMemoryWarning();
    EXPECT_FALSE(owner->isViewLoaded());
    auto second = owner->view();
    // The test still holds the first view, so its address cannot have been reused, and different
    // pointers really mean different views.
    EXPECT_NE(second, first);
    EXPECT_EQ(owner->loads, 2);
    // The second load must set the outlets again. A label left over from the first load would
    // still have the first view as its superview.
    EXPECT_EQ(owner->titleLabel->superview(), second);

    // On screen (in a superview) it is kept.
    auto window = UIView::initWithFrame(CGRectMake(0, 0, 320, 480));
    window->addSubview(second);
    owner->didReceiveMemoryWarning();
    // Being in a superview protects the view from release, so the same object comes back and
    // nothing is loaded again.
    EXPECT_EQ(owner->view(), second);
    NSBundle::mainBundle().setResourceDirectoryForTesting(std::nullopt);
}

TEST(NibTest, MissingOrBrokenFileGivesAPlainViewNotACrash)
{
    TemporaryDirectory resources;
    // The XML breaks off with its elements still open, so the file exists but cannot be parsed.
    // "Missing" has no file at all, which covers the other way a load can fail.
    writeFile(resources.file("Broken.nib.plist"), "<plist><dict><key>objects</key>");
    NSBundle::mainBundle().setResourceDirectoryForTesting(resources.path());
    for (const std::string name : {"Missing", "Broken"}) {
        std::string error;
        // Loading directly reports the failure with an error that contains the name.
        EXPECT_FALSE(UINib::loadNibNamed(name, std::make_shared<NibTestOwner>(), nullptr, &error));
        EXPECT_NE(error.find(name), std::string::npos) << error;
        auto owner = UIViewController::initWithNibName<NibTestOwner>(name);
        // The same name through a screen must still give a view, and viewDidLoad runs once as in a
        // normal load, so code that relies on it still gets its call.
        ASSERT_TRUE(owner->view()) << name;
        EXPECT_EQ(owner->loads, 1);
    }
    NSBundle::mainBundle().setResourceDirectoryForTesting(std::nullopt);
}

// A screen that is its text field's delegate, as the editor is.
class NibTestFieldOwner : public UIViewController, public UITextFieldDelegate {
public:
    std::shared_ptr<UITextField> field;
    // One log for delegate calls and actions together, because the test checks the order between
    // them and separate counters could not show it.
    std::vector<std::string> heard;
    void setField(std::shared_ptr<UITextField> f) { field = std::move(f); }
    // Answering true lets the Return key go on to end editing, which is what brings the "returned"
    // entry after this one.
    bool textFieldShouldReturn(UITextField&) override
    {
        heard.push_back("should return");
        return true;
    }
    // Reads the text from the outlet and not from the sender, so the field must be connected
    // before the event arrives. It also records that the text has already changed by then: typing
    // "a" logs "changed a".
    void changed(const std::shared_ptr<NSObject>&) { heard.push_back("changed " + field->text()); }
    void returned(const std::shared_ptr<NSObject>&) { heard.push_back("returned"); }
};
MIRELDA_REGISTER_SUBCLASS(NibTestFieldOwner, UIViewController);
// The class registers its "field" outlet here but no "delegate": in the file that outlet has the
// text field as its source and the owner as its destination.
MIRELDA_REGISTER_OUTLET(NibTestFieldOwner, field, UITextField, setField);
MIRELDA_REGISTER_ACTION(NibTestFieldOwner, changed);
MIRELDA_REGISTER_ACTION(NibTestFieldOwner, returned);

TEST(NibTest, ATextFieldsDelegateAndEventsComeFromItsFile)
{
    // The connections run both ways. The owner receives the field through "field", and the field
    // receives the owner through "delegate", so an object from the file can be a source and
    // "File's Owner" a destination.
    const std::string file = R"(<dict>
  <key>objects</key>
  <array>
    <dict>
      <key>id</key><string>view</string><key>class</key><string>UIView</string>
      <key>frame</key><array><real>0</real><real>0</real><real>320</real><real>436</real></array>
      <key>subviews</key>
      <array>
        <dict>
          <key>id</key><string>title</string><key>class</key><string>UITextField</string>
          <key>frame</key><array><real>20</real><real>20</real><real>280</real><real>31</real></array>
        </dict>
      </array>
    </dict>
  </array>
  <key>outlets</key>
  <array>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>view</string><key>destination</key><string>view</string></dict>
    <dict><key>source</key><string>File's Owner</string><key>outlet</key><string>field</string><key>destination</key><string>title</string></dict>
    <dict><key>source</key><string>title</string><key>outlet</key><string>delegate</string><key>destination</key><string>File's Owner</string></dict>
  </array>
  <key>actions</key>
  <array>
    <dict><key>control</key><string>title</string><key>event</key><string>EditingChanged</string>
          <key>target</key><string>File's Owner</string><key>action</key><string>changed</string></dict>
    <dict><key>control</key><string>title</string><key>event</key><string>EditingDidEndOnExit</string>
          <key>target</key><string>File's Owner</string><key>action</key><string>returned</string></dict>
  </array>
</dict>)";
    HeadlessHarness harness;
    auto owner = std::make_shared<NibTestFieldOwner>();
    auto nib = UINib::nibWithPropertyList(parse(file), "Editor");
    ASSERT_TRUE(nib->instantiateWithOwner(owner));
    ASSERT_TRUE(owner->field);
    // With two base classes, the delegate part of the owner may lie at another address than the
    // owner itself. The cast gives the pointer to that part, which is the one to compare.
    EXPECT_EQ(owner->field->delegate().get(), static_cast<UITextFieldDelegate*>(owner.get()));
    harness.launchWithRootViewController(owner);
    // The tap puts the field into editing, so the typed character and the Return key that follow
    // go to it.
    ASSERT_TRUE(harness.tap(owner->field));
    harness.typeText("a");
    harness.pressKey(UIKey::Return);
    // Typing sends EditingChanged; Return first asks the delegate and, on its yes, sends
    // EditingDidEndOnExit. A "returned" before "should return" would mean the question came too
    // late to matter.
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"changed a", "should return", "returned"}));
    EXPECT_FALSE(owner->field->isEditing());
}

TEST(NibTest, ActionsWiredFromAFileReachTheTargetOnATap)
{
    HeadlessHarness harness;
    auto owner = std::make_shared<NibTestOwner>();
    auto nib = UINib::nibWithPropertyList(parse(screenFile), "Screen");
    ASSERT_TRUE(nib->instantiateWithOwner(owner));
    harness.launchWithRootViewController(owner);
    // Goes through the harness from touch to control to owner, so the button must be on screen and
    // hit, where the first test calls the control directly.
    ASSERT_TRUE(harness.tap(owner->button));
    EXPECT_EQ(owner->taps, 1);
    // The button covers x from 20 to 300 and y from 100 to 144 in its view. The point shares its
    // column but lies far below it, so the count must stay at 1.
    harness.tapAt(CGPointMake(160, 300));  // beside the button
    EXPECT_EQ(owner->taps, 1);
}

}  // namespace
