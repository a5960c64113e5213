// The toolkit on its own, in a real window: a navigation controller whose root screen has a "Push"
// button; the button pushes a second screen with a label on an orange ground, and the bar's back
// button returns. The window tests click it under Xvfb; it is also a quick way to try the host.
//
// Below the button, an input probe: a tap makes it the first responder; typed text shows in it,
// Backspace takes the last character away, and the wheel moves its red marker.
//
// Layout, in points, for those tests: the bar is the top 44 points; the button is 200 x 44 and
// centred horizontally, its top 150 points below the bar; the probe is 300 x 100 at (10, 330)
// below the bar, its text in the top 30 points, the marker 10 x 10 at (5, 40) plus the wheel's
// delta.
//
// The bar's "Table" button (at the right) pushes a table of 3,000 rows in 60 sections of 50, each
// headed "Section N", with an Edit button: rows select, delete (the red control, a swipe, the
// Delete key) and slide away. Rows are 44 points, headers 22; a row's ground is white or, for an
// odd row number, pale yellow, so a deleted row shows by its neighbour's colour taking its place.
//
// The root screen's "Controls" button (200 x 44, centred, its top 220 points below the bar) pushes
// a screen of controls on a pale blue ground, one row each from 20 points below the bar: the
// control (300 points wide at x = 10), then under it a label "name: value" showing its value.
// Each change a control announces also prints "controls: name: value" on standard output, so the
// window tests read the shown values from the demo's log. The rows: "first" (a rounded text field
// with a placeholder, 31 high) and "second" (a bezel text field with a clear button while editing);
// a row is its control's height + 4 + 20 + 10 points high, so the first field is at y 20 and the
// second at 85. Then "date", a date picker 32 high at y 150, which starts at 10 February 2026,
// 09:05 in the user's zone; its value shows as "yyyy-MM-dd HH:mm" in that zone.
// Then "segment", a segmented control of "Date" and "Priority" 44 high at y 216 ("Date" selected);
// its value shows as the selected index and title, "0 Date".

#include "UIApplication.h"
#include "UIApplicationDelegate.h"
#include "UIApplicationHost.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIDatePicker.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UIScreen.h"
#include "UISegmentedControl.h"
#include "UITableViewController.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include "Painter.h"

#include "NSCalendar.h"
#include "NSDateFormatter.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
class InputProbeView : public UIView {
public:
    void setupWithFrame(CGRect frame) override
    {
        UIView::setupWithFrame(frame);
        setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
        label_ = UILabel::initWithFrame(CGRectMake(5, 0, frame.size.width - 10, 30));
        label_->setBackgroundColor(UIColor::clearColor());
        addSubview(label_);
    }
    bool canBecomeFirstResponder() const override { return true; }
    bool acceptsTextInput() const override { return true; }
    void touchesBegan(const UITouchSet&, const UIEvent&) override { becomeFirstResponder(); }
    void insertText(const std::string& utf8) override
    {
        text_ += utf8;
        label_->setText(text_);
    }
    void keyDown(const UIKey& key) override
    {
        if (key.code != UIKey::Backspace || text_.empty()) return;
        // Drop the last character, with its UTF-8 continuation bytes.
        size_t end = text_.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
        text_.erase(end);
        label_->setText(text_);
    }
    void scrollWheel(const UIEvent& event) override
    {
        CGPoint delta = event.scrollingDelta();
        marker_.x = std::clamp(marker_.x + delta.x, 0.0f, CGRectGetWidth(bounds()) - 10);
        marker_.y = std::clamp(marker_.y + delta.y, 30.0f, CGRectGetHeight(bounds()) - 10);
        setNeedsDisplay();
    }
    void drawRect(Painter& painter, CGRect rect) override
    {
        UIView::drawRect(painter, rect);
        painter.fillRect(CGRectMake(marker_.x, marker_.y, 10, 10), Color{0.9, 0.1, 0.1, 1});
    }

private:
    std::shared_ptr<UILabel> label_;
    std::string text_;
    CGPoint marker_{5, 40};
};

