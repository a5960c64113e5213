#pragma once
// The application delegate: loads the one event store at launch, hands it to the root screen,
// shows the window, and writes the store back when the application terminates.
//
// Every change is saved as it happens (ToDoEventSaver: within a second, off the main thread), and
// the termination save is the last of these writes.
//
// Nothing typed is dropped at quit. Closing the window or Ctrl+Q while the editor holds unsaved
// changes asks first, in the app's own sheet: Save (the editor's Save, then quit), Discard, Cancel.
// Where nobody can be asked (SIGTERM, SIGHUP, SIGINT, the display lost) the editor's working copy
// is kept as a draft beside the saved file (SavedEvents.draft.plist: the changed values, and the
// event's values as saved, to find it by), and the next launch opens the editor on it with Save
// enabled; a draft whose event is gone becomes a new event. The draft goes once that editor closes.
//
// While saves fail, a notice at the bottom of
// the window says why and that Mirelda keeps trying (with a Try Again button); it goes once a save
// succeeds. A run that may save nothing (the file left alone, no lock) says so in a notice too.
//
// The saved-events file is never lost to a bad read: when it exists but yields no list, or
// reading had to skip, replace or ignore anything, its bytes are kept aside (SavedEvents.plist.<why>-
// <UTC time>, a second link to the file) just before the first save replaces it. A missing
// saved file with such a copy kept in the last week is read from that copy. A file that exists but cannot be
// read at all (permissions, an I/O error) is left alone: the run shows the samples and saves
// nothing. Every failed read is logged at launch, and a run whose events were not saved ends
// with exit status 1.
//
// One instance at a time: the delegate holds an exclusive lock on .SavedEvents.lock beside
// the saved file for the whole run. A second instance tells the user (a message box, or a log
// line without a display) and ends at once, touching nothing. A lock file that cannot be used is
// replaced; where it cannot be (the folder forbids it, another user's instance may hold it) the
// run shows the events but saves nothing, and says so.
//
// Calendar files (MireldaCommandLine): --import and --export run without a window under the same
// lock, print one line and exit 0 (done) or 1 (refused, partly done, or failed). Where another
// instance holds the lock, the command line goes to it through the activation socket, and its
// reply is printed. A file dropped on the window, or given to open with it, is imported, and a
// notice at the bottom of the window says what came of it.
//
// The sync account: --add-account connects first (the password read from standard input, the task
// list found, the password kept in the secret store), then saves the account under the lock, or has
// the running instance save it; --remove-account forgets the account, its password and its sync
// state, here or in the running instance (ToDoSyncAccountSetup).

#include "EventDetailViewController.h"
#include "MireldaCommandLine.h"
#include "UIResponder.h"
#include "NSURL.h"
#include "ToDoReminders.h"
#include "ToDoSyncStatus.h"
#include "UIApplicationDelegate.h"

#include <memory>
#include <optional>
#include <string>

class NSFileLock;
class ToDoEventSaver;
class UINoticeBar;
class ToDoEventStore;
class ToDoReminders;
class ToDoSyncController;
class UINavigationController;
class UIWindow;

