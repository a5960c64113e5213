#include "UINib.h"

#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSLog.h"
#include "NSPropertyListSerialization.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIControl.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIView.h"
#include "UIViewController.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <typeindex>

namespace {

using Dict = NSPropertyListDictionary;

// A load error: the message names the file and what was wrong.
struct NibError {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw NibError{message}; }

const std::string& stringValue(const NSPropertyListValue& value, const std::string& what)
{
    if (auto s = value.get<std::string>()) return *s;
    fail(what + " must be a string");
}

double numberValue(const NSPropertyListValue& value, const std::string& what)
{
    if (auto n = value.numberValue()) return *n;
    fail(what + " must be a number");
}

bool boolValue(const NSPropertyListValue& value, const std::string& what)
{
    if (auto b = value.get<bool>()) return *b;
    fail(what + " must be <true/> or <false/>");
}

CGRect rectValue(const NSPropertyListValue& value, const std::string& what)
{
    auto array = value.get<NSPropertyListArray>();
    if (!array || array->size() != 4) fail(what + " must be an array of four numbers (x, y, width, height)");
    double n[4];
    for (int i = 0; i < 4; ++i) n[i] = numberValue((*array)[i], what);
    return CGRectMake(static_cast<CGFloat>(n[0]), static_cast<CGFloat>(n[1]), static_cast<CGFloat>(n[2]),
                      static_cast<CGFloat>(n[3]));
}

std::shared_ptr<UIColor> colorValue(const NSPropertyListValue& value, const std::string& what)
{
    if (auto name = value.get<std::string>()) {
        static const std::map<std::string, std::function<std::shared_ptr<UIColor>()>> named{
            {"black", UIColor::blackColor}, {"darkGray", UIColor::darkGrayColor},
            {"lightGray", UIColor::lightGrayColor}, {"white", UIColor::whiteColor},
            {"gray", UIColor::grayColor}, {"red", UIColor::redColor},
            {"green", UIColor::greenColor}, {"blue", UIColor::blueColor},
            {"clear", UIColor::clearColor}, {"groupTableViewBackground", UIColor::groupTableViewBackgroundColor},
        };
        auto it = named.find(*name);
        if (it == named.end()) fail(what + ": unknown colour name \"" + *name + "\"");
        return it->second();
    }
    auto array = value.get<NSPropertyListArray>();
    if (!array || (array->size() != 3 && array->size() != 4))
        fail(what + " must be a colour name or an array of 3 or 4 numbers (red, green, blue, alpha; 0 to 1)");
    double c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < array->size(); ++i) c[i] = numberValue((*array)[i], what);
    return UIColor::colorWithRed(c[0], c[1], c[2], c[3]);
}

unsigned autoresizingValue(const NSPropertyListValue& value, const std::string& what)
{
    if (auto n = value.get<std::int64_t>()) return static_cast<unsigned>(*n);
    auto array = value.get<NSPropertyListArray>();
    if (!array) fail(what + " must be an integer or an array of names");
    static const std::map<std::string, unsigned> names{
        {"flexibleLeftMargin", UIViewAutoresizingFlexibleLeftMargin},
        {"flexibleWidth", UIViewAutoresizingFlexibleWidth},
        {"flexibleRightMargin", UIViewAutoresizingFlexibleRightMargin},
        {"flexibleTopMargin", UIViewAutoresizingFlexibleTopMargin},
        {"flexibleHeight", UIViewAutoresizingFlexibleHeight},
        {"flexibleBottomMargin", UIViewAutoresizingFlexibleBottomMargin},
    };
    unsigned mask = 0;
    for (auto& entry : *array) {
        auto& name = stringValue(entry, what);
        auto it = names.find(name);
        if (it == names.end()) fail(what + ": unknown autoresizing flag \"" + name + "\"");
        mask |= it->second;
    }
    return mask;
}

unsigned controlEventsValue(const std::string& name, const std::string& what)
{
    static const std::map<std::string, unsigned> names{
        {"TouchDown", UIControlEventTouchDown},
        {"TouchDownRepeat", UIControlEventTouchDownRepeat},
        {"TouchDragInside", UIControlEventTouchDragInside},
        {"TouchDragOutside", UIControlEventTouchDragOutside},
        {"TouchUpInside", UIControlEventTouchUpInside},
        {"TouchUpOutside", UIControlEventTouchUpOutside},
        {"TouchCancel", UIControlEventTouchCancel},
        {"ValueChanged", UIControlEventValueChanged},
        {"EditingDidBegin", UIControlEventEditingDidBegin},
        {"EditingChanged", UIControlEventEditingChanged},
        {"EditingDidEnd", UIControlEventEditingDidEnd},
        {"EditingDidEndOnExit", UIControlEventEditingDidEndOnExit},
    };
    auto it = names.find(name);
    if (it == names.end()) fail(what + ": unknown control event \"" + name + "\"");
    return it->second;
}

