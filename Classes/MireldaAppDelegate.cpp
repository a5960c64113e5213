#include "MireldaAppDelegate.h"
#include "NSLocalizedString.h"

#include "FoundationAdditions.h"
#include "NSAtomicFileWriter.h"
#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSFileLock.h"
#include "NSLog.h"
#include "NSPathUtilities.h"
#include "NSPropertyListSerialization.h"
#include "NSTimer.h"
#include "CategoriesViewController.h"
#include "DesktopNotificationPresenter.h"
#include "MireldaShortcutsSheet.h"
#include "ToDoEventICalendar.h"
#include "ToDoEventSaver.h"
#include "ToDoEventStore.h"
#include "ToDoSyncController.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"
#include "UINavigationController.h"
#include "UIAlertView.h"
#include "UIKeyCommand.h"
#include "UINoticeBar.h"
#include "UIWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <tuple>

MIRELDA_REGISTER_CLASS(MireldaAppDelegate);
MIRELDA_REGISTER_OUTLET(MireldaAppDelegate, window, UIWindow, setWindow);
MIRELDA_REGISTER_OUTLET(MireldaAppDelegate, navigationController, UINavigationController, setNavigationController);

namespace {

constexpr const char* kSavedEventsFileName = "SavedEvents.plist";
// Suffixes of a kept-aside saved-events file: why its bytes were not simply replaced.
constexpr const char* kUnreadableReason = "unreadable";
constexpr const char* kPartlyReadReason = "partly-read";

bool somethingIsAt(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A copy kept aside this long ago still stands in for a saved file gone missing: a save killed
// while an older version of the app had moved the file aside left only the copy.
constexpr double kRecentKeptCopySeconds = 7 * 24 * 3600;

// The newest copy of the saved file kept aside (named as setAsideFileAtURL names them, beside the
// file the saved path leads to) when it was kept within kRecentKeptCopySeconds; none otherwise.
std::optional<std::string> recentKeptCopy(const std::string& savedPath)
{
    auto target = NSAtomicFileWriter::destination(savedPath);
    if (!target) return std::nullopt;
    auto slash = target->rfind('/');
    std::string folder = slash == std::string::npos ? "." : target->substr(0, slash == 0 ? 1 : slash);
    std::string name = slash == std::string::npos ? *target : target->substr(slash + 1);
    std::error_code ignored;
    std::optional<std::string> newest;
    std::tuple<std::time_t, long> newestKey{0, 0};
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::string candidate = entry.path().filename().string();
        if (candidate.size() <= name.size() + 1 || candidate.compare(0, name.size() + 1, name + ".") != 0) continue;
        std::string rest = candidate.substr(name.size() + 1);
        std::size_t stampAt = std::string::npos;
        for (const char* reason : {kUnreadableReason, kPartlyReadReason}) {
            std::string prefix = std::string(reason) + "-";
            if (rest.compare(0, prefix.size(), prefix) == 0) stampAt = prefix.size();
        }
        if (stampAt == std::string::npos) continue;
        std::tm utc{};
        const char* end = strptime(rest.c_str() + stampAt, "%Y%m%d-%H%M%S", &utc);
        if (!end || end != rest.c_str() + stampAt + 15) continue;
        long attempt = 1;
        if (*end == '-') {
            const char* last = rest.c_str() + rest.size();
            auto [stop, failure] = std::from_chars(end + 1, last, attempt);
            if (failure != std::errc() || stop != last) continue;
        } else if (*end != '\0') {
            continue;
        }
        std::tuple<std::time_t, long> key{timegm(&utc), attempt};
        if (!newest || key > newestKey) {
            newest = entry.path().string();
            newestKey = key;
        }
    }
    double now = NSDate::date().timeIntervalSince1970();
    if (!newest || now - static_cast<double>(std::get<0>(newestKey)) > kRecentKeptCopySeconds) return std::nullopt;
    return newest;
}

}  // namespace

