// The keyboard focus, heard and seen, at every Tab stop of every screen: exactly one object tells
// assistive tools it is focused, that object says it can be, and it is the control the keys reach
// (or the part of it they reach); and a control's focus ring stands out all round from what is
// drawn there while it is not focused, at 3:1 or more, the same pixels compared with and without
// the focus (rendered at scale 2, where a two-point ring has pixels of full coverage).

#include "LaunchedAppFixture.h"
#include "PixelTestSupport.h"

#include "UIControl.h"
#include "UIDatePicker.h"
#include "UINavigationBar.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace mirelda::test;

namespace {

using Published = std::pair<std::shared_ptr<UIView>, UIAccessibilityDescription>;

// The published objects (a plain container is left out, its children published in its place)
// that say they are focused.
void collectFocused(const std::shared_ptr<UIView>& view, std::vector<Published>& out)
{
    for (const auto& child : view->accessibilityChildren()) {
        auto description = child->accessibilityDescription();
        if (description.role != UIAccessibilityRole::None && (description.states & UIAccessibilityStateFocused))
            out.emplace_back(child, description);
        collectFocused(child, out);
    }
}

bool isWithin(std::shared_ptr<UIView> view, const std::shared_ptr<UIView>& ancestor)
{
    for (; view; view = view->accessibilityContainer())
        if (view == ancestor) return true;
    return false;
}

// The sides of frame along which the ring does not stand out: on each side, away from the
// corners (a tenth of the side, at least the eight points the roundest corner takes), some pixel
// within four points of the edge must differ between the two renders at 3:1, with no gap longer
// than a point (where the ring crosses a divider of the border's colour).
// A shape whose left end comes to a point (a back button) has its sides the top and bottom past
// the point, and the right.
std::string sidesWithoutRing(const Canvas& focused, const Canvas& unfocused, CGRect frame, CGFloat pointedEnd = 0)
{
    double s = focused.scale();
    int x0 = int(std::ceil(frame.origin.x * s)), y0 = int(std::ceil(frame.origin.y * s));
    int x1 = std::min(focused.pixelWidth(), int(std::floor(CGRectGetMaxX(frame) * s)));
    int y1 = std::min(focused.pixelHeight(), int(std::floor(CGRectGetMaxY(frame) * s)));
    int depth = int(4 * s);
    auto stands = [&](int x, int y) { return contrastRatio(focused.pixel(x, y), unfocused.pixel(x, y)) >= 3; };
    struct Side {
        const char* name;
        bool horizontal;
        int edge, inward;
    };
    std::string missing;
    for (Side side : {Side{"top", true, y0, 1}, Side{"bottom", true, y1 - 1, -1}, Side{"left", false, x0, 1},
                      Side{"right", false, x1 - 1, -1}}) {
        if (pointedEnd > 0 && !side.horizontal && side.inward > 0) continue;
        int from = side.horizontal ? x0 + int(pointedEnd * s) : y0, to = side.horizontal ? x1 : y1;
        int margin = std::max((to - from) / 10, int(8 * s));
        int gap = 0, longestGap = 0;
        for (int a = from + margin; a < to - margin; ++a) {
            bool found = false;
            for (int d = 0; d < depth && !found; ++d) {
                int across = side.edge + side.inward * d;
                found = side.horizontal ? stands(a, across) : stands(across, a);
            }
            gap = found ? 0 : gap + 1;
            longestGap = std::max(longestGap, gap);
        }
        if (longestGap > int(s)) missing += std::string(missing.empty() ? "" : ", ") + side.name;
    }
    return missing;
}

class FocusTest : public LaunchedAppFixture {
protected:
    struct Stop {
        std::shared_ptr<UIView> responder;
        std::string name;  // what the focused object is called, for messages
        std::unique_ptr<Canvas> canvas;
    };

    std::shared_ptr<UIView> responder() const
    {
        return std::dynamic_pointer_cast<UIView>(harness.window()->firstResponder());
    }

    // Checks the focused object at this stop; returns its name (its role's number when unnamed).
    std::string expectOneFocusedObject()
    {
        std::vector<Published> focused;
        collectFocused(harness.window(), focused);
        if (focused.size() != 1) {
            std::ostringstream names;
            for (const auto& [view, description] : focused) names << " \"" << description.name << '"';
            ADD_FAILURE() << focused.size() << " objects say they are focused:" << names.str();
            return focused.empty() ? "(none)" : focused.front().second.name;
        }
        const auto& [view, description] = focused.front();
        EXPECT_TRUE(description.states & UIAccessibilityStateFocusable) << '"' << description.name << "\" is focused, not focusable";
        EXPECT_TRUE(isWithin(view, responder())) << '"' << description.name << "\" is focused, not where the keys go";
        return description.name.empty() ? "role " + std::to_string(int(description.role)) : description.name;
    }

