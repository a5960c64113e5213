#include "UINib.h"

std::shared_ptr<UINib> UINib::nibWithNibName(const std::string&, const NSBundle*) { return nullptr; }

std::shared_ptr<UINib> UINib::nibWithPropertyList(NSPropertyListValue plist, std::string name)
{
    auto nib = std::make_shared<UINib>();
    nib->plist_ = std::move(plist);
    nib->name_ = std::move(name);
    return nib;
}

std::optional<std::vector<std::shared_ptr<NSObject>>> UINib::instantiateWithOwner(const std::shared_ptr<NSObject>&)
{
    return std::nullopt;
}

std::shared_ptr<NSObject> UINib::objectWithID(const std::string& id) const
{
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

bool UINib::loadNibNamed(const std::string&, const std::shared_ptr<NSObject>&, const NSBundle*, std::string*)
{
    return false;
}