MireldaAppDelegate::~MireldaAppDelegate()
{
    saver_.reset();
    mainEventStore_.reset();
    navigationController_.reset();
    window_.reset();
}

void MireldaAppDelegate::setWindow(std::shared_ptr<UIWindow> window)
{
    window_ = std::move(window);
}

void MireldaAppDelegate::setNavigationController(std::shared_ptr<UINavigationController> navigationController)
{
    navigationController_ = std::move(navigationController);
}

NSURL MireldaAppDelegate::savedEventsURL()
{
    return NSURL::fileURLWithPath(stringByAppendingPathComponent(NSUserDocumentDirectory(), kSavedEventsFileName));
}

std::optional<NSURL> MireldaAppDelegate::sampleEventsURL()
{
    auto path = NSBundle::mainBundle().pathForResource("SampleEvents", "plist");
    if (!path) return std::nullopt;
    return NSURL::fileURLWithPath(*path);
}

bool MireldaAppDelegate::lockSavedEvents(UIApplication& application)
{
    // Hidden, beside the saved file: it is not one of the user's files.
    std::string lockPath = stringByAppendingPathComponent(NSUserDocumentDirectory(), ".SavedEvents.lock");
    NSFileLock::Outcome outcome;
    std::string error;
    lock_ = NSFileLock::lockWithPath(lockPath, outcome, &error);
    // The running instance listens beside its lock, and comes forward when asked.
    std::string activationPath = stringByAppendingPathComponent(NSUserDocumentDirectory(), ".SavedEvents.socket");
    auto* host = application.host();
    if (outcome == NSFileLock::Outcome::heldElsewhere) {
        // A command, or files to open, go to the running instance, which prints nothing: this start
        // prints its reply.
        bool forwarding = commandLine_.runsWithoutWindow() || !commandLine_.files().empty();
        if (forwarding) {
            auto reply = host ? host->runCommandLineInRunningInstance(activationPath, commandLine_.forwardedArguments())
                              : std::nullopt;
            if (!reply) {
                using Action = MireldaCommandLine::Action;
                reply = UIApplicationCommandReply{
                    1, NSLocalizedString(commandLine_.action() == Action::exportFile
                                             ? "Mirelda is already running and did not answer; nothing was exported"
                                         : commandLine_.isAccountCommand()
                                             ? "Mirelda is already running and did not answer; nothing was changed"
                                             : "Mirelda is already running and did not answer; nothing was imported")};
            }
            if (reply->status == 0 && !accountPasswordNote_.empty()) reply->message += "; " + accountPasswordNote_;
            printReply(*reply);
            commandStatus_ = reply->status;
            if (commandLine_.runsWithoutWindow()) return false;
        }
        if (host && host->activateRunningInstance(activationPath)) return false;
        const std::string message =
            NSLocalizedString("Mirelda is already running. Switch to its window to go on with your events.");
        if (host) host->showMessage("Mirelda", message);
        else NSLog("Mirelda: " + message);
        return false;
    }
    if (outcome == NSFileLock::Outcome::replaced)
        NSLog(NSLocalizedStringWithArgument("Replaced the single-instance lock file, which could not be used (%s)", error));
    if (outcome == NSFileLock::Outcome::failed) {
        // Another instance could be running unseen: saving now could overwrite its changes.
        notSavingBecause_ = NSLocalizedStringWithArgument("the single-instance lock could not be taken (%s)", error);
        NSLog(NSLocalizedStringWithArgument("Running without saving: %s", *notSavingBecause_));
        return true;
    }
    if (host) host->listenForActivation(activationPath);
    return true;
}