    // Tabs round the screen once (at most 40 stops): every stop has its one focused object, and
    // each control left behind loses a ring that stood out all round. The stops' names.
    std::vector<std::string> walkTabStops(const std::string& screen)
    {
        SCOPED_TRACE(screen);
        std::vector<Stop> stops;
        auto record = [&] {
            SCOPED_TRACE("stop " + std::to_string(stops.size()));
            Stop stop{responder(), expectOneFocusedObject(), harness.render(2)};
            stops.push_back(std::move(stop));
        };
        record();
        for (int i = 0; i < 40; ++i) {
            press(UIKey::Tab);
            if (responder() == stops.front().responder && expectOneFocusedObject() == stops.front().name) break;
            record();
        }
        stops.push_back({responder(), stops.front().name, harness.render(2)});
        std::vector<std::string> names;
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            names.push_back(stops[i].name);
            auto control = std::dynamic_pointer_cast<UIControl>(stops[i].responder);
            if (!control || stops[i + 1].responder == control) continue;
            CGRect frame = HeadlessHarness::frameInWindow(control);
            bool back = control->accessibilityDescription().description == "back";
            std::string missing = sidesWithoutRing(*stops[i].canvas, *stops[i + 1].canvas, frame, back ? frame.size.height / 2 : 0);
            EXPECT_EQ(missing, "") << "the focus ring of \"" << stops[i].name << "\" does not stand out along its sides";
        }
        return names;
    }

    // The published ancestor that is a dialog, if any.
    std::optional<UIAccessibilityDescription> enclosingDialog()
    {
        std::vector<Published> focused;
        collectFocused(harness.window(), focused);
        for (auto view = focused.empty() ? nullptr : focused.front().first; view; view = view->accessibilityContainer())
            if (auto description = view->accessibilityDescription(); description.role == UIAccessibilityRole::Dialog)
                return description;
        return std::nullopt;
    }
};

TEST_F(FocusTest, EveryTabStopIsTheOneFocusedObjectAndShowsARingThatStandsOut)
{
    launchWithEvents({
        {"Water the plants", "Home", NSDate::date().dateByAddingTimeInterval(3 * 86400), 0.2f},
        {"Renew the passport", "Errands", fixtureDay(0), 0.9f, true},
    });
    // The rows, then the bar's Accounts button.
    EXPECT_EQ(walkTabStops("the categories"), (std::vector<std::string>{"All Events", "Accounts"}));
    EXPECT_FALSE(enclosingDialog());

    // The Accounts screen, pressed from its button, and back.
    press(UIKey::Tab);
    press(UIKey::Space);
    press(UIKey::Tab);
    auto accounts = walkTabStops("the accounts screen");
    for (const char* name : {"Server", "User Name", "Password"})
        EXPECT_NE(std::find(accounts.begin(), accounts.end(), name), accounts.end()) << name;
    press(UIKey::Escape);
    navigation->popViewControllerAnimated(false);
    harness.finishAnimations();

    // The shortcuts sheet.
    press(UIKey::F1);
    EXPECT_EQ(walkTabStops("the shortcuts sheet"), std::vector<std::string>{"Close"});
    press(UIKey::Escape);

    openAllEvents();
    auto list = walkTabStops("the list");
    // The bar's buttons and its switcher take the focus too.
    for (const char* name : {"Mirelda", "By Date", "Edit"}) EXPECT_NE(std::find(list.begin(), list.end(), name), list.end()) << name;

    press(controlKey("f"));
    walkTabStops("the list with its find bar");
    press(UIKey::Escape);

    press(controlKey("e"));
    auto editing = walkTabStops("the list in editing mode");
    for (const char* name : {"Done", "Add"}) EXPECT_NE(std::find(editing.begin(), editing.end(), name), editing.end()) << name;

    press(controlKey("n"));
    ASSERT_TRUE(editor());
    auto fields = walkTabStops("a new event's editor");
    for (const char* name : {"Title", "Category", "Cancel", "Month", "Minute"})
        EXPECT_NE(std::find(fields.begin(), fields.end(), name), fields.end()) << name;
    // The editor is a modal dialog named by its title.
    auto dialog = enclosingDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->name, "New Event");
    EXPECT_TRUE(dialog->states & UIAccessibilityStateModal);
}

TEST(FocusRingTest, SidesWithoutRingFindsAFaintOrMissingSide)
{
    // A white face; the ring drawn on it in colours of a given contrast, on all or some sides.
    struct Case {
        const char* what;
        Color ring;
        bool omitTop;
        std::string expected;
    };
    const Case cases[] = {
        {"a blue ring all round", Color{0.16, 0.42, 0.86, 1}, false, ""},
        {"a pale ring", Color{0.75, 0.8, 0.9, 1}, false, "top, bottom, left, right"},
        {"no ring along the top", Color{0.16, 0.42, 0.86, 1}, true, "top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas plain(CGSizeMake(100, 60), 2), ringed(CGSizeMake(100, 60), 2);
        CGRect frame = CGRectMake(20, 15, 60, 30);
        for (Canvas* canvas : {&plain, &ringed}) {
            Painter painter(*canvas);
            painter.fillRect(CGRectMake(0, 0, 100, 60), Color::white(1));
        }
        Painter painter(ringed);
        painter.strokeRect(CGRectInset(frame, 1, 1), c.ring, 2);
        if (c.omitTop) painter.fillRect(CGRectMake(frame.origin.x + 3, frame.origin.y, frame.size.width - 6, 4), Color::white(1));
        EXPECT_EQ(sidesWithoutRing(ringed, plain, frame), c.expected);
    }
}

}  // namespace
