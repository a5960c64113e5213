// The built app, run as a user would run it without a display: where it keeps its events, what
// it does with every kind of saved-events file at launch, and that each terminating signal saves.
// python3's plistlib is the outside reader and writer of the files.

#include "LaunchProcess.h"
#include "NSFileLock.h"
#include "TestSupport.h"
#include "ToDoEventStore.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace mirelda::test;

namespace {

// Prints the file's events, one "title|category|isCompleted|priority|dueDate" line each, sorted,
// after a first line "keys ok" when every element has exactly the six keys with their types and
// no two share a UID (the shipped samples have none: pass "without-uid").
const char* kDescribeEvents = R"(
import datetime, plistlib, sys
events = plistlib.load(open(sys.argv[1], 'rb'))
types = {'title': str, 'category': str, 'dueDate': datetime.datetime, 'priority': float, 'isCompleted': bool,
         'uid': str}
if sys.argv[2:] == ['without-uid']:
    del types['uid']
ok = isinstance(events, list) and all(
    isinstance(e, dict) and set(e) == set(types) and all(isinstance(e[k], t) for k, t in types.items())
    for e in events) and ('uid' not in types or len({e['uid'] for e in events}) == len(events))
print('keys ok' if ok else 'keys wrong')
for line in sorted('%s|%s|%s|%g|%s' % (e['title'], e['category'], e['isCompleted'], e['priority'],
                                        e['dueDate'].isoformat()) for e in events):
    print(line)
)";

class LaunchTest : public ::testing::Test {
protected:
    // The order of these three fields matters: members are initialized as declared, and each path
    // is built from the one before it.
    TemporaryDirectory dataHome;
    std::string documents = dataHome.path() + "/mirelda";
    std::string saved = documents + "/SavedEvents.plist";

    // A fatal failure here makes googletest skip the test's body, so a missing binary is reported
    // once per test and not as a row of failed launches.
    void SetUp() override
    {
        ASSERT_TRUE(fileExists(binaryDir() + "/mirelda")) << "build the app first";
    }

    // Covers the plain case: one signal, no earlier ones, no awaited log line and no change of
    // user. Tests that need any of those fill in LaunchOptions themselves.
    LaunchResult run(int signal = SIGTERM)
    {
        LaunchOptions options;
        options.dataHome = dataHome.path();
        options.signal = signal;
        return launchAndSignal(options);
    }

    static std::string describe(const std::string& path, bool withoutUID = false)
    {
        auto text = withoutUID ? runPython(kDescribeEvents, {path, "without-uid"}) : runPython(kDescribeEvents, {path});
        return text ? *text : "(plistlib could not read " + path + ")";
    }

    std::string sampleDescription() const
    {
        // The samples as the app writes them back: category and all five keys always present, and
        // a UID made for each at its first launch.
        return describe(resourceDir() + "/SampleEvents.plist", true);
    }

    // The folder is made here because a test may call this before the app has run;
    // create_directories accepts one that is already there.
    void writeSaved(const std::string& contents)
    {
        std::filesystem::create_directories(documents);
        writeFile(saved, contents);
    }

    // Gives bare file names, in whatever order the directory yields them. A missing folder gives
    // an empty list, since the error goes into the ignored code instead of being thrown. Callers
    // check the size before they use kept[0].
    std::vector<std::string> keptAside() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(documents, ignored)) {
            std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match only at 0, so this means "starts
            // with". The final dot in the prefix leaves out SavedEvents.plist itself, and
            // temporary files do not match because their names begin with a dot.
            if (name.rfind("SavedEvents.plist.", 0) == 0) names.push_back(name);
        }
        return names;
    }
};

// These are EXPECTs, so a bad exit does not stop the test and the checks on the files still run. A
// result left at its defaults fails both.
void expectCleanExit(const LaunchResult& result)
{
    EXPECT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.exitStatus, 0) << result.log;
}

}  // namespace