const NSClass& registeredClassOf(const NSObject& object, const std::string& what)
{
    if (auto cls = NSClassRegistry::classForType(std::type_index(typeid(object)))) return *cls;
    fail(what + " is of class " + object.className() + ", which is not registered");
}

struct PendingReference {
    std::shared_ptr<NSObject> object;
    std::string property;
    std::string targetID;
    std::string what;
};

// One instantiation of a file: ids to objects, and what waits for every object to exist.
class Loader {
public:
    Loader(const Dict& root, const std::shared_ptr<NSObject>& owner) : root_(root), owner_(owner) {}

    std::vector<std::shared_ptr<NSObject>> run()
    {
        for (auto& [key, value] : root_)
            if (key != "objects" && key != "outlets" && key != "actions")
                fail("unknown top-level key \"" + key + "\" (expected objects, outlets, actions)");
        std::vector<std::shared_ptr<NSObject>> topLevel;
        if (auto it = root_.find("objects"); it != root_.end()) {
            auto array = it->second.get<NSPropertyListArray>();
            if (!array) fail("\"objects\" must be an array");
            for (std::size_t i = 0; i < array->size(); ++i)
                topLevel.push_back(makeObject((*array)[i], "object " + std::to_string(i)));
        }
        for (auto& reference : references_) resolveReference(reference);
        // Every outlet and action is looked up before anything is connected, so that a bad
        // name leaves the owner as it was.
        auto outlets = prepareOutlets();
        auto actions = prepareActions();
        connectOutlets(outlets);
        for (auto& wire : actions) wire();
        return topLevel;
    }

    std::map<std::string, std::shared_ptr<NSObject>> objects;

private:
    std::shared_ptr<NSObject> lookup(const std::string& id, const std::string& what)
    {
        if (id == UINib::fileOwnerID) {
            if (!owner_) fail(what + " names File's Owner, but no owner was given");
            return owner_;
        }
        auto it = objects.find(id);
        if (it == objects.end()) fail(what + " names an unknown object id \"" + id + "\"");
        return it->second;
    }

    std::shared_ptr<NSObject> makeObject(const NSPropertyListValue& value, const std::string& where)
    {
        auto dict = value.get<Dict>();
        if (!dict) fail(where + " must be a dictionary");
        std::string what = where;
        std::string id;
        if (auto it = dict->find("id"); it != dict->end()) {
            id = stringValue(it->second, where + " id");
            what = "object \"" + id + "\"";
        }
        auto classIt = dict->find("class");
        if (classIt == dict->end()) fail(what + " has no class");
        const std::string& className = stringValue(classIt->second, what + " class");
        const NSClass* cls = NSClassFromString(className);
        if (!cls) fail(what + " has the unknown class \"" + className + "\"");

        std::shared_ptr<NSObject> object;
        const NSClass* itemClass = NSClassFromString("UIBarButtonItem");
        if (itemClass && (cls == itemClass || cls->isSubclassOf(*itemClass))) {
            object = makeBarButtonItem(*dict, what);
        } else {
            if (!cls->make) fail(what + ": class \"" + className + "\" cannot be made by name (no default construction)");
            object = cls->make();
        }
        if (!id.empty()) {
            if (id == UINib::fileOwnerID || objects.count(id)) fail(what + ": the id is used twice");
            objects[id] = object;
        }
        // A view is set up with its frame first: the set-up may give defaults the file overrides.
        if (auto view = std::dynamic_pointer_cast<UIView>(object)) {
            auto frameIt = dict->find("frame");
            view->setupWithFrame(frameIt == dict->end() ? CGRectZero : rectValue(frameIt->second, what + " frame"));
        }
        // A button's type gives its look and default colours, which the file's values then override.
        if (auto typeIt = dict->find("buttonType"); typeIt != dict->end()) {
            auto button = std::dynamic_pointer_cast<UIButton>(object);
            if (!button) fail(what + " (class " + object->className() + ") has the unknown property \"buttonType\"");
            static const std::map<std::string, UIButtonType> types{
                {"custom", UIButtonTypeCustom},         {"roundedRect", UIButtonTypeRoundedRect},
                {"detailDisclosure", UIButtonTypeDetailDisclosure}, {"infoLight", UIButtonTypeInfoLight},
                {"infoDark", UIButtonTypeInfoDark},     {"contactAdd", UIButtonTypeContactAdd},
            };
            auto& name = stringValue(typeIt->second, what + " buttonType");
            auto found = types.find(name);
            if (found == types.end()) fail(what + ": unknown buttonType \"" + name + "\"");
            button->setButtonType(found->second);
        }
        for (auto& [key, property] : *dict) {
            if (key == "id" || key == "class" || key == "subviews" || key == "systemItem" || key == "frame" ||
                key == "buttonType")
                continue;
            setProperty(object, key, property, what);
        }
        if (auto it = dict->find("subviews"); it != dict->end()) {
            auto view = std::dynamic_pointer_cast<UIView>(object);
            if (!view) fail(what + " has subviews but is no view");
            auto array = it->second.get<NSPropertyListArray>();
            if (!array) fail(what + " subviews must be an array");
            for (std::size_t i = 0; i < array->size(); ++i) {
                auto child = std::dynamic_pointer_cast<UIView>(
                    makeObject((*array)[i], what + " subview " + std::to_string(i)));
                if (!child) fail(what + " subview " + std::to_string(i) + " is no view");
                view->addSubview(child);
            }
        }
        return object;
    }

