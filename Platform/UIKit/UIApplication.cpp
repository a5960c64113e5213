#include "UIApplication.h"

#include "UIApplicationHost.h"
#include "UIWindow.h"

namespace {
std::shared_ptr<UIApplication>& sharedSlot()
{
    static std::shared_ptr<UIApplication> application;
    return application;
}
}  // namespace

UIApplication::UIApplication() = default;
UIApplication::~UIApplication() = default;

std::shared_ptr<UIApplication> UIApplication::sharedApplication() { return sharedSlot(); }
void UIApplication::setSharedApplication(std::shared_ptr<UIApplication> application) { sharedSlot() = std::move(application); }
void UIApplication::setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }
std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const { return UIWindow::visibleWindows(); }

void UIApplication::finishLaunching()
{
    if (launched_) return;
    launched_ = true;
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
}

void UIApplication::tick(double) {}
std::optional<double> UIApplication::nextWakeTime() const { return std::nullopt; }
bool UIApplication::needsDisplay() const { return false; }
void UIApplication::render(Canvas&) {}
void UIApplication::sendTouch(UITouchPhase, CGPoint, double) {}
void UIApplication::sendScroll(CGPoint, CGPoint) {}
void UIApplication::sendKey(const UIKey&) {}
void UIApplication::sendText(const std::string&) {}
void UIApplication::setWindowSize(CGSize) {}
void UIApplication::sendMemoryWarning()
{
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
}

void UIApplication::terminate()
{
    if (terminating_) return;
    terminating_ = true;
    if (delegate_) delegate_->applicationWillTerminate(*this);
    if (host_) host_->stop();
}

void UIApplication::registerViewController(const std::weak_ptr<UIViewController>&) {}
