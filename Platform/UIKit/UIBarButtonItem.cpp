#include "UIBarButtonItem.h"

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem item,
                                                                              const std::shared_ptr<NSObject>& target,
                                                                              UIAction action)
{
    auto button = std::make_shared<UIBarButtonItem>();
    button->systemItem_ = item;
    button->title_ = titleForSystemItem(item);
    button->target_ = target;
    button->hasTarget_ = target != nullptr;
    button->action_ = std::move(action);
    return button;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                                const std::shared_ptr<NSObject>& target, UIAction action)
{
    auto button = std::make_shared<UIBarButtonItem>();
    button->title_ = title;
    button->style_ = style;
    button->target_ = target;
    button->hasTarget_ = target != nullptr;
    button->action_ = std::move(action);
    return button;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(std::shared_ptr<UIView> customView)
{
    auto button = std::make_shared<UIBarButtonItem>();
    button->customView_ = std::move(customView);
    return button;
}

void UIBarButtonItem::setTitle(const std::string& title) { title_ = title; changed(); }
void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) { style_ = style; changed(); }
void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) { customView_ = std::move(view); changed(); }
void UIBarButtonItem::setEnabled(bool enabled) { enabled_ = enabled; changed(); }

bool UIBarButtonItem::sendAction()
{
    if (!enabled_ || !action_) return false;
    auto target = target_.lock();
    if (!target) return false;
    action_(*target, shared_from_this());
    return true;
}

std::string UIBarButtonItem::titleForSystemItem(UIBarButtonSystemItem item)
{
    switch (item) {
    case UIBarButtonSystemItemDone: return "Done";
    case UIBarButtonSystemItemCancel: return "Cancel";
    case UIBarButtonSystemItemEdit: return "Edit";
    case UIBarButtonSystemItemSave: return "Save";
    case UIBarButtonSystemItemAdd: return "+";
    default: return "";
    }
}

void UIBarButtonItem::changed() {}
