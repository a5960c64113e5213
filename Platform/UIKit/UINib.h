#pragma once
// Interface files: property lists in resources/ (<Name>.nib.plist) naming the objects to make,
// their classes, frames and properties, their subviews, the outlets to connect and the actions to
// wire. The format is in docs/interface-files.md.

#include "NSObject.h"
#include "NSPropertyListValue.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSBundle;

class UINib : public NSObject {
public:
    // The file resources/<name>.nib.plist of the bundle (the main bundle when none); none when
    // the file is missing or is no property list (logged).
    static std::shared_ptr<UINib> nibWithNibName(const std::string& name, const NSBundle* bundle = nullptr);
    // An interface file given as a property-list tree (tests build them in code).
    static std::shared_ptr<UINib> nibWithPropertyList(NSPropertyListValue plist, std::string name = "(in memory)");

    // Makes the objects, sets their properties, adds subviews, connects outlets and wires actions,
    // with owner as "File's Owner". The top-level objects in file order; none when anything is
    // wrong (unknown class, property, outlet, action or object id, wrong value kind), after one
    // NSLog line naming it (also in lastError()). Nothing is connected to the owner on failure.
    std::optional<std::vector<std::shared_ptr<NSObject>>> instantiateWithOwner(const std::shared_ptr<NSObject>& owner);

    // The objects of the last successful instantiation, by id.
    std::shared_ptr<NSObject> objectWithID(const std::string& id) const;
    const std::string& lastError() const { return lastError_; }
    const std::string& name() const { return name_; }

    // Loads and instantiates in one step; false on failure (logged).
    static bool loadNibNamed(const std::string& name, const std::shared_ptr<NSObject>& owner,
                             const NSBundle* bundle = nullptr, std::string* error = nullptr);

    // The reserved id of the owner.
    static constexpr const char* fileOwnerID = "File's Owner";

private:
    NSPropertyListValue plist_;
    std::string name_;
    std::map<std::string, std::shared_ptr<NSObject>> objects_;
    std::string lastError_;
};
