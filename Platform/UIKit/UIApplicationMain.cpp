#include "UIApplicationMain.h"

#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSLog.h"
#include "NSPropertyListSerialization.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"
#include "UINib.h"

#include <fstream>
#include <sstream>

std::string UIApplicationMainNibName()
{
    const std::string fallback = "MainWindow";
    auto path = NSBundle::mainBundle().pathForResource("Info", "plist");
    if (!path) return fallback;
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto plist = NSPropertyListSerialization::propertyListWithData(bytes.str());
    auto dict = plist ? plist->get<NSPropertyListDictionary>() : nullptr;
    // A missing Info.plist falls back silently above; one that is there but does not parse to a
    // dictionary is logged first.
    if (!dict) {
        NSLog("Info.plist at " + *path + " is no dictionary; the main interface file is \"" + fallback + "\"");
        return fallback;
    }
    auto it = dict->find("NSMainNibFile");
    // An absent key, a value that is no string and an empty string all end in the fallback.
    auto name = it == dict->end() ? nullptr : it->second.get<std::string>();
    return name && !name->empty() ? *name : fallback;
}

std::shared_ptr<UIApplication> UIApplicationLaunch(std::optional<std::string> principalClassName,
                                                   std::optional<std::string> delegateClassName,
                                                   std::optional<std::string> mainNibName,
                                                   UIApplicationHost* host)
{
    // A program whose link dropped registrations (a library linked plainly instead of whole)
    // would fail later, at the first screen that names such a class: it fails here, naming them.
    auto missing = NSClassRegistry::missingExpectedClasses();
    if (!missing.empty()) {
        std::string names;
        for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
        NSLog("UIApplicationMain: classes registered by name are not linked into this program: " + names +
              "; its libraries must be linked whole (mirelda_link_libraries)");
        return nullptr;
    }
    std::shared_ptr<UIApplication> application;
    if (principalClassName) {
        const NSClass* cls = NSClassFromString(*principalClassName);
        auto object = cls && cls->make ? cls->make() : nullptr;
        application = std::dynamic_pointer_cast<UIApplication>(object);
        if (!application) {
            NSLog("UIApplicationMain: \"" + *principalClassName + "\" is no registered subclass of UIApplication");
            return nullptr;
        }
    } else {
        application = std::make_shared<UIApplication>();
    }
    UIApplication::setSharedApplication(application);

    std::string nibName = mainNibName ? *mainNibName : UIApplicationMainNibName();
    std::string error;
    if (!UINib::loadNibNamed(nibName, application, nullptr, &error)) {
        NSLog("UIApplicationMain: the main interface file \"" + nibName + "\" did not load: " + error);
        UIApplication::setSharedApplication(nullptr);
        return nullptr;
    }
    if (delegateClassName && !application->delegate()) {
        const NSClass* cls = NSClassFromString(*delegateClassName);
        auto object = cls && cls->make ? cls->make() : nullptr;
        auto delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(object);
        if (!delegate) {
            NSLog("UIApplicationMain: \"" + *delegateClassName + "\" is no registered application delegate class");
            UIApplication::setSharedApplication(nullptr);
            return nullptr;
        }
        application->setDelegate(delegate);
    }
    if (host) application->setHost(host);
    application->finishLaunching();
    return application;
}

int UIApplicationRun(UIApplication& application, UIApplicationHost& host)
{
    application.setHost(&host);
    int status = application.isTerminating() ? 0 : host.run(application);
    // A host that ended without terminating (its loop returned) still gives the delegate its
    // one applicationWillTerminate.
    application.terminate();
    // The host belongs to the caller and is held by raw pointer, so it is let go only after
    // terminate(), which still needs it to stop the run.
    application.setHost(nullptr);
    // Read after terminate(), since the delegate may set it while terminating. A host status of 0
    // with an exit status of 3 gives 3; a host status of 2 stays 2.
    return status != 0 ? status : application.exitStatus();
}