void MireldaAppDelegate::loadEventStore()
{
    NSURL saved = savedEventsURL();
    // A save cut short by a crash may have left its temporary file; the saved file itself is
    // intact. Only the lock's holder may remove them: another instance's may be one being written.
    if (lock_) NSPropertyListSerialization::removeStaleTemporaryFiles(saved);

    using Failure = NSPropertyListReadStatus::Failure;
    ToDoEventReadReport report;
    mainEventStore_ = ToDoEventStore::eventStoreFromPlist(saved, &report);
    if (mainEventStore_ && !report.isLossless()) {
        setAsideReason_ = kPartlyReadReason;
        NSLog(NSLocalizedStringWithArguments(
            "%1$s could not be read in full (%2$s elements skipped, %3$s values of the wrong kind, %4$s unreadable or "
            "repeated, %5$s keys ignored, %6$s values a save would change); it will be kept aside when the events are "
            "saved",
            {saved.path(), std::to_string(report.skippedElements), std::to_string(report.replacedValues),
             std::to_string(report.unreadableValues), std::to_string(report.ignoredKeys),
             std::to_string(report.changedValues)}));
    } else if (!mainEventStore_ && report.failure == Failure::inaccessible) {
        if (!notSavingBecause_)
            notSavingBecause_ =
                NSLocalizedStringWithArgument("%s could not be read at launch and is left as it is", saved.path());
        NSLog(NSLocalizedStringWithArgument(
            "The saved events cannot be read (%s): showing the sample events; the file will be left as it is",
            report.error));
    } else if (!mainEventStore_ && report.failure != Failure::missing && somethingIsAt(saved.path())) {
        setAsideReason_ = kUnreadableReason;
        NSLog(NSLocalizedStringWithArgument("The saved events are no list of events (%s): showing the sample events; "
                                            "the file will be kept aside when the events are saved",
                                            report.error));
    }

    if (!mainEventStore_ && report.failure == Failure::missing) {
        if (auto copy = recentKeptCopy(saved.path())) {
            NSLog(NSLocalizedStringWithArguments("%1$s is missing, but a copy of it was kept aside at %2$s: reading that "
                                                 "copy; the events will be saved to %1$s and the copy left as it is",
                                                 {saved.path(), *copy}));
            NSURL copyURL = NSURL::fileURLWithPath(*copy);
            ToDoEventReadReport copyReport;
            mainEventStore_ = ToDoEventStore::eventStoreFromPlist(copyURL, &copyReport);
            if (mainEventStore_) attributesFrom_ = copyURL;
            else
                NSLog(NSLocalizedStringWithArgument("The copy gives no list of events either (%s): showing the sample events",
                                                    copyReport.error));
        }
    }

    if (!mainEventStore_) {
        if (auto sample = sampleEventsURL()) mainEventStore_ = ToDoEventStore::eventStoreFromPlist(*sample);
        showsSampleEvents_ = mainEventStore_ != nullptr;
        samplesInsteadOfSavedFile_ = mainEventStore_ && somethingIsAt(saved.path());
    }
    // From now on every change is saved as it happens (unless this run may save nothing).
    if (mainEventStore_ && !notSavingBecause_) {
        saver_ = ToDoEventSaver::saverForStore(mainEventStore_, saved);
        saver_->setSetAsideReason(setAsideReason_);
        saver_->setAttributesFrom(attributesFrom_);
        std::weak_ptr<MireldaAppDelegate> weakSelf = std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
        saver_->setStatusHandler([weakSelf](ToDoEventSaver&) {
            if (auto self = weakSelf.lock()) self->saveStatusDidChange();
        });
    }
}

std::string MireldaAppDelegate::saveFailureMessage(const std::string& reason)
{
    return NSLocalizedStringWithArgument("Mirelda could not save your events: %s. It keeps trying.", reason);
}