    std::shared_ptr<NSObject> makeBarButtonItem(const Dict& dict, const std::string& what)
    {
        auto it = dict.find("systemItem");
        if (it == dict.end()) return std::make_shared<UIBarButtonItem>();
        static const std::map<std::string, UIBarButtonSystemItem> names{
            {"Done", UIBarButtonSystemItemDone}, {"Cancel", UIBarButtonSystemItemCancel},
            {"Edit", UIBarButtonSystemItemEdit}, {"Save", UIBarButtonSystemItemSave},
            {"Add", UIBarButtonSystemItemAdd}, {"Compose", UIBarButtonSystemItemCompose},
            {"Reply", UIBarButtonSystemItemReply}, {"Action", UIBarButtonSystemItemAction},
            {"Organize", UIBarButtonSystemItemOrganize}, {"Bookmarks", UIBarButtonSystemItemBookmarks},
            {"Search", UIBarButtonSystemItemSearch}, {"Refresh", UIBarButtonSystemItemRefresh},
            {"Stop", UIBarButtonSystemItemStop}, {"Camera", UIBarButtonSystemItemCamera},
            {"Trash", UIBarButtonSystemItemTrash}, {"Play", UIBarButtonSystemItemPlay},
            {"Pause", UIBarButtonSystemItemPause}, {"Rewind", UIBarButtonSystemItemRewind},
            {"FastForward", UIBarButtonSystemItemFastForward}, {"Undo", UIBarButtonSystemItemUndo},
            {"Redo", UIBarButtonSystemItemRedo},
        };
        auto& name = stringValue(it->second, what + " systemItem");
        auto found = names.find(name);
        if (found == names.end()) fail(what + ": unknown systemItem \"" + name + "\"");
        return UIBarButtonItem::initWithBarButtonSystemItem(found->second, nullptr, {});
    }

