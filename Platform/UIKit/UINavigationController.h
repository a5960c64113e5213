#pragma once
// A stack of screens under a navigation bar: push slides a screen in from the right, pop (the
// back button) slides it out again, ~0.35 s, with the bar's items sliding and fading alongside.

#include "UIViewController.h"

#include <memory>
#include <vector>

class UINavigationBar;
class UINavigationItem;

class UINavigationController : public UIViewController {
public:
    UINavigationController();
    ~UINavigationController() override;

    static std::shared_ptr<UINavigationController> initWithRootViewController(
        const std::shared_ptr<UIViewController>& root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    std::vector<std::shared_ptr<UIViewController>> childViewControllers() const override { return stack_; }
    // Replaces the stack without animation (the interface file's rootViewController, tests).
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers);
    // The interface file's `rootViewController` outlet: a stack of that one screen.
    void setRootViewController(const std::shared_ptr<UIViewController>& root);
    std::shared_ptr<UIViewController> topViewController() const;
    // The top screen's modal screen when it shows one, else the top screen.
    std::shared_ptr<UIViewController> visibleViewController() const;

    // Ignored while another transition runs, and for a screen already in the stack.
    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // The popped screen; none at the root or while another transition runs.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewController(
        const std::shared_ptr<UIViewController>& controller, bool animated);

    std::shared_ptr<UINavigationBar> navigationBar();
    // Height of the bar, in points (its items' line: a prompt adds one above).
    static constexpr float barHeight = 44;
    // The bar as tall as the item needs (UINavigationBar::heightForItem), the screens below it.
    void layoutBarForItem(const UINavigationItem* item);
    // Seconds a push or pop slides for.
    static constexpr double transitionDuration = 0.35;
    bool isTransitioning() const { return transitioning_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The bar's back button: pops the top screen, animated.
    void backButtonTapped();

    // The bar's shortcuts while the bar shows (not covered by a modal screen), whatever has the
    // focus: Ctrl+N presses an Add item, Ctrl+S an enabled Save, Escape a Cancel (else the back
    // button), Ctrl+E the Edit/Done item. Only items the bar shows and that are enabled count,
    // and none while a screen slides in or out.
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override;

private:
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    std::vector<std::shared_ptr<UIViewController>> popped, bool push, bool animated);
    void installContent(const std::shared_ptr<UIViewController>& controller);
    void syncBarItems(bool animated, bool push);

    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    std::shared_ptr<UIView> contentView_;
    bool transitioning_ = false;
};
