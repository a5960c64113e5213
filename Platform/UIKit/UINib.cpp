/*
 * Turns a property-list tree into a graph of live objects connected to an owner. A nib keeps the
 * parsed tree, and every instantiation runs a fresh Loader over it: objects are made recursively,
 * then properties that name other objects are resolved, then outlets and actions are looked up,
 * and only after that connected. Any problem on the way is thrown as a NibError, which
 * instantiateWithOwner catches, logs and keeps as the last error. That order lets an object refer
 * to one that appears later in the file, and it keeps a misspelt name from touching the owner.
 */
#include "UINib.h"

#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSLog.h"
#include "NSPropertyListSerialization.h"
#include "UIBarButtonItem.h"
#include "UIControl.h"
#include "UINibProperties.h"
#include "UIView.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <typeindex>

namespace {

using Dict = NSPropertyListDictionary;

// A load error: the message names the file and what was wrong.
struct NibError {
    // instantiateWithOwner puts the nib's name in front of this text in the log, while lastError_
    // keeps the text alone.
    std::string message;
};

// Being noreturn, it can end a function that returns a value or a reference without a dummy return
// after it.
[[noreturn]] void fail(const std::string& message) { throw NibError{message}; }

// The result refers into the property list, so it is valid only while that tree lives; what is
// used only for the error message.
const std::string& stringValue(const NSPropertyListValue& value, const std::string& what)
{
    if (auto s = value.get<std::string>()) return *s;
    fail(what + " must be a string");
}

// Names match exactly, including case, and one name gives one mask, so a control that should act
// on two events needs two entries under "actions".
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
        {"EditingDidEndWithChanges", UIControlEventEditingDidEndWithChanges},
    };
    auto it = names.find(name);
    if (it == names.end()) fail(what + ": unknown control event \"" + name + "\"");
    return it->second;
}

// typeid on a reference gives the object's dynamic type, so members are looked up on the concrete
// class. This is needed for the owner, whose class is not named in the file.
const NSClass& registeredClassOf(const NSObject& object, const std::string& what)
{
    if (auto cls = NSClassRegistry::classForType(std::type_index(typeid(object)))) return *cls;
    fail(what + " is of class " + object.className() + ", which is not registered");
}

// One instantiation of a file: ids to objects, and what waits for every object to exist.
class Loader : public NSPropertyReferences {
public:
    // Keeps a reference to the root dictionary, which must therefore outlive the loader; the nib's
    // own plist_ provides that.
    Loader(const Dict& root, const std::shared_ptr<NSObject>& owner) : root_(root), owner_(owner) {}

    std::vector<std::shared_ptr<NSObject>> run()
    {
        // Checked before any object is made, so a misspelt section such as "outlet" is reported
        // instead of being silently left out.
        for (auto& [key, value] : root_)
            if (key != "objects" && key != "outlets" && key != "actions")
                fail("unknown top-level key \"" + key + "\" (expected objects, outlets, actions)");
        std::vector<std::shared_ptr<NSObject>> topLevel;
        if (auto it = root_.find("objects"); it != root_.end()) {
            auto array = it->second.get<NSPropertyListArray>();
            if (!array) fail("\"objects\" must be an array");
            // Until an object's id has been read, messages name it by its position, counted from
            // 0.
            for (std::size_t i = 0; i < array->size(); ++i)
                topLevel.push_back(makeObject((*array)[i], "object " + std::to_string(i)));
        }
        // Runs once all objects exist, so object 0 may name object 3. The queued connect function
        // returns false when the object found has the wrong class.
        for (auto& reference : references_) {
            auto found = lookup(reference.id, reference.what);
            if (!reference.connect(found))
                fail(reference.what + ": object \"" + reference.id + "\" is of class " + found->className() +
                     ", which it cannot take");
        }
        // Every outlet and action is looked up before anything is connected, so that a bad
        // name leaves the owner as it was.
        auto outlets = prepareOutlets();
        auto actions = prepareActions();
        connectOutlets(outlets);
        // The wires hold objects and actions that were already checked, so nothing in this step
        // calls fail().
        for (auto& wire : actions) wire();
        return topLevel;
    }

    // Filled with every object that has an id, at any depth. The owner is not in it, and
    // instantiateWithOwner moves it out after a successful run.
    std::map<std::string, std::shared_ptr<NSObject>> objects;

private:
    // Handles the owner's reserved id before the map; makeObject refuses that id for objects of
    // the file, so the two cannot clash.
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

