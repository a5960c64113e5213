#include "UINavigationController.h"

#include "UINavigationBar.h"

UINavigationController::UINavigationController() = default;
UINavigationController::~UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(
    const std::shared_ptr<UIViewController>& root)
{
    auto controller = std::make_shared<UINavigationController>();
    controller->setRootViewController(root);
    return controller;
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers)
{
    stack_ = controllers;
}

void UINavigationController::setRootViewController(const std::shared_ptr<UIViewController>& root)
{
    setViewControllers({root});
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const
{
    return topViewController();
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool)
{
    stack_.push_back(controller);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool)
{
    if (stack_.size() < 2) return nullptr;
    auto top = stack_.back();
    stack_.pop_back();
    return top;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool)
{
    return {};
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>&, bool)
{
    return {};
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() { return bar_; }
void UINavigationController::loadView() { UIViewController::loadView(); }
void UINavigationController::viewWillAppear(bool) {}
void UINavigationController::viewDidAppear(bool) {}
void UINavigationController::viewWillDisappear(bool) {}
void UINavigationController::viewDidDisappear(bool) {}
void UINavigationController::didReceiveMemoryWarning() {}
void UINavigationController::backButtonTapped() {}
