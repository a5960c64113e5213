#include "MireldaShortcutsSheet.h"

#include "NSLocalizedString.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {
// The table's widest, and its keys' column.
constexpr double kTableWidth = 440;
constexpr double kKeysShare = 0.36;
constexpr double kColumnGap = 12;
constexpr double kRowGap = 6;
constexpr double kHeadingGap = 14;
// What the sheet leaves of the window at each side: the sheet's own margin and padding.
constexpr double kSheetInsets = 2 * (16 + 16);

std::shared_ptr<UILabel> label(const std::string& text, const std::shared_ptr<UIFont>& font, UITextAlignment alignment)
{
    auto view = UILabel::initWithFrame(CGRectZero);
    view->setText(text);
    view->setFont(font);
    view->setNumberOfLines(0);
    view->setLineBreakMode(UILineBreakModeWordWrap);
    view->setTextAlignment(alignment);
    view->setBackgroundColor(UIColor::clearColor());
    view->setOpaque(false);
    return view;
}
}  // namespace

std::vector<MireldaShortcutsSheet::Row> MireldaShortcutsSheet::rows()
{
    // Key names stay as printed on the keys; what they do is in the user's language.
    return {
        {"", NSLocalizedString("Lists")},
        {"Up, Down, Page Up, Page Down, Home, End", NSLocalizedString("Move the highlight")},
        {"Return, Space", NSLocalizedString("Open the highlighted row")},
        {"Delete, Backspace", NSLocalizedString("Delete the highlighted event")},
        {"Ctrl+1, Ctrl+2", NSLocalizedString("Show the events by date or by priority")},
        {"Ctrl+F", NSLocalizedString("Find in the list (or just type)")},
        {"Ctrl+D", NSLocalizedString("Mark the event completed or not completed")},
        {"Menu, Shift+F10", NSLocalizedString("The highlighted row's menu")},
        {"Ctrl+E", NSLocalizedString("Edit the list, or end editing")},
        {"Ctrl+N", NSLocalizedString("Add an event, while editing")},
        // Alt and the arrow towards the back button: Alt+Right right to left.
        {UIApplication::defaultLayoutDirection() == UIUserInterfaceLayoutDirection::RightToLeft ? "Escape, Alt+Right"
                                                                                               : "Escape, Alt+Left",
         NSLocalizedString("Back to the categories")},
        {"", NSLocalizedString("The Editor")},
        {"Ctrl+S", NSLocalizedString("Save")},
        {"Escape", NSLocalizedString("Cancel")},
        {"Space, Alt+Down", NSLocalizedString("Open the due date's calendar")},
        {"", NSLocalizedString("Everywhere")},
        {"Tab, Shift+Tab", NSLocalizedString("The next or previous control")},
        {"Ctrl+Z", NSLocalizedString("Undo the last change")},
        {"Ctrl+Shift+Z, Ctrl+Y", NSLocalizedString("Redo")},
        {"F1, Ctrl+?", NSLocalizedString("These shortcuts")},
        {"Ctrl+Q", NSLocalizedString("Quit")},
        {"", NSLocalizedString("Text Fields")},
        {"Ctrl+A", NSLocalizedString("Select everything")},
        {"Ctrl+C, Ctrl+X, Ctrl+V", NSLocalizedString("Copy, cut, paste")},
        {"Ctrl+Z, Ctrl+Y", NSLocalizedString("Undo, redo the typing")},
    };
}

std::shared_ptr<UIAlertView> MireldaShortcutsSheet::sheetForWidth(double windowWidth)
{
    double width = std::clamp(windowWidth - kSheetInsets, 160.0, kTableWidth);
    double keysWidth = std::floor(width * kKeysShare);
    double actionX = keysWidth + kColumnGap, actionWidth = width - actionX;
    auto table = UIView::initWithFrame(CGRectMake(0, 0, width, 0));
    table->setBackgroundColor(UIColor::clearColor());
    table->setOpaque(false);
    auto keysFont = UIFont::boldSystemFontOfSize(13), actionFont = UIFont::systemFontOfSize(13);
    auto headingFont = UIFont::boldSystemFontOfSize(15);
    double y = 0;
    for (const Row& row : rows()) {
        if (row.keys.empty()) {
            if (y > 0) y += kHeadingGap - kRowGap;
            auto heading = label(row.action, headingFont, UITextAlignmentLeft);
            double height = std::ceil(heading->sizeThatFits(CGSizeMake(width, 10000)).height);
            heading->setFrame(CGRectMake(0, y, width, height));
            table->addSubview(heading);
            y += height + kRowGap;
            continue;
        }
        auto keys = label(row.keys, keysFont, UITextAlignmentRight);
        auto action = label(row.action, actionFont, UITextAlignmentLeft);
        double height = std::ceil(std::max(keys->sizeThatFits(CGSizeMake(keysWidth, 10000)).height,
                                           action->sizeThatFits(CGSizeMake(actionWidth, 10000)).height));
        keys->setFrame(CGRectMake(0, y, keysWidth, height));
        action->setFrame(CGRectMake(actionX, y, actionWidth, height));
        table->addSubview(keys);
        table->addSubview(action);
        y += height + kRowGap;
    }
    table->setFrame(CGRectMake(0, 0, width, std::max(0.0, y - kRowGap)));

    auto sheet = UIAlertView::alertWithTitle(NSLocalizedString("Keyboard Shortcuts"), "");
    sheet->setContentView(table);
    sheet->addButton(NSLocalizedString("Close"), UIAlertButtonStyle::Default, nullptr);
    return sheet;
}

std::shared_ptr<UIAlertView> MireldaShortcutsSheet::showInWindow(const std::shared_ptr<UIWindow>& window)
{
    if (!window) return nullptr;
    auto sheet = sheetForWidth(CGRectGetWidth(window->bounds()));
    sheet->showInWindow(window);
    return sheet;
}
