#pragma once
// The root screen of the navigation stack. For now it only holds the store it is given; the
// category list comes with its own screen work.

#include "ToDoEventStore.h"
#include "UIViewController.h"

#include <memory>

class CategoriesViewController : public UIViewController {
public:
    CategoriesViewController() = default;

    std::shared_ptr<ToDoEventStore> eventStore() const { return eventStore_; }
    // Holds the store (or none); the same store again changes nothing.
    void setEventStore(std::shared_ptr<ToDoEventStore> eventStore);

private:
    std::shared_ptr<ToDoEventStore> eventStore_;
};
