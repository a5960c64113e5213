// File URLs, path strings, the documents folder and the main bundle's resources.

#include "NSBundle.h"
#include "NSPathUtilities.h"
#include "NSURL.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using mirelda::test::ScopedEnvironment;
using mirelda::test::TemporaryDirectory;

namespace {

// Gives 0 when the path cannot be examined, which matches none of the modes expected below, so a
// missing folder fails the comparison.
mode_t permissionsOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so a private
    // folder compares equal to plain 0700.
    return info.st_mode & 07777;
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

TEST(NSURLTest, FileURLKeepsAnAbsolutePathAndEncodesTheString)
{
    struct Case {
        const char* path;
        const char* absoluteString;
    };
    // Encoding works byte by byte: the percent sign becomes %25 so that it cannot be read as an
    // escape, # and ? would otherwise begin a fragment or a query, and the two UTF-8 bytes of the
    // accented letter give two escapes. The last row lists characters a path may hold as they are.
    const Case cases[] = {
        {"/home/ana/SavedEvents.plist", "file:///home/ana/SavedEvents.plist"},
        {"/tmp/two words", "file:///tmp/two%20words"},
        {"/tmp/100%/a#b?c", "file:///tmp/100%25/a%23b%3Fc"},
        {"/tmp/caf\xC3\xA9", "file:///tmp/caf%C3%A9"},
        {"/tmp/keep-._~!$&'()*+,;=:@", "file:///tmp/keep-._~!$&'()*+,;=:@"},
    };
    for (const auto& c : cases) {
        NSURL url = NSURL::fileURLWithPath(c.path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.absoluteString(), c.absoluteString) << c.path;
    }
}

TEST(NSURLTest, RelativePathIsTakenFromTheWorkingDirectory)
{
    TemporaryDirectory folder;
    char previous[4096];
    // The working directory belongs to the whole process, so it is noted here and put back before
    // anything is compared.
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    // The path has to become absolute at this point: it is read after the return to the previous
    // folder, where a late lookup would give another result.
    NSURL url = NSURL::fileURLWithPath("notes.plist");
    ASSERT_EQ(chdir(previous), 0);
    char resolved[4096];
    ASSERT_TRUE(realpath(folder.path().c_str(), resolved));
    // getcwd reports the resolved folder; compare against that form.
    EXPECT_EQ(url.path(), std::string(resolved) + "/notes.plist");
}

TEST(NSURLTest, AppendingAComponentAddsOneSeparator)
{
    EXPECT_EQ(NSURL::fileURLWithPath("/docs").URLByAppendingPathComponent("SavedEvents.plist").path(),
              "/docs/SavedEvents.plist");
    EXPECT_EQ(NSURL::fileURLWithPath("/docs/").URLByAppendingPathComponent("a b").absoluteString(),
              "file:///docs/a%20b");
    EXPECT_EQ(NSURL::fileURLWithPath("/a"), NSURL::fileURLWithPath("/a"));
    EXPECT_FALSE(NSURL::fileURLWithPath("/a") == NSURL::fileURLWithPath("/b"));
}

TEST(PathUtilitiesTest, AppendingPathComponent)
{
    struct Case {
        const char* path;
        const char* component;
        const char* expected;
    };
    // Slashes meeting at the joint shrink to one, as a// and //b/c give a/b/c, while the root
    // keeps its own. An empty side adds no separator, so an empty path does not turn the component
    // into an absolute one, and a tilde is left unexpanded.
    const Case cases[] = {
        {"/a/b", "c", "/a/b/c"},     {"/a/b/", "c", "/a/b/c"},  {"/a/b", "/c", "/a/b/c"},
        {"/", "c", "/c"},            {"", "c", "c"},            {"/a", "", "/a"},
        {"~", ".local", "~/.local"}, {"a//", "//b/c", "a/b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByAppendingPathComponent(c.path, c.component), c.expected)
            << c.path << " + " << c.component;
}

TEST(PathUtilitiesTest, ExpandingTilde)
{
    ScopedEnvironment home("HOME", "/home/ana");
    EXPECT_EQ(stringByExpandingTildeInPath("~"), "/home/ana");
    EXPECT_EQ(stringByExpandingTildeInPath("~/Documents"), "/home/ana/Documents");
    // Only a leading tilde that stands alone or before a slash is expanded; one inside the path,
    // or one followed by a user name, comes back unchanged.
    EXPECT_EQ(stringByExpandingTildeInPath("/abs/~/x"), "/abs/~/x");
    EXPECT_EQ(stringByExpandingTildeInPath("~bob/x"), "~bob/x");
    EXPECT_EQ(stringByExpandingTildeInPath(""), "");
}

TEST(PathUtilitiesTest, HomeFallsBackToThePasswordDatabase)
{
    ScopedEnvironment home("HOME", std::nullopt);
    std::string fallback = NSHomeDirectory();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.front(), '/');
}

TEST(DocumentsFolderTest, LivesUnderTheDataHomeAndIsMadePrivately)
{
    TemporaryDirectory dataHome;
    // Neither deeper nor share exists yet, so the call has to make three folders, and an
    // intermediate one is checked for the same 0700 as the last.
    ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.path() + "/deeper/share");
    auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], dataHome.path() + "/deeper/share/mirelda");
    EXPECT_TRUE(isDirectory(paths[0]));
    EXPECT_EQ(permissionsOf(paths[0]), 0700u);
    EXPECT_EQ(permissionsOf(dataHome.path() + "/deeper"), 0700u);
    // Asking again finds the same folder.
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true), paths);
}