    // Builds one object completely, in a fixed order: construction, id, frame, other properties,
    // subviews. It calls itself for each subview, and all levels share one id map, so an id must
    // be unique in the whole file and not just among siblings.
    std::shared_ptr<NSObject> makeObject(const NSPropertyListValue& value, const std::string& where)
    {
        auto dict = value.get<Dict>();
        if (!dict) fail(where + " must be a dictionary");
        std::string what = where;
        std::string id;
        if (auto it = dict->find("id"); it != dict->end()) {
            id = stringValue(it->second, where + " id");
            // From here on messages use the id in place of the position, so "object 2" becomes,
            // say, object "title".
            what = "object \"" + id + "\"";
        }
        auto classIt = dict->find("class");
        if (classIt == dict->end()) fail(what + " has no class");
        const std::string& className = stringValue(classIt->second, what + " class");
        const NSClass* cls = NSClassFromString(className);
        if (!cls) fail(what + " has the unknown class \"" + className + "\"");

        auto object = make(*cls, *dict, what);
        // An object without an id is still made and returned, but no outlet, action or property
        // can name it.
        if (!id.empty()) {
            if (id == UINib::fileOwnerID || objects.count(id)) fail(what + ": the id is used twice");
            objects[id] = object;
        }
        // The frame first: setting it may give defaults that the file's other values override.
        auto frameIt = dict->find("frame");
        if (frameIt != dict->end()) setProperty(*object, *cls, frameIt->first, frameIt->second, what);
        for (auto& [key, property] : *dict) {
            // These keys are handled elsewhere in this method. Construction keys were already
            // consumed by the class's own factory in make(), and setting them again would look for
            // a property that need not exist.
            if (key == "id" || key == "class" || key == "subviews" || key == "frame" ||
                (cls->factory && cls->constructionKeys.count(key)))
                continue;
            setProperty(*object, *cls, key, property, what);
        }
        // Comes after the object's own properties, and each child is finished, including its own
        // subviews, before it is added. Children are added in file order.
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

    // An object of the class: through the factory of the class's own construction keys, else by
    // default construction.
    std::shared_ptr<NSObject> make(const NSClass& cls, const Dict& dict, const std::string& what)
    {
        // Three cases: the class has its own factory, it inherits one from a superclass, or there
        // is none. The last two end in default construction.
        if (const NSClass* owner = cls.factoryClass()) {
            if (owner == &cls) {
                // The factory sees only the construction keys present in the file; the rest are
                // applied later as ordinary properties.
                Dict values;
                for (auto& key : cls.constructionKeys)
                    if (auto it = dict.find(key); it != dict.end()) values.emplace(key, it->second);
                try {
                    auto object = cls.factory(values);
                    if (!object) fail(what + ": class \"" + cls.name + "\" made no object from these values");
                    return object;
                } catch (const UINibValueError& error) {
                    // The factory reads several keys at once, so the error itself may say which
                    // one was bad; without a key the message names just the object.
                    fail(what + (error.key.empty() ? "" : " property \"" + error.key + "\"") + ": " + error.message);
                }
            }
            // An inherited factory would make an object of the superclass, so it is not used.
            // Default construction is still fine as long as the file gives none of the keys that
            // factory takes; otherwise their values would be lost, so that is an error.
            for (auto& key : owner->constructionKeys)
                if (dict.count(key))
                    fail(what + ": class \"" + cls.name + "\" cannot take \"" + key + "\", which " + owner->name +
                         " takes when it is made (the class registers no factory of its own)");
        }
        // A class can be registered without a way to make it by name, for example to serve only as
        // an owner.
        if (!cls.make) fail(what + ": class \"" + cls.name + "\" cannot be made by name (no default construction)");
        return cls.make();
    }

    // A property of the object's class or of its superclasses; anything else is an error naming it.
    void setProperty(NSObject& object, const NSClass& cls, const std::string& key, const NSPropertyListValue& value,
                     const std::string& what)
    {
        auto setter = cls.propertyNamed(key);
        if (!setter) fail(what + " (class " + cls.name + ") has the unknown property \"" + key + "\"");
        std::string where = what + " property \"" + key + "\"";
        // Must be set before the setter runs, because a setter for a property that names another
        // object calls objectWithID below, which copies this text for later messages.
        currentWhat_ = where;
        try {
            (*setter)(object, value, *this);
        } catch (const UINibValueError& error) {
            // A value error knows only what was wrong with the value; the object and property are
            // added here.
            fail(where + ": " + error.message);
        }
    }

    // Called back by property setters. It only queues the request, as the named object may not
    // have been made yet; run() resolves the queue.
    void objectWithID(const std::string& id, std::function<bool(const std::shared_ptr<NSObject>&)> connect) override
    {
        references_.push_back({id, std::move(connect), currentWhat_});
    }

    const NSPropertyListArray* section(const std::string& name)
    {
        auto it = root_.find(name);
        // A missing section is allowed and gives null, which the callers treat as empty. A section
        // that is present but no array is an error.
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

    // An outlet whose names have been resolved but which has not been set. The shared pointers
    // keep both ends alive until then; the setter is borrowed from the registered class.
    struct Connection {
        std::shared_ptr<NSObject> source;
        std::shared_ptr<NSObject> destination;
        const NSClass::OutletSetter* setter;
        std::string what;
    };

    // Resolves each entry without changing any object. Whether the destination has a class the
    // outlet accepts shows only when the setter runs, which is why connectOutlets needs its undo
    // step.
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
            // Replaces the position with the names now known, for all later messages about this
            // entry.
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
        // Example: owner.a, view.b, owner.c are reordered to view.b, owner.a, owner.c. If owner.c
        // is refused, i is 2, the loop over j skips view.b and clears owner.a, and then the load
        // fails.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            auto& connection = connections[i];
            if ((*connection.setter)(*connection.source, connection.destination)) continue;
            for (std::size_t j = 0; j < i; ++j)
                if (connections[j].source == owner_) (*connections[j].setter)(*owner_, nullptr);
            fail(connection.what + " cannot take an object of class " + connection.destination->className());
        }
    }