class SecondViewController : public UIViewController {
public:
    void viewDidLoad() override
    {
        auto content = view();
        content->setBackgroundColor(UIColor::colorWithRed(1.0, 0.6, 0.2, 1.0));
        auto label = UILabel::initWithFrame(CGRectMake(20, 100, CGRectGetWidth(content->bounds()) - 40, 40));
        label->setText("The second screen");
        label->setTextAlignment(UITextAlignmentCenter);
        label->setBackgroundColor(UIColor::clearColor());
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        content->addSubview(label);
    }
};

// Rows numbered once at the start, so that a row keeps its number (and colour) as others go.
class DemoTableViewController : public UITableViewController, public UITableViewEditingDataSource {
public:
    DemoTableViewController()
    {
        int next = 0;
        sections_.resize(60);
        for (auto& rows : sections_)
            for (int i = 0; i < 50; ++i) rows.push_back(next++);
        setTitle("Table");
    }
    void viewDidLoad() override
    {
        UITableViewController::viewDidLoad();
        navigationItem()->setRightBarButtonItem(editButtonItem());
    }
    std::size_t numberOfSectionsInTableView(UITableView&) override { return sections_.size(); }
    std::size_t numberOfRowsInSection(UITableView&, std::size_t section) override
    {
        return section < sections_.size() ? sections_[section].size() : 0;
    }
    std::optional<std::string> titleForHeaderInSection(UITableView&, std::size_t section) override
    {
        return "Section " + std::to_string(section + 1);
    }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPath& ip) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) cell = UITableViewCell::initWithStyle(UITableViewCellStyleSubtitle, "Row");
        int number = sections_[ip.section()][ip.row()];
        cell->textLabel()->setText("Row " + std::to_string(number + 1));
        cell->detailTextLabel()->setText("In section " + std::to_string(ip.section() + 1));
        cell->setBackgroundColor(number % 2 ? UIColor::colorWithRed(1, 1, 0.8, 1) : UIColor::whiteColor());
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    void commitEditingStyle(UITableView& table, UITableViewCellEditingStyle, const NSIndexPath& ip) override
    {
        auto& rows = sections_[ip.section()];
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(ip.row()));
        if (rows.empty()) {
            sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(ip.section()));
            table.deleteSections({ip.section()}, UITableViewRowAnimationLeft);
        } else {
            table.deleteRowsAtIndexPaths({ip}, UITableViewRowAnimationLeft);
        }
    }

private:
    std::vector<std::vector<int>> sections_;
};

class ControlsViewController : public UIViewController {
public:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(UIColor::colorWithRed(0.88, 0.93, 1.0, 1));
        auto first = UITextField::initWithFrame(CGRectZero);
        first->setBorderStyle(UITextBorderStyleRoundedRect);
        first->setPlaceholder("First");
        addRow("first", first, 31, [first] { return first->text(); }, UIControlEventEditingChanged);
        auto second = UITextField::initWithFrame(CGRectZero);
        second->setBorderStyle(UITextBorderStyleBezel);
        second->setPlaceholder("Second");
        second->setClearButtonMode(UITextFieldViewModeWhileEditing);
        addRow("second", second, 31, [second] { return second->text(); }, UIControlEventEditingChanged);
        auto date = UIDatePicker::initWithFrame(CGRectZero);
        NSDateComponents start;
        start.setYear(2026);
        start.setMonth(2);
        start.setDay(10);
        start.setHour(9);
        start.setMinute(5);
        if (auto startDate = NSCalendar::currentCalendar()->dateFromComponents(start)) date->setDate(*startDate, false);
        auto minutes = NSDateFormatter::initWithLocale(NSLocale("en_US_POSIX"), NSTimeZone::defaultTimeZone());
        minutes->setDateFormat("yyyy-MM-dd HH:mm");
        addRow("date", date, 32, [date, minutes] { return minutes->stringFromDate(date->date()); },
               UIControlEventValueChanged);
        auto segmented = UISegmentedControl::initWithItems({"Date", "Priority"});
        segmented->setSelectedSegmentIndex(0);
        addRow("segment", segmented, 44, [segmented] {
            int index = segmented->selectedSegmentIndex();
            auto title = segmented->titleForSegmentAtIndex(index);
            return title ? std::to_string(index) + " " + *title : "none";
        }, UIControlEventValueChanged);
    }

    // Places the control in the next row with its value label, which follows the control's events.
    void addRow(const std::string& name, const std::shared_ptr<UIControl>& control, CGFloat height,
                std::function<std::string()> value, unsigned events)
    {
        control->setFrame(CGRectMake(10, nextY_, 300, height));
        view()->addSubview(control);
        auto label = UILabel::initWithFrame(CGRectMake(10, nextY_ + height + 4, 300, 20));
        label->setBackgroundColor(UIColor::clearColor());
        label->setFont(UIFont::systemFontOfSize(14));
        label->setText(name + ": " + value());
        view()->addSubview(label);
        nextY_ += height + 4 + 20 + 10;
        control->addHandler(
            [label, name, value](UIControl&) {
                label->setText(name + ": " + value());
                std::printf("controls: %s\n", label->text().c_str());
                std::fflush(stdout);
            },
            events);
    }