TEST_F(LaunchTest, FirstLaunchSavesTheSampleEventsInTheDocumentsFolder)
{
    LaunchResult result = run();
    expectCleanExit(result);
    ASSERT_TRUE(fileExists(saved)) << result.log;

    std::string description = describe(saved);
    // "keys ok" and its newline are 8 characters. Comparing them apart from the events shows
    // whether the keys or the values are wrong.
    EXPECT_EQ(description.substr(0, 8), "keys ok\n") << description;
    EXPECT_EQ(description, sampleDescription());
    struct stat info {};
    ASSERT_EQ(stat(documents.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A file created where none was: what any program's creation gives (the folder keeps it private).
    mode_t mask = umask(0);
    // umask can be read only by setting it, so the old value goes straight back; otherwise the
    // later launches would run with a mask of 0.
    umask(mask);
    ASSERT_EQ(stat(saved.c_str(), &info), 0);
    // With a mask of 022 this expects 0666 & ~022 = 0644. It relies on the app running under the
    // test's own mask. The wider 07777 also shows that no setuid, setgid or sticky bit is set.
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    EXPECT_TRUE(keptAside().empty());
}

// The first run is there to write a file in the app's own format. Cutting it to two events and
// renaming one makes it differ from the samples in both count and content, so falling back to the
// samples would be noticed.
TEST_F(LaunchTest, SecondLaunchReadsTheSavedFileNotTheSamples)
{
    expectCleanExit(run());
    // Another program edits the saved file: two events, one renamed.
    ASSERT_TRUE(runPython(R"(
import plistlib, sys
events = plistlib.load(open(sys.argv[1], 'rb'))[:2]
events[0]['title'] = 'Edited by plistlib \u2713 & <friends>'
plistlib.dump(events, open(sys.argv[1], 'wb'))
)",
                          {saved}));

    expectCleanExit(run());
    std::string description = describe(saved);
    // The title holds a character outside ASCII and the XML specials & < >, so it must survive
    // unescaping on reading and escaping on saving. The closing bar shows that nothing was added
    // to its end.
    EXPECT_NE(description.find("Edited by plistlib \u2713 & <friends>|"), std::string::npos) << description;
    EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 3) << description;  // "keys ok" + 2
    EXPECT_EQ(description.substr(0, 8), "keys ok\n") << description;
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(LaunchTest, BinaryFileFromPlistlibIsReadAndSavedAsXML)
{
    std::filesystem::create_directories(documents);
    ASSERT_TRUE(runPython(R"(
import plistlib, sys
events = plistlib.load(open(sys.argv[1], 'rb'))[:3]
events[0]['title'] = 'From a binary file'
plistlib.dump(events, open(sys.argv[2], 'wb'), fmt=plistlib.FMT_BINARY)
)",
                          {resourceDir() + "/SampleEvents.plist", saved}));
    // Makes sure the file really is binary before the launch; without that, the check for XML
    // afterwards would prove nothing.
    ASSERT_EQ(readFile(saved).substr(0, 6), "bplist");

    expectCleanExit(run());
    EXPECT_EQ(readFile(saved).substr(0, 5), "<?xml");
    std::string description = describe(saved);
    EXPECT_EQ(description.substr(0, 8), "keys ok\n") << description;
    // The newline in front ties the match to the start of a line, so the title must match from its
    // first character.
    EXPECT_NE(description.find("\nFrom a binary file|"), std::string::npos) << description;
    EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 4) << description;
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(LaunchTest, EveryTerminatingSignalSavesAndExitsCleanly)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Without this, the file saved under the previous signal would satisfy the check even if
        // the present one saved nothing. On the first pass there is no file yet, which remove()
        // does not treat as an error.
        std::filesystem::remove(saved);
        expectCleanExit(run(signal));
        EXPECT_EQ(describe(saved), sampleDescription());
    }
}

TEST_F(LaunchTest, SigUsr1SendsAMemoryWarningAndTheAppRunsOn)
{
    LaunchOptions options;
    options.dataHome = dataHome.path();
    // SIGUSR1 goes first, and SIGTERM is held back until the warning is in the log. Sent back to
    // back, the app could be ending before it had handled the first signal.
    options.signalsBefore = {SIGUSR1};
    options.awaitedLogLine = "Received a memory warning (SIGUSR1)";
    LaunchResult result = launchAndSignal(options);
    expectCleanExit(result);
    auto at = result.log.find(options.awaitedLogLine);
    ASSERT_NE(at, std::string::npos) << result.log;
    // Searches again from one past the first hit, so a second warning anywhere later in the log
    // fails the test.
    EXPECT_EQ(result.log.find(options.awaitedLogLine, at + 1), std::string::npos) << "one signal, one warning";
    EXPECT_EQ(describe(saved), sampleDescription()) << "it went on to save at the end as usual";
}

