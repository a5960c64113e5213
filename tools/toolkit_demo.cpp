// The toolkit on its own, in a real window: a navigation controller whose root screen has a "Push"
// button; the button pushes a second screen with a label on an orange ground, and the bar's back
// button returns. The window tests click it under Xvfb; it is also a quick way to try the host.
//
// Layout, in points, for those tests: the bar is the top 44 points; the button is 200 x 44 and
// centred horizontally, its top 150 points below the bar.

#include "UIApplication.h"
#include "UIApplicationDelegate.h"
#include "UIApplicationHost.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <memory>

namespace {
class SecondViewController : public UIViewController {
public:
    void viewDidLoad() override
    {
        auto content = view();
        content->setBackgroundColor(UIColor::colorWithRed(1.0, 0.6, 0.2, 1.0));
        auto label = UILabel::initWithFrame(CGRectMake(20, 100, CGRectGetWidth(content->bounds()) - 40, 40));
        label->setText("The second screen");
        label->setTextAlignment(UITextAlignmentCenter);
        label->setBackgroundColor(UIColor::clearColor());
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        content->addSubview(label);
    }
};

class RootViewController : public UIViewController {
public:
    void viewDidLoad() override
    {
        auto content = view();
        content->setBackgroundColor(UIColor::whiteColor());
        auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
        button->setFrame(CGRectMake((CGRectGetWidth(content->bounds()) - 200) / 2, 150, 200, 44));
        button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        button->setTitle("Push", UIControlStateNormal);
        std::weak_ptr<UIViewController> weakSelf =
            std::static_pointer_cast<UIViewController>(shared_from_this());
        button->addHandler(
            [weakSelf](UIControl&) {
                auto self = weakSelf.lock();
                auto navigation = self ? self->navigationController() : nullptr;
                if (!navigation) return;
                auto second = std::make_shared<SecondViewController>();
                second->setTitle("Second");
                navigation->pushViewController(second, true);
            },
            UIControlEventTouchUpInside);
        content->addSubview(button);
    }
};

class DemoDelegate : public UIApplicationDelegate {
public:
    void applicationDidFinishLaunching(UIApplication&) override
    {
        window_ = UIWindow::initWithFrame(UIScreen::mainScreen().bounds());
        auto root = std::make_shared<RootViewController>();
        root->setTitle("Toolkit");
        navigation_ = UINavigationController::initWithRootViewController(root);
        auto navigationView = navigation_->view();
        navigationView->setFrame(window_->bounds());
        navigationView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        window_->addSubview(navigationView);
        window_->makeKeyAndVisible();
    }

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigation_;
};
}  // namespace

int main(int argc, char** argv)
{
    auto application = std::make_shared<UIApplication>();
    UIApplication::setSharedApplication(application);
    application->setDelegate(std::make_shared<DemoDelegate>());
    application->finishLaunching();
    auto host = UIApplicationCreateDefaultHost(argc, argv);
    application->setHost(host.get());
    int status = host->run(*application);
    application->terminate();
    application->setHost(nullptr);
    UIApplication::setSharedApplication(nullptr);
    return status;
}