void MireldaAppDelegate::saveStatusDidChange()
{
    if (!saver_ || !saver_->isFailing()) {
        if (saveNotice_) saveNotice_->dismiss();
        saveNotice_.reset();
        return;
    }
    std::string message = saveFailureMessage(*saver_->failureReason());
    if (saveNotice_ && saveNotice_->isShown()) {
        saveNotice_->setMessage(message);
        return;
    }
    if (!window_) return;
    saveNotice_ = UINoticeBar::noticeWithMessage(message);
    std::weak_ptr<ToDoEventSaver> weakSaver = saver_;
    saveNotice_->setButton(NSLocalizedString("Try Again"), [weakSaver](UINoticeBar&) {
        if (auto saver = weakSaver.lock()) saver->retryNow();
    });
    saveNotice_->showInWindow(window_);
}

void MireldaAppDelegate::applicationDidFinishLaunching(UIApplication& application)
{
    commandLine_ = MireldaCommandLine::processCommandLine();
    using Action = MireldaCommandLine::Action;
    if (commandLine_.action() == Action::help || commandLine_.action() == Action::version ||
        commandLine_.action() == Action::invalid) {
        bool refused = commandLine_.action() == Action::invalid;
        if (refused) std::fputs(commandLine_.refusal().c_str(), stderr);
        else std::fputs((commandLine_.action() == Action::help ? MireldaCommandLine::usage()
                                                                : MireldaCommandLine::versionLine()).c_str(), stdout);
        std::fflush(nullptr);
        anotherInstanceRunning_ = true;  // nothing was loaded, and nothing is saved
        application.setExitStatus(refused ? 2 : 0);
        application.terminate();
        return;
    }
    // An account to add is connected first (the network, the password): only saving it waits for
    // the lock, here or in the running instance.
    if (commandLine_.action() == Action::addAccount && !connectAccountFromCommandLine(application)) return;
    if (!lockSavedEvents(application)) {
        anotherInstanceRunning_ = true;
        application.setExitStatus(commandStatus_.value_or(1));
        application.terminate();
        return;
    }
    // The account's commands leave the events alone.
    if (!commandLine_.isAccountCommand()) loadEventStore();
    if (commandLine_.runsWithoutWindow()) {
        UIApplicationCommandReply reply = runCommandLine(commandLine_);
        if (reply.status == 0 && !accountPasswordNote_.empty()) reply.message += "; " + accountPasswordNote_;
        printReply(reply);
        application.setExitStatus(reply.status);
        application.terminate();
        return;
    }
    // The person's changes are steps of the app-wide undo (Ctrl+Z wherever the keys are).
    if (mainEventStore_) mainEventStore_->setUndoManager(application.undoManager());

    auto root = navigationController_ ? navigationController_->topViewController() : nullptr;
    if (auto categories = std::dynamic_pointer_cast<CategoriesViewController>(root))
        categories->setEventStore(mainEventStore_);

    if (window_) {
        if (navigationController_) {
            // The screens fill the window whatever size it has by now (a screen's view starts at
            // the display's size, which a host may have set before the launch).
            auto view = navigationController_->view();
            view->setFrame(window_->bounds());
            window_->addSubview(view);
        }
        window_->makeKeyAndVisible();
    }
    if (mainEventStore_ && !notSavingBecause_) restoreDraft();
    // A run that can save nothing says so where the person works, not only in the log.
    if (mainEventStore_ && notSavingBecause_ && window_) {
        saveNotice_ = UINoticeBar::noticeWithMessage(
            NSLocalizedStringWithArgument("Mirelda cannot save your changes this time: %s.", *notSavingBecause_));
        saveNotice_->showInWindow(window_);
    }
    // "Open with Mirelda": the files given are imported into the window's events.
    for (const auto& file : commandLine_.files()) showImportNotice(importFile(file, true).message);
    // Reminders start once the window shows: their first look at every event and the connection
    // to the notification service need not hold up the first picture.
    std::weak_ptr<MireldaAppDelegate> weak = std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    UIApplication* app = &application;
    NSTimer::scheduledTimerWithTimeInterval(0, false, [weak, app](NSTimer&) {
        if (auto self = weak.lock()) self->startReminders(*app);
    });
    startSync();
    showSyncOnRootScreen();
}

