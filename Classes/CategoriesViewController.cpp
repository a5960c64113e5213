#include "CategoriesViewController.h"

#include "NSClassRegistry.h"

MIRELDA_REGISTER_SUBCLASS(CategoriesViewController, UIViewController);

void CategoriesViewController::setEventStore(std::shared_ptr<ToDoEventStore> eventStore)
{
    if (eventStore == eventStore_) return;
    eventStore_ = std::move(eventStore);
}
