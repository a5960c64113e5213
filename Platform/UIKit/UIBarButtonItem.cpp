#include "UIBarButtonItem.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"

#include "UINavigationBar.h"
#include "UINibProperties.h"

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem item,
                                                                              const std::shared_ptr<NSObject>& target,
                                                                              UIAction action)
{
    // The fields are written directly, not through the setters, because a new item has no bar to
    // tell.
    auto button = std::make_shared<UIBarButtonItem>();
    button->systemItem_ = item;
    button->title_ = titleForSystemItem(item);
    // Done and Save get the emphasised style and the others the bordered one, so Save becomes Done
    // style and Cancel Bordered. The member's default, Plain, never survives this factory.
    button->style_ = item == UIBarButtonSystemItemDone || item == UIBarButtonSystemItemSave ? UIBarButtonItemStyleDone
                                                                                          : UIBarButtonItemStyleBordered;
    button->targetAction_ = UITargetAction(target, std::move(action));
    return button;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                                const std::shared_ptr<NSObject>& target, UIAction action)
{
    auto button = std::make_shared<UIBarButtonItem>();
    button->title_ = title;
    button->style_ = style;
    button->targetAction_ = UITargetAction(target, std::move(action));
    return button;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(std::shared_ptr<UIView> customView)
{
    auto button = std::make_shared<UIBarButtonItem>();
    // Title, target and action stay empty, so sendAction() does nothing for such an item until an
    // action is set.
    button->customView_ = std::move(customView);
    return button;
}

// These three setters tell the bar even when the new value equals the old one; setEnabled()
// compares first and stays quiet when nothing changes.
void UIBarButtonItem::setTitle(const std::string& title) { title_ = title; changed(); }
void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) { style_ = style; changed(); }
void UIBarButtonItem::setCustomView(std::shared_ptr<UIView> view) { customView_ = std::move(view); changed(); }
void UIBarButtonItem::setEnabled(bool enabled)
{
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    changed();
}

bool UIBarButtonItem::sendAction()
{
    // The enabled test comes first, so a disabled item returns false without its target being
    // looked at.
    return enabled_ && targetAction_.send(*this);
}

std::string UIBarButtonItem::nameForSystemItem(UIBarButtonSystemItem item)
{
    return item == UIBarButtonSystemItemAdd ? NSLocalizedString("Add") : titleForSystemItem(item);
}

std::string UIBarButtonItem::accessibilityName() const
{
    // setTitle() leaves systemItem_ in place, so the title is compared to find out whether the
    // item still shows its system label. An Add item showing "+" is called "Add"; once retitled
    // "New" it is called "New".
    if (systemItem_ && title_ == titleForSystemItem(*systemItem_)) return nameForSystemItem(*systemItem_);
    return title_;
}

std::string UIBarButtonItem::titleForSystemItem(UIBarButtonSystemItem item)
{
    switch (item) {
    case UIBarButtonSystemItemDone: return NSLocalizedString("Done");
    case UIBarButtonSystemItemCancel: return NSLocalizedString("Cancel");
    case UIBarButtonSystemItemEdit: return NSLocalizedString("Edit");
    case UIBarButtonSystemItemSave: return NSLocalizedString("Save");
    case UIBarButtonSystemItemAdd: return "+";
    case UIBarButtonSystemItemCompose: return NSLocalizedString("Compose");
    case UIBarButtonSystemItemReply: return NSLocalizedString("Reply");
    case UIBarButtonSystemItemAction: return NSLocalizedString("Action");
    case UIBarButtonSystemItemOrganize: return NSLocalizedString("Organize");
    case UIBarButtonSystemItemBookmarks: return NSLocalizedString("Bookmarks");
    case UIBarButtonSystemItemSearch: return NSLocalizedString("Search");
    case UIBarButtonSystemItemRefresh: return NSLocalizedString("Refresh");
    case UIBarButtonSystemItemStop: return NSLocalizedString("Stop");
    case UIBarButtonSystemItemCamera: return NSLocalizedString("Camera");
    case UIBarButtonSystemItemTrash: return NSLocalizedString("Trash");
    case UIBarButtonSystemItemPlay: return NSLocalizedString("Play");
    case UIBarButtonSystemItemPause: return NSLocalizedString("Pause");
    case UIBarButtonSystemItemRewind: return NSLocalizedString("Rewind");
    case UIBarButtonSystemItemFastForward: return NSLocalizedString("Fast Forward");
    case UIBarButtonSystemItemUndo: return NSLocalizedString("Undo");
    case UIBarButtonSystemItemRedo: return NSLocalizedString("Redo");
    case UIBarButtonSystemItemFlexibleSpace:
    case UIBarButtonSystemItemFixedSpace: return "";
    }
    return "";
}

void UIBarButtonItem::changed()
{
    // The bar is held weakly, so an item does not keep its bar alive; with no bar set, or one
    // already gone, the change is stored and nobody is told.
    if (auto bar = bar_.lock()) bar->itemsDidChange();
}

MIRELDA_REGISTER_CLASS(UIBarButtonItem);
MIRELDA_REGISTER_PROPERTIES(UIBarButtonItem, rows)
{
    using namespace UINibDecode;
    static const auto systemItems = named<UIBarButtonSystemItem>(
        "UIBarButtonSystemItem",
        {{"Done", UIBarButtonSystemItemDone},         {"Cancel", UIBarButtonSystemItemCancel},
         {"Edit", UIBarButtonSystemItemEdit},         {"Save", UIBarButtonSystemItemSave},
         {"Add", UIBarButtonSystemItemAdd},           {"Compose", UIBarButtonSystemItemCompose},
         {"Reply", UIBarButtonSystemItemReply},       {"Action", UIBarButtonSystemItemAction},
         {"Organize", UIBarButtonSystemItemOrganize}, {"Bookmarks", UIBarButtonSystemItemBookmarks},
         {"Search", UIBarButtonSystemItemSearch},     {"Refresh", UIBarButtonSystemItemRefresh},
         {"Stop", UIBarButtonSystemItemStop},         {"Camera", UIBarButtonSystemItemCamera},
         {"Trash", UIBarButtonSystemItemTrash},       {"Play", UIBarButtonSystemItemPlay},
         {"Pause", UIBarButtonSystemItemPause},       {"Rewind", UIBarButtonSystemItemRewind},
         {"FastForward", UIBarButtonSystemItemFastForward}, {"Undo", UIBarButtonSystemItemUndo},
         {"Redo", UIBarButtonSystemItemRedo}});
    rows.factory({"systemItem"},
                 [](const UINibConstructionValues& values) {
                     auto item = values.value("systemItem", systemItems);
                     return item ? UIBarButtonItem::initWithBarButtonSystemItem(*item, nullptr, {})
                                 : std::make_shared<UIBarButtonItem>();
                 })
        .property("title", localizedString, &UIBarButtonItem::setTitle)
        .property("enabled", boolean, &UIBarButtonItem::setEnabled)
        .property("style",
                  named<UIBarButtonItemStyle>("UIBarButtonItemStyle", {{"plain", UIBarButtonItemStylePlain},
                                                                       {"bordered", UIBarButtonItemStyleBordered},
                                                                       {"done", UIBarButtonItemStyleDone}}),
                  &UIBarButtonItem::setStyle);
}
