// Random UUIDs: 16 bytes, fresh each time, version 4 in the standard byte order.

#include "CFUUID.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

TEST(CFUUIDTest, EachUUIDIsFreshAndRandomVersionFour)
{
    std::set<std::array<std::uint8_t, 16>> seen;
    for (int i = 0; i < 1000; ++i) {
        CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
        ASSERT_TRUE(uuid);
        CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
        // Standard order puts the version in the high nibble of byte 6 and the variant in byte 8.
        EXPECT_EQ(bytes[6] >> 4, 4);
        EXPECT_EQ(bytes[8] & 0xC0, 0x80);
        seen.insert(bytes.bytes);
        CFRelease(uuid);
        EXPECT_FALSE(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(CFUUIDTest, StringShowsTheBytesInOrder)
{
    CFUUIDRef uuid = CFUUIDCreate();
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    std::string text = CFUUIDCreateString(kCFAllocatorDefault, uuid);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    char first[3];
    std::snprintf(first, sizeof first, "%02X", bytes[0]);
    EXPECT_EQ(text.substr(0, 2), first);
    for (char c : text) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)));
}

TEST(CFUUIDTest, NullReferenceGivesZeroBytes)
{
    EXPECT_EQ(CFUUIDGetUUIDBytes(nullptr), CFUUIDBytes{});
}

// Random bytes are drawn in batches; a forked child must not repeat what its parent hands out next.
TEST(CFUUIDTest, ForkedChildDrawsOtherBytesThanItsParent)
{
    CFUUIDCreate();  // the pool now holds bytes for many more
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFUUIDBytes bytes = CFUUIDGetUUIDBytes(CFUUIDCreate());
        ssize_t written = write(pipeEnds[1], bytes.bytes.data(), bytes.bytes.size());
        _exit(written == static_cast<ssize_t>(bytes.bytes.size()) ? 0 : 1);
    }
    CFUUIDBytes parent = CFUUIDGetUUIDBytes(CFUUIDCreate());
    CFUUIDBytes fromChild;
    ASSERT_EQ(read(pipeEnds[0], fromChild.bytes.data(), fromChild.bytes.size()),
              static_cast<ssize_t>(fromChild.bytes.size()));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(parent, fromChild);
}