// Standard error closed under the app (the terminal or the log reader gone): the log lines it
// writes then, at launch, for a memory warning and at the end, fail quietly; the events are saved.
TEST_F(LaunchTest, LogLinesToAClosedPipeCostNothing)
{
    LaunchOptions options;
    options.dataHome = dataHome.path();
    options.closedStandardStreams = true;
    options.signalsBefore = {SIGUSR1};
    LaunchResult result = launchAndSignal(options);
    expectCleanExit(result);
    EXPECT_EQ(describe(saved), sampleDescription());
}

// A signal that comes while the saved file is being read (a long list, a slow disk) ends the run
// as soon as the launch is over, saving, and never takes the default action; SIGUSR2 only wakes
// the app, as the window's host and the headless one both take it.
TEST_F(LaunchTest, SignalsDuringTheLoadAndSigUsr2AreTakenAsAtAnyOtherTime)
{
    std::filesystem::create_directories(documents);
    ASSERT_TRUE(runPython(R"(
import datetime, plistlib, sys
plistlib.dump([{'title': 'Event %d' % i, 'category': 'Work', 'dueDate': datetime.datetime(2027, 1, 1 + i % 28, 9),
                'priority': 1.0, 'isCompleted': False} for i in range(60000)], open(sys.argv[1], 'wb'))
)",
                          {saved}));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        LaunchOptions options;
        options.dataHome = dataHome.path();
        options.signal = signal;
        options.signalWhileOpen = saved;
        LaunchResult result = launchAndSignal(options);
        expectCleanExit(result);
        auto reread = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(saved));
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->events().size(), 60000u);
    }

    std::filesystem::remove(saved);
    LaunchOptions options;
    options.dataHome = dataHome.path();
    options.signalsBefore = {SIGUSR2, SIGUSR2};
    LaunchResult result = launchAndSignal(options);
    expectCleanExit(result);
    EXPECT_EQ(describe(saved), sampleDescription());
}

// An empty list is a valid answer and not a missing file: the app must save it back as empty. The
// description is then the first line alone, as the script's check of all elements holds for a list
// of none.
TEST_F(LaunchTest, EmptyListStaysEmptyWithoutSamples)
{
    writeSaved("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array/></plist>\n");
    expectCleanExit(run());
    EXPECT_EQ(describe(saved), "keys ok\n");
    EXPECT_TRUE(keptAside().empty());
}

// A saved file that yields no list: the samples are shown and saved, and the file's bytes are
// kept beside it under a name that says why.
TEST_F(LaunchTest, UnreadableSavedFileIsKeptAsideAndTheSamplesSaved)
{
    std::string valid = readFile(resourceDir() + "/SampleEvents.plist");
    struct Case {
        const char* name;
        std::string contents;
    };
    // The dictionary is a well-formed property list, so it tests the check on the root's type,
    // while the other three fail as property lists. The truncated case is the first half of the
    // samples file.
    const Case cases[] = {
        {"garbage", "\x01\x02 this is not a property list \xFF"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"dictionary root", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>title</key>"
                            "<string>Not a list</string></dict></plist>\n"},
        {"empty file", ""},
    };
    // The new file in the original's place gets its mode (one no umask gives), and its owner and
    // group where the saver may give them (root may), as a replaced file would.
    const unsigned otherUser = 65534;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind; its kept file would otherwise be counted below,
        // where exactly one is expected.
        std::filesystem::remove_all(documents);
        writeSaved(c.contents);
        ASSERT_EQ(chmod(saved.c_str(), 0604), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(saved.c_str(), otherUser, otherUser), 0);
        }

        LaunchResult result = run();
        expectCleanExit(result);
        EXPECT_EQ(describe(saved), sampleDescription());
        struct stat info {};
        ASSERT_EQ(stat(saved.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        if (geteuid() == 0) {
            EXPECT_EQ(info.st_uid, otherUser);
            EXPECT_EQ(info.st_gid, otherUser);
        }
        auto kept = keptAside();
        ASSERT_EQ(kept.size(), 1u) << result.log;
        EXPECT_EQ(kept[0].rfind("SavedEvents.plist.unreadable-", 0), 0u) << kept[0];
        // Compares the bytes and not a parsed form, since these contents cannot be read as a list
        // of events. The empty case must leave an empty file.
        EXPECT_EQ(readFile(documents + "/" + kept[0]), c.contents);
        // The log has to name the file that was kept, so that a user can find it.
        EXPECT_NE(result.log.find(kept[0]), std::string::npos) << result.log;
    }
}