    // The fixed set of properties each class takes; anything else is an error naming it.
    void setProperty(const std::shared_ptr<NSObject>& object, const std::string& key,
                     const NSPropertyListValue& value, const std::string& what)
    {
        std::string where = what + " property \"" + key + "\"";
        if (auto label = std::dynamic_pointer_cast<UILabel>(object)) {
            if (key == "text") return label->setText(stringValue(value, where));
            if (key == "textColor") return label->setTextColor(colorValue(value, where));
            if (key == "fontSize") return label->setFont(UIFont::systemFontOfSize(static_cast<CGFloat>(numberValue(value, where))));
            if (key == "boldFontSize")
                return label->setFont(UIFont::boldSystemFontOfSize(static_cast<CGFloat>(numberValue(value, where))));
            if (key == "numberOfLines") return label->setNumberOfLines(static_cast<int>(numberValue(value, where)));
            if (key == "textAlignment") {
                auto& name = stringValue(value, where);
                if (name == "left") return label->setTextAlignment(UITextAlignmentLeft);
                if (name == "center") return label->setTextAlignment(UITextAlignmentCenter);
                if (name == "right") return label->setTextAlignment(UITextAlignmentRight);
                fail(where + " must be left, center or right");
            }
        }
        if (auto button = std::dynamic_pointer_cast<UIButton>(object)) {
            if (key == "title") return button->setTitle(stringValue(value, where), UIControlStateNormal);
            if (key == "titleColor") return button->setTitleColor(colorValue(value, where), UIControlStateNormal);
            if (key == "image") return button->setImage(UIImage::imageNamed(stringValue(value, where)), UIControlStateNormal);
        }
        if (auto imageView = std::dynamic_pointer_cast<UIImageView>(object)) {
            if (key == "image") {
                auto& name = stringValue(value, where);
                auto image = UIImage::imageNamed(name);
                if (!image) fail(where + ": no image resource \"" + name + "\"");
                return imageView->setImage(image);
            }
        }
        if (auto control = std::dynamic_pointer_cast<UIControl>(object)) {
            if (key == "enabled") return control->setEnabled(boolValue(value, where));
        }
        if (auto view = std::dynamic_pointer_cast<UIView>(object)) {
            if (key == "backgroundColor") return view->setBackgroundColor(colorValue(value, where));
            if (key == "alpha") return view->setAlpha(numberValue(value, where));
            if (key == "hidden") return view->setHidden(boolValue(value, where));
            if (key == "opaque") return view->setOpaque(boolValue(value, where));
            if (key == "clipsToBounds") return view->setClipsToBounds(boolValue(value, where));
            if (key == "userInteractionEnabled") return view->setUserInteractionEnabled(boolValue(value, where));
            if (key == "tag") return view->setTag(static_cast<int>(numberValue(value, where)));
            if (key == "autoresizingMask") return view->setAutoresizingMask(autoresizingValue(value, where));
        }
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(object)) {
            if (key == "rootViewController") {
                references_.push_back({object, key, stringValue(value, where), where});
                return;
            }
        }
        if (auto controller = std::dynamic_pointer_cast<UIViewController>(object)) {
            if (key == "title") return controller->setTitle(stringValue(value, where));
            if (key == "nibName") return controller->setNibName(stringValue(value, where));
        }
        if (auto item = std::dynamic_pointer_cast<UIBarButtonItem>(object)) {
            if (key == "title") return item->setTitle(stringValue(value, where));
            if (key == "enabled") return item->setEnabled(boolValue(value, where));
            if (key == "style") {
                auto& name = stringValue(value, where);
                if (name == "plain") return item->setStyle(UIBarButtonItemStylePlain);
                if (name == "bordered") return item->setStyle(UIBarButtonItemStyleBordered);
                if (name == "done") return item->setStyle(UIBarButtonItemStyleDone);
                fail(where + " must be plain, bordered or done");
            }
        }
        fail(what + " (class " + object->className() + ") has the unknown property \"" + key + "\"");
    }

    void resolveReference(const PendingReference& reference)
    {
        auto target = lookup(reference.targetID, reference.what);
        auto controller = std::dynamic_pointer_cast<UIViewController>(target);
        if (!controller) fail(reference.what + ": object \"" + reference.targetID + "\" is no view controller");
        std::static_pointer_cast<UINavigationController>(reference.object)->setRootViewController(controller);
    }

    const NSPropertyListArray* section(const std::string& name)
    {
        auto it = root_.find(name);
        if (it == root_.end()) return nullptr;
        auto array = it->second.get<NSPropertyListArray>();
        if (!array) fail("\"" + name + "\" must be an array");
        return array;
    }

    static const std::string& field(const Dict& dict, const std::string& key, const std::string& what)
    {
        auto it = dict.find(key);
        if (it == dict.end()) fail(what + " has no \"" + key + "\"");
        return stringValue(it->second, what + " " + key);
    }

    struct Connection {
        std::shared_ptr<NSObject> source;
        std::shared_ptr<NSObject> destination;
        const NSClass::OutletSetter* setter;
        std::string what;
    };

    std::vector<Connection> prepareOutlets()
    {
        std::vector<Connection> connections;
        auto array = section("outlets");
        if (!array) return connections;
        for (std::size_t i = 0; i < array->size(); ++i) {
            std::string what = "outlet " + std::to_string(i);
            auto dict = (*array)[i].get<Dict>();
            if (!dict) fail(what + " must be a dictionary");
            auto& sourceID = field(*dict, "source", what);
            auto& outlet = field(*dict, "outlet", what);
            auto& destinationID = field(*dict, "destination", what);
            what = "outlet \"" + outlet + "\" of \"" + sourceID + "\"";
            auto source = lookup(sourceID, what);
            auto destination = lookup(destinationID, what);
            auto& cls = registeredClassOf(*source, what);
            auto setter = cls.outletNamed(outlet);
            if (!setter) fail("unknown outlet \"" + outlet + "\" of class " + cls.name + " (object \"" + sourceID + "\")");
            connections.push_back({source, destination, setter, what});
        }
        return connections;
    }

    void connectOutlets(std::vector<Connection>& connections)
    {
        // The owner's last; when one takes the wrong class of object, those of the owner
        // already made are undone (set to none) before the failure is reported.
        std::stable_partition(connections.begin(), connections.end(),
                              [&](const Connection& c) { return c.source != owner_; });
        for (std::size_t i = 0; i < connections.size(); ++i) {
            auto& connection = connections[i];
            if ((*connection.setter)(*connection.source, connection.destination)) continue;
            for (std::size_t j = 0; j < i; ++j)
                if (connections[j].source == owner_) (*connections[j].setter)(*owner_, nullptr);
            fail(connection.what + " cannot take an object of class " + connection.destination->className());
        }
    }

    std::vector<std::function<void()>> prepareActions()
    {
        std::vector<std::function<void()>> wires;
        auto array = section("actions");
        if (!array) return wires;
        for (std::size_t i = 0; i < array->size(); ++i) {
            std::string what = "action " + std::to_string(i);
            auto dict = (*array)[i].get<Dict>();
            if (!dict) fail(what + " must be a dictionary");
            auto& controlID = field(*dict, "control", what);
            auto& targetID = field(*dict, "target", what);
            std::string actionName = field(*dict, "action", what);
            what = "action \"" + actionName + "\" of \"" + controlID + "\"";
            auto sender = lookup(controlID, what);
            auto target = lookup(targetID, what);
            auto& cls = registeredClassOf(*target, what + " target");
            auto action = cls.actionNamed(actionName);
            if (!action) fail("unknown action \"" + actionName + "\" of class " + cls.name + " (target \"" + targetID + "\")");
            if (auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender)) {
                wires.push_back([item, target, action, actionName] {
                    item->setTarget(target);
                    item->setAction(*action);
                    item->setActionName(actionName);
                });
            } else if (auto control = std::dynamic_pointer_cast<UIControl>(sender)) {
                auto eventIt = dict->find("event");
                unsigned events = eventIt == dict->end()
                                      ? UIControlEventTouchUpInside
                                      : controlEventsValue(stringValue(eventIt->second, what + " event"), what);
                wires.push_back([control, target, action, events] {
                    control->addTarget(std::weak_ptr<NSObject>(target), *action, events);
                });
            } else {
                fail(what + ": object \"" + controlID + "\" is neither a control nor a bar button item");
            }
        }
        return wires;
    }

    const Dict& root_;
    std::shared_ptr<NSObject> owner_;
    std::vector<PendingReference> references_;
};

}  // namespace

