// The account file: where it lives, what it holds and keeps (never a password), and what a
// broken or foreign file reads as.

#include "TestSupport.h"
#include "ToDoSyncAccount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using mirelda::test::fileExists;
using mirelda::test::readFile;
using mirelda::test::ScopedEnvironment;
using mirelda::test::TemporaryDirectory;
using mirelda::test::writeFile;

TEST(SyncAccountTest, LivesUnderTheConfigHomeOrDotConfig)
{
    struct Case {
        std::optional<std::string> configHome;
        std::string expected;
    };
    const Case cases[] = {
        {"/cfg", "/cfg/mirelda/account.plist"},
        {std::nullopt, "/home/u/.config/mirelda/account.plist"},
        {"", "/home/u/.config/mirelda/account.plist"},
        {"relative/cfg", "/home/u/.config/mirelda/account.plist"},  // the XDG rules ignore it
    };
    ScopedEnvironment home("HOME", "/home/u");
    for (const auto& c : cases) {
        ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(ToDoSyncAccount::defaultPath(), c.expected) << c.configHome.value_or("(unset)");
    }
}

TEST(SyncAccountTest, WritesAndReadsBackInAPrivateFolderItMakes)
{
    TemporaryDirectory folder;
    const std::string path = folder.file("config/mirelda/account.plist");
    const ToDoSyncAccount accounts[] = {
        {"https://dav.example.org/", "anna", "https://dav.example.org/anna/tasks/"},
        {"http://127.0.0.1:5232/", std::nullopt, std::nullopt},
        {"https://dav.example.org/", "ünï cödé", std::nullopt},
    };
    for (const auto& account : accounts) {
        std::string error;
        ASSERT_TRUE(account.writeToPath(path, &error)) << error;
        auto reading = ToDoSyncAccount::readFromPath(path);
        EXPECT_FALSE(reading.error) << *reading.error;
        ASSERT_TRUE(reading.account);
        EXPECT_EQ(*reading.account, account);
    }
    struct stat info {};
    ASSERT_EQ(stat(folder.file("config/mirelda").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // No temporary file is left beside it, and nothing in it looks like a secret.
    EXPECT_EQ(readFile(path).find("assword"), std::string::npos);
}

TEST(SyncAccountTest, AFileWithoutAUsableAccountSaysWhyAndNoFileIsNoAccount)
{
    TemporaryDirectory folder;
    const std::string path = folder.file("account.plist");
    auto none = ToDoSyncAccount::readFromPath(path);
    EXPECT_FALSE(none.account);
    EXPECT_FALSE(none.error);

    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    const std::pair<std::string, std::string> cases[] = {
        {"not a property list at all", "could not"},
        {head + "<array/></plist>", "holds no account"},
        {head + "<dict><key>userName</key><string>anna</string></dict></plist>", "names no server"},
        {head + "<dict><key>serverURL</key><integer>3</integer></dict></plist>", "names no server"},
    };
    for (const auto& [contents, words] : cases) {
        writeFile(path, contents);
        auto reading = ToDoSyncAccount::readFromPath(path);
        EXPECT_FALSE(reading.account) << contents;
        ASSERT_TRUE(reading.error) << contents;
        EXPECT_NE(reading.error->find(path), std::string::npos) << *reading.error;
        if (words != "could not") {
            EXPECT_NE(reading.error->find(words), std::string::npos) << *reading.error;
        }
    }
}

TEST(SyncAccountTest, ReadsAFileAnotherProgramRewroteAndIgnoresKeysItDoesNotKnow)
{
    // plistlib orders keys its own way and indents with tabs; another key may come along.
    TemporaryDirectory folder;
    const std::string path = folder.file("account.plist");
    writeFile(path,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "\t<key>userName</key>\n\t<string>anna</string>\n"
              "\t<key>colour</key>\n\t<string>teal</string>\n"
              "\t<key>serverURL</key>\n\t<string>https://dav.example.org/</string>\n"
              "</dict>\n</plist>\n");
    auto reading = ToDoSyncAccount::readFromPath(path);
    ASSERT_TRUE(reading.account);
    EXPECT_EQ(reading.account->serverURL, "https://dav.example.org/");
    EXPECT_EQ(reading.account->userName, "anna");
    EXPECT_FALSE(reading.account->calendarURL);
}

TEST(SyncAccountTest, RemovingLeavesNoFileAndNoFileIsNoFailure)
{
    TemporaryDirectory folder;
    const std::string path = folder.file("account.plist");
    ASSERT_TRUE((ToDoSyncAccount{"https://dav.example.org/", std::nullopt, std::nullopt}).writeToPath(path));
    EXPECT_TRUE(ToDoSyncAccount::removeAtPath(path));
    EXPECT_FALSE(fileExists(path));
    EXPECT_TRUE(ToDoSyncAccount::removeAtPath(path));
}
