#pragma once
// What a screen shows in the navigation bar while it is on top: title or title view, left and
// right items, and the back item the next screen shows to return to it.

#include "NSObject.h"

#include <memory>
#include <string>

class UIBarButtonItem;
class UINavigationBar;
class UIView;

class UINavigationItem : public NSObject {
public:
    UINavigationItem() = default;
    static std::shared_ptr<UINavigationItem> initWithTitle(const std::string& title);

    std::string title() const { return title_; }
    void setTitle(const std::string& title);
    // Shown centred instead of the title when set.
    std::shared_ptr<UIView> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);
    // A line of text above the bar's items (empty: none); the bar grows to hold it.
    std::string prompt() const { return prompt_; }
    void setPrompt(const std::string& prompt);

    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // Shown by the bar in the next screen's left slot; none: a back button titled with this
    // item's title, or "Back" when that is empty.
    std::shared_ptr<UIBarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

    // The bar that shows this item (set by the bar).
    std::shared_ptr<UINavigationBar> navigationBar() const { return bar_.lock(); }
    void setNavigationBar(const std::weak_ptr<UINavigationBar>& bar);

private:
    void changed();

    std::string title_;
    std::string prompt_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
    std::weak_ptr<UINavigationBar> bar_;
};
