#pragma once
// A screen: owns a view loaded on first use (from its interface file when it names one), hears
// of its appearance and disappearance, and can present another screen modally.

#include "UIResponder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSBundle;
class UIBarButtonItem;
class UINavigationController;
class UINavigationItem;
class UIView;
class UIWindow;

class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;

    // The screen whose view comes from the interface file "<nibName>" (resources/<nibName>.nib.plist)
    // with the screen as File's Owner; no name: the name nibName() gives (a subclass may override
    // it), and when that is none too, loadView() makes a plain view. The bundle is the main
    // bundle when none is given. A subclass makes itself with std::make_shared and, if it must,
    // setNibName(...); this factory is the same for the base.
    template <typename T = UIViewController>
    static std::shared_ptr<T> initWithNibName(std::optional<std::string> nibName, const NSBundle* bundle = nullptr)
    {
        auto controller = std::make_shared<T>();
        controller->setNibName(std::move(nibName), bundle);
        return controller;
    }
    void setNibName(std::optional<std::string> nibName, const NSBundle* bundle = nullptr);
    virtual std::optional<std::string> nibName() const { return nibName_; }
    const NSBundle* nibBundle() const { return nibBundle_; }

    // --- The view ---
    // Loads the view on first use (loadView, then viewDidLoad).
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return view_ != nullptr; }
    // Loads the interface file when nibName() names one; else makes a plain white view.
    // An interface file that fails to load is logged (naming what was wrong) and a plain
    // view stands in, so that the screen never has no view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // After the view has laid out its subviews (its size changed, or setNeedsLayout): the place
    // for what autoresizing cannot do, such as a column that is centred but never wider than its
    // design, or a scroll view's content size.
    virtual void viewDidLayoutSubviews() {}
    // Called after a memory warning released the view.
    virtual void viewDidUnload() {}

    // --- Appearance (docs/interface-files.md gives the order of every transition) ---
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Releases the view when it is loaded and in no superview (not on screen); viewDidUnload
    // follows, and the next use of view() loads it again and calls viewDidLoad again.
    virtual void didReceiveMemoryWarning();

    // --- Title and bar ---
    std::string title() const { return title_; }
    // Also the navigation item's title.
    virtual void setTitle(const std::string& title);
    std::shared_ptr<UINavigationItem> navigationItem();
    // The navigation controller whose stack holds this screen (or the presenting one's).
    std::shared_ptr<UINavigationController> navigationController() const;
    // The navigation controller (or the presenting screen, for a modal one) this screen is in.
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    void setParentViewController(const std::weak_ptr<UIViewController>& parent) { parent_ = parent; }

    // --- Editing ---
    bool isEditing() const { return editing_; }
    // The base stores the flag and retitles editButtonItem ("Edit" / "Done").
    virtual void setEditing(bool editing, bool animated);
    // One item per screen, made on first use: "Edit" (bordered) while not editing, "Done" (done
    // style) while editing; a tap calls setEditing(!isEditing(), true).
    std::shared_ptr<UIBarButtonItem> editButtonItem();

    // --- Modal presentation ---
    // Slides the screen up from the bottom over this screen's top-level screen (its navigation
    // controller when it has one), which holds it until dismissed.
    void presentModalViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Slides this screen's modal screen down (or, called on a modal screen with none of its own,
    // the one presenting it dismisses it).
    void dismissModalViewControllerAnimated(bool animated);
    std::shared_ptr<UIViewController> modalViewController() const { return modal_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }

    // --- Platform ---
    // True between viewWillAppear and viewWillDisappear, as the platform sent them.
    bool isAppearing() const { return appearing_; }
    // The platform's way to send the appearance callbacks: records the state, then calls the
    // virtual (a container forwards to its visible child in its own override).
    static void sendViewWillAppear(UIViewController& controller, bool animated);
    static void sendViewDidAppear(UIViewController& controller, bool animated);
    static void sendViewWillDisappear(UIViewController& controller, bool animated);
    static void sendViewDidDisappear(UIViewController& controller, bool animated);
    // A container's view entered or left a window outside a transition (the app delegate adds the
    // navigation controller's view to the window at launch): the appearance callbacks follow.
    void viewDidMoveToWindow(bool inWindow);
    // While a push, pop, present or dismiss slides, new touches are ignored.
    static bool isTransitionInProgress();
    // Every view controller that has loaded its view and is still alive (memory warnings).
    static std::vector<std::shared_ptr<UIViewController>> liveViewControllers();
    // The screens a container holds (a navigation controller's stack, bottom first); none here.
    virtual std::vector<std::shared_ptr<UIViewController>> childViewControllers() const { return {}; }
    // Every screen of the windows' hierarchies, each once: from each screen whose view is in a
    // window up to the root of its hierarchy (parents and presenting screens), then down through
    // every container's children (covered screens included, loaded or not) and every presented
    // screen, parents before children and a screen before the one it presents.
    static std::vector<std::shared_ptr<UIViewController>> viewControllersOfWindows(
        const std::vector<std::shared_ptr<UIWindow>>& windows);

    // The parent (the navigation controller, or the presenting screen of a modal one), else the
    // view's superview (the window, for the outermost screen), else, for a screen covered by the
    // one it presents, that one's window: a screen sits between its view and the screens that
    // contain it, and keys from a modal screen still reach the window.
    std::shared_ptr<UIResponder> nextResponder() const override;

protected:
    static void beginTransition();
    static void endTransition();
    // Moves of views made by a transition itself, which must not count as appearances.
    static void beginPlatformMove();
    static void endPlatformMove();
    static bool isPlatformMoving();

private:
    void registerLive();

    std::optional<std::string> nibName_;
    const NSBundle* nibBundle_ = nullptr;
    std::shared_ptr<UIView> view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UIBarButtonItem> editButtonItem_;
    std::weak_ptr<UIViewController> parent_;
    std::shared_ptr<UIViewController> modal_;
    std::weak_ptr<UIViewController> presenting_;
    bool editing_ = false;
    bool appearing_ = false;
    bool loadingView_ = false;
    bool registered_ = false;
};
