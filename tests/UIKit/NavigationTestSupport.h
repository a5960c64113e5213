#pragma once
// A screen that writes down every callback the toolkit makes on it, in one log shared by the
// screens of a test, so that the order across screens can be checked.

#include "UIView.h"
#include "UIViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace mirelda::test {

using CallbackLog = std::vector<std::string>;

class RecordingViewController : public UIViewController {
public:
    RecordingViewController() = default;
    static std::shared_ptr<RecordingViewController> make(const std::string& name, std::shared_ptr<CallbackLog> log)
    {
        auto controller = std::make_shared<RecordingViewController>();
        controller->name = name;
        controller->log = std::move(log);
        controller->setTitle(name);
        return controller;
    }

    std::string name;
    std::shared_ptr<CallbackLog> log;
    int editingCalls = 0;
    int memoryWarnings = 0;
    std::shared_ptr<CallbackLog> warningLog;  // names in the order the warnings came, when set
    int adds = 0;
    std::shared_ptr<NSObject> lastSender;

    // Actions as screens write them: with no argument, or with the sender.
    void addButtonAction() { ++adds; }
    void senderAction(const std::shared_ptr<NSObject>& sender) { lastSender = sender; }

    void viewDidLoad() override { record("viewDidLoad"); }
    void didReceiveMemoryWarning() override
    {
        ++memoryWarnings;
        if (warningLog) warningLog->push_back(name);
        UIViewController::didReceiveMemoryWarning();
    }
    void viewDidUnload() override { record("viewDidUnload"); }
    void viewWillAppear(bool animated) override { record("viewWillAppear", animated); }
    void viewDidAppear(bool animated) override { record("viewDidAppear", animated); }
    void viewWillDisappear(bool animated) override { record("viewWillDisappear", animated); }
    void viewDidDisappear(bool animated) override { record("viewDidDisappear", animated); }
    void setEditing(bool editing, bool animated) override
    {
        ++editingCalls;
        UIViewController::setEditing(editing, animated);
    }

private:
    void record(const std::string& what, bool animated)
    {
        record(what + (animated ? "(animated)" : ""));
    }
    void record(const std::string& what)
    {
        if (log) log->push_back(name + " " + what);
    }
};

// Takes what was logged so far, leaving the log empty.
inline CallbackLog drain(const std::shared_ptr<CallbackLog>& log)
{
    CallbackLog taken = *log;
    log->clear();
    return taken;
}

}  // namespace mirelda::test
