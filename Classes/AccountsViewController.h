#pragma once
// The Accounts screen, pushed from the root screen's Accounts button: the CalDAV account the
// events are synced with.
//
// Without an account it is a form: Server (https://, or http:// on this machine), User Name (none
// for a server without sign-in) and Password (secure text), and Add Account, enabled once a server
// is typed (Return in a field adds too). Adding runs off the main thread ("Connecting…", the form
// disabled meanwhile); a failure is said below the form in words and the form stays as typed.
//
// With an account it shows the server, the user name, the task list and the state in one line
// ("Synced 2 minutes ago", "Syncing…", "Not synced: <reason>"), following the sync as it changes
// and once a minute; Sync Now (disabled while a sync runs) and Remove Account…, which asks first
// (Cancel focused, Remove) and keeps the events. Where no secret store keeps the password, the
// screen says so and asks for it: a Password field whose text Sync Now hands to the sync for this
// run.
//
// Everything is reached by Tab in the order shown, by the mouse and by a screen reader: the fields
// are named by their labels, the password field is a password text, the state line is a label
// that says each change.

#include "NSNotification.h"
#include "ToDoSyncStatus.h"
#include "UIViewController.h"

#include <memory>
#include <string>
#include <vector>

class NSTimer;
class UIButton;
class UILabel;
class UIScrollView;
class UITextField;
class UIView;

class AccountsViewController : public UIViewController {
public:
    AccountsViewController();
    ~AccountsViewController() override;

    // The sync the screen shows and asks (not held: the app delegate owns it).
    void setSyncSource(std::weak_ptr<ToDoSyncStatusSource> source);

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Shows the source's status as it is now.
    void refresh();

    // The buttons' actions, as a click sends them.
    void addAccountAction();
    void syncNowAction();
    void removeAccountAction();

    // --- What the screen shows (tests look) ---
    std::shared_ptr<UITextField> serverField() const { return serverField_; }
    std::shared_ptr<UITextField> userField() const { return userField_; }
    std::shared_ptr<UITextField> passwordField() const { return passwordField_; }
    std::shared_ptr<UIButton> addButton() const { return addButton_; }
    std::shared_ptr<UIButton> syncButton() const { return syncButton_; }
    std::shared_ptr<UIButton> removeButton() const { return removeButton_; }
    std::shared_ptr<UILabel> stateLabel() const { return stateValue_; }
    std::shared_ptr<UILabel> messageLabel() const { return message_; }
    std::shared_ptr<UILabel> noteLabel() const { return note_; }
    bool isConnecting() const { return connecting_; }

    static constexpr CGFloat kColumnWidth = 320;

private:
    std::shared_ptr<UILabel> addTitle(const std::string& text);
    std::shared_ptr<UILabel> addText(CGFloat size, bool bold);
    std::shared_ptr<UITextField> addField(const std::shared_ptr<UILabel>& label, const std::string& placeholder);
    std::shared_ptr<UIButton> addButton(const std::string& title, void (AccountsViewController::*action)());
    void syncStatusDidChange(const NSNotification& notification);
    void fieldsDidChange();
    void showMessage(const std::string& text, bool failure);
    void setConnecting(bool connecting);

    std::weak_ptr<ToDoSyncStatusSource> source_;
    std::shared_ptr<UIScrollView> scroller_;
    std::shared_ptr<UIView> column_;
    // In the column's order, which is Tab's.
    std::shared_ptr<UILabel> intro_;
    std::shared_ptr<UILabel> serverTitle_, serverValue_;
    std::shared_ptr<UITextField> serverField_;
    std::shared_ptr<UILabel> userTitle_, userValue_;
    std::shared_ptr<UITextField> userField_;
    std::shared_ptr<UILabel> listTitle_, listValue_;
    std::shared_ptr<UILabel> stateTitle_, stateValue_;
    std::shared_ptr<UILabel> note_;
    std::shared_ptr<UILabel> passwordTitle_;
    std::shared_ptr<UITextField> passwordField_;
    std::shared_ptr<UIButton> addButton_, syncButton_, removeButton_;
    std::shared_ptr<UILabel> message_;
    // What each row shows in which state, laid out in this order.
    std::vector<std::shared_ptr<UIView>> rows_;
    std::shared_ptr<NSTimer> minuteTimer_;
    bool connecting_ = false;
    bool hasAccount_ = false;
};
