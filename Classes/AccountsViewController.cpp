#include "AccountsViewController.h"

#include "NSClassRegistry.h"
#include "NSLocalizedString.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "ToDoSyncAccountSetup.h"
#include "ToDoSyncController.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UITextField.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(AccountsViewController, UIViewController);

namespace {

constexpr CGFloat kMargin = 20;
constexpr CGFloat kTitleHeight = 18;
constexpr CGFloat kFieldHeight = 31;
constexpr CGFloat kButtonHeight = 37;
constexpr CGFloat kGapAfterTitle = 4;
constexpr CGFloat kGapAfterRow = 14;

std::shared_ptr<UIColor> titleColor() { return UIColor::colorWithRed(0.27, 0.31, 0.39, 1); }
// Both read at better than 4.5:1 on the grouped background.
std::shared_ptr<UIColor> textColor() { return UIColor::colorWithWhite(0.13, 1); }
std::shared_ptr<UIColor> failureColor() { return UIColor::colorWithRed(0.55, 0.0, 0.0, 1); }

bool isTitle(const std::shared_ptr<UIView>& view, const std::vector<std::shared_ptr<UILabel>>& titles)
{
    return std::any_of(titles.begin(), titles.end(), [&](const auto& title) { return title == view; });
}

}  // namespace

AccountsViewController::AccountsViewController() { setTitle(NSLocalizedString("Accounts")); }

AccountsViewController::~AccountsViewController()
{
    if (minuteTimer_) minuteTimer_->invalidate();
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void AccountsViewController::setSyncSource(std::weak_ptr<ToDoSyncStatusSource> source)
{
    source_ = std::move(source);
    if (isViewLoaded()) refresh();
}

// ---- the view --------------------------------------------------------------------------------

std::shared_ptr<UILabel> AccountsViewController::addTitle(const std::string& text)
{
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, kColumnWidth - 2 * kMargin, kTitleHeight));
    label->setText(text);
    label->setFont(UIFont::boldSystemFontOfSize(14));
    label->setTextColor(titleColor());
    label->setBackgroundColor(UIColor::clearColor());
    column_->addSubview(label);
    rows_.push_back(label);
    return label;
}

std::shared_ptr<UILabel> AccountsViewController::addText(CGFloat size, bool bold)
{
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, kColumnWidth - 2 * kMargin, 20));
    label->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
    label->setTextColor(textColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setNumberOfLines(0);
    label->setLineBreakMode(UILineBreakModeWordWrap);
    column_->addSubview(label);
    rows_.push_back(label);
    return label;
}

std::shared_ptr<UITextField> AccountsViewController::addField(const std::shared_ptr<UILabel>& label,
                                                              const std::string& placeholder)
{
    auto field = UITextField::initWithFrame(CGRectMake(0, 0, kColumnWidth - 2 * kMargin, kFieldHeight));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setFont(UIFont::systemFontOfSize(16));
    field->setPlaceholder(placeholder);
    field->setAccessibilityLabelledBy(label);
    std::weak_ptr<AccountsViewController> weak = std::static_pointer_cast<AccountsViewController>(shared_from_this());
    field->addHandler(
        [weak](UIControl&) {
            if (auto self = weak.lock()) self->fieldsDidChange();
        },
        UIControlEventEditingChanged);
    // Return in a field does what the screen's button does.
    field->addHandler(
        [weak](UIControl&) {
            auto self = weak.lock();
            if (!self) return;
            if (!self->hasAccount_) self->addAccountAction();
            else self->syncNowAction();
        },
        UIControlEventEditingDidEndOnExit);
    column_->addSubview(field);
    rows_.push_back(field);
    return field;
}

std::shared_ptr<UIButton> AccountsViewController::addButton(const std::string& title,
                                                            void (AccountsViewController::*action)())
{
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(0, 0, kColumnWidth - 2 * kMargin, kButtonHeight));
    button->setTitle(title, UIControlStateNormal);
    std::weak_ptr<AccountsViewController> weak = std::static_pointer_cast<AccountsViewController>(shared_from_this());
    button->addHandler(
        [weak, action](UIControl&) {
            if (auto self = weak.lock()) ((*self).*action)();
        },
        UIControlEventTouchUpInside);
    column_->addSubview(button);
    rows_.push_back(button);
    return button;
}

