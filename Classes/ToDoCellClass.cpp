#include "ToDoCellClass.h"

#include "ToDoListViewCell.h"
#include "ToDoPriorityCell.h"
#include "ToDoTitleAndPriorityCell.h"

#include <map>
#include <mutex>

namespace {
using HeaderTitle = std::optional<std::string> (*)(const std::shared_ptr<ToDoEvent>&);

// Each cell class's own header answer, by class name.
const std::map<std::string, HeaderTitle>& headerTitles()
{
    static const std::map<std::string, HeaderTitle> titles{
        {"ToDoCell", &ToDoCell::titleForHeaderWithFirstSectionEvent},
        {"ToDoPriorityCell", &ToDoPriorityCell::titleForHeaderWithFirstSectionEvent},
        {"ToDoTitleAndPriorityCell", &ToDoTitleAndPriorityCell::titleForHeaderWithFirstSectionEvent},
    };
    return titles;
}
}  // namespace

const ToDoCellClass* ToDoCellClass::classNamed(const std::string& name) { return classFromClass(NSClassFromString(name)); }

const ToDoCellClass* ToDoCellClass::classFromClass(const NSClass* cls)
{
    const NSClass* base = NSClassRegistry::classForType(typeid(ToDoCell));
    if (!cls || !base || !cls->isSubclassOf(*base)) return nullptr;
    // One object per class, made on first demand and kept, as the classes themselves are.
    static std::mutex mutex;
    static std::map<const NSClass*, std::unique_ptr<ToDoCellClass>> classes;
    std::lock_guard lock(mutex);
    auto& entry = classes[cls];
    if (!entry) entry = std::make_unique<ToDoCellClass>(cls);
    return entry.get();
}

std::string ToDoCellClass::reuseIdentifier() const { return NSStringFromClass(*cls_); }

std::optional<std::string> ToDoCellClass::titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event) const
{
    for (const NSClass* c = cls_; c; c = c->superclass) {
        auto it = headerTitles().find(c->name);
        if (it != headerTitles().end()) return it->second(event);
    }
    return std::string();
}

std::shared_ptr<ToDoCell> ToDoCellClass::initWithReuseIdentifier(const std::string& reuseIdentifier) const
{
    if (!cls_->make) return nullptr;
    auto cell = std::dynamic_pointer_cast<ToDoCell>(cls_->make());
    if (!cell) return nullptr;
    setUpToDoCell(*cell, reuseIdentifier);
    return cell;
}
