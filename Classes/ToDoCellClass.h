#pragma once
// A cell class as an object, for the class-level operations of a class known by its name: a
// display mode names its cell class, and the list asks the class found so for its reuse
// identifier, its section headers and new cells.

#include "NSClassRegistry.h"
#include "ToDoCell.h"

#include <memory>
#include <optional>
#include <string>

class ToDoCellClass {
public:
    // The class of that name when it is ToDoCell or a registered subclass of it; none otherwise.
    static const ToDoCellClass* classNamed(const std::string& name);
    static const ToDoCellClass* classFromClass(const NSClass* cls);
    template <typename Cell>
    static const ToDoCellClass& of()
    {
        return *classFromClass(NSClassRegistry::classForType(typeid(Cell)));
    }

    const NSClass& cls() const { return *cls_; }
    // The class's name: "ToDoTitleAndPriorityCell", "ToDoPriorityCell".
    std::string reuseIdentifier() const;
    // The class's own answer, or that of its nearest superclass that has one.
    std::optional<std::string> titleForHeaderWithFirstSectionEvent(const std::shared_ptr<ToDoEvent>& event) const;
    // A new cell of the class, set up as ToDoListViewCell.h's initWithReuseIdentifier does; none
    // when the class cannot be made.
    std::shared_ptr<ToDoCell> initWithReuseIdentifier(const std::string& reuseIdentifier) const;

    explicit ToDoCellClass(const NSClass* cls) : cls_(cls) {}

private:
    const NSClass* cls_;
};