void AccountsViewController::loadView()
{
    auto view = UIView::initWithFrame(CGRectMake(0, 0, kColumnWidth, 436));
    view->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
    view->setOpaque(true);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scroller_ = UIScrollView::initWithFrame(view->bounds());
    scroller_->setBackgroundColor(UIColor::clearColor());
    scroller_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(scroller_);
    column_ = UIView::initWithFrame(CGRectMake(0, 0, kColumnWidth, 400));
    column_->setBackgroundColor(UIColor::clearColor());
    scroller_->addSubview(column_);
    setView(view);

    intro_ = addText(14, false);
    intro_->setText(NSLocalizedString("Sync your events with a CalDAV server (Nextcloud, Radicale, Fastmail, iCloud) "
                                      "to have the same events on each of your computers."));
    serverTitle_ = addTitle(NSLocalizedString("Server"));
    serverField_ = addField(serverTitle_, NSLocalizedString("https://dav.example.org/"));
    serverValue_ = addText(16, false);
    userTitle_ = addTitle(NSLocalizedString("User Name"));
    userField_ = addField(userTitle_, NSLocalizedString("None for a server without sign-in"));
    userValue_ = addText(16, false);
    listTitle_ = addTitle(NSLocalizedString("Task List"));
    listValue_ = addText(16, false);
    listValue_->setLineBreakMode(UILineBreakModeCharacterWrap);
    stateTitle_ = addTitle(NSLocalizedString("State"));
    stateValue_ = addText(16, true);
    note_ = addText(14, false);
    passwordTitle_ = addTitle(NSLocalizedString("Password"));
    passwordField_ = addField(passwordTitle_, "");
    passwordField_->setSecureTextEntry(true);
    addButton_ = addButton(NSLocalizedString("Add Account"), &AccountsViewController::addAccountAction);
    syncButton_ = addButton(NSLocalizedString("Sync Now"), &AccountsViewController::syncNowAction);
    message_ = addText(14, false);
    removeButton_ = addButton(NSLocalizedString("Remove Account…"), &AccountsViewController::removeAccountAction);
    // The values read with their titles.
    serverValue_->setAccessibilityLabelledBy(serverTitle_);
    userValue_->setAccessibilityLabelledBy(userTitle_);
    listValue_->setAccessibilityLabelledBy(listTitle_);
    stateValue_->setAccessibilityLabelledBy(stateTitle_);
    refresh();
}

void AccountsViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    if (!scroller_) return;
    CGFloat available = scroller_->bounds().size.width;
    CGFloat width = std::min(kColumnWidth, available);
    CGFloat inner = width - 2 * kMargin;
    const std::vector<std::shared_ptr<UILabel>> titles{serverTitle_, userTitle_, listTitle_, stateTitle_, passwordTitle_};
    CGFloat y = 16;
    for (const auto& row : rows_) {
        if (row->isHidden()) continue;
        CGFloat height = row->frame().size.height;
        if (auto label = std::dynamic_pointer_cast<UILabel>(row); label && !isTitle(row, titles))
            height = std::ceil(label->sizeThatFits(CGSizeMake(inner, 10000)).height);
        row->setFrame(CGRectMake(kMargin, y, inner, height));
        y += height + (isTitle(row, titles) ? kGapAfterTitle : kGapAfterRow);
    }
    column_->setFrame(CGRectMake(std::floor((available - width) / 2), 0, width, y + 6));
    scroller_->setContentSize(CGSizeMake(available, y + 6));
}

void AccountsViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto self = std::static_pointer_cast<AccountsViewController>(shared_from_this());
    NSNotificationCenter::defaultCenter().removeObserver(this);
    NSNotificationCenter::defaultCenter().addObserver(self, &AccountsViewController::syncStatusDidChange,
                                                      std::string(ToDoSyncControllerStateDidChangeNotification),
                                                      nullptr);
    // "Synced 2 minutes ago" moves on while the screen shows.
    if (minuteTimer_) minuteTimer_->invalidate();
    std::weak_ptr<AccountsViewController> weak = self;
    minuteTimer_ = NSTimer::scheduledTimerWithTimeInterval(60, true, [weak](NSTimer&) {
        if (auto screen = weak.lock()) screen->refresh();
    });
    refresh();
}

void AccountsViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (minuteTimer_) minuteTimer_->invalidate();
    minuteTimer_.reset();
}

// ---- what it shows ---------------------------------------------------------------------------

void AccountsViewController::syncStatusDidChange(const NSNotification&) { refresh(); }

void AccountsViewController::refresh()
{
    if (!isViewLoaded()) return;
    auto source = source_.lock();
    ToDoSyncStatus status = source ? source->syncStatus() : ToDoSyncStatus{};
    bool hadAccount = hasAccount_;
    hasAccount_ = status.account.has_value();
    bool adding = !hasAccount_;
    bool asksPassword = hasAccount_ && status.passwordNeededBecause && status.account->userName;
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{intro_, serverField_, userField_, addButton_})
        view->setHidden(!adding);
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{serverValue_, userValue_, listTitle_, listValue_,
                                                                stateTitle_, stateValue_, syncButton_, removeButton_})
        view->setHidden(adding);
    passwordTitle_->setHidden(!adding && !asksPassword);
    passwordField_->setHidden(!adding && !asksPassword);
    if (hasAccount_) {
        const ToDoSyncAccount& account = *status.account;
        serverValue_->setText(account.serverURL);
        userValue_->setText(account.userName ? *account.userName : NSLocalizedString("None"));
        listValue_->setText(account.calendarURL ? *account.calendarURL : NSLocalizedString("Not found yet"));
        stateValue_->setText(status.line(NSDate::date()));
        stateValue_->setTextColor(status.lastError && !status.syncing ? failureColor() : textColor());
        syncButton_->setEnabled(!status.syncing);
    }
    note_->setHidden(!asksPassword);
    if (asksPassword)
        note_->setText(NSLocalizedString("No secret store keeps the password on this computer: type it to sync. "
                                         "Mirelda keeps it until it ends."));
    // Switching between the form and the account, the old state's words go, and the password.
    if (hadAccount != hasAccount_) {
        message_->setText("");
        message_->setHidden(true);
        passwordField_->setText("");
    }
    fieldsDidChange();
    if (auto v = view()) v->setNeedsLayout();
}

