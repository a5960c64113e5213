#include "UIMenuItem.h"

std::shared_ptr<UIMenuItem> UIMenuItem::initWithTitle(std::string title, std::function<void()> action)
{
    auto item = std::make_shared<UIMenuItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    return item;
}

void UIMenuItem::perform() const
{
    if (enabled_ && action_) action_();
}