std::shared_ptr<UINib> UINib::nibWithNibName(const std::string& name, const NSBundle* bundle)
{
    const NSBundle& source = bundle ? *bundle : NSBundle::mainBundle();
    auto path = source.pathForResource(name, "nib.plist");
    if (!path) {
        NSLog("Interface file \"" + name + "\": no resource " + name + ".nib.plist");
        return nullptr;
    }
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        NSLog("Interface file \"" + name + "\": cannot read " + *path);
        return nullptr;
    }
    auto plist = NSPropertyListSerialization::propertyListWithData(bytes.str());
    if (!plist) {
        NSLog("Interface file \"" + name + "\": " + *path + " is no property list");
        return nullptr;
    }
    return nibWithPropertyList(std::move(*plist), name);
}

std::shared_ptr<UINib> UINib::nibWithPropertyList(NSPropertyListValue plist, std::string name)
{
    auto nib = std::make_shared<UINib>();
    nib->plist_ = std::move(plist);
    nib->name_ = std::move(name);
    return nib;
}

std::optional<std::vector<std::shared_ptr<NSObject>>> UINib::instantiateWithOwner(const std::shared_ptr<NSObject>& owner)
{
    objects_.clear();
    lastError_.clear();
    try {
        auto root = plist_.get<Dict>();
        if (!root) fail("the root is no dictionary");
        Loader loader(*root, owner);
        auto topLevel = loader.run();
        objects_ = std::move(loader.objects);
        return topLevel;
    } catch (const NibError& error) {
        lastError_ = error.message;
        NSLog("Interface file \"" + name_ + "\" failed to load: " + error.message);
        return std::nullopt;
    }
}

std::shared_ptr<NSObject> UINib::objectWithID(const std::string& id) const
{
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

bool UINib::loadNibNamed(const std::string& name, const std::shared_ptr<NSObject>& owner, const NSBundle* bundle,
                         std::string* error)
{
    auto nib = nibWithNibName(name, bundle);
    if (!nib) {
        if (error) *error = "no readable interface file " + name + ".nib.plist";
        return false;
    }
    if (!nib->instantiateWithOwner(owner)) {
        if (error) *error = nib->lastError();
        return false;
    }
    return true;
}