void MireldaAppDelegate::startReminders(UIApplication& application)
{
    if (!mainEventStore_ || !window_) return;
    reminders_ = std::make_shared<ToDoReminders>(mainEventStore_, remindedEventsURL().path(), nullptr);
    reminders_->setPresenter(DesktopNotificationPresenter::presenterForReminders(reminders_));
    std::weak_ptr<MireldaAppDelegate> weak = std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    UIApplication* app = &application;
    reminders_->setOpenHandler([weak, app](const std::shared_ptr<ToDoEvent>& event) {
        if (auto self = weak.lock()) {
            if (app->host()) app->host()->showWindowInFront();
            self->showEventFromReminder(event);
        }
    });
    // The samples' past is nobody's: only what comes due from now on is reminded.
    reminders_->start(!showsSampleEvents_);
}

void MireldaAppDelegate::showEventFromReminder(const std::shared_ptr<ToDoEvent>& event)
{
    // An editor already open keeps what is typed in it: the window comes forward as it is.
    if (!event || !navigationController_ || presentedEditor() || navigationController_->modalViewController()) return;
    std::weak_ptr<EventDetailViewControllerDelegate> self =
        std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    if (auto modal = EventDetailViewController::modalViewControllerForEvent(event, mainEventStore_, self))
        navigationController_->presentModalViewController(modal, true);
}

NSURL MireldaAppDelegate::remindedEventsURL()
{
    return NSURL::fileURLWithPath(stringByAppendingPathComponent(NSUserDocumentDirectory(), "SavedEvents.reminded"));
}

void MireldaAppDelegate::printReply(const UIApplicationCommandReply& reply)
{
    std::FILE* stream = reply.status == 0 ? stdout : stderr;
    std::fprintf(stream, "%s\n", reply.message.c_str());
    std::fflush(stream);
}

UIApplicationCommandReply MireldaAppDelegate::runCommandLine(const MireldaCommandLine& command)
{
    using Action = MireldaCommandLine::Action;
    if (command.action() == Action::importFile) return importFile(command.files().front());
    if (command.action() == Action::exportFile) return exportFile(command.files().front());
    if (command.isAccountCommand()) return runAccountCommand(command);
    if (command.action() == Action::sync) return runSyncCommand();
    if (command.action() == Action::showWindow) {
        UIApplicationCommandReply reply;
        // Files to open with the window: its notice names them as a person sees them.
        for (const auto& file : command.files()) {
            UIApplicationCommandReply one = importFile(file, true);
            if (one.status != 0) reply.status = one.status;
            reply.message += (reply.message.empty() ? "" : "; ") + one.message;
        }
        return reply;
    }
    return {2, command.error()};
}

UIApplicationCommandReply MireldaAppDelegate::importFile(const std::string& path, bool nameOnly)
{
    NSURL url = NSURL::fileURLWithPath(path);
    std::string shown = nameOnly ? std::filesystem::path(path).filename().string() : path;
    if (!mainEventStore_ || notSavingBecause_)
        return {1, NSLocalizedStringWithArguments(
                       "Nothing was imported from %1$s: the saved events cannot be changed now (%2$s)",
                       {path, notSavingBecause_.value_or(NSLocalizedString("no events were loaded"))})};
    // Without a window nobody sees that the samples stand in for a file that could not be read.
    if (commandLine_.runsWithoutWindow() && showsSamplesForUnreadableFile())
        return {1, NSLocalizedStringWithArguments("Nothing was imported from %1$s: the saved events in %2$s could not "
                                                  "be read; open Mirelda to see what it makes of them",
                                                  {path, savedEventsURL().path()})};
    ToDoEventICalendarImport result =
        ToDoEventICalendar::importEvents(ToDoEventICalendar::eventsFromContentsOfURL(url), *mainEventStore_, shown);
    UIApplicationCommandReply reply{result.succeeded() ? 0 : 1, result.message};
    // Saved as any change is; a command without a window saves before it answers.
    if (saver_ && (result.added || result.updated) && commandLine_.runsWithoutWindow()) {
        std::string error;
        if (!saver_->saveNow(&error))
            reply = {1, NSLocalizedStringWithArguments("%1$s, but the events could not be saved: %2$s",
                                                       {result.message, error})};
    }
    return reply;
}

