#include "UINavigationItem.h"

#include "NSClassRegistry.h"

#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINibProperties.h"

std::shared_ptr<UINavigationItem> UINavigationItem::initWithTitle(const std::string& title)
{
    // Writes the field directly, since a new item has no bar to notify yet.
    auto item = std::make_shared<UINavigationItem>();
    item->title_ = title;
    return item;
}

void UINavigationItem::setTitle(const std::string& title)
{
    if (title_ == title) return;
    title_ = title;
    changed();
}
void UINavigationItem::setPrompt(const std::string& prompt)
{
    if (prompt_ == prompt) return;
    prompt_ = prompt;
    changed();
}
void UINavigationItem::setTitleView(std::shared_ptr<UIView> view) { titleView_ = std::move(view); changed(); }
void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) { left_ = std::move(item); changed(); }
void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) { right_ = std::move(item); changed(); }
void UINavigationItem::setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { back_ = std::move(item); changed(); }
void UINavigationItem::setHidesBackButton(bool hides) { hidesBackButton_ = hides; changed(); }
void UINavigationItem::setNavigationBar(const std::weak_ptr<UINavigationBar>& bar) { bar_ = bar; }
void UINavigationItem::changed()
{
    if (auto bar = bar_.lock()) bar->itemsDidChange();
}

MIRELDA_REGISTER_CLASS(UINavigationItem);
MIRELDA_REGISTER_PROPERTIES(UINavigationItem, rows)
{
    rows.property("title", UINibDecode::localizedString, &UINavigationItem::setTitle)
        .property("prompt", UINibDecode::localizedString, &UINavigationItem::setPrompt)
        .property("hidesBackButton", UINibDecode::boolean, &UINavigationItem::setHidesBackButton)
        .reference<UIView>("titleView", &UINavigationItem::setTitleView)
        .reference<UIBarButtonItem>("leftBarButtonItem",
                                    [](UINavigationItem& item, std::shared_ptr<UIBarButtonItem> button) {
                                        item.setLeftBarButtonItem(std::move(button));
                                    })
        .reference<UIBarButtonItem>("rightBarButtonItem",
                                    [](UINavigationItem& item, std::shared_ptr<UIBarButtonItem> button) {
                                        item.setRightBarButtonItem(std::move(button));
                                    })
        .reference<UIBarButtonItem>("backBarButtonItem", &UINavigationItem::setBackBarButtonItem);
}
