#pragma once
// A button of a navigation bar: a system item (Add, Save, Cancel, Edit, Done, ...), a titled item
// or a custom view, calling an action on a target it does not hold.

#include "NSObject.h"
#include "UITargetAction.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

class UIView;
class UINavigationBar;

// The platform's values.
enum UIBarButtonSystemItem : int {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemEdit = 2,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemAdd = 4,
    UIBarButtonSystemItemFlexibleSpace = 5,
    UIBarButtonSystemItemFixedSpace = 6,
    UIBarButtonSystemItemCompose = 7,
    UIBarButtonSystemItemReply = 8,
    UIBarButtonSystemItemAction = 9,
    UIBarButtonSystemItemOrganize = 10,
    UIBarButtonSystemItemBookmarks = 11,
    UIBarButtonSystemItemSearch = 12,
    UIBarButtonSystemItemRefresh = 13,
    UIBarButtonSystemItemStop = 14,
    UIBarButtonSystemItemCamera = 15,
    UIBarButtonSystemItemTrash = 16,
    UIBarButtonSystemItemPlay = 17,
    UIBarButtonSystemItemPause = 18,
    UIBarButtonSystemItemRewind = 19,
    UIBarButtonSystemItemFastForward = 20,
    UIBarButtonSystemItemUndo = 21,
    UIBarButtonSystemItemRedo = 22,
};

enum UIBarButtonItemStyle : int {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

class UIBarButtonItem : public NSObject {
public:
    UIBarButtonItem() = default;

    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItem(UIBarButtonSystemItem item,
                                                                        const std::shared_ptr<NSObject>& target,
                                                                        UIAction action);
    static std::shared_ptr<UIBarButtonItem> initWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<NSObject>& target,
                                                          UIAction action);
    static std::shared_ptr<UIBarButtonItem> initWithCustomView(std::shared_ptr<UIView> customView);

    // The same with a member function of the target's class: (target, &Class::method).
    template <typename T, typename Method>
        requires std::is_member_function_pointer_v<Method>
    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItem(UIBarButtonSystemItem item,
                                                                        const std::shared_ptr<T>& target,
                                                                        Method method)
    {
        return initWithBarButtonSystemItem(item, std::static_pointer_cast<NSObject>(target),
                                           UIActionFromMethod<T>(method));
    }
    template <typename T, typename Method>
        requires std::is_member_function_pointer_v<Method>
    static std::shared_ptr<UIBarButtonItem> initWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<T>& target, Method method)
    {
        return initWithTitle(title, style, std::static_pointer_cast<NSObject>(target), UIActionFromMethod<T>(method));
    }

    std::string title() const { return title_; }
    void setTitle(const std::string& title);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    // None for titled and custom items.
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    std::shared_ptr<UIView> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view);

    // A disabled item is drawn dimmed and ignores taps.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    std::shared_ptr<NSObject> target() const { return targetAction_.target(); }
    void setTarget(const std::shared_ptr<NSObject>& target) { targetAction_.setTarget(target); }
    const UIAction& action() const { return targetAction_.action(); }
    void setAction(UIAction action) { targetAction_.setAction(std::move(action)); }
    // The action's name when an interface file wired it (for descriptions and tests).
    const std::string& actionName() const { return actionName_; }
    void setActionName(std::string name) { actionName_ = std::move(name); }

    // What a tap on the item's button does: the action on the target, with this item as sender.
    // Nothing when disabled, when the action is empty, or when a target was given and is gone.
    // Returns whether the action ran.
    bool sendAction();

    // The bar showing this item, told of changes so that it lays out and redraws.
    void setNavigationBar(const std::weak_ptr<UINavigationBar>& bar) { bar_ = bar; }

    // The label a system item shows ("+" for Add, "Save", "Cancel", ...).
    static std::string titleForSystemItem(UIBarButtonSystemItem item);
    // What a system item is called in words: its title, or for one shown as a symbol what the
    // symbol means ("Add").
    static std::string nameForSystemItem(UIBarButtonSystemItem item);
    // What assistive tools call the item's button: a system item's name while it shows the
    // system title, else the title.
    std::string accessibilityName() const;

private:
    void changed();

    std::string title_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    std::optional<UIBarButtonSystemItem> systemItem_;
    std::shared_ptr<UIView> customView_;
    bool enabled_ = true;
    UITargetAction targetAction_;
    std::string actionName_;
    std::weak_ptr<UINavigationBar> bar_;
};