// The app can read this file, but saving it again drops the key it does not know. The file
// therefore counts as partly read, and its bytes are kept so that nothing of the other program's
// is lost.
TEST_F(LaunchTest, KeysAddedByAnotherProgramAreKeptInTheOriginal)
{
    expectCleanExit(run());
    ASSERT_TRUE(runPython(R"(
import plistlib, sys
events = plistlib.load(open(sys.argv[1], 'rb'))
events[0]['colour'] = 'teal'
plistlib.dump(events, open(sys.argv[1], 'wb'))
)",
                          {saved}));
    // Read after the edit and before the launch, because the launch puts a new file in this place.
    std::string original = readFile(saved);
    expectCleanExit(run());
    EXPECT_EQ(describe(saved), sampleDescription());  // the app's own five keys, all events
    auto kept = keptAside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("SavedEvents.plist.partly-read-", 0), 0u) << kept[0];
    EXPECT_EQ(readFile(documents + "/" + kept[0]), original);
}

TEST_F(LaunchTest, PartlyReadableFileIsUsedAndItsOriginalKeptAside)
{
    std::filesystem::create_directories(documents);
    ASSERT_TRUE(runPython(R"(
import datetime, plistlib, sys
plistlib.dump([
    {'title': 'Good', 'category': 'Home', 'dueDate': datetime.datetime(2027, 3, 1, 9), 'priority': 1.0,
     'isCompleted': False},
    {'title': 42, 'category': ['not', 'a', 'string'], 'dueDate': 'soon', 'priority': 'high', 'isCompleted': 'yes'},
    'an element that is no dictionary',
], open(sys.argv[1], 'wb'))
)",
                          {saved}));
    std::string original = readFile(saved);
    ASSERT_EQ(chmod(saved.c_str(), 0640), 0);

    LaunchResult result = run();
    expectCleanExit(result);
    struct stat info {};
    ASSERT_EQ(stat(saved.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the new file has not the original's mode";
    std::string description = describe(saved);
    EXPECT_NE(description.find("Good|Home|False|1|2027-03-01T09:00:00"), std::string::npos) << description;
    // The wrong-typed element became an event with the absent values: no title, category or priority.
    EXPECT_NE(description.find("\n||False|0|"), std::string::npos) << description;
    // Three lines are "keys ok" and two events: the good one and the wrong-typed one. The string
    // element yields no event.
    EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 3) << description;

    auto kept = keptAside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("SavedEvents.plist.partly-read-", 0), 0u) << kept[0];
    EXPECT_EQ(readFile(documents + "/" + kept[0]), original);
}

TEST_F(LaunchTest, StaleTemporaryFilesOfACrashedSaveAreRemoved)
{
    // The first run creates the folder and a good saved file, so the second starts from a normal
    // state with just the leftover added.
    expectCleanExit(run());
    std::string stale = documents + "/.SavedEvents.plist.tmp-Ab12Cd";
    std::string unrelated = documents + "/notes.txt";
    writeFile(stale, "half a save");
    writeFile(unrelated, "mine");
    expectCleanExit(run());
    EXPECT_FALSE(fileExists(stale));
    EXPECT_TRUE(fileExists(unrelated));
    EXPECT_EQ(describe(saved), sampleDescription());
}