private:
    CGFloat nextY_ = 20;
};

class RootViewController : public UIViewController {
public:
    void viewDidLoad() override
    {
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithTitle(
            "Table", UIBarButtonItemStyleBordered, shared_from_this(), [](NSObject& target, const std::shared_ptr<NSObject>&) {
                auto& self = static_cast<UIViewController&>(target);
                if (auto navigation = self.navigationController())
                    navigation->pushViewController(UITableViewController::initWithStyle<DemoTableViewController>(UITableViewStylePlain), true);
            }));
        auto content = view();
        content->setBackgroundColor(UIColor::whiteColor());
        auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        button->setFrame(CGRectMake((CGRectGetWidth(content->bounds()) - 200) / 2, 150, 200, 44));
        button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        button->setTitle("Push", UIControlStateNormal);
        std::weak_ptr<UIViewController> weakSelf =
            std::static_pointer_cast<UIViewController>(shared_from_this());
        button->addHandler(
            [weakSelf](UIControl&) {
                auto self = weakSelf.lock();
                auto navigation = self ? self->navigationController() : nullptr;
                if (!navigation) return;
                auto second = std::make_shared<SecondViewController>();
                second->setTitle("Second");
                navigation->pushViewController(second, true);
            },
            UIControlEventTouchUpInside);
        content->addSubview(button);

        auto controls = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        controls->setFrame(CGRectMake((CGRectGetWidth(content->bounds()) - 200) / 2, 220, 200, 44));
        controls->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        controls->setTitle("Controls", UIControlStateNormal);
        controls->addHandler(
            [weakSelf](UIControl&) {
                auto self = weakSelf.lock();
                auto navigation = self ? self->navigationController() : nullptr;
                if (!navigation) return;
                auto screen = std::make_shared<ControlsViewController>();
                screen->setTitle("Controls");
                navigation->pushViewController(screen, true);
            },
            UIControlEventTouchUpInside);
        content->addSubview(controls);

        auto probe = std::make_shared<InputProbeView>();
        probe->setupWithFrame(CGRectMake(10, 330, 300, 100));
        probe->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        content->addSubview(probe);
    }
};

class DemoDelegate : public UIApplicationDelegate {
public:
    void applicationDidFinishLaunching(UIApplication&) override
    {
        window_ = UIWindow::initWithFrame(UIScreen::mainScreen().bounds());
        auto root = std::make_shared<RootViewController>();
        root->setTitle("Toolkit");
        navigation_ = UINavigationController::initWithRootViewController(root);
        auto navigationView = navigation_->view();
        navigationView->setFrame(window_->bounds());
        navigationView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        window_->addSubview(navigationView);
        window_->makeKeyAndVisible();
    }

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigation_;
};
}  // namespace

int main(int argc, char** argv)
{
    auto application = std::make_shared<UIApplication>();
    UIApplication::setSharedApplication(application);
    application->setDelegate(std::make_shared<DemoDelegate>());
    application->finishLaunching();
    auto host = UIApplicationCreateDefaultHost(argc, argv);
    application->setHost(host.get());
    int status = host->run(*application);
    application->terminate();
    application->setHost(nullptr);
    UIApplication::setSharedApplication(nullptr);
    return status;
}