class MireldaAppDelegate : public UIResponder,
                           public UIApplicationDelegate,
                           public EventDetailViewControllerDelegate,
                           public ToDoSyncStatusSource {
public:
    MireldaAppDelegate() = default;
    ~MireldaAppDelegate() override;

    // Connected by the main interface file.
    std::shared_ptr<UIWindow> window() const { return window_; }
    void setWindow(std::shared_ptr<UIWindow> window);
    std::shared_ptr<UINavigationController> navigationController() const { return navigationController_; }
    void setNavigationController(std::shared_ptr<UINavigationController> navigationController);

    // <documents folder>/SavedEvents.plist.
    static NSURL savedEventsURL();
    // The application's resource SampleEvents.plist; none when the application lacks it.
    static std::optional<NSURL> sampleEventsURL();

    void applicationDidFinishLaunching(UIApplication& application) override;
    void applicationWillTerminate(UIApplication& application) override;
    UIApplicationTerminateReply applicationShouldTerminate(UIApplication& application) override;
    // The editor opened on a restored draft tells the delegate when it closes.
    void eventDetailController(EventDetailViewController& controller, bool hadChanges) override;
    // A dropped .ics file is imported (a notice tells the outcome); other files are not taken.
    bool applicationOpenURL(UIApplication& application, const NSURL& url) override;
    // Another start's --import, --export or files to open, run here.
    std::optional<UIApplicationCommandReply> applicationRunCommandLine(UIApplication& application,
                                                                      const std::vector<std::string>& arguments) override;
    // The import or export of a command line into or from the loaded store, its line for the user.
    UIApplicationCommandReply runCommandLine(const MireldaCommandLine& command);
    // The end of every screen's responder chain: F1 and Ctrl+? show the keyboard's shortcuts
    // (MireldaShortcutsSheet).
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override;
    void showShortcuts();

    // The notice that tells what the last import came to, while it shows.
    std::shared_ptr<UINoticeBar> importNotice() const { return importNotice_; }

    // <documents folder>/SavedEvents.draft.plist.
    static NSURL draftURL();
    // The editor the window shows, if any.
    std::shared_ptr<EventDetailViewController> presentedEditor() const;

    // The store loaded at launch (none when neither file gave a list).
    std::shared_ptr<ToDoEventStore> eventStore() const { return mainEventStore_; }
    // What saves the store's changes as they happen; none when nothing is saved (no store, or a
    // file left alone).
    std::shared_ptr<ToDoEventSaver> eventSaver() const { return saver_; }
    // Why the saved-events file had to be kept aside before it was replaced, as found at launch;
    // none when it need not be.
    const std::optional<std::string>& savedEventsSetAsideReason() const { return setAsideReason_; }
    // True when another instance held the lock at launch: this one did nothing and saves nothing.
    bool isAnotherInstanceRunning() const { return anotherInstanceRunning_; }
    // The notice that saving fails, while it shows.
    std::shared_ptr<UINoticeBar> saveFailureNotice() const { return saveNotice_; }
    // Reminds the store's open events as they come due (none without a store or a window).
    std::shared_ptr<ToDoReminders> reminders() const { return reminders_; }
    // Syncs the window's events with the account (none without a window).
    std::shared_ptr<ToDoSyncController> syncController() const { return syncController_; }
    // <documents folder>/SavedEvents.reminded: which events were reminded for which due dates.
    static NSURL remindedEventsURL();
    // A reminder's "Open": the window in front, showing the event in the editor (none: the window alone).
    void showEventFromReminder(const std::shared_ptr<ToDoEvent>& event);

    // The sync as the screens see it (the root's state line, the Accounts screen).
    ToDoSyncStatus syncStatus() const override;
    void syncNow() override;
    void setSessionPassword(const std::string& password) override;
    void addAccount(const std::string& serverURL, const std::optional<std::string>& userName,
                    const std::optional<std::string>& password,
                    std::function<void(const ToDoSyncAccountSetupResult&)> completion) override;
    ToDoSyncAccountSetupResult removeAccount() override;

    // "Mirelda could not save your events: <reason>. It keeps trying."
    static std::string saveFailureMessage(const std::string& reason);

private:
    // False when another instance holds the lock.
    bool lockSavedEvents(UIApplication& application);
    void loadEventStore();
    void saveStatusDidChange();
    void writeDraft(EventDetailViewController& editor);
    void restoreDraft();
    // The file named as given in the reply, or (for a notice in the window) by its name alone.
    UIApplicationCommandReply importFile(const std::string& path, bool nameOnly = false);
    UIApplicationCommandReply exportFile(const std::string& path);
    void showImportNotice(const std::string& message);
    void startReminders(UIApplication& application);
    // The command line's reply, where this start ran or handed on a command: printed, and the run's status.
    static void printReply(const UIApplicationCommandReply& reply);

    // --- The sync account (MireldaAppDelegateAccounts.cpp) ---
    // $XDG_DATA_HOME/mirelda/sync.
    static std::string syncStateFolder();
    // --add-account's first half, before the lock: the password read, the task list found, the
    // password kept. False (the run ended, its line printed) where it failed.
    bool connectAccountFromCommandLine(UIApplication& application);
    // --add-account's second half and --remove-account, here.
    UIApplicationCommandReply runAccountCommand(const MireldaCommandLine& command);
    // Before the account's state is removed, and once the account changed.
    void willRemoveSyncAccount();
    void syncAccountDidChange();
    // Hands the sync (this delegate) to the root screen, for its state line and the Accounts screen.
    void showSyncOnRootScreen();
    // One line of standard input, without its line break; none at its end. On a terminal the
    // question is asked on standard error and what is typed is not echoed.
    static std::optional<std::string> readPasswordLine(const std::string& question);

    // --- The sync (MireldaAppDelegateSync.cpp) ---
    // The window's runner, started once the window shows, where an account is set up.
    void startSync();
    // --sync: one sync here without a window, or by the window's runner for another start.
    UIApplicationCommandReply runSyncCommand();

    // Declared in this order so that teardown drops the store, then the navigation controller,
    // then the window.
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UINavigationController> navigationController_;
    std::shared_ptr<ToDoEventStore> mainEventStore_;
    std::shared_ptr<ToDoEventSaver> saver_;
    std::shared_ptr<UINoticeBar> saveNotice_;
    std::shared_ptr<UINoticeBar> importNotice_;
    std::shared_ptr<ToDoReminders> reminders_;
    std::shared_ptr<ToDoSyncController> syncController_;
    MireldaCommandLine commandLine_;
    bool editorAnswered_ = false;  // the quit question was answered Save or Discard: no draft
    bool draftPending_ = false;    // a draft is on disk that no closed editor has settled yet
    std::optional<std::string> setAsideReason_;
    // Where the events were read from instead of a missing saved file (a copy kept aside): the
    // new file takes its mode, owner and group.
    std::optional<NSURL> attributesFrom_;
    std::shared_ptr<NSFileLock> lock_;
    bool anotherInstanceRunning_ = false;
    // The status of a command line handed to the running instance, when one was.
    std::optional<int> commandStatus_;
    // Why --add-account kept no password (no secret store), for its line.
    std::string accountPasswordNote_;
    // The store holds the samples because the saved file there could not be read.
    bool samplesInsteadOfSavedFile_ = false;
    // The sample events stand in for a saved file (none yet, or one that could not be read).
    bool showsSampleEvents_ = false;
    bool showsSamplesForUnreadableFile() const { return samplesInsteadOfSavedFile_; }
    // Why this run saves nothing: the saved file exists but could not be read (it is never replaced
    // or moved), or the single-instance lock could not be taken.
    std::optional<std::string> notSavingBecause_;
};