// A documents folder the app cannot write to: the save fails with one log line naming the file
// and the reason, and the file already there stays exactly as it was.
TEST_F(LaunchTest, ReadOnlyDocumentsFolderKeepsThePreviousFile)
{
    std::optional<unsigned> user;
    if (geteuid() == 0) user = 65534;  // root ignores permission bits: run the app as "nobody"
    if (user && !userCanRunApp(*user))
        GTEST_SKIP() << "the unprivileged user cannot run " << binaryDir() << "/mirelda (folder permissions)";

    std::string valid = readFile(resourceDir() + "/SampleEvents.plist");
    struct Case {
        const char* name;
        std::string contents;
        const char* logged;
    };
    const Case cases[] = {
        {"readable file", valid, "Events not saved to "},
        {"unreadable file", "garbage", "Events not saved: could not keep a copy of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(documents);
        writeSaved(c.contents);
        // The lock file an earlier run left, which the read-only folder keeps usable.
        std::string lock = documents + "/.SavedEvents.lock";
        writeFile(lock, "");
        if (user) {
            for (const auto& path : {dataHome.path(), documents, saved, lock})
                ASSERT_EQ(chown(path.c_str(), *user, *user), 0);
        }
        ASSERT_EQ(chmod(saved.c_str(), 0600), 0);
        ASSERT_EQ(chmod(documents.c_str(), 0500), 0);

        LaunchOptions options;
        options.dataHome = dataHome.path();
        options.runAsUser = user;
        LaunchResult result = launchAndSignal(options);
        chmod(documents.c_str(), 0700);
        if (result.couldNotStart) GTEST_SKIP() << "the app cannot be run as an unprivileged user here";

        // A run whose events could not be saved ends as a failure.
        EXPECT_TRUE(result.exited) << result.log;
        EXPECT_EQ(result.exitStatus, 1) << result.log;
        EXPECT_EQ(readFile(saved), c.contents);
        EXPECT_TRUE(keptAside().empty());
        EXPECT_NE(result.log.find(c.logged), std::string::npos) << result.log;
        EXPECT_NE(result.log.find(saved), std::string::npos) << result.log;
        EXPECT_NE(result.log.find("Permission denied"), std::string::npos) << result.log;
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = result.log.find("Events not saved", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, 1u) << result.log;
    }
}

TEST_F(LaunchTest, AFileTheUserCannotReadIsLeftAloneAndTheReasonLogged)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file the app's user cannot read";
    const unsigned user = 65534;
    if (!userCanRunApp(user)) GTEST_SKIP() << "the unprivileged user cannot run " << binaryDir() << "/mirelda";
    std::string contents = readFile(resourceDir() + "/SampleEvents.plist");
    writeSaved(contents);
    // The user owns both folders and may write in them, so the one thing refused is reading the
    // file, which stays root's.
    ASSERT_EQ(chown(dataHome.path().c_str(), user, user), 0);
    ASSERT_EQ(chown(documents.c_str(), user, user), 0);
    ASSERT_EQ(chmod(saved.c_str(), 0600), 0);  // root's own file

    LaunchOptions options;
    options.dataHome = dataHome.path();
    options.runAsUser = user;
    LaunchResult result = launchAndSignal(options);
    if (result.couldNotStart) GTEST_SKIP() << "the app cannot be run as an unprivileged user here";

    EXPECT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.exitStatus, 1) << result.log;
    EXPECT_EQ(readFile(saved), contents);
    struct stat info {};
    ASSERT_EQ(stat(saved.c_str(), &info), 0);
    // A replacement written by the app would belong to the unprivileged user; an owner of 0 shows
    // that the file is still the one put there.
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_TRUE(keptAside().empty());
    EXPECT_NE(result.log.find("Permission denied"), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("left as it is"), std::string::npos) << result.log;
}

TEST_F(LaunchTest, ASecondInstanceSaysSoAndTouchesNothing)
{
    writeSaved(readFile(resourceDir() + "/SampleEvents.plist"));
    // Named like the leftover of a crashed save, which a launch normally removes. While another
    // instance holds the lock it may be a save under way, so it has to survive.
    writeFile(documents + "/.SavedEvents.plist.tmp-Zz9Yy8", "the first instance's save in progress");
    // The first instance: this test, holding the lock as a running app does.
    NSFileLock::Outcome outcome;
    auto first = NSFileLock::lockWithPath(documents + "/.SavedEvents.lock", outcome);
    ASSERT_TRUE(first);
    std::string before = readFile(saved);

    LaunchResult result = run();
    EXPECT_TRUE(result.exited) << result.log;
    EXPECT_EQ(result.exitStatus, 1) << result.log;
    EXPECT_NE(result.log.find("already running"), std::string::npos) << result.log;
    EXPECT_EQ(readFile(saved), before);
    EXPECT_EQ(readFile(documents + "/.SavedEvents.plist.tmp-Zz9Yy8"), "the first instance's save in progress");
    EXPECT_TRUE(keptAside().empty());

    // Releases the lock, as the end of the first instance would. The same folder must now give a
    // normal run, and the temporary file counts as stale and goes.
    first.reset();
    result = run();
    expectCleanExit(result);
    EXPECT_FALSE(fileExists(documents + "/.SavedEvents.plist.tmp-Zz9Yy8"));
}