    // Checks each entry in full and returns closures that do the wiring, so a bad last entry fails
    // before the first one has been wired or any outlet set.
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
            // The action is looked up on the target's class, since the target is what carries it
            // out; the sender's class only decides how it is wired.
            auto& cls = registeredClassOf(*target, what + " target");
            auto action = cls.actionNamed(actionName);
            if (!action) fail("unknown action \"" + actionName + "\" of class " + cls.name + " (target \"" + targetID + "\")");
            // A bar button item has no control events, so an "event" key in its entry is not read.
            if (auto item = std::dynamic_pointer_cast<UIBarButtonItem>(sender)) {
                wires.push_back([item, target, action, actionName] {
                    item->setTarget(target);
                    item->setAction(*action);
                    item->setActionName(actionName);
                });
            } else if (auto control = std::dynamic_pointer_cast<UIControl>(sender)) {
                auto eventIt = dict->find("event");
                // Without an "event" key the action fires on a touch released inside the control,
                // the usual event for a button.
                unsigned events = eventIt == dict->end()
                                      ? UIControlEventTouchUpInside
                                      : controlEventsValue(stringValue(eventIt->second, what + " event"), what);
                // The closure holds the target strongly until it has run, but the control is
                // handed only a weak pointer, so wiring does not by itself make the control an
                // owner of its target.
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
    // Properties naming other objects, connected once every object exists.
    struct Reference {
        // The what text is copied when the reference is queued, because currentWhat_ has moved on
        // to other properties by the time the id is looked up.
        std::string id;
        std::function<bool(const std::shared_ptr<NSObject>&)> connect;
        std::string what;
    };
    std::vector<Reference> references_;
    std::string currentWhat_;
};

}  // namespace

// Each of the three failures (no such resource, unreadable file, no property list) logs its own
// line and returns null, so callers need to test only the pointer.
std::shared_ptr<UINib> UINib::nibWithNibName(const std::string& name, const NSBundle* bundle)
{
    const NSBundle& source = bundle ? *bundle : NSBundle::mainBundle();
    auto path = source.pathForResource(name, "nib.plist");
    if (!path) {
        NSLog("Interface file \"" + name + "\": no resource " + name + ".nib.plist");
        return nullptr;
    }
    // Binary mode hands the bytes to the parser unchanged; text mode may translate line ends on
    // some platforms.
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A failed open has already set the stream's fail state, so one test after the copy is enough.
    // An empty file passes it and is left to the parser.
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

// Takes any tree without looking at it; a root that is no dictionary is reported only by
// instantiateWithOwner.
std::shared_ptr<UINib> UINib::nibWithPropertyList(NSPropertyListValue plist, std::string name)
{
    auto nib = std::make_shared<UINib>();
    nib->plist_ = std::move(plist);
    nib->name_ = std::move(name);
    return nib;
}

// May be called repeatedly: the tree is only read, and each call makes a new set of objects.
// Results of the previous call are dropped first, so after a failure objectWithID finds nothing.
std::optional<std::vector<std::shared_ptr<NSObject>>> UINib::instantiateWithOwner(const std::shared_ptr<NSObject>& owner)
{
    objects_.clear();
    lastError_.clear();
    try {
        auto root = plist_.get<Dict>();
        if (!root) fail("the root is no dictionary");
        Loader loader(*root, owner);
        auto topLevel = loader.run();
        // Reached only when run() did not throw, so ids from a half-built graph are never
        // published.
        objects_ = std::move(loader.objects);
        return topLevel;
    } catch (const NibError& error) {
        // Catches load errors only; an exception of another type passes through to the caller.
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
    // The nib and the list of top-level objects are local and go away on return. What was loaded
    // survives only where something else holds it, such as an outlet of the owner.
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