UIApplicationCommandReply MireldaAppDelegate::exportFile(const std::string& path)
{
    if (!mainEventStore_) return {1, NSLocalizedString("Nothing was exported: no events were loaded")};
    if (showsSamplesForUnreadableFile())
        return {1, NSLocalizedStringWithArguments("Nothing was exported to %1$s: the saved events in %2$s could not be read",
                                                  {path, savedEventsURL().path()})};
    const ToDoEventArray& events = mainEventStore_->dateOrderedEvents();
    std::string error;
    if (!ToDoEventICalendar::writeEventsToURL(events, NSURL::fileURLWithPath(path), &error))
        return {1, NSLocalizedStringWithArguments("Nothing was exported to %1$s: %2$s", {path, error})};
    return {0, NSLocalizedPluralStringWithArguments("Exported %d to-do to %s", "Exported %d to-dos to %s", events.size(),
                                                    {path})};
}

void MireldaAppDelegate::showImportNotice(const std::string& message)
{
    if (!window_) return;
    if (importNotice_ && importNotice_->isShown()) {
        importNotice_->setMessage(message);
        return;
    }
    importNotice_ = UINoticeBar::noticeWithMessage(message);
    importNotice_->setTimeout(8.0);
    importNotice_->showInWindow(window_);
}

bool MireldaAppDelegate::applicationOpenURL(UIApplication&, const NSURL& url)
{
    showImportNotice(importFile(url.path(), true).message);
    return true;
}

std::optional<UIApplicationCommandReply> MireldaAppDelegate::applicationRunCommandLine(
    UIApplication&, const std::vector<std::string>& arguments)
{
    // The other start made its paths absolute.
    MireldaCommandLine command = MireldaCommandLine::commandLineWithArguments(arguments, "");
    if (command.action() == MireldaCommandLine::Action::help || command.action() == MireldaCommandLine::Action::version ||
        command.action() == MireldaCommandLine::Action::invalid)
        return UIApplicationCommandReply{2, command.error()};
    UIApplicationCommandReply reply = runCommandLine(command);
    if (command.action() != MireldaCommandLine::Action::exportFile && !reply.message.empty())
        showImportNotice(reply.message);
    return reply;
}

std::shared_ptr<EventDetailViewController> MireldaAppDelegate::presentedEditor() const
{
    // The list presents the editor in a navigation controller of its own, from itself or its own
    // presenter: follow the modal screens down from the root.
    std::shared_ptr<UIViewController> screen = navigationController_;
    std::vector<std::shared_ptr<UIViewController>> candidates;
    if (navigationController_) {
        candidates.push_back(navigationController_);
        for (const auto& child : navigationController_->viewControllers()) candidates.push_back(child);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        auto modal = candidates[i]->modalViewController();
        if (!modal) continue;
        if (auto editor = std::dynamic_pointer_cast<EventDetailViewController>(modal)) return editor;
        if (auto stack = std::dynamic_pointer_cast<UINavigationController>(modal)) {
            if (auto editor = std::dynamic_pointer_cast<EventDetailViewController>(stack->topViewController()))
                return editor;
            candidates.push_back(stack);
        }
    }
    return nullptr;
}

