#include "MireldaAppDelegate.h"

#include "FoundationAdditions.h"
#include "NSBundle.h"
#include "NSClassRegistry.h"
#include "NSFileLock.h"
#include "NSLog.h"
#include "NSPathUtilities.h"
#include "NSPropertyListSerialization.h"
#include "CategoriesViewController.h"
#include "ToDoEventStore.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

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

}  // namespace

MireldaAppDelegate::~MireldaAppDelegate()
{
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
        if (host && host->activateRunningInstance(activationPath)) return false;
        const std::string message = "Mirelda is already running. Switch to its window to go on with your events.";
        if (host) host->showMessage("Mirelda", message);
        else NSLog("Mirelda: " + message);
        return false;
    }
    if (host && lock_) host->listenForActivation(activationPath);
    // No folder to lock in (or no right to): the saves will fail the same way, and nothing can
    // be overwritten by another instance that could not save either.
    if (outcome == NSFileLock::Outcome::failed) NSLogFormat("Running without the single-instance lock: %s", error.c_str());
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
        NSLogFormat("%s could not be read in full (%zu elements skipped, %zu values of the wrong kind, %zu unreadable, "
                    "%zu keys ignored); it will be kept aside when the events are saved",
                    saved.path().c_str(), report.skippedElements, report.replacedValues, report.unreadableValues,
                    report.ignoredKeys);
    } else if (!mainEventStore_ && report.failure == Failure::inaccessible) {
        leaveSavedFileAlone_ = true;
        NSLogFormat("The saved events cannot be read (%s): showing the sample events; the file will be left as it is",
                    report.error.c_str());
    } else if (!mainEventStore_ && report.failure != Failure::missing && somethingIsAt(saved.path())) {
        setAsideReason_ = kUnreadableReason;
        NSLogFormat("The saved events are no list of events (%s): showing the sample events; the file will be kept "
                    "aside when the events are saved",
                    report.error.c_str());
    }

    if (!mainEventStore_) {
        if (auto sample = sampleEventsURL()) mainEventStore_ = ToDoEventStore::eventStoreFromPlist(*sample);
    }
}

void MireldaAppDelegate::applicationDidFinishLaunching(UIApplication& application)
{
    if (!lockSavedEvents(application)) {
        anotherInstanceRunning_ = true;
        application.setExitStatus(1);
        application.terminate();
        return;
    }
    loadEventStore();
    // The person's changes are steps of the app-wide undo (Ctrl+Z wherever the keys are).
    if (mainEventStore_) mainEventStore_->setUndoManager(application.undoManager());

    auto root = navigationController_ ? navigationController_->topViewController() : nullptr;
    if (auto categories = std::dynamic_pointer_cast<CategoriesViewController>(root))
        categories->setEventStore(mainEventStore_);

    if (window_) {
        if (navigationController_) window_->addSubview(navigationController_->view());
        window_->makeKeyAndVisible();
    }
}

void MireldaAppDelegate::applicationWillTerminate(UIApplication& application)
{
    if (anotherInstanceRunning_ || !mainEventStore_) return;
    NSURL saved = savedEventsURL();
    if (leaveSavedFileAlone_) {
        NSLogFormat("Events not saved: %s could not be read at launch and is left as it is", saved.path().c_str());
        application.setExitStatus(1);
        return;
    }
    std::optional<std::string> keptAs;
    if (setAsideReason_ && somethingIsAt(saved.path())) {
        std::string error;
        keptAs = ToDoEventStore::setAsideFileAtURL(saved, *setAsideReason_, &error);
        if (!keptAs) {
            // Replacing the file now would destroy what could not be read; leave it as it is.
            NSLogFormat("Events not saved: %s", error.c_str());
            application.setExitStatus(1);
            return;
        }
    }
    std::string error;
    // The new file in the original's place gets its mode and owner, as a plain replace would.
    std::optional<NSURL> original;
    if (keptAs) original = NSURL::fileURLWithPath(*keptAs);
    if (mainEventStore_->writeToURL(saved, &error, original)) {
        if (keptAs)
            NSLogFormat("%s could not be read in full; its contents are kept in %s", saved.path().c_str(),
                        keptAs->c_str());
        setAsideReason_.reset();
        return;
    }
    NSLogFormat("Events not saved to %s: %s", saved.path().c_str(), error.c_str());
    application.setExitStatus(1);
    // The kept file goes back under its own name, so that the next launch reads it again rather
    // than the samples. Should a new file be in place after all, both stay.
    if (keptAs) renameat2(AT_FDCWD, keptAs->c_str(), AT_FDCWD, saved.path().c_str(), RENAME_NOREPLACE);
}