// A lock file of another user's (left by a run as root, say): locked where it is when the user may
// read it, so that the two users' instances still exclude each other; one the user cannot open is
// replaced where the folder lets the user replace it; where it does not, or another user's instance
// holds that file, the run saves nothing rather than overwrite that instance's changes.
TEST_F(LaunchTest, ALockFileOfAnotherUserIsLockedReplacedOrTheRunSavesNothing)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a lock file the app's user cannot open";
    const unsigned user = 65534;
    if (!userCanRunApp(user)) GTEST_SKIP() << "the unprivileged user cannot run " << binaryDir() << "/mirelda";
    std::string lock = documents + "/.SavedEvents.lock";
    std::string contents = readFile(resourceDir() + "/SampleEvents.plist");
    enum class Outcome { replaced, usedInPlace, notSaving, anotherInstance };
    struct Case {
        const char* name;
        mode_t folderMode;  // the documents folder's, owned by root when sticky
        mode_t lockMode;    // root's lock file's
        bool heldByRoot;    // a root instance holds the lock file
        Outcome outcome;
    };
    const Case cases[] = {
        {"the user's own folder", 0700, 0600, false, Outcome::replaced},
        {"a sticky folder of root's", 01777, 0600, false, Outcome::notSaving},
        {"held by an instance of root's", 0700, 0600, true, Outcome::notSaving},
        // A lock file the user may read is locked where it is: flock needs no more.
        {"readable by the user", 0700, 0644, false, Outcome::usedInPlace},
        {"readable and held by an instance of root's", 0700, 0644, true, Outcome::anotherInstance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(documents);
        writeSaved(contents);
        ASSERT_EQ(chown(dataHome.path().c_str(), user, user), 0);
        ASSERT_EQ(chown(saved.c_str(), user, user), 0);
        unsigned folderOwner = (c.folderMode & S_ISVTX) ? 0 : user;
        ASSERT_EQ(chown(documents.c_str(), folderOwner, folderOwner), 0);
        ASSERT_EQ(chmod(documents.c_str(), c.folderMode), 0);
        writeFile(lock, "");
        ASSERT_EQ(chmod(lock.c_str(), c.lockMode), 0);  // root's own
        struct stat before {};
        ASSERT_EQ(lstat(lock.c_str(), &before), 0);
        std::shared_ptr<NSFileLock> rootInstance;
        if (c.heldByRoot) {
            NSFileLock::Outcome outcome;
            rootInstance = NSFileLock::lockWithPath(lock, outcome);
            ASSERT_TRUE(rootInstance);
        }
        // The user's edit, made while this instance runs, would be lost by an overwrite.
        ASSERT_TRUE(runPython("import plistlib, sys\n"
                              "e = plistlib.load(open(sys.argv[1], 'rb'))[:1]\n"
                              "plistlib.dump(e, open(sys.argv[1], 'wb'))\n",
                              {saved}));
        std::string edited = readFile(saved);

        LaunchOptions options;
        options.dataHome = dataHome.path();
        options.runAsUser = user;
        LaunchResult result = launchAndSignal(options);
        if (result.couldNotStart) GTEST_SKIP() << "the app cannot be run as an unprivileged user here";
        EXPECT_TRUE(result.exited) << result.log;
        struct stat after {};
        ASSERT_EQ(lstat(lock.c_str(), &after), 0);
        EXPECT_EQ(result.exitStatus, c.outcome == Outcome::replaced || c.outcome == Outcome::usedInPlace ? 0 : 1)
            << result.log;
        EXPECT_EQ(result.log.find("Replaced the single-instance lock file") != std::string::npos,
                  c.outcome == Outcome::replaced)
            << result.log;
        EXPECT_EQ(result.log.find("Running without saving") != std::string::npos, c.outcome == Outcome::notSaving)
            << result.log;
        EXPECT_EQ(result.log.find("already running") != std::string::npos, c.outcome == Outcome::anotherInstance)
            << result.log;
        if (c.outcome == Outcome::replaced) {
            EXPECT_EQ(after.st_uid, user);
            EXPECT_EQ(after.st_mode & 0777, 0600u);
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        if (c.outcome == Outcome::notSaving || c.outcome == Outcome::anotherInstance) {
            EXPECT_EQ(readFile(saved), edited);
        }
        EXPECT_EQ(result.log.find("without the single-instance lock"), std::string::npos) << result.log;
        rootInstance.reset();
    }
}
