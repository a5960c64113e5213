#include "UIViewController.h"

#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UIView.h"

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

void UIViewController::setNibName(std::optional<std::string> nibName, const NSBundle* bundle)
{
    nibName_ = std::move(nibName);
    nibBundle_ = bundle;
}

std::shared_ptr<UIView> UIViewController::view()
{
    if (!view_) {
        loadView();
        if (!view_) view_ = std::make_shared<UIView>();
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
void UIViewController::loadView() { view_ = UIView::initWithFrame(CGRectMake(0, 0, 320, 480)); }
void UIViewController::didReceiveMemoryWarning() {}
void UIViewController::setTitle(const std::string& title) { title_ = title; }

std::shared_ptr<UINavigationItem> UIViewController::navigationItem()
{
    if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>();
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const
{
    return std::dynamic_pointer_cast<UINavigationController>(parent_.lock());
}

void UIViewController::setEditing(bool editing, bool) { editing_ = editing; }

std::shared_ptr<UIBarButtonItem> UIViewController::editButtonItem()
{
    if (!editButtonItem_) editButtonItem_ = std::make_shared<UIBarButtonItem>();
    return editButtonItem_;
}

void UIViewController::presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool)
{
    modal_ = controller;
}

void UIViewController::dismissModalViewControllerAnimated(bool) { modal_.reset(); }
void UIViewController::viewDidMoveToWindow(bool) {}
bool UIViewController::isTransitionInProgress() { return false; }
void UIViewController::beginTransition() {}
void UIViewController::endTransition() {}
void UIViewController::prepareEditButtonItem() {}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const
{
    return view_ ? std::static_pointer_cast<UIResponder>(view_->superview()) : nullptr;
}