UIApplicationTerminateReply MireldaAppDelegate::applicationShouldTerminate(UIApplication& application)
{
    auto editor = presentedEditor();
    if (!editor || !editor->hasChanges() || !window_) return UIApplicationTerminateReply::Now;
    std::string title = editor->originalEvent() && !editor->originalEvent()->title().empty()
                            ? NSLocalizedStringWithArgument("Save the changes to \u201c%s\u201d before quitting?",
                                                            editor->originalEvent()->title())
                            : NSLocalizedString("Save the new event before quitting?");
    auto sheet = UIAlertView::alertWithTitle(title, NSLocalizedString("Your changes are lost if you quit without saving them."));
    std::weak_ptr<MireldaAppDelegate> weakSelf = std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    std::weak_ptr<EventDetailViewController> weakEditor = editor;
    auto* app = &application;
    sheet->addButton(NSLocalizedString("Discard"), UIAlertButtonStyle::Plain, [weakSelf, app] {
        if (auto self = weakSelf.lock()) self->editorAnswered_ = true;
        app->replyToApplicationShouldTerminate(true);
    });
    sheet->addButton(NSLocalizedString("Cancel"), UIAlertButtonStyle::Cancel, [app] { app->replyToApplicationShouldTerminate(false); });
    // A new event still without a title cannot be saved: Discard or Cancel then.
    if (editor->canSave()) {
        sheet->addButton(NSLocalizedString("Save"), UIAlertButtonStyle::Default, [weakSelf, weakEditor, app] {
            auto self = weakSelf.lock();
            auto target = weakEditor.lock();
            if (self && target) {
                target->doneAction();  // the store takes the changes; the editor's delegate closes it
                self->editorAnswered_ = true;
            }
            app->replyToApplicationShouldTerminate(true);
        });
    }
    sheet->showInWindow(window_);
    return UIApplicationTerminateReply::Later;
}

NSURL MireldaAppDelegate::draftURL()
{
    return NSURL::fileURLWithPath(stringByAppendingPathComponent(NSUserDocumentDirectory(), "SavedEvents.draft.plist"));
}

void MireldaAppDelegate::writeDraft(EventDetailViewController& editor)
{
    // Text still being typed belongs to the working copy too.
    editor.finishActiveEdits();
    auto changed = editor.changedEvent();
    auto original = editor.originalEvent();
    if (!changed || !original) return;
    ToDoEventValues values = changed->values();
    std::optional<ToDoEventValues> saved;
    if (mainEventStore_->events().count(original)) saved = original->values();
    std::string error;
    bool written = NSPropertyListSerialization::writeToURL(
        [&](NSPropertyListXML::Writer& writer) {
            writer.beginDictionary();
            writer.key("event");
            values.writeDictionaryRepresentation(writer);
            if (saved) {
                writer.key("original");
                saved->writeDictionaryRepresentation(writer);
            }
            writer.endDictionary();
        },
        1024, draftURL(), &error);
    if (written)
        NSLog(NSLocalizedStringWithArgument("The event being edited is kept as a draft in %s; the next start opens it again",
                                            draftURL().path()));
    else
        NSLog(NSLocalizedStringWithArgument("The event being edited could not be kept as a draft: %s", error));
}