void AccountsViewController::fieldsDidChange()
{
    bool hasServer = serverField_ && serverField_->text().find_first_not_of(' ') != std::string::npos;
    addButton_->setEnabled(hasServer && !connecting_);
}

void AccountsViewController::showMessage(const std::string& text, bool failure)
{
    message_->setText(text);
    message_->setTextColor(failure ? failureColor() : textColor());
    message_->setHidden(text.empty());
    if (auto v = view()) v->setNeedsLayout();
}

void AccountsViewController::setConnecting(bool connecting)
{
    connecting_ = connecting;
    for (const auto& field : {serverField_, userField_, passwordField_}) field->setEnabled(!connecting);
    addButton_->setTitle(connecting ? NSLocalizedString("Connecting…") : NSLocalizedString("Add Account"),
                         UIControlStateNormal);
    fieldsDidChange();
}

// ---- actions ---------------------------------------------------------------------------------

void AccountsViewController::addAccountAction()
{
    auto source = source_.lock();
    if (!source || connecting_ || hasAccount_) return;
    auto trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::string server = trimmed(serverField_->text());
    if (server.empty()) return;
    std::string user = trimmed(userField_->text());
    // Checked here too, so that a mistyped URL is said at once.
    if (auto problem = ToDoSyncAccountSetup::problemWithServerURL(server)) {
        showMessage(NSLocalizedStringWithArgument("Could not connect to %s", server) + ": " + *problem, true);
        return;
    }
    std::optional<std::string> userName = user.empty() ? std::nullopt : std::optional<std::string>(user);
    std::optional<std::string> password =
        passwordField_->text().empty() ? std::nullopt : std::optional<std::string>(passwordField_->text());
    // Nothing typed stays in a field while the network is asked.
    if (auto window = view()->window())
        if (auto responder = window->firstResponder()) responder->resignFirstResponder();
    setConnecting(true);
    showMessage(NSLocalizedStringWithArgument("Connecting to %s…", server), false);
    std::weak_ptr<AccountsViewController> weak = std::static_pointer_cast<AccountsViewController>(shared_from_this());
    source->addAccount(server, userName, password, [weak](const ToDoSyncAccountSetupResult& result) {
        auto self = weak.lock();
        if (!self) return;
        self->setConnecting(false);
        if (result.succeeded) {
            self->serverField_->setText("");
            self->userField_->setText("");
            self->passwordField_->setText("");
        }
        self->refresh();
        self->showMessage(result.message, !result.succeeded);
        auto focus = result.succeeded ? std::static_pointer_cast<UIView>(self->syncButton_)
                                      : std::static_pointer_cast<UIView>(self->serverField_);
        if (focus->window()) focus->becomeFirstResponder();
    });
}

void AccountsViewController::syncNowAction()
{
    auto source = source_.lock();
    if (!source || !hasAccount_) return;
    if (!passwordField_->isHidden()) {
        if (passwordField_->text().empty()) {
            showMessage(NSLocalizedString("Type the password first."), true);
            if (passwordField_->window()) passwordField_->becomeFirstResponder();
            return;
        }
        source->setSessionPassword(passwordField_->text());
        passwordField_->setText("");
    }
    showMessage("", false);
    source->syncNow();
    refresh();
}

void AccountsViewController::removeAccountAction()
{
    auto source = source_.lock();
    auto window = view()->window();
    if (!source || !hasAccount_ || !window) return;
    ToDoSyncStatus status = source->syncStatus();
    auto alert = UIAlertView::alertWithTitle(
        NSLocalizedString("Remove the account?"),
        NSLocalizedStringWithArgument("Mirelda stops syncing with %s and forgets its password. Your events stay on "
                                      "this computer and on the server.",
                                      status.account ? status.account->serverURL : std::string()));
    std::weak_ptr<AccountsViewController> weak = std::static_pointer_cast<AccountsViewController>(shared_from_this());
    alert->addButton(NSLocalizedString("Cancel"), UIAlertButtonStyle::Cancel, [] {});
    alert->addButton(NSLocalizedString("Remove"), UIAlertButtonStyle::Plain, [weak] {
        auto self = weak.lock();
        if (!self) return;
        auto current = self->source_.lock();
        if (!current) return;
        ToDoSyncAccountSetupResult removed = current->removeAccount();
        self->refresh();
        self->showMessage(removed.message, !removed.succeeded);
        if (self->serverField_->window() && !self->serverField_->isHidden()) self->serverField_->becomeFirstResponder();
    });
    alert->showInWindow(window);
}
