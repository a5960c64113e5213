#include "UIApplicationMain.h"

#include "UIApplication.h"
#include "UIApplicationHost.h"

int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                      std::optional<std::string> delegateClassName)
{
    auto application = UIApplicationLaunch(std::move(principalClassName), std::move(delegateClassName));
    if (!application) return 1;
    auto host = UIApplicationCreateDefaultHost(argc, argv);
    application->setHost(host.get());
    int status = host->run(*application);
    application->terminate();
    application->setHost(nullptr);
    return status;
}

std::shared_ptr<UIApplication> UIApplicationLaunch(std::optional<std::string>, std::optional<std::string>,
                                                   std::optional<std::string>)
{
    auto application = std::make_shared<UIApplication>();
    UIApplication::setSharedApplication(application);
    application->finishLaunching();
    return application;
}

std::string UIApplicationMainNibName() { return "MainWindow"; }