void MireldaAppDelegate::restoreDraft()
{
    NSURL url = draftURL();
    if (!somethingIsAt(url.path())) return;
    draftPending_ = true;
    std::string error;
    auto value = NSPropertyListSerialization::propertyListWithContentsOfURL(url, &error);
    const auto* root = value ? value->get<NSPropertyListDictionary>() : nullptr;
    auto entry = root ? root->find("event") : NSPropertyListDictionary::const_iterator{};
    const auto* draft = root && entry != root->end() ? entry->second.get<NSPropertyListDictionary>() : nullptr;
    if (!draft || !navigationController_) {
        NSLog(NSLocalizedStringWithArguments("The draft %1$s could not be read (%2$s); it is left as it is",
                                             {url.path(), error.empty() ? NSLocalizedString("no event in it") : error}));
        return;
    }
    ToDoEventValues values = ToDoEvent::initWithDictionaryRepresentation(*draft)->values();
    // The event it was made from, found by its lasting UID (or, with none, by its values as
    // saved); gone, the draft is a new event.
    std::shared_ptr<ToDoEvent> event;
    if (auto original = root->find("original"); original != root->end()) {
        if (const auto* dictionary = original->second.get<NSPropertyListDictionary>()) {
            bool byUID = dictionary->find("uid") != dictionary->end();
            ToDoEventValues saved = ToDoEvent::initWithDictionaryRepresentation(*dictionary)->values();
            auto matches = [&](const ToDoEventValues& held) {
                if (byUID) return held.uid == saved.uid;
                return held.title == saved.title && held.category.value_or("") == saved.category.value_or("") &&
                       held.dueDate == saved.dueDate && held.completed == saved.completed &&
                       held.priority == saved.priority;
            };
            for (const auto& candidate : mainEventStore_->events())
                if (matches(candidate->values())) {
                    event = candidate;
                    break;
                }
        }
    }
    if (!event) event = ToDoEvent::initWithTitle(std::nullopt, values.dueDate);
    std::weak_ptr<EventDetailViewControllerDelegate> self =
        std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    auto modal = EventDetailViewController::modalViewControllerForEvent(event, mainEventStore_, self);
    if (auto editor = std::dynamic_pointer_cast<EventDetailViewController>(modal->topViewController()))
        editor->restoreChanges(values);
    navigationController_->presentModalViewController(modal, false);
    NSLog(NSLocalizedStringWithArgument("Opened the event that was being edited when Mirelda last ended (%s)", url.path()));
}

void MireldaAppDelegate::eventDetailController(EventDetailViewController&, bool)
{
    // The restored draft is settled, saved or not.
    if (draftPending_) unlink(draftURL().path().c_str());
    draftPending_ = false;
    if (navigationController_) navigationController_->dismissModalViewControllerAnimated(true);
}

void MireldaAppDelegate::applicationWillTerminate(UIApplication& application)
{
    // Nobody answers a reminder's buttons once the app has gone.
    if (reminders_) reminders_->stop();
    // A sync under way is interrupted: the next one completes it.
    if (syncController_) syncController_->stop();
    if (anotherInstanceRunning_ || !mainEventStore_) return;
    // Changes in the editor that nobody could be asked about are kept for the next start.
    if (!notSavingBecause_) {
        auto editor = presentedEditor();
        if (editor && editor->hasChanges() && !editorAnswered_) writeDraft(*editor);
        else if (editorAnswered_ && draftPending_) unlink(draftURL().path().c_str());
    }
    NSURL saved = savedEventsURL();
    if (notSavingBecause_) {
        NSLog(NSLocalizedStringWithArgument("Events not saved: %s", *notSavingBecause_));
        application.setExitStatus(1);
        return;
    }
    // A command without a window that changed nothing leaves the saved file as it is.
    if (commandLine_.runsWithoutWindow() && saver_ && !saver_->hasUnsavedChanges()) return;
    // The last of the saves: whatever the store holds now, after any save still on its way. The
    // saver logs a failure.
    if (!saver_ || !saver_->saveNow()) application.setExitStatus(1);
}

std::vector<std::shared_ptr<UIKeyCommand>> MireldaAppDelegate::keyCommands()
{
    std::weak_ptr<MireldaAppDelegate> weakSelf = std::static_pointer_cast<MireldaAppDelegate>(shared_from_this());
    auto show = [weakSelf] {
        if (auto self = weakSelf.lock()) self->showShortcuts();
    };
    // Ctrl+? is Ctrl+Shift and the key that types "?": on most layouts the "/" key, which is
    // what the keyboard reports for it.
    return {UIKeyCommand::keyCommandWithInput(UIKey::F1, "", 0, show),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "?", UIKeyModifierControl, show),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "?", UIKeyModifierControl | UIKeyModifierShift, show),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "/", UIKeyModifierControl | UIKeyModifierShift, show)};
}

void MireldaAppDelegate::showShortcuts()
{
    if (window_) MireldaShortcutsSheet::showInWindow(window_);
}
