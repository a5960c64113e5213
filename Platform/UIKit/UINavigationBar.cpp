#include "UINavigationBar.h"

#include "UIBarButtonItem.h"
#include "UINavigationItem.h"

struct UINavigationBar::Contents {};

UINavigationBar::UINavigationBar() = default;
UINavigationBar::~UINavigationBar() = default;

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }
std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const
{
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}
void UINavigationBar::setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool, bool) { items_ = items; }
std::shared_ptr<UIView> UINavigationBar::backButtonView() const { return nullptr; }
std::shared_ptr<UIView> UINavigationBar::leftButtonView() const { return nullptr; }
std::shared_ptr<UIView> UINavigationBar::rightButtonView() const { return nullptr; }
std::shared_ptr<UIView> UINavigationBar::titleView() const { return nullptr; }
std::shared_ptr<UIView> UINavigationBar::viewForItem(const UIBarButtonItem&) const { return nullptr; }
std::string UINavigationBar::backButtonTitle() const { return ""; }
void UINavigationBar::itemsDidChange() {}
void UINavigationBar::layoutSubviews() {}
void UINavigationBar::drawRect(Painter&, CGRect) {}
std::shared_ptr<UINavigationBar::Contents> UINavigationBar::buildContents() { return nullptr; }
void UINavigationBar::layoutContents(Contents&) {}
void UINavigationBar::removeContents(Contents&) {}