TEST(DocumentsFolderTest, ExistingFoldersKeepTheirPermissions)
{
    TemporaryDirectory dataHome;
    // An explicit mode makes the start certain. Only the mirelda folder is new here, so it gets
    // 0700 while the one above stays at 0755.
    ASSERT_EQ(chmod(dataHome.path().c_str(), 0755), 0);
    ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.path());
    NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    EXPECT_EQ(permissionsOf(dataHome.path()), 0755u);
    EXPECT_EQ(permissionsOf(dataHome.path() + "/mirelda"), 0700u);
}

TEST(DocumentsFolderTest, RelativeOrEmptyDataHomeFallsBackToHome)
{
    TemporaryDirectory home;
    ScopedEnvironment homeVariable("HOME", home.path());
    // A value that is empty or does not start with a slash counts as not set.
    for (const char* ignored : {"", "relative/share", "./share"}) {
        ScopedEnvironment xdg("XDG_DATA_HOME", std::string(ignored));
        auto expanded = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
        ASSERT_EQ(expanded.size(), 1u);
        EXPECT_EQ(expanded[0], home.path() + "/.local/share/mirelda") << "XDG_DATA_HOME=" << ignored;
        EXPECT_TRUE(isDirectory(expanded[0]));
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, false),
                  std::vector<std::string>{"~/.local/share/mirelda"});
    }
    ScopedEnvironment unset("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0],
              home.path() + "/.local/share/mirelda");
}

// The state folder (a window's remembered size and place) follows the same rules under the
// XDG state home, apart from the documents.
TEST(StateFolderTest, LivesUnderTheStateHomeOrFallsBackToHome)
{
    TemporaryDirectory home;
    ScopedEnvironment homeVariable("HOME", home.path());
    ScopedEnvironment data("XDG_DATA_HOME", home.path() + "/data");
    struct Case {
        std::optional<std::string> stateHome;
        std::string expected;
    };
    const Case cases[] = {
        {home.path() + "/deeper/state", home.path() + "/deeper/state/mirelda"},
        {std::string(""), home.path() + "/.local/state/mirelda"},
        {std::string("relative/state"), home.path() + "/.local/state/mirelda"},
        {std::nullopt, home.path() + "/.local/state/mirelda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateHome.value_or("(unset)"));
        ScopedEnvironment xdg("XDG_STATE_HOME", c.stateHome);
        auto paths = NSSearchPathForDirectoriesInDomains(NSApplicationStateDirectory, NSUserDomainMask, true);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0], c.expected);
        EXPECT_TRUE(isDirectory(paths[0]));
        EXPECT_EQ(permissionsOf(paths[0]), 0700u);
        EXPECT_NE(paths[0], NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0]);
    }
    ScopedEnvironment unset("XDG_STATE_HOME", std::nullopt);
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSApplicationStateDirectory, NSUserDomainMask, false),
              std::vector<std::string>{"~/.local/state/mirelda"});
}

TEST(DocumentsFolderTest, OtherDomainsGiveNothing)
{
    EXPECT_TRUE(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSSearchPathDomainMask{0}, true).empty());
}

// The main bundle is one object for the process, so the folder set by a test is taken back in
// TearDown, which also runs after a fatal assertion.
class BundleTest : public ::testing::Test {
protected:
    void TearDown() override { NSBundle::mainBundle().setResourceDirectoryForTesting(std::nullopt); }
};

TEST_F(BundleTest, FindsResourcesInTheTestingFolder)
{
    TemporaryDirectory resources;
    mirelda::test::writeFile(resources.file("SampleEvents.plist"), "<plist/>");
    mirelda::test::writeFile(resources.file("README"), "x");
    // A folder with a fitting name and type must not be taken for a resource file.
    ASSERT_EQ(mkdir(resources.file("Folder.plist").c_str(), 0700), 0);
    auto& bundle = NSBundle::mainBundle();
    bundle.setResourceDirectoryForTesting(resources.path());

    EXPECT_EQ(bundle.pathForResource("SampleEvents", "plist"), resources.file("SampleEvents.plist"));
    // An empty type adds no dot, so the name is looked up as it stands.
    EXPECT_EQ(bundle.pathForResource("README", ""), resources.file("README"));
    EXPECT_EQ(bundle.pathForResource("Missing", "plist"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("Folder", "plist"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("../SampleEvents", "plist"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("", "plist"), std::nullopt);
    EXPECT_EQ(bundle.resourcePath(), resources.path());
}

TEST_F(BundleTest, SearchesBesideTheExecutableThenTheInstallPrefix)
{
    auto folders = NSBundle::mainBundle().resourceDirectories();
    ASSERT_GE(folders.size(), 2u);
    // Test programs are built at the top of the build tree, like the app.
    EXPECT_EQ(std::filesystem::weakly_canonical(folders.front()),
              std::filesystem::weakly_canonical(mirelda::test::binaryDir() + "/resources"));
    // The prefix itself is left open; only this part of the last folder is fixed.
    EXPECT_NE(folders.back().find("share/mirelda"), std::string::npos);
}
